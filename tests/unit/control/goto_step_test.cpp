#include <gtest/gtest.h>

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

class GotoStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(GotoStepTest, MatchesTheWorkedRow) {
  const StepCase& c = GetParam();
  const GotoOutput out = ComputeGotoStep({90, c.position, 3.0f, 4, 7, 20, c.previousSpeed});
  EXPECT_EQ(out.positionError, c.error);
  EXPECT_EQ(out.signedCommand, c.command);
  if (c.direction == 0) {
    EXPECT_EQ(out.commandSpeed, 0.0f);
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

TEST(GotoStepLimitsTest, TiltCeilingIsTwentySteps) {
  const GotoOutput out = ComputeGotoStep({360, 0.0f, 10.0f, 20, 20, 10, 20});
  EXPECT_EQ(out.signedCommand, 20.0f);
}

TEST(GotoStepLimitsTest, GainBelowTwo_EndsHalfADegreeShort) {
  const GotoOutput out = ComputeGotoStep({90, 89.5f, 1.5f, 4, 7, 20, 1});
  EXPECT_EQ(out.commandSpeed, 0.0f);
}

TEST(GotoStepLimitsTest, UnvalidatedHugeValuesStayFinite) {
  const GotoOutput out = ComputeGotoStep({360, -1e30f, 1e30f, 2000000000, 7, 2000000000, 0});
  EXPECT_GT(out.commandSpeed, 0.0f);
  EXPECT_GT(out.speedStep, 0);
}

}  // namespace
}  // namespace quillon
