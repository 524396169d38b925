// The motion view through its real widgets, offscreen: opened by the window menu and
// at start, fed by a real go-to against the simulated positioner, its line monitor,
// and what it saves.
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <charconv>
#include <cmath>

#include "link/posix_serial_port.h"
#include "sim/positioner.h"
#include "support/sim_options.h"
#include "ui/line_monitor.h"
#include "ui/motion_view_dlg.h"
#include "ui/panel_fixture.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

constexpr const AxisControlIds& kPan = kPanTraits.controls;
// Text the failed exchange is expected to show, both in the message box and in the monitor's
// messages column.
constexpr char kNoResponse[] = "No Response is received from the Positioner.";

// Picks a window menu item by its text, as the operator would.
ModalResponder::MenuAction Choose(const char* text) {
  // The returned action runs from the responder's Poll while the menu is open; if no item has the
  // text, the test fails and the menu is closed so nothing hangs.
  return [text](QMenu& menu) {
    for (QAction* action : menu.actions()) {
      if (action->text() == QString::fromUtf8(text)) {
        menu.setActiveAction(action);
        // Return on the active item triggers it the way a keyboard choice would.
        QTest::keyClick(&menu, Qt::Key_Return);
        return;
      }
    }
    ADD_FAILURE() << "no menu item " << text;
    menu.close();
  };
}

// Splits on every separator, with no quoting, so a field that contains the separator yields extra
// fields and fails the size checks.
std::vector<std::string> SplitFields(const QString& line, QChar separator) {
  std::vector<std::string> fields;
  for (const QString& field : line.split(separator)) {
    fields.push_back(field.toStdString());
  }
  return fields;
}

std::vector<std::vector<std::string>> ReadRows(const QString& path, QChar separator) {
  QFile file(path);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; a
  // file that fails to open yields no rows, which the callers' size checks then catch.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
  std::vector<std::vector<std::string>> rows;
  QTextStream in(&file);
  while (!in.atEnd()) {
    rows.push_back(SplitFields(in.readLine(), separator));
  }
  return rows;
}

double Number(const std::string& text) {
  double value = NAN;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // NaN unless the whole text parses, e.g. "12.5" gives 12.5 but "12.5x" gives NaN, so a stray
  // character fails the equality checks.
  return ec == std::errc() && end == text.data() + text.size() ? value : NAN;
}

// Answers the next file dialog with `path`.
void SaveAs(ModalResponder& responder, const QString& path) {
  // The file dialog is neither a port dialog nor an About box, so it is answered from
  // otherActions; the ASSERT returns only from this action.
  responder.otherActions.push_back([path](QWidget& modal) {
    auto* dialog = dynamic_cast<QFileDialog*>(&modal);
    ASSERT_NE(dialog, nullptr) << modal.metaObject()->className();
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // as OK would
  });
}

using MotionViewMenuTest = PanelDialogTest;

TEST_F(MotionViewMenuTest, WindowMenuOpensTheViewBesideThePanelWithoutABoxOrAByte) {
  responder.menuActions.push_back(Choose(kMotionViewMenuText));
  // A right-click near the panel's lower-left corner opens the window menu, where the queued
  // Choose picks the motion view item.
  QTest::mouseClick(panel->windowHandle(), Qt::RightButton, Qt::NoModifier,
                    QPoint(4, panel->height() - 4));
  ASSERT_TRUE(WaitUntil([&] { return panel->MotionView() != nullptr; }));
  CMotionViewDlg& view = *panel->MotionView();
  EXPECT_TRUE(WaitUntil([&] { return view.isVisible(); }));
  EXPECT_EQ(view.windowTitle().toStdString(), kMotionViewTitle);
  EXPECT_EQ(view.windowModality(), Qt::NonModal);
  EXPECT_TRUE(view.isWindow());
  EXPECT_FALSE(view.frameGeometry().intersects(panel->frameGeometry()));
  EXPECT_EQ(responder.aboutBoxes, 0);
  // Opening the view must send nothing on the line.
  EXPECT_EQ(Written(), "");
  // The panel goes on taking clicks, and the view sees what they send.
  Click(kPan.feedbackButton);
  // One feedback click sends "A?000" then "Af", and the view's trace records them as two frames.
  EXPECT_EQ(Written(), "A?000Af");
  EXPECT_EQ(view.trace().Frames().size(), 2u);
}

// The limits were read before the view existed: its dials know them all the same.
TEST_F(MotionViewMenuTest, OpenedAfterTheLimitsWereRead_TheDialsShowThem) {
  Click(kPan.feedbackButton);
  const std::string ccw = Text(kPan.ccwLimitText);
  const std::string cw = Text(kPan.cwLimitText);
  // The click must have filled in the limit text before the view opens, otherwise the comparison
  // below would prove nothing.
  ASSERT_NE(ccw, "???");
  panel->OnSysCommand(kIdmMotionView, 0);
  ASSERT_NE(panel->MotionView(), nullptr);
  const MotionTrace& trace = panel->MotionView()->trace();
  ASSERT_TRUE(WaitUntil([&] { return trace.Axis(AxisId::Pan).limits.known; }));
  // The dial limits must equal the numbers the panel shows, parsed with stoi.
  EXPECT_EQ(trace.Axis(AxisId::Pan).limits.ccw, std::stoi(ccw));
  EXPECT_EQ(trace.Axis(AxisId::Pan).limits.cw, std::stoi(cw));
  EXPECT_FALSE(trace.Axis(AxisId::Tilt).limits.known) << "tilt's were never read";
}

TEST_F(MotionViewMenuTest, AboutStaysTheLastItemAndStillOpensTheAboutBox) {
  const QList<QAction*> actions = panel->SystemMenu().actions();
  // The menu ends with motion view, separator and About, so at least four actions are needed for
  // the indices below.
  ASSERT_GE(actions.size(), 4);
  EXPECT_EQ(actions.back()->text().toStdString(), kAboutMenuText);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions[actions.size() - 3]->text().toStdString(), kMotionViewMenuText);
  panel->OnSysCommand(kIdmAboutBox, 0);
  EXPECT_EQ(responder.aboutBoxes, 1);
  // Choosing About opens only the About box, not the view.
  EXPECT_EQ(panel->MotionView(), nullptr);
}

TEST_F(MotionViewMenuTest, OpenedAgain_TheSameViewKeepsItsHistory) {
  panel->OnSysCommand(kIdmMotionView, 0);
  CMotionViewDlg* first = panel->MotionView();
  ASSERT_NE(first, nullptr);
  Click(kPan.feedbackButton);
  first->close();
  EXPECT_FALSE(first->isVisible());
  Click(kPan.feedbackButton);  // watched while hidden too
  panel->OnSysCommand(kIdmMotionView, 0);
  // Reopening returns the same dialog object rather than a new one.
  EXPECT_EQ(panel->MotionView(), first);
  EXPECT_TRUE(first->isVisible());
  // Frames: A?000, then Af from each of the two clicks; the second click sends only Af, as the
  // Written check in the monitor test shows.
  EXPECT_EQ(first->trace().Frames().size(), 3u);  // the limits, then two readings
  EXPECT_EQ(first->trace().Axis(AxisId::Pan).points.size(), 2u);
}

TEST_F(MotionViewMenuTest, MonitorPausesWhileTheTraceGoesOnAndClears) {
  panel->OpenMotionView();
  CMotionViewDlg& view = *panel->MotionView();
  view.tabs().setCurrentWidget(&view.monitor());
  CLineMonitor& monitor = view.monitor();
  Click(kPan.feedbackButton);
  monitor.Refresh();
  // The first click's two frames give two rows.
  EXPECT_EQ(monitor.model().rowCount(), 2);
  monitor.pauseButton().click();
  Click(kPan.feedbackButton);
  monitor.Refresh();
  EXPECT_EQ(monitor.model().rowCount(), 2);     // held still...
  EXPECT_EQ(view.trace().Frames().size(), 3u);  // ...while the trace goes on
  monitor.pauseButton().click();
  // Unpausing brings in the held row at once, without a Refresh call.
  EXPECT_EQ(monitor.model().rowCount(), 3);
  EXPECT_EQ(monitor.model().index(2, LineMonitorModel::kReply).data().toString(), "S507");
  monitor.pauseButton().click();
  // Clearing empties the trace as well as the monitor, as the check on Frames shows.
  monitor.clearButton().click();  // clearing a paused monitor leaves it live and empty
  EXPECT_FALSE(monitor.model().Paused());
  EXPECT_EQ(monitor.model().rowCount(), 0);
  EXPECT_TRUE(view.trace().Frames().empty());
  Click(kPan.feedbackButton);
  monitor.Refresh();
  EXPECT_EQ(monitor.model().rowCount(), 1);
  // Only the first click reads the limits; the next three send only Af.
  EXPECT_EQ(Written(), "A?000AfAfAf");
}

// Collects Qt's warnings while it lives (the model tester reports through them).
class QtWarnings {
 public:
  QtWarnings() {
    // A Qt message handler is a plain function pointer, so the capture-free lambda reaches this
    // object's list through the static seen_, which the most recently built instance sets.
    seen_ = &warnings;
    previous_ =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          // Debug and info output is ignored, so only warnings and worse are collected.
          if (type != QtDebugMsg && type != QtInfoMsg)
            seen_->push_back(text.toStdString());
        });
  }
  // Puts back the handler that was installed before.
  ~QtWarnings() { qInstallMessageHandler(previous_); }
  std::vector<std::string> warnings;

 private:
  static inline std::vector<std::string>* seen_ = nullptr;
  QtMessageHandler previous_;
};

struct RowsCase {
  const char* name;
  // Frames recorded and then shown by a first Refresh.
  int before;                     // frames recorded and shown first
  int after;                      // frames recorded before the next refresh
  bool clear;                     // the monitor cleared in between
  std::vector<std::string> rows;  // what each row sent, oldest first
};

void PrintTo(const RowsCase& c, std::ostream* os) {
  *os << c.name;
}

class MonitorRowsTest : public ::testing::TestWithParam<RowsCase> {};

// Frames named by their number: "F0", "F1", ...; a ring of four.
TEST_P(MonitorRowsTest, FollowTheTraceAsFramesComeAndGo) {
  EnsureApplication();
  QtWarnings qt;
  // The 4 is the ring's size: e.g. OldestDropped records F0–F5 and keeps F2–F5, AllReplaced
  // records F0–F10 and keeps F7–F10.
  MotionTrace trace(&std::chrono::steady_clock::now, 4);
  LineMonitorModel model(trace);
  // In Warning mode the tester reports inconsistent model signals as Qt warnings, which the empty
  // warnings list at the end then rules out.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  int next = 0;
  const auto record = [&](int count) {
    for (int i = 0; i < count; ++i, ++next) {
      trace.OnFrameBegin();
      for (char c : "F" + std::to_string(next))
        trace.OnByteSent(static_cast<std::uint8_t>(c), true);
      trace.OnFrameEnd();
    }
  };
  record(GetParam().before);
  model.Refresh();
  // Numbering goes on after a clear, so ClearedThenMore shows F3 and F4, not F0 and F1.
  if (GetParam().clear)
    trace.ClearFrames();
  record(GetParam().after);
  model.Refresh();
  std::vector<std::string> rows;
  for (int row = 0; row < model.rowCount(); ++row)
    rows.push_back(model.index(row, LineMonitorModel::kSent).data().toString().toStdString());
  EXPECT_EQ(rows, GetParam().rows);
  EXPECT_EQ(qt.warnings, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, MonitorRowsTest,
    ::testing::Values(RowsCase{"Appended", 2, 1, false, {"F0", "F1", "F2"}},
                      RowsCase{"OldestDropped", 3, 3, false, {"F2", "F3", "F4", "F5"}},
                      RowsCase{"AllReplaced", 2, 9, false, {"F7", "F8", "F9", "F10"}},
                      RowsCase{"Cleared", 3, 0, true, {}},
                      RowsCase{"ClearedThenMore", 3, 2, true, {"F3", "F4"}},
                      RowsCase{"Nothing", 0, 0, false, {}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.name; });

// The panel as `quillon --motion-view` starts it.
TEST(MotionViewAtStartTest, OpensOnceThePanelShowsAndLeavesItTheKeyboard) {
  FakeSerialPort port;
  ModalResponder responder;
  LinePanel line(port);
  // The same line serves a panel without the start option and then one with it.
  for (bool asked : {false, true}) {
    CPanelDlg panel(line);
    panel.SetMotionViewAtStart(asked);
    ASSERT_TRUE(panel.OnInitDialog());
    panel.show();
    // 50 ms gives the panel time to open the view, so a view missing in the first pass is not just
    // late.
    QTest::qWait(50);
    if (!asked) {
      EXPECT_EQ(panel.MotionView(), nullptr);
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return panel.MotionView() && panel.MotionView()->isVisible(); }));
    EXPECT_FALSE(panel.MotionView()->frameGeometry().intersects(panel.frameGeometry()));
    // The keyboard focus stays on the panel's pan node control, not on the view.
    EXPECT_EQ(panel.focusWidget(), panel.Control(kPan.node));
  }
  // Across both panels nothing may be written; the port is read through the probe.
  EXPECT_EQ(LineProbe(line).On([&port](LineSide&) { return port.written; }), "");
}

// The panel on the simulated positioner over a real pseudo-terminal, with the
// motion view open.
class MotionViewSimTest : public ::testing::Test {
 protected:
  // COM1 and COM2 both point at the simulator, so whichever port the dialog picks reaches it; the
  // responder answers the port dialog that OnInitDialog opens.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    port.SetDevices({{"COM1", sim.DevicePath()}, {"COM2", sim.DevicePath()}});
    line = std::make_unique<LinePanel>(port);
    probe = std::make_unique<LineProbe>(*line);
    panel = std::make_unique<CPanelDlg>(*line);
    panel->OnInitDialog();
    ASSERT_TRUE(probe->On([](LineSide& side) { return side.LineOpen(); }));
    panel->show();
    panel->OpenMotionView();
    view = panel->MotionView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(dir.isValid());
  }

  // Destroys the panel before the probe and the line it was built on, after checking that no
  // unknown modal window came up.
  void TearDown() override {
    EXPECT_EQ(responder.unexpected, std::vector<std::string>{});
    panel.reset();
    probe.reset();
    line.reset();
  }

  // Returns once the click's operation has ended and the window shows what it did.
  void Click(int id) {
    QTest::mouseClick(dynamic_cast<QAbstractButton*>(panel->Control(id)), Qt::LeftButton);
    EXPECT_TRUE(probe->Settle());
    EXPECT_TRUE(WaitUntil([this] { return !panel->ViewPending(); }));
  }
  void GoPanTo(const char* target) {
    dynamic_cast<QLineEdit*>(panel->Control(kPan.gotoTarget))->setText(QString::fromUtf8(target));
    Click(kPan.gotoGo);
    // The go-to has ended once pan's gotoMode reads 0; the wait allows up to 30 s for the move.
    ASSERT_TRUE(WaitUntil([&] { return probe->State().pan.gotoMode == 0; }, 30s));
    ASSERT_TRUE(probe->Settle());
    ASSERT_TRUE(WaitUntil(
        [this] { return !panel->ViewPending(); }));  // what the view was told has reached it
  }
  // Pan points of one event kind, in the order the ring holds them.
  std::vector<TracePoint> PanPoints(TraceEvent event) const {
    std::vector<TracePoint> out;
    const Ring<TracePoint>& points = view->trace().Axis(AxisId::Pan).points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (points[i].event == event)
        out.push_back(points[i]);
    }
    return out;
  }
  std::vector<std::string> MonitorColumn(int column) const {
    std::vector<std::string> out;
    const LineMonitorModel& model = view->monitor().model();
    for (int row = 0; row < model.rowCount(); ++row) {
      out.push_back(model.index(row, column).data().toString().toStdString());
    }
    return out;
  }

  qm4sim::Positioner sim{MidTravel()};
  PosixSerialPort port;
  ModalResponder responder;
  std::unique_ptr<LinePanel> line;
  std::unique_ptr<LineProbe> probe;
  std::unique_ptr<CPanelDlg> panel;
  CMotionViewDlg* view = nullptr;
  QTemporaryDir dir;
};

TEST_F(MotionViewSimTest, AfterAGoto_TheTracesHoldTheReadingsTheTargetAndTheStops) {
  GoPanTo("100");
  const std::vector<TracePoint> starts = PanPoints(TraceEvent::GotoStart);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].target, 100.0f);
  const std::vector<TracePoint> readings = PanPoints(TraceEvent::Reading);
  ASSERT_GE(readings.size(), 5u);
  // The first reading must be within 0.5 of 90 and the last within 1.5 of the target.
  EXPECT_NEAR(readings.front().position, 90.0, 0.5);
  EXPECT_NEAR(readings.back().position, 100.0, 1.5);
  for (std::size_t i = 1; i < readings.size(); ++i) {
    EXPECT_GE(readings[i].time, readings[i - 1].time);
  }
  // Every reading while the go-to ran carries its target.
  EXPECT_EQ(readings[readings.size() / 2].target, 100.0f);
  const std::vector<TracePoint> jogs = PanPoints(TraceEvent::Jog);
  ASSERT_FALSE(jogs.empty());
  EXPECT_EQ(jogs.front().command, 4);  // one accel step from rest, clockwise
  // Two stop points are expected for the one go-to.
  EXPECT_EQ(PanPoints(TraceEvent::Stop).size(), 2u);
  EXPECT_EQ(PanPoints(TraceEvent::GotoEnd).size(), 1u);
  // Once the go-to has ended, the axis's current target is NaN.
  EXPECT_TRUE(std::isnan(view->trace().Axis(AxisId::Pan).now.target));
  EXPECT_TRUE(view->trace().Axis(AxisId::Pan).limits.known);
  EXPECT_GT(view->Repaints(), 0u);
  EXPECT_EQ(responder.messages, std::vector<std::string>{});
}

TEST_F(MotionViewSimTest, LineMonitorHoldsEveryFrameInOrder_AFailureWithItsMessage) {
  Click(kPan.feedbackButton);
  Click(kPan.directionCw);
  Click(kPan.directionStop);
  // The three clicks must have reached the simulator as at least five frames before it is
  // silenced.
  ASSERT_TRUE(WaitUntil([&] { return sim.Frames().size() >= 5; }));
  qm4sim::Faults faults;
  // A silent positioner answers nothing, so the next jog fails and a message box appears.
  faults.silent = true;
  sim.SetFaults(faults);
  Click(kPan.directionCw);
  ASSERT_TRUE(WaitUntil([&] { return !responder.messages.empty(); }));
  view->tabs().setCurrentWidget(&view->monitor());
  view->monitor().Refresh();

  const std::vector<std::string> sent = MonitorColumn(LineMonitorModel::kSent);
  const std::vector<std::string> held = MonitorColumn(LineMonitorModel::kHeld);
  const std::vector<std::string> echo = MonitorColumn(LineMonitorModel::kEcho);
  const std::vector<std::string> messages = MonitorColumn(LineMonitorModel::kMessages);
  const auto failed = std::find(messages.begin(), messages.end(), kNoResponse);
  ASSERT_NE(failed, messages.end());
  // k is the row of the first frame that failed with no response.
  const auto k = static_cast<std::size_t>(failed - messages.begin());
  // Up to the failure, the rows are the frames the controllers heard, in their order.
  ASSERT_TRUE(WaitUntil([&] { return sim.Frames().size() >= k; }));
  std::vector<std::string> heard;
  for (const qm4sim::Frame& frame : sim.Frames())
    heard.push_back(frame.bytes);
  // Only the frames before the failure are compared; anything the simulator heard after that is
  // cut off.
  heard.resize(k);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(k)), heard);
  ASSERT_GE(k, 5u);
  EXPECT_EQ(sent[0], "A?000");
  EXPECT_EQ(sent[1], "Af");
  EXPECT_EQ(sent[2], "A>010");
  EXPECT_EQ(echo[2], "A>010");
  // The failed jog: its address went out, its echo never came, the rest was held.
  EXPECT_EQ(sent[k], "A");
  EXPECT_EQ(echo[k], "\\-");
  EXPECT_EQ(held[k], ">010");
  EXPECT_EQ(responder.messages, std::vector<std::string>{kNoResponse});
}

TEST_F(MotionViewSimTest, SavedCsvAndTextParseBack) {
  GoPanTo("95");
  const QString csvPath = dir.filePath(QStringLiteral("traces.csv"));
  SaveAs(responder, csvPath);
  view->saveTracesButton().click();
  const std::vector<std::vector<std::string>> rows = ReadRows(csvPath, ',');
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time_s", "axis", "position_deg", "target_deg",
                                               "command_steps", "event"}));
  const AxisTrace& pan = view->trace().Axis(AxisId::Pan);
  // The file holds one header line plus one row per pan point and per tilt point.
  ASSERT_EQ(rows.size() - 1, pan.points.size() + view->trace().Axis(AxisId::Tilt).points.size());
  std::size_t p = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 6u) << i;
    // Tilt rows are skipped, and p advances only on pan rows, so pan rows must appear in the same
    // order as the trace's pan points.
    if (rows[i][1] != "pan")
      continue;
    const TracePoint& point = pan.points[p++];
    // Times are written with limited precision, so they are compared within half a millisecond.
    EXPECT_NEAR(Number(rows[i][0]), point.time, 0.0005);
    EXPECT_EQ(rows[i][4], std::to_string(point.command));
    if (!std::isnan(point.position)) {
      EXPECT_EQ(Number(rows[i][2]), point.position);
    }
    if (!std::isnan(point.target)) {
      EXPECT_EQ(Number(rows[i][3]), 95.0);
    }
  }
  EXPECT_EQ(p, pan.points.size());

  const QString textPath = dir.filePath(QStringLiteral("line.txt"));
  SaveAs(responder, textPath);
  view->monitor().saveButton().click();
  const std::vector<std::vector<std::string>> lines = ReadRows(textPath, '\t');
  const LineMonitorModel& model = view->monitor().model();
  // The text file holds one header line plus one tab-separated line per monitor row, and each
  // field must equal the model's display text.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(model.rowCount()) + 1);
  EXPECT_EQ(lines[0],
            (std::vector<std::string>{"time_s", "sent", "not_sent", "echo", "reply", "messages"}));
  for (int row = 0; row < model.rowCount(); ++row) {
    const std::vector<std::string>& fields = lines[static_cast<std::size_t>(row) + 1];
    ASSERT_EQ(fields.size(), 6u) << row;
    for (int column = 0; column < LineMonitorModel::kColumns; ++column) {
      EXPECT_EQ(fields[static_cast<std::size_t>(column)],
                model.index(row, column).data().toString().toStdString())
          << row << ' ' << column;
    }
  }
  // The first saved row is the limit read, the first frame of the go-to.
  EXPECT_EQ(lines[1][1], "A?000");
}

}  // namespace
}  // namespace quillon::testing
