#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Only the first 31 characters of a box are read as a number.
inline constexpr int kNumberTextLimit = 31;

template <typename T>
struct Scanned {
  bool ok = false;
  T value{};
};

// Number reading of the exchange: blanks and tabs around an optionally signed
// decimal number, nothing else; a result of 0 counts only when the text starts
// with "0" after the blanks. Integers beyond 32 bits read as the nearest limit.
// Independent of the process locale.
Scanned<int> ScanInteger(std::string_view text);
Scanned<double> ScanNumber(std::string_view text);

// The first `count` characters (UTF-8 code points) of `text`.
std::string_view FirstCharacters(std::string_view text, int count);
int CharacterCount(std::string_view text);

// Rounds to single precision the way the stored float field does, without
// undefined behaviour for values beyond its range (they become infinities).
float ToSingle(double value);

// "%.*g" with 6 significant digits, locale-independent.
std::string FormatNumber(double value);

// Substitutes "%1" and "%2" in a message template.
std::string FormatMessage(std::string_view text, std::string_view arg1, std::string_view arg2 = {});

}  // namespace quillon
