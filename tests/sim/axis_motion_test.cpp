// Counts from degrees and the piecewise motion of one axis.
#include "sim/axis_motion.h"

#include <gtest/gtest.h>

namespace qm4sim {
namespace {

struct CountCase {
  int ccw;
  int cw;
  double degrees;
  int count;
};

class CountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTest, Degrees_GiveRoundedCountBetweenLimits) {
  const CountCase& c = GetParam();
  EXPECT_EQ(CountForDegrees(c.degrees, c.ccw, c.cw), c.count);
}

// Count is ccw + degrees·(cw − ccw)/360, rounded and held to 0..999. Examples: 25 + 180·965/360 =
// 507.5 gives 508, and 179.9 gives 507.23, so 507. Reversed, 990 − 90·965/360 = 748.75 gives 749.
// At 370 degrees the count would be 1016.8, held at 999.
INSTANTIATE_TEST_SUITE_P(
    Limits, CountTest,
    ::testing::Values(CountCase{25, 990, 0.0, 25}, CountCase{25, 990, 360.0, 990},
                      CountCase{25, 990, 180.0, 508},  // 507.5 rounds up
                      CountCase{25, 990, 179.9, 507}, CountCase{990, 25, 0.0, 990},
                      CountCase{990, 25, 360.0, 25}, CountCase{990, 25, 90.0, 749},
                      CountCase{0, 480, 1.0, 1}, CountCase{500, 500, 200.0, 500},
                      CountCase{25, 990, 370.0, 999}, CountCase{25, 990, -10.0, 0}));

struct TravelCase {
  int ccw;
  int cw;
  bool overtravel;
  double minDegrees;
  double maxDegrees;
};

class TravelTest : public ::testing::TestWithParam<TravelCase> {};

TEST_P(TravelTest, Limits_GiveTheStops) {
  const TravelCase& c = GetParam();
  const Travel travel = TravelFor(c.ccw, c.cw, c.overtravel);
  EXPECT_NEAR(travel.minDegrees, c.minDegrees, 1e-9);
  EXPECT_NEAR(travel.maxDegrees, c.maxDegrees, 1e-9);
  // With overtravel and distinct limits, the stops must sit exactly where the count reaches 0 and
  // 999.
  if (c.overtravel && c.ccw != c.cw) {
    EXPECT_EQ(CountForDegrees(travel.minDegrees, c.ccw, c.cw), c.ccw < c.cw ? 0 : 999);
    EXPECT_EQ(CountForDegrees(travel.maxDegrees, c.ccw, c.cw), c.ccw < c.cw ? 999 : 0);
  }
}

// For 25/990 with overtravel, count 0 lies at −25·360/965 degrees and count 999 at (999 −
// 25)·360/965. Without overtravel, or with equal limits, travel is 0..360.
INSTANTIATE_TEST_SUITE_P(
    Limits, TravelTest,
    ::testing::Values(TravelCase{25, 990, false, 0.0, 360.0},
                      TravelCase{25, 990, true, -25.0 * 360.0 / 965.0, 974.0 * 360.0 / 965.0},
                      TravelCase{990, 25, true, -9.0 * 360.0 / 965.0, 990.0 * 360.0 / 965.0},
                      TravelCase{0, 480, true, 0.0, 999.0 * 360.0 / 480.0},
                      TravelCase{500, 500, true, 0.0, 360.0}));

TEST(AxisMotion, Overtravel_RunsPastTheLimitToTheStop) {
  // Starts at 1 degree with travel −9..363. Jogging at −20 degrees per second for 0.6 s would
  // reach −11, so the axis halts at −9. A +5 jog then runs one second, to −4.
  AxisMotion axis(1.0, 0.0, Travel{-9.0, 363.0});
  axis.Jog(-20.0, 0.0);
  axis.Advance(0.6);
  EXPECT_EQ(axis.Degrees(), -9.0);
  EXPECT_FALSE(axis.Moving());
  axis.Jog(5.0, 0.6);
  axis.Advance(1.6);
  EXPECT_EQ(axis.Degrees(), -4.0);
}

TEST(AxisMotion, BrakingRamp_SameWhetherAdvancedOnceOrInSmallSteps) {
  AxisMotion once(100.0, 0.0);
  AxisMotion often(100.0, 0.0);
  for (AxisMotion* axis : {&once, &often}) {
    axis->Jog(-20.0, 0.0);
    // Braking from 20 deg/s at 25 deg/s² covers 20²/(2·25) = 8 degrees. Add the first second's 20
    // degrees: 100 − 20 − 8 = 72.
    axis->Brake(100, 1.0);  // 25 degrees per second squared: 0.8 s to rest
  }
  once.Advance(2.0);
  // 200 steps of 0.005 s reach the same 2.0 s, so the position must not depend on step size.
  for (int i = 1; i <= 200; ++i) {
    often.Advance(1.0 + i * 0.005);
  }
  EXPECT_NEAR(once.Degrees(), 100.0 - 20.0 - 8.0, 1e-9);
  EXPECT_NEAR(often.Degrees(), once.Degrees(), 1e-9);
  EXPECT_FALSE(often.Moving());
}

TEST(AxisMotion, ClockGoingBack_MovesNothing) {
  AxisMotion axis(50.0, 10.0);
  axis.Jog(10.0, 10.0);
  // 9.0 lies before the jog began at 10.0, and the axis stays at 50. The later 60 equals one
  // second at 10 degrees per second.
  axis.Advance(9.0);
  EXPECT_EQ(axis.Degrees(), 50.0);
  axis.Advance(10.0);
  EXPECT_EQ(axis.Degrees(), 60.0);
}

TEST(AxisMotion, PlacedBeyondLimit_CannotGoFurtherButCanComeBack) {
  AxisMotion axis(0.0, 0.0);
  // Placed at 370, beyond the limit, the jog toward larger degrees is refused. The return jog
  // covers 10 degrees in one second, to 360, and the axis is still moving.
  axis.Place(370.0, 0.0);
  axis.Jog(10.0, 0.0);
  axis.Advance(1.0);
  EXPECT_EQ(axis.Degrees(), 370.0);
  EXPECT_FALSE(axis.Moving());
  axis.Jog(-10.0, 1.0);
  axis.Advance(2.0);
  EXPECT_EQ(axis.Degrees(), 360.0);
  EXPECT_TRUE(axis.Moving());
}

TEST(AxisMotion, BrakeAtRest_StaysAtRest) {
  AxisMotion axis(30.0, 0.0);
  axis.Brake(128, 0.0);
  axis.Advance(5.0);
  EXPECT_EQ(axis.Degrees(), 30.0);
  EXPECT_FALSE(axis.Moving());
}

}  // namespace
}  // namespace qm4sim
