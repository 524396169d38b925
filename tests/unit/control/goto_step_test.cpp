#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "control/goto_step.h"

namespace quillon {
namespace {

// Pan settings of the worked example: target 90, gain 3, accel 4, decel 7, maxSpeed 20.
struct StepCase {
  const char* name;
  float position;
  float previousSpeed;
  float error;
  float command;  // signed
  int direction;  // 0 when the go-to ends
  int speedStep;  // only when moving
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name << ": reading " << c.position << " after a command of " << c.previousSpeed;
}

class GotoStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(GotoStepTest, MatchesTheWorkedRow) {
  const StepCase& c = GetParam();
  const GotoOutput out = ComputeGotoStep({90, c.position, 3.0f, 4, 7, 20, c.previousSpeed});
  SCOPED_TRACE(::testing::PrintToString(c));
  EXPECT_EQ(out.positionError, c.error);
  EXPECT_EQ(out.signedCommand, c.command) << "the limited command";
  if (c.direction == 0) {
    EXPECT_EQ(out.commandSpeed, 0.0f) << "the go-to should end here";
  } else {
    EXPECT_EQ(out.direction, c.direction);
    EXPECT_EQ(out.speedStep, c.speedStep);
    EXPECT_EQ(out.commandSpeed, static_cast<float>(c.speedStep));
  }
}

INSTANTIATE_TEST_SUITE_P(WorkedExample, GotoStepTest,
                         ::testing::Values(StepCase{"Tick1", 0.0f, 0, 90.0f, 4, 2, 4},
                                           StepCase{"Tick2", 0.0f, 4, 90.0f, 8, 2, 8},
                                           StepCase{"Tick3", 0.5f, 8, 89.5f, 12, 2, 12},
                                           StepCase{"Tick10", 10.0f, 36, 80.0f, 40, 2, 40},
                                           StepCase{"Tick11Ceiling", 12.0f, 40, 78.0f, 40, 2, 40},
                                           StepCase{"A", 78.0f, 40, 12.0f, 36, 2, 36},
                                           StepCase{"B", 80.0f, 36, 10.0f, 30, 2, 30},
                                           StepCase{"CDecel", 83.5f, 30, 6.5f, 23, 2, 23},
                                           StepCase{"DDecel", 85.0f, 23, 5.0f, 16, 2, 16},
                                           StepCase{"E", 86.5f, 16, 3.5f, 10, 2, 10},
                                           StepCase{"F", 88.5f, 10, 1.5f, 4, 2, 4},
                                           StepCase{"G", 89.5f, 4, 0.5f, 1, 2, 1},
                                           StepCase{"HArrives", 90.0f, 1, 0.0f, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(SingleTicks, GotoStepTest,
                         ::testing::Values(StepCase{"Overshoot", 91.0f, 1, -1.0f, -3, 1, 3},
                                           StepCase{"OvershootAtSpeed", 92.0f, 10, -2.0f, 6, 2, 6},
                                           StepCase{"LimiterLandsOnZero", 92.0f, 4, -2.0f, 0, 0, 0},
                                           StepCase{"TargetBehind", 200.0f, 0, -110.0f, -4, 1, 4},
                                           // Changes of exactly accel or decel pass unchanged.
                                           StepCase{"ExactlyAccel", 88.0f, 2, 2.0f, 6, 2, 6},
                                           StepCase{"ExactlyDecel", 87.0f, 16, 3.0f, 9, 2, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every branch of the rate limiter, chosen by the sign of the raw command (a raw
// command of 0 counts with the negative ones) and by how it compares with the
// previous command; each with its limit biting and not biting.
INSTANTIATE_TEST_SUITE_P(RateLimiter, GotoStepTest,
                         ::testing::Values(
                             // Raw above 0, above the previous command: accel.
                             StepCase{"UpFromCcwLimited", 88.0f, -3, 2.0f, 1, 2, 1},
                             StepCase{"UpFromCcwExactlyAccel", 89.0f, -1, 1.0f, 3, 2, 3},
                             // Raw above 0, at or below the previous command: decel.
                             StepCase{"DownToCwLimited", 89.0f, 20, 1.0f, 13, 2, 13},
                             StepCase{"HoldingCw", 88.0f, 6, 2.0f, 6, 2, 6},
                             // Raw 0 or below, below the previous command: accel.
                             StepCase{"ZeroFromAboveAccelAndDecel", 90.0f, 10, 0.0f, 6, 2, 6},
                             StepCase{"ZeroFromBetweenAccelAndDecel", 90.0f, 5, 0.0f, 1, 2, 1},
                             StepCase{"ZeroFromBelowAccel", 90.0f, 3, 0.0f, 0, 0, 0},
                             StepCase{"CcwAwayFromCcwLimited", 100.0f, -4, -10.0f, -8, 1, 8},
                             StepCase{"CcwAwayFromCcwUnlimited", 92.0f, -4, -2.0f, -6, 1, 6},
                             // Raw 0 or below, at or above the previous command: decel.
                             StepCase{"ZeroFromCcwAboveAccelAndDecel", 90.0f, -10, 0.0f, -3, 1, 3},
                             StepCase{"ZeroFromCcwBetweenAccelAndDecel", 90.0f, -5, 0.0f, 0, 0, 0},
                             StepCase{"ZeroFromCcwExactlyDecel", 90.0f, -7, 0.0f, 0, 0, 0},
                             StepCase{"CcwSlowingLimited", 91.0f, -20, -1.0f, -13, 1, 13},
                             StepCase{"CcwSlowingUnlimited", 92.0f, -10, -2.0f, -6, 1, 6},
                             StepCase{"CcwHolding", 92.0f, -6, -2.0f, -6, 1, 6},
                             // One step before arrival the command is one step, and it is sent.
                             StepCase{"OneStepBeforeArrivalCw", 89.5f, 4, 0.5f, 1, 2, 1},
                             StepCase{"OneStepBeforeArrivalCcw", 90.5f, -4, -0.5f, -1, 1, 1},
                             StepCase{"ArrivesFromCcw", 90.0f, -1, 0.0f, 0, 0, 0},
                             // The ceiling holds both ways.
                             StepCase{"CeilingCcw", 300.0f, -40, -210.0f, -40, 1, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GotoStepLimitsTest, TiltCeilingIsTwentySteps) {
  const GotoOutput out = ComputeGotoStep({360, 0.0f, 10.0f, 20, 20, 10, 20});
  EXPECT_EQ(out.signedCommand, 20.0f);
}

TEST(GotoStepLimitsTest, GainBelowTwo_EndsHalfADegreeShort) {
  const GotoOutput out = ComputeGotoStep({90, 89.5f, 1.5f, 4, 7, 20, 1});
  EXPECT_EQ(out.commandSpeed, 0.0f);
}

TEST(GotoStepLimitsTest, UnvalidatedHugeValues_TruncateToTheIntRange) {
  // The raw command saturates at INT_MAX; the limiter then allows accel from 0.
  const GotoOutput out = ComputeGotoStep({360, -1e30f, 1e30f, 2000000000, 7, 2000000000, 0});
  EXPECT_EQ(out.signedCommand, 2e9f);
  EXPECT_EQ(out.commandSpeed, 2e9f);
  EXPECT_EQ(out.direction, 2);
  EXPECT_EQ(out.speedStep, 2000000000);
}

}  // namespace
}  // namespace quillon
