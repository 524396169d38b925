/*
 * Checks how SerialLink sends one byte and reads one, over a fake port and a recording host.
 * SendByte purges input first, then either pauses and writes blindly with echo off, or writes and
 * reads back the echo, showing a box on a wrong byte and clearing linkOk when nothing arrives.
 * Once linkOk is clear, later bytes are only purged and beeped. ReceiveByte reads without purging
 * and leaves reporting to its caller.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

#include "link/serial_link.h"
#include "support/fake_serial_port.h"
#include "support/panel_messages.h"

namespace quillon {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeSerialPort;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::RecordingLinkHost;

using testing::messages::kNoResponse;
using testing::messages::kReadFailed;
using testing::messages::kWriteFailed;
using testing::messages::kWrongEcho;

// The link as it stands after a successful open. Pauses, beeps and boxes are
// written into the port's log so their place among the port operations shows.
class ExchangeTest : public ::testing::Test {
 protected:
  // Both flags set as after a successful open, so every exchange starts on a working, echoing
  // link.
  ExchangeTest() {
    link.linkOk = 1;
    link.echoEnabled = 1;
    // The pause is only logged, so tests run without waiting and can see its place.
    link.SetSleeper([this](std::chrono::milliseconds d) {
      port.log.push_back("sleep " + std::to_string(d.count()));
    });
    host.onBeep = [this] { port.log.push_back("beep"); };
    host.onMessage = [this](const std::string&) { port.log.push_back("box"); };
  }

  void SendFrame(std::string_view frame) {
    for (char c : frame) {
      link.SendByte(static_cast<std::uint8_t>(c));
    }
  }

  FakeSerialPort port;
  RecordingLinkHost host;
  SerialLink link{port, host};
};

TEST_F(ExchangeTest, EchoMatches_PurgesWritesReadsAndKeepsLink) {
  link.SendByte('A');
  EXPECT_THAT(port.log, ElementsAre("purge-in", "write A", "read A"));
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_EQ(link.bytesRead, 1u);
  EXPECT_EQ(link.lastByte, 'A');
}

// The purge before the write drops "Z9", so the echo read back is 'A'.
TEST_F(ExchangeTest, ByteArrivedBetweenExchanges_IsDiscardedNotTakenForTheEcho) {
  port.Queue("Z9");
  link.SendByte('A');
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_EQ(link.lastByte, 'A');
}

// The responder sends 'A' with its low bit flipped, logged as "@", then "tail"; the purge after
// the box drops the tail while the link stays up.
TEST_F(ExchangeTest, WrongEcho_ShowsMismatchPurgesAndKeepsLink) {
  port.echo = false;
  port.responder = [](std::uint8_t b, FakeSerialPort& p) {
    p.incoming.push_back(b ^ 1);
    p.Queue("tail");
  };
  link.SendByte('A');
  EXPECT_THAT(host.messages, ElementsAre(kWrongEcho));
  EXPECT_THAT(port.log, ElementsAre("purge-in", "write A", "read @", "box", "purge-in"));
  EXPECT_TRUE(port.incoming.empty());
  EXPECT_EQ(link.linkOk, 1);
}

// A wrong echo does not clear the link, so every byte is still written: five bytes, five boxes, no
// beeps.
TEST_F(ExchangeTest, WrongEcho_FollowingBytesOfFrameAreStillSent) {
  port.echo = false;
  port.responder = [](std::uint8_t b, FakeSerialPort& p) { p.incoming.push_back(b ^ 1); };
  SendFrame("A>010");
  EXPECT_EQ(port.written, "A>010");
  EXPECT_EQ(host.messages.size(), 5u);
  EXPECT_EQ(host.beeps, 0);
}

// The hook replaces the one that logs "box", so no box appears in this log.
TEST_F(ExchangeTest, NoEcho_ClearsLinkAndBeepsRestOfFrame) {
  port.echo = false;
  int linkOkWhileShown = -1;
  host.onMessage = [&](const std::string&) {
    linkOkWhileShown = link.linkOk;
    link.linkOk = 1;  // a tick inside the box may set it back
  };
  SendFrame("A>010");
  EXPECT_EQ(linkOkWhileShown, 0);
  EXPECT_EQ(link.linkOk, 0);
  EXPECT_THAT(host.messages, ElementsAre(kNoResponse));
  EXPECT_EQ(port.written, "A");
  EXPECT_EQ(host.beeps, 4);
  // The link is already clear when the box shows and stays clear after it despite the hook, so the
  // other four bytes are only purged and beeped.
  EXPECT_THAT(port.log, ElementsAre("purge-in", "write A", "read -", "purge-in", "beep", "purge-in",
                                    "beep", "purge-in", "beep", "purge-in", "beep"));
}

// With echo off each byte waits ten milliseconds after the purge instead of reading an echo.
TEST_F(ExchangeTest, EchoDisabled_PausesBeforeEachByteAndNeverReads) {
  link.echoEnabled = 0;
  port.echo = false;
  SendFrame("A>0");
  EXPECT_THAT(port.log, ElementsAre("purge-in", "sleep 10", "write A", "purge-in", "sleep 10",
                                    "write >", "purge-in", "sleep 10", "write 0"));
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_THAT(host.messages, IsEmpty());
}

// The echo byte is left in the queue, since with echo off nothing reads it.
TEST_F(ExchangeTest, EchoDisabled_EchoingLineIsStillNotRead) {
  link.echoEnabled = 0;
  link.SendByte('A');
  EXPECT_THAT(port.log, Not(Contains("read A")));
  EXPECT_EQ(port.incoming.size(), 1u);
}

TEST_F(ExchangeTest, EchoDisabled_FailingWriteShowsWriteFailedPerByteAndKeepsLink) {
  link.echoEnabled = 0;
  port.failWrite = true;
  SendFrame("A>010");
  EXPECT_EQ(host.messages, std::vector<std::string>(5, kWriteFailed));
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_EQ(host.beeps, 0);
}

class LinkDownTest : public ExchangeTest, public ::testing::WithParamInterface<int> {};

// Even a down link purges, dropping the queued "x", and pauses when echo is off; it then beeps
// without writing or showing a box.
TEST_P(LinkDownTest, LinkDown_StillPurgesAndPausesThenBeepsWithoutWriting) {
  link.echoEnabled = GetParam();
  link.linkOk = 0;
  port.Queue("x");
  link.SendByte('A');
  if (GetParam() == 0) {
    EXPECT_THAT(port.log, ElementsAre("purge-in", "sleep 10", "beep"));
  } else {
    EXPECT_THAT(port.log, ElementsAre("purge-in", "beep"));
  }
  EXPECT_TRUE(port.incoming.empty());
  EXPECT_EQ(port.written, "");
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_EQ(link.linkOk, 0);
}

INSTANTIATE_TEST_SUITE_P(EchoModes, LinkDownTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "EchoOn" : "EchoOff"; });

// The failed write's box comes first; the echo read then finds nothing and the no-response box
// clears the link.
TEST_F(ExchangeTest, WriteFailsWithEchoEnabled_WaitsForEchoThenNoResponse) {
  port.failWrite = true;
  link.SendByte('A');
  EXPECT_THAT(host.messages, ElementsAre(kWriteFailed, kNoResponse));
  EXPECT_THAT(port.log, ElementsAre("purge-in", "write A", "box", "read -", "box"));
  EXPECT_EQ(link.linkOk, 0);
}

// The read failure is shown, then the missing echo is treated as no response, so the link goes
// down.
TEST_F(ExchangeTest, ReadFailsDuringEcho_ShowsReadFailureThenNoResponse) {
  port.failRead = true;
  link.SendByte('A');
  EXPECT_THAT(host.messages, ElementsAre(kReadFailed, kNoResponse));
  EXPECT_EQ(link.linkOk, 0);
  EXPECT_EQ(link.bytesRead, 0u);
}

// Without a purge, the queued reply is read in order, one byte per call.
TEST_F(ExchangeTest, ReceiveByte_ReadsReplyInArrivalOrderWithoutPurging) {
  port.Queue("12");
  link.ReceiveByte();
  EXPECT_EQ(link.lastByte, '1');
  link.ReceiveByte();
  EXPECT_EQ(link.lastByte, '2');
  EXPECT_EQ(link.bytesRead, 1u);
  EXPECT_THAT(port.log, ElementsAre("read 1", "read 2"));
}

// An empty read clears lastByte and bytesRead but raises no box and keeps the link.
TEST_F(ExchangeTest, ReceiveByte_NothingArrives_ClearsLastByteWithoutMessage) {
  link.lastByte = 'q';
  link.bytesRead = 1;
  link.ReceiveByte();
  EXPECT_EQ(link.lastByte, 0);
  EXPECT_EQ(link.bytesRead, 0u);
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_EQ(link.linkOk, 1);
}

// A failed read raises its own box and zeroes both fields, like an empty read.
TEST_F(ExchangeTest, ReceiveByte_ReadFails_ShowsReadFailureWithCountZero) {
  link.lastByte = 'q';
  link.bytesRead = 1;
  port.failRead = true;
  link.ReceiveByte();
  EXPECT_THAT(host.messages, ElementsAre(kReadFailed));
  EXPECT_EQ(link.bytesRead, 0u);
  EXPECT_EQ(link.lastByte, 0);
  // Reporting a missing byte is the caller's business.
  EXPECT_EQ(link.linkOk, 1);
}

}  // namespace
}  // namespace quillon
