/*
 * Checks the dialog templates: their radio groupings, tab order, the kind of each axis control,
 * identifier uniqueness, which controls start disabled or hidden, and the conversion from dialog
 * units to pixels. RadioGroups and TabOrder are derived by walking a template's controls, so these
 * tests pin the result of that walk for each dialog.
 */
#include "panel/dialog_template.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "control/panel_state.h"

namespace quillon {
namespace {

using Groups = std::vector<std::vector<int>>;

// Groups and their members are compared as ordered lists, so reordering controls within the
// template changes the result.
TEST(DialogTemplateTest, PanelRadioGroupsPutStopFirst) {
  EXPECT_EQ(RadioGroups(PanelDialogTemplate()),
            (Groups{{1040, 1041, 1042}, {1043, 1044, 1047}, {1059, 1060}, {1070, 1071}}));
}

TEST(DialogTemplateTest, PortRadioGroupsRunAcrossGroupBoxes) {
  EXPECT_EQ(RadioGroups(PortDialogTemplate()),
            (Groups{{1065, 1066}, {1036, 1037, 1038}, {1067, 1068}}));
}

TEST(DialogTemplateTest, TabOrderOfEachDialog) {
  EXPECT_EQ(TabOrder(PanelDialogTemplate()),
            (std::vector<int>{1029, 1045, 1046, 1030, 1033, 1051, 1052, 1057, 1061, 1062, 1063,
                              1064, 1065, 1058, 1072, 1073, 1074, 1075}));
  EXPECT_EQ(TabOrder(PortDialogTemplate()), std::vector<int>{1});
  EXPECT_EQ(TabOrder(AboutDialogTemplate()), std::vector<int>{1});
}

// For every axis in kAxes, each identifier in its traits must exist in the panel template with the
// stated kind; the ASSERT ends the whole test at the first missing identifier.
TEST(DialogTemplateTest, EveryAxisControlIsInThePanelWithItsKind) {
  const DialogTemplate& panel = PanelDialogTemplate();
  for (AxisId axis : kAxes) {
    const AxisControlIds& c = Traits(axis).controls;
    const std::vector<std::pair<int, ControlKind>> expected{
        {c.node, ControlKind::Edit},
        {c.braking, ControlKind::Edit},
        {c.directionStop, ControlKind::RadioButton},
        {c.directionCcw, ControlKind::RadioButton},
        {c.directionCw, ControlKind::RadioButton},
        {c.scrollBar, ControlKind::ScrollBar},
        {c.speedText, ControlKind::Label},
        {c.feedbackButton, ControlKind::PushButton},
        {c.rawFeedbackText, ControlKind::Label},
        {c.positionText, ControlKind::Label},
        {c.gotoTarget, ControlKind::Edit},
        {c.gotoStop, ControlKind::RadioButton},
        {c.gotoGo, ControlKind::RadioButton},
        {c.gain, ControlKind::Edit},
        {c.accel, ControlKind::Edit},
        {c.decel, ControlKind::Edit},
        {c.maxSpeed, ControlKind::Edit},
        {c.ccwLimitText, ControlKind::Label},
        {c.cwLimitText, ControlKind::Label}};
    for (const auto& [id, kind] : expected) {
      const ControlTemplate* control = panel.Find(id);
      ASSERT_NE(control, nullptr) << "control " << id;
      EXPECT_EQ(control->kind, kind) << "control " << id;
    }
  }
}

// Controls with kNoId are exempt and may repeat; any other identifier may appear only once per
// dialog, though dialogs may share identifiers.
TEST(DialogTemplateTest, IdentifiersAreUniqueWithinEachDialog) {
  for (const DialogTemplate* dialog :
       {&PanelDialogTemplate(), &PortDialogTemplate(), &AboutDialogTemplate()}) {
    std::set<int> seen;
    for (const ControlTemplate& c : dialog->controls) {
      if (c.id != kNoId) {
        EXPECT_TRUE(seen.insert(c.id).second) << dialog->id << ": control " << c.id;
      }
    }
  }
}

// The lists are exact, so giving the disabled or hidden style to any other control fails the test.
TEST(DialogTemplateTest, OnlyTheDocumentedControlsAreDisabledOrHidden) {
  std::vector<int> disabled;
  for (const ControlTemplate& c : PortDialogTemplate().controls) {
    if (c.Has(control_style::kDisabled))
      disabled.push_back(c.id);
  }
  EXPECT_EQ(disabled, (std::vector<int>{1037, 1038, 1067}));
  std::vector<int> hidden;
  for (const ControlTemplate& c : PanelDialogTemplate().controls) {
    if (c.Has(control_style::kHidden))
      hidden.push_back(c.id);
  }
  EXPECT_EQ(hidden, std::vector<int>{1});
}

// AverageCharWidth(312) is 312/52 = 6, 286/52 = 5.5 rounds up to 6 and 285/52 gives 5. X pixels
// are units times width over 4, so 465*6/4 = 697.5 gives 698; Y pixels are units times height over
// 8, so 386*13/8 = 627.25 gives 627.
TEST(DialogUnitsTest, BaseUnitsScaleAndRound) {
  // 8 point fonts of the classic size: 6 x 13 pixels per base unit.
  EXPECT_EQ(AverageCharWidth(312), 6);
  EXPECT_EQ(AverageCharWidth(286), 6);  // 5.5 rounds up
  EXPECT_EQ(AverageCharWidth(285), 5);
  const BaseUnits units{6, 13};
  EXPECT_EQ(DluToPixelsX(465, units), 698);  // 697.5 rounds up
  EXPECT_EQ(DluToPixelsY(386, units), 627);  // 627.25
  EXPECT_EQ(DluToPixelsX(4, units), 6);
  EXPECT_EQ(DluToPixelsY(8, units), 13);
}

}  // namespace
}  // namespace quillon
