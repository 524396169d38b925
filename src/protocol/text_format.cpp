/*
 * Formats doubles with std::to_chars, which ignores the locale, and pads fixed-notation output on
 * the left to the requested width.
 */
#include "protocol/text_format.h"

#include <charconv>
#include <system_error>

namespace quillon {

namespace {

std::string Format(double value, std::chars_format format, int precision) {
  char buffer[512];  // fixed notation of the largest double fits in 309 digits plus fraction
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  // When the text does not fit the buffer, as a very large precision could cause, the result is
  // "?" rather than a cut-off number.
  if (result.ec != std::errc{}) {
    return "?";
  }
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string FormatFixed(double value, int width, int precision) {
  std::string text = Format(value, std::chars_format::fixed, precision);
  // Text already at or past the width is kept whole and never cut.
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string FormatGeneral(double value, int significant) {
  return Format(value, std::chars_format::general, significant);
}

}  // namespace quillon
