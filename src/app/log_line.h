#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace quillon {

// One log line: local time to the millisecond, then the text with its line breaks
// folded into single spaces, so every message stays one line in a journal.
std::string FormatLogLine(std::string_view text, std::timespec when);

// Writes one log line to standard error with a single write; never waits on a reader.
void LogLine(std::string_view text);

}  // namespace quillon
