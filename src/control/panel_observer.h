#pragma once

#include <string>

#include "control/panel_state.h"
#include "link/line_observer.h"

namespace quillon {

// What the motion view and the line monitor watch: each axis's readings, commands
// and go-tos, and every frame on the line with what came back for it and what the
// panel told the operator. Told as it happens, on the panel's thread; an observer
// never calls back into the panel, so watching sends no byte and changes none.
class PanelObserver : public LineObserver {
 public:
  // A position read and converted, in degrees.
  virtual void OnReading(AxisId axis, float degrees) = 0;
  // The factory limits (counts) the axis's readings are converted with.
  virtual void OnLimits(AxisId axis, int ccwLimit, int cwLimit) = 0;
  // A jog went out: its signed speed in steps (+ CW, - CCW, 0 with no direction).
  virtual void OnJogSent(AxisId axis, int signedSpeed) = 0;
  // A stop went out.
  virtual void OnStopSent(AxisId axis) = 0;
  // A go-to runs towards `target` degrees (said again when its target changes).
  virtual void OnGotoTarget(AxisId axis, int target) = 0;
  virtual void OnGotoEnded(AxisId axis) = 0;
  // The bytes between these are one frame, with its echoes and its reply.
  virtual void OnFrameBegin() = 0;
  virtual void OnFrameEnd() = 0;
  // A message the panel showed the operator.
  virtual void OnMessage(const std::string& text) = 0;
};

// Marks one frame for the observer, if there is one.
class ObservedFrame {
 public:
  explicit ObservedFrame(const PanelState& state) : observer_(state.observer) {
    if (observer_ != nullptr) {
      observer_->OnFrameBegin();
    }
  }
  ~ObservedFrame() {
    if (observer_ != nullptr) {
      observer_->OnFrameEnd();
    }
  }
  ObservedFrame(const ObservedFrame&) = delete;
  ObservedFrame& operator=(const ObservedFrame&) = delete;

 private:
  PanelObserver* observer_;
};

}  // namespace quillon
