/*
 * Holds the usage text and turns the arguments after the program name into CliSettings.
 * ParseCommandLine first tries each argument as a flag that takes no value. Otherwise it treats
 * the argument as "--NAME", whose value is always the next argument, and looks the name up among
 * the start settings and then among the fault settings that standard-input commands also use.
 * Parsing stops at the first refused argument; once every argument is taken, CheckOptions judges
 * the options together. A repeated option overwrites its earlier value, while each --fault adds
 * one more switch.
 */
#include <functional>

#include "sim/sim_cli.h"

namespace qm4sim {

// The ranges and defaults quoted here must stay in step with the readers' limits, such as 0-1000
// with kMaxLatencyMs and 0-60000 with the delay limit of the fault settings.
const char kUsage[] =
    "Usage: qm4-sim [options]\n"
    "Simulated QM-4 positioner: two axis controllers on one pseudo-terminal.\n"
    "Prints \"device: /dev/pts/N\" first, then \"frame: BYTES node=N\" for every frame it\n"
    "receives; a frame no controller could take ends in \" broken=cut-short\",\n"
    "\"no-address\", \"unknown-command\" or \"not-a-digit\".\n"
    "\n"
    "Motion: a jog runs an axis at 0.5 degree/s per speed step (1-40: 0.5 to 20\n"
    "degree/s) until the next command; a stop brakes it to rest at braking/4\n"
    "degree/s^2 (braking 128: 32 degree/s^2). The mechanical stops sit at the\n"
    "factory limits (0 and 360 degrees) or, with --overtravel, where the count\n"
    "reads 000 or 999. Both axes start at 180 degrees unless --pan-deg or\n"
    "--tilt-deg say otherwise. Only the addressed controller echoes and answers:\n"
    "a byte for a node that no controller has, or with no address byte before it,\n"
    "meets silence.\n"
    "\n"
    "Options:\n"
    "  --help                 show this text and exit\n"
    "  --node-pan N           node of the pan controller, 0-32 (default 1)\n"
    "  --node-tilt N          node of the tilt controller, 0-32 (default 2)\n"
    "  --limits-pan A,B,C,D   the four limits reply fields of pan, 0-999\n"
    "                         (default 25,990,25,990)\n"
    "  --limits-tilt A,B,C,D  the same for tilt\n"
    "  --pan-deg X            start position of pan, -360 to 720 degrees\n"
    "                         (default 180)\n"
    "  --tilt-deg X           start position of tilt (default 180)\n"
    "  --overtravel           let an axis run past its factory limits to count\n"
    "                         000 or 999\n"
    "  --no-echo              do not echo received bytes\n"
    "  --pace-baud N          send each byte with the wire time of N baud (0: off)\n"
    "  --latency-ms N         each echo and reply leaves N ms late, as a USB\n"
    "                         adapter's latency timer holds it back (0-1000)\n"
    "  --link PATH            keep a symbolic link at PATH to the current device\n"
    "  --verbose              also log each echo (\"echo: ...\"), reply\n"
    "                         (\"reply: ...\") and unprompted byte (\"unprompted: ...\")\n"
    "\n"
    "Faults: each hits both controllers, or only the one --fault-node names; only\n"
    "--close-after is the line's own.\n"
    "  --fault NAME           switch a fault on (may be repeated): no-echo,\n"
    "                         wrong-echo, wrong-echo-once (the next echo only),\n"
    "                         silent, silent-feedback, short-reply, long-reply,\n"
    "                         non-digit-field, missing-comma\n"
    "  --fault-node N         the node the faults hit, 0-32 (0: both)\n"
    "  --slow-ms N            wait N ms before each echo and each reply (0-60000)\n"
    "  --late-reply-ms N      echo on time, send each reply N ms late (0-60000)\n"
    "  --garbage N            send N unasked bytes after each reply (0-4096)\n"
    "  --unprompted-ms N      once the line has been quiet N ms after an exchange,\n"
    "                         send one unprompted byte \"#\" (0: never; to 60000)\n"
    "  --feedback-count TEXT  characters 1-3 of the feedback reply as given:\n"
    "                         exactly three bytes, e.g. \" 12\", \"+99\", \"abc\"\n"
    "                         ('': the true count)\n"
    "  --field-fault F:KIND   spoil field F (1-4) of the limits reply: space\n"
    "                         (\" 25\"), minus (\"-25\"), letter (\"02A\") or none\n"
    "  --cut-reply K          the next reply stops after K characters (0-32) and\n"
    "                         the line closes, so a read fails part-way (off)\n"
    "  --close-after N        close the line after N more received bytes (off)\n"
    "\n"
    "Commands on standard input, one per line; each answers with a line: what it\n"
    "did, \"ok: ...\", or \"refused: ...: why\".\n"
    "  NAME VALUE             a fault setting above without \"--\", with the same\n"
    "                         values: slow-ms 20, field-fault 2:minus; the value\n"
    "                         is everything after the one space, so\n"
    "                         \"feedback-count  12\" gives \" 12\" and\n"
    "                         \"feedback-count\" alone the true count\n"
    "  fault NAME on|off      switch a fault\n"
    "  echo on|off            echo received bytes or not\n"
    "  set NODE DEGREES       place an axis, at rest\n"
    "  where                  print both axes: node, degrees, count, moving\n"
    "  close                  close the device: whoever holds it sees it vanish\n"
    "  unplug                 close the device and remove the --link\n"
    "  plug                   a new device behind the link; prints its \"device:\"\n"
    "  quit                   end\n"
    "Runs until SIGINT, SIGTERM or quit; end of input does not stop it.\n";

namespace {

// The upper bound of --pace-baud; the lower bound, 0, is the "off" value in the usage text.
constexpr int kMaxBaud = 4000000;
constexpr int kMaxLatencyMs = 1000;

using StartSetter = std::function<std::string(CliSettings&, std::string_view)>;

// An option that exists only at start-up: its name without "--", and a setter that writes the
// parsed value into CliSettings and returns the refusal reason or nothing.
struct StartSetting {
  std::string_view name;
  StartSetter apply;
};

// Axis 0 is pan and axis 1 is tilt, as the table below passes them. The index is captured by
// value, so each setter keeps its own axis.
StartSetter Node(std::size_t axis) {
  return [axis](CliSettings& s, std::string_view text) {
    return ReadNode(text, &s.options.axes[axis].node);
  };
}

StartSetter Limits(std::size_t axis) {
  return [axis](CliSettings& s, std::string_view text) {
    return ReadLimits(text, &s.options.axes[axis].fields);
  };
}

StartSetter Degrees(std::size_t axis) {
  return [axis](CliSettings& s, std::string_view text) {
    return ReadDegrees(text, &s.options.axes[axis].initialDegrees);
  };
}

// The value is read as an int and stored as unsigned only after ReadWhole has kept it within
// 0..kMaxBaud, so the conversion never wraps.
std::string SetPaceBaud(CliSettings& s, std::string_view text) {
  int baud = 0;
  std::string why = ReadWhole(text, 0, kMaxBaud, &baud);
  if (why.empty()) {
    s.options.paceBaud = static_cast<unsigned>(baud);
  }
  return why;
}

// This can only switch a fault on; the command line cannot switch one off, and repeated --fault
// arguments add up.
std::string SetFaultOn(CliSettings& s, std::string_view text) {
  bool Faults::*member = nullptr;
  std::string why = ReadFaultName(text, &member);
  if (why.empty()) {
    s.faults.*member = true;
  }
  return why;
}

const std::vector<StartSetting>& StartSettings() {
  // Built once, on the first call. This table is searched before the fault settings, so a name
  // here would hide a fault setting of the same name.
  static const std::vector<StartSetting> settings = {
      {"node-pan", Node(0)},
      {"node-tilt", Node(1)},
      {"limits-pan", Limits(0)},
      {"limits-tilt", Limits(1)},
      {"pan-deg", Degrees(0)},
      {"tilt-deg", Degrees(1)},
      {"pace-baud", SetPaceBaud},
      {"latency-ms",
       [](CliSettings& s, std::string_view text) {
         return ReadWhole(text, 0, kMaxLatencyMs, &s.options.latencyMs);
       }},
      {"link",
       [](CliSettings& s, std::string_view text) { return ReadPath(text, &s.options.linkPath); }},
      {"fault", SetFaultOn},
  };
  return settings;
}

// The setter for "--NAME", or null.
StartSetter FindSetter(std::string_view name) {
  for (const StartSetting& setting : StartSettings()) {
    if (setting.name == name) {
      return setting.apply;
    }
  }
  if (const FaultSetting* fault = FindFaultSetting(name)) {
    // The fault setting is wrapped so that it writes into the Faults held in CliSettings.
    return [fault](CliSettings& s, std::string_view text) { return fault->apply(s.faults, text); };
  }
  // An empty std::function, which the caller tests as false.
  return nullptr;
}

// Options without a value; false for any other argument.
bool TakeFlag(std::string_view arg, CliSettings& s) {
  // Only exact matches count: "--help=1" falls through to FindSetter, finds nothing and is refused
  // as unknown.
  if (arg == "--help" || arg == "-h") {
    // Help does not end parsing: the remaining arguments are still read and can still fail.
    s.help = true;
  } else if (arg == "--no-echo") {
    s.options.echo = false;
  } else if (arg == "--overtravel") {
    s.options.overtravel = true;
  } else if (arg == "--verbose") {
    s.options.traceExchanges = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CliSettings* settings,
                      std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (TakeFlag(arg, *settings)) {
      continue;
    }
    // rfind at position 0 is a prefix test, so "-x" and a bare "node-pan" get no setter.
    const StartSetter setter = arg.rfind("--", 0) == 0 ? FindSetter(arg.substr(2)) : nullptr;
    if (!setter) {
      *error = "unknown option: " + EscapeBytes(arg);
      return false;
    }
    // Every setter needs one more argument; "--slow-ms" as the last argument is refused rather
    // than read as empty.
    if (i + 1 == args.size()) {
      *error = "missing value for " + arg;
      return false;
    }
    // The next argument is taken as the value whatever it looks like, so "--link --verbose" sets
    // the link path to "--verbose" and the flag is never seen.
    const std::string& value = args[++i];
    if (const std::string why = setter(*settings, value); !why.empty()) {
      *error = arg + " " + EscapeBytes(value) + ": " + why;
      return false;
    }
  }
  *error = CheckOptions(settings->options);
  // Success is told by an empty reason from CheckOptions.
  return error->empty();
}

}  // namespace qm4sim
