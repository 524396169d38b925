// Scenarios of the panel core against the controllers at the far end of its line,
// each written once and run on both lines: the in-memory port (fast, in the unit
// label) and the simulated positioner on a pseudo-terminal (integration).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "scenarios/panel_on_a_line.h"
#include "support/panel_messages.h"

namespace quillon::testing {
namespace {

namespace msg = messages;
using Texts = std::vector<std::string>;
using Limits = std::array<std::int32_t, 4>;

// One scenario, run on whichever line the executable is linked with. `prepare` and `check` may be
// null and are then skipped, while `run` is always called. `frames` and `messages` are compared
// whole, so one extra or missing frame or box fails the scenario.
struct Scenario {
  const char* name;
  // On a sound line, before the fault is switched on.
  std::function<void(PanelOnALine&)> prepare;
  LineFault fault;
  std::function<void(PanelOnALine&)> run;
  Texts frames;    // every whole frame the run sends, in order
  Texts messages;  // every box of the run, in order
  // What must hold afterwards.
  std::function<void(PanelOnALine&)> check;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

void ReadPan(PanelOnALine& l) {
  l.core().ReadPositionFeedback(AxisId::Pan);
}

// Node 1 is pan's controller on both lines, so this asks pan's controller for its limits without
// going through a feedback read.
void QueryPanLimits(PanelOnALine& l) {
  QueryLimits(l.state(), l.host(), 1);
}

const LimitsReply& Reply(PanelOnALine& l) {
  return l.state().limitsReply;
}

// Fault-free reads, then the ways a limits or feedback reply can go wrong. The limits {25, 990,
// 25, 990} recur wherever a limits reply is refused or missing.
std::vector<Scenario> FeedbackAndLimits() {
  return {
      {"FirstFeedbackRead_TakesLimitsThenConverts",
       nullptr,
       LineFault::kNone,
       [](PanelOnALine& l) {
         // The first read of an axis whose limits are not yet known sends the limits query before
         // the feedback request, which is why "A?000" leads the frame list.
         ReadPan(l);
         EXPECT_EQ(l.host().refreshes, 2) << "once for the limits, once for the position";
         // limitsKnown is now set, so this read sends only "Af". Tilt then pays for its own limits
         // query once, giving "B?000" before "Bf".
         ReadPan(l);  // no second limits query
         l.core().ReadPositionFeedback(AxisId::Tilt);
       },
       {"A?000", "Af", "Af", "B?000", "Bf"},
       {},
       [](PanelOnALine& l) {
         // The limits texts come from the reply's first two fields and the four values from all
         // four fields. So pan's differing third and fourth fields (030, 980) show up only in
         // `limits`.
         EXPECT_EQ(l.pan().ccwLimitText, "025");
         EXPECT_EQ(l.pan().cwLimitText, "990");
         EXPECT_EQ(l.pan().limits, (Limits{25, 990, 30, 980}));
         EXPECT_EQ(l.pan().limitsKnown, 1);
         EXPECT_EQ(l.pan().position, 180.0f);
         EXPECT_EQ(l.pan().positionText, "180.0");
         // The first character of the raw feedback text is skipped here. The three characters
         // after it are the count the controller reported for its starting position.
         EXPECT_EQ(l.pan().rawFeedbackText.substr(1), "508");
         EXPECT_EQ(l.tilt().limits, (Limits{100, 900, 101, 901}));
         EXPECT_EQ(l.tilt().cwLimitText, "900");
         EXPECT_EQ(l.tilt().positionText, "90.0");
         EXPECT_EQ(l.state().lastCommandText, "Bf");
       }},

      {"NoControllerAtAll_FourBoxesInOrderAndLinkRestored",
       [](PanelOnALine& l) { l.pan().positionText = "12.5"; },
       LineFault::kSilent,
       ReadPan,
       {},
       {msg::kNoResponse, msg::kNoResponseDevice, msg::kCommError, msg::kNoByte},
       [](PanelOnALine& l) {
         // With no echo the core gives up after the first byte, the address. No whole frame
         // reaches the line, so the frame list is empty.
         EXPECT_EQ(l.BytesReceived(), 1u) << "only the address byte left";
         // Even with no reply the limits are marked known and filled with the fallback values, and
         // their texts are left empty. linkOk is 1 again afterwards.
         EXPECT_EQ(l.pan().limitsKnown, 1);
         EXPECT_EQ(l.pan().limits, (Limits{25, 990, 25, 990}));
         EXPECT_EQ(l.pan().ccwLimitText, "");
         EXPECT_EQ(l.pan().cwLimitText, "");
         EXPECT_EQ(l.state().link.linkOk, 1);
         // Emptied, but not shown: the only refresh was the one after the limits.
         EXPECT_EQ(l.pan().positionText, "");
         EXPECT_EQ(l.host().refreshes, 1);
       }},

      {"ShortLimitsReply_TwoBoxesFieldsUnchangedLinkFailed",
       nullptr,
       LineFault::kShortReply,
       QueryPanLimits,
       {"A?000"},
       {msg::kNoResponseDevice, msg::kCommError},
       [](PanelOnALine& l) {
         // The reply is one character short: 32 instead of 33. That alone refuses it, though its
         // digits read correctly. The fields keep the fallback values and empty texts, and the
         // link is marked failed.
         EXPECT_EQ(Reply(l).replyText.size(), 32u);
         EXPECT_EQ(Reply(l).replyText.substr(1, 17), ",025,990,030,980,");
         EXPECT_EQ(Reply(l).fieldValue, (Limits{25, 990, 25, 990}));
         EXPECT_EQ(Reply(l).fieldText, (std::array<std::string, 4>{}));
         EXPECT_EQ(l.state().link.linkOk, 0);
         EXPECT_EQ(l.host().log.back(), "wait-end");
       }},

      {"MissingComma_NoMessageFieldsUnchanged",
       nullptr,
       LineFault::kMissingComma,
       QueryPanLimits,
       {"A?000"},
       {},
       [](PanelOnALine& l) {
         // Full length, but position 30 is no comma. The reply is refused silently: unlike the
         // short reply above, no box opens and the link stays sound.
         EXPECT_EQ(Reply(l).replyText.size(), 33u);
         EXPECT_NE(Reply(l).replyText[30], ',');
         EXPECT_EQ(Reply(l).fieldText, (std::array<std::string, 4>{}));
         EXPECT_EQ(Reply(l).fieldValue, (Limits{25, 990, 25, 990}));
         EXPECT_EQ(l.state().link.linkOk, 1);
       }},

      {"LetterInField_IntegrityMessageAndFallback",
       nullptr,
       LineFault::kNonDigitField,
       QueryPanLimits,
       {"A?000"},
       {msg::kIntegrity},
       [](PanelOnALine& l) {
         EXPECT_EQ(Reply(l).fieldValue, (Limits{25, 990, 25, 990}));
         // A letter in one field throws out all four values, the good fields included. The field
         // texts keep what arrived, so "02A" stays visible.
         EXPECT_EQ(Reply(l).fieldText, (std::array<std::string, 4>{"02A", "990", "030", "980"}));
         EXPECT_EQ(l.host().log.back(), "wait-end");  // taken down after the box closed
       }},

      {"ThreeFeedbackCharacters_OneBoxPositionKept",
       ReadPan,
       LineFault::kShortReply,
       [](PanelOnALine& l) {
         // Refreshes are counted from here because `prepare` already read pan once on the sound
         // line.
         const int refreshes = l.host().refreshes;
         ReadPan(l);
         EXPECT_EQ(l.host().refreshes, refreshes) << "a failed reading shows nothing";
       },
       {"Af"},
       {msg::kNoByte},
       [](PanelOnALine& l) {
         // Only "Af" goes out, since `prepare` left the limits known. After the failed read the
         // number keeps its old value 180 but its text is emptied.
         EXPECT_EQ(l.pan().position, 180.0f);
         EXPECT_EQ(l.pan().rawFeedbackText.substr(1), "50");
         EXPECT_EQ(l.pan().positionText, "");
         EXPECT_EQ(l.state().link.linkOk, 1);
       }},
  };
}

// Stops and jogs. Stops must reach the line even where jogs are refused, and when both axes stop,
// tilt goes before pan.
std::vector<Scenario> StopsAndJogs() {
  return {
      // A failed link carries no jog, but a stop still goes out whole: the controller
      // may hear what it can no longer answer.
      {"LinkFailed_NoJogButTheStopGoesOutWhole",
       [](PanelOnALine& l) { l.state().link.linkOk = 0; },
       LineFault::kNone,
       [](PanelOnALine& l) {
         // Direction 1 is written as '<', as in "PanJogCcw" below. The transcript is filled even
         // though this jog is refused on the failed link.
         l.drive().Jog(AxisId::Tilt, 1);
         EXPECT_EQ(l.host().beeps, 5);
         EXPECT_FALSE(l.host().timerArmed) << "a jog on a failed link arms no timer";
         EXPECT_EQ(l.state().lastCommandText, "B<010") << "the transcript shows the whole frame";
         l.drive().Stop(AxisId::Pan);
       },
       {"As128"},
       {},
       [](PanelOnALine& l) {
         EXPECT_EQ(l.host().beeps, 5) << "the stop beeped";
         // Five bytes is exactly the length of "As128", so none of the jog's bytes reached the
         // line.
         EXPECT_EQ(l.BytesReceived(), 5u) << "more than the stop reached the line";
         EXPECT_EQ(l.state().lastCommandText, "As128");
         EXPECT_EQ(l.state().link.linkOk, 0) << "the stop read feedback on a failed link";
       }},

      {"StopBoth_ShowsBothStopsThenTiltBeforePan",
       [](PanelOnALine& l) {
         // Feedback reading is switched off, so the two stop frames are the only frames this run
         // sends.
         l.state().feedbackEnabled = 0;
         l.pan().direction = 2;
         l.tilt().direction = 1;
       },
       LineFault::kNone,
       [](PanelOnALine& l) { l.core().StopBothAxes(); },
       {"Bs128", "As128"},
       {},
       [](PanelOnALine& l) {
         // After the log was cleared, the first entry is "show", ahead of anything the two sends
         // log.
         EXPECT_EQ(l.host().log.front(), "show");
         EXPECT_EQ(l.pan().direction, 0);
         EXPECT_EQ(l.tilt().direction, 0);
       }},

      // Every stop stops: with the controllers silent both frames still go out whole,
      // after one wait for the first missing echo.
      {"StopBoth_SilentControllers_BothFramesGoOutWhole",
       nullptr,
       LineFault::kSilent,
       [](PanelOnALine& l) { l.core().StopBothAxes(); },
       {"Bs128", "As128"},
       {msg::kNoResponse},
       [](PanelOnALine& l) {
         // Ten bytes are the two five-byte stop frames. Only one no-response box opens, for the
         // first missing echo, and nothing beeps.
         EXPECT_EQ(l.BytesReceived(), 10u);
         EXPECT_EQ(l.host().beeps, 0);
       }},

      {"StopBoth_ReadsEachFeedbackAfterItsStop",
       nullptr,
       LineFault::kNone,
       [](PanelOnALine& l) { l.core().StopBothAxes(); },
       {"Bs128", "B?000", "Bf", "As128", "A?000", "Af"},
       {},
       nullptr},
  };
}

// Go-to scenarios: a target in degrees, driven by ticks, and ended by a stop or by lost feedback.
std::vector<Scenario> Gotos() {
  return {
      {"GotoTargetBehind_DrivesCcw",
       [](PanelOnALine& l) { l.Place(1, 200.0); },
       LineFault::kNone,
       [](PanelOnALine& l) {
         // From 200 degrees, the target 90 lies counterclockwise. The first tick reads limits and
         // feedback, then drives pan with direction 1 ('<') at speed step 4.
         l.drive().Go(AxisId::Pan, 90);
         l.drive().Tick();
       },
       {"A?000", "Af", "A<004"},
       {},
       [](PanelOnALine& l) {
         EXPECT_EQ(l.pan().direction, 1);
         EXPECT_EQ(l.pan().speedStep, 4);
       }},

      {"GotoOutOfRangeTarget_RefusedWithPositionInTheBox",
       [](PanelOnALine& l) { l.Place(1, 45.2); },
       LineFault::kNone,
       [](PanelOnALine& l) {
         ReadPan(l);
         // 361, 400 and -1 are each refused. The target box is reset to the position read (45.2
         // shown as 45), no go-to starts, no timer is armed, and the panel is shown again.
         for (int target : {361, 400, -1}) {
           l.drive().Go(AxisId::Pan, target);
           EXPECT_EQ(l.pan().gotoTarget, 45) << "after GO to " << target;
           EXPECT_EQ(l.pan().gotoMode, 0);
           EXPECT_FALSE(l.host().timerArmed);
           EXPECT_EQ(l.host().log.back(), "show");
         }
       },
       {"A?000", "Af"},
       {},
       nullptr},

      {"StopBothDuringGoto_EndsItForGood",
       nullptr,
       LineFault::kNone,
       [](PanelOnALine& l) {
         l.drive().Go(AxisId::Pan, 90);
         l.drive().Tick();
         // The hook runs whenever the core reads the controls and sets gotoMode back to 1.
         // StopBothAxes must end the go-to regardless of what the controls say.
         l.host().onReadControls = [&l] { l.pan().gotoMode = 1; };  // GO still shows set
         l.core().StopBothAxes();
         l.host().onReadControls = nullptr;
         EXPECT_EQ(l.pan().gotoMode, 0);
         EXPECT_EQ(l.pan().gotoTimerSlot, -1);
         // Taken right after the stop, this is where pan comes to rest. The tilt jog and five
         // ticks that follow must leave it there.
         const std::optional<double> stoppedAt = l.SettledDegrees(1);
         l.drive().Jog(AxisId::Tilt, 2);
         for (int i = 0; i < 5; ++i) {
           l.drive().Tick();
         }
         EXPECT_EQ(l.SettledDegrees(1), stoppedAt) << "pan moved again";
       },
       // Afterwards both are read on every tick (pan's go-to has been stopped), and
       // pan is never driven again.
       {"A?000", "Af", "A<004",                          //
        "Bs128", "B?000", "Bf", "As128", "Af", "B>010",  //
        "Af", "Bf", "Af", "Bf", "Af", "Bf", "Af", "Bf", "Af", "Bf"},
       {},
       nullptr},

      {"FeedbackLostMidGoto_StopsTheAxisAndEndsTheGoto",
       [](PanelOnALine& l) {
         // Started before the fault, so the limits query, the first feedback read and the first
         // drive frame go out on the sound line. Those frames are drained before the run.
         l.drive().Go(AxisId::Pan, 90);
         l.drive().Tick();
       },
       // The stop goes out at once, without waiting on echoes or reading a position
       // that will not come.
       LineFault::kSilentFeedback,
       [](PanelOnALine& l) { l.drive().Tick(); },
       {"Af", "As128"},
       {msg::kNoByte},
       [](PanelOnALine& l) {
         // The go-to's timer slot is freed (-1) and its mode cleared, so no later tick drives pan
         // again.
         EXPECT_EQ(l.pan().gotoTimerSlot, -1);
         EXPECT_EQ(l.pan().gotoMode, 0);
         EXPECT_FALSE(l.host().timerArmed);
         // Two settles in a row must agree, which shows that the stop frame brought pan to rest.
         const std::optional<double> settled = l.SettledDegrees(1);
         EXPECT_EQ(l.SettledDegrees(1), settled) << "pan still moves";
       }},
  };
}

// Value-parameterised fixture. The body starts a fresh line for every scenario, so no state
// carries over from one scenario to the next.
class LineScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(LineScenarioTest, FramesMessagesAndState) {
  const Scenario& s = GetParam();
  std::unique_ptr<PanelOnALine> line = StartPanelOnALine();
  ASSERT_NE(line, nullptr);
  PanelOnALine& l = *line;
  if (s.prepare) {
    s.prepare(l);
  }
  // A box during `prepare` would mean the sound line had already failed, and the fault's boxes
  // could not be told apart from it.
  ASSERT_EQ(l.host().messages, Texts{}) << "the line is sound before the fault";
  // Drains the frames of start-up and `prepare`, and the log is cleared, so the run's frames and
  // log are all the checks see. Boxes are not cleared, which is why the assert above requires
  // there to be none.
  l.NewFrames();
  l.host().log.clear();
  // The fault is switched on only now, after `prepare` has run on the sound line.
  l.Switch(s.fault);
  s.run(l);
  // Waits for as many frames as the scenario lists, then returns all that arrived, so extra frames
  // show as a mismatch.
  EXPECT_EQ(l.NewFrames(s.frames.size()), s.frames);
  EXPECT_EQ(l.host().messages, s.messages);
  if (s.check) {
    s.check(l);
  }
}

// gtest uses this as each test's name suffix. Such names must be unique and made of letters,
// digits and underscores only.
std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
  return info.param.name;
}

// The three scenario lists become three suites that share the one test body above.
INSTANTIATE_TEST_SUITE_P(FeedbackAndLimits, LineScenarioTest,
                         ::testing::ValuesIn(FeedbackAndLimits()), ScenarioName);
INSTANTIATE_TEST_SUITE_P(StopsAndJogs, LineScenarioTest, ::testing::ValuesIn(StopsAndJogs()),
                         ScenarioName);
INSTANTIATE_TEST_SUITE_P(Gotos, LineScenarioTest, ::testing::ValuesIn(Gotos()), ScenarioName);

// One command frame and its transcript, from the values the controls hold.
enum class Command { kStop, kJog, kLimits, kFeedback };

// One frame sent straight from the core with the controls set by the case. `frames` holds the
// exact bytes expected on the line.
struct FrameCase {
  const char* name;
  AxisId axis;
  Command command;
  int node;
  int direction;
  int value;  // braking or speed step
  Texts frames;
  const char* transcript;  // nullptr: left as it was
  int brakingAfter;        // 0: not a stop
  // The default keeps tilt at node 2 with echo on. The node-0 and node-33 cases change it so that
  // a controller is, or is not, there to echo.
  LineConfig line{};
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameExampleTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameExampleTest, GoesOutByteExactWithItsTranscript) {
  const FrameCase& c = GetParam();
  std::unique_ptr<PanelOnALine> line = StartPanelOnALine(c.line);
  ASSERT_NE(line, nullptr);
  PanelOnALine& l = *line;
  AxisState& a = l.state().Axis(c.axis);
  // The core reads node, direction and braking from the controls during the send, so the hook
  // injects them at that moment. Braking and speed step both take `value`; each command uses only
  // its own.
  l.host().onReadControls = [&] {
    a.node = c.node;
    a.direction = c.direction;
    a.braking = c.value;
  };
  a.speedStep = c.value;
  // With limits known and feedback off, a stop or jog adds no limits query or feedback read, so
  // only the case's own frame goes out.
  a.limitsKnown = 1;
  l.state().feedbackEnabled = 0;
  // "old" marks the transcript as untouched. The limits-query case relies on it, expecting the
  // transcript to stay as it was.
  l.state().lastCommandText = "old";
  switch (c.command) {
    case Command::kStop:
      l.core().SendStop(c.axis);
      break;
    case Command::kJog:
      l.core().SendJog(c.axis);
      break;
    case Command::kLimits:
      QueryLimits(l.state(), l.host(), c.node);
      break;
    case Command::kFeedback:
      l.core().ReadPositionFeedback(c.axis);
      break;
  }
  EXPECT_EQ(l.NewFrames(c.frames.size()), c.frames);
  EXPECT_EQ(l.state().lastCommandText, c.transcript ? c.transcript : "old");
  EXPECT_EQ(l.host().messages, Texts{});
  // Braking is checked only for stops, where the core may rewrite it, for example storing 50 as
  // 80.
  if (c.brakingAfter != 0) {
    EXPECT_EQ(a.braking, c.brakingAfter);
  }
}

// A jog to node 33 or -1 sends nothing and leaves an empty transcript. A jog with direction 0
// carries no direction character ("A010"). The limits query leaves the transcript as it was.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameExampleTest,
    ::testing::Values(
        FrameCase{"PanStop",
                  AxisId::Pan,
                  Command::kStop,
                  1,
                  0,
                  128,
                  {"\x41\x73\x31\x32\x38"},
                  "As128",
                  128},
        FrameCase{"TiltStop",
                  AxisId::Tilt,
                  Command::kStop,
                  2,
                  0,
                  90,
                  {"\x42\x73\x30\x39\x30"},
                  "Bs090",
                  90},
        FrameCase{
            "PanJogCcw", AxisId::Pan, Command::kJog, 1, 1, 5, {"\x41\x3C\x30\x30\x35"}, "A<005", 0},
        FrameCase{"TiltJogCw",
                  AxisId::Tilt,
                  Command::kJog,
                  2,
                  2,
                  40,
                  {"\x42\x3E\x30\x34\x30"},
                  "B>040",
                  0},
        // Braking below 80 is raised and kept; above 128 it goes out as typed, cut to
        // three digits.
        FrameCase{"Braking50Raised", AxisId::Pan, Command::kStop, 1, 0, 50, {"As080"}, "As080", 80},
        FrameCase{
            "Braking200Sent", AxisId::Pan, Command::kStop, 1, 0, 200, {"As200"}, "As200", 200},
        FrameCase{
            "Braking1234Cut", AxisId::Pan, Command::kStop, 1, 0, 1234, {"As123"}, "As123", 1234},
        // Node 0 is sent as typed, to a controller that has it.
        FrameCase{"StopNode0",
                  AxisId::Pan,
                  Command::kStop,
                  0,
                  0,
                  128,
                  {"@s128"},
                  "@s128",
                  128,
                  LineConfig{0, true}},
        FrameCase{"JogNode0",
                  AxisId::Pan,
                  Command::kJog,
                  0,
                  2,
                  10,
                  {"@>010"},
                  "@>010",
                  0,
                  LineConfig{0, true}},
        // No controller hears a stop without its address, so none echoes it.
        FrameCase{"StopNode33HasNoAddress",
                  AxisId::Pan,
                  Command::kStop,
                  33,
                  0,
                  128,
                  {"\x73\x31\x32\x38"},
                  "s128",
                  128,
                  LineConfig{2, false}},
        FrameCase{"JogNode33SendsNothing", AxisId::Pan, Command::kJog, 33, 2, 10, {}, "", 0},
        FrameCase{"JogNegativeNodeSendsNothing", AxisId::Pan, Command::kJog, -1, 2, 10, {}, "", 0},
        FrameCase{"JogWithoutDirection", AxisId::Pan, Command::kJog, 1, 0, 10, {"A010"}, "A010", 0},
        FrameCase{"LimitsQuery",
                  AxisId::Pan,
                  Command::kLimits,
                  1,
                  0,
                  0,
                  {"\x41\x3F\x30\x30\x30"},
                  nullptr,
                  0},
        FrameCase{
            "FeedbackRequest", AxisId::Tilt, Command::kFeedback, 2, 0, 0, {"\x42\x66"}, "Bf", 0}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::testing
