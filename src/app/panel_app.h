#pragma once

#include <QApplication>
#include <memory>

#include "app/command_line.h"

namespace qm4sim {
class Positioner;
}

namespace quillon {

class CPanelDlg;
class SignalWatch;
class TestDriver;

// A logout, kill or Ctrl+C (SIGHUP, SIGTERM, SIGINT) ends the window as closing it
// does, for as long as the watch returned lives.
std::unique_ptr<SignalWatch> EndOnSignals(CPanelDlg& panel);

// The application object: runs the control panel modally; the process ends when
// the panel closes.
class CPanelApp : public QApplication {
 public:
  CPanelApp(int& argc, char** argv);
  ~CPanelApp() override;

  // Creates the panel and runs it; returns the process's exit status.
  int InitInstance(const CommandLine& line);

 private:
  std::unique_ptr<qm4sim::Positioner> simulator_;
  std::unique_ptr<TestDriver> driver_;
};

}  // namespace quillon
