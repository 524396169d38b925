// The service while a controller is silent and clients poll: a stop is answered at once,
// every reply goes to the command it answers, and a reading that cannot be had is
// answered as failed within a client's own time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "integration/panel/line_rig.h"
#include "panel/panel_exchange.h"
#include "remote/line_runner.h"
#include "remote/rotctl_server.h"
#include "support/sim_options.h"
#include "support/socket_client.h"

namespace quillon::remote {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillon::testing::Client;
using quillon::testing::LineRig;
using quillon::testing::MidTravel;

// Splits what a client received into one answer per command, knowing what it sent:
// a reading is two angle lines or one RPRT, anything else one RPRT.
std::vector<std::string> Answers(const std::string& received, const std::vector<char>& sent) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = received.find('\n', at)) != std::string::npos;
       at = end + 1) {
    lines.push_back(received.substr(at, end - at));
  }
  std::vector<std::string> answers;
  std::size_t i = 0;
  for (char command : sent) {
    if (i >= lines.size()) {
      break;
    }
    if (command == 'p' && lines[i].rfind("RPRT", 0) != 0 && i + 1 < lines.size()) {
      answers.push_back(lines[i] + "|" + lines[i + 1]);
      i += 2;
    } else {
      answers.push_back(lines[i++]);
    }
  }
  return answers;
}

class SilentServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.Start());
    RemoteSettings settings;
    settings.info = "QM-4 under test";
    runner = std::make_unique<LineRunner>(*rig.line, &rig.context, settings);
    server = std::make_unique<RotctlServer>(*runner);
    QString error;
    ASSERT_TRUE(server->Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    // Both axes read once; then pan's controller falls silent.
    rig.Click(kPanTraits.controls.feedbackButton);
    rig.Click(kTiltTraits.controls.feedbackButton);
    ASSERT_TRUE(rig.probe->Settle());
    qm4sim::Faults deaf;
    deaf.faultNode = 1;
    deaf.silent = true;
    rig.sim.SetFaults(deaf);
    // The readings taken are fresh for a tick; past that a reading needs the line.
    const Clock::time_point read = Clock::now();
    quillon::testing::WaitFor([&] { return Clock::now() - read > 2 * kFreshReading; });
  }

  void TearDown() override {
    server.reset();
    runner.reset();
    rig.Stop();
  }

  LineRig rig{MidTravel()};
  std::unique_ptr<LineRunner> runner;
  std::unique_ptr<RotctlServer> server;
};

TEST_F(SilentServiceTest, StopIsAnsweredAtOnceAndNoReplyShifts) {
  std::vector<std::unique_ptr<Client>> pollers;
  std::vector<std::vector<char>> sent(3);
  for (int i = 0; i < 3; ++i) {
    pollers.push_back(std::make_unique<Client>(server->Port()));
  }
  // Each poller asks again as soon as it has its answer, for a few seconds.
  const auto until = Clock::now() + 6s;
  std::vector<std::size_t> answered(3, 0);
  for (int i = 0; i < 3; ++i) {
    pollers[i]->Send("p\n");
    sent[i].push_back('p');
  }
  Client stopper(server->Port());
  ASSERT_TRUE(stopper.WaitConnected());
  bool stopSent = false;
  Clock::time_point stopAsked{};
  Clock::duration stopTook{};
  while (Clock::now() < until) {
    quillon::testing::WaitFor([] { return false; }, 20);
    for (int i = 0; i < 3; ++i) {
      pollers[i]->received.append(pollers[i]->socket.readAll());
      const std::size_t now = Answers(pollers[i]->received.toStdString(), sent[i]).size();
      if (now > answered[i]) {
        answered[i] = now;
        pollers[i]->Send("p\n");
        sent[i].push_back('p');
      }
    }
    if (!stopSent && Clock::now() > until - 4s) {
      stopSent = true;
      stopAsked = Clock::now();
      stopper.Send("S\n");
    }
    if (stopSent && stopTook == Clock::duration{} && stopper.socket.bytesAvailable() > 0) {
      stopTook = Clock::now() - stopAsked;
    }
  }
  EXPECT_EQ(stopper.Receive(1), "RPRT 0\n");
  EXPECT_GT(stopTook, Clock::duration{});
  EXPECT_LT(stopTook, 1500ms) << "not held behind the polls of the silent controller";
  for (int i = 0; i < 3; ++i) {
    pollers[i]->Receive(static_cast<int>(answered[i]));
    const std::vector<std::string> answers = Answers(pollers[i]->received.toStdString(), sent[i]);
    ASSERT_GE(answers.size(), 2u);
    for (const std::string& a : answers) {
      EXPECT_EQ(a, "RPRT -6") << "pan is silent: no reading, and nothing but a reading's answer";
    }
  }
}

TEST_F(SilentServiceTest, PipelinedCommandsKeepTheirAnswers) {
  Client client(server->Port());
  ASSERT_TRUE(client.WaitConnected());
  const Clock::time_point asked = Clock::now();
  client.Send("p\nS\n_\n");
  const std::string received = client.Receive(3);
  EXPECT_LT(Clock::now() - asked, 2500ms) << "a reading that fails is answered within 2.5 s";
  EXPECT_EQ(Answers(received, {'p', 'S', '_'}),
            (std::vector<std::string>{"RPRT -6", "RPRT 0", "QM-4 under test"}));
}

}  // namespace
}  // namespace quillon::remote
