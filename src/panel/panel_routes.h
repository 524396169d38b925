#pragma once

#include <span>

#include "control/panel_core.h"
#include "panel/axis_mask.h"

namespace quillon {

// The main panel's click routing: which operation each button runs. The window's
// widgets and the controls held in memory route through the same table.
std::span<const int> RoutedClickIds();

// Runs the operation bound to a click on `controlId`; false when none is bound.
bool RouteClick(PanelCore& core, int controlId);

// How the operation of a click waits for the line: a stop (STOP BOTH AXIS, an axis's
// STOP radio, a go-to's STOP) goes before anything queued and overtakes what waits on
// the line; a click that sets an axis moving (a jog radio, GO) waits its turn, and a
// stop of that axis that comes after it drops it.
struct ClickKind {
  AxisMask stops = kNoAxis;  // none: not a stop
  AxisMask moves = kNoAxis;
};
ClickKind ClickKindOf(int controlId);

}  // namespace quillon
