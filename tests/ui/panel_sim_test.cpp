// The whole panel against the simulated positioner on a real pseudo-terminal,
// driven by real clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <charconv>
#include <memory>

#include "link/posix_serial_port.h"
#include "panel/panel_exchange.h"
#include "sim/positioner.h"
#include "support/line_probe.h"
#include "support/sim_options.h"
#include "ui/modal_responder.h"
#include "ui/panel_dlg.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

constexpr const AxisControlIds& kPan = kPanTraits.controls;

class PanelSimTest : public ::testing::Test {
 protected:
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
  }

  void TearDown() override {
    EXPECT_EQ(responder.messages, std::vector<std::string>{});
    EXPECT_EQ(responder.unexpected, std::vector<std::string>{});
    panel.reset();
    probe.reset();
    line.reset();
  }

  void Click(int id) {
    QTest::mouseClick(dynamic_cast<QAbstractButton*>(panel->Control(id)), Qt::LeftButton);
  }
  std::string Text(int id) const {
    return dynamic_cast<QLabel*>(panel->Control(id))->text().toStdString();
  }
  // The shown pan position in degrees, or -1 while none is shown.
  double PanDegreesShown() const {
    const std::string text = Text(kPan.positionText);
    double degrees = -1;
    std::from_chars(text.data(), text.data() + text.size(), degrees);
    return degrees;
  }
  std::vector<std::string> FrameBytes() const {
    std::vector<std::string> bytes;
    for (const qm4sim::Frame& frame : sim.Frames())
      bytes.push_back(frame.bytes);
    return bytes;
  }
  std::ptrdiff_t IndexOf(const std::string& frame) const {
    const std::vector<std::string> frames = FrameBytes();
    const auto it = std::find(frames.begin(), frames.end(), frame);
    return it == frames.end() ? -1 : it - frames.begin();
  }

  qm4sim::Positioner sim{MidTravel()};
  PosixSerialPort port;
  ModalResponder responder;
  std::unique_ptr<LinePanel> line;
  std::unique_ptr<LineProbe> probe;
  std::unique_ptr<CPanelDlg> panel;
};

TEST_F(PanelSimTest, PanCwClickJogsAndThePositionFollows) {
  Click(kPan.directionCw);
  ASSERT_TRUE(sim.WaitForFrames(1, 5s));
  EXPECT_EQ(FrameBytes().front(), "A>010");
  EXPECT_TRUE(WaitUntil([this] { return Text(panel_ids::kLastCommand) != ""; }));
  EXPECT_TRUE(Text(panel_ids::kLastCommand) == "A>010" || Text(panel_ids::kLastCommand) == "Af");
  // The periodic reading shows the axis moving clockwise from 90 degrees.
  EXPECT_TRUE(WaitUntil([this] { return PanDegreesShown() >= 91.0; }));
  EXPECT_NE(IndexOf("A?000"), -1);  // the first reading asked for the limits
  Click(kPan.directionStop);
  ASSERT_TRUE(probe->Settle());
  ASSERT_TRUE(WaitUntil([this] { return !panel->ViewPending(); }));
  EXPECT_FALSE(probe->TickArmed());
  EXPECT_TRUE(WaitUntil([this] { return IndexOf("As128") != -1; }));
}

TEST_F(PanelSimTest, StopBothAxesStopsTiltFirst) {
  Click(panel_ids::kStopBothAxes);
  ASSERT_TRUE(sim.WaitForFrames(6, 5s));
  // Each stop is followed by its axis's first reading, limits first.
  EXPECT_EQ(FrameBytes(),
            (std::vector<std::string>{"Bs128", "B?000", "Bf", "As128", "A?000", "Af"}));
}

TEST_F(PanelSimTest, GoToTargetEndsByItselfAtTheTarget) {
  auto* target = dynamic_cast<QLineEdit*>(panel->Control(kPan.gotoTarget));
  target->setText(QStringLiteral("100"));
  Click(kPan.gotoGo);
  EXPECT_TRUE(WaitUntil([this] { return probe->State().pan.gotoMode == 0; }, 30s));
  // The axes move in real time here, so a late tick under load can let the axis run
  // on (the exact end is asserted on the manual clock in the integration tests); the
  // axis must come to rest where the panel last read it.
  EXPECT_TRUE(WaitUntil([this] { return !sim.AxisMoving(1); }));  // the braking ramp ends
  EXPECT_NEAR(sim.AxisDegrees(1), PanDegreesShown(), 0.5);
  EXPECT_NEAR(PanDegreesShown(), 100.0, 1.5);
}

}  // namespace
}  // namespace quillon::testing
