#pragma once

#include "app/command_line.h"

namespace quillon {

// `quillon --headless`: the panel with no window and the network service, on
// QCoreApplication (no display, no X or GL library). SIGINT or SIGTERM stops both
// axes if either moves, closes the port and ends with status 0.
int RunHeadless(char* program, const CommandLine& line);

}  // namespace quillon
