// The fake stands in for the line in every folder's unit tests, so its own
// behaviour is pinned down here.
#include "support/fake_serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillon::testing {
namespace {

using ::testing::ElementsAre;

// Drains the queue one byte at a time until a read fails or reports a count other than one, which
// is how an empty queue shows.
std::string ReadAll(FakeSerialPort& port) {
  std::string bytes;
  std::uint8_t b = 0;
  std::uint32_t count = 0;
  while (port.ReadByte(b, count) && count == 1) {
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

// Each written byte is echoed into the queue before the responder runs, so 'f' yields its echo and
// then "0123".
TEST(FakeSerialPortTest, Write_QueuesEchoBeforeResponderReply) {
  FakeSerialPort port;
  port.responder = [](std::uint8_t b, FakeSerialPort& p) {
    if (b == 'f') {
      p.Queue("0123");
    }
  };
  port.WriteByte('A');
  port.WriteByte('f');
  EXPECT_EQ(port.written, "Af");
  EXPECT_EQ(ReadAll(port), "Af0123");
}

TEST(FakeSerialPortTest, EchoOff_WriteQueuesNothing) {
  FakeSerialPort port;
  port.echo = false;
  port.WriteByte('A');
  EXPECT_TRUE(port.incoming.empty());
  EXPECT_EQ(port.written, "A");
}

// A refused write still enters the log, so a test can see it was tried.
TEST(FakeSerialPortTest, FailedWrite_IsLoggedButNeitherWrittenNorEchoed) {
  FakeSerialPort port;
  port.failWrite = true;
  EXPECT_FALSE(port.WriteByte('A'));
  EXPECT_EQ(port.written, "");
  EXPECT_TRUE(port.incoming.empty());
  EXPECT_THAT(port.log, ElementsAre("write A"));
}

// Bytes that are not printable are logged as a hex escape, a read of an empty queue as "-", and a
// failed read as "fail", with the count reset to zero.
TEST(FakeSerialPortTest, Log_NamesEveryOperationAndByteInOrder) {
  FakeSerialPort port;
  port.Open("COM2");
  LineSettings s;
  port.GetLineSettings(s);
  port.SetLineSettings(s);
  port.SetTimeouts(Timeouts{});
  port.PurgeOutput();
  port.PurgeInput();
  port.echo = false;
  port.WriteByte(0x0d);
  port.Queue("z");
  std::uint8_t b = 0;
  std::uint32_t count = 0;
  port.ReadByte(b, count);
  port.ReadByte(b, count);
  port.failRead = true;
  EXPECT_FALSE(port.ReadByte(b, count));
  EXPECT_EQ(count, 0u);
  port.Close();
  EXPECT_THAT(port.log, ElementsAre("open COM2", "get", "set", "timeouts", "purge-out", "purge-in",
                                    "write \\x0D", "read z", "read -", "read fail", "close"));
}

TEST(FakeSerialPortTest, PurgeInput_DropsQueuedBytes) {
  FakeSerialPort port;
  port.Queue("late");
  port.PurgeInput();
  EXPECT_EQ(ReadAll(port), "");
}

// A name in heldNames cannot be opened, and a port left closed has no line settings to read;
// another name still opens.
TEST(FakeSerialPortTest, HeldName_FailsToOpenAndHasNoSettings) {
  FakeSerialPort port;
  port.heldNames = {"COM1"};
  EXPECT_FALSE(port.Open("COM1"));
  EXPECT_FALSE(port.IsOpen());
  LineSettings s;
  EXPECT_FALSE(port.GetLineSettings(s));
  EXPECT_TRUE(port.Open("COM2"));
  EXPECT_TRUE(port.IsOpen());
}

// The host keeps every message text, passes it to onMessage, and counts beeps.
TEST(RecordingLinkHostTest, ShowMessage_RecordsTextAndCallsHook) {
  RecordingLinkHost host;
  std::string seen;
  host.onMessage = [&](const std::string& text) { seen = text; };
  host.ShowMessage("hello\n");
  host.Beep();
  EXPECT_THAT(host.messages, ElementsAre("hello\n"));
  EXPECT_EQ(seen, "hello\n");
  EXPECT_EQ(host.beeps, 1);
}

}  // namespace
}  // namespace quillon::testing
