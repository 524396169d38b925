// The built programs end to end: quillon (offscreen, driven through its test driver
// with real widget events) against qm4-sim in a separate process over a pty.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/driver_client.h"
#include "integration/link/lock_files.h"
#include "support/degrees_text.h"
#include "support/panel_messages.h"
#include "support/terminal_settings.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

constexpr char kPanelTitle[] = "dialog Velkor RS-485 QM-4 GUI";
constexpr char kPortTitle[] = "dialog Com Port Configuration";
// A reading is a count of 0.37 degree shown on the half-degree grid.
constexpr double kReadingTolerance = 0.5;

class PanelE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pan starts at its CCW limit, so a go-to to 30 runs CW.
    sim_ = std::make_unique<ChildProcess>(
        QM4SIM_PROGRAM, std::vector<std::string>{"--pan-deg", "0", "--tilt-deg", "100"});
    ASSERT_TRUE(sim_->Started());
    const std::optional<std::string> first = sim_->ReadLine(10s);
    ASSERT_TRUE(first && first->rfind("device: ", 0) == 0) << first.value_or("(nothing)");
    device_ = first->substr(8);
    panel_ = std::make_unique<ChildProcess>(
        QUILLON_PROGRAM, std::vector<std::string>{"--com1", device_},
        std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"},
                                           {"QUILLON_TEST_DRIVER", "1"}});
    ASSERT_TRUE(panel_->Started());
  }

  void TearDown() override {
    if (panel_)
      panel_->Signal(SIGKILL);
    if (sim_)
      sim_->Signal(SIGTERM);
  }

  std::string Ask(const std::string& command) { return testing::AskDriver(*panel_, command); }
  bool WaitFor(const std::string& command, const std::string& expected,
               std::chrono::seconds timeout = 20s) {
    return testing::WaitForDriver(*panel_, command, expected, timeout);
  }

  // Asks until the answer differs from `before` (a display that follows the axis).
  bool WaitForChange(const std::string& command, const std::string& before) {
    const auto changed = [&](const std::string& answer) { return answer != before; };
    if (testing::AskUntil(*panel_, command, changed, 20s, nullptr))
      return true;
    ADD_FAILURE() << command << " kept answering \"" << before << '"';
    return false;
  }

  void Do(const std::string& command) { ASSERT_EQ(Ask(command), "ok") << command; }

  // The next frame the simulator logs, as its bytes.
  std::string NextFrame(std::chrono::seconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<std::string> line = sim_->ReadLine(1s);
      if (!line || line->rfind("frame: ", 0) != 0)
        continue;
      return line->substr(7, line->rfind(" node=") - 7);
    }
    return "(no frame)";
  }

  // Skips frames until one equal to `frame` arrives; false if it never does.
  bool SeeFrame(const std::string& frame, std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (NextFrame(1s) == frame)
        return true;
    }
    return false;
  }

  double SimulatedDegrees(int node) {
    sim_->WriteLine("where");
    for (int i = 0; i < 200; ++i) {
      std::optional<std::string> line = sim_->ReadLine(5s);
      if (!line)
        break;
      const std::string tag = "axis node=" + std::to_string(node) + " deg=";
      if (line->rfind(tag, 0) == 0)
        return std::stod(line->substr(tag.size()));
    }
    return NAN;
  }

  // The position the panel shows in control `id`, in degrees (NAN when it shows none).
  double ShownDegrees(int id) {
    const std::string answer = Ask("get " + std::to_string(id));
    if (answer.rfind("ok ", 0) != 0 || !testing::LooksLikeDegrees(answer.substr(3)))
      return NAN;
    return std::stod(answer.substr(3));
  }

  // Asks the simulator until the pan axis stands still.
  bool PanComesToRest() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      sim_->WriteLine("where");
      for (std::optional<std::string> line; (line = sim_->ReadLine(5s));) {
        if (line->rfind("axis node=1 ", 0) == 0) {
          if (line->find("moving=0") != std::string::npos)
            return true;
          break;
        }
      }
    }
    return false;
  }

  void StartPanel() {
    ASSERT_TRUE(WaitFor("window", kPortTitle));
    Do("key Return");
    ASSERT_TRUE(WaitFor("window", kPanelTitle));
  }

  std::unique_ptr<ChildProcess> sim_;
  std::unique_ptr<ChildProcess> panel_;
  std::string device_;
};

TEST_F(PanelE2eTest, StartsThroughThePortDialogAndShowsStartupValues) {
  StartPanel();
  EXPECT_EQ(Ask("get 1029"), "ok 1");
  EXPECT_EQ(Ask("get 1030"), "ok 2");
  EXPECT_EQ(Ask("get 1048"), "ok 5.0");
  EXPECT_EQ(Ask("get 1050"), "ok ");
  EXPECT_EQ(Ask("get 1040"), "ok checked");
  EXPECT_EQ(Ask("get 1065"), "ok checked");
  EXPECT_EQ(Ask("focus"), "ok 1029");
}

TEST_F(PanelE2eTest, JogSpeedChangePollingAndStopBoth) {
  StartPanel();
  Do("click 1042");
  EXPECT_EQ(NextFrame(), "A>010");
  ASSERT_TRUE(WaitFor("get 1050", "A>010"));
  // The position display follows the moving axis.
  EXPECT_EQ(NextFrame(), "A?000");
  EXPECT_EQ(NextFrame(), "Af");
  ASSERT_TRUE(WaitFor("get 1066", "025"));
  // The limits show first; the angle read right after them follows in the next view.
  std::string first;
  const auto shown = [](const std::string& answer) {
    return answer.rfind("ok ", 0) == 0 && testing::LooksLikeDegrees(answer.substr(3));
  };
  testing::AskUntil(*panel_, "get 1055", shown, 20s, &first);
  ASSERT_TRUE(testing::LooksLikeDegrees(first.substr(3))) << first;
  ASSERT_TRUE(WaitForChange("get 1055", first));

  // A click on the bar's right arrow: one frame for the step, one for the release.
  Do("arrow 1031 right");
  ASSERT_TRUE(SeeFrame("A>011"));
  ASSERT_TRUE(WaitFor("get 1048", "5.5"));

  Do("click 1033");
  ASSERT_TRUE(SeeFrame("Bs128"));
  // Nothing comes between: tilt's first reading (limits first), then pan's stop and
  // reading; the timer ends with the second stop.
  EXPECT_EQ(NextFrame(), "B?000");
  EXPECT_EQ(NextFrame(), "Bf");
  EXPECT_EQ(NextFrame(), "As128");
  EXPECT_EQ(NextFrame(), "Af");
  ASSERT_TRUE(WaitFor("get 1040", "checked"));
  ASSERT_TRUE(WaitFor("get 1043", "checked"));
}

// Here the axes move in real time: on a loaded machine a late tick lets an axis run on,
// and the rate limiter may then end the go-to off its target, as designed. The exact
// end is asserted against the manual-clock simulator in the integration tests; here
// each go-to must end by itself with its two stops, the axis resting where the panel
// last read it.
TEST_F(PanelE2eTest, GotoOnEachAxisEndsByItself) {
  StartPanel();
  Do("type 1057 30");
  Do("click 1060");
  ASSERT_TRUE(SeeFrame("A>004", 20s));
  ASSERT_TRUE(WaitFor("get 1059", "checked", 60s));
  ASSERT_TRUE(SeeFrame("As128"));
  ASSERT_TRUE(SeeFrame("As128"));
  EXPECT_NEAR(SimulatedDegrees(1), ShownDegrees(1055), kReadingTolerance);

  Do("type 1058 80");
  Do("click 1071");
  ASSERT_TRUE(SeeFrame("B<004", 20s));
  ASSERT_TRUE(WaitFor("get 1070", "checked", 60s));
  ASSERT_TRUE(SeeFrame("Bs128"));
  ASSERT_TRUE(SeeFrame("Bs128"));
  EXPECT_NEAR(SimulatedDegrees(2), ShownDegrees(1056), kReadingTolerance);
}

TEST_F(PanelE2eTest, EscapeOnAnIdlePanelEndsItWithNothingSent) {
  StartPanel();
  Do("key Escape");
  EXPECT_EQ(panel_->Wait(20s), std::optional<int>(0));
  sim_->WriteLine("where");  // its answer comes after any frame the panel had sent
  EXPECT_EQ(NextFrame(2s), "(no frame)");
}

// Nothing may be left running with nothing to stop it: the panel stops both axes on
// its way out, whichever way it is closed.
struct ClosingCase {
  const char* name;
  std::vector<std::string> motion;  // driver commands that set an axis moving
  std::string moving;               // the frame that shows it moves
  std::string closing;              // how the operator closes the panel
};

class PanelClosingTest : public PanelE2eTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(PanelClosingTest, StopsBothAxesBeforeTheProcessEnds) {
  const ClosingCase& c = GetParam();
  ASSERT_TRUE(testing::MakeCooked(device_));
  const std::optional<termios> found = testing::SettingsOf(device_);
  ASSERT_TRUE(found.has_value());
  StartPanel();
  for (const std::string& command : c.motion)
    Do(command);
  ASSERT_TRUE(SeeFrame(c.moving));
  if (c.closing.rfind("signal ", 0) == 0) {
    panel_->Signal(std::stoi(c.closing.substr(7)));  // a logout, kill or Ctrl+C
  } else {
    Do(c.closing);
  }
  ASSERT_TRUE(SeeFrame("Bs128"));
  ASSERT_TRUE(SeeFrame("As128"));
  EXPECT_EQ(panel_->Wait(20s), std::optional<int>(0));
  EXPECT_TRUE(PanComesToRest()) << "the axis brakes to a stop";
  // The device's lock goes with the panel, however it ended.
  const char* locks = std::getenv("QUILLON_LOCK_DIR");
  ASSERT_NE(locks, nullptr);
  const std::string lock = testing::LockPathIn(locks, device_);
  EXPECT_NE(access(lock.c_str(), F_OK), 0) << lock << " is left behind";
  // And the port is left as it was found.
  const std::optional<termios> left = testing::SettingsOf(device_);
  ASSERT_TRUE(left.has_value());
  EXPECT_TRUE(testing::SameSettings(*found, *left)) << "the port's settings were not restored";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PanelClosingTest,
    ::testing::Values(
        ClosingCase{"EscapeWhileJogging", {"click 1042"}, "A>010", "key Escape"},
        ClosingCase{"CloseBoxWhileJogging", {"click 1042"}, "A>010", "close"},
        ClosingCase{"EscapeDuringGoto", {"type 1057 300", "click 1060"}, "A>004", "key Escape"},
        ClosingCase{"CloseBoxDuringGoto", {"type 1057 300", "click 1060"}, "A>004", "close"},
        ClosingCase{"SigtermWhileJogging", {"click 1042"}, "A>010", "signal 15"},
        ClosingCase{"SighupDuringGoto", {"type 1057 300", "click 1060"}, "A>004", "signal 1"},
        ClosingCase{"SigintWhileJogging", {"click 1042"}, "A>010", "signal 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelE2eTest, AboutBoxFromTheContextMenu) {
  StartPanel();
  Do("key Shift+F10");
  Do("menu &About Quillon...");
  ASSERT_TRUE(WaitFor("window", "dialog About this application"));
  Do("key Escape");
  ASSERT_TRUE(WaitFor("window", kPanelTitle));
}

// Started under a name with an extension, through a link: the boxes show the name
// without it. The port cannot open, so the first box comes before any panel.
TEST(PanelProgramTest, BoxesAreTitledWithTheExecutablesNameWithoutItsExtension) {
  char dir[] = "/tmp/quillon_name_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/quillon.bin";
  ASSERT_EQ(symlink(QUILLON_PROGRAM, link.c_str()), 0);
  ChildProcess panel(link, {"--com1", std::string(dir) + "/no-such-device"},
                     {{"QT_QPA_PLATFORM", "offscreen"}, {"QUILLON_TEST_DRIVER", "1"}});
  ASSERT_TRUE(panel.Started());
  EXPECT_TRUE(testing::WaitForDriverPrefix(panel, "window", kPortTitle));
  panel.WriteLine("key Return");
  EXPECT_EQ(panel.ReadLine(30s), std::optional<std::string>("ok"));
  EXPECT_TRUE(testing::WaitForDriverPrefix(panel, "window", "box quillon|"));
  panel.Signal(SIGKILL);
  unlink(link.c_str());
  rmdir(dir);
}

// No port to open and the dialog closed: the box, then the program ends with a failure.
TEST(PanelProgramTest, ClosedPortDialogWithNoPortEndsWithStatusOne) {
  ChildProcess panel(QUILLON_PROGRAM, {"--com1", "/dev/quillon-no-such-device"},
                     {{"QT_QPA_PLATFORM", "offscreen"}, {"QUILLON_TEST_DRIVER", "1"}});
  ASSERT_TRUE(panel.Started());
  ASSERT_TRUE(testing::WaitForDriver(panel, "window", kPortTitle, 20s));
  ASSERT_EQ(testing::AskDriver(panel, "key Escape"), "ok");
  ASSERT_TRUE(
      testing::WaitForDriverPrefix(panel, "window", "box quillon|Failed to Set the COM port"));
  ASSERT_EQ(testing::AskDriver(panel, "key Return"), "ok");
  EXPECT_EQ(panel.Wait(20s), std::optional<int>(1));
}

TEST_F(PanelE2eTest, ValidationMessageThenTheJogStillGoesOut) {
  StartPanel();
  Do("type 1045 abc");
  Do("click 1042");
  ASSERT_TRUE(WaitFor("window", std::string("box quillon|") + testing::messages::kEnterInteger));
  Do("answer");
  ASSERT_TRUE(SeeFrame("A010"));  // the direction was not read: still STOP
  EXPECT_EQ(Ask("focus"), "ok 1045");
}

}  // namespace
}  // namespace quillon
