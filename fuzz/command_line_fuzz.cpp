// Arbitrary command lines for quillon: the arguments are the input's pieces between
// NUL bytes, as a shell passes them. The parser refuses or accepts; what it accepts
// is in its domain (a host it can serve, a port, park angles on the dial).
#include <arpa/inet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace {

constexpr std::size_t kMaxArgs = 64;

bool Servable(const quillon::ListenAddress& a) {
  std::array<unsigned char, 16> buffer{};
  const bool address = inet_pton(AF_INET, a.host.c_str(), buffer.data()) == 1 ||
                       inet_pton(AF_INET6, a.host.c_str(), buffer.data()) == 1;
  return address && a.host.find('\0') == std::string::npos && a.port >= 0 && a.port <= 65535;
}

bool OnTheDial(double angle) {
  return angle >= -0.5 && angle < 360.5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0; start <= input.size() && args.size() < kMaxArgs;) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& arg : args) {
    if (const auto address = quillon::ParseListenAddress(arg); address && !Servable(*address)) {
      __builtin_trap();
    }
    if (const auto park = quillon::ParseParkAngles(arg);
        park && !(OnTheDial(park->pan) && OnTheDial(park->tilt))) {
      __builtin_trap();
    }
  }
  const quillon::CommandLine line = quillon::ParseCommandLine(args);
  if (!line.error.empty()) {
    return 0;
  }
  if ((line.listen && !Servable(*line.listen)) ||
      (line.park && !(OnTheDial(line.park->pan) && OnTheDial(line.park->tilt)))) {
    __builtin_trap();
  }
  for (const auto& [name, device] : line.devices) {
    if ((name != "COM1" && name != "COM2") || device.empty()) {
      __builtin_trap();
    }
  }
  if (line.simulate && !line.devices.empty()) {
    __builtin_trap();  // refused: the simulator maps both ports itself
  }
  return 0;
}
