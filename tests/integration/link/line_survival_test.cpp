// What the line does when the field is unkind: a port that refuses its settings, a
// peer that stops reading, another program's lock file, a device that goes away and
// comes back under the same name.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "integration/link/lock_files.h"
#include "integration/link/pty_pair.h"
#include "link/posix_serial_port.h"
#include "link/serial_link.h"
#include "support/fake_serial_port.h"
#include "support/panel_messages.h"
#include "support/terminal_settings.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::DeadPid;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LockPathIn;
using testing::LockText;
using testing::OtherProcess;
using testing::PtyPair;
using testing::ReadFile;
using testing::RecordingLinkHost;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteLockFile;
using testing::messages::kCommState;
using testing::messages::kOpenFailed;
using testing::messages::kWriteFailed;
using testing::messages::LineLost;
using Clock = std::chrono::steady_clock;

// Room for a loaded machine around a 2 s deadline; the deadline itself is the lower bound.
constexpr double kSlackSeconds = 1.5;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class LineSurvivalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty->ok());
    ASSERT_FALSE(locks.path().empty());
    port.SetLockDirectory(locks.path());
    port.SetDevices({{"COM1", pty->slavePath()}});
    link.SetSleeper([](std::chrono::milliseconds) {});
    link.linkOk = 1;
  }

  std::string LockPath() const { return LockPathIn(locks.path(), pty->slavePath()); }

  termios SlaveSettings() const {
    return testing::SettingsOf(pty->slavePath()).value_or(termios{});
  }

  std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
  TempDir locks;
  PosixSerialPort port;
  RecordingLinkHost host;
  SerialLink link{port, host};
};

// Left in its default mode the terminal would echo every byte back onto the line and
// hold input until a newline.
TEST_F(LineSurvivalTest, RefusedSettings_PortIsRawAnyway) {
  const termios before = SlaveSettings();
  ASSERT_NE(before.c_lflag & (ICANON | ECHO), 0u) << "a fresh pty starts cooked";

  ASSERT_TRUE(link.OpenPort("COM1", 12345, 1));  // a rate with no counterpart
  EXPECT_THAT(host.messages, ElementsAre(kCommState));
  const termios after = SlaveSettings();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ECHONL | ISIG), 0u);
  EXPECT_EQ(after.c_iflag & (IXON | IXOFF | ICRNL), 0u);

  ASSERT_TRUE(pty->Send("Af"));  // no newline: still delivered at once, not echoed
  link.ReceiveByte();
  EXPECT_EQ(link.bytesRead, 1u);
  EXPECT_EQ(link.lastByte, 'A');
  EXPECT_EQ(pty->ReceiveByte(std::chrono::milliseconds(100)), -1);
}

TEST_F(LineSurvivalTest, FlowControlLeftOnByAnEarlierUser_IsTurnedOff) {
  const int fd = open(pty->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios tio{};
  tcgetattr(fd, &tio);
  tio.c_cflag |= CRTSCTS;
  tio.c_iflag |= IXON | IXOFF;
  tcsetattr(fd, TCSANOW, &tio);
  close(fd);

  ASSERT_TRUE(link.OpenPort("COM1", 9600, 1));
  EXPECT_THAT(host.messages, IsEmpty());
  const termios after = SlaveSettings();
  EXPECT_EQ(after.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(after.c_iflag & (IXON | IXOFF | IXANY), 0u);
}

// The far end stops reading: once its buffer is full, a byte that cannot leave within
// 2 s fails instead of freezing the panel for good.
TEST_F(LineSurvivalTest, WriteThatCannotComplete_FailsAfterTwoSeconds) {
  ASSERT_TRUE(link.OpenPort("COM1", 9600, 0));
  std::size_t queued = 0;
  auto start = Clock::now();
  while (port.WriteByte('x')) {
    ++queued;
    start = Clock::now();
    ASSERT_LT(queued, std::size_t{1} << 22) << "the pty never filled up";
  }
  const double failedAfter = SecondsSince(start);
  EXPECT_GE(failedAfter, 2.0);
  EXPECT_LT(failedAfter, 2.0 + kSlackSeconds);

  host.messages.clear();
  start = Clock::now();
  link.SendByte('A');
  const double spent = SecondsSince(start);
  EXPECT_THAT(host.messages, ElementsAre(kWriteFailed));
  EXPECT_GE(spent, 2.0);
  EXPECT_LT(spent, 2.0 + kSlackSeconds);
  EXPECT_FALSE(link.lineLost) << "a stalled line is not a vanished device";
}

TEST_F(LineSurvivalTest, LockFileOfALiveProgram_HoldsThePort) {
  OtherProcess terminal;  // takes only the lock file, as serial terminals do
  WriteLockFile(LockPath(), terminal.pid());

  EXPECT_FALSE(link.OpenPort("COM1", 9600, 1));
  EXPECT_THAT(host.messages, ElementsAre(std::string(kOpenFailed) + "\n\n" + pty->slavePath() +
                                         ": held by another program (pid " +
                                         std::to_string(terminal.pid()) + ")"));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(fs::exists(LockPath())) << "another program's lock is left alone";
}

TEST_F(LineSurvivalTest, StaleLockOfADeadProgram_IsRemovedAndTaken) {
  WriteLockFile(LockPath(), DeadPid());
  ASSERT_TRUE(link.OpenPort("COM1", 9600, 1));
  EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));

  port.Close();
  EXPECT_FALSE(fs::exists(LockPath())) << "our lock goes with the port";
}

TEST_F(LineSurvivalTest, LockDirectoryNotWritable_IsSkippedQuietly) {
  port.SetLockDirectory(locks.path() + "/missing");
  EXPECT_TRUE(link.OpenPort("COM1", 9600, 1));
  EXPECT_THAT(host.messages, IsEmpty());
}

TEST(UucpLockNameTest, NamesTheDeviceAfterDev) {
  EXPECT_EQ(UucpLock::LockName("/dev/ttyUSB0"), "ttyUSB0");
  EXPECT_EQ(UucpLock::LockName("/dev/pts/3"), "pts_3");
  EXPECT_EQ(UucpLock::ParseHolder("      1234\n"), 1234);
  EXPECT_EQ(UucpLock::ParseHolder("garbage"), 0);
  const int binary = 4321;
  EXPECT_EQ(UucpLock::ParseHolder(std::string(reinterpret_cast<const char*>(&binary), 4)), 4321);
}

// The reasons an operator reads after the open failure, over the errors the open meets.
struct ReasonCase {
  int error;
  const char* startsWith;
};

class OpenFailureReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(OpenFailureReasonTest, SaysWhatToDo) {
  EXPECT_THAT(OpenFailureReason(GetParam().error), StartsWith(GetParam().startsWith));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OpenFailureReasonTest,
    ::testing::Values(ReasonCase{ENOENT, "no such device (is the adapter plugged in?"},
                      ReasonCase{ENXIO, "no such device"}, ReasonCase{ENODEV, "no such device"},
                      ReasonCase{EACCES, "permission denied: add yourself to the dialout group"},
                      ReasonCase{EPERM, "permission denied"},
                      ReasonCase{EBUSY, "held by another program"},
                      ReasonCase{ENOTTY, "not a serial device"},
                      ReasonCase{EIO, "the device does not answer"}));

TEST_F(LineSurvivalTest, OpenFailures_NameTheDeviceAndTheReason) {
  TempDir dir;
  const std::string file = dir.path() + "/not-a-tty";
  std::ofstream(file) << "x";
  struct Attempt {
    std::string device;
    std::string reason;
  };
  PosixSerialPort holder;
  holder.SetLockDirectory(locks.path());
  ASSERT_TRUE(holder.Open(pty->slavePath()));
  for (const Attempt& a :
       {Attempt{"/dev/quillon-missing", "no such device"}, Attempt{file, "not a serial device"},
        Attempt{pty->slavePath(), "held by another program (pid " + std::to_string(getpid())}}) {
    EXPECT_FALSE(port.Open(a.device));
    EXPECT_THAT(port.OpenError(), StartsWith(a.device + ": " + a.reason)) << a.device;
  }
}

// The line the operator chose, kept as a stable name (like /dev/serial/by-id/...) that
// points at whichever pty plays the adapter now.
class ReplugTest : public LineSurvivalTest {
 protected:
  void SetUp() override {
    LineSurvivalTest::SetUp();
    stableName = locks.path() + "/by-id-adapter";
    fs::create_symlink(pty->slavePath(), stableName);
    port.SetDevices({{"COM1", stableName}});
    ASSERT_TRUE(link.OpenPort("COM1", 9600, 1));
  }

  void Unplug() {
    pty->CloseMaster();
    fs::remove(stableName);
  }

  void Plug() {
    pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ok());
    fs::create_symlink(pty->slavePath(), stableName);
  }

  std::string stableName;
};

TEST_F(ReplugTest, UnplugSaidOnceThenTheLineIsLeftAlone) {
  Unplug();
  link.SendByte('A');
  link.SendByte('f');
  link.ReceiveByte();
  EXPECT_THAT(host.messages, ElementsAre(LineLost(stableName)));
  EXPECT_TRUE(link.lineLost);
  EXPECT_EQ(host.beeps, 1);  // "f" only beeps
  EXPECT_EQ(link.bytesRead, 0u);
  EXPECT_FALSE(link.Reconnect()) << "nothing is back yet";
  EXPECT_EQ(port.Device(), stableName);
}

TEST_F(ReplugTest, IdleLine_NoticesTheUnplugAndReopensWhatComesBack) {
  EXPECT_FALSE(link.NoticeLineLoss());
  Unplug();
  EXPECT_TRUE(link.NoticeLineLoss());
  EXPECT_THAT(host.messages, ElementsAre(LineLost(stableName)));
  EXPECT_TRUE(link.NoticeLineLoss());
  EXPECT_THAT(host.messages, ElementsAre(LineLost(stableName))) << "said once";

  Plug();
  ASSERT_TRUE(link.Reconnect());
  EXPECT_FALSE(link.lineLost);
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_EQ(SlaveSettings().c_lflag & (ICANON | ECHO), 0u) << "the same raw settings";
  link.echoEnabled = 0;  // the test plays a controller that does not echo
  link.SendByte('A');
  EXPECT_EQ(pty->ReceiveByte(), 'A') << "the byte reaches the new device";
  EXPECT_THAT(host.messages, ElementsAre(LineLost(stableName)));
}

// A fast replug behind the same stable name is another device all the same.
TEST_F(ReplugTest, StableNameNowNamingAnotherDevice_IsALostLine) {
  PtyPair other;
  ASSERT_TRUE(other.ok());
  fs::remove(stableName);
  fs::create_symlink(other.slavePath(), stableName);
  EXPECT_TRUE(port.DeviceGone());
}

}  // namespace
}  // namespace quillon
