#include <gtest/gtest.h>

#include <string>

#include "support/panel_fixture.h"

namespace quillon {
namespace {

// Limits 000/360 make a count read as the same number of degrees.
class PeriodicTickTest : public testing::PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    for (int node : {1, 2}) {
      controller.limitsReply[node] = testing::FakeController::Limits("000", "360", "000", "360");
    }
    At(1, 0);
    At(2, 0);
  }

  void At(int node, int degrees) {
    char reply[8];
    std::snprintf(reply, sizeof reply, "S%03d", degrees);
    controller.feedbackReply[node] = reply;
  }

  void Go(AxisId axis, int target) {
    host.onReadControls = [&, axis, target] {
      state().Axis(axis).gotoTarget = target;
      state().Axis(axis).gotoMode = 1;
    };
    core.StartGoto(axis);
    host.onReadControls = nullptr;
  }

  // Fires the timer as the window would, only while it is armed.
  void Tick() {
    if (host.timerArmed)
      core.OnTick(1);
  }

  std::string Sent() {
    std::string s = port.written;
    port.written.clear();
    return s;
  }
};

TEST_F(PeriodicTickTest, GotoArrivingOnFirstTick_StopsTwiceAndEnds) {
  At(1, 90);
  Go(AxisId::Pan, 90);
  EXPECT_EQ(Sent(), "");  // nothing until the first tick
  Tick();
  EXPECT_EQ(Sent(), "A?000AfAs128AfAs128Af");
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().direction, 0);
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_FALSE(host.timerArmed);
}

TEST_F(PeriodicTickTest, GotoSteps_RampAndMoveTheBarButNotTheText) {
  Go(AxisId::Pan, 90);
  Tick();
  EXPECT_EQ(Sent(), "A?000AfA>004");
  Tick();
  EXPECT_EQ(Sent(), "AfA>008");
  EXPECT_EQ(host.scroll[0], 8);
  EXPECT_EQ(pan().speedStep, 8);
  EXPECT_EQ(pan().speedText, "5.0");
  EXPECT_EQ(pan().direction, 2);
}

TEST_F(PeriodicTickTest, TargetBehind_DrivesCcw) {
  At(1, 200);
  Go(AxisId::Pan, 90);
  Tick();
  EXPECT_EQ(Sent(), "A?000AfA<004");
}

TEST_F(PeriodicTickTest, OutOfRangeTarget_RefusedWithPositionInTheBox) {
  At(1, 123);
  core.ReadPositionFeedback(AxisId::Pan);
  Sent();
  Go(AxisId::Pan, 361);
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().gotoTarget, 123);
  EXPECT_FALSE(host.timerArmed);
  EXPECT_EQ(host.log.back(), "show");
  Go(AxisId::Pan, -1);
  EXPECT_EQ(pan().gotoTarget, 123);
}

TEST_F(PeriodicTickTest, StoppingOneJog_KeepsTheOtherAxisPolled) {
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  tilt().direction = 1;
  core.SendJog(AxisId::Tilt);
  state().feedbackEnabled = 0;
  core.SendStop(AxisId::Tilt);
  state().feedbackEnabled = 1;
  Sent();
  ASSERT_TRUE(host.timerArmed);
  Tick();
  EXPECT_EQ(Sent(), "A?000Af");
  core.SendStop(AxisId::Pan);
  EXPECT_FALSE(host.timerArmed);
}

TEST_F(PeriodicTickTest, TiltStopDuringPanGoto_PanStillReachesItsTarget) {
  Go(AxisId::Pan, 90);
  tilt().direction = 1;
  core.SendJog(AxisId::Tilt);
  Tick();
  core.SendStop(AxisId::Tilt);
  Sent();
  At(1, 90);
  for (int i = 0; i < 3 && host.timerArmed; ++i) {
    At(1, 90);
    Tick();
  }
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_NE(Sent().find("As128"), std::string::npos);
}

TEST_F(PeriodicTickTest, StopBothDuringGoto_EndsItForGood) {
  Go(AxisId::Pan, 90);
  Tick();
  host.onReadControls = [&] { pan().gotoMode = 1; };  // the GO radio still shows set
  core.StopBothAxes();
  host.onReadControls = nullptr;
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  tilt().direction = 2;
  core.SendJog(AxisId::Tilt);
  Sent();
  for (int i = 0; i < 5; ++i)
    Tick();
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("A>"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("A<"), std::string::npos) << sent;
}

TEST_F(PeriodicTickTest, GotoWithFeedbackDisabled_StillReadsItsPosition) {
  state().feedbackEnabled = 0;
  Go(AxisId::Pan, 2);
  Tick();
  EXPECT_EQ(Sent(), "A?000AfA>004");
  At(1, 2);
  Tick();
  EXPECT_EQ(Sent(), "AfAs128As128");  // no feedback read after the stops
  EXPECT_EQ(pan().gotoMode, 0);
}

TEST_F(PeriodicTickTest, FeedbackLostMidGoto_StopsTheAxisAndEndsIt) {
  Go(AxisId::Pan, 90);
  Tick();
  Sent();
  controller.feedbackReply.erase(1);
  host.messages.clear();
  Tick();
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(0, 7), "AfAs128") << sent;
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_FALSE(host.timerArmed);
  EXPECT_EQ(host.messages.front(), "No byte was read within the timeout setup");
}

TEST_F(PeriodicTickTest, LinkLostAtTick_EndsFirstPolledAxisThenReadsTheOther) {
  Go(AxisId::Pan, 90);
  tilt().direction = 1;
  core.SendJog(AxisId::Tilt);
  Sent();
  state().link.linkOk = 0;
  host.beeps = 0;
  core.OnTick(1);
  EXPECT_EQ(host.beeps, 0);  // pan's stop goes out whole on the failed link
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_EQ(state().link.linkOk, 1);
  EXPECT_EQ(Sent(), "As128B?000Bf");  // then tilt is read normally
}

TEST_F(PeriodicTickTest, TickInsideAMessageBox_SendsNothing) {
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  port.written.clear();
  std::string sentInsideBox = "unset";
  host.onMessage = [&](const std::string&) {
    const std::size_t before = port.written.size();
    core.OnTick(1);
    sentInsideBox = port.written.substr(before);
  };
  controller.feedbackReply[1] = "S0";  // a short reply raises a box inside the tick
  core.OnTick(1);
  EXPECT_EQ(sentInsideBox, "");
}

TEST_F(PeriodicTickTest, TimerRefused_NoStepRuns) {
  host.refuseTimer = true;
  Go(AxisId::Pan, 90);
  EXPECT_EQ(pan().gotoTimerSlot, 0);
  pan().direction = 2;
  host.refuseTimer = false;
  tilt().direction = 2;
  core.SendJog(AxisId::Tilt);
  Sent();
  Tick();
  EXPECT_EQ(Sent(), "B?000Bf");
}

TEST_F(PeriodicTickTest, Destroy_KillsTheTimer) {
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  Go(AxisId::Tilt, 10);
  core.OnDestroy();
  EXPECT_FALSE(host.timerArmed);
}

}  // namespace
}  // namespace quillon
