/*
 * Simulates the axis controllers on their shared line, one received byte at a time. Receive feeds
 * the byte to the frame reader and decides its echo and echo delay. When the byte completes a
 * frame, the addressed controller acts on it (jog, brake, or answer a limits or feedback query)
 * and the frame is logged. Last comes the countdown of the line-close fault. Faults hit every
 * controller or only the one faultNode names, and the one-shot faults clear themselves in faults_
 * once used.
 */
#include "sim/controller_line.h"

#include <algorithm>

#include "sim/replies.h"

namespace qm4sim {

ControllerLine::ControllerLine(const Options& options, double now)
    : options_(options), frames_(options.logLimit), events_(options.logLimit) {
  for (const AxisConfig& config : options.axes) {
    // The first two limit fields are taken as the CCW and CW counts that set each controller's
    // stops.
    const Travel travel = TravelFor(config.fields[0], config.fields[1], options.overtravel);
    controllers_.push_back(Controller{config, AxisMotion(config.initialDegrees, now, travel)});
  }
}

ByteOutcome ControllerLine::Receive(unsigned char byte, double now) {
  ++bytesReceived_;
  FeedResult fed = reader_.Feed(byte);
  ByteOutcome outcome;
  outcome.node = fed.node;
  outcome.echo = Echo(byte, fed.node);
  if (outcome.echo) {
    outcome.echoDelayMs = options_.latencyMs + FaultsFor(fed.node).slowMs;
  }
  if (fed.emitted) {
    Act(*fed.emitted, outcome, now);
    Log(*fed.emitted);
    outcome.frameLogged = true;
  }
  CountDownClose(outcome);
  return outcome;
}

// Only the addressed controller hears a byte, so only it can echo it: a byte for a
// node that no controller has, or with no address before it, meets silence.
std::optional<unsigned char> ControllerLine::Echo(unsigned char byte, int node) {
  if (!options_.echo || IndexOf(node) < 0) {
    return std::nullopt;
  }
  const Faults& faults = FaultsFor(node);
  if (faults.noEcho || faults.silent) {
    return std::nullopt;
  }
  bool wrong = faults.wrongEcho;
  if (faults.wrongEchoOnce) {
    // The flag is cleared in faults_ so the wrong echo happens for one byte only; `faults` may
    // refer to faults_ itself, which is why it was read first.
    faults_.wrongEchoOnce = false;
    wrong = true;
  }
  // Flipping the lowest bit always yields a byte other than the one sent: 0x41 becomes 0x40.
  return wrong ? static_cast<unsigned char>(byte ^ 0x01) : byte;
}

const Faults& ControllerLine::FaultsFor(int node) const {
  // A faultNode of 0 names every node; a node with no controller gets this empty set.
  static const Faults kNoFaults;
  const bool named = faults_.faultNode == 0 || faults_.faultNode == node;
  return named && IndexOf(node) >= 0 ? faults_ : kNoFaults;
}

void ControllerLine::Log(const ReadFrame& frame) {
  frames_.Push(Frame{frame.bytes, frame.node, frame.defect});
  events_.Push(LineEvent{EventKind::kFrame, frame.bytes, frame.node, frame.defect});
}

void ControllerLine::RecordSent(EventKind kind, const std::string& bytes, int node) {
  if (options_.traceExchanges) {
    events_.Push(LineEvent{kind, bytes, node, FrameDefect::kNone});
  }
}

void ControllerLine::Act(const ReadFrame& frame, ByteOutcome& outcome, double now) {
  Controller* controller = Find(frame.node);
  const Faults& faults = FaultsFor(frame.node);
  // An unknown node or a silent controller gets no motion and no reply, and its unprompted byte
  // stays unarmed.
  if (controller == nullptr || faults.silent) {
    return;
  }
  AxisMotion& motion = controller->motion;
  switch (frame.command) {
    case Command::kStop:
      motion.Brake(frame.field, now);
      break;
    case Command::kJogCcw:
      // The frame field counts speed steps, and CCW is negative: field 10 gives -5 degrees per
      // second.
      motion.Jog(-frame.field * kDegPerSecPerStep, now);
      break;
    case Command::kJogCw:
      motion.Jog(frame.field * kDegPerSecPerStep, now);
      break;
    case Command::kLimits:
    case Command::kFeedback:
      outcome.reply = Answer(frame, *controller, faults, now);
      break;
    case Command::kJogUndirected:
    case Command::kBroken:
      break;
  }
  // Only a non-empty reply gets a delay and may be cut; silentFeedback leaves the reply empty.
  if (!outcome.reply.empty()) {
    outcome.replyDelayMs = options_.latencyMs + faults.slowMs + faults.lateReplyMs;
    CutReply(frame.node, outcome);
  }
  // Any frame but a broken one arms the unprompted byte, unless a reply cut is closing the line.
  if (frame.command != Command::kBroken && !outcome.closeLine) {
    outcome.unpromptedAfterMs = faults.unpromptedMs;
  }
}

std::string ControllerLine::Answer(const ReadFrame& frame, Controller& controller,
                                   const Faults& faults, double now) const {
  if (frame.command == Command::kLimits) {
    // Without echo, the limits reply starts with the configured no-echo preamble.
    const std::string preamble = options_.echo ? "" : options_.noEchoPreamble;
    return ShapeReply(preamble + LimitsReplyText(controller.config.fields, faults), faults);
  }
  if (faults.silentFeedback) {
    return {};
  }
  // The axis is advanced to now first, so the count and the moving flag describe this instant; a
  // feedbackCount fault replaces the computed count text.
  controller.motion.Advance(now);
  const auto& fields = controller.config.fields;
  const std::string count =
      faults.feedbackCount.empty()
          ? CountText(CountForDegrees(controller.motion.Degrees(), fields[0], fields[1]))
          : faults.feedbackCount;
  return ShapeReply(FeedbackReplyText(controller.motion.Moving(), count), faults);
}

void ControllerLine::CutReply(int node, ByteOutcome& outcome) {
  if (FaultsFor(node).cutReplyAfter < 0) {
    return;
  }
  // The count is read from faults_ once FaultsFor has shown this node is named, and setting it to
  // -1 makes the cut one-shot: a cut of 3 on a 10-byte reply sends 3 bytes, which the client must
  // read before the line closes.
  const auto keep = static_cast<std::size_t>(faults_.cutReplyAfter);
  outcome.reply.resize(std::min(keep, outcome.reply.size()));
  outcome.closeLine = true;
  outcome.drainBeforeClose = true;
  faults_.cutReplyAfter = -1;
}

// The line closing is no controller's doing: this counts every byte.
void ControllerLine::CountDownClose(ByteOutcome& outcome) {
  // Each byte lowers a positive count, and at zero it becomes -1 so the close fires once: a count
  // of 3 closes on the third byte after SetFaults.
  if (faults_.closeAfterBytes > 0 && --faults_.closeAfterBytes == 0) {
    faults_.closeAfterBytes = -1;
    outcome.closeLine = true;
  }
}

int ControllerLine::IndexOf(int node) const {
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    // A negative node never matches, so a byte with no address finds no controller.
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
  // The axis is advanced first, so the state returned is current at `now`.
  controller->motion.Advance(now);
  return &controller->motion;
}

const AxisConfig* ControllerLine::Config(int node) const {
  const int index = IndexOf(node);
  return index < 0 ? nullptr : &controllers_[static_cast<std::size_t>(index)].config;
}

bool ControllerLine::SetAxisDegrees(int node, double degrees, double now) {
  Controller* controller = Find(node);
  if (controller == nullptr) {
    return false;
  }
  controller->motion.Place(degrees, now);
  return true;
}

void ControllerLine::AdvanceAll(double now) {
  // Advancing again to the same time does nothing, because dt is zero and Advance returns early.
  for (Controller& controller : controllers_) {
    controller.motion.Advance(now);
  }
}

}  // namespace qm4sim
