#pragma once

#include <string>

namespace quillon {

// printf-style "%<width>.<precision>f" that ignores the process locale: the panel
// must show 5.0 and send the same bytes under any LC_NUMERIC.
std::string FormatFixed(double value, int width, int precision);

// "%.*g": up to `significant` significant digits, locale-independent.
std::string FormatGeneral(double value, int significant);

}  // namespace quillon
