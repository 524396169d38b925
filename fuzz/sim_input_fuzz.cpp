// What the simulator takes from outside: bytes on its line, lines on its standard
// input and its command-line arguments. The first byte says which; the rest is the
// input. Nothing may crash, and no single byte may make a reply longer than the
// longest fault can.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/controller_line.h"
#include "sim/sim_cli.h"

namespace {

// A limits reply with the no-echo preamble, three extra characters and 4096 bytes of
// garbage after it.
constexpr std::size_t kLongestReply = 2 + 33 + 3 + 4096;

// Faults from the first byte's upper bits, so the line is fuzzed under them too.
qm4sim::Faults FaultsFrom(std::uint8_t bits) {
  qm4sim::Faults faults;
  faults.faultNode = bits & 0x04 ? 2 : 0;
  faults.wrongEchoOnce = bits & 0x08;
  faults.shortReply = bits & 0x10;
  faults.longReply = bits & 0x20;
  faults.feedbackCount = bits & 0x40 ? "abc" : "";
  faults.cutReplyAfter = bits & 0x80 ? 1 : -1;
  return faults;
}

void FeedTheLine(std::uint8_t bits, std::string_view bytes) {
  qm4sim::Options options;
  options.echo = (bits & 0x02) == 0;
  options.overtravel = true;
  qm4sim::ControllerLine line(options, 0.0);
  line.SetFaults(FaultsFrom(bits));
  double now = 0.0;
  for (char c : bytes) {
    const qm4sim::ByteOutcome outcome = line.Receive(static_cast<unsigned char>(c), now);
    if (outcome.reply.size() > kLongestReply)
      __builtin_trap();
    now += 0.05;
  }
}

bool IsPlug(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  return start != std::string_view::npos && line.substr(start).rfind("plug", 0) == 0;
}

// Never "plug": that would open a terminal; every other command acts on state alone.
void RunStandardInput(std::string_view text) {
  qm4sim::Positioner sim;
  const qm4sim::CommandContext context{sim, {1, 2}};
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!IsPlug(line))
      qm4sim::RunCommand(line, context, &out);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

void ParseArguments(std::string_view text) {
  std::vector<std::string> args;
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    args.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  qm4sim::CliSettings settings;
  std::string error;
  qm4sim::ParseCommandLine(args, &settings, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] & 0x03) {
    case 0:
      FeedTheLine(data[0], rest);
      break;
    case 1:
      RunStandardInput(rest);
      break;
    default:
      ParseArguments(rest);
      break;
  }
  return 0;
}
