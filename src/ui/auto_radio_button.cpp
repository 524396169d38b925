/*
 * Replaces Qt's auto-exclusive toggling: each click unchecks the other buttons of the shared group
 * and checks this one, even when it is already checked.
 */
#include "ui/auto_radio_button.h"

namespace quillon {

AutoRadioButton::AutoRadioButton(QWidget* parent) : QRadioButton(parent) {
  setAutoExclusive(false);
}

void AutoRadioButton::nextCheckState() {
  if (group_ != nullptr) {
    for (AutoRadioButton* other : *group_) {
      if (other != this) {
        other->setChecked(false);
      }
    }
  }
  setChecked(true);
}

}  // namespace quillon
