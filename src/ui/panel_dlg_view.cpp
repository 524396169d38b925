// How the panel's views, messages and beeps reach the window's widgets.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

#include "ui/panel_dlg.h"
#include "ui/speed_scroll_bar.h"
#include "ui/widget_controls.h"

namespace quillon {

namespace {

// At most this often the widgets take the newest view: a tick's readings and steps
// come within a few ms of each other, and painting each would cost more than the tick.
constexpr int kViewRefreshMs = 20;

}  // namespace

void CPanelDlg::OnView(const PanelView& view) {
  pendingView_ = view;
  if (view.focus != kNoId || !running_) {
    ApplyPendingView();  // a failed value takes the focus at once, after its box
    return;
  }
  if (!viewRefresh_.isActive()) {
    viewRefresh_.start(kViewRefreshMs);
  }
}

void CPanelDlg::ApplyPendingView() {
  viewRefresh_.stop();
  if (pendingView_) {
    const PanelView view = std::move(*pendingView_);
    pendingView_.reset();
    ApplyView(view);
  }
}

// The operator changed the control since the input the view has taken: the view is
// older than what the widget shows, and the panel has yet to take the rest.
bool CPanelDlg::InputPending(int controlId, const PanelView& view) const {
  const auto sent = inputSent_.find(controlId);
  if (sent == inputSent_.end()) {
    return false;
  }
  const auto taken = view.inputTaken.find(controlId);
  return taken == view.inputTaken.end() || taken->second < sent->second;
}

void CPanelDlg::ApplyView(const PanelView& view) {
  if (view.serial < view_.serial) {
    return;  // made before the one already shown (a wait at start-up fetched it ahead)
  }
  applying_ = true;
  WidgetControls controls(built_);
  for (const auto& [id, text] : view.texts) {
    QWidget* w = Control(id);
    const bool shown =
        qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr;
    // A text is replaced only when it differs, so an edit box keeps its cursor.
    if (shown && !InputPending(id, view) && controls.GetText(id) != text) {
      controls.SetText(id, text);
    }
  }
  for (const auto& [first, index] : view.radios) {
    if (!InputPending(first, view) && controls.GetRadioIndex(first) != index) {
      controls.SetRadioIndex(first, index);
    }
  }
  for (const auto& [id, state] : view.checks) {
    if (!InputPending(id, view) && controls.GetCheck(id) != state) {
      controls.SetCheck(id, state);
    }
  }
  for (AxisId axis : kAxes) {
    SpeedScrollBar* bar = ScrollBar(axis);
    const int position = view.scroll[AxisIndex(axis)];
    if (!InputPending(Traits(axis).controls.scrollBar, view) && bar->value() != position &&
        position >= bar->minimum()) {
      bar->setValue(position);
    }
  }
  if (view.focus != kNoId) {
    controls.FocusAndSelect(view.focus);
  }
  applying_ = false;
  view_ = view;
  UpdateCaption();
}

void CPanelDlg::OnMessage(const std::string& text) {
  ApplyPendingView();  // what the panel showed before it said this, first
  if (closing_) {
    PrintMessage(text);
    return;
  }
  if (!running_) {
    ShowWarningBox(this, text);  // start-up: no timer runs yet, nothing to steer
    return;
  }
  // Closed boxes are forgotten, so the list stays as short as what is on screen.
  std::erase_if(
      boxes_, [](const QPointer<QMessageBox>& box) { return box == nullptr || !box->isVisible(); });
  const QString wanted = QString::fromStdString(text);
  for (QMessageBox* box : OpenBoxes()) {
    if (box->text() == wanted) {
      return;  // already on screen: a failing tick must not pile up boxes
    }
  }
  boxes_.emplace_back(OpenWarningBox(this, text));
}

void CPanelDlg::PrintMessage(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), text.c_str());
}

void CPanelDlg::OnBeep() {
  ApplyPendingView();
  QApplication::beep();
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

// Qt's busy cursor (an arrow with an hourglass): the panel works on what the operator
// asked for, and every control, STOP BOTH AXIS first, still takes clicks.
void CPanelDlg::RefreshCursor() {
  const bool wanted = outstanding_ > 0;
  if (wanted == busyCursorOn_) {
    return;
  }
  busyCursorOn_ = wanted;
  if (wanted) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace quillon
