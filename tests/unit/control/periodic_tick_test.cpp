#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/panel_fixture.h"

namespace quillon {
namespace {

// Limits 000/720 make a count read as half as many degrees, so every position on the
// panel's half-degree grid can be reported.
class PeriodicTickTest : public testing::PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    for (int node : {1, 2}) {
      controller.limitsReply[node] = testing::FakeController::Limits("000", "720", "000", "720");
    }
    At(1, 0);
    At(2, 0);
  }

  void At(int node, double degrees) {
    char reply[8];
    std::snprintf(reply, sizeof reply, "S%03d", static_cast<int>(std::lround(degrees * 2)));
    controller.feedbackReply[node] = reply;
  }

  // The first reading of an axis asks for its limits; done here so that ticks send
  // only what a running loop sends.
  void KnowLimits(AxisId axis) {
    core.ReadPositionFeedback(axis);
    Sent();
    host.messages.clear();
  }
};

TEST_F(PeriodicTickTest, GotoArrivingOnFirstTick_StopsTwiceAndEnds) {
  At(1, 90);
  drive.Go(AxisId::Pan, 90);
  EXPECT_EQ(Sent(), "");  // nothing until the first tick
  drive.Tick();
  EXPECT_EQ(Sent(), "A?000AfAs128AfAs128Af");
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().direction, 0);
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_FALSE(host.timerArmed);
}

// The text beside the bar follows the thumb the loop moves: after the go-to, the next
// jog runs at the speed the text shows.
TEST_F(PeriodicTickTest, GotoSteps_RampAndMoveTheBarAndItsText) {
  drive.Go(AxisId::Pan, 90);
  drive.Tick();
  EXPECT_EQ(Sent(), "A?000AfA>004");
  EXPECT_EQ(pan().speedText, "2.0");
  drive.Tick();
  EXPECT_EQ(Sent(), "AfA>008");
  EXPECT_EQ(host.scroll[0], 8);
  EXPECT_EQ(pan().speedStep, 8);
  EXPECT_EQ(pan().speedText, "4.0");
  EXPECT_EQ(pan().direction, 2);
}

// One tick of the pan go-to to 90 (gain 3, accel 4, decel 7, maxSpeed 20), through the
// panel: the reading at the start of the tick, the previous command, and what goes
// down the line. A go-to ends only on the tick whose command is zero, never before.
struct TickRow {
  const char* name;
  double position;
  float previousSpeed;
  const char* sent;
  bool ends;
};

class GotoTickTest : public PeriodicTickTest, public ::testing::WithParamInterface<TickRow> {};

TEST_P(GotoTickTest, SendsWhatTheRowSays) {
  const TickRow& row = GetParam();
  KnowLimits(AxisId::Pan);
  drive.Go(AxisId::Pan, 90);
  pan().previousSpeed = row.previousSpeed;
  At(1, row.position);
  drive.Tick();
  EXPECT_EQ(Sent(), row.sent) << "reading " << row.position << " after a command of "
                              << row.previousSpeed;
  EXPECT_EQ(pan().gotoTimerSlot, row.ends ? -1 : 1)
      << (row.ends ? "the go-to should have ended" : "the go-to ended early");
  EXPECT_EQ(pan().gotoMode, row.ends ? 0 : 1);
  EXPECT_TRUE(host.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExample, GotoTickTest,
    ::testing::Values(TickRow{"Tick1", 0.0, 0, "AfA>004", false},
                      TickRow{"Tick3", 0.5, 8, "AfA>012", false},
                      TickRow{"Tick11Ceiling", 12.0, 40, "AfA>040", false},
                      TickRow{"CDecel", 83.5, 30, "AfA>023", false},
                      TickRow{"F", 88.5, 10, "AfA>004", false},
                      // A command of one step just before arrival is still sent.
                      TickRow{"GOneStepBeforeArrival", 89.5, 4, "AfA>001", false},
                      TickRow{"OneStepBeforeArrivalCcw", 90.5, -4, "AfA<001", false},
                      // The stop goes out twice; each is followed by a reading.
                      TickRow{"HArrives", 90.0, 1, "AfAs128AfAs128Af", true},
                      TickRow{"ArrivesFromCcw", 90.0, -1, "AfAs128AfAs128Af", true},
                      TickRow{"Overshoot", 91.0, 1, "AfA<003", false},
                      TickRow{"LimiterLandsOnZero", 92.0, 4, "AfAs128AfAs128Af", true},
                      TickRow{"TargetBehind", 200.0, 0, "AfA<004", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeriodicTickTest, GotoArrives_LastReadingIsTheTarget) {
  KnowLimits(AxisId::Pan);
  drive.Go(AxisId::Pan, 90);
  // The axis closes in on the target a little with every tick.
  for (double position : {85.0, 86.5, 88.0, 89.0, 89.5, 90.0}) {
    At(1, position);
    drive.Tick();
  }
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_EQ(pan().positionText, "90.0");
  EXPECT_EQ(pan().position, 90.0f);
  EXPECT_EQ(state().lastCommandText, "Af");
}

TEST_F(PeriodicTickTest, StoppingOneJog_KeepsTheOtherAxisPolled) {
  drive.Jog(AxisId::Pan, 2);
  drive.Jog(AxisId::Tilt, 1);
  state().feedbackEnabled = 0;
  drive.Stop(AxisId::Tilt);
  state().feedbackEnabled = 1;
  Sent();
  ASSERT_TRUE(host.timerArmed);
  drive.Tick();
  EXPECT_EQ(Sent(), "A?000Af");
  drive.Stop(AxisId::Pan);
  EXPECT_FALSE(host.timerArmed);
}

TEST_F(PeriodicTickTest, TiltStopDuringPanGoto_PanStillReachesItsTarget) {
  drive.Go(AxisId::Pan, 90);
  drive.Jog(AxisId::Tilt, 1);
  drive.Tick();
  drive.Stop(AxisId::Tilt);
  Sent();
  At(1, 90);
  EXPECT_TRUE(drive.Tick());
  EXPECT_EQ(Sent(), "AfAs128AfAs128Af");
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_EQ(pan().positionText, "90.0");
}

TEST_F(PeriodicTickTest, GotoWithFeedbackDisabled_StillReadsItsPosition) {
  state().feedbackEnabled = 0;
  drive.Go(AxisId::Pan, 2);
  drive.Tick();
  EXPECT_EQ(Sent(), "A?000AfA>004");
  At(1, 2);
  drive.Tick();
  EXPECT_EQ(Sent(), "AfAs128As128");  // no feedback read after the stops
  EXPECT_EQ(pan().gotoMode, 0);
}

TEST_F(PeriodicTickTest, LinkLostAtTick_EndsFirstPolledAxisThenReadsTheOther) {
  drive.Go(AxisId::Pan, 90);
  drive.Jog(AxisId::Tilt, 1);
  Sent();
  state().link.linkOk = 0;
  host.beeps = 0;
  core.OnTick(1);
  EXPECT_EQ(host.beeps, 0);  // pan's stop goes out whole on the failed link
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_EQ(state().link.linkOk, 1);
  EXPECT_EQ(Sent(), "As128B?000Bf");  // then tilt is read normally
}

TEST_F(PeriodicTickTest, TimerRefused_NoStepRuns) {
  host.refuseTimer = true;
  drive.Go(AxisId::Pan, 90);
  EXPECT_EQ(pan().gotoTimerSlot, 0);
  pan().direction = 2;
  host.refuseTimer = false;
  drive.Jog(AxisId::Tilt, 2);
  Sent();
  drive.Tick();
  EXPECT_EQ(Sent(), "B?000Bf");
}

TEST_F(PeriodicTickTest, StopOfAGoto_KillsTheTimerAndSendsTheStop) {
  KnowLimits(AxisId::Pan);
  drive.Go(AxisId::Pan, 90);
  drive.Tick();
  Sent();
  host.log.clear();
  drive.StopGoto(AxisId::Pan);
  EXPECT_EQ(Sent(), "As128Af");
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_EQ(pan().feedbackTimerSlot, -2);
  EXPECT_FALSE(host.timerArmed);
  EXPECT_EQ(host.Count("kill-timer 1"), 1);
  // The step's direction stays, so a later speed scroll sends a jog at once.
  EXPECT_EQ(pan().direction, 2);
}

TEST_F(PeriodicTickTest, Destroy_KillsTheTimer) {
  drive.Jog(AxisId::Pan, 2);
  drive.Go(AxisId::Tilt, 10);
  core.OnDestroy();
  EXPECT_FALSE(host.timerArmed);
}

}  // namespace
}  // namespace quillon
