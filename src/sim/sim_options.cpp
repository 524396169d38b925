#include <charconv>
#include <functional>
#include <map>

#include "sim/sim_cli.h"

namespace qm4sim {

const char kUsage[] =
    "Usage: qm4-sim [options]\n"
    "Simulated QM-4 positioner: two axis controllers on one pseudo-terminal.\n"
    "Prints \"device: /dev/pts/N\" first, then \"frame: ... node=N\" for every frame.\n"
    "\n"
    "Options:\n"
    "  --help                 show this text and exit\n"
    "  --node-pan N           node of the pan controller (default 1)\n"
    "  --node-tilt N          node of the tilt controller (default 2)\n"
    "  --limits-pan A,B,C,D   the four limits reply fields of pan (default 25,990,25,990)\n"
    "  --limits-tilt A,B,C,D  the four limits reply fields of tilt (default 25,990,25,990)\n"
    "  --pan-deg X            initial pan position in degrees (default 0)\n"
    "  --tilt-deg X           initial tilt position in degrees (default 0)\n"
    "  --no-echo              do not echo received bytes\n"
    "  --link PATH            keep a symbolic link at PATH to the current device\n"
    "  --overtravel           let an axis run past its factory limits to count 000 or 999\n"
    "  --pace-baud N          send each byte with the wire time of N baud\n"
    "  --fault NAME           switch a fault on: no-echo, wrong-echo, silent,\n"
    "                         silent-feedback, short-reply, long-reply,\n"
    "                         non-digit-field, missing-comma (may be repeated)\n"
    "  --slow-ms N            wait N ms before each echo and each reply\n"
    "  --close-after N        close the line after N more received bytes\n"
    "  --garbage N            send N unasked bytes after each reply\n"
    "  --fault-node N         node-specific faults hit only node N (0: both)\n"
    "\n"
    "Commands on standard input, one per line:\n"
    "  fault NAME on|off, slow MS, garbage N, close-after N, fault-node N,\n"
    "  echo on|off, set NODE DEGREES, where, close, quit,\n"
    "  unplug (close the device and remove the link), plug (a new device behind the link)\n"
    "Runs until SIGINT, SIGTERM or quit; end of input does not stop it.\n";

namespace {

constexpr char kUnknownOption[] = "unknown option: ";
constexpr char kBadValue[] = "invalid value for ";
constexpr char kMissingValue[] = "missing value for ";
constexpr std::size_t kMaxPathLength = 4096;

using ValueSetter = std::function<bool(CliSettings&, std::string_view)>;

bool ParseFields(std::string_view text, std::array<int, 4>* fields) {
  for (std::size_t i = 0; i < fields->size(); ++i) {
    const std::size_t comma = text.find(',');
    const bool last = i + 1 == fields->size();
    if (last != (comma == std::string_view::npos)) {
      return false;
    }
    int value = 0;
    if (!ParseInt(text.substr(0, comma), &value) || value < 0 || value > 999) {
      return false;
    }
    (*fields)[i] = value;
    text.remove_prefix(last ? text.size() : comma + 1);
  }
  return true;
}

// Setters for an int that must lie in min..max.
ValueSetter SetInt(std::function<int&(CliSettings&)> target, int min, int max) {
  return [target, min, max](CliSettings& s, std::string_view text) {
    int value = 0;
    if (!ParseInt(text, &value) || value < min || value > max) {
      return false;
    }
    target(s) = value;
    return true;
  };
}

ValueSetter SetDegrees(std::size_t axis) {
  return [axis](CliSettings& s, std::string_view text) {
    return ParseDouble(text, &s.options.axes[axis].initialDegrees);
  };
}

ValueSetter SetLimits(std::size_t axis) {
  return [axis](CliSettings& s, std::string_view text) {
    return ParseFields(text, &s.options.axes[axis].fields);
  };
}

const std::map<std::string, ValueSetter, std::less<>>& ValueOptions() {
  static const std::map<std::string, ValueSetter, std::less<>> options = {
      {"--node-pan", SetInt([](CliSettings& s) -> int& { return s.options.axes[0].node; }, 0, 32)},
      {"--node-tilt", SetInt([](CliSettings& s) -> int& { return s.options.axes[1].node; }, 0, 32)},
      {"--limits-pan", SetLimits(0)},
      {"--limits-tilt", SetLimits(1)},
      {"--pan-deg", SetDegrees(0)},
      {"--tilt-deg", SetDegrees(1)},
      {"--pace-baud",
       [](CliSettings& s, std::string_view text) {
         int baud = 0;
         if (!ParseInt(text, &baud) || baud < 0) {
           return false;
         }
         s.options.paceBaud = static_cast<unsigned>(baud);
         return true;
       }},
      {"--link",
       [](CliSettings& s, std::string_view text) {
         if (text.empty() || text.size() >= kMaxPathLength) {
           return false;
         }
         s.options.linkPath = std::string(text);
         return true;
       }},
      {"--fault",
       [](CliSettings& s, std::string_view text) { return SetNamedFault(s.faults, text, true); }},
      {"--slow-ms", SetInt([](CliSettings& s) -> int& { return s.faults.slowMs; }, 0, 60000)},
      {"--close-after",
       SetInt([](CliSettings& s) -> int& { return s.faults.closeAfterBytes; }, 0, 1 << 30)},
      {"--garbage", SetInt([](CliSettings& s) -> int& { return s.faults.garbageBytes; }, 0, 4096)},
      {"--fault-node", SetInt([](CliSettings& s) -> int& { return s.faults.faultNode; }, 0, 32)},
  };
  return options;
}

}  // namespace

bool ParseInt(std::string_view text, int* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool ParseDouble(std::string_view text, double* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool ParseCommandLine(const std::vector<std::string>& args, CliSettings* settings,
                      std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      settings->help = true;
      continue;
    }
    if (arg == "--no-echo") {
      settings->options.echo = false;
      continue;
    }
    if (arg == "--overtravel") {
      settings->options.overtravel = true;
      continue;
    }
    const auto option = ValueOptions().find(arg);
    if (option == ValueOptions().end()) {
      *error = kUnknownOption + arg;
      return false;
    }
    if (i + 1 == args.size()) {
      *error = kMissingValue + arg;
      return false;
    }
    if (!option->second(*settings, args[++i])) {
      *error = kBadValue + arg + ": " + args[i];
      return false;
    }
  }
  return true;
}

}  // namespace qm4sim
