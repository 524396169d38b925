// How the panel's operations reach the window: PanelHost on Qt.
#include <QApplication>
#include <cstdio>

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
  if (closing_) {
    // The window is going away with its boxes; the stops it sent on the way out
    // still say what went wrong.
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), text.c_str());
    return;
  }
  if (!running_) {
    ShowWarningBox(this, text);  // start-up: no timer runs yet, nothing to steer
    return;
  }
  const QString wanted = QString::fromStdString(text);
  for (QMessageBox* box : OpenBoxes()) {
    if (box->text() == wanted) {
      return;  // already on screen: a failing tick must not pile up boxes
    }
  }
  QMessageBox* box = OpenWarningBox(this, text);
  boxes_.emplace_back(box);
  connect(box, &QMessageBox::finished, this, [this] { RefreshCursor(); });
  RefreshCursor();
}

std::vector<QMessageBox*> CPanelDlg::OpenBoxes() const {
  std::vector<QMessageBox*> open;
  for (const QPointer<QMessageBox>& box : boxes_) {
    if (box != nullptr && box->isVisible()) {
      open.push_back(box);
    }
  }
  return open;
}

void CPanelDlg::Beep() {
  QApplication::beep();
}

int CPanelDlg::SetTimer(int id, int periodMs) {
  return timer_.Set(id, periodMs);
}

void CPanelDlg::KillTimer(int id) {
  timer_.Kill(id);
}

int CPanelDlg::GetScrollPos(AxisId axis) {
  return ScrollBar(axis)->value();
}

void CPanelDlg::SetScrollPos(AxisId axis, int pos) {
  ScrollBar(axis)->setValue(pos);
}

void CPanelDlg::BeginWaitCursor() {
  ++waitDepth_;
  RefreshCursor();
}

void CPanelDlg::EndWaitCursor() {
  if (waitDepth_ > 0) {
    --waitDepth_;
  }
  RefreshCursor();
}

// The wait cursor shows while the panel waits on the line, but never over a box
// that waits for OK: the pointer over OK must be a pointer.
void CPanelDlg::RefreshCursor() {
  std::erase_if(
      boxes_, [](const QPointer<QMessageBox>& box) { return box == nullptr || !box->isVisible(); });
  const bool wanted = waitDepth_ > 0 && boxes_.empty();
  if (wanted == waitCursorOn_) {
    return;
  }
  waitCursorOn_ = wanted;
  if (wanted) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace quillon
