// A client's commands as panel operations, on the panel's controls in memory (run here
// on the test's thread) over an in-memory line with scripted controllers: which fields
// and radios they touch, what goes down the line, and what is refused with nothing sent.
#include "remote/panel_remote.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <string>
#include <vector>

#include "panel/line_side.h"
#include "panel/panel_exchange.h"
#include "support/core_application.h"
#include "support/fake_controller.h"
#include "support/fake_serial_port.h"

namespace quillon::remote {
namespace {

using testing::FakeController;
using testing::FakeSerialPort;

// Control ids of each axis, used to read the panel's text boxes and radio groups.
const AxisControlIds& kPan = kPanTraits.controls;
const AxisControlIds& kTilt = kTiltTraits.controls;

// The bytes written, cut into frames at each address byte.
std::vector<std::string> Frames(const std::string& written) {
  // A new frame starts at each byte from 0x40 to 0x60, the address bytes of nodes 0 to 32, or at
  // the first byte. "As128Af" gives "As128" and "Af"; digits and '?', '<', '>' lie below 0x40 and
  // so never split a frame.
  std::vector<std::string> frames;
  for (char c : written) {
    if ((c >= 0x40 && c <= 0x60) || frames.empty()) {
      frames.emplace_back();
    }
    frames.back().push_back(c);
  }
  return frames;
}

class PanelRemoteTest : public ::testing::Test {
 protected:
  // A Qt core application is created once for the whole suite before any panel code runs.
  static void SetUpTestSuite() { testing::EnsureCoreApplication(); }

  // Both nodes answer limits 25 to 990 and a 180-degree reading, pauses are skipped, and the panel
  // is set up and opened before the written bytes are cleared, so each test sees only its own
  // frames.
  void SetUp() override {
    for (int node : {1, 2}) {
      controller.limitsReply[node] = FakeController::Limits("025", "990", "025", "990");
      controller.feedbackReply[node] = "S507";  // 180 degrees
    }
    host.core().state().link.SetSleeper([](std::chrono::milliseconds) {});
    host.ShowConstructionValues();
    host.ApplyStartup();
    ASSERT_TRUE(host.Open("COM1", 9600, 1));
    port.written.clear();
  }

  Reply Run(const std::string& line) { return remote.Execute(host, ParseLine(line)); }
  PanelState& state() { return host.core().state(); }
  // Drains the written bytes, so the next call starts empty.
  std::vector<std::string> Sent() {
    std::vector<std::string> frames = Frames(port.written);
    port.written.clear();
    return frames;
  }

  // Declared before the controller and the line side that are given it, so it is constructed
  // first.
  FakeSerialPort port;
  FakeController controller{port};
  LineInterrupt interrupt;
  LineSide host{port, interrupt};
  // Park position pan 90, tilt 10, used by the K command.
  RemoteSettings settings{ParkPosition{90.0, 10.0}, "QM-4 test", "1.0"};
  // Added to the remote's clock by tests that need readings to age.
  std::chrono::milliseconds age{0};
  PanelRemote remote{settings};
};

TEST_F(PanelRemoteTest, SetPosTypesBothTargetsAndPressesGo) {
  EXPECT_EQ(Run("P 30.4 19.6").status, Status::kOk);
  // 30.4 and 19.6 are rounded to whole degrees in the text boxes.
  EXPECT_EQ(host.controls().GetText(kPan.gotoTarget), "30");
  EXPECT_EQ(host.controls().GetText(kTilt.gotoTarget), "20");
  // Radio index 1 of gotoStop is GO.
  EXPECT_EQ(host.controls().GetRadioIndex(kPan.gotoStop), 1);
  EXPECT_EQ(host.controls().GetRadioIndex(kTilt.gotoStop), 1);
  EXPECT_EQ(state().pan.gotoTarget, 30);
  EXPECT_EQ(state().tilt.gotoTarget, 20);
  EXPECT_TRUE(Sent().empty()) << "GO sends nothing; the first step runs at the next tick";
  host.core().OnTick(1);
  const std::vector<std::string> tick = Sent();
  // Limits and feedback of each axis, then a step of each towards its target.
  EXPECT_EQ(tick, (std::vector<std::string>{"A?000", "Af", "B?000", "Bf", "A<004", "B<004"}));
}

struct TargetCase {
  double pan;
  double tilt;
  bool accepted;
};

class SetPosRangeTest : public PanelRemoteTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(SetPosRangeTest, OutsideZeroTo360IsRefusedWithNothingTouched) {
  const TargetCase& c = GetParam();
  const Reply reply =
      remote.Execute(host, ParseLine("P " + std::to_string(c.pan) + " " + std::to_string(c.tilt)));
  EXPECT_EQ(reply.status, c.accepted ? Status::kOk : Status::kInvalid);
  if (!c.accepted) {
    // The boxes keep their startup text "0" and no go-to mode is set.
    EXPECT_EQ(host.controls().GetText(kPan.gotoTarget), "0");
    EXPECT_EQ(host.controls().GetText(kTilt.gotoTarget), "0");
    EXPECT_EQ(state().pan.gotoMode, 0);
    EXPECT_EQ(state().tilt.gotoMode, 0);
    host.core().OnTick(1);
    EXPECT_TRUE(Sent().empty());
  }
}

// Targets are rounded before the range check: 360.4 becomes 360 and is accepted, 360.5 becomes 361
// and is refused; -0.4 becomes 0, -0.5 does not.
INSTANTIATE_TEST_SUITE_P(Rounded, SetPosRangeTest,
                         ::testing::Values(TargetCase{400, 0, false}, TargetCase{0, 400, false},
                                           TargetCase{30, -1, false}, TargetCase{360.5, 0, false},
                                           TargetCase{-0.5, 0, false}, TargetCase{360.4, 0, true},
                                           TargetCase{-0.4, 0, true}, TargetCase{0, 360, true}));

TEST_F(PanelRemoteTest, AGotoTowardsAnOldTargetIsNeverLeftRunning) {
  // The operator left text in a box that fails the exchange before the targets.
  host.Type(kPan.braking, "abc");
  EXPECT_EQ(Run("P 30 20").status, Status::kRejected);
  // Slot 1 is where a running go-to's timer sits; neither axis may be left there.
  EXPECT_NE(state().pan.gotoTimerSlot, 1);
  EXPECT_NE(state().tilt.gotoTimerSlot, 1);
  const std::vector<std::string> sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "As128") << "the go-to GO started is stopped again";
  host.core().OnTick(1);
  // No frame after the tick may step an axis with '<' or '>'.
  for (const std::string& frame : Sent()) {
    EXPECT_EQ(frame.find_first_of("<>"), std::string::npos) << frame;
  }
}

TEST_F(PanelRemoteTest, ParkGoesToTheParkPositionOrIsRefused) {
  EXPECT_EQ(Run("K").status, Status::kOk);
  EXPECT_EQ(state().pan.gotoTarget, 90);
  EXPECT_EQ(state().tilt.gotoTarget, 10);
  // Default RemoteSettings has no park position, so K is refused as not available.
  PanelRemote noPark(RemoteSettings{});
  EXPECT_EQ(noPark.Execute(host, ParseLine("K")).status, Status::kNotAvailable);
}

TEST_F(PanelRemoteTest, StopIsStopBothAxisAndEndsTheGotos) {
  Run("P 30 20");
  host.core().OnTick(1);
  Sent();
  EXPECT_EQ(Run("S").status, Status::kOk);
  const std::vector<std::string> sent = Sent();
  ASSERT_GE(sent.size(), 4u);
  // STOP BOTH AXIS: tilt first, each followed by its reading.
  EXPECT_EQ(sent[0], "Bs128");
  EXPECT_EQ(sent[1], "Bf");
  EXPECT_EQ(sent[2], "As128");
  EXPECT_EQ(sent[3], "Af");
  // Both go-tos are marked stopped, not merely paused.
  EXPECT_EQ(state().pan.gotoTimerSlot, kGotoStoppedSlot);
  EXPECT_EQ(state().tilt.gotoTimerSlot, kGotoStoppedSlot);
  // A later jog of tilt must not bring the pan go-to back (pan is only read).
  Run("M 2 50");
  Sent();
  host.core().OnTick(1);
  // Pan frames after the tick may only be its feedback read "Af".
  for (const std::string& frame : Sent()) {
    EXPECT_TRUE(frame.front() != 'A' || frame == "Af") << frame;
  }
}

struct MoveCase {
  const char* line;
  const char* frame;
  int radioGroup;
  int radioIndex;
};

class MoveTest : public PanelRemoteTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, DragsTheSpeedAndPressesTheJogRadio) {
  const MoveCase& c = GetParam();
  EXPECT_EQ(Run(c.line).status, Status::kOk);
  EXPECT_EQ(Sent(), std::vector<std::string>{c.frame});
  EXPECT_EQ(host.controls().GetRadioIndex(c.radioGroup), c.radioIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, MoveTest,
    ::testing::Values(MoveCase{"M 8 50", "A<020", kPanTraits.controls.directionStop, 1},
                      MoveCase{"M 16 100", "A>040", kPanTraits.controls.directionStop, 2},
                      MoveCase{"M 2 1", "B>001", kTiltTraits.controls.directionStop, 2},
                      MoveCase{"M 4 99", "B<040", kTiltTraits.controls.directionStop, 1},
                      MoveCase{"M LEFT 3", "A<001", kPanTraits.controls.directionStop, 1},
                      // 0 and -1 keep the axis's speed (10 at start).
                      MoveCase{"M 4 -1", "B<010", kTiltTraits.controls.directionStop, 1},
                      MoveCase{"M 16 0", "A>010", kPanTraits.controls.directionStop, 2}));

TEST_F(PanelRemoteTest, MoveChangesTheSpeedOfAMovingAxis) {
  Run("M 8 50");
  Sent();
  Run("M 8 25");
  // The new speed reaches the axis, as a drag of its bar would.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A<010", "A<010"}));
  EXPECT_EQ(state().pan.speedText, "5.0");
}

TEST_F(PanelRemoteTest, GetPosReadsBothAxesUnlessTheReadingsAreFresh) {
  // The remote reads time through this clock, so age moves its view of now ahead without waiting.
  remote.SetClock([this] { return std::chrono::steady_clock::now() + age; });
  const Reply first = Run("p");
  // Each angle is written with two decimals, pan first.
  EXPECT_EQ(WriteResponse(ParseLine("p"), first), "180.00\n180.00\n");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A?000", "Af", "B?000", "Bf"}));
  controller.feedbackReply[1] = "S510";  // 181 degrees from now on
  age = std::chrono::milliseconds(50);
  // At 50 ms the earlier readings are reused and nothing is sent, so 180 still shows although the
  // controller now answers 181.
  EXPECT_EQ(WriteResponse(ParseLine("p"), Run("p")), "180.00\n180.00\n");
  EXPECT_TRUE(Sent().empty());
  age = std::chrono::milliseconds(150);
  EXPECT_EQ(WriteResponse(ParseLine("p"), Run("p")), "181.00\n180.00\n");
  // At 150 ms both axes are read again, feedback only, since limits are known.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"Af", "Bf"}));
}

TEST_F(PanelRemoteTest, AFailedReadIsAnErrorNeverAStaleAngle) {
  remote.SetClock([this] { return std::chrono::steady_clock::now() + age; });
  Run("p");
  controller.feedbackReply.erase(2);  // tilt stops answering
  age = std::chrono::milliseconds(150);
  // With no reply from tilt the command fails as an I/O error.
  EXPECT_EQ(Run("p").status, Status::kIo);
  // The pan reading just taken is fresh, but tilt has none: still an error.
  age = std::chrono::milliseconds(0);
  // Even with the pan reading fresh, the missing tilt reading keeps the result an error.
  EXPECT_EQ(Run("p").status, Status::kIo);
}

TEST_F(PanelRemoteTest, InfoAndRangesNeedNoLine) {
  const Reply info = Run("_");
  EXPECT_EQ(WriteResponse(ParseLine("_"), info), "QM-4 test\n");
  const Reply dump = Run("\\dump_state");
  // State dump has 9 records; record 3 gives the azimuth maximum of 360.
  ASSERT_EQ(dump.records.size(), 9u);
  EXPECT_EQ(dump.records[3].normal, "max_az=360.000000");
  EXPECT_TRUE(Sent().empty());
}

TEST(PanelRemoteWithoutLineTest, EveryLineCommandIsAnIoErrorWithNothingSent) {
  testing::EnsureCoreApplication();
  FakeSerialPort port;
  // Opening fails, so the panel has no line for any command.
  port.failOpen = true;
  LineInterrupt interrupt;
  LineSide host(port, interrupt);
  host.ApplyStartup();
  EXPECT_FALSE(host.Open("COM1", 9600, 1));
  PanelRemote remote(RemoteSettings{ParkPosition{}, "x", "1.0"});
  for (const char* line : {"p", "P 30 20", "S", "K", "M 8 50"}) {
    EXPECT_EQ(remote.Execute(host, ParseLine(line)).status, Status::kIo) << line;
  }
  // The info command needs no line and still answers.
  EXPECT_EQ(remote.Execute(host, ParseLine("_")).status, Status::kOk);
  EXPECT_TRUE(port.written.empty());
}

}  // namespace
}  // namespace quillon::remote
