/*
 * Drives the panel core against the simulator, with known limits set on both axes. It checks the
 * exact frames the core puts on the line, the limits and positions it converts, the message boxes
 * it raises in order, and the link state it leaves. Each test looks only at the frames that are
 * new since its last NewFrames call. Faults are set on the simulator before the call they are
 * meant for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "support/sim_panel_fixture.h"

namespace quillon {
namespace {

using Frames = std::vector<std::string>;

// Message box texts, compared verbatim, spacing and line breaks included.
const char kNoByte[] = "No byte was read within the timeout setup";
const char kNoResponseDevice[] =
    "No Response is received from the device .\nClose the Application, Check Camera Power, "
    "Check RS-422 Connection \nand Try Again.";
const char kCommunicationError[] = "Communication Error. Please Try Again";

// Pan answers with limits 025/990/030/980 and stands at count 507.
class ProtocolSimTest : public testing::SimPanelFixture {
 protected:
  void ConfigureSimulator(qm4sim::Options& o) override {
    // The four pan fields are what the limits query returns; pan's 179.81 degrees is what the
    // first read must display as 180.0.
    o.axes[0].fields = {25, 990, 30, 980};
    o.axes[0].initialDegrees = 179.81;
    o.axes[1].fields = {100, 900, 101, 901};
    o.axes[1].initialDegrees = 90.0;
  }
};

TEST_F(ProtocolSimTest, FirstFeedbackRead_TakesLimitsThenConverts) {
  core.ReadPositionFeedback(AxisId::Pan);
  // The first read of an axis asks for its limits ("A?000") before it reads the feedback ("Af").
  EXPECT_EQ(NewFrames(2), (Frames{"A?000", "Af"}));
  EXPECT_EQ(pan().ccwLimitText, "025");
  EXPECT_EQ(pan().cwLimitText, "990");
  EXPECT_EQ(pan().limits, (std::array<std::int32_t, 4>{25, 990, 30, 980}));
  EXPECT_EQ(pan().positionText, "180.0");
  EXPECT_EQ(state().lastCommandText, "Af");
  EXPECT_EQ(host.refreshes, 2);
  EXPECT_TRUE(host.messages.empty());

  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(NewFrames(1), (Frames{"Af"}));  // no second limits query

  // Tilt takes its own limits at node B; reading tilt leaves pan's limits and texts as they were.
  core.ReadPositionFeedback(AxisId::Tilt);
  EXPECT_EQ(NewFrames(2), (Frames{"B?000", "Bf"}));
  EXPECT_EQ(tilt().limits, (std::array<std::int32_t, 4>{100, 900, 101, 901}));
  EXPECT_EQ(tilt().positionText, "90.0");
  EXPECT_EQ(pan().limits, (std::array<std::int32_t, 4>{25, 990, 30, 980}));
  EXPECT_EQ(pan().ccwLimitText, "025");
}

TEST_F(ProtocolSimTest, NoControllerAtAll_FourBoxesInOrder) {
  qm4sim::Faults f;
  f.silent = true;
  sim->SetFaults(f);
  const std::size_t before = sim->BytesReceived();
  core.ReadPositionFeedback(AxisId::Pan);
  EXPECT_EQ(host.messages, (Frames{"No Response is received from the Positioner.",
                                   kNoResponseDevice, kCommunicationError, kNoByte}));
  // Without an echo for the address byte, no more of the frame is sent, yet four boxes are raised.
  EXPECT_EQ(sim->BytesReceived(), before + 1);  // only the address byte left
  // The limits stay at the defaults 25/990/25/990 and the link is still marked good, unlike after
  // a short limits reply.
  EXPECT_EQ(pan().limits, (std::array<std::int32_t, 4>{25, 990, 25, 990}));
  EXPECT_EQ(pan().ccwLimitText, "");
  EXPECT_EQ(state().link.linkOk, 1);
}

TEST_F(ProtocolSimTest, ShortLimitsReply_TwoBoxesAndFieldsUnchanged) {
  qm4sim::Faults f;
  f.shortReply = true;
  sim->SetFaults(f);
  QueryLimits(state(), host, 1);
  EXPECT_EQ(host.messages, (Frames{kNoResponseDevice, kCommunicationError}));
  // The short reply is kept as 32 characters, the fields keep their defaults, and the link is
  // marked failed.
  EXPECT_EQ(state().limitsReply.replyText.size(), 32u);
  EXPECT_EQ(state().limitsReply.fieldValue, (std::array<std::int32_t, 4>{25, 990, 25, 990}));
  EXPECT_EQ(state().link.linkOk, 0);
}

TEST_F(ProtocolSimTest, MissingComma_NoMessageFieldsUnchanged) {
  qm4sim::Faults f;
  f.missingComma = true;
  sim->SetFaults(f);
  QueryLimits(state(), host, 1);
  EXPECT_TRUE(host.messages.empty());
  // With no comma, no field is split out: the texts stay empty and no box is raised.
  EXPECT_EQ(state().limitsReply.fieldText, (std::array<std::string, 4>{}));
  EXPECT_EQ(state().limitsReply.fieldValue, (std::array<std::int32_t, 4>{25, 990, 25, 990}));
}

TEST_F(ProtocolSimTest, LetterInField_IntegrityMessageAndFallback) {
  qm4sim::Faults f;
  f.nonDigitField = true;
  sim->SetFaults(f);
  QueryLimits(state(), host, 1);
  EXPECT_EQ(host.messages,
            (Frames{"The feedback received did not pass the integrity check.\nPlease try again"}));
  EXPECT_EQ(state().limitsReply.fieldValue, (std::array<std::int32_t, 4>{25, 990, 25, 990}));
  // The field texts keep what arrived, "02A" included, while every value falls back to its
  // default.
  EXPECT_EQ(state().limitsReply.fieldText[0], "02A");
  EXPECT_EQ(state().limitsReply.fieldText[1], "990");
}

TEST_F(ProtocolSimTest, ThreeFeedbackCharacters_OneBoxPositionKept) {
  core.ReadPositionFeedback(AxisId::Pan);
  const float before = pan().position;
  qm4sim::Faults f;
  f.shortReply = true;
  sim->SetFaults(f);
  core.ReadPositionFeedback(AxisId::Pan);
  // A three-character feedback reply raises one box, keeps the earlier position and clears its
  // text, with the link left up.
  EXPECT_EQ(host.messages, (Frames{kNoByte}));
  EXPECT_EQ(pan().position, before);
  EXPECT_EQ(pan().rawFeedbackText.size(), 3u);
  EXPECT_EQ(pan().positionText, "");
  EXPECT_EQ(state().link.linkOk, 1);
}

struct LineCase {
  const char* name;
  AxisId axis;
  bool stop;
  int node;
  int direction;
  // One number serves as both the braking value a stop sends and the speed step a jog sends.
  int value;
  Frames frames;
};

class StopJogOnTheLineTest : public testing::SimPanelFixture,
                             public ::testing::WithParamInterface<LineCase> {
 protected:
  // Only the addressed controller echoes: node 0 needs a controller of its own, and
  // a stop without its address (node 33) is heard by none, so it goes out unechoed.
  void ConfigureSimulator(qm4sim::Options& o) override {
    if (GetParam().node == 0)
      o.axes[1].node = 0;
    if (GetParam().node > 32)
      o.echo = false;
  }
};

TEST_P(StopJogOnTheLineTest, FramesByteExact) {
  const LineCase& c = GetParam();
  // With feedback off, only the stop or jog frame goes out and no read follows it.
  state().feedbackEnabled = 0;
  AxisState& a = state().Axis(c.axis);
  // The node, direction and braking are set as the core reads the controls, replacing whatever the
  // panel holds.
  host.onReadControls = [&] {
    a.node = c.node;
    a.direction = c.direction;
    a.braking = c.value;
  };
  a.speedStep = c.value;
  if (c.stop) {
    core.SendStop(c.axis);
  } else {
    core.SendJog(c.axis);
  }
  ASSERT_TRUE(sim->WaitForFrames(c.frames.size(), std::chrono::seconds(5)));
  EXPECT_EQ(NewFrames(c.frames.size()), c.frames);
  EXPECT_TRUE(host.messages.empty());
}

// Node 1 addresses as 'A', 2 as 'B' and 0 as '@', while node 33 sends no address, so its frame
// starts at 's'. A jog sends '<' for direction 1 (CCW) or '>' for direction 2 (CW), followed by
// the step as three digits. Braking 50 goes out as 080, 1234 is cut to 123, and 200 goes out
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Examples, StopJogOnTheLineTest,
    ::testing::Values(LineCase{"PanStop", AxisId::Pan, true, 1, 0, 128, {"As128"}},
                      LineCase{"TiltStop", AxisId::Tilt, true, 2, 0, 90, {"Bs090"}},
                      LineCase{"PanJogCcw", AxisId::Pan, false, 1, 1, 5, {"A<005"}},
                      LineCase{"TiltJogCw", AxisId::Tilt, false, 2, 2, 40, {"B>040"}},
                      LineCase{"Braking50Raised", AxisId::Pan, true, 1, 0, 50, {"As080"}},
                      LineCase{"Braking1234Cut", AxisId::Pan, true, 1, 0, 1234, {"As123"}},
                      LineCase{"Braking200Sent", AxisId::Pan, true, 1, 0, 200, {"As200"}},
                      LineCase{"Node0", AxisId::Pan, true, 0, 0, 128, {"@s128"}},
                      LineCase{
                          "Node33StopWithoutAddress", AxisId::Pan, true, 33, 0, 128, {"s128"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed link carries no jog, but a stop still goes out whole: the controller may
// hear what it can no longer answer.
TEST_F(ProtocolSimTest, LinkFailed_NoJogReachesTheLineButTheStopDoes) {
  // A failed link refuses the jog with five beeps and sends no frame; the stop that follows adds
  // no beep and reaches the line.
  state().link.linkOk = 0;
  pan().direction = 2;
  core.SendJog(AxisId::Pan);
  EXPECT_EQ(host.beeps, 5);
  core.SendStop(AxisId::Pan);
  EXPECT_EQ(host.beeps, 5);
  EXPECT_EQ(NewFrames(1), (Frames{"As128"}));
  EXPECT_EQ(state().lastCommandText, "As128");
}

TEST_F(ProtocolSimTest, StopBoth_TiltFrameBeforePan) {
  // With feedback off, StopBothAxes sends just the two stop frames.
  state().feedbackEnabled = 0;
  core.StopBothAxes();
  EXPECT_EQ(NewFrames(2), (Frames{"Bs128", "As128"}));
}

}  // namespace
}  // namespace quillon
