#pragma once

#include <array>
#include <cstdint>

namespace quillon {

// Command characters of the frames the panel sends.
inline constexpr std::uint8_t kCmdStop = 's';
inline constexpr std::uint8_t kCmdJogCcw = '<';
inline constexpr std::uint8_t kCmdJogCw = '>';
inline constexpr std::uint8_t kCmdLimits = '?';
inline constexpr std::uint8_t kCmdFeedback = 'f';

// The byte that selects a controller: its node number plus 0x40, as one 8-bit character.
constexpr std::uint8_t AddressByte(int node) {
  return static_cast<std::uint8_t>(node + 0x40);
}

// The three-digit decimal field: 5 -> "005", 40 -> "040", 128 -> "128"; longer texts
// keep their first three characters (1234 -> "123"). Works on any int.
std::array<char, 3> EncodeThreeDigits(int v);

}  // namespace quillon
