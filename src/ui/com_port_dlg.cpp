/*
 * Runs the port dialog over a PortSettings copy: DoModal fills the controls from settings_ before
 * exec, and OK reads them back before closing. Each UpdateData builds a fresh exchange over the
 * built controls, with warnings shown in message boxes parented to the dialog.
 */
#include "ui/com_port_dlg.h"

#include "ui/widget_controls.h"

namespace quillon {

namespace {

// A radio exchange cannot fail, so nothing is ever shown; the sink exists for form.
class WarningBoxes : public ExchangeMessages {
 public:
  explicit WarningBoxes(QWidget* parent) : parent_(parent) {}
  void ShowMessage(const std::string& text) override { ShowWarningBox(parent_, text); }

 private:
  QWidget* parent_;
};

}  // namespace

CComPortDlg::CComPortDlg(QWidget* parent) : QDialog(parent) {
  built_ = BuildBoxDialog(*this, PortDialogTemplate());
}

CComPortDlg::~CComPortDlg() = default;

int CComPortDlg::DoModal() {
  UpdateData(false);
  return exec();
}

void CComPortDlg::DoDataExchange(DataExchange& dx) {
  ExchangePortSettings(dx, settings_);
}

bool CComPortDlg::UpdateData(bool toFields) {
  WidgetControls controls(built_);
  WarningBoxes messages(this);
  DataExchange dx(toFields, controls, messages);
  DoDataExchange(dx);
  return !dx.failed();
}

void CComPortDlg::accept() {
  // Routing Qt's accept through OnOK makes both Enter and OK store the choice.
  OnOK();
}

void CComPortDlg::OnOK() {
  UpdateData(true);
  QDialog::accept();
}

}  // namespace quillon
