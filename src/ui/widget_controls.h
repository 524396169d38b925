#pragma once

#include <QMessageBox>
#include <QWidget>
#include <string>

#include "panel/data_exchange.h"
#include "ui/dialog_builder.h"

namespace quillon {

// The data exchange's view of a built dialog's widgets.
class WidgetControls : public ExchangeControls {
 public:
  explicit WidgetControls(const BuiltDialog& dialog) : dialog_(dialog) {}

  std::string GetText(int id) const override;
  void SetText(int id, const std::string& text) override;
  int GetRadioIndex(int firstId) const override;
  void SetRadioIndex(int firstId, int index) override;
  int GetCheck(int id) const override;
  void SetCheck(int id, int state) override;
  void FocusAndSelect(int id) override;

 private:
  const std::vector<AutoRadioButton*>* Group(int firstId) const;

  const BuiltDialog& dialog_;
};

// A modal warning box with one OK button, titled with the application's name.
void ShowWarningBox(QWidget* parent, const std::string& text);

// The same box, modeless over `parent` and returned at once; it deletes itself when
// closed.
QMessageBox* OpenWarningBox(QWidget* parent, const std::string& text);

// The application's name, as every message box shows it: the executable's file
// name without its directory and extension.
QString ApplicationNameOf(const QString& executable);

}  // namespace quillon
