/*
 * Tests the panel's window chrome: its window menu and About box, where a right click or menu key
 * opens that menu, how window commands are handled, its close behaviour, its fixed window size,
 * and the titles drawn on its frame boxes. Most tests use the PanelDialogTest fixture, which
 * provides the shown panel, a responder, a probe of the line thread and the written traffic.
 * Actions pushed onto the responder's queues are run against the menu or dialog that comes up
 * next. The tests then check the responder's counters, the panel's visibility and what was written
 * to the line. A few tests build the panel, line and fake port themselves to follow the whole
 * DoModal run or a dialog made outside the fixture.
 */
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "app/command_line.h"
#include "panel/panel_exchange.h"
#include "ui/about_dlg.h"
#include "ui/com_port_dlg.h"
#include "ui/frame_box.h"
#include "ui/panel_fixture.h"

namespace quillon::testing {
namespace {

// Picks the About item of the window menu the way the operator would.
void ChooseAbout(QMenu& menu) {
  // The menu must not be empty, and its last action is taken as About, which
  // WindowMenuEndsWithASeparatorAndAbout pins down; the ASSERT only returns from this helper, so a
  // failure still leaves the menu open.
  const QList<QAction*> actions = menu.actions();
  ASSERT_FALSE(actions.isEmpty());
  // Making the action active and then pressing Return picks it through the menu's own keyboard
  // handling, not by triggering the QAction directly.
  menu.setActiveAction(actions.back());
  QTest::keyClick(&menu, Qt::Key_Return);
}

// Empty labels are left out, so a content check can search for whole lines no matter where each
// label sits in the box.
std::vector<std::string> LabelTexts(const QWidget& dialog) {
  std::vector<std::string> texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!label->text().isEmpty())
      texts.push_back(label->text().toStdString());
  }
  return texts;
}

using PanelChromeTest = PanelDialogTest;

TEST_F(PanelChromeTest, WindowMenuEndsWithASeparatorAndAbout) {
  const QList<QAction*> actions = panel->SystemMenu().actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text().toStdString(), "&About Quillon...");
  // The About item carries identifier 16, the lowest value that SysCommandTest expects
  // OnSysCommand to treat as About.
  EXPECT_EQ(actions.back()->data().toUInt(), 16u);
}

// The right click opens the window menu, ChooseAbout picks About from it, and the About action
// then checks the box and ends it with OK; exactly one menu and one box must appear, the panel
// must stay open, and nothing may reach the line.
TEST_F(PanelChromeTest, RightClickOnThePanelOpensTheAboutBoxFromItsMenu) {
  bool contentChecked = false;
  responder.menuActions.push_back(ChooseAbout);
  responder.aboutActions.push_back([&](CAboutDlg& about) {
    EXPECT_EQ(about.windowTitle().toStdString(), "About this application");
    const std::vector<std::string> texts = LabelTexts(about);
    // The version `quillon --version` prints ("quillon 1.0.0.1"), from the same source.
    const std::string version = "Version " + VersionText().substr(VersionText().find(' ') + 1);
    for (const std::string& line : {version, std::string("Prototype QM Series GUI"),
                                    std::string("Copyright (C) 2026 Quillon contributors")}) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
    }
    // The box's control 1 must be a push button and its default one, so that Return in the box
    // presses it.
    auto* ok = dynamic_cast<QPushButton*>(about.Control(1));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    // Set before the click, because clicking OK ends the box, and WaitUntil below only needs to
    // see that the checks above have run.
    contentChecked = true;
    ok->click();
  });
  // A blank spot of the panel, left of the logo and below the frames.
  const QPoint blank(4, panel->height() - 4);
  // Sending to the window handle delivers the click as a window-level mouse event at that point,
  // so the panel itself has to work out which widget lies under it.
  QTest::mouseClick(panel->windowHandle(), Qt::RightButton, Qt::NoModifier, blank);
  EXPECT_TRUE(WaitUntil([&] { return contentChecked; }));
  EXPECT_EQ(responder.menus, 1);
  EXPECT_EQ(responder.aboutBoxes, 1);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(Written(), "");
}

// Where on the panel a right click lands, in the panel's coordinates.
struct RightClickCase {
  const char* name;
  std::function<QPoint(CPanelDlg&)> spot;
  bool opensMenu;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const RightClickCase& c, std::ostream* os) {
  *os << c.name;
}

QPoint CentreOf(CPanelDlg& panel, int id) {
  QWidget* control = panel.Control(id);
  // Maps the control's centre into panel coordinates, which is the frame that the mouse click at
  // the window handle uses.
  return control->mapTo(&panel, control->rect().center());
}

QPoint InsideFrame(CPanelDlg& panel, const char* title) {
  for (QGroupBox* frame : panel.findChildren<QGroupBox*>()) {
    if (frame->title() == QString::fromUtf8(title)) {
      // A point 6 pixels right of and 6 above the frame's bottom-left corner, so it lands inside
      // the frame and not on its border.
      return frame->mapTo(&panel, frame->rect().bottomLeft() + QPoint(6, -6));
    }
  }
  // A null point means no frame had that title; the test's ASSERT on isNull catches this so the
  // click is never aimed at the origin.
  return {};
}

QPoint OnLabel(CPanelDlg& panel, const char* text) {
  for (QLabel* label : panel.findChildren<QLabel*>()) {
    if (label->text() == QString::fromUtf8(text)) {
      return label->mapTo(&panel, label->rect().center());
    }
  }
  // As with InsideFrame, a null point means no label had that text.
  return {};
}

class RightClickTest : public PanelDialogTest,
                       public ::testing::WithParamInterface<RightClickCase> {};

// The queued menu action records whether the menu shown is the panel's own window menu and closes
// it without a choice, so no About box may follow; for controls the window menu must not appear at
// all.
TEST_P(RightClickTest, OnlyThePanelsBackgroundOpensTheWindowMenu) {
  const QPoint spot = GetParam().spot(*panel);
  ASSERT_FALSE(spot.isNull());
  bool windowMenu = false;
  responder.menuActions.push_back([&](QMenu& menu) {
    windowMenu = &menu == &panel->SystemMenu();
    menu.close();
  });
  QTest::mouseClick(panel->windowHandle(), Qt::RightButton, Qt::NoModifier, spot);
  EXPECT_EQ(windowMenu, GetParam().opensMenu);
  EXPECT_EQ(responder.aboutBoxes, 0);
  EXPECT_EQ(Written(), "");
}

// Frames and static labels count as panel background and open the window menu; push, radio and
// check buttons, the scroll bar and the edit box do not.
INSTANTIATE_TEST_SUITE_P(
    Table, RightClickTest,
    ::testing::Values(
        RightClickCase{"InsideAFrame", [](CPanelDlg& p) { return InsideFrame(p, "Feedback"); },
                       true},
        RightClickCase{"OnAText", [](CPanelDlg& p) { return OnLabel(p, "Last Command Sent:"); },
                       true},
        RightClickCase{"PushButton",
                       [](CPanelDlg& p) { return CentreOf(p, panel_ids::kStopBothAxes); }, false},
        RightClickCase{"RadioButton",
                       [](CPanelDlg& p) { return CentreOf(p, kPanTraits.controls.directionCw); },
                       false},
        RightClickCase{"CheckBox",
                       [](CPanelDlg& p) { return CentreOf(p, panel_ids::kFeedbackEnable); }, false},
        RightClickCase{"ScrollBar",
                       [](CPanelDlg& p) { return CentreOf(p, kTiltTraits.controls.scrollBar); },
                       false},
        RightClickCase{"EditBox",
                       [](CPanelDlg& p) { return CentreOf(p, kPanTraits.controls.gain); }, false}),
    [](const ::testing::TestParamInfo<RightClickCase>& info) { return info.param.name; });

class MenuKeyTest : public PanelDialogTest,
                    public ::testing::WithParamInterface<QKeyCombination> {};

TEST_P(MenuKeyTest, OpensTheWindowMenu) {
  // The key goes to whichever widget has focus, the way the keyboard would deliver it.
  QTest::keyClick(panel->focusWidget(), GetParam().key(), GetParam().keyboardModifiers());
  EXPECT_EQ(responder.menus, 1);
  EXPECT_EQ(responder.aboutBoxes, 0);  // closed without a choice
  EXPECT_TRUE(panel->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeyTest,
                         ::testing::Values(QKeyCombination(Qt::SHIFT, Qt::Key_F10),
                                           QKeyCombination(Qt::NoModifier, Qt::Key_Menu)));

struct AboutEnding {
  const char* name;
  std::function<void(CAboutDlg&)> end;
};

class AboutEndingTest : public PanelDialogTest,
                        public ::testing::WithParamInterface<AboutEnding> {};

// Unsaved typing in braking must survive the About box however it ends: the text still reads 99,
// the stored braking stays 128 because nothing was validated, and nothing is written to the line.
TEST_P(AboutEndingTest, EveryEndingLeavesThePanelAsItWas) {
  Type(kPanTraits.controls.braking, "99");  // unsaved typing survives the box
  responder.aboutActions.push_back(GetParam().end);
  // Opens the box through the window-command handler directly, without going through the menu.
  panel->OnSysCommand(kIdmAboutBox, 0);
  EXPECT_EQ(responder.aboutBoxes, 1);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(Text(kPanTraits.controls.braking), "99");
  EXPECT_EQ(state().pan.braking, 128);
  EXPECT_EQ(Written(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AboutEndingTest,
    ::testing::Values(
        AboutEnding{"Ok", [](CAboutDlg& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }},
        AboutEnding{"Escape", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        AboutEnding{"CloseBox", [](CAboutDlg& d) { d.close(); }}),
    [](const ::testing::TestParamInfo<AboutEnding>& info) { return info.param.name; });

// A window-command identifier and whether OnSysCommand must open the About box for it.
struct CommandCase {
  unsigned id;
  bool opensAbout;
};

class SysCommandTest : public PanelDialogTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(SysCommandTest, OnlyIdentifiers16To31OpenTheAboutBox) {
  panel->OnSysCommand(GetParam().id, 0);
  EXPECT_EQ(responder.aboutBoxes, GetParam().opensAbout ? 1 : 0);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(panel->isMinimized());
}

// 15/16 and 31/32 pin both edges of the About range; the other non-About values must neither open
// the box nor hide or minimise the panel.
INSTANTIATE_TEST_SUITE_P(Table, SysCommandTest,
                         ::testing::Values(CommandCase{16, true}, CommandCase{17, true},
                                           CommandCase{31, true}, CommandCase{0, false},
                                           CommandCase{15, false}, CommandCase{32, false},
                                           CommandCase{0xF010, false},  // move
                                           CommandCase{0xF120, false},  // restore
                                           CommandCase{0xF100, false}));

// Closing never leaves an axis running with nothing to stop it: both are stopped as
// STOP BOTH AXIS does (typing since the last exchange discarded), then the panel ends.
TEST_F(PanelChromeTest, CloseCommandWhileJogging_StopsBothAxesThenEnds) {
  Click(kPanTraits.controls.directionCw);
  probe->On([](LineSide& side) { side.HoldTicks(true); });  // the jog's polls aside
  ClearWritten();
  Type(kPanTraits.controls.braking, "abc");
  panel->OnSysCommand(kScClose, 0);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->result(), QDialog::Rejected);
  EXPECT_EQ(Written(), "Bs128B?000BfAs128A?000Af");
  EXPECT_TRUE(responder.messages.empty());
  EXPECT_FALSE(probe->TickArmed());
}

TEST_F(PanelChromeTest, CloseCommandWhileIdle_SendsNothing) {
  // Cw and then Stop leave both axes idle, so closing has nothing to stop and writes nothing.
  Click(kPanTraits.controls.directionCw);
  Click(kPanTraits.controls.directionStop);
  ClearWritten();
  panel->OnSysCommand(kScClose, 0);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(Written(), "");
}

TEST_F(PanelChromeTest, MinimiseCommandMinimises) {
  panel->OnSysCommand(kScMinimize, 0);
  EXPECT_TRUE(panel->isMinimized());
  EXPECT_EQ(responder.aboutBoxes, 0);
}

TEST_F(PanelChromeTest, WindowHasItsIconAndAMinimiseButtonButNoMaximise) {
  EXPECT_FALSE(panel->windowIcon().isNull());
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(panel->windowFlags() & Qt::WindowMaximizeButtonHint);
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(panel->minimumSize(), panel->maximumSize());
}

// The whole life of the panel as the application runs it.
TEST(PanelDoModalTest, PortDialogFirstThenThePanelUntilEscape) {
  FakeSerialPort port;
  ModalResponder responder;
  LinePanel line(port);
  CPanelDlg panel(line);
  bool panelSeen = false;
  responder.portActions.push_back([&](CComPortDlg& d) {
    EXPECT_FALSE(panel.isVisible());
    QTest::keyClick(d.focusWidget(), Qt::Key_Return);
  });
  responder.otherActions.push_back([&](QWidget& modal) {
    EXPECT_EQ(&modal, &panel);
    EXPECT_EQ(panel.focusWidget(), panel.Control(kPanTraits.controls.node));
    EXPECT_EQ(dynamic_cast<QLabel*>(panel.Control(kPanTraits.controls.speedText))->text(),
              QStringLiteral("5.0"));
    panelSeen = true;
    QTest::keyClick(panel.focusWidget(), Qt::Key_Escape);
  });
  EXPECT_EQ(panel.DoModal(), QDialog::Rejected);
  EXPECT_TRUE(panelSeen);
  // Reads what the fake port received on the line's side through a LineProbe, which must be empty
  // because accepting the port dialog and escaping send nothing.
  EXPECT_EQ(LineProbe(line).On([&port](LineSide&) { return port.written; }), "");
  // Any modal the responder had no queued action for is recorded as unexpected.
  EXPECT_EQ(responder.unexpected, std::vector<std::string>{});
}

}  // namespace
}  // namespace quillon::testing

namespace quillon::testing {
namespace {

// After ShowConstructionValues and once the view has caught up, none of the direction or go-to
// radio buttons may be checked, unlike the startup view where each Stop is checked.
TEST(PanelConstructionTest, ConstructionValuesShowNoRadioButtonSelected) {
  ModalResponder responder;
  FakeSerialPort port;
  LinePanel line(port);
  CPanelDlg panel(line);
  LineProbe probe(line);
  probe.On([](LineSide& side) { side.ShowConstructionValues(); });
  ASSERT_TRUE(probe.Settle());
  // Settle only covers the line side; the panel applies the view afterwards, so the test also
  // waits until no view is pending.
  ASSERT_TRUE(WaitUntil([&] { return !panel.ViewPending(); }));
  for (AxisId axis : kAxes) {
    const AxisControlIds& c = Traits(axis).controls;
    for (int id : {c.directionStop, c.directionCcw, c.directionCw, c.gotoStop, c.gotoGo}) {
      EXPECT_FALSE(dynamic_cast<QAbstractButton*>(panel.Control(id))->isChecked()) << id;
    }
  }
  EXPECT_TRUE(responder.messages.empty());
}

}  // namespace
}  // namespace quillon::testing

namespace quillon::testing {
namespace {

// The four lines of a frame, each as the strip its etched pair of lines covers, in
// the dialog's coordinates.
std::vector<QRect> FrameLines(const FrameBox& frame, const QWidget& dialog) {
  // Worked through: a frame rect at (10,20) of size 100x50 gives strips (10,20,102,2),
  // (10,69,102,2), (10,20,2,52) and (109,20,2,52); bottom() and right() are the last pixels, and
  // the extra 2 covers the second line of each etched pair.
  const QRect r = frame.FrameRect().translated(frame.mapTo(&dialog, QPoint()));
  return {QRect(r.left(), r.top(), r.width() + 2, 2), QRect(r.left(), r.bottom(), r.width() + 2, 2),
          QRect(r.left(), r.top(), 2, r.height() + 2),
          QRect(r.right(), r.top(), 2, r.height() + 2)};
}

struct FramedDialogCase {
  const char* name;
  std::function<std::unique_ptr<QDialog>(LinePanel&)> make;
};

void PrintTo(const FramedDialogCase& c, std::ostream* os) {
  *os << c.name;
}

// Uses its own responder, fake port and line rather than PanelDialogTest, because each case makes
// its own dialog.
class FrameTitleTest : public ::testing::TestWithParam<FramedDialogCase> {
 protected:
  ModalResponder responder;
  FakeSerialPort port;
  LinePanel line{port};
};

TEST_P(FrameTitleTest, TitlesSitWholeOnTheirOwnLineAndNoOtherLineCrossesThem) {
  std::unique_ptr<QDialog> dialog = GetParam().make(line);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  const QList<FrameBox*> frames = dialog->findChildren<FrameBox*>();
  ASSERT_FALSE(frames.isEmpty());
  for (const FrameBox* frame : frames) {
    // A doubled ampersand is drawn as a single one, so the width check measures the text as it is
    // shown.
    const QString shown = frame->title().replace(QStringLiteral("&&"), QStringLiteral("&"));
    const QRect title = frame->TitleRect();
    EXPECT_GE(title.width(), frame->fontMetrics().horizontalAdvance(shown)) << shown.toStdString();
    // The title must be centred on the frame's top line to within one pixel.
    EXPECT_LE(std::abs(title.center().y() - frame->FrameRect().top()), 1) << shown.toStdString();
    const QRect onDialog = title.translated(frame->mapTo(dialog.get(), QPoint()));
    for (const FrameBox* other : frames) {
      if (other == frame)
        continue;
      // Only the other frames' lines are checked, since a frame's own top line runs under its
      // title by design.
      for (const QRect& line : FrameLines(*other, *dialog)) {
        EXPECT_FALSE(line.intersects(onDialog)) << "a line of \"" << other->title().toStdString()
                                                << "\" crosses \"" << shown.toStdString() << "\"";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, FrameTitleTest,
    ::testing::Values(FramedDialogCase{"Panel",
                                       [](LinePanel& line) -> std::unique_ptr<QDialog> {
                                         return std::make_unique<CPanelDlg>(line);
                                       }},
                      FramedDialogCase{"PortDialog",
                                       [](LinePanel&) -> std::unique_ptr<QDialog> {
                                         // The port dialog needs no line, so this maker ignores
                                         // its argument.
                                         return std::make_unique<CComPortDlg>();
                                       }}),
    [](const ::testing::TestParamInfo<FramedDialogCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillon::testing
