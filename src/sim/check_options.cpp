/*
 * Validates the simulator options and returns the first problem found as a message, naming the
 * node where one is at fault, or an empty string when all pass.
 */
#include <cmath>
#include <string>

#include "sim/positioner.h"

namespace qm4sim {
namespace {

std::string CheckAxis(const AxisConfig& axis) {
  const std::string which = "node " + std::to_string(axis.node);
  if (axis.node < 0 || axis.node > kMaxNode) {
    return which + ": a node runs from 0 to " + std::to_string(kMaxNode);
  }
  for (int field : axis.fields) {
    if (field < 0 || field > kMaxLimitCount) {
      return which + ": a limits field runs from 0 to " + std::to_string(kMaxLimitCount);
    }
  }
  // isfinite comes first because NaN would pass both range comparisons.
  if (!std::isfinite(axis.initialDegrees) || axis.initialDegrees < kMinPlaceDegrees ||
      axis.initialDegrees > kMaxPlaceDegrees) {
    return which + ": the start position must be a number of degrees from -360 to 720";
  }
  return {};
}

}  // namespace

std::string CheckOptions(const Options& options) {
  for (const AxisConfig& axis : options.axes) {
    // Axes are checked before the duplicate-node test, so that message only reports nodes already
    // in range.
    if (std::string why = CheckAxis(axis); !why.empty()) {
      return why;
    }
  }
  if (options.axes[0].node == options.axes[1].node) {
    return "both controllers have node " + std::to_string(options.axes[0].node);
  }
  if (options.latencyMs < 0) {
    return "the adapter latency cannot be negative";
  }
  return {};
}

}  // namespace qm4sim
