#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "control/panel_core.h"
#include "support/fake_controller.h"
#include "support/fake_serial_port.h"
#include "support/recording_panel_host.h"

namespace quillon::testing {

// A started panel (start-up values applied, COM1 open with echo) over an in-memory
// port, a scripted controller and a recording host; nothing on the line yet.
class PanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    state().link.SetSleeper([this](std::chrono::milliseconds d) { pauses.push_back(d); });
    state().link.linkOk = 1;
    ASSERT_TRUE(core.OpenPort("COM1", 9600, 1));
    state().ApplyStartupValues();
    port.written.clear();
    port.ClearLog();
    host.log.clear();
    host.refreshes = 0;
  }

  PanelState& state() { return core.state(); }
  AxisState& pan() { return core.state().pan; }
  AxisState& tilt() { return core.state().tilt; }

  // Both controllers report limits 025/990 and a count of 507 (180 degrees).
  void AnswerEverything() {
    for (int node : {1, 2}) {
      controller.limitsReply[node] = FakeController::Limits("025", "990", "025", "990");
      controller.feedbackReply[node] = "S507";
    }
  }

  FakeSerialPort port;
  RecordingPanelHost host;
  PanelCore core{port, host};
  FakeController controller{port};
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace quillon::testing
