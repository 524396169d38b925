// The built quillon opens the motion view at start when asked, and from its window
// menu, driven through its test driver (offscreen, on its own simulated positioner).
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/driver_client.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

constexpr char kPortTitle[] = "dialog Com Port Configuration";
constexpr char kPanelTitle[] = "Velkor RS-485 QM-4 GUI [simulated]";
constexpr char kViewTitle[] = "Motion View";

class MotionViewE2eTest : public ::testing::Test {
 protected:
  // Takes args by value so that --simulate can be put first. The process must pass the port
  // dialog, where Return accepts, before the panel's dialog shows.
  void Start(std::vector<std::string> args) {
    args.insert(args.begin(), "--simulate");
    panel_ = std::make_unique<ChildProcess>(
        QUILLON_PROGRAM, args,
        std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"},
                                           {"QUILLON_TEST_DRIVER", "1"}});
    ASSERT_TRUE(panel_->Started());
    ASSERT_TRUE(WaitFor("window", kPortTitle));
    ASSERT_EQ(Ask("key Return"), "ok");
    ASSERT_TRUE(WaitFor("window", std::string("dialog ") + kPanelTitle));
  }

  // Only kills the process; the ChildProcess destructor reaps it afterwards.
  void TearDown() override {
    if (panel_)
      panel_->Signal(SIGKILL);
  }

  std::string Ask(const std::string& command) { return testing::AskDriver(*panel_, command); }
  bool WaitFor(const std::string& command, const std::string& expected) {
    return testing::WaitForDriver(*panel_, command, expected);
  }

  std::unique_ptr<ChildProcess> panel_;
};

// The "windows" answer lists the open window titles, joined by '|', with the view first.
const std::string kBoth = std::string(kViewTitle) + "|" + kPanelTitle;

TEST_F(MotionViewE2eTest, OptionOpensTheViewBesideThePanelWhichKeepsTheKeyboard) {
  Start({"--motion-view"});
  EXPECT_TRUE(WaitFor("windows", kBoth));
  EXPECT_EQ(Ask("window"), std::string("ok dialog ") + kPanelTitle);
  // The panel keeps the keyboard focus on control 1029 even with the view open.
  EXPECT_EQ(Ask("focus"), "ok 1029");
}

TEST_F(MotionViewE2eTest, WithoutTheOption_TheWindowMenuOpensIt) {
  Start({});
  EXPECT_EQ(Ask("windows"), std::string("ok ") + kPanelTitle);
  ASSERT_EQ(Ask("key Menu"), "ok");
  ASSERT_EQ(Ask("menu &Motion View..."), "ok");
  EXPECT_TRUE(WaitFor("windows", kBoth));
}

}  // namespace
}  // namespace quillon
