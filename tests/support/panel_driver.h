#pragma once

#include <functional>
#include <utility>

#include "control/panel_core.h"
#include "support/recording_panel_host.h"

namespace quillon::testing {

// The operator's clicks and the window's timer, as the panel core sees them: a click
// puts its radio (and whatever was typed) into the controls, which the operation's
// exchange towards the fields then reads.
class PanelDriver {
 public:
  PanelDriver(PanelCore& core, RecordingPanelHost& host, std::function<void()> beforeTick = {})
      : core_(core), host_(host), beforeTick_(std::move(beforeTick)) {}

  // Types `target` into the axis's target box and clicks GO.
  void Go(AxisId axis, int target) {
    Click([&] {
      Axis(axis).gotoTarget = target;
      Axis(axis).gotoMode = 1;
    });
    core_.StartGoto(axis);
    Release();
  }

  // Clicks CCW (direction 1) or CW (direction 2).
  void Jog(AxisId axis, int direction) {
    Click([&] { Axis(axis).direction = direction; });
    core_.SendJog(axis);
    Release();
  }

  // Clicks the direction STOP radio.
  void Stop(AxisId axis) {
    Click([&] { Axis(axis).direction = 0; });
    core_.SendStop(axis);
    Release();
  }

  // Clicks the Position Control STOP radio.
  void StopGoto(AxisId axis) {
    Click([&] { Axis(axis).gotoMode = 0; });
    core_.StopGoto(axis);
    Release();
  }

  // Fires the periodic timer as the window would, only while it is armed; true when
  // it fired. The simulator's clock moves on by one period either way.
  bool Tick() {
    if (beforeTick_) {
      beforeTick_();
    }
    if (!host_.timerArmed) {
      return false;
    }
    core_.OnTick(1);
    return true;
  }

  // Ticks until the axis's go-to has ended or `bound` ticks have passed; the ticks run.
  int TickUntilGotoEnds(AxisId axis, int bound) {
    int ticks = 0;
    while (ticks < bound && Axis(axis).gotoTimerSlot == 1) {
      Tick();
      ++ticks;
    }
    return ticks;
  }

 private:
  AxisState& Axis(AxisId axis) { return core_.state().Axis(axis); }

  // The clicked control's value stands in the controls for this one operation only.
  void Click(std::function<void()> set) { host_.onReadControls = std::move(set); }
  void Release() { host_.onReadControls = nullptr; }

  PanelCore& core_;
  RecordingPanelHost& host_;
  std::function<void()> beforeTick_;
};

}  // namespace quillon::testing
