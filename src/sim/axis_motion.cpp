/*
 * Maps an axis angle to its three-digit position count, finds where the mechanical stops hold an
 * axis, and integrates one axis's motion in pieces of constant velocity or constant deceleration.
 * Each command first advances the motion to its own time and only then changes velocity or
 * deceleration, so each piece runs from one command's time to the next, and Advance clips it at
 * the stops.
 */
#include "sim/axis_motion.h"

#include <algorithm>
#include <cmath>

namespace qm4sim {

namespace {

constexpr int kMinCount = 0;
constexpr int kMaxCount = 999;

}  // namespace

int CountForDegrees(double degrees, int ccwCount, int cwCount) {
  // The count runs linearly between the two limit counts: with ccw 100 and cw 900, 180 degrees
  // gives 100 + 0.5 * 800 = 500, which is then rounded and held to 0..999.
  const double count = ccwCount + degrees / kTravelDegrees * (cwCount - ccwCount);
  return static_cast<int>(std::clamp<long>(std::lround(count), kMinCount, kMaxCount));
}

Travel TravelFor(int ccwCount, int cwCount, bool overtravel) {
  if (!overtravel || ccwCount == cwCount) {
    return {};
  }
  const double degreesPerCount = kTravelDegrees / (cwCount - ccwCount);
  const double atCountZero = (kMinCount - ccwCount) * degreesPerCount;
  const double atCountMax = (kMaxCount - ccwCount) * degreesPerCount;
  // With ccw 100 and cw 900 a count is 0.45 degrees, so count 0 sits at -45 and count 999 at
  // 404.55; min and max order the stops even when cw is below ccw and never make them narrower
  // than 0..360.
  return {std::min({atCountZero, atCountMax, 0.0}),
          std::max({atCountZero, atCountMax, kTravelDegrees})};
}

AxisMotion::AxisMotion(double degrees, double now, Travel travel)
    : degrees_(degrees), lastTime_(now), travel_(travel) {}

void AxisMotion::Advance(double now) {
  double dt = now - lastTime_;
  lastTime_ = now;
  if (dt <= 0.0 || velocity_ == 0.0) {
    return;
  }
  const double start = degrees_;
  if (deceleration_ > 0.0) {
    // The piece ends at rest, toRest seconds away, so dt is cut there and the distance is v*dt -
    // a*dt²/2: v 4, deceleration 2, dt 3 gives toRest 2 and 4 degrees moved.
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

// The mechanical stops hold the axis within its travel. An axis placed beyond one
// (only tests and the set command do that) cannot move further out, but may come back.
void AxisMotion::StopAtLimit(double start) {
  if (degrees_ > travel_.maxDegrees && degrees_ > start) {
    degrees_ = std::max(start, travel_.maxDegrees);
    Halt();
  } else if (degrees_ < travel_.minDegrees && degrees_ < start) {
    degrees_ = std::min(start, travel_.minDegrees);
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
