// quillon: the command line, the headless panel and its network service, linked
// against QtCore and QtNetwork only; the window is the sibling quillon-panel.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_app.h"
#include "app/panel_exec.h"

int main(int argc, char** argv) {
  // A line that goes away must show as a failed write, never end the process.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  const quillon::CommandLine line = quillon::ParseCommandLine(args);
  char* program = argc > 0 ? argv[0] : const_cast<char*>("quillon");
  if (!line.error.empty()) {
    std::fprintf(stderr, "quillon: %s\n%s", line.error.c_str(),
                 quillon::UsageText(program).c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(quillon::UsageText(program).c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::puts(quillon::VersionText().c_str());
    return 0;
  }
  if (line.headless) {
    return quillon::RunHeadless(program, line);
  }
  std::string error;
  quillon::ExecPanelProgram(argv, &error);
  std::fprintf(stderr, "quillon: %s\n", error.c_str());
  return 1;
}
