#pragma once

#include "sim/positioner.h"

namespace quillon::testing {

// Both axes at 90 degrees, a long way from either limit, so a jog or go-to either way
// runs without reaching one.
inline qm4sim::Options MidTravel() {
  qm4sim::Options options;
  options.axes[0].initialDegrees = 90.0;
  options.axes[1].initialDegrees = 90.0;
  return options;
}

}  // namespace quillon::testing
