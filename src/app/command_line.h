#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// What the command line asks for. The panel itself takes no options; these only
// say which device each port name opens, or to run against the simulator.
struct CommandLine {
  std::map<std::string, std::string> devices;  // "COM1"/"COM2" -> device path
  bool simulate = false;
  bool motionView = false;  // open the motion view beside the panel at start
  bool version = false;
  bool help = false;
  std::string error;  // set when the arguments cannot be used
};

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText(std::string_view program);
std::string VersionText();

}  // namespace quillon
