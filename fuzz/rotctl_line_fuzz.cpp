// Arbitrary bytes from a network client as one protocol line: the parser must
// refuse or accept without reading past the line, and what it accepts must be in
// the command's domain; every response it leads to is whole lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "remote/rotctl_protocol.h"

namespace {

using namespace quillon::remote;

bool InDomain(const Command& c) {
  if (c.Is(Verb::SetPos)) {
    return std::isfinite(c.azimuth) && std::isfinite(c.elevation);
  }
  if (c.Is(Verb::Move)) {
    const bool direction = c.direction == kMoveUp || c.direction == kMoveDown ||
                           c.direction == kMoveLeft || c.direction == kMoveRight;
    return direction && c.speed >= -1 && c.speed <= kMoveSpeedMax;
  }
  return true;
}

// What a runner would answer for an accepted command.
Reply ReplyFor(const Command& c) {
  if (c.Is(Verb::GetPos)) {
    return {Status::kOk,
            {Value("Azimuth", FormatAngle(c.azimuth)), Value("Elevation", FormatAngle(-1e300))}};
  }
  if (c.Is(Verb::DumpState)) {
    return DumpStateReply({0, 360, 0, 360});
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const Command c = ParseLine(line);
  if (size > kMaxLineBytes && c.status != Status::kProtocol) {
    __builtin_trap();
  }
  if (c.blank) {
    return 0;
  }
  if ((c.spec == nullptr) !=
      (c.status == Status::kNotImplemented || c.status == Status::kProtocol)) {
    __builtin_trap();
  }
  if (c.status == Status::kOk && !InDomain(c)) {
    __builtin_trap();
  }
  const Reply reply = c.status == Status::kOk ? ReplyFor(c) : Reply{c.status, {}};
  const std::string response = WriteResponse(c, reply);
  if (response.empty() || response.back() != '\n') {
    __builtin_trap();
  }
  // The normal form never sends a client's own bytes back.
  if (!c.extended() &&
      response.find_first_not_of("RPT0123456789.-=_:\n abcdefghijklmnopqrstuvwxyzAEMS") !=
          std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
