#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "panel/line_panel.h"

namespace quillon {

class SignalWatch;

// The panel with no window, on QCoreApplication: a client of the panel on its line
// thread that logs what the window would show. Every message the window would show in
// a box is one line on standard error, never waited on. COM1 is opened at 9600 baud
// with echo, the port dialog's construction values, and tried again every 2 s while it
// cannot be opened; once open, the line's watch runs as in the window. Both axes are
// stopped as soon as the line opens, and again whenever it comes back.
class HeadlessHost : public PanelListener {
 public:
  static constexpr int kReopenPeriodMs = 2000;

  // `devicePath` is what COM1 opens, for the log.
  HeadlessHost(LinePanel& panel, std::string devicePath);
  ~HeadlessHost() override;

  // What the window does before it first shows: construction values, start-up
  // values, the speed bars at 10; then the port.
  void Start();
  // Stops both axes if either may be moving, then closes the port; `done` runs once
  // that is over. Goes before anything the panel had queued.
  void Shutdown(std::function<void()> done);
  // Any of the `watched` signals shuts the panel down as Shutdown() does, then runs `done`.
  void EndOnSignals(std::initializer_list<int> watched, std::function<void()> done);

  // PanelListener.
  void OnView(const PanelView& view) override;
  void OnMessage(const std::string& text) override;

 private:
  void TryOpen();

  QObject context_;
  PanelClient client_;
  std::string devicePath_;
  QTimer reopen_;
  bool shutDown_ = false;
  // While the port will not open, an attempt is logged only when it fails differently.
  std::vector<std::string> lastOpenFailure_;
  bool lineLost_ = false;
  std::unique_ptr<SignalWatch> endSignals_;
};

}  // namespace quillon
