#include "ui/panel_dlg.h"

#include <QKeyEvent>
#include <QPushButton>

#include "ui/artwork.h"
#include "ui/com_port_dlg.h"
#include "ui/motion_view_dlg.h"
#include "ui/panel_exchange.h"
#include "ui/panel_routes.h"
#include "ui/speed_scroll_bar.h"

namespace quillon {

namespace {

constexpr int kStartupScrollPos = 10;

}  // namespace

CPanelDlg::CPanelDlg(SerialPort& port, QWidget* parent)
    : QDialog(parent),
      core_(port, *this),
      timer_([this](unsigned id) { core_.OnTick(id); }),
      windowIcon_(WindowIconPixmap()) {
  // A window of its own (with a taskbar button), minimisable, never maximised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  built_ = BuildDialog(*this, PanelDialogTemplate());
  baseCaption_ = windowTitle();
  connect(&lineWatch_, &QTimer::timeout, this, [this] { core_.WatchLine(); });
  RouteControls();
  InstallMenuKeys();
}

CPanelDlg::~CPanelDlg() {
  OnDestroy();
}

void CPanelDlg::OpenMotionView(bool activate) {
  if (!motionView_) {
    motionView_ = std::make_unique<CMotionViewDlg>(core_, this);
  }
  motionView_->ShowBeside(*this, activate);
}

int CPanelDlg::DoModal() {
  OnInitDialog();
  return exec();
}

bool CPanelDlg::OnInitDialog() {
  UpdateData(false);  // the construction values, while the window is still hidden
  BuildSystemMenu();
  setWindowIcon(windowIcon_);
  CentreOnScreen(*this);  // the port dialog and its boxes centre on the hidden panel
  SelectAndOpenPort();
  core_.state().ApplyStartupValues();
  BindScrollBars();
  UpdateData(false);
  Control(kPanTraits.controls.node)->setFocus(Qt::OtherFocusReason);
  running_ = true;
  lineWatch_.start(kLineWatchPeriodMs);
  if (motionViewAtStart_) {
    // Once the panel shows, so the view finds it in its place and leaves it the keyboard.
    QTimer::singleShot(0, this, [this] { OpenMotionView(false); });
  }
  return true;
}

void CPanelDlg::SelectAndOpenPort() {
  core_.state().link.linkOk = 1;
  for (;;) {
    // A fresh dialog each time: a failed choice is not offered again.
    CComPortDlg portDlg(this);
    portDlg.DoModal();
    if (core_.OpenPort(portDlg.GetPortName(), portDlg.GetBaudRate(), portDlg.GetEchoEnabled())) {
      return;
    }
  }
}

void CPanelDlg::BindScrollBars() {
  for (AxisId axis : kAxes) {
    const AxisState& a = core_.state().Axis(axis);
    SpeedScrollBar* bar = ScrollBar(axis);
    bar->setRange(a.speedMin, a.speedMax);
    bar->setValue(kStartupScrollPos);
  }
}

void CPanelDlg::DoDataExchange(DataExchange& dx) {
  ExchangePanel(dx, core_.state());
}

void CPanelDlg::OnOK() {
  core_.OnOK();
}

void CPanelDlg::accept() {
  OnOK();
}

// Escape, the close box and Close: an axis left running would have nothing left to
// stop it, so both are stopped first (at once when the line is lost).
void CPanelDlg::done(int result) {
  if (!closing_) {
    closing_ = true;
    lineWatch_.stop();
    core_.StopIfMoving();
  }
  QDialog::done(result);
  OnDestroy();
}

void CPanelDlg::SetSimulated(bool simulated) {
  simulated_ = simulated;
  UpdateCaption();
}

void CPanelDlg::SetClientCount(int clients) {
  clients_ = clients;
  UpdateCaption();
}

void CPanelDlg::LineStateChanged() {
  UpdateCaption();
}

void CPanelDlg::UpdateCaption() {
  QString caption = baseCaption_;
  if (simulated_) {
    caption += QStringLiteral(" [simulated]");
  }
  if (clients_ >= 0) {
    caption += clients_ == 1 ? QStringLiteral(" - 1 client")
                             : QStringLiteral(" - %1 clients").arg(clients_);
  }
  if (core_.LineLost()) {
    caption += QStringLiteral(" - no line: ") + QString::fromStdString(core_.LineDevice());
  }
  setWindowTitle(caption);
}

void CPanelDlg::OnDestroy() {
  if (destroyed_) {
    return;
  }
  destroyed_ = true;
  core_.OnDestroy();
}

SpeedScrollBar* CPanelDlg::ScrollBar(AxisId axis) const {
  return built_.As<SpeedScrollBar>(Traits(axis).controls.scrollBar);
}

void CPanelDlg::OnClick(int id, std::function<void()> operation) {
  auto* button = built_.As<QAbstractButton>(id);
  connect(button, &QAbstractButton::clicked, this, [this, operation = std::move(operation)] {
    if (!exchanging_) {
      operation();
    }
  });
}

void CPanelDlg::RouteControls() {
  for (int id : RoutedClickIds()) {
    OnClick(id, [this, id] { RouteClick(core_, id); });
  }
  for (AxisId axis : kAxes) {
    ScrollBar(axis)->SetHandler(
        [this, id = Traits(axis).controls.scrollBar](unsigned code, int position) {
          if (!exchanging_) {
            core_.OnHScroll(id, code, position);
          }
        });
  }
}

void CPanelDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (enter && mods == Qt::NoModifier) {
    // Enter presses the push button that has the focus; anywhere else it is OK.
    auto* button = dynamic_cast<QPushButton*>(focusWidget());
    if (button != nullptr && button->isVisible() && button->isEnabled()) {
      button->click();
    } else {
      OnOK();
    }
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape: Cancel
}

bool CPanelDlg::event(QEvent* event) {
  if (event->type() == QEvent::WindowBlocked) {
    // A modal box took over: a held scroll arrow must stop repeating.
    for (AxisId axis : kAxes) {
      ScrollBar(axis)->CancelTracking();
    }
  }
  return QDialog::event(event);
}

}  // namespace quillon
