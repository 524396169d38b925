// The headless panel's controls in memory and the click routing both kinds of
// hands share: a click reaches the operation the window's routing table names.
#include "panel/memory_controls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "panel/panel_exchange.h"
#include "panel/panel_routes.h"
#include "support/panel_fixture.h"

namespace quillon {
namespace {

// References to the control ids that the pan and tilt traits hold, used to shorten the checks
// below.
const AxisControlIds& kPan = kPanTraits.controls;
const AxisControlIds& kTilt = kTiltTraits.controls;

// A group is read by its first id (directionStop, or gotoStop on tilt): CW is index 2 of the
// direction group and gotoGo is index 1 of the go-to group; ClickRadio returns false for an id
// outside any group.
TEST(MemoryControlsTest, RadioGroupsBehaveLikeAutomaticButtons) {
  MemoryControls controls(PanelDialogTemplate());
  EXPECT_EQ(controls.GetRadioIndex(kPan.directionStop), -1) << "a fresh group selects none";
  EXPECT_TRUE(controls.ClickRadio(kPan.directionCw));
  EXPECT_EQ(controls.GetRadioIndex(kPan.directionStop), 2);
  EXPECT_TRUE(controls.ClickRadio(kPan.directionCw));  // again: still selected
  EXPECT_EQ(controls.GetRadioIndex(kPan.directionStop), 2);
  EXPECT_TRUE(controls.ClickRadio(kTilt.gotoGo));
  EXPECT_EQ(controls.GetRadioIndex(kTilt.gotoStop), 1);
  EXPECT_EQ(controls.GetRadioIndex(kPan.directionStop), 2) << "groups are apart";
  EXPECT_FALSE(controls.ClickRadio(panel_ids::kStopBothAxes));
  // Index 7 is beyond the group's buttons, so the group reads back -1, like a fresh group.
  controls.SetRadioIndex(kPan.directionStop, 7);  // no such button: none selected
  EXPECT_EQ(controls.GetRadioIndex(kPan.directionStop), -1);
}

TEST(MemoryControlsTest, TextsStartAsTheTemplatesCaptions) {
  MemoryControls controls(PanelDialogTemplate());
  // Text controls start with the caption from the dialog template, and check boxes start at 0.
  EXPECT_EQ(controls.GetText(kPan.feedbackButton), "Pan Fdbk");
  controls.SetText(kPan.gotoTarget, "30");
  EXPECT_EQ(controls.GetText(kPan.gotoTarget), "30");
  EXPECT_EQ(controls.GetCheck(panel_ids::kFeedbackEnable), 0);
}

// Which bytes a click sends on a started panel with answering controllers.
struct RouteCase {
  const char* name;
  // Control id that the click is routed for.
  int id;
  // Exact bytes expected on the fake port after the click; an empty string means nothing is sent.
  std::string written;
};

class RouteClickTest : public testing::PanelFixture,
                       public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteClickTest, RunsTheRoutedOperation) {
  AnswerEverything();
  // Both axes count as having known limits, so the rows below expect no limit reads before the
  // routed operations.
  pan().limitsKnown = tilt().limitsKnown = 1;
  // 2 is the CW radio's index, as the radio test above shows, so the PanJog row sees the selection
  // its click would make.
  pan().direction = 2;  // CW, as the radio the click selects
  tilt().direction = 0;
  ASSERT_TRUE(RouteClick(core, GetParam().id));
  EXPECT_EQ(port.written, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteClickTest,
    ::testing::Values(RouteCase{"PanStop", kPanTraits.controls.directionStop, "As128Af"},
                      RouteCase{"PanJog", kPanTraits.controls.directionCw, "A>010"},
                      RouteCase{"TiltFeedback", kTiltTraits.controls.feedbackButton, "Bf"},
                      RouteCase{"TiltGotoStop", kTiltTraits.controls.gotoStop, "Bs128Bf"},
                      RouteCase{"PanGo", kPanTraits.controls.gotoGo, ""},
                      RouteCase{"StopBoth", panel_ids::kStopBothAxes, "Bs128BfAs128Af"},
                      RouteCase{"Ok", panel_ids::kOk, ""}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

TEST(RoutedClickIdsTest, EveryRoutedIdRunsAndNothingElseDoes) {
  testing::FakeSerialPort port;
  testing::RecordingPanelHost host;
  PanelCore core(port, host);
  // The sleeper is replaced with one that returns at once, so link pauses cost no time while every
  // routed id runs.
  core.state().link.SetSleeper([](std::chrono::milliseconds) {});
  for (int id : RoutedClickIds()) {
    EXPECT_TRUE(RouteClick(core, id)) << id;
  }
  // These are a node field, a scroll bar, a check box and a text field, none of them in the
  // routing table, so RouteClick returns false for each.
  for (int id : {kPan.node, kPan.scrollBar, panel_ids::kFeedbackEnable, kTilt.gotoTarget}) {
    EXPECT_FALSE(RouteClick(core, id)) << id;
  }
}

}  // namespace
}  // namespace quillon
