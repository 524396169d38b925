#pragma once

#include <string>

#include "trace/motion_trace.h"

namespace quillon {

// The traces of both axes as CSV, one row per event in time order, after a header:
// time in seconds, axis ("pan" or "tilt"), position and target in degrees (empty
// when there is none), the commanded signed speed in steps, and the event.
// Independent of the process locale.
std::string TracesCsv(const MotionTrace& trace);

// The line monitor as text: a header, then one line per frame with tab-separated
// columns time, sent, not sent, echo, reply and messages (joined by " | ", each
// newline written as "\n").
std::string MonitorHeader();
std::string MonitorLine(const FrameRecord& frame);

// A message on one line, as the monitor shows it.
std::string OneLine(const std::string& message);
std::string MessagesText(const FrameRecord& frame);

const char* EventName(TraceEvent event);

}  // namespace quillon
