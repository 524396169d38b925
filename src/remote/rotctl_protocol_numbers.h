#pragma once

// Numbers as a client writes them, read the same way under any locale. Strict forms
// take the whole word; leading forms read what sscanf would and ignore the rest.

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace quillon::remote::numbers {

// A leading '+' is accepted, as strtod accepts it; from_chars alone does not.
inline std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

// The whole word, finite.
inline bool ParseNumber(std::string_view text, double& value) {
  text = WithoutPlus(text);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

inline bool ParseInteger(std::string_view text, int& value) {
  text = WithoutPlus(text);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

inline bool ParseLeadingNumber(std::string_view text, double& value) {
  text = WithoutPlus(text);
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

inline bool ParseLeadingInteger(std::string_view text, int& value) {
  text = WithoutPlus(text);
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// Fixed notation with `precision` decimals, as C's "%.*f" writes it in the C locale.
inline std::string Fixed(double value, int precision) {
  std::array<char, 512> buffer{};  // room for any double in fixed notation
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, precision);
  return ec == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
}

}  // namespace quillon::remote::numbers
