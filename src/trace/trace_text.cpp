/*
 * Formats the motion trace as text: a CSV of both axes' points merged into one time-ordered list,
 * and the line monitor's tab-separated rows. Frame byte fields were escaped when they were
 * recorded and messages pass through OneLine, so each frame stays on one line.
 */
#include "trace/trace_text.h"

#include <cmath>

#include "protocol/text_format.h"

namespace quillon {

namespace {

constexpr char kCsvHeader[] = "time_s,axis,position_deg,target_deg,command_steps,event\n";
constexpr char kMessageSeparator[] = " | ";

std::string Value(float v, int precision) {
  // NaN, the no-value marker, becomes an empty CSV cell.
  return std::isnan(v) ? std::string() : FormatFixed(v, 0, precision);
}

void AppendRow(std::string& out, const char* axis, const TracePoint& p) {
  out += FormatFixed(p.time, 0, 3);
  out += ',';
  out += axis;
  out += ',';
  out += Value(p.position, 1);
  out += ',';
  out += Value(p.target, 0);
  out += ',';
  out += std::to_string(p.command);
  out += ',';
  out += EventName(p.event);
  out += '\n';
}

}  // namespace

const char* EventName(TraceEvent event) {
  switch (event) {
    case TraceEvent::Reading:
      return "reading";
    case TraceEvent::Jog:
      return "jog";
    case TraceEvent::Stop:
      return "stop";
    case TraceEvent::GotoStart:
      return "goto";
    case TraceEvent::GotoEnd:
      return "goto-end";
  }
  // Reached only for a value outside the enum, which gets an empty event column.
  return "";
}

std::string TracesCsv(const MotionTrace& trace) {
  const Ring<TracePoint>& pan = trace.Axis(AxisId::Pan).points;
  const Ring<TracePoint>& tilt = trace.Axis(AxisId::Tilt).points;
  std::string out = kCsvHeader;
  std::size_t i = 0;
  std::size_t j = 0;
  // Both histories are in time order; merged, pan first at equal times.
  while (i < pan.size() || j < tilt.size()) {
    // j == tilt.size() means tilt is used up; the <= puts pan first at equal times, and i <
    // pan.size() is tested before pan[i] is read.
    if (j == tilt.size() || (i < pan.size() && pan[i].time <= tilt[j].time)) {
      AppendRow(out, "pan", pan[i++]);
    } else {
      AppendRow(out, "tilt", tilt[j++]);
    }
  }
  return out;
}

std::string OneLine(const std::string& message) {
  std::string out;
  for (char c : message) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      // Doubling the backslash keeps a message's own "\n" text apart from an escaped newline.
      out += "\\\\";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string MessagesText(const FrameRecord& frame) {
  std::string out;
  for (const std::string& message : frame.messages) {
    // The separator goes only between messages; a frame with no messages gets an empty column.
    if (!out.empty()) {
      out += kMessageSeparator;
    }
    out += OneLine(message);
  }
  return out;
}

std::string MonitorHeader() {
  return "time_s\tsent\tnot_sent\techo\treply\tmessages\n";
}

std::string MonitorLine(const FrameRecord& frame) {
  return FormatFixed(frame.time, 0, 3) + '\t' + frame.sent + '\t' + frame.held + '\t' + frame.echo +
         '\t' + frame.reply + '\t' + MessagesText(frame) + '\n';
}

}  // namespace quillon
