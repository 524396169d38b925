#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/sim_panel_fixture.h"

namespace quillon {
namespace {

constexpr int kMaxTicks = 600;  // a minute of simulated time

class GotoSimTest : public testing::SimPanelFixture {
 protected:
  // The go-tos run from the CCW limit, so a target of 180 is half the travel away.
  void ConfigureSimulator(qm4sim::Options& o) override {
    o.axes[0].initialDegrees = 0.0;
    o.axes[1].initialDegrees = 0.0;
  }

  void Go(AxisId axis, int target) {
    host.onReadControls = [this, axis, target] {
      state().Axis(axis).gotoTarget = target;
      state().Axis(axis).gotoMode = 1;
    };
    core.StartGoto(axis);
    host.onReadControls = nullptr;
  }

  void Jog(AxisId axis, int direction) {
    state().Axis(axis).direction = direction;
    core.SendJog(axis);
  }

  // Ticks until the axis's go-to has ended; false if it never does.
  bool RunUntilGotoEnds(AxisId axis) {
    for (int i = 0; i < kMaxTicks; ++i) {
      Tick();
      if (state().Axis(axis).gotoTimerSlot != 1)
        return true;
    }
    return false;
  }

  // Lets the simulated axes coast to a standstill after their last command.
  void Settle() {
    for (int i = 0; i < 50; ++i)
      clock->Advance(0.1);
  }

  static int Count(const std::vector<std::string>& frames, const std::string& frame) {
    int n = 0;
    for (const std::string& f : frames)
      n += f == frame ? 1 : 0;
    return n;
  }

  static bool AnyStartsWith(const std::vector<std::string>& frames, const std::string& prefix) {
    for (const std::string& f : frames) {
      if (f.rfind(prefix, 0) == 0)
        return true;
    }
    return false;
  }
};

TEST_F(GotoSimTest, PanGoto_EndsAtTargetWithTwoStops) {
  Go(AxisId::Pan, 90);
  ASSERT_TRUE(RunUntilGotoEnds(AxisId::Pan));
  Settle();
  EXPECT_NEAR(sim->AxisDegrees(1), 90.0, 0.5);
  const std::vector<std::string> frames = NewFrames();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[frames.size() - 4], "As128");  // stop, its feedback, stop, its feedback
  EXPECT_EQ(frames[frames.size() - 2], "As128");
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().direction, 0);
  EXPECT_FALSE(host.timerArmed);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(GotoSimTest, TargetBehind_DrivesCcw) {
  sim->SetAxisDegrees(1, 200.0);
  Go(AxisId::Pan, 90);
  Tick();
  const std::vector<std::string> frames = NewFrames();
  EXPECT_TRUE(AnyStartsWith(frames, "A<")) << frames.back();
  EXPECT_FALSE(AnyStartsWith(frames, "A>"));
}

TEST_F(GotoSimTest, OutOfRangeTarget_IsRefused) {
  sim->SetAxisDegrees(1, 45.2);
  core.ReadPositionFeedback(AxisId::Pan);
  Go(AxisId::Pan, 400);
  EXPECT_EQ(pan().gotoTarget, 45);
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_FALSE(host.timerArmed);
}

TEST_F(GotoSimTest, TiltStoppedWhilePanGotoRuns_PanStillArrives) {
  Go(AxisId::Pan, 60);
  Jog(AxisId::Tilt, 2);
  for (int i = 0; i < 5; ++i)
    Tick();
  state().feedbackEnabled = 1;
  core.SendStop(AxisId::Tilt);
  ASSERT_TRUE(host.timerArmed);
  ASSERT_TRUE(RunUntilGotoEnds(AxisId::Pan));
  Settle();
  EXPECT_NEAR(sim->AxisDegrees(1), 60.0, 0.5);
}

TEST_F(GotoSimTest, StopBothDuringGoto_PanNeverMovesAgain) {
  Go(AxisId::Pan, 180);
  for (int i = 0; i < 10; ++i)
    Tick();
  core.StopBothAxes();
  Settle();
  const double stoppedAt = sim->AxisDegrees(1);
  NewFrames();
  Jog(AxisId::Tilt, 2);
  for (int i = 0; i < 30; ++i)
    Tick();
  const std::vector<std::string> frames = NewFrames();
  EXPECT_FALSE(AnyStartsWith(frames, "A>"));
  EXPECT_FALSE(AnyStartsWith(frames, "A<"));
  EXPECT_DOUBLE_EQ(sim->AxisDegrees(1), stoppedAt);
  EXPECT_EQ(pan().gotoMode, 0);
}

TEST_F(GotoSimTest, FeedbackDisabled_GotoStillEndsAtTarget) {
  state().feedbackEnabled = 0;
  Go(AxisId::Tilt, 30);
  ASSERT_TRUE(RunUntilGotoEnds(AxisId::Tilt));
  Settle();
  EXPECT_NEAR(sim->AxisDegrees(2), 30.0, 0.5);
}

TEST_F(GotoSimTest, FeedbackLostMidGoto_AxisStoppedAndGotoEnded) {
  Go(AxisId::Pan, 180);
  for (int i = 0; i < 10; ++i)
    Tick();
  ASSERT_TRUE(sim->AxisMoving(1));
  NewFrames();
  qm4sim::Faults f;
  f.silentFeedback = true;
  sim->SetFaults(f);
  Tick();
  EXPECT_EQ(pan().gotoTimerSlot, -1);
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(Count(NewFrames(2), "As128"), 1);
  Settle();
  EXPECT_FALSE(sim->AxisMoving(1));
  EXPECT_EQ(host.messages.front(), "No byte was read within the timeout setup");
}

TEST_F(GotoSimTest, TickInsideAMessageBox_SendsNothing) {
  Jog(AxisId::Pan, 2);
  qm4sim::Faults f;
  f.wrongEcho = true;
  sim->SetFaults(f);
  std::size_t sentInsideBox = 99;
  host.onMessage = [&](const std::string&) {
    const std::size_t before = sim->BytesReceived();
    Tick();
    sentInsideBox = sim->BytesReceived() - before;
  };
  Jog(AxisId::Pan, 1);
  EXPECT_EQ(sentInsideBox, 0u);
  EXPECT_FALSE(host.messages.empty());
}

}  // namespace
}  // namespace quillon
