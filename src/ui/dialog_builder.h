#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <vector>

#include "panel/dialog_template.h"
#include "ui/auto_radio_button.h"

namespace quillon {

// The widgets of one dialog built from its template, by control id.
struct BuiltDialog {
  BaseUnits units{0, 0};
  std::map<int, QWidget*> controls;
  // Keyed by the id of each group's first button; the lists are what the
  // buttons point to, so they stay in place.
  std::map<int, std::unique_ptr<std::vector<AutoRadioButton*>>> radioGroups;

  QWidget* Control(int id) const;
  template <typename T>
  T* As(int id) const {
    return dynamic_cast<T*>(Control(id));
  }
};

// Base units of a dialog font, from its metrics on the given widget's screen.
BaseUnits BaseUnitsOf(const QFont& font, const QWidget& widget);

// Gives `dialog` the template's caption, font and fixed client size and creates
// every control at its place, with its caption, styles, focus policy and the
// template's tab order, the focus on the first tab stop. Group boxes stay below
// the controls they frame.
BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate);

// Moves a top-level window to the middle of its screen, its top-left corner kept on
// the screen when it is larger.
void CentreOnScreen(QWidget& window);

// A small modal box (caption, system menu and close box, nothing else) whose OK
// button ends it with OK; the close box and Escape end it with Cancel.
BuiltDialog BuildBoxDialog(QDialog& dialog, const DialogTemplate& dialogTemplate);

}  // namespace quillon
