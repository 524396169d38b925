#include "sim/controller_line.h"

#include "sim/replies.h"

namespace qm4sim {

ControllerLine::ControllerLine(const Options& options, double now) : options_(options) {
  for (const AxisConfig& config : options.axes) {
    const Travel travel = TravelFor(config.fields[0], config.fields[1], options.overtravel);
    controllers_.push_back(Controller{config, AxisMotion(config.initialDegrees, now, travel)});
  }
}

void ControllerLine::SetFaults(const Faults& faults) {
  faults_ = faults;
}

ByteOutcome ControllerLine::Receive(unsigned char byte, double now) {
  ++bytesReceived_;
  FeedResult fed = reader_.Feed(byte);
  ByteOutcome outcome;
  outcome.echo = Echo(byte, fed.node);
  if (outcome.echo) {
    outcome.echoDelayMs = faults_.slowMs;
  }
  if (fed.emitted) {
    Act(*fed.emitted, outcome, now);
    Log(*fed.emitted);
    outcome.frameLogged = true;
  }
  if (faults_.closeAfterBytes > 0 && --faults_.closeAfterBytes == 0) {
    faults_.closeAfterBytes = -1;
    outcome.closeLine = true;
  }
  return outcome;
}

// Echo faults hit the whole line; a vanished controller withholds only the echoes
// of the frames addressed to it.
std::optional<unsigned char> ControllerLine::Echo(unsigned char byte, int node) const {
  if (!options_.echo || faults_.noEcho || (faults_.silent && Affects(node))) {
    return std::nullopt;
  }
  return faults_.wrongEcho ? static_cast<unsigned char>(byte ^ 0x01) : byte;
}

bool ControllerLine::Affects(int node) const {
  return faults_.faultNode == 0 || faults_.faultNode == node;
}

void ControllerLine::Log(const ReadFrame& frame) {
  frames_.push_back(Frame{frame.bytes, frame.node});
}

void ControllerLine::Act(const ReadFrame& frame, ByteOutcome& outcome, double now) {
  Controller* controller = Find(frame.node);
  if (controller == nullptr || (faults_.silent && Affects(frame.node))) {
    return;
  }
  AxisMotion& motion = controller->motion;
  switch (frame.command) {
    case Command::kStop:
      motion.Brake(frame.field, now);
      break;
    case Command::kJogCcw:
      motion.Jog(-frame.field * kDegPerSecPerStep, now);
      break;
    case Command::kJogCw:
      motion.Jog(frame.field * kDegPerSecPerStep, now);
      break;
    case Command::kLimits:
    case Command::kFeedback:
      outcome.reply = Answer(frame, *controller, now);
      if (!outcome.reply.empty() && Affects(frame.node)) {
        outcome.replyDelayMs = faults_.slowMs;
      }
      break;
    case Command::kJogUndirected:
    case Command::kBroken:
      break;
  }
}

std::string ControllerLine::Answer(const ReadFrame& frame, Controller& controller,
                                   double now) const {
  const Faults noFaults;
  const Faults& faults = Affects(frame.node) ? faults_ : noFaults;
  if (frame.command == Command::kLimits) {
    const std::string preamble = options_.echo ? "" : options_.noEchoPreamble;
    return ShapeReply(preamble + LimitsReplyText(controller.config.fields, faults), faults);
  }
  if (faults.silentFeedback) {
    return {};
  }
  controller.motion.Advance(now);
  const auto& fields = controller.config.fields;
  const int count = CountForDegrees(controller.motion.Degrees(), fields[0], fields[1]);
  return ShapeReply(FeedbackReplyText(controller.motion.Moving(), count), faults);
}

int ControllerLine::IndexOf(int node) const {
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    if (node >= 0 && controllers_[i].config.node == node) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

ControllerLine::Controller* ControllerLine::Find(int node) {
  const int index = IndexOf(node);
  return index < 0 ? nullptr : &controllers_[static_cast<std::size_t>(index)];
}

const AxisMotion* ControllerLine::Axis(int node, double now) {
  Controller* controller = Find(node);
  if (controller == nullptr) {
    return nullptr;
  }
  controller->motion.Advance(now);
  return &controller->motion;
}

const AxisConfig* ControllerLine::Config(int node) const {
  const int index = IndexOf(node);
  return index < 0 ? nullptr : &controllers_[static_cast<std::size_t>(index)].config;
}

void ControllerLine::SetAxisDegrees(int node, double degrees, double now) {
  if (Controller* controller = Find(node)) {
    controller->motion.Place(degrees, now);
  }
}

void ControllerLine::AdvanceAll(double now) {
  for (Controller& controller : controllers_) {
    controller.motion.Advance(now);
  }
}

}  // namespace qm4sim
