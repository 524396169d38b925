// The link's read time-out, measured on a real pseudo-terminal with the test playing
// a controller that is silent or slow to echo. Each case waits out about two seconds;
// they live in their own executable so that they run beside the other tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "integration/link/pty_pair.h"
#include "link/posix_serial_port.h"
#include "link/serial_link.h"
#include "support/fake_serial_port.h"
#include "support/panel_messages.h"
#include "support/process_probe.h"
#include "support/wait_until.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
namespace msg = testing::messages;
using testing::Measure;
using testing::PtyPair;

// 2000 ms for the read and 1 ms for the one byte it asks for.
constexpr double kReadTimeoutSeconds = 2.001;
// Generous: a busy machine wakes a sleeper late, never early.
constexpr double kSlackSeconds = 1.0;

// A controller that echoes each byte it receives after `delay`.
class SlowEcho {
 public:
  SlowEcho(PtyPair& pty, std::chrono::milliseconds delay)
      : thread_([this, &pty, delay] {
          while (!stop_) {
            const int byte = pty.ReceiveByte(50ms);
            if (byte < 0) {
              continue;
            }
            std::this_thread::sleep_for(delay);
            pty.Send(std::string(1, static_cast<char>(byte)));
          }
        }) {}
  ~SlowEcho() {
    stop_ = true;
    thread_.join();
  }
  SlowEcho(const SlowEcho&) = delete;
  SlowEcho& operator=(const SlowEcho&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class LinkTimeoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    port.SetDevices({{"COM1", pty.slavePath()}});
    link.linkOk = 1;
    ASSERT_TRUE(link.OpenPort("COM1", 9600, 1));
  }

  PtyPair pty;
  PosixSerialPort port;
  testing::RecordingLinkHost host;
  SerialLink link{port, host};
};

TEST_F(LinkTimeoutTest, SilentController_FirstByteWaitsOneReadTimeoutAndTheRestNone) {
  const double first = Measure([&] { link.SendByte('A'); }).wallSeconds;
  EXPECT_GE(first, kReadTimeoutSeconds) << "the echo was given up before the read time-out";
  EXPECT_LT(first, kReadTimeoutSeconds + kSlackSeconds) << "the echo was waited for too long";
  EXPECT_EQ(host.messages, std::vector<std::string>{msg::kNoResponse});
  EXPECT_EQ(link.linkOk, 0);

  // The rest of the frame only beeps: no write, so no echo to wait for.
  const double rest = Measure([&] {
                        for (char c : std::string("s128")) {
                          link.SendByte(static_cast<std::uint8_t>(c));
                        }
                      }).wallSeconds;
  EXPECT_LT(rest, kSlackSeconds);
  EXPECT_EQ(host.beeps, 4);
}

TEST_F(LinkTimeoutTest, EchoJustUnderTheTimeout_IsTaken) {
  SlowEcho echo(pty, 1750ms);
  const double waited = Measure([&] { link.SendByte('A'); }).wallSeconds;
  EXPECT_EQ(host.messages, std::vector<std::string>{}) << "after " << waited << " s";
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_EQ(link.lastByte, 'A');
  EXPECT_GE(waited, 1.75);
  EXPECT_LT(waited, kReadTimeoutSeconds);
}

TEST_F(LinkTimeoutTest, EchoJustOverTheTimeout_IsNoResponseAndTheLateEchoIsDropped) {
  {
    SlowEcho echo(pty, 2300ms);
    const double waited = Measure([&] { link.SendByte('A'); }).wallSeconds;
    EXPECT_EQ(host.messages, std::vector<std::string>{msg::kNoResponse});
    EXPECT_EQ(link.linkOk, 0);
    EXPECT_GE(waited, kReadTimeoutSeconds);
    EXPECT_LT(waited, kReadTimeoutSeconds + kSlackSeconds);
    ASSERT_TRUE(testing::WaitUntil([&] { return port.PendingInput() == 1; }, 5s))
        << "the late echo never came";
  }
  // The next exchange (the link raised again, as a feedback read does) purges the late
  // echo first, so it is not taken for this byte's echo.
  SlowEcho prompt(pty, 0ms);
  host.messages.clear();
  link.linkOk = 1;
  link.SendByte('B');
  EXPECT_EQ(host.messages, std::vector<std::string>{});
  EXPECT_EQ(link.lastByte, 'B');
}

}  // namespace
}  // namespace quillon
