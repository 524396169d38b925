/*
 * Checks ReadPositionFeedback through the core and directly. A first read with limits unknown also
 * sends a limits query, while a later read sends only "Af", even when that first query went
 * unanswered. A read failure with echo off shows kReadFailed then kNoByte and leaves linkOk at 1.
 * The first reply character takes no part: with limits 25 to 990, "M509" and a NUL followed by
 * "509" both give 180.5 degrees.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/protocol.h"
#include "support/panel_fixture.h"
#include "support/panel_messages.h"

namespace quillon {
namespace {

namespace msg = testing::messages;

class PositionFeedbackTest : public testing::PanelFixture {};

TEST_F(PositionFeedbackTest, SecondRead_SendsNoLimitsQueryEvenAfterAFailedOne) {
  controller.feedbackReply[1] = "S507";  // the limits request is never answered
  core.ReadPositionFeedback(AxisId::Pan);
  port.written.clear();
  host.messages.clear();
  core.ReadPositionFeedback(AxisId::Pan);
  // Only the feedback request goes out; the unanswered limits query is not retried.
  EXPECT_EQ(port.written, "Af");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(PositionFeedbackTest, ReadFailure_ShowsReadMessageThenNoByte) {
  pan().limitsKnown = 1;
  state().link.echoEnabled = 0;
  port.echo = false;
  port.failRead = true;
  EXPECT_FALSE(ReadPositionFeedback(state(), host, AxisId::Pan));
  EXPECT_EQ(host.messages, (std::vector<std::string>{msg::kReadFailed, msg::kNoByte}));
  // Unlike a failed limits query, this failure leaves the link marked good.
  EXPECT_EQ(state().link.linkOk, 1);
}

TEST_F(PositionFeedbackTest, RepliesDifferingInFirstCharacter_GiveTheSameAngle) {
  pan().limitsKnown = 1;
  // Limits set directly so the reading converts without a query: 509 between 25 and 990 gives
  // 180.5.
  pan().limits = {25, 990, 25, 990};
  controller.feedbackReply[1] = "M509";
  core.ReadPositionFeedback(AxisId::Pan);
  const float moving = pan().position;
  EXPECT_EQ(moving, 180.5f);
  // Built with an explicit length of 4 so the leading NUL is kept in the string.
  controller.feedbackReply[1] = std::string(
      "\0"
      "509",
      4);
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(pan().position, moving);
  EXPECT_EQ(pan().positionText, "180.5");
  // The raw text keeps all 4 bytes, NUL included.
  EXPECT_EQ(pan().rawFeedbackText.size(), 4u);
}

}  // namespace
}  // namespace quillon
