/*
 * Checks SendStop and SendJog through the panel core, with AnswerEverything so the controller
 * echoes and answers. A stop writes "s" with the braking value, then a limits query and a feedback
 * read, and leaves the last frame in lastCommandText. A jog writes its direction and speed and
 * arms the axis timer. When the first byte gets no echo, only that byte is written, the rest beep,
 * and the transcript still holds the whole frame.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/protocol.h"
#include "support/panel_fixture.h"
#include "support/panel_messages.h"

namespace quillon {
namespace {

class MotionCommandsTest : public testing::PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // After the base SetUp, every request gets an echo and a reply, so each test only breaks what
    // it is about.
    AnswerEverything();
  }
};

TEST_F(MotionCommandsTest, Stop_SendsFrameThenReadsFeedback) {
  core.SendStop(AxisId::Pan);
  // Stop "As128", then the limits query "A?000" and the feedback read "Af".
  EXPECT_EQ(port.written, "As128A?000Af");
  EXPECT_EQ(state().lastCommandText, "Af");
  EXPECT_EQ(pan().positionText, "180.0");
  // After a stop the feedback slot holds -2.
  EXPECT_EQ(pan().feedbackTimerSlot, -2);
}

TEST_F(MotionCommandsTest, LowBraking_RaisedTo80AndKept) {
  state().feedbackEnabled = 0;
  // Runs when the core reads the panel controls, so 50 looks typed into the braking box just
  // before the send.
  host.onReadControls = [&] { pan().braking = 50; };  // typed, out of range
  core.SendStop(AxisId::Pan);
  EXPECT_EQ(port.written, "As080");
  // The raised value is written back to the axis, not only sent.
  EXPECT_EQ(pan().braking, 80);
}

TEST_F(MotionCommandsTest, Jog_ArmsTimerIntoFeedbackSlot) {
  // Direction 2 jogs with '>', here at speed 010.
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(port.written, "A>010");
  EXPECT_EQ(pan().feedbackTimerSlot, 1);
  EXPECT_TRUE(host.timerArmed);
  // end()[-2] is the next-to-last entry: the panel is shown before the wait cursor comes down.
  EXPECT_EQ(host.log.end()[-2], "show");  // then the wait cursor comes down
  EXPECT_EQ(host.log.back(), "wait-end");
}

TEST_F(MotionCommandsTest, JogNode33_ArmsTimerButSendsNothing) {
  // With node 33 the timer is still armed but no byte goes out and the panel is not redrawn.
  pan().node = 33;
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(port.written, "");
  EXPECT_TRUE(host.timerArmed);
  EXPECT_EQ(host.refreshes, 0);  // not redrawn either
}

TEST_F(MotionCommandsTest, StopWhoseFirstEchoIsMissing_SendsTheRestWithoutWaiting) {
  port.echo = false;
  core.SendStop(AxisId::Pan);
  // Without waiting for echoes the rest of the stop frame is still written.
  EXPECT_EQ(port.written, "As128");
  EXPECT_EQ(host.messages, std::vector<std::string>{testing::messages::kNoResponse});
}

TEST_F(MotionCommandsTest, FirstByteWithoutEcho_RestBeepsAndTranscriptIsWhole) {
  port.echo = false;
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(port.written, "A");
  EXPECT_EQ(host.beeps, 4);
  EXPECT_EQ(state().lastCommandText, "A>010");
  EXPECT_EQ(host.messages, std::vector<std::string>{testing::messages::kNoResponse});
}

TEST_F(MotionCommandsTest, SecondStop_KillsNoTimer) {
  state().feedbackEnabled = 0;
  core.SendStop(AxisId::Tilt);
  host.log.clear();
  core.SendStop(AxisId::Tilt);
  // The first stop ends the timer; a second stop finds none to kill.
  EXPECT_EQ(host.Count("kill-timer 1"), 0);
}

}  // namespace
}  // namespace quillon
