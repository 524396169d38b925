// Many clients polling at once on the headless panel: one read of both axes answers
// every get_pos that finds it fresh, so line traffic does not grow with the clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/headless_host.h"
#include "panel/line_side.h"
#include "remote/line_runner.h"
#include "remote/rotctl_server.h"
#include "support/core_application.h"
#include "support/fake_controller.h"
#include "support/fake_serial_port.h"
#include "support/socket_client.h"

namespace quillon::remote {
namespace {

using quillon::testing::Client;
using quillon::testing::FakeController;
using quillon::testing::FakeSerialPort;
using quillon::testing::WaitFor;
using Clock = std::chrono::steady_clock;

class FanInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quillon::testing::EnsureCoreApplication(); }

  void SetUp() override {
    for (int node : {1, 2}) {
      controller.limitsReply[node] = FakeController::Limits("025", "990", "025", "990");
      controller.feedbackReply[node] = "S507";
    }
    panel.Call([this](LineSide& side) {
      side.core().state().link.SetSleeper([](std::chrono::milliseconds) {});
      state = &side.core().state();
    });
    host.Start();
    // Time stands still at the latest reading until a test moves it on by `later`:
    // the test decides what is fresh, however slowly the machine runs it. Asked on
    // the line thread, between the test's polls.
    runner.remote().SetClock([this] {
      const Clock::time_point readAt = state->tilt.positionReadAt;
      if (readAt != latest) {
        latest = readAt;
        later = std::chrono::milliseconds(0);
      }
      if (latest == Clock::time_point{} || state->pan.positionReadAt == Clock::time_point{}) {
        return Clock::now();
      }
      // From the older of the two readings, however long the other took to read.
      return std::min(state->pan.positionReadAt, latest) + later;
    });
    QString error;
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
  }

  // Every client asks once; all answers are in when this returns.
  void PollAll(std::vector<std::unique_ptr<Client>>& clients) {
    for (auto& c : clients) {
      c->received.clear();
      c->Send("p\n");
    }
    for (auto& c : clients) {
      EXPECT_EQ(c->Receive(2), "180.00\n180.00\n");
    }
  }

  int Reads() const {
    int reads = 0;
    for (std::size_t at = 0; (at = port.written.find("Af", at)) != std::string::npos; ++at) {
      ++reads;
    }
    return reads;
  }

  FakeSerialPort port;
  FakeController controller{port};
  LinePanel panel{port};
  HeadlessHost host{panel, "/dev/null"};
  QObject context;
  LineRunner runner{panel, &context, RemoteSettings{}};
  RotctlServer server{runner};
  const PanelState* state = nullptr;
  Clock::time_point latest{};
  std::chrono::milliseconds later{0};
};

TEST_F(FanInTest, OneReadServesEveryClientThatFindsItFresh) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<Client>(server.Port()));
  }
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 10; }));
  // Past the start (which stops both axes and reads them) and its readings' freshness.
  panel.Call([this](LineSide&) {
    port.written.clear();
    latest = state->tilt.positionReadAt;
  });
  later = std::chrono::milliseconds(150);
  PollAll(clients);
  EXPECT_EQ(Reads(), 1);
  EXPECT_EQ(port.written, "AfBf") << "both axes, once";
  later = std::chrono::milliseconds(99);
  PollAll(clients);
  EXPECT_EQ(Reads(), 1);
  later = std::chrono::milliseconds(150);
  PollAll(clients);
  EXPECT_EQ(Reads(), 2) << "a tick on, the readings are read again, once";
}

}  // namespace
}  // namespace quillon::remote
