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
  const char* program = argc > 0 ? argv[0] : "quillon";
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
  // Qt sees only the program name: every option above is ours.
  int qtArgc = 1;
  quillon::CPanelApp app(qtArgc, argv);
  return app.InitInstance(line);
}
