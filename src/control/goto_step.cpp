/*
 * Turns the gap between go-to target and position into the next tick's signed command, then splits
 * that command into a direction code and a step count.
 */
#include "control/goto_step.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillon {

namespace {

// Truncates toward zero into the int range; typed values that failed validation can
// make the products arbitrarily large.
double TruncateToInt(double v) {
  return std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
}

// Moves from the previous command p towards the raw command c by at most accel when c>0 rises
// above p or c<=0 falls below it, otherwise by at most decel; for example c=50, p=10 and accel=4
// give 14.
double LimitChange(double c, double p, double accel, double decel) {
  if (c > 0) {
    if (c > p) {
      return c - p > accel ? p + accel : c;
    }
    return c - p < -decel ? p - decel : c;
  }
  if (c < p) {
    return c - p < -accel ? p - accel : c;
  }
  return c - p > decel ? p + decel : c;
}

}  // namespace

GotoOutput ComputeGotoStep(const GotoInput& in) {
  GotoOutput out;
  const double error = static_cast<double>(in.gotoTarget) - static_cast<double>(in.position);
  out.positionError = static_cast<float>(error);

  const double raw = TruncateToInt(static_cast<double>(in.gain) * error);
  double c = LimitChange(raw, in.previousSpeed, in.accel, in.decel);
  // With maxSpeed 20 the command is held within -40..40.
  const double ceiling = 2.0 * static_cast<double>(in.maxSpeed);
  if (c > ceiling) {
    c = ceiling;
  } else if (c < -ceiling) {
    c = -ceiling;
  }

  out.signedCommand = static_cast<float>(c);
  if (c > 0) {
    out.direction = 2;
    out.commandSpeed = static_cast<float>(c);
  } else {
    out.direction = 1;
    // A zero command lands here too, giving direction 1 with speed 0, which the tick treats as the
    // end of the go-to.
    out.commandSpeed = static_cast<float>(std::fabs(TruncateToInt(c)));
  }
  out.speedStep = static_cast<int>(TruncateToInt(out.commandSpeed));
  return out;
}

}  // namespace quillon
