#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sim/positioner.h"

namespace qm4sim {

// What the command line of qm4-sim asks for.
struct CliSettings {
  Options options;
  Faults faults;
  bool help = false;
};

extern const char kUsage[];

// Reads the arguments after the program name. False with `error` set when one of
// them is unknown or its value is not valid.
bool ParseCommandLine(const std::vector<std::string>& args, CliSettings* settings,
                      std::string* error);

// Switches the fault called `name` (no-echo, wrong-echo, silent, silent-feedback,
// short-reply, long-reply, non-digit-field, missing-comma). False for an unknown name.
bool SetNamedFault(Faults& faults, std::string_view name, bool on);

// One command read from standard input while the simulator runs.
enum class CommandResult { kDone, kQuit, kError };

struct CommandContext {
  Positioner& sim;
  std::array<int, 2> nodes;  // pan, tilt
};

// Runs one line; `out` receives what the command prints, or the error message.
CommandResult RunCommand(std::string_view line, const CommandContext& context, std::string* out);

// "device: <path>", the line that names the device to open.
std::string DeviceLine(const std::string& path);

// "frame: <bytes> node=<n>", non-printable bytes (and the backslash) as \xHH.
std::string FrameLogLine(const Frame& frame);

// Decimal text to number, the whole text or nothing (locale independent).
bool ParseInt(std::string_view text, int* value);
bool ParseDouble(std::string_view text, double* value);

}  // namespace qm4sim
