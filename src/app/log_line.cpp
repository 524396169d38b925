/*
 * Turns text into one timestamped line on standard error: LogLine reads the wall clock, and
 * FormatLogLine builds the line.
 */
#include "app/log_line.h"

#include <unistd.h>

#include <array>
#include <cstdio>

namespace quillon {

std::string FormatLogLine(std::string_view text, std::timespec when) {
  std::tm local{};
  localtime_r(&when.tv_sec, &local);
  std::array<char, 64> stamp{};
  const std::size_t n = std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H:%M:%S", &local);
  std::array<char, 32> millis{};
  // A tv_nsec of 123456789 gives ".123 ": always three digits, then the space before the text.
  std::snprintf(millis.data(), millis.size(), ".%03ld ", when.tv_nsec / 1000000);
  std::string line(stamp.data(), n);
  line.append(millis.data());
  bool blankPending = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      // A run of blanks becomes one space, and none comes before the text because the stamp ends
      // in a space: " a\n\n b" gives "a b". Trailing blanks are dropped, since a pending space is
      // written only before a later character.
      blankPending = line.back() != ' ';
      continue;
    }
    if (blankPending) {
      line.push_back(' ');
      blankPending = false;
    }
    line.push_back(c);
  }
  line.push_back('\n');
  return line;
}

void LogLine(std::string_view text) {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::string line = FormatLogLine(text, now);
  // One write, so lines from a signal-time stop and the service never mix.
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace quillon
