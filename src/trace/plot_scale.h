#pragma once

#include "trace/motion_trace.h"

namespace quillon {

// A value range of a plot's scale with the step between its labelled ticks.
struct PlotRange {
  double low = 0.0;
  double high = 0.0;
  double step = 0.0;
};

// The step between ticks for a span to be shown with about `ticks` of them: 1, 2 or 5
// times a power of ten.
double NiceStep(double span, int ticks);

// The degrees scale for an axis over the window from `from` seconds on: every
// position and target in it with some room, at least `kMinDegreesSpan` wide, on
// whole ticks. With nothing to show, 0 to 360.
inline constexpr double kMinDegreesSpan = 10.0;
PlotRange DegreesRange(const AxisTrace& trace, double from);

// The commanded speed's scale: the panel's whole range of steps, both ways.
inline constexpr int kMaxCommandSteps = 40;
PlotRange CommandRange();

// Where an angle lies on the dial's arc, as an angle on screen in degrees
// (counter-clockwise from three o'clock). The arc spans kDialSweep screen degrees,
// from kDialLow at the lower left to kDialHigh at the lower right, with 180 at the
// top; angles beyond the arc stay at its ends.
inline constexpr double kDialLow = -30.0;
inline constexpr double kDialHigh = 390.0;
inline constexpr double kDialSweep = 300.0;
double DialAngle(double degrees);

}  // namespace quillon
