#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sim/axis_motion.h"
#include "sim/event_log.h"
#include "sim/frame_reader.h"
#include "sim/positioner.h"

namespace qm4sim {

// What the line does in answer to one received byte, in this order: wait, echo,
// wait, reply; then close if asked to, or else arm the unprompted byte.
struct ByteOutcome {
  int node = -1;  // node of the frame the byte belongs to; -1: none
  std::optional<unsigned char> echo;
  int echoDelayMs = 0;
  std::string reply;
  int replyDelayMs = 0;
  int unpromptedAfterMs = 0;  // > 0: one unprompted byte once the line is this quiet
  bool closeLine = false;
  bool drainBeforeClose = false;  // the client must have read the reply before the line closes
  bool frameLogged = false;
};

// The two axis controllers and the line they share, without any I/O or locking:
// framing, echo, replies, motion, faults and the logs.
class ControllerLine {
 public:
  ControllerLine(const Options& options, double now);

  ByteOutcome Receive(unsigned char byte, double now);

  void SetFaults(const Faults& faults) { faults_ = faults; }
  // The faults in force; `closeAfterBytes` counts down as bytes arrive, and the
  // one-shot faults clear themselves once used.
  const Faults& faults() const { return faults_; }
  void SetEcho(bool echo) { options_.echo = echo; }
  void ResetFraming() { reader_ = FrameReader(); }

  const EventLog<Frame>& Frames() const { return frames_; }
  void ClearFrames() { frames_.Clear(); }
  const EventLog<LineEvent>& Events() const { return events_; }
  // Records bytes the line sends, when exchanges are traced.
  void RecordSent(EventKind kind, const std::string& bytes, int node);
  std::size_t BytesReceived() const { return bytesReceived_; }

  // Axis state by node; null when no controller has that node.
  const AxisMotion* Axis(int node, double now);
  const AxisConfig* Config(int node) const;
  bool SetAxisDegrees(int node, double degrees, double now);
  void AdvanceAll(double now);

 private:
  struct Controller {
    AxisConfig config;
    AxisMotion motion;
  };

  int IndexOf(int node) const;
  Controller* Find(int node);
  // The faults as the controller with this node suffers them; none for a node that
  // no controller has or that `faultNode` leaves out.
  const Faults& FaultsFor(int node) const;
  void Log(const ReadFrame& frame);
  void Act(const ReadFrame& frame, ByteOutcome& outcome, double now);
  std::string Answer(const ReadFrame& frame, Controller& controller, const Faults& faults,
                     double now) const;
  std::optional<unsigned char> Echo(unsigned char byte, int node);
  void CutReply(int node, ByteOutcome& outcome);
  void CountDownClose(ByteOutcome& outcome);

  Options options_;
  Faults faults_;
  std::vector<Controller> controllers_;
  FrameReader reader_;
  EventLog<Frame> frames_;
  EventLog<LineEvent> events_;
  std::size_t bytesReceived_ = 0;
};

}  // namespace qm4sim
