#pragma once

#include <cstddef>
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

enum class Verb { GetPos, SetPos, Stop, Park, Move, GetInfo, DumpState, Quit };

// One row of the command table.
struct CommandSpec {
  Verb verb;
  char shortName;  // '\0': long name only
  std::string_view longName;
  int argCount;
  std::string_view summary;
};

std::span<const CommandSpec> CommandTable();

// The directions of `move`, as numbers on the wire.
enum MoveDirection : int { kMoveUp = 2, kMoveDown = 4, kMoveLeft = 8, kMoveRight = 16 };

// Speeds of `move`: 1..100, or one of these to keep the axis's speed.
inline constexpr int kMoveSpeedMin = 1;
inline constexpr int kMoveSpeedMax = 100;

// The longest line a client may send, without its newline.
inline constexpr std::size_t kMaxLineBytes = 1024;

// One line as the server understood it.
struct Command {
  const CommandSpec* spec = nullptr;  // null: no known command (status says why)
  bool blank = false;                 // empty or a comment: nothing to answer
  Status status = Status::kOk;        // not kOk: refused before anything ran
  char separator = '\0';              // '\0' normal form; else the extended form's separator
  std::string echoedArgs;             // the arguments as received, for the extended header

  double azimuth = 0.0;  // set_pos
  double elevation = 0.0;
  int direction = 0;  // move
  int speed = 0;

  bool extended() const { return separator != '\0'; }
  bool Is(Verb verb) const { return spec != nullptr && spec->verb == verb; }
};

// Parses one line, without its '\n' (a trailing '\r' is dropped). Arguments are
// whitespace-separated; their number must be the table's; numbers must be finite
// decimal numbers (set_pos) or integers (move) in the command's domain.
Command ParseLine(std::string_view line);

// One record of a reply: how it reads in the normal form and in the extended form.
struct Record {
  std::string normal;
  std::string extended;
};

struct Reply {
  Status status = Status::kOk;
  std::vector<Record> records;
};

// A value record: "VALUE" normally, "KEY: VALUE" in the extended form.
Record Value(std::string_view key, std::string_view value);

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

// Angles as the protocol writes them ("%.2f", whatever the locale).
std::string FormatAngle(double degrees);

// The response to `command`. Normal form: the records, one a line, when a query
// succeeds; otherwise the single line "RPRT n". Extended form: the long name and
// the arguments, each record, then "RPRT n", each followed by the separator, the
// last by a newline.
std::string WriteResponse(const Command& command, const Reply& reply);

// "RPRT n\n": the whole response to a line that names no command, or that is too long.
std::string WriteStatus(Status status);

}  // namespace quillon::remote
