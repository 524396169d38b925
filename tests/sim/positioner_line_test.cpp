// The life of the pseudo-terminal: clients that come and go, a line that closes,
// start and stop.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "sim/sim_fixture.h"

namespace qm4sim::test {
namespace {

using LineTest = SimFixture;

// After CloseLine the client is hung up and a write fails with EIO. A second CloseLine and a
// following Stop must both return quietly.
TEST_F(LineTest, CloseLine_ClientSeesHangupAndCannotWrite) {
  sim_->CloseLine();
  EXPECT_TRUE(client_->WaitForHangup());
  errno = 0;
  EXPECT_EQ(::write(client_->fd(), "A", 1), -1);
  EXPECT_EQ(errno, EIO);
  sim_->CloseLine();  // again: nothing left to close
  sim_->Stop();
}

// A 60 s delay is pending on the echo of "A", yet CloseLine still hangs up within the test's wait.
TEST_F(LineTest, CloseLineWhileSlow_DoesNotWaitOutTheDelay) {
  sim_->SetFaults({.slowMs = 60000});
  ASSERT_TRUE(client_->Write("A"));
  ASSERT_TRUE(WaitUntil([&] { return sim_->BytesReceived() == 1; }));
  sim_->CloseLine();
  EXPECT_TRUE(client_->WaitForHangup());
}

// The count starts when the fault is set. After "Bf" it is set to 3, and "Af" brings it down to 1
// while still being answered. The next byte "B" closes the line with 5 bytes received in all, and
// the counter then reads -1.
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

// A count of zero closes the line without waiting for any byte.
TEST_F(LineTest, CloseAfterZeroBytes_ClosesAtOnce) {
  sim_->SetFaults({.closeAfterBytes = 0});
  EXPECT_TRUE(client_->WaitForHangup());
}

// Three rounds of closing and reopening the same device path, each of which must still be
// answered. Tilt answers afterwards too.
TEST_F(LineTest, ClientClosesAndReopens_LineStillAnswers) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback) << round;
    client_->Close();
    client_ = std::make_unique<PtyClient>(sim_->DevicePath());
    ASSERT_TRUE(client_->IsOpen()) << round;
  }
  EXPECT_EQ(client_->Exchange("Bf", 6), std::string("Bf") + kTiltFeedback);
}

// The client closes before reading the echo and limits reply to "A?000". The new client reads that
// stale output first, then the answer to its own request.
TEST_F(LineTest, ClientGoneMidReply_NextClientFindsRestThenTalks) {
  ASSERT_TRUE(client_->Write("A?000"));
  client_->Close();
  client_ = std::make_unique<PtyClient>(sim_->DevicePath());
  // Like a UART's receive buffer, the line keeps what nobody read.
  const std::string stale = std::string("A?000") + kDefaultLimitsReply;
  EXPECT_EQ(client_->Exchange("Af", stale.size() + 6), stale + "Af" + kPanFeedback);
}

// With makeRaw false, the client relies only on the simulator's settings: no local echo, canonical
// mode, signals, output processing, CR/NL translation or flow control.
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
  EXPECT_EQ(plain.Exchange("A\rA\nA\x03", 6), "A\rA\nA\x03");
  EXPECT_EQ(plain.Exchange("Af", 6), std::string("Af") + kPanFeedback);
  // Eight bytes: the six of the control-character exchange and "Af".
  EXPECT_EQ(sim_->BytesReceived(), 8u);
}

// A nonblocking exclusive flock succeeds, and the line still answers while it is held.
TEST_F(LineTest, Device_ClientCanTakeExclusiveLock) {
  EXPECT_EQ(::flock(client_->fd(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

// Start on a running simulator fails with an error message and leaves the line answering.
TEST_F(LineTest, StartWhileRunning_Refused) {
  std::string error;
  EXPECT_FALSE(sim_->Start(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

// After CloseLine, Start opens a fresh device, so the client reopens by the new DevicePath.
TEST_F(LineTest, StartAfterCloseLine_OpensNewWorkingDevice) {
  sim_->CloseLine();
  ASSERT_TRUE(client_->WaitForHangup());
  ASSERT_TRUE(sim_->Start());
  client_ = std::make_unique<PtyClient>(sim_->DevicePath());
  ASSERT_TRUE(client_->IsOpen());
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

// Stop hangs up the client. Repeating Stop or calling CloseLine afterwards is harmless.
TEST_F(LineTest, Stop_ClosesLineAndCanBeRepeated) {
  sim_->Stop();
  EXPECT_TRUE(client_->WaitForHangup());
  sim_->Stop();
  sim_->CloseLine();
}

// Before Start there is no device path, yet the axis already has its starting state. Count 508 is
// the midpoint of the limits 25 and 990, 507.5, rounded up.
TEST(LineNotStarted, CloseAndStopBeforeStart_AreHarmless) {
  Positioner sim;
  sim.CloseLine();
  sim.Stop();
  EXPECT_TRUE(sim.DevicePath().empty());
  EXPECT_EQ(sim.AxisCount(1), 508);  // mid-travel
}

// A zero closeAfterBytes set before Start fires as soon as the line exists, then resets to -1.
TEST(LineNotStarted, CloseAfterZeroSetBeforeStart_ClosesAsSoonAsStarted) {
  Positioner sim;
  sim.SetFaults({.closeAfterBytes = 0});
  ASSERT_TRUE(sim.Start());
  PtyClient client(sim.DevicePath());
  // Gone before the open, or hung up right after it.
  EXPECT_TRUE(!client.IsOpen() || client.WaitForHangup());
  EXPECT_EQ(sim.faults().closeAfterBytes, -1);
}

// ---- the device link, unplug and plug ---------------------------------------

// A simulator whose link lives in a directory of the test's own.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place and creates a directory for this test alone. The link
    // inside it does not exist until the simulator makes it.
    char dir[] = "/tmp/qm4sim-link-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    link_ = dir_ + "/ttyQM4";
    options_.linkPath = link_;
    options_.clock = clock_;
  }

  void TearDown() override {
    // The simulator is destroyed first so its own link handling runs before the test removes the
    // link and the directory.
    sim_.reset();
    ::unlink(link_.c_str());
    ::rmdir(dir_.c_str());
  }

  void Start() {
    sim_ = std::make_unique<Positioner>(options_);
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
  }

  bool LinkExists() const {
    // lstat rather than stat, so a link whose target has gone still counts as present.
    struct stat info {};
    return ::lstat(link_.c_str(), &info) == 0;
  }

  std::string LinkTarget() const {
    // readlink does not null-terminate, so the string is built from the returned length. It is
    // empty on failure.
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link_.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
  }

  std::string dir_;
  std::string link_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  Options options_;
  std::unique_ptr<Positioner> sim_;
};

// Unplug hangs up a client opened through the link and removes the link, but leaves axis state
// alone. Plug makes a new device and points the link at it.
TEST_F(LinkTest, UnplugThenPlug_LinkFollowsDeviceAndOldHolderSeesItVanish) {
  Start();
  EXPECT_EQ(LinkTarget(), sim_->DevicePath());
  PtyClient before(link_);
  ASSERT_TRUE(before.IsOpen());
  EXPECT_EQ(before.Exchange("A>010", 5), "A>010");

  sim_->Unplug();
  EXPECT_FALSE(sim_->LineOpen());
  EXPECT_TRUE(before.WaitForHangup());
  errno = 0;
  EXPECT_EQ(::write(before.fd(), "A", 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(LinkExists());

  std::string error;
  ASSERT_TRUE(sim_->Plug(&error)) << error;
  EXPECT_TRUE(sim_->LineOpen());
  EXPECT_EQ(LinkTarget(), sim_->DevicePath());
  // The controllers did not lose power: the axis still runs on its last command.
  EXPECT_TRUE(sim_->AxisMoving(1));
  PtyClient after(link_);
  ASSERT_TRUE(after.IsOpen());
  EXPECT_EQ(after.Exchange("As128", 5), "As128");

  sim_->Stop();
  EXPECT_FALSE(LinkExists());
}

// Plug on a line that is already plugged in fails with a message and leaves the link on the
// current device.
TEST_F(LinkTest, PlugWhilePluggedIn_RefusedAndLinkKept) {
  Start();
  const std::string device = sim_->DevicePath();
  std::string error;
  EXPECT_FALSE(sim_->Plug(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(LinkTarget(), device);
}

// CloseLine leaves the link naming the closed device, and the next Start repoints it.
TEST_F(LinkTest, CloseLine_LeavesLinkNamingTheDeadDevice) {
  Start();
  const std::string device = sim_->DevicePath();
  sim_->CloseLine();
  EXPECT_EQ(LinkTarget(), device);
  ASSERT_TRUE(sim_->Start());
  EXPECT_EQ(LinkTarget(), sim_->DevicePath());
}

// A symlink already at the path is replaced at Start, even though its target does not exist.
TEST_F(LinkTest, StaleLinkAtPath_Replaced) {
  ASSERT_EQ(::symlink("/nonexistent/tty", link_.c_str()), 0);
  Start();
  EXPECT_EQ(LinkTarget(), sim_->DevicePath());
}

// A regular file at the link path makes Start fail with an error naming that path. The file
// survives both the failed start and the simulator's destruction.
TEST_F(LinkTest, FileAtPath_StartRefusedAndFileKept) {
  const int fd = ::open(link_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  sim_ = std::make_unique<Positioner>(options_);
  std::string error;
  EXPECT_FALSE(sim_->Start(&error));
  EXPECT_NE(error.find(link_), std::string::npos) << error;
  EXPECT_FALSE(sim_->LineOpen());
  struct stat info {};
  ASSERT_EQ(::lstat(link_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  sim_.reset();
  EXPECT_TRUE(LinkExists());  // stopping leaves someone else's file alone
}

}  // namespace
}  // namespace qm4sim::test
