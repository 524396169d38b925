/*
 * Turns the panel's observer calls into two bounded histories: for each axis, a snapshot point for
 * each reading, jog, stop and go-to event, in seconds since construction; and for the line, one
 * record per frame with its bytes as escaped text and the panel's messages. Each handler updates
 * the axis's running snapshot `now` before Add copies it into the ring. Bytes and messages join
 * the open frame record or start one of their own, through the shared frameOpen_ flag. Every
 * change bumps a revision counter for the views.
 */
#include "trace/motion_trace.h"

namespace quillon {

// clock_ is declared before origin_, so it has already been moved in when origin_ reads it; time
// zero is construction.
MotionTrace::MotionTrace(Clock clock, std::size_t frameCapacity)
    : clock_(std::move(clock)), origin_(clock_()), frames_(frameCapacity) {}

double MotionTrace::Now() const {
  return std::chrono::duration<double>(clock_() - origin_).count();
}

void MotionTrace::Add(AxisId axis, TraceEvent event) {
  AxisTrace& trace = axes_[AxisIndex(axis)];
  // The snapshot is stamped and then copied in; once the ring holds kTracePointsPerAxis points, it
  // also drops the oldest.
  trace.now.time = Now();
  trace.now.event = event;
  trace.points.push_back(trace.now);
  TrimAxis(trace, trace.now.time);
  ++traceRevision_;
}

void MotionTrace::TrimAxis(AxisTrace& trace, double now) {
  // Points are in time order, so dropping from the front can stop at the first point inside the
  // window; at now = 125.0, those before 65.0 go.
  while (!trace.points.empty() && trace.points.front().time < now - kTraceSeconds) {
    trace.points.pop_front();
  }
}

void MotionTrace::Trim() {
  const double now = Now();
  for (AxisTrace& trace : axes_) {
    const std::size_t before = trace.points.size();
    TrimAxis(trace, now);
    if (trace.points.size() != before) {
      ++traceRevision_;
    }
  }
}

void MotionTrace::ClearFrames() {
  frames_.clear();
  frameOpen_ = false;
  ++frameRevision_;
}

void MotionTrace::OnReading(AxisId axis, float degrees) {
  axes_[AxisIndex(axis)].now.position = degrees;
  Add(axis, TraceEvent::Reading);
}

void MotionTrace::OnLimits(AxisId axis, int ccwLimit, int cwLimit) {
  // Limits are not part of the points, so no point is added; only the revision tells the view.
  axes_[AxisIndex(axis)].limits = {true, ccwLimit, cwLimit};
  ++traceRevision_;
}

void MotionTrace::OnJogSent(AxisId axis, int signedSpeed) {
  axes_[AxisIndex(axis)].now.command = signedSpeed;
  Add(axis, TraceEvent::Jog);
}

void MotionTrace::OnStopSent(AxisId axis) {
  axes_[AxisIndex(axis)].now.command = 0;
  Add(axis, TraceEvent::Stop);
}

void MotionTrace::OnGotoTarget(AxisId axis, int target) {
  axes_[AxisIndex(axis)].now.target = static_cast<float>(target);
  Add(axis, TraceEvent::GotoStart);
}

void MotionTrace::OnGotoEnded(AxisId axis) {
  axes_[AxisIndex(axis)].now.target = kNoValue;
  Add(axis, TraceEvent::GotoEnd);
}

void MotionTrace::OnFrameBegin() {
  // Forgets any frame left open, so each begin starts a fresh record even without a matching end.
  frameOpen_ = false;
  OpenFrame();
}

void MotionTrace::OnFrameEnd() {
  frameOpen_ = false;
}

// Bytes or a message with no frame marked around them get a record of their own.
FrameRecord& MotionTrace::OpenFrame() {
  ++frameRevision_;
  if (frameOpen_) {
    return frames_.back();
  }
  frameOpen_ = true;
  ++framesRecorded_;
  FrameRecord& record = frames_.push_back(FrameRecord{});
  record.time = Now();
  return record;
}

void MotionTrace::OnMessage(const std::string& text) {
  const bool inFrame = frameOpen_;
  OpenFrame().messages.push_back(text);
  // Restoring the flag keeps a message that comes outside a frame in a record of its own: the next
  // byte opens a new one.
  frameOpen_ = inFrame;
}

void MotionTrace::OnByteSent(std::uint8_t byte, bool written) {
  FrameRecord& record = OpenFrame();
  AppendLineByte(written ? record.sent : record.held, byte);
}

void MotionTrace::OnByteRead(std::uint8_t byte, bool arrived, bool echo) {
  FrameRecord& record = OpenFrame();
  std::string& text = echo ? record.echo : record.reply;
  if (arrived) {
    AppendLineByte(text, byte);
  } else {
    text += kMissingByte;
  }
}

void AppendLineByte(std::string& out, std::uint8_t byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The backslash is printable, so it is checked first; doubling it keeps a literal "\x" in the
  // text from reading as an escape. Byte 0x0D, for example, is written as \x0D.
  if (byte == '\\') {
    out += "\\\\";
  } else if (byte >= 0x20 && byte < 0x7F) {
    out.push_back(static_cast<char>(byte));
  } else {
    out += "\\x";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
}

}  // namespace quillon
