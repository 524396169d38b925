// A go-to from past the CCW limit: the reading keeps its sign there, so the loop
// drives the axis back instead of running it away to the end of its travel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/sim_panel.h"

namespace quillon {
namespace {

class PastCcwLimitTest : public testing::SimPanelFixture {
 protected:
  // An axis that ran 5 degrees past its CCW factory limit, on a positioner whose hard
  // stops lie beyond the limits.
  void ConfigureSimulator(qm4sim::Options& o) override {
    o.overtravel = true;
    o.axes[0].initialDegrees = -5.0;
  }
};

TEST_F(PastCcwLimitTest, GotoZero_ComesBackAndStopsAtZeroWithTwoStops) {
  core.ReadPositionFeedback(AxisId::Pan);
  ASSERT_EQ(pan().positionText, "-5.0");
  NewFrames();

  drive.Go(AxisId::Pan, 0);
  drive.TickUntilGotoEnds(AxisId::Pan, 300);
  ASSERT_NE(pan().gotoTimerSlot, 1) << "the go-to never ended";
  Settle();  // the braking ramp after the last stop

  EXPECT_NEAR(sim->AxisDegrees(1), 0.0, 0.5);
  EXPECT_EQ(pan().positionText, "0.0");
  const std::vector<std::string> frames = NewFrames();
  const auto firstJog = std::find_if(frames.begin(), frames.end(), [](const std::string& f) {
    return f.size() == 5 && (f[1] == '<' || f[1] == '>');
  });
  ASSERT_NE(firstJog, frames.end());
  EXPECT_EQ(*firstJog, "A>004") << "the first step drives clockwise, back towards 0";
  int stops = 0;
  for (const std::string& f : frames) {
    stops += f == "As128" ? 1 : 0;
    EXPECT_EQ(f.find('<'), std::string::npos) << "never further counter-clockwise: " << f;
  }
  EXPECT_EQ(stops, 2);
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace quillon
