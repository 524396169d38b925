/*
 * Picks the plot scales for the motion view and maps reading angles onto the dial's screen arc;
 * DegreesRange rounds its bounds out to a NiceStep grid.
 */
#include "trace/plot_scale.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr double kRoomFraction = 0.08;
constexpr int kDegreeTicks = 6;

}  // namespace

double NiceStep(double span, int ticks) {
  if (!(span > 0.0) || ticks < 1) {
    return 1.0;
  }
  const double raw = span / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // For span 130 and 6 ticks, raw is 21.7 and power is 10; steps of 10 and 20 fall short, so the
  // step is 50.
  for (double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * power) {
      return m * power;
    }
  }
  return 10.0 * power;
}

PlotRange DegreesRange(const AxisTrace& trace, double from) {
  double low = INFINITY;
  double high = -INFINITY;
  for (std::size_t i = 0; i < trace.points.size(); ++i) {
    const TracePoint& p = trace.points[i];
    if (p.time < from) {
      continue;
    }
    for (float v : {p.position, p.target}) {
      if (!std::isnan(v)) {
        low = std::min(low, static_cast<double>(v));
        high = std::max(high, static_cast<double>(v));
      }
    }
  }
  // With no value in the window, low is still infinity and above high.
  if (low > high) {
    return {0.0, 360.0, 90.0};
  }
  // Readings 100 to 104 widen to 97..107, the room of 0.8 gives 96.2..107.8, the step is 2, and
  // the range becomes 96..108.
  if (high - low < kMinDegreesSpan) {
    const double middle = (low + high) / 2.0;
    low = middle - kMinDegreesSpan / 2.0;
    high = middle + kMinDegreesSpan / 2.0;
  }
  const double room = (high - low) * kRoomFraction;
  low -= room;
  high += room;
  const double step = NiceStep(high - low, kDegreeTicks);
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

PlotRange CommandRange() {
  return {-static_cast<double>(kMaxCommandSteps), static_cast<double>(kMaxCommandSteps), 20.0};
}

double DialAngle(double degrees) {
  const double middle = (kDialLow + kDialHigh) / 2.0;
  const double clamped = std::clamp(degrees, kDialLow, kDialHigh);
  // Reading 180 lands at 90, the top; -30 lands at 240 and 390 at -60, so larger readings turn
  // clockwise.
  return 90.0 - (clamped - middle) / (kDialHigh - kDialLow) * kDialSweep;
}

}  // namespace quillon
