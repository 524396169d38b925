#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::remote {

// Hamlib's error numbers, as "RPRT n" carries them. The texts in the comments are
// what `rotctl -m 2` prints when it reads the number.
enum class Status : int {
  kOk = 0,
  kInvalid = -1,         // "Invalid parameter"
  kNotImplemented = -4,  // "Feature not implemented"
  kIo = -6,              // "IO error"
  kProtocol = -8,        // "Protocol error"
  kRejected = -9,        // "Command rejected by the rig"
  kNotAvailable = -11,   // "Feature not available"
};

// Every command rotctld 4.5 knows. The panel runs the first group; this file answers
// the rest by itself (ReplyHere): features the positioner lacks, and arithmetic.
enum class Verb {
  GetPos,
  SetPos,
  Stop,
  Park,
  Move,
  GetInfo,
  DumpState,
  Quit,
  GetStatus,
  DumpCaps,
  Pause,
  // Answered here.
  Help,
  Reset,
  SetConf,
  SendCmd,
  SetLevel,
  GetLevel,
  SetFunc,
  GetFunc,
  SetParm,
  GetParm,
  LonLatToLocator,
  LocatorToLonLat,
  DmsToDecimal,
  DecimalToDms,
  DmmmToDecimal,
  DecimalToDmmm,
  Qrb,
  LongPathAzimuth,
  LongPathDistance,
};

// One row of the command table.
struct CommandSpec {
  Verb verb;
  char shortName;  // '\0': long name only
  std::string_view longName;
  int argCount;
  std::string_view summary;
  bool answeredHere = false;  // ReplyHere answers it; the panel never sees it
};

std::span<const CommandSpec> CommandTable();

// The directions of `move`, as numbers on the wire.
enum MoveDirection : int { kMoveUp = 2, kMoveDown = 4, kMoveLeft = 8, kMoveRight = 16 };

// Speeds of `move`: 1..100, or one of these to keep the axis's speed.
inline constexpr int kMoveSpeedMin = 1;
inline constexpr int kMoveSpeedMax = 100;

// `pause` holds a client's later commands this long at most.
inline constexpr int kMaxPauseSeconds = 60;

// The longest line a client may send, without its end.
inline constexpr std::size_t kMaxLineBytes = 1024;

// Commands run from one line; past them the rest of the line is refused at once.
inline constexpr std::size_t kMaxCommandsPerLine = 32;

// rotctld keeps this much of each argument.
inline constexpr std::size_t kMaxArgumentBytes = 127;

// One command as the server understood it.
struct Command {
  const CommandSpec* spec = nullptr;  // null: the line itself is refused (status says why)
  bool blank = false;                 // ParseLine only: the line asks for nothing
  Status status = Status::kOk;        // not kOk: refused before anything ran
  char separator = '\0';              // '\0' normal form; else the extended form's separator
  std::string echoedArgs;             // the arguments as read, for the extended header
  std::vector<std::string> args;      // each cut at a NUL byte and at kMaxArgumentBytes
  bool listRequest = false;           // "?" for a level, function, parameter or setting name
  bool closesConnection = false;      // quit, or a line too long to frame

  double azimuth = 0.0;  // set_pos
  double elevation = 0.0;
  int direction = 0;  // move
  int speed = 0;
  int seconds = 0;  // pause

  bool extended() const { return separator != '\0'; }
  bool Is(Verb verb) const { return spec != nullptr && spec->verb == verb; }
};

// Splits a line (without its end) into its commands, in order, as rotctld reads them:
// each starts with a letter, or '\' and a long name; a punctuation mark before it asks
// for the extended form of that command alone; arguments follow after blanks; '#'
// where a command would start makes the rest a comment. Unknown commands answer
// nothing and are left out. Unlike rotctld, a command whose arguments the line does not
// hold is refused here (kInvalid) instead of taking the next line's words, and numbers
// for set_pos and move must be whole, finite numbers. Stops after a quit, and after
// kMaxCommandsPerLine with one refusal (kProtocol) for the rest; a line longer than
// kMaxLineBytes is one refusal (kProtocol) that closes the connection.
std::vector<Command> ParseCommands(std::string_view line);

// The first command of the line, or a blank command when it holds none.
Command ParseLine(std::string_view line);

// Where a client's buffered bytes hold a whole line. CR, LF and CR LF each end one
// (a NUL byte does not); at the end of the stream the bytes left are the last line.
// Past kMaxLineBytes without an end, the first kMaxLineBytes + 1 bytes come back as a
// line, which ParseCommands refuses.
struct LineEnd {
  std::size_t length = 0;  // the line's bytes, without its end
  std::size_t next = 0;    // where the following line starts
};
std::optional<LineEnd> FindLineEnd(std::string_view buffer, bool atEof);

// One record of a reply: how it reads in the normal form and in the extended form.
// A block is written as it is in both forms, its own newlines included.
struct Record {
  std::string normal;
  std::string extended;
  bool block = false;
};

struct Reply {
  Status status = Status::kOk;
  std::vector<Record> records;
  bool statusAfterRecords = false;  // the normal form ends with "RPRT n" after records too
  bool bare = false;                // the records alone, in either form
};

// A value record: "VALUE" normally, "KEY: VALUE" in the extended form.
Record Value(std::string_view key, std::string_view value);

// The model number `\dump_state` and `\dump_caps` report: Hamlib's NET rotctl, which is
// what a client reaches here.
inline constexpr int kReportedModel = 2;

// The ranges `\dump_state` reports; a NET rotctl client refuses set_pos outside them
// before anything is sent.
struct RotatorRange {
  double minAzimuth = 0.0;
  double maxAzimuth = 0.0;
  double minElevation = 0.0;
  double maxElevation = 0.0;
};

// The records of `\dump_state`, in the order and wording `rotctl -m 2` reads.
Reply DumpStateReply(const RotatorRange& range);

// What `\get_status` reports of each axis: pan is azimuth (clockwise is right),
// tilt is elevation (clockwise is up), as `move` names them.
struct AxisMotion {
  bool moving = false;
  bool clockwise = false;
};
struct StatusFlags {
  AxisMotion pan;
  AxisMotion tilt;
};
Reply GetStatusReply(const StatusFlags& flags);

// What `\dump_caps` tells of this positioner.
struct CapsInfo {
  std::string_view modelName = "QM-4 pan/tilt positioner";
  std::string_view mfgName = "Quillon";
  std::string_view version;
  std::string_view copyright = "MIT";
  RotatorRange range;
  bool canPark = false;  // a park position is configured
};
Reply DumpCapsReply(const CapsInfo& caps);

// The reply to a command that needs no panel: a refusal, a feature this positioner
// lacks, a name list, or arithmetic. nullopt: the panel must run it.
std::optional<Reply> ReplyHere(const Command& command);

// Angles as the protocol writes them ("%.2f", whatever the locale).
std::string FormatAngle(double degrees);

// The response to `command`. Normal form: the records, one a line, when a query
// succeeds (then "RPRT n" too if statusAfterRecords); otherwise the single line
// "RPRT n". Extended form: the long name and the arguments, each record, then
// "RPRT n", each followed by the separator, the last by a newline. A block goes out
// as it is, with no separator after it; a bare reply is its records alone.
std::string WriteResponse(const Command& command, const Reply& reply);

// "RPRT n\n": the whole response to a line that is refused as a whole.
std::string WriteStatus(Status status);

}  // namespace quillon::remote
