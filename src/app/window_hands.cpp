/*
 * Applies a client's typed text and clicks to the panel's controls by identifier, ignoring a
 * control of any other kind.
 */
#include "app/window_hands.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace quillon {

void WindowHands::Type(int controlId, const std::string& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(panel_.Control(controlId))) {
    edit->setText(QString::fromStdString(text));
  }
}

void WindowHands::Click(int controlId) {
  if (auto* button = qobject_cast<QAbstractButton*>(panel_.Control(controlId))) {
    button->click();
  }
}

}  // namespace quillon
