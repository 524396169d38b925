#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/panel_core.h"
#include "link/posix_serial_port.h"
#include "sim/positioner.h"
#include "support/recording_panel_host.h"

namespace quillon::testing {

// A started panel on a real pseudo-terminal, talking to the simulated positioner.
// The simulator runs on a manual clock: each fired tick advances it 100 ms, so
// motion is deterministic however fast the test runs.
class SimPanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    options.clock = clock;
    ConfigureSimulator(options);
    sim = std::make_unique<qm4sim::Positioner>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    port.SetDevices({{"COM1", sim->DevicePath()}, {"COM2", sim->DevicePath()}});
    core.state().link.linkOk = 1;
    ASSERT_TRUE(core.OpenPort("COM1", 9600, options.echo ? 1 : 0));
    core.state().ApplyStartupValues();
    host.log.clear();
  }

  void TearDown() override {
    port.Close();
    sim.reset();
  }

  // Fixtures override this to set limits, positions and echo before the start.
  virtual void ConfigureSimulator(qm4sim::Options& /*options*/) {}

  PanelState& state() { return core.state(); }
  AxisState& pan() { return core.state().pan; }
  AxisState& tilt() { return core.state().tilt; }

  // Fires the periodic timer as the window would, only while it is armed.
  void Tick() {
    clock->Advance(0.1);
    if (host.timerArmed)
      core.OnTick(1);
  }

  // Frames the simulator logged since the last call, as text, after waiting for at
  // least `expected` of them (the simulator logs on its own thread).
  std::vector<std::string> NewFrames(std::size_t expected = 0) {
    sim->WaitForFrames(seen_ + expected, std::chrono::seconds(5));
    std::vector<std::string> out;
    const std::vector<qm4sim::Frame> frames = sim->Frames();
    for (std::size_t i = seen_; i < frames.size(); ++i)
      out.push_back(frames[i].bytes);
    seen_ = frames.size();
    return out;
  }

  std::shared_ptr<qm4sim::ManualClock> clock = std::make_shared<qm4sim::ManualClock>();
  qm4sim::Options options;
  std::unique_ptr<qm4sim::Positioner> sim;
  PosixSerialPort port;
  RecordingPanelHost host;
  PanelCore core{port, host};

 private:
  std::size_t seen_ = 0;
};

}  // namespace quillon::testing
