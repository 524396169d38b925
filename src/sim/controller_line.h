#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sim/axis_motion.h"
#include "sim/frame_reader.h"
#include "sim/positioner.h"

namespace qm4sim {

// What the line does in answer to one received byte, in this order: wait, echo,
// wait, reply; then close if asked to.
struct ByteOutcome {
  std::optional<unsigned char> echo;
  int echoDelayMs = 0;
  std::string reply;
  int replyDelayMs = 0;
  bool closeLine = false;
  bool frameLogged = false;
};

// The two axis controllers and the line they share, without any I/O or locking:
// framing, echo, replies, motion, faults and the frame log.
class ControllerLine {
 public:
  ControllerLine(const Options& options, double now);

  ByteOutcome Receive(unsigned char byte, double now);

  void SetFaults(const Faults& faults);
  // The faults in force; `closeAfterBytes` counts down as bytes arrive.
  const Faults& faults() const { return faults_; }
  void SetEcho(bool echo) { options_.echo = echo; }
  void ResetFraming() { reader_ = FrameReader(); }

  const std::vector<Frame>& Frames() const { return frames_; }
  void ClearFrames() { frames_.clear(); }
  std::size_t BytesReceived() const { return bytesReceived_; }

  // Axis state by node; null when no controller has that node.
  const AxisMotion* Axis(int node, double now);
  const AxisConfig* Config(int node) const;
  void SetAxisDegrees(int node, double degrees, double now);
  void AdvanceAll(double now);

 private:
  struct Controller {
    AxisConfig config;
    AxisMotion motion;
  };

  int IndexOf(int node) const;
  Controller* Find(int node);
  bool Affects(int node) const;
  void Log(const ReadFrame& frame);
  void Act(const ReadFrame& frame, ByteOutcome& outcome, double now);
  std::string Answer(const ReadFrame& frame, Controller& controller, double now) const;
  std::optional<unsigned char> Echo(unsigned char byte, int node) const;

  Options options_;
  Faults faults_;
  std::vector<Controller> controllers_;
  FrameReader reader_;
  std::vector<Frame> frames_;
  std::size_t bytesReceived_ = 0;
};

}  // namespace qm4sim
