#include "sim/axis_motion.h"

#include <algorithm>
#include <cmath>

namespace qm4sim {

int CountForDegrees(double degrees, int ccwCount, int cwCount) {
  const double count = ccwCount + degrees / kTravelDegrees * (cwCount - ccwCount);
  return static_cast<int>(std::clamp(std::lround(count), 0L, 999L));
}

AxisMotion::AxisMotion(double degrees, double now) : degrees_(degrees), lastTime_(now) {}

void AxisMotion::Advance(double now) {
  double dt = now - lastTime_;
  lastTime_ = now;
  if (dt <= 0.0 || velocity_ == 0.0) {
    return;
  }
  const double start = degrees_;
  if (deceleration_ > 0.0) {
    const double toRest = std::abs(velocity_) / deceleration_;
    dt = std::min(dt, toRest);
    const double slowing = std::copysign(deceleration_ * dt, velocity_);
    degrees_ += (velocity_ - slowing / 2.0) * dt;
    velocity_ = dt >= toRest ? 0.0 : velocity_ - slowing;
    if (velocity_ == 0.0) {
      Halt();
    }
  } else {
    degrees_ += velocity_ * dt;
  }
  StopAtLimit(start);
}

// The mechanical stops hold the axis at 0 and 360 degrees. An axis placed beyond
// one (only tests do that) cannot move further out, but may come back.
void AxisMotion::StopAtLimit(double start) {
  if (degrees_ > kTravelDegrees && degrees_ > start) {
    degrees_ = std::max(start, kTravelDegrees);
    Halt();
  } else if (degrees_ < 0.0 && degrees_ < start) {
    degrees_ = std::min(start, 0.0);
    Halt();
  }
}

void AxisMotion::Jog(double degPerSec, double now) {
  Advance(now);
  velocity_ = degPerSec;
  deceleration_ = 0.0;
}

void AxisMotion::Brake(int braking, double now) {
  Advance(now);
  if (velocity_ != 0.0) {
    deceleration_ = std::max(braking, 1) / 4.0;
  }
}

void AxisMotion::Place(double degrees, double now) {
  lastTime_ = now;
  degrees_ = degrees;
  Halt();
}

void AxisMotion::Halt() {
  velocity_ = 0.0;
  deceleration_ = 0.0;
}

}  // namespace qm4sim
