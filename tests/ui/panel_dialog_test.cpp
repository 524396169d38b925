/*
 * Tests the panel dialog through its widgets: the startup values, tab order, validation of typed
 * values and the warning boxes it raises, the routing of clicks to line operations and the exact
 * text written, the busy cursor while a click waits for the line thread, the speed scroll bars,
 * and number formatting under a comma locale. Each test drives real key, mouse or scroll-bar
 * events, runs Settle or WaitUntil for the line thread's work to reach the view, and then compares
 * control texts, the stored state and Written(). The probe runs code on the line side, to hold
 * back the timer ticks, run one tick, or block the line thread.
 */
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QStyle>
#include <QStyleOptionSlider>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <future>
#include <thread>

#include "panel/panel_exchange.h"
#include "support/panel_messages.h"
#include "ui/panel_fixture.h"
#include "ui/speed_scroll_bar.h"
#include "ui/widget_controls.h"

namespace quillon::testing {
namespace {

namespace msg = messages;

// Shorthands for the control ids of each axis, used throughout the tests below.
constexpr const AxisControlIds& kPan = kPanTraits.controls;
constexpr const AxisControlIds& kTilt = kTiltTraits.controls;

// Where a part of a scroll bar is drawn, to aim real mouse events at it.
QRect ScrollBarPart(const QScrollBar& bar, QStyle::SubControl part) {
  // The option mirrors the bar's current range, steps and positions, so the style works out the
  // same rectangles it paints; left stale, the thumb rectangle would not be where the real thumb
  // is.
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.pageStep = bar.pageStep();
  option.singleStep = bar.singleStep();
  return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// Checks the state right after the fixture's startup: one port dialog, default texts with unknown
// readings shown as question marks, each Stop radio button checked, speed bars at 10 in the range
// 1 to 40, feedback enabled, focus on the pan node and no messages.
TEST_F(PanelDialogTest, FirstShowsTheStartupValues) {
  EXPECT_EQ(panel->windowTitle().toStdString(), "Velkor RS-485 QM-4 GUI");
  EXPECT_EQ(responder.portDialogs, 1);
  for (const auto& [id, text] :
       std::vector<std::pair<int, std::string>>{{kPan.node, "1"},
                                                {kTilt.node, "2"},
                                                {kPan.braking, "128"},
                                                {kTilt.braking, "128"},
                                                {kPan.speedText, "5.0"},
                                                {kTilt.speedText, "5.0"},
                                                {kPan.rawFeedbackText, "????"},
                                                {kTilt.rawFeedbackText, "????"},
                                                {kPan.positionText, "????"},
                                                {kTilt.positionText, "????"},
                                                {kPan.ccwLimitText, "???"},
                                                {kPan.cwLimitText, "???"},
                                                {kTilt.ccwLimitText, "???"},
                                                {kTilt.cwLimitText, "???"},
                                                {panel_ids::kLastCommand, ""},
                                                {kPan.gotoTarget, "0"},
                                                {kTilt.gotoTarget, "0"},
                                                {kPan.gain, "3"},
                                                {kTilt.gain, "3"},
                                                {kPan.accel, "4"},
                                                {kTilt.accel, "4"},
                                                {kPan.decel, "7"},
                                                {kTilt.decel, "7"},
                                                {kPan.maxSpeed, "20"},
                                                {kTilt.maxSpeed, "10"}}) {
    EXPECT_EQ(Text(id), text) << "control " << id;
  }
  for (int id : {kPan.directionStop, kTilt.directionStop, kPan.gotoStop, kTilt.gotoStop}) {
    EXPECT_TRUE(Button(id)->isChecked()) << "control " << id;
  }
  for (int id : {kPan.directionCcw, kPan.directionCw, kTilt.directionCcw, kTilt.directionCw,
                 kPan.gotoGo, kTilt.gotoGo}) {
    EXPECT_FALSE(Button(id)->isChecked()) << "control " << id;
  }
  for (AxisId axis : kAxes) {
    EXPECT_EQ(panel->ScrollBar(axis)->minimum(), 1);
    EXPECT_EQ(panel->ScrollBar(axis)->maximum(), 40);
    EXPECT_EQ(panel->ScrollBar(axis)->value(), 10);
  }
  EXPECT_EQ(dynamic_cast<QCheckBox*>(panel->Control(panel_ids::kFeedbackEnable))->checkState(),
            Qt::Checked);
  EXPECT_EQ(panel->focusWidget(), panel->Control(kPan.node));
  // The OK control exists but is hidden, so Enter reaches the panel through its own handling and
  // not a visible button.
  EXPECT_FALSE(panel->Control(panel_ids::kOk)->isVisible());
  EXPECT_TRUE(responder.messages.empty());
}

// The list holds the expected tab stops in order, starting at the control that gets focus first.
TEST_F(PanelDialogTest, TabVisitsTheTabStopsInTemplateOrder) {
  const std::vector<int> order{1029, 1045, 1046, 1030, 1033, 1051, 1052, 1057, 1061,
                               1062, 1063, 1064, 1065, 1058, 1072, 1073, 1074, 1075};
  panel->Control(order.front())->setFocus();
  // Runs one Tab press per stop; on the last step i is 18 and 18 % 18 is 0, so focus must wrap
  // round to the first stop.
  for (std::size_t i = 1; i < order.size() + 1; ++i) {
    QTest::keyClick(panel->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(panel->focusWidget(), panel->Control(order[i % order.size()])) << "step " << i;
  }
}

// Validation stops at the first bad item: braking is rejected, the later tilt decel is neither
// read nor kept, and the jog goes out with the old direction.
TEST_F(PanelDialogTest, BadBrakingThenCwClickStillJogsWithTheOldDirection) {
  QLineEdit* braking = Edit(kPan.braking);
  Type(kTilt.decel, "15");  // a later item: must not be read
  Type(kPan.braking, "abc");
  std::vector<std::string> selections;
  // Records every selection change, so the test can see that the whole bad text was selected once
  // the message box closed.
  QObject::connect(braking, &QLineEdit::selectionChanged,
                   [&] { selections.push_back(braking->selectedText().toStdString()); });
  Click(kPan.directionCw);

  EXPECT_EQ(responder.messages, std::vector<std::string>{msg::kEnterInteger});
  ASSERT_FALSE(selections.empty());
  EXPECT_EQ(selections.front(), "abc");  // focus and whole text selected after the box
  EXPECT_EQ(panel->focusWidget(), braking);
  EXPECT_EQ(state().pan.braking, 128);
  EXPECT_EQ(state().pan.direction, 0);
  EXPECT_EQ(state().tilt.decel, 7);
  EXPECT_EQ(Written(), "A010");  // no direction character: the old STOP
  EXPECT_TRUE(Button(kPan.directionStop)->isChecked());
  // The view puts the stored 7 back over the unread "15".
  EXPECT_EQ(Text(kTilt.decel), "7");
}

// A bad node followed by Enter raises one box, whose title, icon and single button are checked
// here.
TEST_F(PanelDialogTest, MessagesAreWarningsTitledWithTheApplicationName) {
  Type(kPan.node, "x");
  PressEnter();
  ASSERT_EQ(responder.boxes.size(), 1u);
  EXPECT_EQ(responder.boxes[0].title, QCoreApplication::applicationName().toStdString());
  EXPECT_FALSE(responder.boxes[0].title.empty());
  EXPECT_TRUE(responder.boxes[0].warningIcon);
  EXPECT_EQ(responder.boxes[0].buttons, 1);
}

struct NameCase {
  const char* executable;
  const char* name;
};

class ApplicationNameTest : public ::testing::TestWithParam<NameCase> {};

// ApplicationNameOf drops the directory and only the last extension: "qm4.panel.exe" gives
// "qm4.panel", a trailing dot goes, a leading-dot name such as ".quillon" is kept whole, and an
// empty path gives an empty name.
TEST_P(ApplicationNameTest, IsTheExecutablesFileNameWithoutItsExtension) {
  EXPECT_EQ(ApplicationNameOf(QString::fromUtf8(GetParam().executable)).toStdString(),
            GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Table, ApplicationNameTest,
                         ::testing::Values(NameCase{"quillon", "quillon"},
                                           NameCase{"/usr/bin/quillon", "quillon"},
                                           NameCase{"./quillon.bin", "quillon"},
                                           NameCase{"/opt/q.1/qm4.panel.exe", "qm4.panel"},
                                           NameCase{"quillon.", "quillon"},
                                           NameCase{"/tmp/.quillon", ".quillon"},
                                           NameCase{"", ""}));

// The line thread is held in a job of the test's while the operator clicks: the click
// waits its turn, and meanwhile the pointer says so without refusing anything.
TEST_F(PanelDialogTest, BusyCursorWhileAClickWaitsForItsOperation) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  // The detached thread blocks inside probe->On, holding the line thread until release is set;
  // holding tells the test the block has begun.
  std::thread([&] {
    probe->On([&](LineSide&) {
      holding = true;
      released.wait();
    });
  }).detach();
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  // The click is queued behind the held job, so the panel counts one outstanding operation and
  // shows the busy cursor instead of refusing the click.
  QTest::mouseClick(Button(kPan.feedbackButton), Qt::LeftButton);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_EQ(panel->Outstanding(), 1);
  release.set_value();
  // Once the job is released the queued feedback reading runs, and the override cursor must be
  // gone after it.
  Settle();
  EXPECT_EQ(Written(), "A?000Af");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Braking 200 lies outside 80 to 128: the message names that range, the stored braking still
// becomes 200, tilt decel is left unread at 7, focus and selection go back to braking, and nothing
// is written.
TEST_F(PanelDialogTest, OutOfRangeBrakingAndEnterKeepsTheValueAndStops) {
  Type(kTilt.decel, "15");
  Type(kPan.braking, "200");
  PressEnter();

  EXPECT_EQ(responder.messages, std::vector<std::string>{msg::IntegerBetween(80, 128)});
  EXPECT_EQ(state().pan.braking, 200);
  EXPECT_EQ(state().tilt.decel, 7);
  EXPECT_EQ(panel->focusWidget(), Edit(kPan.braking));
  EXPECT_EQ(Edit(kPan.braking)->selectedText().toStdString(), "200");
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(Written(), "");
}

struct TypedCase {
  const char* name;
  int id;
  const char* typed;
  // An empty message means the typed value must be accepted.
  std::string message;  // empty: accepted
};

class PanelTypedValueTest : public PanelDialogTest,
                            public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PanelTypedValueTest, EnterValidatesWhatWasTyped) {
  const TypedCase& c = GetParam();
  Type(c.id, c.typed);
  PressEnter();
  // On a rejection, focus must go back to the control that was rejected.
  if (c.message.empty()) {
    EXPECT_TRUE(responder.messages.empty());
  } else {
    EXPECT_EQ(responder.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(panel->focusWidget(), panel->Control(c.id));
  }
  EXPECT_TRUE(panel->isVisible());
}

// The cases pin edges: node 0 is rejected and 32 accepted, gain 0.5 falls below 1, blanks around a
// gain are trimmed, and text in an integer field gets the integer message.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelTypedValueTest,
    ::testing::Values(TypedCase{"PanNodeZero", 1029, "0", msg::IntegerBetween(1, 32)},
                      TypedCase{"TiltNodeZero", 1030, "0", msg::IntegerBetween(1, 32)},
                      TypedCase{"TiltNode32", 1030, "32", ""},
                      TypedCase{"PanGainEmpty", 1062, "", msg::kEnterNumber},
                      TypedCase{"PanGainHalf", 1062, "0.5", msg::NumberBetween(1, 10)},
                      TypedCase{"TiltGainWithBlanks", 1073, " 2.5 ", ""},
                      TypedCase{"TiltTargetAbove", 1058, "400", msg::IntegerBetween(0, 360)},
                      TypedCase{"TiltMaxSpeedText", 1075, "fast", msg::kEnterInteger}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

// Gains are stored as floats; the typed "3.0" stays on screen until a feedback exchange rewrites
// it as "3", while 2.5 is shown back as "2.5".
TEST_F(PanelDialogTest, GainTypedWithBlanksIsStoredAndShownBackShort) {
  Type(kTilt.gain, " 2.5 ");
  Type(kPan.gain, "3.0");
  PressEnter();
  EXPECT_EQ(state().tilt.gain, 2.5f);
  EXPECT_EQ(state().pan.gain, 3.0f);
  EXPECT_EQ(Text(kPan.gain), "3.0");  // shown again only by the next exchange
  Click(kPan.feedbackButton);
  EXPECT_EQ(Text(kPan.gain), "3");
  EXPECT_EQ(Text(kTilt.gain), "2.5");
}

TEST_F(PanelDialogTest, EnterOnAFocusedPushButtonPressesIt) {
  Type(kPan.braking, "abc");
  Button(kPan.feedbackButton)->setFocus();
  PressEnter();
  // Enter on a focused push button presses that button and does not act as OK, so the bad braking
  // text is never validated.
  EXPECT_TRUE(responder.messages.empty());  // no OK, so no exchange of the bad text
  EXPECT_EQ(Written(), "A?000Af");          // the limits, then the position
  EXPECT_EQ(Text(kPan.positionText), "180.0");
}

// Same traffic as the window close command while jogging: both axes are stopped, the typed text is
// dropped without a message, and the tick timer is disarmed.
TEST_F(PanelDialogTest, EscapeWhileJogging_StopsBothAxesBeforeItCloses) {
  Click(kPan.directionCw);
  probe->On([](LineSide& side) { side.HoldTicks(true); });
  ClearWritten();
  Type(kPan.braking, "abc");
  QTest::keyClick(panel->focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->result(), QDialog::Rejected);
  EXPECT_EQ(Written(), "Bs128B?000BfAs128A?000Af");
  EXPECT_TRUE(responder.messages.empty());
  EXPECT_FALSE(probe->TickArmed());
}

TEST_F(PanelDialogTest, EscapeWhileIdle_ClosesWithoutAnyExchange) {
  // With no jog running, Escape closes the panel without validating the bad text or writing
  // anything.
  Type(kPan.braking, "abc");
  QTest::keyClick(panel->focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(Written(), "");
  EXPECT_TRUE(responder.messages.empty());
}

TEST_F(PanelDialogTest, CloseBoxClosesWithoutAnyExchange) {
  Type(kPan.braking, "abc");
  panel->close();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(Written(), "");
  EXPECT_TRUE(responder.messages.empty());
}

// A click on an already-checked radio button still runs its operation, so the same jog is written
// again and the last-command text shows it.
TEST_F(PanelDialogTest, EveryClickOnASelectedRadioButtonRunsItsOperation) {
  probe->On([](LineSide& side) { side.HoldTicks(true); });  // the jog's polls aside
  Click(kPan.directionCw);
  EXPECT_EQ(Written(), "A>010");
  EXPECT_EQ(Text(panel_ids::kLastCommand), "A>010");
  Click(kPan.directionCw);
  EXPECT_EQ(Written(), "A>010A>010");
  EXPECT_TRUE(Button(kPan.directionCw)->isChecked());
  EXPECT_FALSE(Button(kPan.directionStop)->isChecked());
}

TEST_F(PanelDialogTest, ClicksRouteToTheirOperations) {
  probe->On([](LineSide& side) { side.HoldTicks(true); });  // the jog's polls aside
  Click(kTilt.directionCcw);
  EXPECT_EQ(Written(), "B<010");
  ClearWritten();
  Click(kTilt.directionStop);  // the stop, then a position reading (limits first)
  EXPECT_EQ(Written(), "Bs128B?000Bf");
  ClearWritten();
  Click(kTilt.feedbackButton);
  EXPECT_EQ(Written(), "Bf");
  ClearWritten();
  Click(panel_ids::kStopBothAxes);  // tilt's stop and reading, then pan's (limits first)
  EXPECT_EQ(Written(), "Bs128BfAs128A?000Af");
  EXPECT_TRUE(responder.messages.empty());
}

// A feedback reading first makes the limits known; then Go stores target 90, sets go-to mode 1 and
// timer slot 1 and arms the tick, while Stop resets the mode to 0 and the slot to -1, disarms the
// tick and writes only the stop and a reading.
TEST_F(PanelDialogTest, GoAndStopOfPositionControlRouteToTheGoto) {
  Click(kPan.feedbackButton);                               // the limits are known from here on
  probe->On([](LineSide& side) { side.HoldTicks(true); });  // the go-to's steps aside
  Type(kPan.gotoTarget, "90");
  Click(kPan.gotoGo);
  EXPECT_EQ(state().pan.gotoTarget, 90);
  EXPECT_EQ(state().pan.gotoMode, 1);
  EXPECT_EQ(state().pan.gotoTimerSlot, 1);
  EXPECT_TRUE(probe->TickArmed());
  const std::size_t before = Written().size();
  Click(kPan.gotoStop);
  // Only the traffic written after the Go is compared, taken from the size recorded above.
  EXPECT_EQ(Written().substr(before), "As128Af");
  EXPECT_EQ(state().pan.gotoMode, 0);
  EXPECT_EQ(state().pan.gotoTimerSlot, -1);
  EXPECT_FALSE(probe->TickArmed());
  EXPECT_TRUE(Button(kPan.gotoStop)->isChecked());
  EXPECT_TRUE(responder.messages.empty());
}

// A feedback reading rewrites every control from the stored state, so typed but unvalidated text
// is lost and the stored go-to target stays 0.
TEST_F(PanelDialogTest, TypingIsLostWhenAFeedbackReadingShowsTheState) {
  Type(kPan.gotoTarget, "99");
  Type(kTilt.braking, "100");
  Click(kPan.feedbackButton);
  EXPECT_EQ(Text(kPan.gotoTarget), "0");
  EXPECT_EQ(Text(kTilt.braking), "128");
  EXPECT_EQ(Text(kPan.rawFeedbackText), "S507");
  EXPECT_EQ(Text(kPan.ccwLimitText), "025");
  EXPECT_EQ(state().pan.gotoTarget, 0);
}

// Once armed, the jog's tick polls every 100 ms; changing the fake controller's reply shows up in
// the raw feedback text and the position without any further click.
TEST_F(PanelDialogTest, AJogArmsTheTimerAndTicksFollowThePosition) {
  Click(kPan.directionCw);
  EXPECT_TRUE(probe->TickArmed());
  EXPECT_EQ(probe->On([](LineSide& side) { return side.TickPeriodMs(); }), 100);
  Script([](FakeController& c, FakeSerialPort&) { c.feedbackReply[1] = "S700"; });  // it moved
  EXPECT_TRUE(WaitUntil([this] { return Text(kPan.rawFeedbackText) == "S700"; }));
  EXPECT_EQ(Text(kPan.positionText), "252.0");
  Click(kPan.directionStop);
  EXPECT_FALSE(probe->TickArmed());
}

TEST_F(PanelDialogTest, ControlsAreNotDispatchedWhileTheExchangeRuns) {
  // A click reaching the panel while the exchange writes the controls must not start
  // another operation inside this one.
  Type(kPan.gotoTarget, "99");
  // This handler fires while the view is writing the go-to text; the tilt click it makes must not
  // start an operation, so the written traffic holds only the pan reading.
  QObject::connect(Edit(kPan.gotoTarget), &QLineEdit::textChanged,
                   [this] { Button(kTilt.directionCw)->click(); });
  Click(kPan.feedbackButton);
  EXPECT_EQ(Text(kPan.gotoTarget), "0");  // the view did put the stored value back
  EXPECT_EQ(Written(), "A?000Af");
}

// SetTimer returns the slot it armed; killing a slot that names no timer leaves it armed, and
// killing slot 1 disarms it.
TEST_F(PanelDialogTest, HostTimerIsOneRestartableTimer) {
  const auto armed = [](LineSide& side) { return side.TickArmed(); };
  EXPECT_EQ(probe->On([](LineSide& side) { return side.SetTimer(1, 100); }), 1);
  EXPECT_TRUE(probe->On(armed));
  probe->On([](LineSide& side) { side.KillTimer(-2); });  // a slot that names no timer
  EXPECT_TRUE(probe->On(armed));
  probe->On([](LineSide& side) { side.KillTimer(1); });
  EXPECT_FALSE(probe->On(armed));
}

// The shown speed is half the bar value: 11 shows 5.5 and 7 shows 3.5, so a page step here is 4;
// on a stopped axis nothing is written and the other bar does not move.
TEST_F(PanelDialogTest, ScrollArrowOnAStoppedAxisChangesOnlyTheSpeed) {
  SpeedScrollBar* bar = panel->ScrollBar(AxisId::Pan);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  Settle();
  EXPECT_EQ(bar->value(), 11);
  EXPECT_EQ(Text(kPan.speedText), "5.5");
  EXPECT_EQ(state().pan.speedStep, 11);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  Settle();
  EXPECT_EQ(bar->value(), 7);
  EXPECT_EQ(Text(kPan.speedText), "3.5");
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(panel->ScrollBar(AxisId::Tilt)->value(), 10);
}

// On a moving axis a page step takes the bar from 10 to 14 and sends the jog at the new speed,
// which shows as 7.0.
TEST_F(PanelDialogTest, ScrollOnAMovingAxisSendsTheNewSpeed) {
  probe->On([](LineSide& side) { side.HoldTicks(true); });  // the jog's polls aside
  Click(kTilt.directionCw);
  ClearWritten();
  panel->ScrollBar(AxisId::Tilt)->triggerAction(QAbstractSlider::SliderPageStepAdd);
  Settle();
  EXPECT_EQ(Written(), "B>014");
  EXPECT_EQ(Text(kTilt.speedText), "7.0");
}

TEST_F(PanelDialogTest, ScrollArrowClickAlsoEndsTheScroll) {
  // One click on the right arrow of a moving axis: the line step and the end of
  // scrolling each send the jog.
  probe->On([](LineSide& side) { side.HoldTicks(true); });  // the jog's polls aside
  Click(kPan.directionCw);
  ClearWritten();
  SpeedScrollBar* bar = panel->ScrollBar(AxisId::Pan);
  const QRect arrow = ScrollBarPart(*bar, QStyle::SC_ScrollBarAddLine);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrow.center());
  Settle();
  EXPECT_EQ(bar->value(), 11);
  EXPECT_EQ(Written(), "A>011A>011");
}

// While the thumb is dragged, the text and the stored speed step follow the thumb to 40, but the
// bar's value moves only on release.
TEST_F(PanelDialogTest, DraggingTheThumbShowsTheSpeedAndMovesTheBarOnRelease) {
  SpeedScrollBar* bar = panel->ScrollBar(AxisId::Pan);
  const QRect thumb = ScrollBarPart(*bar, QStyle::SC_ScrollBarSlider);
  const QRect groove = ScrollBarPart(*bar, QStyle::SC_ScrollBarGroove);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
  QTest::mouseMove(bar, QPoint(groove.right() - 1, thumb.center().y()));
  Settle();
  EXPECT_EQ(Text(kPan.speedText), "20.0");  // the text follows the thumb
  EXPECT_EQ(bar->value(), 10);              // the bar itself has not moved yet
  EXPECT_EQ(state().pan.speedStep, 40);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(groove.right() - 1, thumb.center().y()));
  Settle();
  EXPECT_EQ(bar->value(), 40);
  EXPECT_EQ(Text(kPan.speedText), "20.0");
}

// An axis, its name for the test title, and the address character that starts its written
// commands.
struct HeldThumbCase {
  const char* name;
  AxisId axis;
  char address;
};

class HeldThumbGotoTest : public PanelDialogTest,
                          public ::testing::WithParamInterface<HeldThumbCase> {};

// The go-to step moves the bar while the operator drags its thumb: that move is
// the loop's, not the operator's, so it must not come back as a drag.
TEST_P(HeldThumbGotoTest, GotoStepLeavesTheDragToTheOperator) {
  // The go-to from 180 to 200 degrees keeps the tick timer held, so the test runs a single tick
  // itself while the operator keeps holding the thumb at the groove's far end.
  const AxisControlIds& c = Traits(GetParam().axis).controls;
  const std::string node(1, GetParam().address);
  Click(c.feedbackButton);  // limits and position (180 degrees) read
  probe->On([](LineSide& side) { side.HoldTicks(true); });  // the test runs the ticks itself
  Type(c.gotoTarget, "200");
  Click(c.gotoGo);
  SpeedScrollBar* bar = panel->ScrollBar(GetParam().axis);
  const QRect thumb = ScrollBarPart(*bar, QStyle::SC_ScrollBarSlider);
  const QPoint held(ScrollBarPart(*bar, QStyle::SC_ScrollBarGroove).right() - 1,
                    thumb.center().y());
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
  QTest::mouseMove(bar, held);
  Settle();
  ASSERT_EQ(Text(c.speedText), "20.0");
  ClearWritten();

  probe->On([](LineSide& side) { side.Tick(1); });
  Settle();
  // The tick writes a reading and then one jog at step 4, with no second jog from a drag.
  EXPECT_EQ(Written(), node + "f" + node + ">004");  // one jog for the one step
  EXPECT_EQ(Text(c.speedText), "2.0") << "the text says the speed the axis runs at";
  EXPECT_EQ(bar->value(), 4);
  // The value follows the go-to's step while the slider position stays at 40, under the held
  // mouse.
  EXPECT_EQ(bar->sliderPosition(), 40);  // the thumb stays under the mouse
  EXPECT_EQ(state().Axis(GetParam().axis).speedStep, 4);

  ClearWritten();
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, held);
  Settle();
  EXPECT_EQ(bar->value(), 40);
  EXPECT_EQ(state().Axis(GetParam().axis).speedStep, 40);
  EXPECT_EQ(Text(c.speedText), "20.0");
  // The release sends the thumb's speed and the end of scrolling sends it again, giving two writes
  // at step 40.
  EXPECT_EQ(Written(), node + ">040" + node + ">040");  // thumb released, end of scroll
  EXPECT_TRUE(responder.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(BothAxes, HeldThumbGotoTest,
                         ::testing::Values(HeldThumbCase{"Pan", AxisId::Pan, 'A'},
                                           HeldThumbCase{"Tilt", AxisId::Tilt, 'B'}),
                         [](const ::testing::TestParamInfo<HeldThumbCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace quillon::testing

namespace quillon::testing {
namespace {

// Qt takes the process locale from the environment; under a locale whose decimal
// separator is a comma the panel must still show and read numbers with a point.
class CommaLocalePanelTest : public PanelDialogTest {
 protected:
  void SetUp() override {
    // An optional directory the test run can point to, so that the C library can find the locale
    // when the system has none installed.
    if (const char* dir = std::getenv("QUILLON_TEST_LOCPATH")) {
      setenv("LOCPATH", dir, 1);
    }
    // Skips instead of failing where the locale cannot be set.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    }
    PanelDialogTest::SetUp();
  }
  void TearDown() override {
    // An empty name restores the locale from the environment, so later tests are unaffected.
    std::setlocale(LC_ALL, "");
    PanelDialogTest::TearDown();
  }
};

TEST_F(CommaLocalePanelTest, NumbersKeepTheirPoint) {
  // Confirms the comma locale really took effect, so the point checks below test something.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  // Startup values, an accepted " 2.5 " gain, the position from a reading and a scroll step must
  // all be shown and read with a point.
  EXPECT_EQ(Text(kPanTraits.controls.speedText), "5.0");
  EXPECT_EQ(Text(kPanTraits.controls.gain), "3");
  Type(kPanTraits.controls.gain, " 2.5 ");
  PressEnter();
  EXPECT_TRUE(responder.messages.empty());
  EXPECT_EQ(state().pan.gain, 2.5f);
  Click(kPanTraits.controls.feedbackButton);
  EXPECT_EQ(Text(kPanTraits.controls.positionText), "180.0");
  EXPECT_EQ(Text(kPanTraits.controls.gain), "2.5");
  panel->ScrollBar(AxisId::Pan)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  Settle();
  EXPECT_EQ(Text(kPanTraits.controls.speedText), "5.5");
}

}  // namespace
}  // namespace quillon::testing
