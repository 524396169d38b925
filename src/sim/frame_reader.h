#pragma once

#include <optional>
#include <string>

#include "sim/positioner.h"

namespace qm4sim {

enum class Command {
  kStop,           // "s" + braking
  kJogCcw,         // "<" + speed step
  kJogCw,          // ">" + speed step
  kJogUndirected,  // three digits straight after the address
  kLimits,         // "?" + "000"
  kFeedback,       // "f"
  kBroken,         // cut short or holding a byte the grammar does not allow
};

// One frame as the controllers received it.
struct ReadFrame {
  std::string bytes;
  int node = -1;  // -1: no address byte
  Command command = Command::kBroken;
  int field = -1;  // value of the three digits, -1 when the command has none
  FrameDefect defect = FrameDefect::kNone;
};

// What one received byte did to the framing.
struct FeedResult {
  int node = -1;                     // node of the frame this byte belongs to
  std::optional<ReadFrame> emitted;  // a frame completed, broken or dropped by this byte
};

// Splits the byte stream into frames from the controller's side: an address byte
// (0x40..0x60) always starts a new frame, a command character follows, then the
// command's three digits. Bytes with no address before them form frames of the
// same grammar for no node.
class FrameReader {
 public:
  FeedResult Feed(unsigned char byte);

 private:
  enum class Stage { kIdle, kCommand, kDigits };

  FeedResult Emit(Command command, FrameDefect defect = FrameDefect::kNone);
  FeedResult Continue() const { return FeedResult{current_.node, std::nullopt}; }
  FeedResult OnCommand(unsigned char byte);
  FeedResult OnDigit(unsigned char byte);

  Stage stage_ = Stage::kIdle;
  ReadFrame current_;
  int digitsLeft_ = 0;
};

bool IsAddressByte(unsigned char byte);

}  // namespace qm4sim
