// The life of the pseudo-terminal: clients that come and go, a line that closes,
// start and stop.
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "sim/sim_fixture.h"

namespace qm4sim::test {
namespace {

using LineTest = SimFixture;

TEST_F(LineTest, CloseLine_ClientSeesHangupAndCannotWrite) {
  sim_->CloseLine();
  EXPECT_TRUE(client_->WaitForHangup());
  errno = 0;
  EXPECT_EQ(::write(client_->fd(), "A", 1), -1);
  EXPECT_EQ(errno, EIO);
  sim_->CloseLine();  // again: nothing left to close
  sim_->Stop();
}

TEST_F(LineTest, CloseLineWhileSlow_DoesNotWaitOutTheDelay) {
  sim_->SetFaults({.slowMs = 60000});
  ASSERT_TRUE(client_->Write("A"));
  ASSERT_TRUE(WaitUntil([&] { return sim_->BytesReceived() == 1; }));
  sim_->CloseLine();
  EXPECT_TRUE(client_->WaitForHangup());
}

TEST_F(LineTest, CloseAfterBytes_ClosesOnceThatManyMoreArrived) {
  ASSERT_EQ(client_->Exchange("Bf", 6), "BfS025");
  sim_->SetFaults({.closeAfterBytes = 3});
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
  EXPECT_EQ(sim_->faults().closeAfterBytes, 1);
  ASSERT_TRUE(client_->Write("B"));
  EXPECT_TRUE(client_->WaitForHangup());
  EXPECT_EQ(sim_->BytesReceived(), 5u);
  EXPECT_EQ(sim_->faults().closeAfterBytes, -1);
}

TEST_F(LineTest, CloseAfterZeroBytes_ClosesAtOnce) {
  sim_->SetFaults({.closeAfterBytes = 0});
  EXPECT_TRUE(client_->WaitForHangup());
}

TEST_F(LineTest, ClientClosesAndReopens_LineStillAnswers) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback) << round;
    client_->Close();
    client_ = std::make_unique<PtyClient>(sim_->DevicePath());
    ASSERT_TRUE(client_->IsOpen()) << round;
  }
  EXPECT_EQ(client_->Exchange("Bf", 6), std::string("Bf") + kTiltFeedback);
}

TEST_F(LineTest, ClientGoneMidReply_NextClientFindsRestThenTalks) {
  ASSERT_TRUE(client_->Write("A?000"));
  client_->Close();
  client_ = std::make_unique<PtyClient>(sim_->DevicePath());
  // Like a UART's receive buffer, the line keeps what nobody read.
  const std::string stale = std::string("A?000") + kDefaultLimitsReply;
  EXPECT_EQ(client_->Exchange("Af", stale.size() + 6), stale + "Af" + kPanFeedback);
}

TEST_F(LineTest, FreshClientWithoutOwnSettings_LineIsAlreadyRaw) {
  client_->Close();
  PtyClient plain(sim_->DevicePath(), /*makeRaw=*/false);
  ASSERT_TRUE(plain.IsOpen());
  termios settings{};
  ASSERT_EQ(::tcgetattr(plain.fd(), &settings), 0);
  EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IXON), 0u);
  // Line ends pass untranslated both ways and are never echoed twice.
  EXPECT_EQ(plain.Exchange("\r\n\x03", 3), "\r\n\x03");
  EXPECT_EQ(plain.Exchange("Af", 6), std::string("Af") + kPanFeedback);
  EXPECT_EQ(sim_->BytesReceived(), 5u);
}

TEST_F(LineTest, Device_ClientCanTakeExclusiveLock) {
  EXPECT_EQ(::flock(client_->fd(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

TEST_F(LineTest, StartWhileRunning_Refused) {
  std::string error;
  EXPECT_FALSE(sim_->Start(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

TEST_F(LineTest, StartAfterCloseLine_OpensNewWorkingDevice) {
  sim_->CloseLine();
  ASSERT_TRUE(client_->WaitForHangup());
  ASSERT_TRUE(sim_->Start());
  client_ = std::make_unique<PtyClient>(sim_->DevicePath());
  ASSERT_TRUE(client_->IsOpen());
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

TEST_F(LineTest, Stop_ClosesLineAndCanBeRepeated) {
  sim_->Stop();
  EXPECT_TRUE(client_->WaitForHangup());
  sim_->Stop();
  sim_->CloseLine();
}

TEST(LineNotStarted, CloseAndStopBeforeStart_AreHarmless) {
  Positioner sim;
  sim.CloseLine();
  sim.Stop();
  EXPECT_TRUE(sim.DevicePath().empty());
  EXPECT_EQ(sim.AxisCount(1), 25);
}

TEST(LineNotStarted, CloseAfterZeroSetBeforeStart_ClosesAsSoonAsStarted) {
  Positioner sim;
  sim.SetFaults({.closeAfterBytes = 0});
  ASSERT_TRUE(sim.Start());
  PtyClient client(sim.DevicePath());
  // Gone before the open, or hung up right after it.
  EXPECT_TRUE(!client.IsOpen() || client.WaitForHangup());
  EXPECT_EQ(sim.faults().closeAfterBytes, -1);
}

}  // namespace
}  // namespace qm4sim::test
