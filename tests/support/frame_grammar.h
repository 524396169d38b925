#pragma once

#include <string_view>

namespace quillon::testing {

enum class FrameShape {
  kWhole,      // a complete frame
  kCut,        // a proper beginning of one, cut short by a failure on the line
  kMalformed,  // no frame the panel sends looks like this: frames were interleaved
};

// What the controllers may see of one frame: an optional address byte (0x40..0x60),
// then "s", "<", ">" or "?" followed by three digits, or "f" alone, or three digits
// alone (a jog without its direction character).
inline FrameShape ClassifyFrame(std::string_view bytes) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string_view rest = bytes;
  bool addressed = false;
  if (!rest.empty() && rest.front() >= 0x40 && rest.front() <= 0x60) {
    addressed = true;
    rest.remove_prefix(1);
  }
  if (rest.empty()) {
    return addressed ? FrameShape::kCut : FrameShape::kMalformed;
  }
  const char command = rest.front();
  if (command == 'f') {
    return rest.size() == 1 ? FrameShape::kWhole : FrameShape::kMalformed;
  }
  if (command == 's' || command == '<' || command == '>' || command == '?') {
    rest.remove_prefix(1);
  } else if (!isDigit(command)) {
    return FrameShape::kMalformed;
  }
  if (rest.size() > 3) {
    return FrameShape::kMalformed;
  }
  for (char c : rest) {
    if (!isDigit(c)) {
      return FrameShape::kMalformed;
    }
  }
  return rest.size() == 3 ? FrameShape::kWhole : FrameShape::kCut;
}

inline bool IsWellFormedFrame(std::string_view bytes) {
  return ClassifyFrame(bytes) != FrameShape::kMalformed;
}

}  // namespace quillon::testing
