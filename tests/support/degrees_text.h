#pragma once

#include <string_view>

namespace quillon::testing {

// A position as the panel shows it: an optional minus (past the CCW limit), digits, a
// point, one digit, whatever the locale.
inline bool LooksLikeDegrees(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 || point + 2 != text.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != point && (text[i] < '0' || text[i] > '9')) {
      return false;
    }
  }
  return true;
}

}  // namespace quillon::testing
