// SerialLink over a real pseudo-terminal, with the simulated positioner at the
// far end of the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "link/posix_serial_port.h"
#include "link/serial_link.h"
#include "sim/positioner.h"
#include "support/fake_serial_port.h"
#include "support/panel_messages.h"
#include "support/process_probe.h"
#include "support/wait_until.h"

namespace quillon {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RecordingLinkHost;
using ::testing::StartsWith;

using testing::messages::kNoResponse;
using testing::messages::kOpenFailed;
using testing::messages::kWriteFailed;
using testing::messages::kWrongEcho;
using testing::messages::LineLost;

// Five bytes; with echo on, the last echo this frame leaves is '0', which tests check in lastByte.
constexpr std::string_view kStopFrame = "As080";
constexpr std::string_view kFeedbackRequest = "Af";
constexpr int kFeedbackReplyLength = 4;

// Each test starts its own simulator; port and host are declared before link, so they are built
// before it and outlive it.
class SimLinkTest : public ::testing::Test {
 protected:
  void StartSim(qm4sim::Options options = {}) {
    sim = std::make_unique<qm4sim::Positioner>(std::move(options));
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    // COM1 names the simulator's device, so OpenPort reaches the simulator by the usual name.
    port.SetDevices({{"COM1", sim->DevicePath()}});
  }

  void StartAndOpen(int echo, qm4sim::Faults faults = {}) {
    qm4sim::Options options;
    // The same flag turns on the simulator's echo and, through OpenPort's last argument, the
    // link's reading of it.
    options.echo = echo != 0;
    options.axes[0].initialDegrees = 0.0;  // pan reads the factory CCW limit count
    StartSim(options);
    sim->SetFaults(faults);
    // Set before opening, so a 0 seen later shows that something cleared it.
    link.linkOk = 1;
    ASSERT_TRUE(link.OpenPort("COM1", 9600, echo));
    ASSERT_THAT(host.messages, IsEmpty());
  }

  void SendFrame(std::string_view frame) {
    for (char c : frame) {
      // With echo on, each SendByte also reads that byte's echo, so bytesRead and lastByte end on
      // the frame's last byte.
      link.SendByte(static_cast<std::uint8_t>(c));
    }
  }

  // The reply bytes, read one at a time as the protocol reads them.
  std::string ReceiveReply(int length) {
    std::string reply;
    for (int i = 0; i < length; ++i) {
      link.ReceiveByte();
      // Stops at the first byte that did not come, so a short reply comes back short and the size
      // checks fail.
      if (link.bytesRead != 1) {
        break;
      }
      reply.push_back(static_cast<char>(link.lastByte));
    }
    return reply;
  }

  bool SimReceived(std::size_t count) {
    // The simulator counts bytes on its own, so the count is waited for rather than read once.
    return testing::WaitUntil([&] { return sim->BytesReceived() >= count; });
  }

  std::unique_ptr<qm4sim::Positioner> sim;
  PosixSerialPort port;
  RecordingLinkHost host;
  SerialLink link{port, host};
};

TEST_F(SimLinkTest, EchoMatches_WholeFrameReachesControllerWithoutMessages) {
  StartAndOpen(1);
  SendFrame(kStopFrame);
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_EQ(link.bytesRead, 1u);
  EXPECT_EQ(link.lastByte, '0');
  ASSERT_TRUE(sim->WaitForFrames(1, std::chrono::seconds(10)));
  EXPECT_EQ(sim->Frames().back().bytes, kStopFrame);
  // Exactly as many bytes as the frame has, so none was sent twice.
  EXPECT_EQ(sim->BytesReceived(), kStopFrame.size());
}

TEST_F(SimLinkTest, FeedbackRequest_ReplyIsReadAfterTheEchoesInOrder) {
  StartAndOpen(1);
  SendFrame(kFeedbackRequest);
  ASSERT_THAT(host.messages, IsEmpty());
  // SendFrame has already taken both echoes, so these four bytes are the reply alone.
  const std::string reply = ReceiveReply(kFeedbackReplyLength);
  ASSERT_EQ(reply.size(), std::size_t{kFeedbackReplyLength});
  EXPECT_EQ(reply.substr(1), "025");  // the factory CCW limit count: 0 degrees
  EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(SimLinkTest, WrongEcho_ShowsMismatchPerByteAndStillSendsWholeFrame) {
  qm4sim::Faults faults;
  faults.wrongEcho = true;
  StartAndOpen(1, faults);
  SendFrame(kStopFrame);
  // One mismatch message for each of the five bytes.
  EXPECT_EQ(host.messages, std::vector<std::string>(kStopFrame.size(), kWrongEcho));
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_EQ(host.beeps, 0);
  ASSERT_TRUE(SimReceived(kStopFrame.size()));
}

// The one test here that waits out the real read time-out: 2000 ms and 1 ms for the
// byte, once for the whole frame.
TEST_F(SimLinkTest, NoEcho_ClearsLinkAndBeepsRestOfFrame) {
  qm4sim::Faults faults;
  faults.noEcho = true;
  StartAndOpen(1, faults);
  int linkOkWhileShown = -1;
  // Records linkOk at the moment the message is shown, to check that it was cleared before the
  // message and not after.
  host.onMessage = [&](const std::string&) { linkOkWhileShown = link.linkOk; };
  const testing::Spent spent = testing::Measure([&] { SendFrame(kStopFrame); });
  EXPECT_GE(spent.wallSeconds, 2.001) << "the frame gave up before the read time-out";
  // Under 3.501 s, so only the first byte waited out the 2.001 s time-out.
  EXPECT_LT(spent.wallSeconds, 2.001 + 1.5) << "the frame waited more than one time-out";
  EXPECT_THAT(host.messages, ElementsAre(kNoResponse));
  EXPECT_EQ(linkOkWhileShown, 0);
  EXPECT_EQ(link.linkOk, 0);
  // Five bytes less the one that timed out gives four beeps.
  EXPECT_EQ(host.beeps, static_cast<int>(kStopFrame.size()) - 1);
  // Only the first byte reached the line. The link waited 2 s after writing it,
  // so it has long been received.
  EXPECT_EQ(sim->BytesReceived(), 1u);
}

TEST_F(SimLinkTest, EchoDisabled_SendsFrameWithoutReadingAndKeepsLink) {
  StartAndOpen(0);
  link.bytesRead = 7;  // untouched unless something reads
  SendFrame(kStopFrame);
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_EQ(link.linkOk, 1);
  EXPECT_EQ(link.bytesRead, 7u);
  ASSERT_TRUE(sim->WaitForFrames(1, std::chrono::seconds(10)));
  EXPECT_EQ(sim->Frames().back().bytes, kStopFrame);
}

TEST_F(SimLinkTest, EchoDisabled_ReplyFollowsTheRequestDirectly) {
  StartAndOpen(0);
  SendFrame(kFeedbackRequest);
  EXPECT_EQ(ReceiveReply(kFeedbackReplyLength).size(), std::size_t{kFeedbackReplyLength});
  EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(SimLinkTest, ByteArrivingBetweenExchanges_IsDiscardedByNextSendByte) {
  qm4sim::Faults faults;
  faults.garbageBytes = 3;
  StartAndOpen(1, faults);
  SendFrame(kFeedbackRequest);
  ASSERT_EQ(ReceiveReply(kFeedbackReplyLength).size(), std::size_t{kFeedbackReplyLength});
  // The three stray bytes must be waiting before the stop frame; otherwise they could arrive after
  // it and the discard would go untested.
  ASSERT_TRUE(testing::WaitUntil([&] { return port.PendingInput() >= 3; }));
  SendFrame(kStopFrame);
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_EQ(link.linkOk, 1);
  // No mismatch message and '0' as the last byte show the stray bytes were dropped, not taken as
  // echoes.
  EXPECT_EQ(link.lastByte, '0');
}

TEST_F(SimLinkTest, HeldDevice_SecondOpenFailsUntilTheFirstCloses) {
  StartAndOpen(1);
  PosixSerialPort secondPort({{"COM1", sim->DevicePath()}});
  RecordingLinkHost secondHost;
  SerialLink second{secondPort, secondHost};
  EXPECT_FALSE(second.OpenPort("COM1", 9600, 1));
  // The refusal starts with the open-failure text, a blank line and the device path, and says the
  // device is held.
  const auto heldMessage = AllOf(StartsWith(std::string(kOpenFailed) + "\n\n" + sim->DevicePath()),
                                 HasSubstr("held by another program"));
  EXPECT_THAT(secondHost.messages, ElementsAre(heldMessage));
  EXPECT_FALSE(secondPort.IsOpen());

  port.Close();
  EXPECT_TRUE(second.OpenPort("COM1", 9600, 1));
  // Still one message, so opening once the first link let go showed nothing new.
  EXPECT_THAT(secondHost.messages, ElementsAre(heldMessage));
}

TEST_F(SimLinkTest, MissingDevice_ShowsOpenFailureAndReturnsFalse) {
  port.SetDevices({{"COM1", "/dev/quillon-no-such-device"}});
  EXPECT_FALSE(link.OpenPort("COM1", 9600, 1));
  EXPECT_THAT(host.messages,
              ElementsAre(StartsWith(std::string(kOpenFailed) +
                                     "\n\n/dev/quillon-no-such-device: no such device")));
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SimLinkTest, VanishedDevice_ReceiveByteFailsWithReadMessage) {
  StartAndOpen(1);
  // The device vanishes while the link still has the port open.
  sim->CloseLine();
  link.ReceiveByte();
  // A read that had merely timed out would show no message.
  EXPECT_THAT(host.messages, ElementsAre(LineLost(sim->DevicePath())));
  EXPECT_EQ(link.bytesRead, 0u);
}

// A device that is gone is said once, in the words of a failed read; the rest of the
// frame only beeps.
TEST_F(SimLinkTest, VanishedDevice_SendByteSaysSoOnceAndLeavesTheLineAlone) {
  StartAndOpen(1);
  sim->CloseLine();
  SendFrame(kStopFrame);
  EXPECT_THAT(host.messages, ElementsAre(LineLost(sim->DevicePath())));
  EXPECT_TRUE(link.lineLost);
  EXPECT_EQ(link.linkOk, 0);
  // Five bytes less the one whose failure was shown gives four beeps.
  EXPECT_EQ(host.beeps, static_cast<int>(kStopFrame.size()) - 1);
  // A lost line also closes the port.
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace quillon
