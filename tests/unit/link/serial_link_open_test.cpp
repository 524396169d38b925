/*
 * Checks SerialLink::OpenPort against a FakeSerialPort and a RecordingLinkHost, reading the port's
 * call log, its resulting settings and the host's messages. Each fixture starts from a port that
 * reports settings OpenPort must change, so overwritten fields can be told apart from kept ones.
 * On success the link opens, reads the settings, writes 8N1 at the given rate, applies fixed
 * timeouts, then purges output and then input. If the open or the settings read fails, it shows
 * kOpenFailed, returns false and leaves the port closed with echo unchanged. Refused settings or
 * timeouts only add kCommState or kTimeouts, and the open still succeeds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/serial_link.h"
#include "support/fake_serial_port.h"
#include "support/panel_messages.h"

namespace quillon {
namespace {

using ::testing::ElementsAre;
using testing::FakeSerialPort;
using ::testing::IsEmpty;
using testing::RecordingLinkHost;

using testing::messages::kCommState;
using testing::messages::kOpenFailed;
using testing::messages::kTimeouts;

class OpenPortTest : public ::testing::Test {
 protected:
  // Each value here differs from what OpenPort writes, so a field left at its old value is visible
  // after the call.
  OpenPortTest() {
    // What the port reports before the link touches it: 7E2 at 2400 with flow control.
    port.settings.baudRate = 2400;
    port.settings.byteSize = 7;
    port.settings.parity = 2;
    port.settings.stopBits = 2;
    // Neither value is framing, and Success_KeepsEveryOtherSettingThePortReported expects both to
    // survive OpenPort unchanged.
    port.settings.native.c_cflag = CRTSCTS;
    port.settings.native.c_cc[VSTART] = 0x05;
  }

  FakeSerialPort port;
  RecordingLinkHost host;
  // Declared after port and host, so both are constructed before the link that is given them.
  SerialLink link{port, host};
};

TEST_F(OpenPortTest, Success_AppliesEightNoneOneTimeoutsAndPurgesOutputThenInput) {
  EXPECT_TRUE(link.OpenPort("COM2", 57600, 1));
  EXPECT_THAT(host.messages, IsEmpty());
  // The log pins the order: settings are read before they are written, timeouts follow the write,
  // and output is purged before input.
  EXPECT_THAT(port.log,
              ElementsAre("open COM2", "get", "set", "timeouts", "purge-out", "purge-in"));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.settings.baudRate, 57600u);
  EXPECT_EQ(port.settings.byteSize, 8);
  EXPECT_EQ(port.settings.parity, 0);
  EXPECT_EQ(port.settings.stopBits, 0);
  // The third OpenPort argument, 1 here, becomes echoEnabled.
  EXPECT_EQ(link.echoEnabled, 1);
}

TEST_F(OpenPortTest, Success_KeepsEveryOtherSettingThePortReported) {
  // ASSERT stops the test if the open fails, so the checks below never run on settings that were
  // never written.
  ASSERT_TRUE(link.OpenPort("COM1", 9600, 1));
  EXPECT_EQ(port.settings.native.c_cflag, tcflag_t{CRTSCTS});
  EXPECT_EQ(port.settings.native.c_cc[VSTART], 0x05);
}

TEST_F(OpenPortTest, Success_FillsAndAppliesTheLinkTimeouts) {
  ASSERT_TRUE(link.OpenPort("COM1", 9600, 1));
  // Both copies are checked: the link's own Timeouts and what the port received. A 60 ms interval,
  // a multiplier of 1 and 2000 ms constant for reads, and no write timeouts.
  for (const Timeouts& t : {link.timeouts, port.timeouts}) {
    EXPECT_EQ(t.readIntervalTimeout, 60u);
    EXPECT_EQ(t.readTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(t.readTotalTimeoutConstant, 2000u);
    EXPECT_EQ(t.writeTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.writeTotalTimeoutConstant, 0u);
  }
}

// Includes 12345, a rate with no termios constant; OpenPort still stores it in lineSettings and
// passes it to this port as given.
class OpenPortBaudTest : public OpenPortTest,
                         public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(OpenPortBaudTest, BaudRate_IsWrittenUnchanged) {
  ASSERT_TRUE(link.OpenPort("COM1", GetParam(), 1));
  EXPECT_EQ(link.lineSettings.baudRate, GetParam());
  EXPECT_EQ(port.settings.baudRate, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Choices, OpenPortBaudTest,
                         ::testing::Values(9600u, 19200u, 57600u, 115200u, 12345u));

TEST_F(OpenPortTest, EchoArgument_SetsEchoEnabled) {
  // Preset to 1 so that a 0 afterwards can only come from the argument.
  link.echoEnabled = 1;
  ASSERT_TRUE(link.OpenPort("COM1", 9600, 0));
  EXPECT_EQ(link.echoEnabled, 0);
}

// breakPort puts the port into one failure mode before OpenPort runs; name becomes the test's
// name.
struct OpenFailureCase {
  const char* name;
  void (*breakPort)(FakeSerialPort&);
};

class OpenPortFailureTest : public OpenPortTest,
                            public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenPortFailureTest, ShowsOpenFailureReturnsFalseAndLeavesPortClosed) {
  // Echo preset to 1 and argument 0: an unchanged 1 afterwards shows a failed open never takes the
  // echo mode.
  link.echoEnabled = 1;
  GetParam().breakPort(port);
  EXPECT_FALSE(link.OpenPort("COM1", 9600, 0));
  EXPECT_THAT(host.messages, ElementsAre(kOpenFailed));
  EXPECT_FALSE(port.IsOpen());
  // Nothing is configured on a port that could not be read, nor is the echo mode taken.
  EXPECT_THAT(port.log, ::testing::Not(::testing::Contains("set")));
  EXPECT_THAT(port.log, ::testing::Not(::testing::Contains("purge-in")));
  EXPECT_EQ(link.echoEnabled, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenPortFailureTest,
    ::testing::Values(
        OpenFailureCase{"MissingDevice", [](FakeSerialPort& p) { p.failOpen = true; }},
        OpenFailureCase{"HeldDevice", [](FakeSerialPort& p) { p.heldNames = {"COM1"}; }},
        OpenFailureCase{"SettingsUnreadable", [](FakeSerialPort& p) { p.failGetSettings = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenPortTest, SettingsUnreadable_ClosesThePortItOpened) {
  port.failGetSettings = true;
  EXPECT_FALSE(link.OpenPort("COM1", 9600, 1));
  // The exact log shows the port is closed right after the failed read, with nothing else in
  // between.
  EXPECT_THAT(port.log, ElementsAre("open COM1", "get", "close"));
}

// A failed attempt leaves no state behind: the next open on another name succeeds with its own
// rate and echo, and only the first attempt's message is shown.
TEST_F(OpenPortTest, FailedAttempt_ThenAnotherPortOpens) {
  port.heldNames = {"COM1"};
  EXPECT_FALSE(link.OpenPort("COM1", 9600, 1));
  EXPECT_TRUE(link.OpenPort("COM2", 19200, 0));
  EXPECT_THAT(host.messages, ElementsAre(kOpenFailed));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.settings.baudRate, 19200u);
  EXPECT_EQ(link.echoEnabled, 0);
}

TEST_F(OpenPortTest, PortStillOpenFromEarlierAttempt_IsClosedBeforeOpeningAgain) {
  ASSERT_TRUE(link.OpenPort("COM1", 9600, 1));
  // Clearing the log makes the second attempt's entries start at index 0.
  port.ClearLog();
  EXPECT_TRUE(link.OpenPort("COM2", 9600, 1));
  ASSERT_GE(port.log.size(), 2u);
  // The open port must be closed before the new name is opened.
  EXPECT_EQ(port.log[0], "close");
  EXPECT_EQ(port.log[1], "open COM2");
}

// A refused settings write shows kCommState but is not a failure: timeouts and purges still run
// and OpenPort returns true.
TEST_F(OpenPortTest, SettingsRefused_ShowsCommStateAndStillAppliesTimeoutsAndPurges) {
  port.failSetSettings = true;
  EXPECT_TRUE(link.OpenPort("COM1", 115200, 1));
  EXPECT_THAT(host.messages, ElementsAre(kCommState));
  EXPECT_THAT(port.log,
              ElementsAre("open COM1", "get", "set", "timeouts", "purge-out", "purge-in"));
  // The port runs on the settings it had.
  EXPECT_EQ(port.settings.baudRate, 2400u);
  EXPECT_EQ(port.timeouts.readTotalTimeoutConstant, 2000u);
  EXPECT_EQ(link.echoEnabled, 1);
}

TEST_F(OpenPortTest, TimeoutsRefused_ShowsTimeoutsMessageAndStillPurges) {
  port.failSetTimeouts = true;
  EXPECT_TRUE(link.OpenPort("COM1", 9600, 1));
  EXPECT_THAT(host.messages, ElementsAre(kTimeouts));
  EXPECT_THAT(port.log,
              ElementsAre("open COM1", "get", "set", "timeouts", "purge-out", "purge-in"));
  // The link's own copy still holds the filled values although the port refused them.
  EXPECT_EQ(link.timeouts.readTotalTimeoutConstant, 2000u);
}

TEST_F(OpenPortTest, SettingsAndTimeoutsRefused_ShowsBothInOrderAndReturnsTrue) {
  port.failSetSettings = true;
  port.failSetTimeouts = true;
  EXPECT_TRUE(link.OpenPort("COM1", 9600, 1));
  // Messages appear in call order: settings before timeouts.
  EXPECT_THAT(host.messages, ElementsAre(kCommState, kTimeouts));
}

}  // namespace
}  // namespace quillon
