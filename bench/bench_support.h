#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "control/panel_core.h"
#include "control/panel_host.h"
#include "link/posix_serial_port.h"
#include "sim/positioner.h"

namespace quillon::bench {

// A window that shows nothing; its timer only records when it was last armed, so a
// benchmark can fire ticks the way the window's timer would.
class BenchHost : public PanelHost {
 public:
  void ShowMessage(const std::string& text) override {
    ++messages;
    lastMessage = text;
  }
  void Beep() override {}
  bool UpdateData(bool) override { return true; }
  int SetTimer(int id, int) override {
    armed = true;
    armedAt = std::chrono::steady_clock::now();
    return id;
  }
  void KillTimer(int id) override {
    if (id == 1)
      armed = false;
  }
  int GetScrollPos(AxisId) override { return 10; }
  void SetScrollPos(AxisId, int) override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}

  bool armed = false;
  std::chrono::steady_clock::time_point armedAt{};
  int messages = 0;
  std::string lastMessage;
};

// A panel opened on a freshly started simulator.
struct SimPanel {
  explicit SimPanel(qm4sim::Options options = {}) : sim(std::move(options)) {
    std::string error;
    if (!sim.Start(&error))
      throw std::runtime_error("simulator: " + error);
    port.SetDevices({{"COM1", sim.DevicePath()}});
    core.state().link.linkOk = 1;
    if (!core.OpenPort("COM1", 9600, 1))
      throw std::runtime_error("cannot open the simulator");
    core.state().ApplyStartupValues();
  }

  qm4sim::Positioner sim;
  PosixSerialPort port;
  BenchHost host;
  PanelCore core{port, host};
};

}  // namespace quillon::bench
