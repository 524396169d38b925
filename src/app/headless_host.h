#pragma once

#include <QTimer>
#include <array>
#include <string>
#include <vector>

#include "control/panel_core.h"
#include "control/panel_host.h"
#include "link/serial_port.h"
#include "remote/panel_remote.h"
#include "ui/memory_controls.h"
#include "ui/panel_timer.h"

namespace quillon {

// The panel with no window, on QCoreApplication: the operations, the data exchange
// and its validation run over controls held in memory. Every message the window
// would show in a box is one line on standard error, never waited on. COM1 is
// opened at 9600 baud with echo, the port dialog's construction values, and tried
// again every 2 s while it cannot be opened; once open, the line's watch runs as
// in the window.
class HeadlessHost : public PanelHost, public remote::PanelHands {
 public:
  static constexpr int kReopenPeriodMs = 2000;

  // `devicePath` is what COM1 opens, for the log.
  HeadlessHost(SerialPort& port, std::string devicePath);
  ~HeadlessHost() override;

  // What the window does before it first shows: construction values, start-up
  // values, the speed bars at 10; then the port.
  void Start();
  // Stops both axes if either may be moving, then closes the port.
  void Shutdown();

  const MemoryControls& controls() const { return controls_; }

  // remote::PanelHands.
  PanelCore& Core() override { return core_; }
  void Type(int controlId, const std::string& text) override;
  void Click(int controlId) override;
  bool LineReady() override;

  // PanelHost.
  bool UpdateData(bool toFields) override;
  void ShowMessage(const std::string& text) override;
  void Beep() override {}
  int SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  int GetScrollPos(AxisId axis) override;
  void SetScrollPos(AxisId axis, int pos) override;
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void LineStateChanged() override;

 private:
  void TryOpen();

  SerialPort& port_;
  std::string devicePath_;
  MemoryControls controls_;
  PanelCore core_;
  PanelTimer tick_;
  QTimer reopen_;
  QTimer watch_;
  std::array<int, 2> scroll_{};
  bool opened_ = false;
  bool shutDown_ = false;
  // While the port will not open, an attempt is logged only when it fails differently.
  std::vector<std::string>* openMessages_ = nullptr;
  std::vector<std::string> lastOpenFailure_;
  bool lineLost_ = false;
};

}  // namespace quillon
