#include "remote/rotctl_protocol.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quillon::remote {

namespace {

// What each command does here is in the panel's vocabulary; see panel_remote.h.
constexpr std::array kCommands{
    CommandSpec{Verb::GetPos, 'p', "get_pos", 0,
                "read both axes: pan as azimuth, tilt as elevation"},
    CommandSpec{Verb::SetPos, 'P', "set_pos", 2, "go to AZ EL (whole degrees, 0..360)"},
    CommandSpec{Verb::Stop, 'S', "stop", 0, "STOP BOTH AXIS, and end any go-to"},
    CommandSpec{Verb::Park, 'K', "park", 0, "go to the park position (--park)"},
    CommandSpec{Verb::Move, 'M', "move", 2, "jog one axis: DIR 2 up, 4 down, 8 left, 16 right"},
    CommandSpec{Verb::GetInfo, '_', "get_info", 0, "what is being driven"},
    CommandSpec{Verb::DumpState, '\0', "dump_state", 0, "the ranges a NET rotctl client checks"},
    CommandSpec{Verb::Quit, 'q', "quit", 0, "close this connection"},
    // rotctl's interactive exit; clients send it too.
    CommandSpec{Verb::Quit, 'Q', "exit", 0, "close this connection"},
};

// rotctld reads the direction keywords in capitals only; so do we.
struct DirectionWord {
  std::string_view word;
  int direction;
};
constexpr std::array kDirectionWords{
    DirectionWord{"UP", kMoveUp},     DirectionWord{"DOWN", kMoveDown},
    DirectionWord{"LEFT", kMoveLeft}, DirectionWord{"RIGHT", kMoveRight},
    DirectionWord{"CCW", kMoveLeft},  DirectionWord{"CW", kMoveRight},
};

// "Keep the axis's speed": rotctl documents -1; 0 is taken the same way.
constexpr int kKeepSpeedLow = -1;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The extended form's marker: any ASCII punctuation but the ones rotctld reserves
// ('\\' starts a long name, '?' help, '_' get_info, '#' a comment).
bool IsSeparator(char c) {
  const bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
                     (c >= '{' && c <= '~');
  return punct && c != '\\' && c != '?' && c != '_' && c != '#';
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) {
      ++i;
    }
    if (i > start) {
      words.push_back(text.substr(start, i - start));
    }
  }
  return words;
}

const CommandSpec* FindCommand(std::string_view word) {
  for (const CommandSpec& spec : kCommands) {
    const bool byLong = word.size() > 1 && word[0] == '\\' && word.substr(1) == spec.longName;
    const bool byShort = word.size() == 1 && spec.shortName != '\0' && word[0] == spec.shortName;
    if (byLong || byShort) {
      return &spec;
    }
  }
  return nullptr;
}

// A leading '+' is accepted, as strtod accepts it; from_chars alone does not.
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

bool ParseNumber(std::string_view text, double& value) {
  text = WithoutPlus(text);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ParseInteger(std::string_view text, int& value) {
  text = WithoutPlus(text);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseDirection(std::string_view text, int& direction) {
  for (const DirectionWord& w : kDirectionWords) {
    if (text == w.word) {
      direction = w.direction;
      return true;
    }
  }
  if (!ParseInteger(text, direction)) {
    return false;
  }
  return direction == kMoveUp || direction == kMoveDown || direction == kMoveLeft ||
         direction == kMoveRight;
}

bool ParseSpeed(std::string_view text, int& speed) {
  return ParseInteger(text, speed) && speed >= kKeepSpeedLow && speed <= kMoveSpeedMax;
}

Status ParseArguments(Command& c, const std::vector<std::string_view>& args) {
  if (args.size() != static_cast<std::size_t>(c.spec->argCount)) {
    return Status::kInvalid;
  }
  switch (c.spec->verb) {
    case Verb::SetPos:
      return ParseNumber(args[0], c.azimuth) && ParseNumber(args[1], c.elevation)
                 ? Status::kOk
                 : Status::kInvalid;
    case Verb::Move:
      return ParseDirection(args[0], c.direction) && ParseSpeed(args[1], c.speed)
                 ? Status::kOk
                 : Status::kInvalid;
    default:
      return Status::kOk;
  }
}

std::string Fixed(double value, int precision) {
  std::array<char, 512> buffer{};  // room for any double in fixed notation
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, precision);
  return ec == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
}

std::string Joined(const std::vector<std::string_view>& words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) {
      out.push_back(' ');
    }
    out.append(words[i]);
  }
  return out;
}

}  // namespace

std::span<const CommandSpec> CommandTable() {
  return kCommands;
}

Command ParseLine(std::string_view line) {
  Command c;
  if (line.size() > kMaxLineBytes) {
    c.status = Status::kProtocol;
    return c;
  }
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  while (!line.empty() && IsBlank(line.front())) {
    line.remove_prefix(1);
  }
  if (!line.empty() && IsSeparator(line.front())) {
    c.separator = line.front() == '+' ? '\n' : line.front();
    line.remove_prefix(1);
  }
  const std::vector<std::string_view> words = SplitWords(line);
  // A comment line, as in rotctl's command files, asks for nothing.
  if (words.empty() || (!c.extended() && line.front() == '#')) {
    c.blank = true;
    return c;
  }
  c.spec = FindCommand(words[0]);
  if (c.spec == nullptr) {
    c.status = Status::kNotImplemented;
    return c;
  }
  c.echoedArgs = Joined(words, 1);
  c.status = ParseArguments(c, {words.begin() + 1, words.end()});
  return c;
}

Record Value(std::string_view key, std::string_view value) {
  std::string extended(key);
  extended.append(": ").append(value);
  return {std::string(value), std::move(extended)};
}

std::string FormatAngle(double degrees) {
  return Fixed(degrees, 2);
}

Reply DumpStateReply(const RotatorRange& r) {
  const auto limit = [](std::string_view key, std::string_view name, double value) {
    const std::string text = Fixed(value, 6);
    return Record{std::string(key) + "=" + text, std::string(name) + ": " + text};
  };
  // A NET rotctl client waits for "done"; without it, it times out. The first line
  // is the protocol version (1: key=value records follow), the second the model:
  // 2 is Hamlib's NET rotctl, which is what a client reaches here.
  Reply reply;
  reply.records = {
      {"1", "rotctld Protocol Ver: 1"},
      {"2", "Rotor Model: 2"},
      limit("min_az", "Minimum Azimuth", r.minAzimuth),
      limit("max_az", "Maximum Azimuth", r.maxAzimuth),
      limit("min_el", "Minimum Elevation", r.minElevation),
      limit("max_el", "Maximum Elevation", r.maxElevation),
      {"south_zero=0", "South Zero: 0"},
      {"rot_type=AzEl", "rot_type=AzEl"},
      {"done", "done"},
  };
  return reply;
}

std::string WriteStatus(Status status) {
  return "RPRT " + std::to_string(static_cast<int>(status)) + "\n";
}

std::string WriteResponse(const Command& command, const Reply& reply) {
  if (command.spec == nullptr) {
    return WriteStatus(command.status);
  }
  const bool ok = reply.status == Status::kOk;
  std::string out;
  if (!command.extended()) {
    if (!ok || reply.records.empty()) {
      return WriteStatus(reply.status);
    }
    for (const Record& r : reply.records) {
      out.append(r.normal).push_back('\n');
    }
    return out;
  }
  const char sep = command.separator;
  out.append(command.spec->longName).push_back(':');
  if (!command.echoedArgs.empty()) {
    out.append(" ").append(command.echoedArgs);
  }
  out.push_back(sep);
  if (ok) {
    for (const Record& r : reply.records) {
      out.append(r.extended).push_back(sep);
    }
  }
  out.append("RPRT ").append(std::to_string(static_cast<int>(reply.status))).push_back('\n');
  return out;
}

}  // namespace quillon::remote
