// quillon-panel: the window. `quillon` execs it with its own arguments.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/panel_app.h"

int main(int argc, char** argv) {
  // A line that goes away must show as a failed write, never end the process.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  const quillon::CommandLine line = quillon::ParseCommandLine(args);
  if (!line.error.empty() || line.headless) {
    std::fprintf(stderr, "quillon: %s\n",
                 line.headless ? "--headless runs without a window: start quillon itself"
                               : line.error.c_str());
    return 2;
  }
  // Qt sees only the program name: every option above is ours.
  int qtArgc = 1;
  quillon::CPanelApp app(qtArgc, argv);
  return app.InitInstance(line);
}
