#include <gtest/gtest.h>

#include "control/panel_state.h"
#include "support/fake_serial_port.h"

namespace quillon {
namespace {

class PanelStateTest : public ::testing::Test {
 protected:
  // Declared before state so that the port and host exist when state is built over them.
  testing::FakeSerialPort port;
  testing::RecordingLinkHost host;
  PanelState state{port, host};
};

TEST_F(PanelStateTest, Construction_HoldsUnsetValues) {
  for (AxisId axis : kAxes) {
    const AxisState& a = state.Axis(axis);
    EXPECT_EQ(a.direction, -1);
    EXPECT_EQ(a.gotoMode, -1);
    EXPECT_EQ(a.node, 0);
    EXPECT_EQ(a.braking, 0);
    EXPECT_EQ(a.gotoTarget, 0);
    EXPECT_EQ(a.accel, 0);
    EXPECT_EQ(a.decel, 0);
    EXPECT_EQ(a.maxSpeed, 0);
    EXPECT_EQ(a.gain, 0.0f);
    EXPECT_EQ(a.speedText, "");
    EXPECT_EQ(a.rawFeedbackText, "");
    EXPECT_EQ(a.positionText, "");
    EXPECT_EQ(a.ccwLimitText, "???");
    EXPECT_EQ(a.cwLimitText, "???");
    // Never the timer's identifier: a go-to slot at 1 would step an axis never sent.
    EXPECT_EQ(a.gotoTimerSlot, 0);
    // The feedback slot starts as the axis's stopped slot, -2 for pan and -3 for tilt, matching
    // stoppedFeedbackSlot in Traits.
    EXPECT_EQ(a.feedbackTimerSlot, axis == AxisId::Pan ? -2 : -3);
  }
  EXPECT_EQ(state.feedbackEnabled, 0);
  EXPECT_EQ(state.lastCommandText, "");
  EXPECT_EQ(state.limitsReply.fieldValue, (std::array<std::int32_t, 4>{25, 990, 25, 990}));
  EXPECT_EQ(state.limitsReply.fieldText, (std::array<std::string, 4>{}));
}

TEST_F(PanelStateTest, StartupValues_PerAxisAndShared) {
  state.lastCommandText = "";
  state.ApplyStartupValues();
  EXPECT_EQ(state.pan.node, 1);
  EXPECT_EQ(state.tilt.node, 2);
  EXPECT_EQ(state.pan.maxSpeed, 20);
  EXPECT_EQ(state.tilt.maxSpeed, 10);
  for (AxisId axis : kAxes) {
    const AxisState& a = state.Axis(axis);
    EXPECT_EQ(a.braking, 128);
    EXPECT_EQ(a.direction, 0);
    EXPECT_EQ(a.gotoMode, 0);
    EXPECT_EQ(a.speedStep, 10);
    EXPECT_EQ(a.speedText, "5.0");
    EXPECT_EQ(a.gain, 3.0f);
    EXPECT_EQ(a.accel, 4);
    EXPECT_EQ(a.decel, 7);
    EXPECT_EQ(a.rawFeedbackText, "????");
    EXPECT_EQ(a.positionText, "????");
    EXPECT_EQ(a.previousSpeed, 0.0f);
    EXPECT_EQ(a.limitsKnown, 0);
    EXPECT_EQ(a.gotoTarget, 0);
    EXPECT_EQ(a.ccwLimitText, "???");
    EXPECT_EQ(a.LineStep(), 1);
    EXPECT_EQ(a.PageStep(), 4);
  }
  EXPECT_EQ(state.feedbackEnabled, 1);
  EXPECT_EQ(state.lastCommandText, "");
}

// linkOk and echoEnabled are set to 1 beforehand and must still be 1 afterwards.
TEST_F(PanelStateTest, StartupValues_LeaveLinkAlone) {
  state.link.linkOk = 1;
  state.link.echoEnabled = 1;
  state.ApplyStartupValues();
  EXPECT_EQ(state.link.linkOk, 1);
  EXPECT_EQ(state.link.echoEnabled, 1);
}

// Pan and tilt have separate identifiers for each control; for example, the node fields are 1029
// and 1030.
TEST(AxisTraitsTest, ControlIdentifiersPerAxis) {
  EXPECT_EQ(Traits(AxisId::Pan).controls.node, 1029);
  EXPECT_EQ(Traits(AxisId::Tilt).controls.node, 1030);
  EXPECT_EQ(Traits(AxisId::Pan).controls.directionCw, 1042);
  EXPECT_EQ(Traits(AxisId::Tilt).controls.directionCw, 1047);
  EXPECT_EQ(Traits(AxisId::Pan).controls.decel, 1061);
  EXPECT_EQ(Traits(AxisId::Tilt).controls.gotoGo, 1071);
  EXPECT_EQ(Traits(AxisId::Pan).stoppedFeedbackSlot, -2);
  EXPECT_EQ(Traits(AxisId::Tilt).stoppedFeedbackSlot, -3);
}

}  // namespace
}  // namespace quillon
