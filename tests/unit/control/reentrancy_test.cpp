// Every panel operation that can raise a message box, with every way of raising one,
// while the other axis jogs: the periodic timer keeps firing inside the box, and
// the panel must let those ticks pass without doing anything. Ticks here arrive
// through the host's ShowMessage, so this is the core's own guarantee, whatever the
// window does with its boxes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/panel_fixture.h"
#include "support/panel_messages.h"

namespace quillon {
namespace {

namespace msg = testing::messages;

enum class Op { kFeedback, kStop, kJog, kStopBoth, kGo, kStopGoto, kSpeedScroll, kOk, kTick };
enum class Box { kNoEcho, kShortReply, kValidation };

const char* NameOf(Op op) {
  switch (op) {
    case Op::kFeedback:
      return "Feedback";
    case Op::kStop:
      return "Stop";
    case Op::kJog:
      return "Jog";
    case Op::kStopBoth:
      return "StopBoth";
    case Op::kGo:
      return "Go";
    case Op::kStopGoto:
      return "StopOfAGoto";
    case Op::kSpeedScroll:
      return "SpeedScroll";
    case Op::kOk:
      return "OkWithAFailingField";
    case Op::kTick:
      return "Tick";
  }
  return "?";
}

const char* NameOf(Box box) {
  switch (box) {
    case Box::kNoEcho:
      return "NoEcho";
    case Box::kShortReply:
      return "ShortReply";
    case Box::kValidation:
      return "Validation";
  }
  return "?";
}

struct ReentryCase {
  Op op;
  Box box;
};

void PrintTo(const ReentryCase& c, std::ostream* os) {
  *os << NameOf(c.op) << " raising a box by " << NameOf(c.box);
}

// Only the pairs that can raise a box: GO and OK send nothing, a jog reads no reply,
// and a feedback reading copies no controls.
std::vector<ReentryCase> Cases() {
  using enum Op;
  using enum Box;
  return {
      {kFeedback, kNoEcho},    {kFeedback, kShortReply},                           //
      {kStop, kNoEcho},        {kStop, kShortReply},        {kStop, kValidation},  //
      {kJog, kNoEcho},         {kJog, kValidation},                                //
      {kStopBoth, kNoEcho},    {kStopBoth, kShortReply},    {kStopBoth, kValidation},
      {kGo, kValidation},                                                              //
      {kStopGoto, kNoEcho},    {kStopGoto, kShortReply},    {kStopGoto, kValidation},  //
      {kSpeedScroll, kNoEcho}, {kSpeedScroll, kValidation},                            //
      {kOk, kValidation},                                                              //
      {kTick, kNoEcho},        {kTick, kShortReply},        {kTick, kValidation},
  };
}

class ReentrancyTest : public testing::PanelFixture,
                       public ::testing::WithParamInterface<ReentryCase> {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    AnswerEverything();
    for (AxisId axis : kAxes) {
      core.ReadPositionFeedback(axis);  // limits known: a tick would go straight to "f"
    }
    drive.Jog(AxisId::Tilt, 1);  // keeps the timer running through every box
    const Op op = GetParam().op;
    if (op == Op::kStop || op == Op::kStopBoth || op == Op::kSpeedScroll) {
      drive.Jog(AxisId::Pan, 2);  // something to stop, or a scroll that sends a jog
    }
    if (op == Op::kStopGoto || op == Op::kTick) {
      drive.Go(AxisId::Pan, 90);  // a go-to to stop, or whose step sends a jog
    }
    ASSERT_TRUE(host.messages.empty());
    ASSERT_TRUE(host.timerArmed);
    host.onMessage = [this](const std::string& text) { TickInsideTheBox(text); };
  }

  void RaiseBoxesBy(Box box) {
    switch (box) {
      case Box::kNoEcho:
        port.echo = false;
        break;
      case Box::kShortReply:
        for (int node : {1, 2}) {
          controller.feedbackReply[node] = "S50";
        }
        break;
      case Box::kValidation:
        host.validationMessage = msg::kEnterInteger;
        break;
    }
  }

  void Run(Op op) {
    switch (op) {
      case Op::kFeedback:
        core.ReadPositionFeedback(AxisId::Pan);
        break;
      case Op::kStop:
        drive.Stop(AxisId::Pan);
        break;
      case Op::kJog:
        drive.Jog(AxisId::Pan, 2);
        break;
      case Op::kStopBoth:
        core.StopBothAxes();
        break;
      case Op::kGo:
        drive.Go(AxisId::Pan, 45);
        break;
      case Op::kStopGoto:
        drive.StopGoto(AxisId::Pan);
        break;
      case Op::kSpeedScroll:
        core.OnHScroll(Traits(AxisId::Pan).controls.scrollBar, kScrollLineRight, 0);
        break;
      case Op::kOk:
        core.OnOK();
        break;
      case Op::kTick:
        core.OnTick(1);
        break;
    }
  }

  // The window's timer fires while the box is open, as it does while a box runs its
  // own loop; whatever the tick does shows in the port's and the host's logs.
  void TickInsideTheBox(const std::string& text) {
    if (insideTick_ || !host.timerArmed) {
      return;  // a box raised by the tick itself, or a box no tick can reach
    }
    const std::size_t portBefore = port.log.size();
    const std::size_t hostBefore = host.log.size();
    insideTick_ = true;
    core.OnTick(1);
    insideTick_ = false;
    ++ticksInsideBoxes;
    std::string done;
    for (std::size_t i = portBefore; i < port.log.size(); ++i) {
      done += "[" + port.log[i] + "] ";
    }
    for (std::size_t i = hostBefore; i < host.log.size(); ++i) {
      done += "[" + host.log[i] + "] ";
    }
    if (!done.empty()) {
      whatTicksDid += "inside \"" + msg::OneLine(text) + "\": " + done + "\n";
    }
  }

  int ticksInsideBoxes = 0;
  std::string whatTicksDid;

 private:
  bool insideTick_ = false;
};

TEST_P(ReentrancyTest, TickInsideTheBoxDoesNothing) {
  const ReentryCase& c = GetParam();
  RaiseBoxesBy(c.box);
  Run(c.op);
  ASSERT_FALSE(host.messages.empty()) << "the case raised no box";
  ASSERT_GT(ticksInsideBoxes, 0) << "no box was open while the timer ran";
  EXPECT_EQ(whatTicksDid, "") << "ticks ran an operation inside another one's box";
}

INSTANTIATE_TEST_SUITE_P(OperationsAndBoxes, ReentrancyTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReentryCase>& info) {
                           return std::string(NameOf(info.param.op)) + "_" + NameOf(info.param.box);
                         });

}  // namespace
}  // namespace quillon
