// PosixSerialPort against a bare pseudo-terminal, the test playing the far end.
#include "link/posix_serial_port.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "integration/link/pty_pair.h"
#include "support/process_probe.h"
#include "support/wait_until.h"

namespace quillon {
namespace {

using std::chrono::milliseconds;
using testing::PtyPair;

// Short read time-outs keep the tests quick; the link's own 2000 + 1 ms is
// measured in the link's time-out tests.
constexpr Timeouts kShortTimeouts{0, 1, 200, 0, 0};
// The link's own time-outs, for tests whose read would wait 2 s or more unless something else ends
// it first, such as a byte arriving or the device vanishing.
constexpr Timeouts kLinkTimeouts{60, 1, 2000, 0, 0};
// A 200 ms constant plus 1 ms for the single byte ReadByte asks for gives 0.201 s, the least a
// read with nothing to take may wait.
constexpr double kShortTimeoutSeconds = 0.201;
// Generous: a busy machine wakes a sleeper late, never early.
constexpr double kSlackSeconds = 0.8;

// Each test gets a fresh pseudo-terminal and a port left closed, so tests that need it open call
// OpenRaw and the closed-port test sees the port as built.
class PosixSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    // Maps COM1 to this test's slave, so no test reaches the /dev/ttyS0 that the default map gives
    // COM1.
    port.SetDevices({{"COM1", pty.slavePath()}});
  }

  // Opens COM1 in the raw 8N1 mode the link uses.
  void OpenRaw() {
    ASSERT_TRUE(port.Open("COM1"));
    // Starting from the settings the port reports changes only the baud rate;
    // SetLineSettings_ReachesTheDevice shows the result is raw 8N1.
    LineSettings s;
    ASSERT_TRUE(port.GetLineSettings(s));
    s.baudRate = 9600;
    ASSERT_TRUE(port.SetLineSettings(s));
    ASSERT_TRUE(port.SetTimeouts(kShortTimeouts));
  }

  // Waits until `count` bytes sent from the far end are ready to read.
  bool WaitForPending(std::size_t count) {
    // Bytes written on the master reach the slave asynchronously, so a single PendingInput check
    // right after Send could see fewer.
    return testing::WaitUntil([&] { return port.PendingInput() >= count; });
  }

  PtyPair pty;
  PosixSerialPort port;
};

TEST(PosixSerialPortDevicesTest, DefaultMap_NamesTheFirstTwoSerialDevices) {
  PosixSerialPort port;
  EXPECT_EQ(port.DevicePath("COM1"), "/dev/ttyS0");
  EXPECT_EQ(port.DevicePath("COM2"), "/dev/ttyS1");
  // A name the map lacks comes back unchanged, which is how UnmappedName_IsOpenedAsAPath opens the
  // slave by its path.
  EXPECT_EQ(port.DevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST_F(PosixSerialPortTest, MappedName_OpensItsDevice) {
  EXPECT_TRUE(port.Open("COM1"));
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(PosixSerialPortTest, UnmappedName_IsOpenedAsAPath) {
  EXPECT_TRUE(port.Open(pty.slavePath()));
}

TEST_F(PosixSerialPortTest, MissingDevice_FailsToOpen) {
  EXPECT_FALSE(port.Open("/dev/quillon-no-such-device"));
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PosixSerialPortTest, DeviceThatIsNoTerminal_FailsToOpen) {
  // /dev/null exists and opens, so this can fail only because it is no terminal.
  EXPECT_FALSE(port.Open("/dev/null"));
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PosixSerialPortTest, HeldDevice_SecondOpenFailsUntilTheFirstCloses) {
  ASSERT_TRUE(port.Open("COM1"));
  // A second port object in this same process is turned away while the first holds the device, and
  // gets it once the first has closed.
  PosixSerialPort second({{"COM1", pty.slavePath()}});
  EXPECT_FALSE(second.Open("COM1"));
  EXPECT_FALSE(second.IsOpen());
  port.Close();
  EXPECT_TRUE(second.Open("COM1"));
}

TEST_F(PosixSerialPortTest, HeldDevice_OpenFromAnotherProcessFails) {
  ASSERT_TRUE(port.Open("COM1"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixSerialPort other({{"COM1", pty.slavePath()}});
    // The child reports through its exit status, 0 when refused as expected and 1 when it opened
    // the held device; _exit skips the exit handlers it inherited.
    _exit(other.Open("COM1") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process opened a held device";
}

TEST_F(PosixSerialPortTest, ClosedPort_RefusesEveryOperation) {
  LineSettings s;
  std::uint8_t b = 0;
  // Seeded with 7, so the check shows that ReadByte clears the count even when it refuses.
  std::uint32_t count = 7;
  EXPECT_FALSE(port.GetLineSettings(s));
  EXPECT_FALSE(port.SetLineSettings(s));
  EXPECT_FALSE(port.SetTimeouts(kShortTimeouts));
  EXPECT_FALSE(port.WriteByte('A'));
  EXPECT_FALSE(port.ReadByte(b, count));
  EXPECT_EQ(count, 0u);
}

TEST_F(PosixSerialPortTest, SetLineSettings_ReachesTheDevice) {
  OpenRaw();
  LineSettings s;
  ASSERT_TRUE(port.GetLineSettings(s));
  s.baudRate = 57600;
  ASSERT_TRUE(port.SetLineSettings(s));
  LineSettings back;
  ASSERT_TRUE(port.GetLineSettings(back));
  EXPECT_EQ(back.baudRate, 57600u);
  EXPECT_EQ(back.byteSize, 8);
  EXPECT_EQ(back.parity, 0);
  EXPECT_EQ(back.stopBits, 0);
  EXPECT_EQ(back.native.c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(PosixSerialPortTest, UnsupportedBaud_IsRefusedAndDeviceKeepsItsSettings) {
  OpenRaw();
  LineSettings s;
  ASSERT_TRUE(port.GetLineSettings(s));
  s.baudRate = 12345;
  // 12345 is no standard rate, so the set is refused and the 9600 from OpenRaw stays.
  EXPECT_FALSE(port.SetLineSettings(s));
  LineSettings back;
  ASSERT_TRUE(port.GetLineSettings(back));
  EXPECT_EQ(back.baudRate, 9600u);
}

TEST_F(PosixSerialPortTest, BytesCrossTheLineUnchangedBothWays) {
  OpenRaw();
  // Bytes a cooked terminal would translate or swallow.
  for (std::uint8_t sent : {std::uint8_t{'A'}, std::uint8_t{'\r'}, std::uint8_t{'\n'},
                            std::uint8_t{0x03}, std::uint8_t{0xff}}) {
    // Each byte makes a round trip, port to master and then master back to port.
    ASSERT_TRUE(port.WriteByte(sent));
    EXPECT_EQ(pty.ReceiveByte(), sent);
    ASSERT_TRUE(pty.Send(std::string(1, static_cast<char>(sent))));
    std::uint8_t got = 0;
    std::uint32_t count = 0;
    ASSERT_TRUE(port.ReadByte(got, count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(got, sent);
  }
}

TEST_F(PosixSerialPortTest, NothingArrives_ReadTimesOutWithCountZero) {
  OpenRaw();
  std::uint8_t b = 0;
  // A time-out counts as success with a count of zero, so the 7 must be overwritten.
  std::uint32_t count = 7;
  bool ok = false;
  const double waited = testing::Measure([&] { ok = port.ReadByte(b, count); }).wallSeconds;
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 0u);
  // The constant and one multiplier for the one byte asked for.
  EXPECT_GE(waited, kShortTimeoutSeconds);
  EXPECT_LT(waited, kShortTimeoutSeconds + kSlackSeconds);
}

TEST_F(PosixSerialPortTest, ByteArrivesDuringTheRead_ReturnsWithItAtOnce) {
  OpenRaw();
  // With a 2 s time-out, a return soon after the 100 ms send shows the read ended on the byte, not
  // on the clock.
  ASSERT_TRUE(port.SetTimeouts(kLinkTimeouts));
  std::thread farEnd([&] {
    std::this_thread::sleep_for(milliseconds(100));
    pty.Send("Z");
  });
  std::uint8_t b = 0;
  std::uint32_t count = 0;
  const double waited = testing::Measure([&] { port.ReadByte(b, count); }).wallSeconds;
  farEnd.join();
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(b, 'Z');
  EXPECT_LT(waited, 0.1 + kSlackSeconds) << "the read waited on after its byte came";
}

TEST_F(PosixSerialPortTest, PurgeInput_DiscardsBytesWaiting) {
  OpenRaw();
  ASSERT_TRUE(pty.Send("xyz"));
  // Waiting first ensures the three bytes are already at the port when it purges, rather than
  // arriving afterwards.
  ASSERT_TRUE(WaitForPending(3));
  port.PurgeInput();
  EXPECT_EQ(port.PendingInput(), 0u);
  std::uint8_t b = 0;
  std::uint32_t count = 7;
  EXPECT_TRUE(port.ReadByte(b, count));
  EXPECT_EQ(count, 0u);
}

// Installed only so that SIGALRM interrupts the read instead of ending the process.
void OnAlarm(int) {}

TEST_F(PosixSerialPortTest, SignalDuringRead_DoesNotShortenTheTimeout) {
  OpenRaw();
  struct sigaction action {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: poll() returns EINTR
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  // The first signal comes after 20 ms and then every 20 ms, so about ten fall inside a 0.201 s
  // read.
  itimerval timer{{0, 20'000}, {0, 20'000}};  // every 20 ms during the read
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  const auto start = std::chrono::steady_clock::now();
  std::uint8_t b = 0;
  std::uint32_t count = 7;
  const bool ok = port.ReadByte(b, count);
  const auto waited = std::chrono::steady_clock::now() - start;

  // The timer and the old handler are put back before the checks, so later tests do not run under
  // SIGALRM.
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 0u);
  const double seconds = std::chrono::duration<double>(waited).count();
  EXPECT_GE(seconds, kShortTimeoutSeconds);
  EXPECT_LT(seconds, kShortTimeoutSeconds + kSlackSeconds) << "each signal restarted the wait";
}

TEST_F(PosixSerialPortTest, VanishedDevice_ReadFailsInsteadOfTimingOut) {
  OpenRaw();
  // The link's real time-out: a read that waited it out would report success.
  ASSERT_TRUE(port.SetTimeouts(kLinkTimeouts));
  // The slave the port holds vanishes, as an unplugged adapter would.
  pty.CloseMaster();
  std::uint8_t b = 0;
  std::uint32_t count = 7;
  bool ok = true;
  const double waited = testing::Measure([&] { ok = port.ReadByte(b, count); }).wallSeconds;
  EXPECT_FALSE(ok);
  EXPECT_EQ(count, 0u);
  // Under 0.8 s, where waiting out the 2 s time-out would take at least 2.001 s.
  EXPECT_LT(waited, kSlackSeconds) << "the read waited for a device that is gone";
}

TEST_F(PosixSerialPortTest, VanishedDevice_WriteFailsWithoutEndingTheProcess) {
  OpenRaw();
  pty.CloseMaster();
  EXPECT_FALSE(port.WriteByte('A'));
  // A second write after the first failed still returns false, and the process is still running to
  // see it.
  EXPECT_FALSE(port.WriteByte('B'));
}

}  // namespace
}  // namespace quillon
