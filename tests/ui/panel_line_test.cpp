// The window when the line misbehaves: a controller that falls silent while a box is
// left open, an adapter unplugged and plugged back under its stable name, and the
// caption that says what the panel drives.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "link/posix_serial_port.h"
#include "panel/panel_exchange.h"
#include "sim/positioner.h"
#include "support/frame_grammar.h"
#include "support/line_probe.h"
#include "support/panel_messages.h"
#include "support/sim_options.h"
#include "ui/modal_responder.h"
#include "ui/panel_dlg.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

constexpr const AxisControlIds& kPan = kPanTraits.controls;
namespace panel_ids = ::quillon::panel_ids;
using testing::messages::LineLost;
const std::string kCaption = "Velkor RS-485 QM-4 GUI";
const std::string kNoResponse = "No Response is received from the Positioner.";

// The panel on the simulated positioner behind a stable name, as a USB adapter is
// reached through /dev/serial/by-id/...: unplugging closes the device and removes the
// name; plugging makes a new device behind the same name.
class PanelLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillon-by-id-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    stableName = folder + "/usb-adapter";
    qm4sim::Options options = MidTravel();
    options.linkPath = stableName;
    sim = std::make_unique<qm4sim::Positioner>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    port.SetDevices({{"COM1", stableName}, {"COM2", stableName}});
    line = std::make_unique<LinePanel>(port);
    probe = std::make_unique<LineProbe>(*line);
    panel = std::make_unique<CPanelDlg>(*line);
    panel->OnInitDialog();
    ASSERT_TRUE(probe->On([](LineSide& side) { return side.LineOpen(); }));
    panel->show();
  }

  void TearDown() override {
    EXPECT_EQ(responder.unexpected, Texts{});
    panel.reset();
    probe.reset();
    line.reset();
    sim.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  void Unplug() { sim->Unplug(); }

  void Plug() {
    std::string error;
    ASSERT_TRUE(sim->Plug(&error)) << error;
  }

  // Returns once the click's operation has ended and the window shows what it did.
  void Click(int id) {
    QTest::mouseClick(dynamic_cast<QAbstractButton*>(panel->Control(id)), Qt::LeftButton);
    EXPECT_TRUE(probe->Settle());
    EXPECT_TRUE(WaitUntil([this] { return !panel->ViewPending(); }));
  }
  std::string Text(int id) const {
    return dynamic_cast<QLabel*>(panel->Control(id))->text().toStdString();
  }
  std::string Caption() const { return panel->windowTitle().toStdString(); }
  std::string LostCaption() const { return kCaption + " - no line: " + stableName; }

  void StartPanGoto(const char* target) {
    dynamic_cast<QLineEdit*>(panel->Control(kPan.gotoTarget))->setText(target);
    Click(kPan.gotoGo);
    ASSERT_TRUE(WaitUntil([this] { return sim->AxisMoving(1); }));
  }

  Texts FramesSince(std::size_t first) const {
    Texts bytes;
    for (const qm4sim::Frame& frame : sim->FramesSince(first)) {
      bytes.push_back(frame.bytes);
    }
    return bytes;
  }
  bool FrameSince(std::size_t first, const std::string& wanted) const {
    const Texts frames = FramesSince(first);
    return std::find(frames.begin(), frames.end(), wanted) != frames.end();
  }

  std::string folder;
  std::string stableName;
  std::unique_ptr<qm4sim::Positioner> sim;
  PosixSerialPort port;
  ModalResponder responder;
  std::unique_ptr<LinePanel> line;
  std::unique_ptr<LineProbe> probe;
  std::unique_ptr<CPanelDlg> panel;
};

// The operator has walked away from a box; the go-to it interrupted must not run on
// unsteered at its last speed.
TEST_F(PanelLineTest, ControllerFallsSilentMidGoto_TheStopArrivesWhileTheBoxIsStillOpen) {
  responder.answerMessages = false;
  StartPanGoto("150");
  const std::size_t before = sim->Frames().size();
  qm4sim::Faults deaf;  // its transmitter died; it still obeys what it hears
  deaf.noEcho = true;
  deaf.silentFeedback = true;
  sim->SetFaults(deaf);
  const auto fellSilent = std::chrono::steady_clock::now();

  ASSERT_TRUE(WaitUntil([&] { return FrameSince(before, "As128"); }, 15s));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - fellSilent).count();
  EXPECT_LT(seconds, 6.0) << "one failed reading (two time-outs) and then the stop";
  EXPECT_FALSE(panel->OpenBoxes().empty()) << "nobody has answered the box";
  EXPECT_EQ(probe->State().pan.gotoMode, 0);
  EXPECT_TRUE(WaitUntil([this] { return !sim->AxisMoving(1); }));
  for (const std::string& frame : FramesSince(0)) {
    EXPECT_TRUE(IsWellFormedFrame(frame)) << "interleaved: " << frame;
  }
  EXPECT_LE(responder.messages.size(), 2u) << "a box never repeats one that is open";
}

// The operator's STOP BOTH AXIS is never behind a box: boxes are modeless, and a stop
// ends the wait on the silent controller instead of waiting it out.
TEST_F(PanelLineTest, BoxesOpen_StopBothIsReachableAndStopsAtOnce) {
  responder.answerMessages = false;
  Click(kPan.directionCw);
  ASSERT_TRUE(WaitUntil([this] { return sim->AxisMoving(1); }));
  qm4sim::Faults deaf;
  deaf.noEcho = true;
  deaf.silentFeedback = true;
  sim->SetFaults(deaf);
  ASSERT_TRUE(WaitUntil([this] { return !panel->OpenBoxes().empty(); }, 10s));
  for (QMessageBox* box : panel->OpenBoxes()) {
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
  }
  auto* stopBoth = dynamic_cast<QAbstractButton*>(panel->Control(panel_ids::kStopBothAxes));
  ASSERT_TRUE(stopBoth->isEnabled());
  const std::size_t before = sim->Frames().size();
  QTest::mouseClick(stopBoth, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return FrameSince(before, "As128"); }, 5s));
  EXPECT_TRUE(FrameSince(before, "Bs128"));
  EXPECT_TRUE(WaitUntil([this] { return !sim->AxisMoving(1); }));
  EXPECT_FALSE(panel->OpenBoxes().empty()) << "nobody has answered the boxes";
}

// What the operator typed reaches the panel before the click that follows it, even
// when that click is a stop that overtakes everything queued.
TEST_F(PanelLineTest, TypingThenClickingKeepsTheOperatorsOrder) {
  responder.answerMessages = false;
  Click(kPan.feedbackButton);
  qm4sim::Faults deaf;
  deaf.faultNode = 1;
  deaf.silent = true;
  sim->SetFaults(deaf);
  const std::size_t before = sim->Frames().size();
  // The line waits on the silent controller while the operator types and clicks.
  QTest::mouseClick(dynamic_cast<QAbstractButton*>(panel->Control(kPan.feedbackButton)),
                    Qt::LeftButton);
  auto* braking = dynamic_cast<QLineEdit*>(panel->Control(kPan.braking));
  braking->setFocus();
  braking->selectAll();
  QTest::keyClicks(braking, QStringLiteral("100"));
  QTest::mouseClick(dynamic_cast<QAbstractButton*>(panel->Control(kPan.directionStop)),
                    Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return FrameSince(before, "As100"); }, 5s));
  EXPECT_FALSE(FrameSince(before, "As128"));
  ASSERT_TRUE(probe->Settle());
  ASSERT_TRUE(WaitUntil([this] { return !panel->ViewPending(); }));
  EXPECT_EQ(braking->text().toStdString(), "100");
  EXPECT_EQ(probe->State().pan.braking, 100);
}

TEST_F(PanelLineTest, UnplugAndReplug_OneBoxTheCaptionSaysSoAndTheLimitsAreAskedAgain) {
  Click(kPan.feedbackButton);
  ASSERT_EQ(Text(kPan.ccwLimitText), "025");
  Unplug();
  ASSERT_TRUE(WaitUntil([this] { return Caption() == LostCaption(); }, 3s));
  Click(kPan.feedbackButton);  // only beeps now
  Click(kPan.directionCw);
  QTest::qWait(5000);  // a 5 s outage: nothing more is said about it
  EXPECT_EQ(responder.messages, Texts{LineLost(stableName)});

  Plug();
  ASSERT_TRUE(WaitUntil([this] { return Caption() == kCaption; }, 3s));
  EXPECT_EQ(Text(kPan.ccwLimitText), "???") << "it may be another controller";
  const std::size_t first = sim->Frames().size();
  Click(kPan.feedbackButton);
  ASSERT_TRUE(sim->WaitForFrames(first + 2, 5s));
  EXPECT_EQ(FramesSince(first), (Texts{"A?000", "Af"}));
  EXPECT_EQ(Text(kPan.positionText), "90.0");
  EXPECT_EQ(responder.messages, Texts{LineLost(stableName)});
}

// A jogging axis runs on unwatched while the line is away: nothing polls a line that
// is not there, and the first thing the panel does when it is back is stop both axes.
TEST_F(PanelLineTest, OutageDuringAJog_NoPollingMeanwhileAndBothStoppedWhenBack) {
  Click(kPan.directionCw);
  ASSERT_TRUE(WaitUntil([this] { return Text(kPan.positionText) != "????"; }));
  Unplug();
  ASSERT_TRUE(WaitUntil([this] { return Caption() == LostCaption(); }, 3s));
  EXPECT_FALSE(probe->TickArmed());
  const std::size_t first = sim->Frames().size();
  Plug();
  ASSERT_TRUE(WaitUntil([&] { return FrameSince(first, "As128"); }, 5s));
  const Texts frames = FramesSince(first);
  EXPECT_EQ(frames.front(), "Bs128");
  EXPECT_TRUE(WaitUntil([this] { return !sim->AxisMoving(1); }));
  EXPECT_LE(responder.messages.size(), 2u);
  EXPECT_EQ(Caption(), kCaption);
}

TEST_F(PanelLineTest, OutageDuringAGoto_EndsItAndNothingResumesWhenBack) {
  StartPanGoto("150");
  Unplug();
  ASSERT_TRUE(WaitUntil([this] { return Caption() == LostCaption(); }, 3s));
  EXPECT_EQ(probe->State().pan.gotoMode, 0);
  ASSERT_TRUE(probe->Settle());
  ASSERT_TRUE(WaitUntil([this] { return !panel->ViewPending(); }));
  EXPECT_TRUE(dynamic_cast<QAbstractButton*>(panel->Control(kPan.gotoStop))->isChecked());
  const std::size_t first = sim->Frames().size();
  Plug();
  ASSERT_TRUE(WaitUntil([&] { return FrameSince(first, "As128"); }, 5s));
  EXPECT_TRUE(WaitUntil([this] { return !sim->AxisMoving(1); }));
  QTest::qWait(500);  // five ticks' time: no go-to step may come back by itself
  for (const std::string& frame : FramesSince(first)) {
    EXPECT_TRUE(frame.find_first_of("<>") == std::string::npos) << "moved again: " << frame;
  }
  EXPECT_FALSE(sim->AxisMoving(1));
}

TEST_F(PanelLineTest, AMessageAlreadyOnScreen_IsNotShownAgain) {
  responder.answerMessages = false;
  panel->OnMessage(kNoResponse);
  panel->OnMessage(kNoResponse);
  panel->OnMessage(testing::messages::kReadFailed);
  ASSERT_EQ(panel->OpenBoxes().size(), 2u);
  panel->OpenBoxes().front()->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(WaitUntil([this] { return panel->OpenBoxes().size() == 1; }));
  panel->OnMessage(kNoResponse);  // answered meanwhile: it may come again
  EXPECT_EQ(panel->OpenBoxes().size(), 2u);
  for (QMessageBox* box : panel->OpenBoxes()) {
    box->button(QMessageBox::Ok)->click();
  }
}

TEST_F(PanelLineTest, SimulatedPositioner_IsMarkedInTheCaption) {
  panel->SetSimulated(true);
  EXPECT_EQ(Caption(), kCaption + " [simulated]");
  panel->SetClientCount(2);
  EXPECT_EQ(Caption(), kCaption + " [simulated] - 2 clients");
}

}  // namespace
}  // namespace quillon::testing
