#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "control/panel_core.h"
#include "link/posix_serial_port.h"
#include "sim/positioner.h"
#include "support/panel_driver.h"
#include "support/recording_panel_host.h"
#include "support/trail_settling_port.h"

namespace quillon::testing {

// The panel core on a real pseudo-terminal, talking to the simulated positioner.
// The simulator runs on a manual clock that each tick moves on by 100 ms, so motion
// is deterministic however fast the test runs. Set `options` before Start(). The
// link waits as the line thread's does, on the device and on a stop's interrupt (never
// requested here), so what these tests see on the line is what the programs send.
class SimPanel {
 public:
  SimPanel() { state().link.SetInterrupt(&interrupt); }
  ~SimPanel() { state().link.SetInterrupt(nullptr); }
  SimPanel(const SimPanel&) = delete;
  SimPanel& operator=(const SimPanel&) = delete;

  // Starts the simulator and opens COM1 on it as the window does, start-up values
  // applied; false (with a test failure saying why) when either fails.
  bool Start() {
    options.clock = clock;
    sim = std::make_unique<qm4sim::Positioner>(options);
    std::string error;
    if (!sim->Start(&error)) {
      ADD_FAILURE() << "the simulator did not start: " << error;
      return false;
    }
    // Behind a stable link when there is one, as an operator names a USB adapter.
    const std::string device = options.linkPath.empty() ? sim->DevicePath() : options.linkPath;
    posixPort.SetDevices({{"COM1", device}, {"COM2", device}});
    state().link.linkOk = 1;
    if (!core.OpenPort("COM1", 9600, options.echo ? 1 : 0)) {
      ADD_FAILURE() << "COM1 did not open on " << sim->DevicePath();
      return false;
    }
    state().ApplyStartupValues();
    host.log.clear();
    return true;
  }

  void Stop() {
    port.Close();
    if (sim) {
      sim->Stop();
    }
  }

  PanelState& state() { return core.state(); }
  AxisState& pan() { return core.state().pan; }
  AxisState& tilt() { return core.state().tilt; }

  // Frames the simulator logged since the last call, as text, after waiting for at
  // least `expected` of them (the simulator logs on its own thread).
  std::vector<std::string> NewFrames(std::size_t expected = 0) {
    sim->WaitForFrames(seen_ + expected, std::chrono::seconds(5));
    std::vector<std::string> out;
    for (const qm4sim::Frame& frame : sim->FramesSince(seen_)) {
      out.push_back(frame.bytes);
    }
    seen_ += out.size();
    return out;
  }

  // Lets the simulated axes brake to a standstill after their last command.
  void Settle() { clock->Advance(5.0); }

  qm4sim::Options options;
  std::shared_ptr<qm4sim::ManualClock> clock = std::make_shared<qm4sim::ManualClock>();
  std::unique_ptr<qm4sim::Positioner> sim;
  PosixSerialPort posixPort;
  TrailSettlingPort port{posixPort};
  RecordingPanelHost host;
  PanelCore core{port, host};
  PanelDriver drive{core, host, [this] { clock->Advance(0.1); }};
  LineInterrupt interrupt;

 private:
  std::size_t seen_ = 0;
};

class SimPanelFixture : public ::testing::Test, public SimPanel {
 protected:
  void SetUp() override {
    ConfigureSimulator(options);
    ASSERT_TRUE(Start());
  }

  void TearDown() override { Stop(); }

  // Fixtures override this to set limits, positions, echo and pacing before the start.
  virtual void ConfigureSimulator(qm4sim::Options& /*options*/) {}
};

}  // namespace quillon::testing
