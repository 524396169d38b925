/*
 * Reads numbers out of box text and writes them back without the C library, so the process locale
 * plays no part. Both scanners first skip blanks and find where the number ends. They then convert
 * it, by clamping or with std::from_chars, and mark it not ok when anything but blanks follows it,
 * or when a zero result came from text that does not start with '0'. The character helpers count
 * UTF-8 code points by skipping continuation bytes, and FormatMessage fills %1 and %2.
 */
#include "panel/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "protocol/text_format.h"

namespace quillon {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  return i;
}

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) {
    ++i;
  }
  return i;
}

bool OnlyBlanksFrom(std::string_view text, std::size_t i) {
  return SkipBlanks(text, i) == text.size();
}

// The end of an optionally signed decimal number with fraction and exponent that
// starts at `start`, or `start` when there is none.
std::size_t NumberEnd(std::string_view text, std::size_t start) {
  std::size_t i = start;
  // A sign alone, or a lone '.', has no digits and gives back `start`, so "-" and "." are no
  // number, while "5." and ".5" both count.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  const std::size_t intEnd = SkipDigits(text, i);
  std::size_t end = intEnd;
  bool digits = intEnd > i;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fracEnd = SkipDigits(text, end + 1);
    digits = digits || fracEnd > end + 1;
    end = fracEnd;
  }
  if (!digits) {
    return start;
  }
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
      ++e;
    }
    const std::size_t expEnd = SkipDigits(text, e);
    // An 'e' with no digits after it is left outside the number, so "2e" ends before the 'e', and
    // the leftover 'e' then fails the scan.
    if (expEnd > e) {
      end = expEnd;
    }
  }
  return end;
}

// Whether a number that from_chars found beyond the range of double is too large
// (rather than too small): the decimal exponent of its first significant digit.
bool Overflows(std::string_view number) {
  // Counts integer digits after the first significant one. "123.4" gives 2 (1.234e2) and "0.05"
  // gives -2 (5e-2). Adding the exponent then tells whether the order of magnitude is above zero.
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
    ++i;
  }
  std::int64_t magnitude = 0;
  bool seenDigit = false;
  bool inFraction = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      inFraction = true;
    } else if (!seenDigit && number[i] == '0') {
      magnitude -= inFraction ? 1 : 0;
    } else if (!seenDigit) {
      seenDigit = true;
      magnitude += inFraction ? -1 : 0;
    } else if (!inFraction) {
      ++magnitude;
    }
  }
  std::int64_t exponent = 0;
  if (i < number.size()) {
    std::size_t e = i + 1;
    const bool negative = e < number.size() && number[e] == '-';
    if (e < number.size() && (number[e] == '+' || number[e] == '-')) {
      ++e;
    }
    for (; e < number.size(); ++e) {
      // The cap keeps a long run of exponent digits from overflowing the 64-bit sum.
      exponent = std::min<std::int64_t>(exponent * 10 + (number[e] - '0'), 1'000'000);
    }
    exponent = negative ? -exponent : exponent;
  }
  return magnitude + exponent > 0;
}

double ReadDouble(std::string_view number) {
  std::string_view digits = number;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);  // from_chars takes no plus sign
  }
  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // On a range error from_chars leaves `value` untouched, so it is set here: a signed infinity
    // when too large, a signed zero when too small.
    const double sign = number.front() == '-' ? -1.0 : 1.0;
    value = Overflows(number) ? sign * HUGE_VAL : sign * 0.0;
  }
  return value;
}

}  // namespace

Scanned<int> ScanInteger(std::string_view text) {
  const std::size_t start = SkipBlanks(text, 0);
  const char first = start < text.size() ? text[start] : '\0';
  std::size_t i = start;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  const std::size_t digitsEnd = SkipDigits(text, i);
  // Saturating at 2^32, already past any int, means no digit run can overflow before the clamp.
  // "-99999999999" reads as INT_MIN.
  constexpr std::int64_t kBeyond = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (std::size_t d = i; d < digitsEnd; ++d) {
    magnitude = std::min(kBeyond, magnitude * 10 + (text[d] - '0'));
  }
  const std::size_t end = digitsEnd > i ? digitsEnd : start;
  std::int64_t value = negative ? -magnitude : magnitude;
  value = std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max());
  Scanned<int> scanned{true, static_cast<int>(value)};
  // Empty or blank text, "-0" and "+0" all give 0 without a leading '0' and are rejected; "007" is
  // accepted.
  if (value == 0 && first != '0') {
    scanned.ok = false;
  }
  if (!OnlyBlanksFrom(text, end)) {
    scanned.ok = false;
  }
  return scanned;
}

Scanned<double> ScanNumber(std::string_view text) {
  const std::size_t start = SkipBlanks(text, 0);
  const char first = start < text.size() ? text[start] : '\0';
  const std::size_t end = NumberEnd(text, start);
  Scanned<double> scanned{true, end > start ? ReadDouble(text.substr(start, end - start)) : 0.0};
  if (scanned.value == 0.0 && first != '0') {
    scanned.ok = false;
  }
  if (!OnlyBlanksFrom(text, end)) {
    scanned.ok = false;
  }
  return scanned;
}

std::string_view FirstCharacters(std::string_view text, int count) {
  std::size_t i = 0;
  for (int n = 0; n < count && i < text.size(); ++n) {
    ++i;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte "é" counts as one of
    // `count` and is never split.
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
      ++i;  // continuation bytes belong to the character before
    }
  }
  return text.substr(0, i);
}

int CharacterCount(std::string_view text) {
  int count = 0;
  for (char c : text) {
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

float ToSingle(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and the next power of two: the rounding edge.
  constexpr double kOverflowEdge = kMax + 0x1p103;
  // Doubles at or past the edge round to infinity in float, and those between float max and the
  // edge round down to float max. Both cases are settled here, since a plain cast beyond float's
  // range is undefined.
  if (std::isfinite(value) && std::fabs(value) >= kOverflowEdge) {
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  }
  if (std::isfinite(value) && std::fabs(value) > kMax) {
    return value > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
  }
  return static_cast<float>(value);
}

std::string FormatNumber(double value) {
  return FormatGeneral(value, 6);
}

std::string FormatMessage(std::string_view text, std::string_view arg1, std::string_view arg2) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' followed by anything else, or at the very end, is copied as is; substituted text is
    // not scanned again.
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? arg1 : arg2;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace quillon
