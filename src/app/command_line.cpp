/*
 * Turns the program's arguments into a CommandLine. ParseCommandLine walks them once, offering
 * each to the port options, then the service options, then the plain flags, and stops at the first
 * error. Option values come through TakeValue, which may advance the shared index past a separate
 * value argument. ParseListenAddress and ParseParkAngles check addresses and park angles, and can
 * also be called on their own. Once the walk succeeds, CheckCombination refuses options that
 * conflict, unless help or version was asked for, and headless mode then gets the default listen
 * address.
 */
#include "app/command_line.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cmath>

#ifndef QUILLON_VERSION
#error "QUILLON_VERSION comes from the project version in CMake"
#endif

namespace quillon {

namespace {

// Ties an option's spelling to the port name it fills in CommandLine::devices.
struct PortOption {
  std::string_view option;
  const char* portName;
};

constexpr std::array kPortOptions{PortOption{"--com1", "COM1"}, PortOption{"--com2", "COM2"}};

constexpr char kListenUsage[] = "--listen needs [HOST:]PORT, for example 4533 or 0.0.0.0:4533";
constexpr char kHttpUsage[] = "--http needs [HOST:]PORT, for example 8080 or 0.0.0.0:8080";
constexpr char kParkUsage[] =
    "--park needs AZ,EL: pan and tilt in degrees from 0 to 360, for example 180,0";
constexpr int kMaxTcpPort = 65535;
// Park angles are checked against these after rounding, so 360.4 passes and 360.5 does not.
constexpr double kMinAngle = 0.0;
constexpr double kMaxAngle = 360.0;

// "--name VALUE" or "--name=VALUE". Nothing when `args[i]` is not the option; an
// empty string when its value is missing.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i,
                                     std::string_view name) {
  const std::string& arg = args[i];
  if (arg == name) {
    // The separate form consumes the next argument by advancing `i`, so the caller's loop skips
    // it. A trailing "--com1" yields an empty string just like "--com1=", and callers report both
    // as a missing value.
    return i + 1 < args.size() ? args[++i] : std::string();
  }
  // The length test guards `arg[name.size()]`, and the '=' test keeps "--com10" from matching
  // "--com1".
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
      arg[name.size()] == '=') {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool TakePortOption(const std::vector<std::string>& args, std::size_t& i, CommandLine& line) {
  for (const PortOption& p : kPortOptions) {
    if (std::optional<std::string> device = TakeValue(args, i, p.option)) {
      // The empty device is still stored and true is returned, because the option was recognised
      // and the error now set ends the parsing loop. A repeated option overwrites the earlier
      // device.
      if (device->empty()) {
        line.error = std::string(p.option) + " needs a device path";
      }
      line.devices[p.portName] = *device;
      return true;
    }
  }
  return false;
}

// An option's usage, and the value given when there was one.
std::string UsageError(const std::string& usage, const std::string& given) {
  // When no value was given, for example "--park" last on the line, only the usage is shown.
  return given.empty() ? usage : usage + "; not \"" + given + "\"";
}

bool TakeServiceOption(const std::vector<std::string>& args, std::size_t& i, CommandLine& line) {
  if (std::optional<std::string> text = TakeValue(args, i, "--listen")) {
    line.listen = ParseListenAddress(*text);
    if (!line.listen) {
      line.error = UsageError(kListenUsage, *text);
    }
    return true;
  }
  // This must come before TakeValue for "--http", which would return the empty value and turn it
  // into a usage error.
  if (args[i] == "--http=") {
    // Explicitly empty: no page (a service's settings that leave the address out).
    line.http.reset();
    return true;
  }
  if (std::optional<std::string> text = TakeValue(args, i, "--http")) {
    line.http = ParseListenAddress(*text);
    if (!line.http) {
      line.error = UsageError(kHttpUsage, *text);
    }
    return true;
  }
  if (std::optional<std::string> text = TakeValue(args, i, "--park")) {
    line.park = ParseParkAngles(*text);
    if (!line.park) {
      line.error = UsageError(kParkUsage, *text);
    }
    return true;
  }
  if (args[i] == "--headless") {
    line.headless = true;
    return true;
  }
  return false;
}

bool ParseWhole(std::string_view text, int& value) {
  // from_chars takes no leading whitespace or '+', and the end check refuses trailing text: "4533"
  // passes, while " 4533" and "4533x" do not. A number out of the int range sets ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool ParseWhole(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", which isfinite then refuses.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value);
}

bool IsAddress(const std::string& host, int family) {
  std::array<unsigned char, 16> buffer{};
  return inet_pton(family, host.c_str(), buffer.data()) == 1;
}

std::optional<std::string> ParseHost(std::string_view text) {
  if (text == "localhost") {
    return std::string("127.0.0.1");
  }
  // Only the bracketed form is IPv6, since ParseListenAddress splits at the last colon and an
  // unbracketed IPv6 host never arrives whole. "[]" is too short for this branch and fails as
  // IPv4.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    const std::string inner(text.substr(1, text.size() - 2));
    return IsAddress(inner, AF_INET6) ? std::optional(inner) : std::nullopt;
  }
  const std::string host(text);
  return IsAddress(host, AF_INET) ? std::optional(host) : std::nullopt;
}

// Checks run in order and the first conflict found is the one reported.
std::string CheckCombination(const CommandLine& line) {
  if (line.simulate && !line.devices.empty()) {
    return "--simulate maps both ports itself; leave out --com1 and --com2";
  }
  // Headless counts here because ParseCommandLine gives it a listen address only after this check.
  if (line.park && !line.listen && !line.headless) {
    return "--park is for the network service; add --listen or --headless";
  }
  // Left to its default, COM1 is /dev/ttyS0: on many machines the system console.
  if (line.headless && !line.simulate && line.devices.count("COM1") == 0) {
    return "--headless needs --com1 DEVICE (the positioner's serial device) or --simulate";
  }
  if (line.headless && line.motionView) {
    return "--motion-view opens a window beside the panel's; --headless has none";
  }
  return {};
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress address;
  // Splitting at the last colon lets bracketed IPv6 through: "[::1]:4533" gives host "[::1]" and
  // port "4533". With no colon the default host stays; ":4533" fails because the empty host is no
  // address.
  const std::size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    std::optional<std::string> host = ParseHost(text.substr(0, colon));
    if (!host) {
      return std::nullopt;
    }
    address.host = *host;
    port = text.substr(colon + 1);
  }
  // Port 0 passes; only negatives and values above 65535 are refused.
  if (!ParseWhole(port, address.port) || address.port < 0 || address.port > kMaxTcpPort) {
    return std::nullopt;
  }
  return address;
}

std::optional<ParkAngles> ParseParkAngles(std::string_view text) {
  const std::size_t comma = text.find(',');
  ParkAngles park;
  // Only the first comma splits, so "1,2,3" fails when "2,3" is read as the tilt.
  if (comma == std::string_view::npos || !ParseWhole(text.substr(0, comma), park.pan) ||
      !ParseWhole(text.substr(comma + 1), park.tilt)) {
    return std::nullopt;
  }
  // The range test uses the rounded value, but the unrounded one is returned. std::round takes
  // halves away from zero, so -0.4 passes as -0 while -0.5 becomes -1 and fails.
  for (double angle : {park.pan, park.tilt}) {
    const double whole = std::round(angle);
    if (whole < kMinAngle || whole > kMaxAngle) {
      return std::nullopt;
    }
  }
  return park;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // Stopping at the first error means only the earliest bad argument is named.
  for (std::size_t i = 0; i < args.size() && line.error.empty(); ++i) {
    const std::string& arg = args[i];
    // Port options are tried first; both helpers may advance `i` past a value they consumed.
    if (TakePortOption(args, i, line) || TakeServiceOption(args, i, line)) {
      continue;
    }
    if (arg == "--simulate") {
      line.simulate = true;
    } else if (arg == "--motion-view") {
      line.motionView = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else {
      line.error = "unknown argument: " + arg;
    }
  }
  // Asked for the help or the version, one gets it whatever else is on the line.
  if (line.error.empty() && !line.help && !line.version) {
    line.error = CheckCombination(line);
  }
  if (line.error.empty() && line.headless && !line.listen) {
    line.listen = ListenAddress{};
  }
  return line;
}

std::string UsageText(std::string_view program) {
  // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole program text
  // becomes the name.
  const std::string name(program.substr(program.find_last_of('/') + 1));
  // Spaces as wide as the name align the continuation lines under the first line's options.
  const std::string indent(name.size(), ' ');
  return "Usage: " + name + " [--com1 DEVICE] [--com2 DEVICE] [--listen [HOST:]PORT]\n" +  //
         "       " + indent + " [--http [HOST:]PORT] [--park AZ,EL] [--motion-view]\n" +   //
         "       " + name + " --simulate [--listen [HOST:]PORT] [--http [HOST:]PORT]\n" +
         "       " + indent + "            [--park AZ,EL] [--motion-view]\n" + "       " + name +
         " --headless (--com1 DEVICE | --simulate) [--listen [HOST:]PORT]\n" + "       " + indent +
         "            [--http [HOST:]PORT] [--park AZ,EL]\n" +
         "\n"
         "The QM-4 pan/tilt control panel. The port dialog offers COM1 and COM2.\n"
         "\n"
         "  --com1 DEVICE     device opened for COM1 (default /dev/ttyS0)\n"
         "  --com2 DEVICE     device opened for COM2 (default /dev/ttyS1)\n"
         "  --simulate        run a simulated positioner in the process; COM1 and COM2\n"
         "                    both open it\n"
         "  --listen [HOST:]PORT\n"
         "                    serve the rotctld network protocol (rotctl -m 2, trackers)\n"
         "                    on PORT; on 127.0.0.1 unless HOST is named (0.0.0.0: every\n"
         "                    address). The protocol has no authentication.\n"
         "  --http [HOST:]PORT\n"
         "                    serve the control page for a browser on PORT; on 127.0.0.1\n"
         "                    unless HOST is named. The log gives its address with the\n"
         "                    secret token it asks for. --http= (empty): no page\n"
         "  --headless        no window: the panel runs on COM1 (--com1 is needed) at 9600\n"
         "                    baud with echo, stops both axes as the line opens, and\n"
         "                    messages go to standard error; serves 127.0.0.1:4533\n"
         "                    unless --listen says otherwise\n"
         "  --park AZ,EL      where the protocol's park command sends pan and tilt\n"
         "  --motion-view     open the motion view (traces and line monitor) beside the\n"
         "                    panel at start\n"
         "  --version         print the version and exit\n"
         "  --help            print this help and exit\n";
}

// The #error above ensures QUILLON_VERSION is defined; it must be text that can be appended to a
// std::string.
std::string VersionText() {
  return std::string("quillon ") + QUILLON_VERSION;
}

}  // namespace quillon
