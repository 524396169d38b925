#pragma once

#include "control/panel_state.h"
#include "panel/data_exchange.h"
#include "panel/dialog_template.h"

namespace quillon {

// Control identifiers of the main panel that belong to neither axis.
namespace panel_ids {
inline constexpr int kOk = kIdOk;
inline constexpr int kStopBothAxes = 1033;
inline constexpr int kLastCommand = 1050;
inline constexpr int kFeedbackEnable = 1065;
}  // namespace panel_ids

// Validated ranges of the panel's numeric boxes.
inline constexpr int kBrakingMin = 80;
inline constexpr int kBrakingMax = 128;
inline constexpr int kNodeMin = 1;
inline constexpr int kNodeMax = 32;
inline constexpr int kTargetMin = 0;
inline constexpr int kTargetMax = 360;
inline constexpr float kGainMin = 1.0f;
inline constexpr float kGainMax = 10.0f;
inline constexpr int kRateMin = 1;  // accel, decel and max speed
inline constexpr int kRateMax = 20;
inline constexpr int kPositionTextLimit = 10;
inline constexpr int kLimitTextLimit = 5;

// The panel's 30 items in their fixed order. The order is part of the behaviour:
// towards the fields the run stops at the first failing item.
void ExchangePanel(DataExchange& dx, PanelState& state);

}  // namespace quillon
