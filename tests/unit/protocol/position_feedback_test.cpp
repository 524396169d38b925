#include <gtest/gtest.h>

#include <string>

#include "protocol/protocol.h"
#include "support/panel_fixture.h"

namespace quillon {
namespace {

const char kNoByte[] = "No byte was read within the timeout setup";
const char kNoResponseDevice[] =
    "No Response is received from the device .\nClose the Application, Check Camera Power, "
    "Check RS-422 Connection \nand Try Again.";

class PositionFeedbackTest : public testing::PanelFixture {};

TEST_F(PositionFeedbackTest, FirstRead_AsksLimitsThenConverts) {
  controller.limitsReply[1] = testing::FakeController::Limits("025", "990", "030", "980");
  controller.feedbackReply[1] = "S507";
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(port.written, "A?000Af");
  EXPECT_EQ(pan().ccwLimitText, "025");
  EXPECT_EQ(pan().cwLimitText, "990");
  EXPECT_EQ(pan().limits, (std::array<std::int32_t, 4>{25, 990, 30, 980}));
  EXPECT_EQ(pan().limitsKnown, 1);
  EXPECT_EQ(pan().position, 180.0f);
  EXPECT_EQ(pan().positionText, "180.0");
  EXPECT_EQ(pan().rawFeedbackText, "S507");
  EXPECT_EQ(state().lastCommandText, "Af");
  EXPECT_EQ(host.refreshes, 2);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(PositionFeedbackTest, SecondRead_SendsNoLimitsQueryEvenAfterAFailedOne) {
  controller.feedbackReply[1] = "S507";  // the limits request is never answered
  core.ReadPositionFeedback(AxisId::Pan);
  port.written.clear();
  host.messages.clear();
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(port.written, "Af");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(PositionFeedbackTest, TiltQuery_LeavesPanCopyAlone) {
  controller.limitsReply[1] = testing::FakeController::Limits("025", "990", "030", "980");
  controller.limitsReply[2] = testing::FakeController::Limits("100", "900", "101", "901");
  controller.feedbackReply[1] = "S507";
  controller.feedbackReply[2] = "S500";
  core.ReadPositionFeedback(AxisId::Pan);
  core.ReadPositionFeedback(AxisId::Tilt);
  EXPECT_EQ(pan().limits, (std::array<std::int32_t, 4>{25, 990, 30, 980}));
  EXPECT_EQ(pan().ccwLimitText, "025");
  EXPECT_EQ(tilt().limits, (std::array<std::int32_t, 4>{100, 900, 101, 901}));
  EXPECT_EQ(tilt().cwLimitText, "900");
  EXPECT_EQ(tilt().positionText, "180.0");
}

TEST_F(PositionFeedbackTest, NoController_FourBoxesInOrderAndLinkRestored) {
  port.echo = false;
  pan().positionText = "12.5";
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(host.messages, (std::vector<std::string>{
                               "No Response is received from the Positioner.", kNoResponseDevice,
                               "Communication Error. Please Try Again", kNoByte}));
  EXPECT_EQ(pan().limitsKnown, 1);
  EXPECT_EQ(pan().limits, (std::array<std::int32_t, 4>{25, 990, 25, 990}));
  EXPECT_EQ(pan().ccwLimitText, "");
  EXPECT_EQ(pan().cwLimitText, "");
  EXPECT_EQ(state().link.linkOk, 1);
  // Emptied, but not shown: the only refresh was the one after the limits.
  EXPECT_EQ(pan().positionText, "");
  EXPECT_EQ(host.refreshes, 1);
}

TEST_F(PositionFeedbackTest, ThreeCharactersThenSilence_OneBoxNoConversion) {
  pan().limitsKnown = 1;
  pan().limits = {25, 990, 25, 990};
  pan().position = 42.0f;
  controller.feedbackReply[1] = "S50";
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(host.messages, std::vector<std::string>{kNoByte});
  EXPECT_EQ(pan().position, 42.0f);
  EXPECT_EQ(pan().rawFeedbackText, "S50");
  EXPECT_EQ(pan().positionText, "");
  EXPECT_EQ(state().link.linkOk, 1);
  EXPECT_EQ(host.refreshes, 0);
}

TEST_F(PositionFeedbackTest, ReadFailure_ShowsReadMessageThenNoByte) {
  pan().limitsKnown = 1;
  state().link.echoEnabled = 0;
  port.echo = false;
  port.failRead = true;
  EXPECT_FALSE(ReadPositionFeedback(state(), host, AxisId::Pan));
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{
                "The application can not read from the serial port selected.\nPlease check the "
                "connection, restart the application and try again.",
                kNoByte}));
  EXPECT_EQ(state().link.linkOk, 1);
}

TEST_F(PositionFeedbackTest, RepliesDifferingInFirstCharacter_GiveTheSameAngle) {
  pan().limitsKnown = 1;
  pan().limits = {25, 990, 25, 990};
  controller.feedbackReply[1] = "M509";
  core.ReadPositionFeedback(AxisId::Pan);
  const float moving = pan().position;
  controller.feedbackReply[1] = std::string(
      "\0"
      "509",
      4);
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(pan().position, moving);
  EXPECT_EQ(pan().positionText, "180.5");
  EXPECT_EQ(pan().rawFeedbackText.size(), 4u);
}

}  // namespace
}  // namespace quillon
