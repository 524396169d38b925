// The panel core against the simulator's line faults that only a real bus shows:
// a reply that comes after the time-out, feedback counts that are not three digits
// of a position, and a node that no controller has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/panel_messages.h"
#include "support/sim_panel.h"

namespace quillon {
namespace {

using Messages = std::vector<std::string>;
using testing::messages::kNoByte;
using testing::messages::kNoResponse;
using testing::messages::kWrongEcho;

// Beyond the panel's 2001 ms read time-out, so the reply meets the next exchange.
constexpr int kLateReplyMs = 2500;

using LateReplyTest = testing::SimPanelFixture;

TEST_F(LateReplyTest, ReplyAfterTheTimeOut_TakenForTheNextEchoAndReportedAsWrongEcho) {
  core.ReadPositionFeedback(AxisId::Pan);  // limits known: the next read is "Af" alone
  ASSERT_TRUE(host.messages.empty());
  const std::string before = pan().positionText;
  NewFrames(2);

  qm4sim::Faults late;
  late.lateReplyMs = kLateReplyMs;
  sim->SetFaults(late);
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(host.messages, (Messages{kNoByte}));
  sim->SetFaults({});

  state().feedbackEnabled = 0;
  core.SendStop(AxisId::Pan);
  // The late reply's first character stands where the address byte's echo belongs.
  ASSERT_GE(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[1], kWrongEcho);
  // Whatever else of it is still in flight can only give more of the same: the
  // link stays up and the stop reaches the line whole.
  for (std::size_t i = 2; i < host.messages.size(); ++i) {
    EXPECT_EQ(host.messages[i], kWrongEcho) << i;
  }
  EXPECT_EQ(state().link.linkOk, 1);
  EXPECT_EQ(host.beeps, 0);
  EXPECT_EQ(NewFrames(2), (std::vector<std::string>{"Af", "As128"}));
  EXPECT_EQ(pan().positionText, "");  // the read that timed out converted nothing
  EXPECT_NE(before, "");
}

// Feedback counts as the line delivers them, characters 1-3 of the reply exactly as
// the worked conversion rows give them; past the CCW limit the angle keeps its sign.
// Rows with equal limits have no finite quotient and are left to the unit table.
struct CountRow {
  const char* name;
  int ccwLimit;
  int cwLimit;
  const char* characters;
  const char* positionText;
};

class FeedbackCountTest : public testing::SimPanelFixture,
                          public ::testing::WithParamInterface<CountRow> {
 protected:
  void ConfigureSimulator(qm4sim::Options& o) override {
    o.axes[0].fields = {GetParam().ccwLimit, GetParam().cwLimit, 25, 990};
  }
};

TEST_P(FeedbackCountTest, CountTextOverTheLine_ConvertedAsTheRowSays) {
  const CountRow& row = GetParam();
  qm4sim::Faults faults;
  faults.faultNode = 1;
  faults.feedbackCount = row.characters;
  sim->SetFaults(faults);
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(pan().rawFeedbackText, std::string("S") + row.characters);
  EXPECT_EQ(pan().positionText, row.positionText);
}

INSTANTIATE_TEST_SUITE_P(WorkedRows, FeedbackCountTest,
                         ::testing::Values(CountRow{"CcwLimit", 25, 990, "025", "0.0"},
                                           CountRow{"CwLimit", 25, 990, "990", "360.0"},
                                           CountRow{"Count507", 25, 990, "507", "180.0"},
                                           CountRow{"Count508", 25, 990, "508", "180.0"},
                                           CountRow{"Count509", 25, 990, "509", "180.5"},
                                           CountRow{"Count510", 25, 990, "510", "181.0"},
                                           CountRow{"PastCwLimit", 25, 990, "999", "363.5"},
                                           CountRow{"PlusSign", 25, 990, "+99", "27.5"},
                                           CountRow{"ZeroBased3", 0, 480, "003", "2.5"},
                                           CountRow{"ZeroBased1", 0, 480, "001", "1.0"},
                                           CountRow{"Count152", 100, 900, "152", "23.5"},
                                           CountRow{"Count155", 100, 900, "155", "25.0"},
                                           CountRow{"ReverseLimits507", 990, 25, "507", "180.0"},
                                           CountRow{"ReverseLimitsAtCw", 990, 25, "025", "360.0"},
                                           CountRow{"JustPastCcw", 25, 990, "024", "-0.5"},
                                           CountRow{"PastCcw20", 25, 990, "020", "-2.0"},
                                           CountRow{"CountZero", 25, 990, "000", "-9.5"},
                                           CountRow{"LeadingSpace", 25, 990, " 12", "-5.0"},
                                           CountRow{"NoDigits", 25, 990, "abc", "-9.5"},
                                           CountRow{"MinusSign", 0, 480, "-03", "-2.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A node typed wrong meets silence, as on a real bus: nothing moves, and the
// operator learns that nobody answered instead of seeing a frame that did nothing.
using MistypedNodeTest = testing::SimPanelFixture;

TEST_F(MistypedNodeTest, JogToNodeFive_NoResponseAndNothingMoves) {
  host.onReadControls = [this] {
    pan().node = 5;
    pan().direction = 2;
  };
  const std::size_t before = sim->BytesReceived();
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(host.messages, (Messages{kNoResponse}));
  EXPECT_EQ(state().link.linkOk, 0);
  EXPECT_EQ(host.beeps, 4);  // the rest of the frame only beeps
  EXPECT_EQ(state().lastCommandText, "E>010");
  EXPECT_EQ(sim->BytesReceived(), before + 1);
  drive.Tick();
  EXPECT_FALSE(sim->AxisMoving(1));
  EXPECT_FALSE(sim->AxisMoving(2));
}

}  // namespace
}  // namespace quillon
