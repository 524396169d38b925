// How the panel's operations reach the window: PanelHost on Qt.
#include <QApplication>

#include "ui/panel_dlg.h"
#include "ui/speed_scroll_bar.h"
#include "ui/widget_controls.h"

namespace quillon {

bool CPanelDlg::UpdateData(bool toFields) {
  // Notifications of the panel's own controls are not dispatched meanwhile.
  const bool outer = exchanging_;
  exchanging_ = true;
  WidgetControls controls(built_);
  HostMessages messages(*this);
  DataExchange dx(toFields, controls, messages);
  DoDataExchange(dx);
  exchanging_ = outer;
  return !dx.failed();
}

void CPanelDlg::ShowMessage(const std::string& text) {
  ShowWarningBox(this, text);
}

void CPanelDlg::Beep() {
  QApplication::beep();
}

int CPanelDlg::SetTimer(int id, int periodMs) {
  timerId_ = id;
  timer_.start(periodMs);  // restarts the period when already running
  return id;
}

void CPanelDlg::KillTimer(int id) {
  if (id == timerId_) {
    timer_.stop();
  }
}

int CPanelDlg::GetScrollPos(AxisId axis) {
  return ScrollBar(axis)->value();
}

void CPanelDlg::SetScrollPos(AxisId axis, int pos) {
  ScrollBar(axis)->setValue(pos);
}

void CPanelDlg::BeginWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CPanelDlg::EndWaitCursor() {
  QApplication::restoreOverrideCursor();
}

}  // namespace quillon
