#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>

#include "sim/sim_cli.h"

namespace qm4sim {
namespace {

constexpr char kUnknownCommand[] = "unknown command: ";
constexpr char kBadArguments[] = "invalid arguments: ";
constexpr std::string_view kVerbs[] = {"quit",        "close",      "where", "echo",
                                       "set",         "fault",      "slow",  "garbage",
                                       "close-after", "fault-node", "plug",  "unplug"};

const std::map<std::string, bool Faults::*, std::less<>>& FaultSwitches() {
  static const std::map<std::string, bool Faults::*, std::less<>> switches = {
      {"no-echo", &Faults::noEcho},
      {"wrong-echo", &Faults::wrongEcho},
      {"silent", &Faults::silent},
      {"silent-feedback", &Faults::silentFeedback},
      {"short-reply", &Faults::shortReply},
      {"long-reply", &Faults::longReply},
      {"non-digit-field", &Faults::nonDigitField},
      {"missing-comma", &Faults::missingComma},
  };
  return switches;
}

// Commands that set one whole-number fault value.
const std::map<std::string, int Faults::*, std::less<>>& FaultValues() {
  static const std::map<std::string, int Faults::*, std::less<>> values = {
      {"slow", &Faults::slowMs},
      {"garbage", &Faults::garbageBytes},
      {"close-after", &Faults::closeAfterBytes},
      {"fault-node", &Faults::faultNode},
  };
  return values;
}

bool ParseOnOff(std::string_view text, bool* on) {
  *on = text == "on";
  return text == "on" || text == "off";
}

std::string WhereLine(Positioner& sim, int node) {
  char text[128];
  std::snprintf(text, sizeof text, "axis node=%d deg=%.2f count=%d moving=%d", node,
                sim.AxisDegrees(node), sim.AxisCount(node), sim.AxisMoving(node) ? 1 : 0);
  return text;
}

CommandResult RunWords(const std::vector<std::string>& words, const CommandContext& context,
                       std::string* out) {
  Positioner& sim = context.sim;
  const std::string& verb = words[0];
  bool on = false;
  int number = 0;
  if (verb == "quit" && words.size() == 1) {
    return CommandResult::kQuit;
  }
  if (verb == "close" && words.size() == 1) {
    sim.CloseLine();
    return CommandResult::kDone;
  }
  if (verb == "unplug" && words.size() == 1) {
    sim.Unplug();
    return CommandResult::kDone;
  }
  if (verb == "plug" && words.size() == 1) {
    std::string error;
    if (!sim.Plug(&error)) {
      *out = error + ": ";
      return CommandResult::kError;
    }
    *out = DeviceLine(sim.DevicePath());
    return CommandResult::kDone;
  }
  if (verb == "where" && words.size() == 1) {
    *out = WhereLine(sim, context.nodes[0]) + "\n" + WhereLine(sim, context.nodes[1]) + "\n";
    return CommandResult::kDone;
  }
  if (verb == "echo" && words.size() == 2 && ParseOnOff(words[1], &on)) {
    sim.SetEcho(on);
    return CommandResult::kDone;
  }
  double degrees = 0.0;
  if (verb == "set" && words.size() == 3 && ParseInt(words[1], &number) &&
      ParseDouble(words[2], &degrees)) {
    sim.SetAxisDegrees(number, degrees);
    return CommandResult::kDone;
  }
  Faults faults = sim.faults();
  const auto value = FaultValues().find(verb);
  if (value != FaultValues().end() && words.size() == 2 && ParseInt(words[1], &number)) {
    faults.*(value->second) = number;
    sim.SetFaults(faults);
    return CommandResult::kDone;
  }
  if (verb == "fault" && words.size() == 3 && ParseOnOff(words[2], &on) &&
      SetNamedFault(faults, words[1], on)) {
    sim.SetFaults(faults);
    return CommandResult::kDone;
  }
  const bool known = std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs);
  *out = known ? kBadArguments : kUnknownCommand;
  return CommandResult::kError;
}

}  // namespace

bool SetNamedFault(Faults& faults, std::string_view name, bool on) {
  const auto found = FaultSwitches().find(name);
  if (found == FaultSwitches().end()) {
    return false;
  }
  faults.*(found->second) = on;
  return true;
}

CommandResult RunCommand(std::string_view line, const CommandContext& context, std::string* out) {
  std::istringstream stream{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  out->clear();
  if (words.empty()) {
    return CommandResult::kDone;
  }
  const CommandResult result = RunWords(words, context, out);
  if (result == CommandResult::kError) {
    *out += std::string(line);
  }
  return result;
}

std::string DeviceLine(const std::string& path) {
  return "device: " + path;
}

std::string FrameLogLine(const Frame& frame) {
  std::string line = "frame: ";
  for (char c : frame.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      line += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    }
  }
  return line + " node=" + std::to_string(frame.node);
}

}  // namespace qm4sim
