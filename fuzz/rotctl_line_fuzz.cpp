// Arbitrary bytes from a network client, as the stream the server frames into lines
// and splits into commands: framing must make progress and keep within the line
// bound, the parser must keep within the line, what it accepts must be in the
// command's domain, and every response it leads to is whole lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "remote/rotctl_protocol.h"

namespace {

using namespace quillon::remote;
using quillon::fuzz::Check;

bool InDomain(const Command& c) {
  if (c.Is(Verb::SetPos)) {
    return std::isfinite(c.azimuth) && std::isfinite(c.elevation);
  }
  if (c.Is(Verb::Move)) {
    const bool direction = c.direction == kMoveUp || c.direction == kMoveDown ||
                           c.direction == kMoveLeft || c.direction == kMoveRight;
    return direction && c.speed >= -1 && c.speed <= kMoveSpeedMax;
  }
  if (c.Is(Verb::Pause)) {
    return c.seconds >= 0 && c.seconds <= kMaxPauseSeconds;
  }
  return true;
}

// What a panel would answer for an accepted command.
Reply RunOnPanel(const Command& c) {
  switch (c.spec->verb) {
    case Verb::GetPos:
      return {Status::kOk,
              {Value("Azimuth", FormatAngle(c.azimuth)), Value("Elevation", FormatAngle(-1e300))}};
    case Verb::DumpState:
      return DumpStateReply({0, 360, 0, 360});
    case Verb::GetStatus:
      return GetStatusReply({{true, c.args.empty()}, {c.extended(), false}});
    case Verb::DumpCaps:
      return DumpCapsReply({});
    default:
      return {};
  }
}

// Fixed texts aside, the normal form never sends a client's own bytes back.
bool OwnCharacters(std::string_view response) {
  for (const char c : response) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && std::string_view(" .:=_-\n").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool Printable(std::string_view response) {
  for (const char c : response) {
    if ((c < ' ' || c > '~') && c != '\n') {
      return false;
    }
  }
  return true;
}

void CheckCommand(const Command& c) {
  Check((c.spec == nullptr) == (c.status == Status::kProtocol));
  for (const std::string& arg : c.args) {
    Check(arg.size() <= kMaxArgumentBytes && arg.find('\0') == std::string::npos);
  }
  Check(!c.listRequest || c.args.at(0) == "?");
  Check(c.status != Status::kOk || InDomain(c));
  const std::optional<Reply> here = ReplyHere(c);
  Check(here.has_value() == (c.spec == nullptr || c.status != Status::kOk || c.spec->answeredHere));
  const std::string response = WriteResponse(c, here ? *here : RunOnPanel(c));
  Check(!response.empty() && response.back() == '\n');
  if (c.extended() || c.Is(Verb::Help) || c.Is(Verb::DumpCaps)) {
    return;
  }
  // A locator far out of range is punctuation, as rotctld writes it; still printable.
  Check(c.Is(Verb::LonLatToLocator) ? Printable(response) : OwnCharacters(response));
}

void CheckLine(std::string_view line) {
  const auto commands = ParseCommands(line);
  Check(commands.size() <= kMaxCommandsPerLine + 1);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    Check(!commands[i].closesConnection || i + 1 == commands.size());
    CheckCommand(commands[i]);
  }
  const Command first = ParseLine(line);
  Check(first.blank == commands.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  while (const auto end = FindLineEnd(stream, true)) {
    Check(end->length <= kMaxLineBytes + 1 && end->length <= end->next);
    Check(end->next > 0 && end->next <= stream.size());
    CheckLine(stream.substr(0, end->length));
    stream.remove_prefix(end->next);
  }
  Check(stream.empty());
  return 0;
}
