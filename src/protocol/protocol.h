#pragma once

#include <string_view>

#include "control/panel_host.h"
#include "control/panel_state.h"

namespace quillon {

// Asks a controller for its factory limits and keeps the reply in state.limitsReply.
void QueryLimits(PanelState& state, PanelHost& host, int node);

// True when all four fields of the reply are three decimal digits.
bool CheckLimitsReply(const LimitsReply& reply);

// Reads one axis's position and shows it; the first read of an axis asks for its
// limits first. Returns true when a position was converted (callers that close a
// loop on it need to know); linkOk is 1 on every return.
bool ReadPositionFeedback(PanelState& state, PanelHost& host, AxisId axis);

// Degrees on the half-degree grid from characters 1-3 of a feedback reply; a count
// past the CCW limit gives a negative angle on the same grid.
float CountsToDegrees(std::string_view reply, int cwLimit, int ccwLimit);

void SendStop(PanelState& state, PanelHost& host, AxisId axis);
void SendJog(PanelState& state, PanelHost& host, AxisId axis);
void StopBothAxes(PanelState& state, PanelHost& host);

// The one periodic timer serves up to four uses (a jog's polling and a go-to, per
// axis), each recording the identifier in its own slot. Arming restarts the period;
// disarming a use kills the timer only when no other use still holds it.
inline constexpr int kTimerId = 1;
inline constexpr int kTimerPeriodMs = 100;
void ArmTimerUse(PanelHost& host, int& slot);
void DisarmTimerUse(PanelState& state, PanelHost& host, int& slot, int sentinel);

// Ends the axis's go-to if one is armed: every stop does, so that no go-to left armed
// behind it drives the axis again later without the operator asking.
void EndGoto(PanelState& state, PanelHost& host, AxisState& a);

}  // namespace quillon
