#include <gtest/gtest.h>

#include <string>

#include "protocol/protocol.h"
#include "support/panel_fixture.h"

namespace quillon {
namespace {

class MotionCommandsTest : public testing::PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    AnswerEverything();
  }
};

TEST_F(MotionCommandsTest, Stop_SendsFrameThenReadsFeedback) {
  core.SendStop(AxisId::Pan);
  EXPECT_EQ(port.written, "As128A?000Af");
  EXPECT_EQ(state().lastCommandText, "Af");
  EXPECT_EQ(pan().positionText, "180.0");
  EXPECT_EQ(pan().feedbackTimerSlot, -2);
}

TEST_F(MotionCommandsTest, LowBraking_RaisedTo80AndKept) {
  state().feedbackEnabled = 0;
  host.onReadControls = [&] { pan().braking = 50; };  // typed, out of range
  core.SendStop(AxisId::Pan);
  EXPECT_EQ(port.written, "As080");
  EXPECT_EQ(pan().braking, 80);
}

TEST_F(MotionCommandsTest, Jog_ArmsTimerIntoFeedbackSlot) {
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(port.written, "A>010");
  EXPECT_EQ(pan().feedbackTimerSlot, 1);
  EXPECT_TRUE(host.timerArmed);
  EXPECT_EQ(host.log.end()[-2], "show");  // then the wait cursor comes down
  EXPECT_EQ(host.log.back(), "wait-end");
}

TEST_F(MotionCommandsTest, JogNode33_ArmsTimerButSendsNothing) {
  pan().node = 33;
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(port.written, "");
  EXPECT_TRUE(host.timerArmed);
  EXPECT_EQ(host.refreshes, 0);  // not redrawn either
}

TEST_F(MotionCommandsTest, LinkFailed_JogBeepsFiveTimesArmsNothingKeepsTranscript) {
  state().link.linkOk = 0;
  tilt().direction = 1;
  core.SendJog(AxisId::Tilt);
  EXPECT_EQ(port.written, "");
  EXPECT_EQ(host.beeps, 5);
  EXPECT_FALSE(host.timerArmed);
  EXPECT_EQ(state().lastCommandText, "B<010");
}

// Every stop stops: a controller that no longer answers may still hear the line.
TEST_F(MotionCommandsTest, LinkFailed_StopStillGoesOutWholeAndReadsNoFeedback) {
  state().link.linkOk = 0;
  core.SendStop(AxisId::Pan);
  EXPECT_EQ(port.written, "As128");
  EXPECT_EQ(host.beeps, 0);
  EXPECT_EQ(state().lastCommandText, "As128");
  EXPECT_EQ(state().link.linkOk, 0);
}

TEST_F(MotionCommandsTest, StopWhoseFirstEchoIsMissing_SendsTheRestWithoutWaiting) {
  port.echo = false;
  core.SendStop(AxisId::Pan);
  EXPECT_EQ(port.written, "As128");
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"No Response is received from the Positioner."});
}

TEST_F(MotionCommandsTest, FirstByteWithoutEcho_RestBeepsAndTranscriptIsWhole) {
  port.echo = false;
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(port.written, "A");
  EXPECT_EQ(host.beeps, 4);
  EXPECT_EQ(state().lastCommandText, "A>010");
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"No Response is received from the Positioner."});
}

TEST_F(MotionCommandsTest, StopBoth_ShowsBothStopsThenTiltBeforePan) {
  pan().direction = 2;
  tilt().direction = 1;
  state().feedbackEnabled = 0;
  core.StopBothAxes();
  EXPECT_EQ(port.written, "Bs128As128");
  EXPECT_EQ(host.log.front(), "show");
  EXPECT_EQ(pan().direction, 0);
  EXPECT_EQ(tilt().direction, 0);
}

TEST_F(MotionCommandsTest, StopBoth_ReadsEachFeedbackAfterItsStop) {
  core.StopBothAxes();
  EXPECT_EQ(port.written, "Bs128B?000BfAs128A?000Af");
}

TEST_F(MotionCommandsTest, SecondStop_KillsNoTimer) {
  state().feedbackEnabled = 0;
  core.SendStop(AxisId::Tilt);
  host.log.clear();
  core.SendStop(AxisId::Tilt);
  EXPECT_EQ(host.Count("kill-timer 1"), 0);
}

}  // namespace
}  // namespace quillon
