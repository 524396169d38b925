#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/panel_messages.h"
#include "support/sim_panel.h"

namespace quillon {
namespace {

namespace msg = testing::messages;

constexpr int kMaxTicks = 600;  // a minute of simulated time

class GotoSimTest : public testing::SimPanelFixture {
 protected:
  // The go-tos run from the CCW limit, so a target of 180 is half the travel away.
  void ConfigureSimulator(qm4sim::Options& o) override {
    o.axes[0].initialDegrees = 0.0;
    o.axes[1].initialDegrees = 0.0;
  }

  // Ticks until the axis's go-to has ended; false if it never does.
  bool RunUntilGotoEnds(AxisId axis) {
    drive.TickUntilGotoEnds(axis, kMaxTicks);
    return state().Axis(axis).gotoTimerSlot != 1;
  }
};

// A go-to ends by itself only when the reading equals the target, so the panel's last
// reading is the target exactly; the axis, crawling by then, brakes within a count.
TEST_F(GotoSimTest, PanGoto_EndsAtTargetWithTwoStops) {
  drive.Go(AxisId::Pan, 90);
  ASSERT_TRUE(RunUntilGotoEnds(AxisId::Pan));
  EXPECT_EQ(pan().positionText, "90.0");
  EXPECT_EQ(pan().position, 90.0f);
  const std::vector<std::string> frames = NewFrames();
  ASSERT_GE(frames.size(), 5u);
  // The last step's reading, its stop and reading, the go-to's stop and reading.
  EXPECT_EQ(std::vector<std::string>(frames.end() - 5, frames.end()),
            (std::vector<std::string>{"Af", "As128", "Af", "As128", "Af"}));
  EXPECT_EQ(frames[frames.size() - 6], "A>001") << "the last jog is one step";
  Settle();
  EXPECT_NEAR(sim->AxisDegrees(1), 90.0, 0.5);
  EXPECT_EQ(pan().gotoMode, 0);
  EXPECT_EQ(pan().direction, 0);
  EXPECT_FALSE(host.timerArmed);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(GotoSimTest, TiltStoppedWhilePanGotoRuns_PanStillArrives) {
  drive.Go(AxisId::Pan, 60);
  drive.Jog(AxisId::Tilt, 2);
  for (int i = 0; i < 5; ++i)
    drive.Tick();
  drive.Stop(AxisId::Tilt);
  ASSERT_TRUE(host.timerArmed);
  ASSERT_TRUE(RunUntilGotoEnds(AxisId::Pan));
  EXPECT_EQ(pan().positionText, "60.0");
  Settle();
  EXPECT_NEAR(sim->AxisDegrees(1), 60.0, 0.5);
}

TEST_F(GotoSimTest, FeedbackDisabled_GotoStillEndsAtTarget) {
  state().feedbackEnabled = 0;
  drive.Go(AxisId::Tilt, 30);
  ASSERT_TRUE(RunUntilGotoEnds(AxisId::Tilt));
  EXPECT_EQ(tilt().positionText, "30.0");
  Settle();
  EXPECT_NEAR(sim->AxisDegrees(2), 30.0, 0.5);
}

TEST_F(GotoSimTest, TickInsideAMessageBox_SendsNothing) {
  drive.Jog(AxisId::Pan, 2);
  qm4sim::Faults f;
  f.wrongEcho = true;
  sim->SetFaults(f);
  std::size_t sentInsideBox = 99;
  host.onMessage = [&](const std::string&) {
    const std::size_t before = sim->BytesReceived();
    drive.Tick();
    sentInsideBox = sim->BytesReceived() - before;
  };
  drive.Jog(AxisId::Pan, 1);
  EXPECT_EQ(sentInsideBox, 0u);
  EXPECT_EQ(host.messages, std::vector<std::string>(5, msg::kWrongEcho));
}

}  // namespace
}  // namespace quillon
