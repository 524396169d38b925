#include "control/panel_core.h"

#include "control/panel_observer.h"
#include "protocol/protocol.h"

namespace quillon {

namespace {

constexpr char kUnknownLimit[] = "???";

}  // namespace

PanelCore::PanelCore(SerialPort& port, PanelHost& host)
    : port_(port), host_(host, state_), state_(port, host_) {
  // The wait cursor shows from an operation's first byte on the line until it returns.
  state_.link.SetExchangeObserver([this] {
    if (!waitCursorShown_) {
      waitCursorShown_ = true;
      host_.BeginWaitCursor();
    }
  });
}

void PanelCore::LineGate::ShowMessage(const std::string& text) {
  if (!state_.link.lineLost && !state_.quietMessages) {
    if (state_.observer != nullptr) {
      state_.observer->OnMessage(text);
    }
    host_.ShowMessage(text);
  }
}

void PanelCore::SetObserver(PanelObserver* observer) {
  state_.observer = observer;
  state_.link.SetLineObserver(observer);
  gotoSeen_ = {};  // a go-to already running is told at the next operation's end
}

bool PanelCore::RunOperation(const std::function<void()>& operation) {
  try {
    operation();
    return true;
  } catch (const Preempted&) {
    // The failures of an abandoned exchange are not carried on: the stop that
    // overtook it is tried afresh.
    state_.link.linkOk = 1;
    return false;
  }
}

bool PanelCore::MayRead(AxisId axis) const {
  const AxisState& a = state_.Axis(axis);
  if (!state_.Silent(a.node)) {
    return true;
  }
  if (state_.Axis(axis == AxisId::Pan ? AxisId::Tilt : AxisId::Pan).gotoTimerSlot > 0) {
    return false;
  }
  const NodeVoice& voice = state_.voices[static_cast<std::size_t>(a.node)];
  return std::chrono::steady_clock::now() - voice.lastTry >= kSilentRetry;
}

bool PanelCore::ReadBackingOff(AxisId axis) {
  if (!MayRead(axis)) {
    return false;
  }
  Operation op(*this);
  struct Quiet {
    PanelState& s;
    bool outer;
    ~Quiet() { s.quietMessages = outer; }
  } quiet{state_, state_.quietMessages};
  state_.quietMessages = quiet.outer || state_.Silent(state_.Axis(axis).node);
  return quillon::ReadPositionFeedback(state_, host_, axis);
}

bool PanelCore::OpenPort(const std::string& portName, std::uint32_t baudRate, int echoEnabled) {
  Operation op(*this);
  lossHandled_ = false;
  stopWhenBack_ = false;
  return state_.link.OpenPort(portName, baudRate, echoEnabled);
}

void PanelCore::ReadPositionFeedback(AxisId axis) {
  Operation op(*this);
  quillon::ReadPositionFeedback(state_, host_, axis);
}

void PanelCore::SendStop(AxisId axis) {
  Operation op(*this);
  quillon::SendStop(state_, host_, axis);
}

void PanelCore::SendJog(AxisId axis) {
  Operation op(*this);
  quillon::SendJog(state_, host_, axis);
}

void PanelCore::StopBothAxes() {
  Operation op(*this);
  quillon::StopBothAxes(state_, host_);
}

void PanelCore::OnOK() {
  Operation op(*this);
  host_.UpdateData(true);
}

void PanelCore::OnDestroy() {
  // The timer dies with the window; every use's slot is killed so none outlives it.
  for (AxisId axis : kAxes) {
    host_.KillTimer(state_.Axis(axis).feedbackTimerSlot);
  }
  for (AxisId axis : kAxes) {
    host_.KillTimer(state_.Axis(axis).gotoTimerSlot);
  }
}

bool PanelCore::AnyAxisMoving() const {
  return state_.pan.motionSent || state_.tilt.motionSent;
}

void PanelCore::StopIfMoving() {
  if (!LineLost() && AnyAxisMoving()) {
    StopBothAxes();
  }
}

void PanelCore::WatchLine() {
  if (Busy()) {
    return;  // the operation under way meets a lost device itself
  }
  Operation op(*this);
  SerialLink& link = state_.link;
  if (!link.lineLost) {
    link.NoticeLineLoss();
  } else if (link.Reconnect()) {
    OnLineBack();
  }
}

void PanelCore::EndOperation() {
  if (state_.link.lineLost && !lossHandled_) {
    OnLineLost();
  }
  ObserveGotos();
  if (waitCursorShown_) {
    waitCursorShown_ = false;
    host_.EndWaitCursor();
  }
}

// Nothing can reach the controllers now: every timer use ends, so no tick polls or
// steers a line that is not there, and no go-to is left to resume when it comes back.
void PanelCore::OnLineLost() {
  lossHandled_ = true;
  stopWhenBack_ = AnyAxisMoving();
  for (AxisId axis : kAxes) {
    AxisState& a = state_.Axis(axis);
    DisarmTimerUse(state_, host_, a.feedbackTimerSlot, Traits(axis).stoppedFeedbackSlot);
    EndGoto(state_, host_, a);
    if (a.gotoMode == 1) {
      a.gotoMode = 0;
    }
  }
  host_.UpdateData(false);
}

// A go-to starts, changes its target (Enter with a new one) or ends on many paths;
// comparing after each operation tells them all.
void PanelCore::ObserveGotos() {
  PanelObserver* observer = state_.observer;
  if (observer == nullptr) {
    return;
  }
  for (AxisId axis : kAxes) {
    const AxisState& a = state_.Axis(axis);
    GotoSeen& seen = gotoSeen_[AxisIndex(axis)];
    const GotoSeen now{a.gotoTimerSlot > 0, a.gotoTarget};
    if (now.running && (!seen.running || seen.target != now.target)) {
      observer->OnGotoTarget(axis, now.target);
    } else if (!now.running && seen.running) {
      observer->OnGotoEnded(axis);
    }
    seen = now;
  }
}

// It may be another controller behind the same name: its limits are asked again.
// An axis that was moving when the line went has run on unwatched; it is stopped.
void PanelCore::OnLineBack() {
  lossHandled_ = false;
  for (AxisId axis : kAxes) {
    AxisState& a = state_.Axis(axis);
    a.limitsKnown = 0;
    a.ccwLimitText = kUnknownLimit;
    a.cwLimitText = kUnknownLimit;
  }
  host_.UpdateData(false);
  if (stopWhenBack_ || stopOnReopen_) {
    stopWhenBack_ = false;
    quillon::StopBothAxes(state_, host_);
  }
}

}  // namespace quillon
