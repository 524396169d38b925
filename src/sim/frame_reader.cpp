/*
 * Splits the received byte stream into frames, one byte per call to Feed. An address byte closes
 * any unfinished frame as dropped and opens a new one. Other bytes go to OnCommand while the
 * command character is awaited, then to OnDigit for the three-digit field. Emit finishes a frame,
 * sets its defect and returns to idle, so stage_, current_ and digitsLeft_ carry one frame from
 * call to call.
 */
#include "sim/frame_reader.h"

#include <utility>

namespace qm4sim {
namespace {

constexpr unsigned char kFirstAddress = 0x40;
constexpr unsigned char kLastAddress = 0x60;
constexpr int kFieldDigits = 3;

bool IsDigit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}

// The commands that take a three-digit field. 'f' takes none and is handled in OnCommand itself.
std::optional<Command> CommandWithField(unsigned char byte) {
  switch (byte) {
    case 's':
      return Command::kStop;
    case '<':
      return Command::kJogCcw;
    case '>':
      return Command::kJogCw;
    case '?':
      return Command::kLimits;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The node is the byte minus 0x40: 0x41 is node 1, 0x60 is node 32.
bool IsAddressByte(unsigned char byte) {
  return byte >= kFirstAddress && byte <= kLastAddress;
}

FeedResult FrameReader::Feed(unsigned char byte) {
  if (IsAddressByte(byte)) {
    std::optional<ReadFrame> dropped;
    // Any stage but idle means a frame was under way. It is handed back broken: kNoAddress when it
    // never had an address byte, otherwise kCutShort.
    if (stage_ != Stage::kIdle) {
      dropped = std::move(current_);
      dropped->command = Command::kBroken;
      dropped->field = -1;
      dropped->defect = dropped->node < 0 ? FrameDefect::kNoAddress : FrameDefect::kCutShort;
    }
    // For example, 0x42 opens a frame for node 2. The result already reports that node, because
    // the address byte belongs to the new frame.
    current_ = ReadFrame{std::string(1, static_cast<char>(byte)), byte - kFirstAddress,
                         Command::kBroken, -1, FrameDefect::kNone};
    stage_ = Stage::kCommand;
    return FeedResult{current_.node, std::move(dropped)};
  }
  // Bytes with no address before them start a frame with node -1 and follow the same grammar.
  if (stage_ == Stage::kIdle) {
    current_ = ReadFrame{};
    stage_ = Stage::kCommand;
  }
  current_.bytes.push_back(static_cast<char>(byte));
  return stage_ == Stage::kCommand ? OnCommand(byte) : OnDigit(byte);
}

FeedResult FrameReader::OnCommand(unsigned char byte) {
  if (byte == 'f') {
    return Emit(Command::kFeedback);
  }
  if (const auto command = CommandWithField(byte)) {
    current_.command = *command;
    current_.field = 0;
    digitsLeft_ = kFieldDigits;
    stage_ = Stage::kDigits;
    return Continue();
  }
  if (IsDigit(byte)) {
    // A jog without its direction character: this digit opens the field.
    current_.command = Command::kJogUndirected;
    current_.field = 0;
    digitsLeft_ = kFieldDigits;
    stage_ = Stage::kDigits;
    return OnDigit(byte);
  }
  return Emit(Command::kBroken, FrameDefect::kUnknownCommand);
}

FeedResult FrameReader::OnDigit(unsigned char byte) {
  if (!IsDigit(byte)) {
    return Emit(Command::kBroken, FrameDefect::kNotADigit);
  }
  // The digits '1', '2', '5' build the field as 1, then 12, then 125.
  current_.field = current_.field * 10 + (byte - '0');
  if (--digitsLeft_ > 0) {
    return Continue();
  }
  return Emit(current_.command);
}

// A frame no controller heard is marked for that first, whatever else is wrong with it.
FeedResult FrameReader::Emit(Command command, FrameDefect defect) {
  current_.command = command;
  // A frame with node -1 is marked kNoAddress even when another defect was passed in.
  current_.defect = current_.node < 0 ? FrameDefect::kNoAddress : defect;
  if (command == Command::kBroken || command == Command::kFeedback) {
    current_.field = -1;
  }
  stage_ = Stage::kIdle;
  FeedResult result{current_.node, std::move(current_)};
  // The moved-from frame is replaced with a fresh one, so the next byte starts from the defaults.
  current_ = ReadFrame{};
  return result;
}

}  // namespace qm4sim
