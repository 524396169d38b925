// How rotctld reads what a client sends: commands one after another, a character at
// a time, with no regard for where the line ends. Here a line is read the same way,
// except that a command never takes its arguments from the next line.
#include <array>

#include "remote/rotctl_protocol.h"
#include "remote/rotctl_protocol_numbers.h"

namespace quillon::remote {

namespace {

using numbers::ParseInteger;
using numbers::ParseLeadingInteger;
using numbers::ParseNumber;

// rotctld's own letters for dump_state and pause lie outside ASCII.
constexpr char kDumpStateLetter = '\x8f';
constexpr char kPauseLetter = '\x8c';

// What each command does here is in the panel's vocabulary; see panel_remote.h.
constexpr std::array kCommands{
    CommandSpec{Verb::GetPos, 'p', "get_pos", 0,
                "read both axes: pan as azimuth, tilt as elevation"},
    CommandSpec{Verb::SetPos, 'P', "set_pos", 2, "go to AZ EL (whole degrees, 0..360)"},
    CommandSpec{Verb::Stop, 'S', "stop", 0, "STOP BOTH AXIS, and end any go-to"},
    CommandSpec{Verb::Park, 'K', "park", 0, "go to the park position (--park)"},
    CommandSpec{Verb::Move, 'M', "move", 2, "jog one axis: DIR 2 up, 4 down, 8 left, 16 right"},
    CommandSpec{Verb::GetInfo, '_', "get_info", 0, "what is being driven"},
    CommandSpec{Verb::DumpState, kDumpStateLetter, "dump_state", 0,
                "the ranges a NET rotctl client checks"},
    CommandSpec{Verb::Quit, 'q', "quit", 0, "close this connection"},
    // rotctl's interactive exit; clients send it too.
    CommandSpec{Verb::Quit, 'Q', "exit", 0, "close this connection"},
    CommandSpec{Verb::GetStatus, 's', "get_status", 0, "which axis moves, which way"},
    CommandSpec{Verb::DumpCaps, '1', "dump_caps", 0, "what this positioner can do"},
    CommandSpec{Verb::Pause, kPauseLetter, "pause", 1, "hold this client's next command"},
    // Only after a form mark: alone, '?' is the mark.
    CommandSpec{Verb::Help, '?', "help", 0, "the commands rotctld knows", true},
    CommandSpec{Verb::Reset, 'R', "reset", 1, "not available", true},
    CommandSpec{Verb::SetConf, 'C', "set_conf", 2, "not available", true},
    CommandSpec{Verb::SendCmd, 'w', "send_cmd", 1, "never: raw bytes stay off the line", true},
    CommandSpec{Verb::SetLevel, 'V', "set_level", 2, "not available", true},
    CommandSpec{Verb::GetLevel, 'v', "get_level", 1, "not available", true},
    CommandSpec{Verb::SetFunc, 'U', "set_func", 2, "not available", true},
    CommandSpec{Verb::GetFunc, 'u', "get_func", 1, "not available", true},
    CommandSpec{Verb::SetParm, 'X', "set_parm", 2, "not available", true},
    CommandSpec{Verb::GetParm, 'x', "get_parm", 1, "not available", true},
    CommandSpec{Verb::LonLatToLocator, 'L', "lonlat2loc", 3, "LON LAT LEN: locator", true},
    CommandSpec{Verb::LocatorToLonLat, 'l', "loc2lonlat", 1, "LOCATOR: its centre", true},
    CommandSpec{Verb::DmsToDecimal, 'D', "dms2dec", 4, "DEG MIN SEC S/W: degrees", true},
    CommandSpec{Verb::DecimalToDms, 'd', "dec2dms", 1, "DEG: degrees minutes seconds", true},
    CommandSpec{Verb::DmmmToDecimal, 'E', "dmmm2dec", 3, "DEG MIN S/W: degrees", true},
    CommandSpec{Verb::DecimalToDmmm, 'e', "dec2dmmm", 1, "DEG: degrees minutes", true},
    CommandSpec{Verb::Qrb, 'B', "qrb", 4, "LON1 LAT1 LON2 LAT2: distance and bearing", true},
    CommandSpec{Verb::LongPathAzimuth, 'A', "a_sp2a_lp", 1, "short-path bearing: long", true},
    CommandSpec{Verb::LongPathDistance, 'a', "d_sp2d_lp", 1, "short-path km: long", true},
};

// A long name holds at most this many characters; the next ones start a new command.
constexpr std::size_t kMaxLongNameBytes = 33;

// send_cmd keeps this much of its text.
constexpr std::size_t kMaxTextBytes = 125;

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

// What separates arguments (C's isspace); a NUL byte does not.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A mark before a command asks for the extended form with it as the separator ('+':
// a newline). Any ASCII punctuation but the ones that start something else.
bool IsFormMark(char c) {
  const bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
                     (c >= '{' && c <= '~');
  return punct && c != '\\' && c != '_' && c != '#';
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  char Next() { return text_[pos_++]; }

  // A comment runs to the end of the line; a CR ends it too.
  void SkipComment() {
    while (!AtEnd()) {
      const char c = Next();
      if (c == '\r' || c == '\n') {
        return;
      }
    }
  }

  // Up to kMaxLongNameBytes name characters; whatever ends the name earlier is used up.
  // `ended`: a character ended it, rather than the line or its length.
  std::string_view Name(bool& ended) {
    const std::size_t start = pos_;
    while (!AtEnd() && pos_ - start < kMaxLongNameBytes && IsNameChar(Peek())) {
      ++pos_;
    }
    const std::string_view name = text_.substr(start, pos_ - start);
    ended = !AtEnd() && name.size() < kMaxLongNameBytes;
    if (ended) {
      ++pos_;
    }
    return name;
  }

  // The next word, kept as rotctld keeps it: up to a NUL byte, at most kMaxArgumentBytes.
  std::optional<std::string> Word() {
    while (!AtEnd() && IsSpace(Peek())) {
      ++pos_;
    }
    if (AtEnd()) {
      return std::nullopt;
    }
    const std::size_t start = pos_;
    while (!AtEnd() && !IsSpace(Peek())) {
      ++pos_;
    }
    std::string_view word = text_.substr(start, pos_ - start);
    word = word.substr(0, std::min(word.find('\0'), kMaxArgumentBytes));
    return std::string(word);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

const CommandSpec* FindShort(char letter) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.shortName == letter && spec.shortName != '\0') {
      return &spec;
    }
  }
  return nullptr;
}

// rotctld knows q, Q and ? by their letters only.
const CommandSpec* FindLong(std::string_view name) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.longName == name && spec.verb != Verb::Quit && spec.verb != Verb::Help) {
      return &spec;
    }
  }
  return nullptr;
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

// The values the panel needs; what is answered here is read where it is answered.
Status ParseValues(Command& c) {
  const std::vector<std::string>& a = c.args;
  switch (c.spec->verb) {
    case Verb::SetPos:
      return ParseNumber(a[0], c.azimuth) && ParseNumber(a[1], c.elevation) ? Status::kOk
                                                                            : Status::kInvalid;
    case Verb::Move:
      return ParseDirection(a[0], c.direction) && ParseSpeed(a[1], c.speed) ? Status::kOk
                                                                            : Status::kInvalid;
    case Verb::Pause:
      return ParseLeadingInteger(a[0], c.seconds) && c.seconds >= 0 && c.seconds <= kMaxPauseSeconds
                 ? Status::kOk
                 : Status::kInvalid;
    default:
      return Status::kOk;
  }
}

// "?" in place of a name asks for the names; the value after it is not read.
bool ListsNames(Verb verb) {
  switch (verb) {
    case Verb::SetConf:
    case Verb::SetLevel:
    case Verb::GetLevel:
    case Verb::SetFunc:
    case Verb::GetFunc:
    case Verb::SetParm:
    case Verb::GetParm:
      return true;
    default:
      return false;
  }
}

// send_cmd's text: the rest of the line after one blank, as much of it as rotctld
// keeps; what lies past that is read as further commands. `spaced`: the long name
// ended with a character, so the text may be empty.
std::optional<std::string> Text(Cursor& in, bool spaced) {
  if (!spaced && !in.AtEnd() && in.Peek() == ' ') {
    in.Next();
    spaced = true;
  }
  if (in.AtEnd() && !spaced) {
    return std::nullopt;
  }
  std::string text;
  while (!in.AtEnd() && text.size() < kMaxTextBytes) {
    text.push_back(in.Next());
  }
  return text.substr(0, text.find('\0'));
}

// Reads the arguments; false when the line ends first (rotctld would wait for more).
// A first argument that starts with '?' ends them: "?" alone asks for a list of names.
bool ReadWords(Cursor& in, Command& c, bool spaced) {
  if (c.spec->verb == Verb::SendCmd) {
    std::optional<std::string> text = Text(in, spaced);
    if (text) {
      c.args.push_back(std::move(*text));
    }
    return text.has_value();
  }
  for (int i = 0; i < c.spec->argCount; ++i) {
    std::optional<std::string> word = in.Word();
    if (!word) {
      return false;
    }
    c.args.push_back(std::move(*word));
    if (i == 0 && c.args[0].starts_with('?')) {
      c.listRequest = c.args[0] == "?" && ListsNames(c.spec->verb);
      break;
    }
  }
  return true;
}

void ReadArguments(Cursor& in, Command& c, bool spaced) {
  const bool whole = ReadWords(in, c, spaced);
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    c.echoedArgs.append(i == 0 ? "" : " ").append(c.args[i]);
  }
  const bool all = c.args.size() == static_cast<std::size_t>(c.spec->argCount);
  if (!whole) {
    c.status = Status::kInvalid;
  } else if (c.spec->answeredHere) {
    return;  // ReplyHere reads what it needs
  } else if (!all) {
    c.status = Status::kInvalid;  // stopped at a '?'
  } else {
    c.status = ParseValues(c);
  }
}

// The next command from the cursor, or nullopt when what was read asks for nothing.
std::optional<Command> NextCommand(Cursor& in) {
  char c = in.Next();
  char separator = '\0';
  // '+' may come before any other mark, which then is the separator. A mark at the
  // end of the line marks nothing.
  if (c == '+') {
    if (in.AtEnd()) {
      return std::nullopt;
    }
    separator = '\n';
    c = in.Next();
  }
  if (IsFormMark(c)) {
    if (in.AtEnd()) {
      return std::nullopt;
    }
    separator = c;
    c = in.Next();
  }
  if (c == '#') {
    in.SkipComment();
    return std::nullopt;
  }
  bool spaced = false;
  const CommandSpec* spec = c == '\\' ? FindLong(in.Name(spaced)) : FindShort(c);
  if (spec == nullptr) {
    return std::nullopt;
  }
  Command command;
  command.spec = spec;
  command.separator = separator;
  command.closesConnection = spec->verb == Verb::Quit;
  ReadArguments(in, command, spaced);
  return command;
}

Command Refused(Status status) {
  Command c;
  c.status = status;
  return c;
}

}  // namespace

std::span<const CommandSpec> CommandTable() {
  return kCommands;
}

std::vector<Command> ParseCommands(std::string_view line) {
  std::vector<Command> commands;
  if (line.size() > kMaxLineBytes) {
    commands.push_back(Refused(Status::kProtocol));
    commands.back().closesConnection = true;
    return commands;
  }
  Cursor in(line);
  while (!in.AtEnd()) {
    std::optional<Command> next = NextCommand(in);
    if (!next) {
      continue;
    }
    if (commands.size() == kMaxCommandsPerLine) {
      commands.push_back(Refused(Status::kProtocol));
      break;
    }
    commands.push_back(std::move(*next));
    if (commands.back().closesConnection) {
      break;
    }
  }
  return commands;
}

Command ParseLine(std::string_view line) {
  std::vector<Command> commands = ParseCommands(line);
  if (commands.empty()) {
    Command blank;
    blank.blank = true;
    return blank;
  }
  return std::move(commands.front());
}

std::optional<LineEnd> FindLineEnd(std::string_view buffer, bool atEof) {
  const std::size_t end = buffer.find_first_of("\r\n");
  if (end != std::string_view::npos && end <= kMaxLineBytes) {
    const bool crlf = buffer[end] == '\r' && end + 1 < buffer.size() && buffer[end + 1] == '\n';
    return LineEnd{end, end + (crlf ? 2 : 1)};
  }
  if (buffer.size() > kMaxLineBytes) {
    return LineEnd{kMaxLineBytes + 1, kMaxLineBytes + 1};
  }
  if (atEof && !buffer.empty()) {
    return LineEnd{buffer.size(), buffer.size()};
  }
  return std::nullopt;
}

}  // namespace quillon::remote
