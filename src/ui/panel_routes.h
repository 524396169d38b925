#pragma once

#include <span>

#include "control/panel_core.h"

namespace quillon {

// The main panel's click routing: which operation each button runs. The window's
// widgets and the controls held in memory route through the same table.
std::span<const int> RoutedClickIds();

// Runs the operation bound to a click on `controlId`; false when none is bound.
bool RouteClick(PanelCore& core, int controlId);

}  // namespace quillon
