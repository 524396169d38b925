/*
 * Puts both axes and the feedback switch at their start-up values: node and maximum speed come
 * from each axis's traits, and the rest are shared constants.
 */
#include "control/panel_state.h"

#include "protocol/text_format.h"

namespace quillon {

namespace {

constexpr int kStartupBraking = 128;
constexpr int kStartupSpeedStep = 10;
constexpr float kStartupGain = 3.0f;
constexpr int kStartupAccel = 4;
constexpr int kStartupDecel = 7;
constexpr char kUnknownReading[] = "????";

void ApplyAxisStartupValues(AxisState& a) {
  const AxisTraits& traits = Traits(a.axis);
  a.node = traits.startupNode;
  a.braking = kStartupBraking;
  a.direction = 0;
  a.speedStep = kStartupSpeedStep;
  // Step 10 times 0.5 gives the 5.0 shown, with one decimal.
  a.speedText = FormatFixed(kStartupSpeedStep * 0.5, 3, 1);
  a.gotoMode = 0;
  a.gain = kStartupGain;
  a.accel = kStartupAccel;
  a.decel = kStartupDecel;
  a.maxSpeed = traits.startupMaxSpeed;
  a.rawFeedbackText = kUnknownReading;
  a.positionText = kUnknownReading;
  a.previousSpeed = 0.0f;
  a.limitsKnown = 0;
  // Restores the scroll range and divisors, so LineStep is (40-1+1)/40 = 1 and PageStep is 40/10 =
  // 4.
  a.speedMin = 1;
  a.speedMax = 40;
  a.lineDivisor = 40;
  a.pageDivisor = 10;
}

}  // namespace

void PanelState::ApplyStartupValues() {
  ApplyAxisStartupValues(pan);
  ApplyAxisStartupValues(tilt);
  feedbackEnabled = 1;
}

}  // namespace quillon
