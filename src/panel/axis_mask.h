#pragma once

#include "control/panel_state.h"

namespace quillon {

// Axes as a set, for the jobs that stop or move them.
enum AxisMask : unsigned { kNoAxis = 0, kPanAxis = 1, kTiltAxis = 2, kBothAxes = 3 };

constexpr AxisMask MaskOf(AxisId axis) {
  return axis == AxisId::Pan ? kPanAxis : kTiltAxis;
}

}  // namespace quillon
