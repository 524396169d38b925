#include "protocol/frames.h"

#include <charconv>

namespace quillon {

std::array<char, 3> EncodeThreeDigits(int v) {
  // Negative values never reach the encoder (brakings are raised to 80, speeds are
  // magnitudes); give them a harmless field rather than a sign on the line.
  if (v < 0) {
    return {'0', '0', '0'};
  }
  char text[16] = {};  // any int's decimal text fits
  std::to_chars(text, text + sizeof text, v);
  if (v < 10) {
    return {'0', '0', text[0]};
  }
  if (v < 100) {
    return {'0', text[0], text[1]};
  }
  // 100 to 999 exactly; longer texts keep their first three characters.
  return {text[0], text[1], text[2]};
}

}  // namespace quillon
