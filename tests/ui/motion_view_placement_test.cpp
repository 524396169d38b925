// Where the motion view opens: beside the panel without covering it wherever the screen
// allows, the panel moved when that is what it takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "support/fake_serial_port.h"
#include "support/line_probe.h"
#include "support/wait_until.h"
#include "ui/modal_responder.h"
#include "ui/motion_view_dlg.h"
#include "ui/panel_dlg.h"

namespace quillon::testing {
namespace {

constexpr int kGap = 8;
const QSize kPanel(600, 500);
const QSize kView(700, 600);
constexpr int kViewMin = 400;

struct PlacementCase {
  const char* name;
  QRect screen;
  QPoint panelAt;
  QPoint expectedPanelAt;
  QRect expectedView;
};

class PlaceBesideTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceBesideTest, PutsBothWhereTheRowSays) {
  const PlacementCase& c = GetParam();
  const BesidePlacement placed =
      PlaceBeside(QRect(c.panelAt, kPanel), kView, kViewMin, c.screen, kGap);
  EXPECT_EQ(placed.panel, c.expectedPanelAt);
  EXPECT_EQ(placed.view, c.expectedView);
  const QRect panel(placed.panel, kPanel);
  EXPECT_TRUE(c.screen.contains(placed.view)) << "the view stays on the screen";
  if (c.screen.width() >= kPanel.width() + kGap + kViewMin) {
    EXPECT_FALSE(placed.view.intersects(panel)) << "room for both: nothing covered";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceBesideTest,
    ::testing::Values(
        // 1920 wide, panel on the left: room on the right, nothing moves.
        PlacementCase{"RoomRight", QRect(0, 0, 1920, 1080), QPoint(100, 50), QPoint(100, 50),
                      QRect(708, 50, 700, 600)},
        // Panel at the right edge: the left has room.
        PlacementCase{"RoomLeft", QRect(0, 0, 1920, 1080), QPoint(1300, 50), QPoint(1300, 50),
                      QRect(592, 50, 700, 600)},
        // 1400 wide, panel centred: neither side has 700, the pair does (1308): the panel
        // moves left just far enough, the view ends at the screen's right edge.
        PlacementCase{"PairMovesLeft", QRect(0, 0, 1400, 1080), QPoint(400, 50), QPoint(92, 50),
                      QRect(700, 50, 700, 600)},
        // The panel right of centre: the left side has more room, the pair moves right.
        PlacementCase{"PairMovesRight", QRect(0, 0, 1400, 1080), QPoint(500, 50), QPoint(708, 50),
                      QRect(0, 50, 700, 600)},
        // 1280 wide, panel centred: the view narrows to 672 beside a panel at the left edge.
        PlacementCase{"NarrowedBeside", QRect(0, 0, 1280, 1024), QPoint(340, 262), QPoint(0, 262),
                      QRect(608, 262, 672, 600)},
        // 900 wide: not even the narrowest view fits beside; it takes the right edge, the
        // panel the left, and the view covers as little of it as it can.
        PlacementCase{"TooSmallForBoth", QRect(0, 0, 900, 700), QPoint(150, 100), QPoint(0, 100),
                      QRect(500, 100, 400, 600)},
        // A screen that does not start at 0, and a panel low on it: the view stays on it.
        PlacementCase{"SecondScreenLowPanel", QRect(1920, 0, 1920, 1080), QPoint(2000, 700),
                      QPoint(2000, 700), QRect(2608, 480, 700, 600)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// `quillon --motion-view` on a 1280x1024 screen (the environment of this test): both
// windows seen whole, the panel's go-to fields not covered.
TEST(MotionViewOnSxgaTest, AtStartTheViewLeavesThePanelUncovered) {
  ModalResponder responder;  // first: it makes the application
  ASSERT_EQ(QApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
  FakeSerialPort port;
  LinePanel line(port);
  CPanelDlg panel(line);
  panel.SetMotionViewAtStart(true);
  ASSERT_TRUE(panel.OnInitDialog());
  panel.show();
  ASSERT_TRUE(WaitUntil([&] { return panel.MotionView() && panel.MotionView()->isVisible(); }));
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const QRect view = panel.MotionView()->frameGeometry();
  EXPECT_FALSE(view.intersects(panel.frameGeometry()))
      << "panel " << panel.frameGeometry().x() << "," << panel.frameGeometry().width() << " view "
      << view.x() << "," << view.width();
  EXPECT_TRUE(screen.contains(view));
  EXPECT_TRUE(screen.contains(panel.frameGeometry()));
  EXPECT_EQ(responder.messages.size(), 0u);
}

}  // namespace
}  // namespace quillon::testing
