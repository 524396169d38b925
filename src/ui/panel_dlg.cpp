#include "ui/panel_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "panel/line_side.h"
#include "panel/panel_jobs.h"
#include "panel/panel_routes.h"
#include "ui/artwork.h"
#include "ui/com_port_dlg.h"
#include "ui/motion_view_dlg.h"
#include "ui/speed_scroll_bar.h"
#include "ui/widget_controls.h"

namespace quillon {

CPanelDlg::CPanelDlg(LinePanel& panel, QWidget* parent)
    : QDialog(parent), panel_(panel), client_(panel, this, this), windowIcon_(WindowIconPixmap()) {
  // A window of its own (with a taskbar button), minimisable, never maximised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  built_ = BuildDialog(*this, PanelDialogTemplate());
  baseCaption_ = windowTitle();
  viewRefresh_.setSingleShot(true);
  connect(&viewRefresh_, &QTimer::timeout, this, [this] { ApplyPendingView(); });
  RouteControls();
  WatchTyping();
  InstallMenuKeys();
}

CPanelDlg::~CPanelDlg() {
  Shutdown();
  if (busyCursorOn_) {
    QApplication::restoreOverrideCursor();
  }
}

void CPanelDlg::OpenMotionView(bool activate) {
  if (!motionView_) {
    motionView_ = std::make_unique<CMotionViewDlg>(panel_, this);
  }
  motionView_->ShowBeside(*this, activate);
}

int CPanelDlg::DoModal() {
  OnInitDialog();
  return exec();
}

bool CPanelDlg::OnInitDialog() {
  PanelView view;
  // The construction values, while the window is still hidden.
  panel_.Call([&view](LineSide& side) {
    side.ShowConstructionValues();
    view = side.View();
  });
  ApplyView(view);
  BuildSystemMenu();
  setWindowIcon(windowIcon_);
  CentreOnScreen(*this);  // the port dialog and its boxes centre on the hidden panel
  if (!SelectAndOpenPort()) {
    return false;
  }
  panel_.Call([&view](LineSide& side) {
    side.ApplyStartup();
    view = side.View();
  });
  for (AxisId axis : kAxes) {
    const AxisState bounds(axis);  // the speed bars' range is the same from construction on
    ScrollBar(axis)->setRange(bounds.speedMin, bounds.speedMax);
  }
  ApplyView(view);
  Control(kPanTraits.controls.node)->setFocus(Qt::OtherFocusReason);
  running_ = true;
  if (motionViewAtStart_) {
    // Once the panel shows, so the view finds it in its place and leaves it the keyboard.
    QTimer::singleShot(0, this, [this] { OpenMotionView(false); });
  }
  return true;
}

// Opening a port waits on no byte, so start-up may wait for the line thread's answer.
bool CPanelDlg::SelectAndOpenPort() {
  for (;;) {
    // A fresh dialog each time: a failed choice is not offered again.
    CComPortDlg portDlg(this);
    const bool chosen = portDlg.DoModal() == QDialog::Accepted;
    if (abandoned_) {
      return false;
    }
    std::vector<std::string> messages;
    bool opened = false;
    panel_.Call([&](LineSide& side) {
      opened = side.Open(portDlg.GetPortName(), portDlg.GetBaudRate(), portDlg.GetEchoEnabled(),
                         &messages);
    });
    for (const std::string& m : messages) {
      ShowWarningBox(this, m);  // start-up: no timer runs yet, nothing to steer
    }
    if (opened) {
      return true;
    }
    if (!chosen) {
      // Closing the dialog tries the construction values once; asking again would
      // leave an operator with no port to open no way out but Ctrl+C.
      portGivenUp_ = true;
      return false;
    }
  }
}

void CPanelDlg::EndBySignal() {
  if (running_) {
    reject();  // as the close box: both axes stopped first if either moves
    return;
  }
  abandoned_ = true;
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();  // the port dialog or a start-up box; the loop then ends
  }
}

void CPanelDlg::OnOK() {
  OnClick(kIdOk);
}

void CPanelDlg::accept() {
  OnOK();
}

// Escape, the close box and Close: an axis left running would have nothing left to
// stop it, so both are stopped first (at once when the line is lost), before anything
// the panel had queued.
void CPanelDlg::done(int result) {
  const bool first = !closing_;
  closing_ = true;
  QDialog::done(result);
  if (first) {
    Shutdown();
  }
}

// The window is going: the last stops must be out before the process ends, so this
// one wait on the panel is taken, with nothing left on screen to hold.
void CPanelDlg::Shutdown() {
  if (shutDown_) {
    return;
  }
  shutDown_ = true;
  std::vector<std::string> messages;
  Job job = ShutdownJob();
  job.run = [&messages, shutdown = std::move(job.run)](LineSide& side) {
    side.CaptureMessages(&messages);
    shutdown(side);
    side.CaptureMessages(nullptr);
  };
  panel_.Call(std::move(job));
  // The window has gone with its boxes; the stops it sent on the way out still say
  // what went wrong.
  for (const std::string& m : messages) {
    PrintMessage(m);
  }
}

void CPanelDlg::SetSimulated(bool simulated) {
  simulated_ = simulated;
  UpdateCaption();
}

void CPanelDlg::SetClientCount(int clients) {
  clients_ = clients;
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
  if (view_.lineLost) {
    caption += QStringLiteral(" - no line: ") + QString::fromStdString(view_.device);
  }
  if (caption != windowTitle()) {
    setWindowTitle(caption);
  }
}

SpeedScrollBar* CPanelDlg::ScrollBar(AxisId axis) const {
  return built_.As<SpeedScrollBar>(Traits(axis).controls.scrollBar);
}

std::uint64_t CPanelDlg::NextInput(int controlId) {
  int key = controlId;
  for (const auto& [first, group] : built_.radioGroups) {
    for (const AutoRadioButton* button : *group) {
      if (button == Control(controlId)) {
        key = first;
      }
    }
  }
  inputSent_[key] = ++lastInput_;
  return lastInput_;
}

void CPanelDlg::Post(Job job, int input) {
  const std::uint64_t serial = input != kNoId ? NextInput(input) : 0;
  job.run = [run = std::move(job.run), input, serial](LineSide& side) {
    side.TakeInput(input, serial);
    run(side);
  };
  job.skip = [input, serial](LineSide& side) { side.TakeInput(input, serial); };
  ++outstanding_;
  job.done = [this](Outcome) {
    ApplyPendingView();  // the operator sees what the operation did as it ends
    --outstanding_;
    RefreshCursor();
  };
  RefreshCursor();
  client_.Post(std::move(job));
}

void CPanelDlg::OnClick(int id) {
  Post(ClickJob(id), id);
}

void CPanelDlg::OnScroll(AxisId axis, unsigned code, int position) {
  const int id = Traits(axis).controls.scrollBar;
  Job job;
  job.run = [id, code, position](LineSide& side) { side.core().OnHScroll(id, code, position); };
  Post(std::move(job), id);
}

void CPanelDlg::RouteControls() {
  for (int id : RoutedClickIds()) {
    auto* button = built_.As<QAbstractButton>(id);
    connect(button, &QAbstractButton::clicked, this, [this, id] {
      if (!applying_) {
        OnClick(id);
      }
    });
  }
  for (AxisId axis : kAxes) {
    ScrollBar(axis)->SetHandler([this, axis](unsigned code, int position) {
      if (!applying_) {
        OnScroll(axis, code, position);
      }
    });
  }
}

// Every keystroke reaches the panel's copy of the box at once, before any click that
// follows it; so does the feedback switch. Any change but a view's own is the operator's.
void CPanelDlg::WatchTyping() {
  for (const auto& [id, widget] : built_.controls) {
    const int controlId = id;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      connect(edit, &QLineEdit::textChanged, this, [this, controlId](const QString& text) {
        if (!applying_) {
          PostInput(controlId, [controlId, typed = text.toStdString()](MemoryControls& c) {
            c.SetText(controlId, typed);
          });
        }
      });
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      connect(box, &QCheckBox::stateChanged, this, [this, controlId] {
        if (!applying_) {
          const int state = WidgetControls(built_).GetCheck(controlId);
          PostInput(controlId,
                    [controlId, state](MemoryControls& c) { c.SetCheck(controlId, state); });
        }
      });
    }
  }
}

void CPanelDlg::PostInput(int controlId, std::function<void(MemoryControls&)> change) {
  const std::uint64_t serial = NextInput(controlId);
  Job job;
  job.lane = Job::Lane::kFirst;
  job.run = [controlId, serial, change = std::move(change)](LineSide& side) {
    change(side.controls());
    side.TakeInput(controlId, serial);
  };
  client_.Post(std::move(job));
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
    // A modal window took over: a held scroll arrow must stop repeating.
    for (AxisId axis : kAxes) {
      ScrollBar(axis)->CancelTracking();
    }
  }
  return QDialog::event(event);
}

}  // namespace quillon
