#include "app/command_line.h"

#include <array>

#ifndef QUILLON_VERSION
#error "QUILLON_VERSION comes from the project version in CMake"
#endif

namespace quillon {

namespace {

struct PortOption {
  std::string_view option;
  const char* portName;
};

constexpr std::array kPortOptions{PortOption{"--com1", "COM1"}, PortOption{"--com2", "COM2"}};

// "--com1 DEVICE" or "--com1=DEVICE"; false when `arg` is not a port option.
bool TakePortOption(const std::vector<std::string>& args, std::size_t& i, CommandLine& line) {
  const std::string& arg = args[i];
  for (const PortOption& p : kPortOptions) {
    if (arg == p.option) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        line.error = std::string(p.option) + " needs a device path";
      } else {
        line.devices[p.portName] = args[++i];
      }
      return true;
    }
    const std::string withValue = std::string(p.option) + "=";
    if (arg.rfind(withValue, 0) == 0) {
      line.devices[p.portName] = arg.substr(withValue.size());
      if (line.devices[p.portName].empty()) {
        line.error = std::string(p.option) + " needs a device path";
      }
      return true;
    }
  }
  return false;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size() && line.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (TakePortOption(args, i, line)) {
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
  if (line.error.empty() && line.simulate && !line.devices.empty()) {
    line.error = "--simulate maps both ports itself; leave out --com1 and --com2";
  }
  return line;
}

std::string UsageText(std::string_view program) {
  const std::string name(program.substr(program.find_last_of('/') + 1));
  return "Usage: " + name + " [--com1 DEVICE] [--com2 DEVICE] [--motion-view]\n" +  //
         "       " + name + " --simulate [--motion-view]\n" +                       //
         "\n"
         "The QM-4 pan/tilt control panel. The port dialog offers COM1 and COM2.\n"
         "\n"
         "  --com1 DEVICE   device opened for COM1 (default /dev/ttyS0)\n"
         "  --com2 DEVICE   device opened for COM2 (default /dev/ttyS1)\n"
         "  --simulate      run a simulated positioner in the process; COM1 and COM2\n"
         "                  both open it\n"
         "  --motion-view   open the motion view (traces and line monitor) beside the\n"
         "                  panel at start\n"
         "  --version       print the version and exit\n"
         "  --help          print this help and exit\n";
}

std::string VersionText() {
  return std::string("quillon ") + QUILLON_VERSION;
}

}  // namespace quillon
