/*
 * Runs one command read from standard input against the Positioner, and formats the simulator's
 * log lines. RunCommand trims leading blanks, splits the verb at the first space and hands the
 * rest to Dispatch. Dispatch tries the bare commands, then the value commands, then the fault
 * settings that the command line also uses. Each handler returns an Answer: a refusal, a text to
 * print, or an empty kDone that RunCommand turns into "ok: " followed by the escaped line.
 */
#include <algorithm>
#include <cstdio>
#include <functional>

#include "sim/sim_cli.h"

namespace qm4sim {
namespace {

constexpr char kRefused[] = "refused: ";
constexpr char kOk[] = "ok: ";
constexpr char kTakesNoValue[] = "takes no value";

// A handler's outcome; kDone with an empty text means the command acted but has nothing to report.
struct Answer {
  CommandResult result = CommandResult::kDone;
  std::string text;
};

Answer Refuse(std::string why) {
  return {CommandResult::kError, std::move(why)};
}

// Splits on spaces and tabs and drops empty words: "  2\t90 " gives "2" and "90".
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

std::string WhereLine(Positioner& sim, int node) {
  char text[128];
  std::snprintf(text, sizeof text, "axis node=%d deg=%.2f count=%d moving=%d", node,
                sim.AxisDegrees(node), sim.AxisCount(node), sim.AxisMoving(node) ? 1 : 0);
  return text;
}

Answer Where(const CommandContext& context) {
  return {CommandResult::kDone, WhereLine(context.sim, context.nodes[0]) + "\n" +
                                    WhereLine(context.sim, context.nodes[1])};
}

// The path is taken before CloseLine, so the answer names the device that was just closed.
Answer Close(Positioner& sim) {
  if (!sim.LineOpen()) {
    return {CommandResult::kDone, "nothing to close: the line is already closed"};
  }
  const std::string device = sim.DevicePath();
  sim.CloseLine();
  return {CommandResult::kDone, "closed " + device};
}

// Unlike close, this runs even when the line is already closed; only the answer's wording depends
// on whether the line was open.
Answer Unplug(Positioner& sim) {
  const bool open = sim.LineOpen();
  const std::string device = sim.DevicePath();
  sim.Unplug();
  return {CommandResult::kDone,
          open ? "unplugged " + device : "unplugged: the line was already closed"};
}

Answer Plug(Positioner& sim) {
  std::string error;
  if (!sim.Plug(&error)) {
    return Refuse(error);
  }
  return {CommandResult::kDone, DeviceLine(sim.DevicePath())};
}

Answer Echo(Positioner& sim, std::string_view value) {
  bool on = false;
  if (std::string why = ReadOnOff(value, &on); !why.empty()) {
    return Refuse(why);
  }
  sim.SetEcho(on);
  return {};
}

Answer Set(Positioner& sim, std::string_view value) {
  const std::vector<std::string_view> words = Words(value);
  if (words.size() != 2) {
    return Refuse("takes NODE DEGREES");
  }
  int node = 0;
  double degrees = 0.0;
  if (std::string why = ReadNode(words[0], &node); !why.empty()) {
    return Refuse("node: " + why);
  }
  if (std::string why = ReadDegrees(words[1], &degrees); !why.empty()) {
    return Refuse("degrees: " + why);
  }
  if (!sim.SetAxisDegrees(node, degrees)) {
    return Refuse("no controller has node " + std::to_string(node));
  }
  return {};
}

Answer Fault(Positioner& sim, std::string_view value) {
  const std::vector<std::string_view> words = Words(value);
  if (words.size() != 2) {
    return Refuse("takes NAME on|off");
  }
  // The name is checked before ChangeFaults is called, so the callback only ever gets a member
  // taken from the switch table.
  bool Faults::*member = nullptr;
  bool on = false;
  if (std::string why = ReadFaultName(words[0], &member); !why.empty()) {
    return Refuse(why);
  }
  if (std::string why = ReadOnOff(words[1], &on); !why.empty()) {
    return Refuse(why);
  }
  sim.ChangeFaults([member, on](Faults& faults) { faults.*member = on; });
  return {};
}

Answer ApplySetting(Positioner& sim, const FaultSetting& setting, std::string_view value) {
  std::string why;
  // why stays empty unless the setting refuses the value; a refusal becomes the reason in the
  // answer.
  sim.ChangeFaults([&](Faults& faults) { why = setting.apply(faults, value); });
  return why.empty() ? Answer{} : Refuse(why);
}

// Commands without a value.
const std::vector<std::pair<std::string_view, std::function<Answer(const CommandContext&)>>>&
BareCommands() {
  // Built once, on the first call. A verb listed here is refused when it has any value, even the
  // empty one a trailing space leaves, as in "where ".
  static const std::vector<
      std::pair<std::string_view, std::function<Answer(const CommandContext&)>>>
      commands = {
          {"quit",
           [](const CommandContext&) {
             return Answer{CommandResult::kQuit, {}};
           }},
          {"where", Where},
          {"close", [](const CommandContext& c) { return Close(c.sim); }},
          {"unplug", [](const CommandContext& c) { return Unplug(c.sim); }},
          {"plug", [](const CommandContext& c) { return Plug(c.sim); }},
      };
  return commands;
}

// Commands with a value: everything after the one space that ends the verb.
const std::vector<std::pair<std::string_view, Answer (*)(Positioner&, std::string_view)>>&
ValueCommands() {
  static const std::vector<std::pair<std::string_view, Answer (*)(Positioner&, std::string_view)>>
      commands = {{"echo", Echo}, {"set", Set}, {"fault", Fault}};
  return commands;
}

// The order of the lookups decides a name found in more than one table: a bare command wins over a
// value command, and a value command wins over a fault setting.
Answer Dispatch(std::string_view verb, std::string_view value, bool hasValue,
                const CommandContext& context) {
  for (const auto& [name, run] : BareCommands()) {
    if (name == verb) {
      return hasValue ? Refuse(kTakesNoValue) : run(context);
    }
  }
  for (const auto& [name, run] : ValueCommands()) {
    if (name == verb) {
      // With no space after the verb the value is empty, so "echo" alone reaches ReadOnOff and is
      // refused there.
      return run(context.sim, value);
    }
  }
  if (const FaultSetting* setting = FindFaultSetting(verb)) {
    // The value is passed on untrimmed, so "feedback-count  12" sets " 12".
    return ApplySetting(context.sim, *setting, value);
  }
  return Refuse("unknown command");
}

}  // namespace

CommandResult RunCommand(std::string_view line, const CommandContext& context, std::string* out) {
  const std::size_t start = line.find_first_not_of(" \t");
  line.remove_prefix(start == std::string_view::npos ? line.size() : start);
  out->clear();
  if (line.empty()) {
    return CommandResult::kDone;
  }
  // Only a space ends the verb: "set\t1 90" has the verb "set\t1", which is refused as unknown.
  const std::size_t space = line.find(' ');
  const std::string_view verb = line.substr(0, space);
  const bool hasValue = space != std::string_view::npos;
  const std::string_view value = hasValue ? line.substr(space + 1) : std::string_view();
  Answer answer = Dispatch(verb, value, hasValue, context);
  // For kQuit, out stays empty because it was cleared above. A refusal quotes the escaped line so
  // the reader sees which input it answers.
  if (answer.result == CommandResult::kError) {
    *out = kRefused + EscapeBytes(line) + ": " + answer.text;
  } else if (answer.result == CommandResult::kDone) {
    *out = answer.text.empty() ? kOk + EscapeBytes(line) : answer.text;
  }
  return answer.result;
}

std::string DeviceLine(const std::string& path) {
  return "device: " + path;
}

std::string FrameLogLine(const Frame& frame) {
  // A frame is logged as a frame event, so frames and other events share one format and the same
  // defect words.
  return EventLogLine(LineEvent{EventKind::kFrame, frame.bytes, frame.node, frame.defect});
}

std::string EventLogLine(const LineEvent& event) {
  // Both arrays are indexed by enum values, so their order must follow EventKind and the defect
  // enum entry for entry, and each new enumerator needs an entry here.
  static constexpr const char* kKinds[] = {"frame: ", "echo: ", "reply: ", "unprompted: "};
  static constexpr const char* kDefects[] = {"", " broken=cut-short", " broken=no-address",
                                             " broken=unknown-command", " broken=not-a-digit"};
  return kKinds[static_cast<int>(event.kind)] + EscapeBytes(event.bytes) +
         " node=" + std::to_string(event.node) + kDefects[static_cast<int>(event.defect)];
}

}  // namespace qm4sim
