/*
 * Pins down the plot's scale helpers: a round tick step from a span and a tick count, the position
 * range of an axis trace seen from a given time, the fixed command range, and the mapping from
 * degrees to a dial angle on screen. Each is checked against a table of worked values.
 */
#include "trace/plot_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillon {
namespace {

struct StepCase {
  double span;
  int ticks;
  double step;
};

class NiceStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(NiceStepTest, IsOneTwoOrFiveTimesAPowerOfTen) {
  EXPECT_DOUBLE_EQ(NiceStep(GetParam().span, GetParam().ticks), GetParam().step);
}

// 10.8 / 5 is 2.16, above 2, so the step rises to 5; 3 / 5 is 0.6, which rises to 1; a span that
// is zero, negative or NaN, or zero ticks, gives 1.
INSTANTIATE_TEST_SUITE_P(Table, NiceStepTest,
                         ::testing::Values(StepCase{10.0, 5, 2.0}, StepCase{10.8, 5, 5.0},
                                           StepCase{360.0, 5, 100.0}, StepCase{100.0, 5, 20.0},
                                           StepCase{0.5, 5, 0.1}, StepCase{3.0, 5, 1.0},
                                           StepCase{0.0, 5, 1.0}, StepCase{-4.0, 5, 1.0},
                                           StepCase{NAN, 5, 1.0}, StepCase{10.0, 0, 1.0}));

struct RangeCase {
  const char* name;
  // time, position, target; NAN for none.
  std::vector<std::array<float, 3>> points;
  // Start of the visible window; points earlier than it do not shape the range.
  double from;
  PlotRange expected;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class DegreesRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DegreesRangeTest, HoldsEveryPositionAndTargetShown) {
  AxisTrace trace;
  for (const auto& [time, position, target] : GetParam().points) {
    // Each row becomes a reading point with command 0.
    trace.points.push_back({time, TraceEvent::Reading, position, target, 0});
  }
  const PlotRange r = DegreesRange(trace, GetParam().from);
  EXPECT_DOUBLE_EQ(r.low, GetParam().expected.low);
  EXPECT_DOUBLE_EQ(r.high, GetParam().expected.high);
  EXPECT_DOUBLE_EQ(r.step, GetParam().expected.step);
}

// With no position the range is a whole turn in steps of 90; a lone reading of 90 gives 84 to 96
// in steps of 2; in the window case the point at time 1 is before from = 2, so only the 10 counts
// and the range is 4 to 16.
INSTANTIATE_TEST_SUITE_P(
    Table, DegreesRangeTest,
    ::testing::Values(
        RangeCase{"Nothing_WholeTurn", {}, 0.0, {0.0, 360.0, 90.0}},
        RangeCase{"NoPositionYet_WholeTurn", {{1.0f, NAN, NAN}}, 0.0, {0.0, 360.0, 90.0}},
        RangeCase{"OneReading_TenDegreesAroundIt", {{1.0f, 90.0f, NAN}}, 0.0, {84.0, 96.0, 2.0}},
        RangeCase{"GotoFromZeroTo90",
                  {{1.0f, 0.0f, 90.0f}, {2.0f, 45.0f, 90.0f}},
                  0.0,
                  {-20.0, 100.0, 20.0}},
        RangeCase{"Overshoot_BelowTheTarget",
                  {{1.0f, 92.0f, 90.0f}, {2.0f, 80.0f, 90.0f}},
                  0.0,
                  {75.0, 95.0, 5.0}},
        RangeCase{"PointsBeforeTheWindow_Ignored",
                  {{1.0f, 300.0f, NAN}, {5.0f, 10.0f, NAN}},
                  2.0,
                  {4.0, 16.0, 2.0}},
        RangeCase{"PastTheCcwLimit", {{1.0f, -9.5f, 0.0f}}, 0.0, {-12.0, 2.0, 2.0}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

TEST(CommandRangeTest, IsThePanelsWholeSpeedRangeBothWays) {
  const PlotRange r = CommandRange();
  // Jog steps reach 40 either way, so the command axis spans -40 to 40.
  EXPECT_EQ(r.low, -40.0);
  EXPECT_EQ(r.high, 40.0);
}

struct DialCase {
  double degrees;
  double screen;
};

class DialAngleTest : public ::testing::TestWithParam<DialCase> {};

TEST_P(DialAngleTest, PutsHalfATurnAtTheTopAndClampsAtTheEnds) {
  EXPECT_NEAR(DialAngle(GetParam().degrees), GetParam().screen, 1e-9);
}

// The table fits 90 - (d - 180) * 5/7 with d clamped to -30..390: 0 gives 90 + 900/7, -30 gives
// 240, and -500 gives 240 like -30.
INSTANTIATE_TEST_SUITE_P(Table, DialAngleTest,
                         ::testing::Values(DialCase{180.0, 90.0}, DialCase{-30.0, 240.0},
                                           DialCase{390.0, -60.0}, DialCase{0.0, 90.0 + 900.0 / 7},
                                           DialCase{360.0, 90.0 - 900.0 / 7},
                                           DialCase{-500.0, 240.0}, DialCase{1000.0, -60.0}));

}  // namespace
}  // namespace quillon
