#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "control/panel_state.h"
#include "panel/dialog_template.h"

namespace quillon {

// A copy of what the panel shows, made on its line thread for the clients that show it
// elsewhere (the window's widgets, a web page). Sent whole each time the panel shows its
// state, so one update brings every control to the panel's values.
struct PanelView {
  // Views are numbered as the panel makes them: a client shows none older than the last.
  std::uint64_t serial = 0;

  // The controls held in memory, by control identifier.
  std::map<int, std::string> texts;
  std::map<int, int> radios;  // first button of a group -> index selected (-1: none)
  std::map<int, int> checks;
  std::array<int, 2> scroll{};  // the speed bars' thumbs, pan and tilt

  // Per control, the newest operator input the panel has taken (inputs are numbered
  // by the client that sends them): a client keeps showing what its operator did
  // since, instead of this older copy.
  std::map<int, std::uint64_t> inputTaken;
  // A value failed its validation: the client puts the keyboard focus on this control
  // with its text selected. kNoId otherwise; set only on the view made at that moment.
  int focus = kNoId;

  // The line.
  bool lineOpen = false;
  bool lineLost = false;
  std::string device;

  // Each axis beyond its controls.
  struct Axis {
    bool positionKnown = false;  // a reading stands (none yet, or the last read failed)
    float position = 0.0f;
    bool limitsKnown = false;
    int ccwLimit = 0;
    int cwLimit = 0;
    bool gotoRunning = false;
    int gotoTarget = 0;
    int direction = 0;    // 0 stop, 1 CCW, 2 CW: what the axis was last told
    bool moving = false;  // last sent motion rather than a stop
    int speedStep = 0;
  };
  std::array<Axis, 2> axes{};

  const Axis& Of(AxisId axis) const { return axes[AxisIndex(axis)]; }
};

}  // namespace quillon
