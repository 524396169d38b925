#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "control/panel_core.h"
#include "support/fake_controller.h"
#include "support/fake_serial_port.h"
#include "support/panel_driver.h"
#include "support/recording_panel_host.h"

namespace quillon::testing {

// A panel core over an in-memory port, a scripted controller and a recording host.
// Start() leaves it as the window does (start-up values applied, COM1 open, with
// echo unless asked otherwise) with nothing on the line yet.
class FakePanel {
 public:
  FakePanel() {
    state().link.SetSleeper([this](std::chrono::milliseconds d) { pauses.push_back(d); });
  }

  bool Start(int echoEnabled = 1) {
    state().link.linkOk = 1;
    if (!core.OpenPort("COM1", 9600, echoEnabled)) {
      return false;
    }
    state().ApplyStartupValues();
    port.written.clear();
    port.ClearLog();
    host.log.clear();
    host.refreshes = 0;
    return true;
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

  // What went down the line since the last call.
  std::string Sent() {
    std::string sent = port.written;
    port.written.clear();
    return sent;
  }

  FakeSerialPort port;
  RecordingPanelHost host;
  PanelCore core{port, host};
  FakeController controller{port};
  PanelDriver drive{core, host};
  std::vector<std::chrono::milliseconds> pauses;
};

class PanelFixture : public ::testing::Test, public FakePanel {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
};

}  // namespace quillon::testing
