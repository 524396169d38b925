#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sim/positioner.h"
#include "sim/sim_values.h"

namespace qm4sim {

// What the command line of qm4-sim asks for.
struct CliSettings {
  Options options;
  Faults faults;
  bool help = false;
};

extern const char kUsage[];

// Reads the arguments after the program name. False with `error` set when one of
// them is unknown, its value is refused, or the options together make no line
// (two controllers on one node).
bool ParseCommandLine(const std::vector<std::string>& args, CliSettings* settings,
                      std::string* error);

// One command read from standard input while the simulator runs.
enum class CommandResult { kDone, kQuit, kError };

struct CommandContext {
  Positioner& sim;
  std::array<int, 2> nodes;  // pan, tilt
};

// Runs one line; `out` receives the answer: what the command did or printed, or
// "refused: ..." with the reason.
CommandResult RunCommand(std::string_view line, const CommandContext& context, std::string* out);

// "device: <path>", the line that names the device to open.
std::string DeviceLine(const std::string& path);

// "frame: <bytes> node=<n>", and " broken=<why>" for a frame no controller could
// take; non-printable bytes (and the backslash) as \xHH.
std::string FrameLogLine(const Frame& frame);
// A frame as above, or "echo: ...", "reply: ..." or "unprompted: ..." with its node.
std::string EventLogLine(const LineEvent& event);

}  // namespace qm4sim
