/*
 * Lets the data exchange read and write a built dialog's widgets by control id, choosing the
 * action by the widget's actual Qt type, and supplies the application's warning boxes. An id that
 * finds no widget of a handled type reads as empty text, index -1 or check 0, and writes to it do
 * nothing.
 */
#include "ui/widget_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace quillon {

namespace {

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

std::string WidgetControls::GetText(int id) const {
  QWidget* w = dialog_.Control(id);
  // The casts are tried in turn, and any other widget kind, or no widget, yields an empty string.
  if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
    return edit->text().toStdString();
  }
  if (auto* label = dynamic_cast<QLabel*>(w)) {
    return label->text().toStdString();
  }
  if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
    return button->text().toStdString();
  }
  return {};
}

void WidgetControls::SetText(int id, const std::string& text) {
  QWidget* w = dialog_.Control(id);
  if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
    edit->setText(ToQString(text));
  } else if (auto* label = dynamic_cast<QLabel*>(w)) {
    label->setText(ToQString(text));
  } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
    button->setText(ToQString(text));
  }
}

const std::vector<AutoRadioButton*>* WidgetControls::Group(int firstId) const {
  auto it = dialog_.radioGroups.find(firstId);
  // Groups are keyed by their first button's id, so the id of any other button in the group finds
  // nothing.
  return it == dialog_.radioGroups.end() ? nullptr : it->second.get();
}

int WidgetControls::GetRadioIndex(int firstId) const {
  const std::vector<AutoRadioButton*>* group = Group(firstId);
  int index = -1;
  // If several buttons are checked, the last one wins. With none checked, or no group, the result
  // is -1.
  for (std::size_t i = 0; group != nullptr && i < group->size(); ++i) {
    if ((*group)[i]->isChecked()) {
      index = static_cast<int>(i);
    }
  }
  return index;
}

void WidgetControls::SetRadioIndex(int firstId, int index) {
  const std::vector<AutoRadioButton*>* group = Group(firstId);
  for (std::size_t i = 0; group != nullptr && i < group->size(); ++i) {
    (*group)[i]->setChecked(static_cast<int>(i) == index);
  }
}

int WidgetControls::GetCheck(int id) const {
  auto* box = dialog_.As<QCheckBox>(id);
  if (box == nullptr) {
    return 0;
  }
  // States map to 0 unchecked, 1 checked and 2 partly checked, the same numbers SetCheck takes.
  switch (box->checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

void WidgetControls::SetCheck(int id, int state) {
  auto* box = dialog_.As<QCheckBox>(id);
  if (box == nullptr) {
    return;
  }
  // Tristate is on only for state 2, so a click cannot later cycle a two-state box into the
  // partial state. Any value other than 1 or 2 unchecks it.
  if (state == 2) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return;
  }
  box->setTristate(false);
  box->setCheckState(state == 1 ? Qt::Checked : Qt::Unchecked);
}

void WidgetControls::FocusAndSelect(int id) {
  QWidget* w = dialog_.Control(id);
  if (w == nullptr) {
    return;
  }
  w->setFocus(Qt::OtherFocusReason);
  if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
    // With everything selected, typing replaces the whole value.
    edit->selectAll();
  }
}

namespace {

void SetUpWarningBox(QMessageBox& box, const std::string& text) {
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(ToQString(text));
  // Plain text shows the message literally, even if it looks like rich text.
  box.setTextFormat(Qt::PlainText);
  box.setStandardButtons(QMessageBox::Ok);
}

}  // namespace

void ShowWarningBox(QWidget* parent, const std::string& text) {
  QMessageBox box(parent);
  SetUpWarningBox(box, text);
  box.exec();
}

QMessageBox* OpenWarningBox(QWidget* parent, const std::string& text) {
  // The parent owns it and it deletes itself on close, so the returned pointer is invalid once the
  // box is closed.
  auto* box = new QMessageBox(parent);
  SetUpWarningBox(*box, text);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Modeless: every control of the panel, STOP BOTH AXIS first, stays usable. It still
  // comes up on top, where it is seen at once.
  box->setWindowModality(Qt::NonModal);
  box->show();
  box->raise();
  box->activateWindow();
  return box;
}

QString ApplicationNameOf(const QString& executable) {
  const QString file = executable.section(QLatin1Char('/'), -1);
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  // bin/quill.exe gives quill, and .quill stays .quill. Only the last dot counts, so a.b.c gives
  // a.b.
  return dot > 0 ? file.left(dot) : file;  // a leading dot belongs to the name
}

}  // namespace quillon
