#include <climits>
#include <cmath>

#include "control/goto_step.h"
#include "control/panel_core.h"
#include "protocol/protocol.h"

namespace quillon {

namespace {

constexpr int kMinTarget = 0;
constexpr int kMaxTarget = 360;

int TruncatedDegrees(float position) {
  const double t = std::trunc(static_cast<double>(position));
  if (!(t > INT_MIN && t < INT_MAX)) {
    return 0;
  }
  return static_cast<int>(t);
}

}  // namespace

void PanelCore::OnTick(unsigned id) {
  // A tick can only arrive during another operation inside a message box it raised;
  // running it there would interleave frames on the line.
  if (Busy()) {
    return;
  }
  Operation op(*this);
  const int tick = static_cast<int>(id);
  for (AxisId axis : kAxes) {
    AxisState& a = state_.Axis(axis);
    const bool gotoRunning = a.gotoTimerSlot == tick;
    const bool polled =
        (tick == a.feedbackTimerSlot || a.gotoTimerSlot != 0) && state_.feedbackEnabled != 0;
    // A closed loop cannot run without its feedback, whatever "FDBK Enable" says.
    if (!polled && !gotoRunning) {
      continue;
    }
    if (state_.link.linkOk != 0) {
      if (!ReadBackingOff(axis) && gotoRunning) {
        StopGotoBlind(axis);  // never step on a stale position
      }
    } else {
      StopGoto(axis);
      state_.link.linkOk = 1;
    }
  }
  for (AxisId axis : kAxes) {
    if (state_.Axis(axis).gotoTimerSlot == tick) {
      GotoStep(axis);
    }
  }
}

void PanelCore::GotoStep(AxisId axis) {
  AxisState& a = state_.Axis(axis);
  const GotoOutput out = ComputeGotoStep(
      {a.gotoTarget, a.position, a.gain, a.accel, a.decel, a.maxSpeed, a.previousSpeed});
  a.positionError = out.positionError;
  a.previousSpeed = out.signedCommand;
  a.commandSpeed = out.commandSpeed;
  a.direction = out.direction;
  if (out.commandSpeed != 0.0f) {
    a.speedStep = out.speedStep;
    host_.SetScrollPos(axis, a.speedStep);
    // The text beside the bar says the speed its thumb now stands at, the one the next
    // jog runs at, whoever moved it.
    a.speedText = SpeedText(a.speedStep);
    host_.UpdateData(false);
    quillon::SendJog(state_, host_, axis);
    return;
  }
  a.direction = 0;
  a.gotoMode = 0;
  host_.UpdateData(false);
  quillon::SendStop(state_, host_, axis);
  StopGoto(axis);
}

void PanelCore::StartGoto(AxisId axis) {
  Operation op(*this);
  AxisState& a = state_.Axis(axis);
  host_.UpdateData(true);
  if (a.gotoTarget >= kMinTarget && a.gotoTarget <= kMaxTarget) {
    // Nothing is sent now; the first step runs at the next tick.
    ArmTimerUse(host_, a.gotoTimerSlot);
    return;
  }
  a.gotoMode = 0;
  a.gotoTarget = TruncatedDegrees(a.position);
  host_.UpdateData(false);
}

// A controller whose answers are lost may still hear the line: its stop goes out
// whole at once, without waiting on echoes that will not come.
void PanelCore::StopGotoBlind(AxisId axis) {
  state_.link.linkOk = 0;
  StopGoto(axis);
  state_.link.linkOk = 1;
}

void PanelCore::StopGoto(AxisId axis) {
  Operation op(*this);
  AxisState& a = state_.Axis(axis);
  DisarmTimerUse(state_, host_, a.gotoTimerSlot, kGotoStoppedSlot);
  quillon::SendStop(state_, host_, axis);
}

}  // namespace quillon
