#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Where the network service listens: loopback unless a host is named.
struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 4533;  // 0: a free port chosen by the system (the log names it)
};

// The pan and tilt angles the protocol's park command goes to.
struct ParkAngles {
  double pan = 0.0;
  double tilt = 0.0;
};

// What the command line asks for. The panel itself takes no options; these only
// say which device each port name opens, or to run against the simulator, or
// switch on the network service.
struct CommandLine {
  std::map<std::string, std::string> devices;  // "COM1"/"COM2" -> device path
  bool simulate = false;
  bool motionView = false;  // open the motion view beside the panel at start
  bool version = false;
  bool help = false;
  bool headless = false;
  std::optional<ListenAddress> listen;  // --headless without --listen serves the default
  std::optional<ListenAddress> http;    // the control page; off unless asked for
  std::optional<ParkAngles> park;
  std::string error;  // set when the arguments cannot be used
};

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "[HOST:]PORT"; HOST an IPv4 address, an IPv6 address in brackets or "localhost".
std::optional<ListenAddress> ParseListenAddress(std::string_view text);
// "AZ,EL", each from 0 to 360 degrees once rounded to whole degrees.
std::optional<ParkAngles> ParseParkAngles(std::string_view text);

std::string UsageText(std::string_view program);
std::string VersionText();

}  // namespace quillon
