#pragma once

#include "panel/line_panel.h"

namespace quillon {

// The job of a click on the panel's control `controlId`, as the operator's hands make
// it on the controls held in memory: a stop goes first, a click that sets an axis
// moving waits its turn (see ClickKindOf).
Job ClickJob(int controlId);

// The panel going away (the window closing, a signal to the service): first, before
// anything queued, both axes are stopped if either may be moving; then the timers end
// and the port closes, so nothing touches the line afterwards.
Job ShutdownJob();

}  // namespace quillon
