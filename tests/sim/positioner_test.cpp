// The simulated line over a real pseudo-terminal, as the panel sees it: echo,
// replies, the frame log and motion on a manual clock.
#include <cmath>
#include <optional>
#include <tuple>

#include "sim/sim_fixture.h"

namespace qm4sim::test {
namespace {

using PositionerTest = SimFixture;

// Every byte value, each after pan's address: what pan hears it echoes unchanged; an
// address byte of a node nobody has starts a frame nobody hears.
TEST_F(PositionerTest, EveryByteValueAfterAddress_EchoedByTheControllerThatHeardIt) {
  // Every byte value from 0 to 255 except 'f' is sent right after pan's address, and the expected
  // echo is built alongside.
  std::string sent;
  std::string echoed;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    if (byte == 'f') {
      continue;  // a feedback request, answered: the replies are tested below
    }
    sent += std::string("A") + byte;
    // Bytes 0x40 through 0x60 ('@' to '`') are addresses of nodes 0 to 32. An absent node's
    // address cuts pan's frame, so only pan's "A" is echoed and the byte itself goes unheard. 'A'
    // and 'B' belong to pan and tilt, so their frames are echoed in full.
    const bool absentAddress = value >= 0x40 && value <= 0x60 && byte != 'A' && byte != 'B';
    echoed += absentAddress ? std::string("A") : std::string("A") + byte;
  }
  EXPECT_EQ(client_->Exchange(sent, echoed.size()), echoed);
  // The tilt exchange after the sweep shows nothing else was still on the way. The received-byte
  // total includes its 2 bytes.
  EXPECT_EQ(client_->Exchange("Bf", 6), std::string("Bf") + kTiltFeedback);
  EXPECT_EQ(sim_->BytesReceived(), sent.size() + 2);
}

// As on a real bus, nobody answers: no echo, no reply, no motion; the pan request
// behind them shows that nothing came between.
TEST_F(PositionerTest, AbsentNodeAndUnaddressedBytes_MeetSilenceButAreLogged) {
  // 'E' addresses node 5, which has no controller. "s128", "f" and the line ends carry no address
  // at all.
  const std::string unheard = std::string("E?000Ef") + "E>040" + "s128" + "f" + "\r\n";
  EXPECT_EQ(client_->Exchange(unheard + "Af", 6), std::string("Af") + kPanFeedback);
  clock_->Advance(1.0);
  EXPECT_FALSE(sim_->AxisMoving(1));
  EXPECT_FALSE(sim_->AxisMoving(2));
  const std::vector<std::pair<std::string, int>> expected = {{"E?000", 5}, {"Ef", 5}, {"E>040", 5},
                                                             {"s128", -1}, {"f", -1}, {"\r", -1},
                                                             {"\n", -1},   {"Af", 1}};
  // The test waits until the log holds every expected frame, or kDeadline passes, before reading
  // it.
  ASSERT_TRUE(sim_->WaitForFrames(expected.size(), kDeadline));
  const std::vector<Frame> frames = sim_->Frames();
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frames[i].bytes, expected[i].first) << i;
    EXPECT_EQ(frames[i].node, expected[i].second) << i;
    // The kNoAddress defect is expected on exactly the frames without a node.
    EXPECT_EQ(frames[i].defect == FrameDefect::kNoAddress, expected[i].second < 0) << i;
  }
}

TEST_F(PositionerTest, FrameLog_HoldsEveryFrameByteExactWithItsNodeAndDefect) {
  // Stop with a node out of range loses its address; a new address cuts off an
  // unfinished frame; a byte the grammar does not allow breaks the frame.
  const std::vector<std::tuple<std::string, int, FrameDefect>> expected = {
      {"As128", 1, FrameDefect::kNone},
      {"s128", -1, FrameDefect::kNoAddress},
      {"B>040", 2, FrameDefect::kNone},
      {"A<0", 1, FrameDefect::kCutShort},
      {"B005", 2, FrameDefect::kNone},
      {"A>0x", 1, FrameDefect::kNotADigit},
      {"Az", 1, FrameDefect::kUnknownCommand},
      {std::string("\x00", 1), -1, FrameDefect::kNoAddress},
      {"B?000", 2, FrameDefect::kNone}};
  // Only frames with a node are echoed. The one limits query, "B?000", adds the 33-character
  // reply.
  std::string sent;
  std::string echoed;
  for (const auto& [bytes, node, defect] : expected) {
    sent += bytes;
    echoed += node < 0 ? "" : bytes;
  }
  EXPECT_EQ(client_->Exchange(sent, echoed.size() + 33), echoed + kDefaultLimitsReply);
  ASSERT_TRUE(sim_->WaitForFrames(expected.size(), kDeadline));
  const std::vector<Frame> frames = sim_->Frames();
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frames[i].bytes, std::get<0>(expected[i])) << i;
    EXPECT_EQ(frames[i].node, std::get<1>(expected[i])) << i;
    EXPECT_EQ(frames[i].defect, std::get<2>(expected[i])) << i;
  }
  // Clearing empties the log but not the byte count, and a wait for even one frame afterwards
  // times out.
  sim_->ClearFrames();
  EXPECT_TRUE(sim_->Frames().empty());
  EXPECT_FALSE(sim_->WaitForFrames(1, std::chrono::milliseconds(1)));
  EXPECT_EQ(sim_->BytesReceived(), sent.size());
}

// With tracing on, echo, frame and reply events are listed in the order they passed. The "Ef"
// frame for absent node 5 is logged without any echo.
TEST_F(PositionerTest, TracedLine_EventsInOrderOfWhatPassed) {
  Options options = DefaultOptions();
  options.traceExchanges = true;
  StartWith(options);
  EXPECT_EQ(client_->Exchange("AfEf", 6), std::string("Af") + kPanFeedback);
  const std::vector<std::pair<EventKind, std::string>> expected = {
      {EventKind::kEcho, "A"},
      {EventKind::kFrame, "Af"},
      {EventKind::kEcho, "f"},
      {EventKind::kReply, kPanFeedback},
      {EventKind::kFrame, "Ef"}};
  ASSERT_TRUE(sim_->WaitForEvents(expected.size(), kDeadline));
  std::size_t next = 0;
  const std::vector<LineEvent> events = sim_->EventsSince(0, &next);
  ASSERT_EQ(events.size(), expected.size());
  EXPECT_EQ(next, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].first) << i;
    EXPECT_EQ(events[i].bytes, expected[i].second) << i;
  }
  // The reply carries pan's node 1, and the unanswered frame carries node 5.
  EXPECT_EQ(events[3].node, 1);
  EXPECT_EQ(events[4].node, 5);
  // Events are numbered from 0, so asking from 4 yields only the last one.
  EXPECT_EQ(sim_->EventsSince(4).size(), 1u);
}

// Six stops are sent with room for four. The oldest are forgotten, but numbering keeps counting:
// FramesSince(5) still finds the sixth frame and FramesSince(6) finds nothing.
TEST_F(PositionerTest, LogLimit_ForgetsTheOldestButKeepsNumbering) {
  Options options = DefaultOptions();
  options.logLimit = 4;
  StartWith(options);
  const std::string stops = "As128As128As128As128As128As128";
  ASSERT_EQ(client_->Exchange(stops, stops.size()), stops);
  ASSERT_TRUE(sim_->WaitForFrames(6, kDeadline));
  EXPECT_LE(sim_->Frames().size(), 4u);
  EXPECT_EQ(sim_->FramesSince(5).size(), 1u);
  EXPECT_EQ(sim_->FramesSince(0).size(), sim_->Frames().size());
  EXPECT_TRUE(sim_->FramesSince(6).empty());
}

// The preamble precedes only the limits reply. The feedback reply arrives bare in 4 bytes, while
// 35 is the 2 preamble characters plus the 33-character reply.
TEST_F(PositionerTest, EchoOff_NoEchoAndPreambleBeforeLimitsReply) {
  Options options = DefaultOptions();
  options.echo = false;
  options.noEchoPreamble = "#!";
  StartWith(options);
  EXPECT_EQ(client_->Exchange("Af", 4), kPanFeedback);
  EXPECT_EQ(client_->Exchange("A?000", 35), std::string("#!") + kDefaultLimitsReply);
  sim_->SetEcho(true);
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

TEST_F(PositionerTest, EchoSwitchedOff_DefaultPreambleIsTwoCharacters) {
  sim_->SetEcho(false);
  EXPECT_EQ(client_->Exchange("B?000", 35), std::string("\r\n") + kDefaultLimitsReply);
}

// ---- limits reply ------------------------------------------------------------

struct LimitsCase {
  const char* name;
  int node;
  std::array<int, 4> fields;
  const char* reply;
};

// Each case moves the second axis to another node with four limit fields and checks the reply's
// exact text.
class LimitsReplyTest : public SimFixture, public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(LimitsReplyTest, Query_Gives33CharactersWithCommasAndFields) {
  const LimitsCase& c = GetParam();
  Options options = DefaultOptions();
  options.axes[1].node = c.node;
  options.axes[1].fields = c.fields;
  StartWith(options);
  // The address byte is 0x40 plus the node, so node 0 is '@' and node 26 is 'Z'.
  const std::string request = std::string(1, static_cast<char>(0x40 + c.node)) + "?000";
  const std::string received = client_->Exchange(request, request.size() + 33);
  ASSERT_EQ(received.substr(0, request.size()), request);
  const std::string reply = received.substr(request.size());
  EXPECT_EQ(reply, c.reply);
  ASSERT_EQ(reply.size(), 33u);
  // Commas sit at fixed positions whatever the field values, because every field is zero-padded to
  // its width.
  for (std::size_t at : {1, 5, 9, 13, 17, 19, 21, 26, 28, 30}) {
    EXPECT_EQ(reply[at], ',') << at;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    // 4k+2 gives the starts 2, 6, 10 and 14 of the four 3-digit fields.
    EXPECT_EQ(std::stoi(reply.substr(4 * k + 2, 3)), c.fields[k]) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, LimitsReplyTest,
    ::testing::Values(
        LimitsCase{"Factory", 2, {25, 990, 25, 990}, "L,025,990,025,990,0,1,0100,0,0,OK"},
        LimitsCase{"FurtherFields", 2, {25, 990, 30, 980}, "L,025,990,030,980,0,1,0100,0,0,OK"},
        LimitsCase{
            "SmallValuesZeroPadded", 26, {0, 480, 7, 999}, "L,000,480,007,999,0,1,0100,0,0,OK"},
        LimitsCase{
            "ReverseOrderNodeZero", 0, {990, 25, 100, 5}, "L,990,025,100,005,0,1,0100,0,0,OK"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- feedback reply ----------------------------------------------------------

struct FeedbackCase {
  const char* name;
  int ccw;
  int cw;
  double degrees;
  const char* reply;
};

class FeedbackReplyTest : public SimFixture, public ::testing::WithParamInterface<FeedbackCase> {};

// The first two fields of pan's limits set the counts at 0 and 360 degrees. AxisCount must match
// the reply's digits; c.reply + 1 skips the status letter.
TEST_P(FeedbackReplyTest, Request_GivesStatusAndCountForPosition) {
  const FeedbackCase& c = GetParam();
  Options options = DefaultOptions();
  options.axes[0].fields = {c.ccw, c.cw, 25, 990};
  StartWith(options);
  sim_->SetAxisDegrees(1, c.degrees);
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + c.reply);
  EXPECT_EQ(sim_->AxisCount(1), std::stoi(std::string(c.reply + 1)));
}

// The count is ccw + (cw - ccw) * degrees / 360, rounded. For example, 25 + 965 * 90 / 360 =
// 266.25 gives 266, and reversed limits give 990 - 241.25 = 748.75, read as 749. Positions past
// 360 or below 0 saturate at 999 and 000.
INSTANTIATE_TEST_SUITE_P(
    Counts, FeedbackReplyTest,
    ::testing::Values(FeedbackCase{"CcwLimit", 25, 990, 0.0, "S025"},
                      FeedbackCase{"CwLimit", 25, 990, 360.0, "S990"},
                      FeedbackCase{"QuarterTurn", 25, 990, 90.0, "S266"},
                      FeedbackCase{"ReverseLimits", 990, 25, 90.0, "S749"},
                      FeedbackCase{"ReverseLimitsAtZero", 990, 25, 0.0, "S990"},
                      FeedbackCase{"ZeroBasedLimits", 0, 480, 180.0, "S240"},
                      FeedbackCase{"EqualLimits", 500, 500, 100.0, "S500"},
                      FeedbackCase{"PlacedBeyondCwSaturatesAt999", 25, 990, 400.0, "S999"},
                      FeedbackCase{"PlacedBeyondCcwSaturatesAt0", 25, 990, -20.0, "S000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PositionerTest, FeedbackWhileJogging_StatusShowsMoving) {
  SendCommand("A>010");
  clock_->Advance(1.0);
  // 'M' marks a moving axis. One second at 10 degrees per second takes 90 to 95, and 25 + 965 * 95
  // / 360 = 279.65 gives 280.
  EXPECT_EQ(client_->Exchange("Af", 6), "AfM280");  // 95 degrees
}

// ---- motion on the manual clock --------------------------------------------

struct Step {
  std::string frame;
  double secondsAfter;
  // An empty string means the frame is not echoed at all, as for an absent node or a frame without
  // an address.
  std::optional<std::string> echoed = std::nullopt;  // none: the whole frame
};

struct MotionCase {
  const char* name;
  double startDegrees;
  std::vector<Step> steps;
  double degrees;
  double speed;
};

class MotionTest : public SimFixture, public ::testing::WithParamInterface<MotionCase> {};

// Places pan, then sends each frame and advances the manual clock after it. Tilt must stay at its
// fixture start of 0 throughout.
TEST_P(MotionTest, Frames_MoveAxisAsCommanded) {
  const MotionCase& c = GetParam();
  sim_->SetAxisDegrees(1, c.startDegrees);
  for (const Step& step : c.steps) {
    SendCommand(step.frame, step.echoed ? &*step.echoed : nullptr);
    clock_->Advance(step.secondsAfter);
  }
  EXPECT_NEAR(sim_->AxisDegrees(1), c.degrees, 1e-9);
  EXPECT_NEAR(sim_->AxisSpeedDegPerSec(1), c.speed, 1e-9);
  EXPECT_EQ(sim_->AxisMoving(1), c.speed != 0.0);
  EXPECT_EQ(sim_->AxisDegrees(2), 0.0);
}

// Speed is half a degree per second per jog step, so 040 gives 20 and 999 gives 499.5. A stop
// decelerates at a quarter of its field in degrees per second squared, so 080 gives 20. From 110
// at 20 degrees per second, half a second ends at 110 + 10 - 2.5 = 117.5, moving at 10. A field of
// 000 brakes as 001 would, at 0.25, giving 129.875 after a second. Travel halts at 0 and 360.
INSTANTIATE_TEST_SUITE_P(
    ManualClock, MotionTest,
    ::testing::Values(
        MotionCase{"JogCw40For2s_Moves40Degrees", 90, {{"A>040", 2.0}}, 130, 20},
        MotionCase{"JogCcw10For2s_Moves10DegreesBack", 90, {{"A<010", 2.0}}, 80, -5},
        MotionCase{"NewJog_SetsNewSpeedAtOnce", 90, {{"A>040", 1.0}, {"A<010", 2.0}}, 100, -5},
        MotionCase{"JogAtStepZero_Halts", 90, {{"A>040", 1.0}, {"A>000", 1.0}}, 110, 0},
        MotionCase{"OddSpeedStepAccepted", 90, {{"A>999", 0.1}}, 139.95, 499.5},
        MotionCase{
            "Stop_RampsDownAtQuarterBraking", 90, {{"A>040", 1.0}, {"As080", 0.5}}, 117.5, 10},
        MotionCase{"Stop_ComesToRestAtEndOfRamp", 90, {{"A>040", 1.0}, {"As080", 3.0}}, 120, 0},
        MotionCase{"StopCcw_RampsTowardsRest", 90, {{"A<040", 1.0}, {"As160", 0.25}}, 66.25, -10},
        MotionCase{"StopBrakingZero_RampsAsBrakingOne",
                   90,
                   {{"A>040", 1.0}, {"As000", 1.0}},
                   129.875,
                   19.75},
        MotionCase{"JogDuringRamp_RunsAgain",
                   90,
                   {{"A>040", 1.0}, {"As080", 0.5}, {"A>040", 1.0}},
                   137.5,
                   20},
        MotionCase{"StopAtRest_StaysPut", 90, {{"As128", 1.0}}, 90, 0},
        MotionCase{"HardStopAt360", 350, {{"A>040", 2.0}}, 360, 0},
        MotionCase{"HardStopAt0", 10, {{"A<040", 2.0}}, 0, 0},
        MotionCase{"HardStopWhileBraking", 355, {{"A>040", 0.0}, {"As004", 10.0}}, 360, 0},
        MotionCase{"UndirectedJog_ChangesNothing", 90, {{"A>040", 1.0}, {"A010", 1.0}}, 130, 20},
        MotionCase{
            "StopWithoutAddress_ActsOnNoAxis", 90, {{"A>040", 1.0}, {"s128", 1.0, ""}}, 130, 20},
        MotionCase{"OtherNodeJog_LeavesAxisAlone", 90, {{"C>040", 1.0, ""}}, 90, 0},
        MotionCase{"BrokenJog_ActsOnNothing", 90, {{"A>0x0", 1.0, "A>0x"}}, 90, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Ten seconds at 20 degrees per second reach either end of the travel.
struct TravelCase {
  const char* name;
  // With overtravel the axis may pass 0 and 360 until its count saturates.
  bool overtravel;
  double start;
  const char* jog;
  const char* feedback;
  double degrees;
};

class TravelTest : public SimFixture, public ::testing::WithParamInterface<TravelCase> {};

TEST_P(TravelTest, LongJog_StopsAtTheEndOfTravel) {
  const TravelCase& c = GetParam();
  Options options = DefaultOptions();
  options.overtravel = c.overtravel;
  options.axes[0].initialDegrees = c.start;
  StartWith(options);
  SendCommand(c.jog);
  clock_->Advance(10.0);
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + c.feedback);
  EXPECT_NEAR(sim_->AxisDegrees(1), c.degrees, 1e-9);
  EXPECT_FALSE(sim_->AxisMoving(1));
}

// With limits 25 and 990 each count is 360/965 degrees. Count 000 therefore lies 25 counts below 0
// degrees, and count 999 lies 974 counts above it.
INSTANTIATE_TEST_SUITE_P(
    Stops, TravelTest,
    ::testing::Values(
        TravelCase{"HardStopAtCcwLimit", false, 5.0, "A<040", "S025", 0.0},
        TravelCase{"HardStopAtCwLimit", false, 355.0, "A>040", "S990", 360.0},
        TravelCase{"OvertravelCcwToCount000", true, 5.0, "A<040", "S000", -25.0 * 360.0 / 965.0},
        TravelCase{"OvertravelCwToCount999", true, 355.0, "A>040", "S999", 974.0 * 360.0 / 965.0}),
    [](const auto& info) { return std::string(info.param.name); });

// From 5 degrees, one second at 20 degrees per second would pass 0, so the axis halts there at
// rest with count 025. Thirty seconds clockwise, 600 degrees, ends at 360 with count 990.
TEST_F(PositionerTest, HardStop_FeedbackShowsLimitCountAndRest) {
  sim_->SetAxisDegrees(2, 5.0);
  SendCommand("B<040");
  clock_->Advance(1.0);
  EXPECT_EQ(client_->Exchange("Bf", 6), "BfS025");
  SendCommand("B>040");
  clock_->Advance(30.0);
  EXPECT_EQ(client_->Exchange("Bf", 6), "BfS990");
}

// With reversed limits, 180 degrees gives 990 - 482.5 = 507.5, read as 508. Running on halts at
// 360, where the count is 25.
TEST_F(PositionerTest, ReverseLimits_CountFallsAsAxisRunsCw) {
  Options options = DefaultOptions();
  options.axes[0].fields = {990, 25, 25, 990};
  options.axes[0].initialDegrees = 0.0;
  StartWith(options);
  SendCommand("A>040");
  clock_->Advance(9.0);  // 180 degrees
  EXPECT_EQ(sim_->AxisCount(1), 508);
  clock_->Advance(20.0);
  EXPECT_EQ(sim_->AxisCount(1), 25);
}

// Node 9 has no controller. It reads count -1 and not moving, SetAxisDegrees refuses it, and the
// existing axes keep their fixture starts of 90 and 0.
TEST_F(PositionerTest, UnknownNodeState_ReadsAsAbsentAxis) {
  EXPECT_EQ(sim_->AxisCount(9), -1);
  EXPECT_FALSE(sim_->AxisMoving(9));
  EXPECT_FALSE(sim_->HasNode(9));
  EXPECT_TRUE(sim_->HasNode(2));
  EXPECT_FALSE(sim_->SetAxisDegrees(9, 45.0));
  EXPECT_EQ(sim_->AxisDegrees(1), 90.0);
  EXPECT_EQ(sim_->AxisDegrees(2), 0.0);
}

// ---- motion in real time ----------------------------------------------------

TEST(PositionerRealTime, JogCw_MovesCwAtHalfDegreePerSecondPerStepFromMidTravel) {
  Positioner sim;  // steady clock, default start
  ASSERT_TRUE(sim.Start());
  PtyClient client(sim.DevicePath());
  EXPECT_EQ(client.Exchange("Bf", 6), "BfS508");  // 180 degrees
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(client.Exchange("A>010", 5), "A>010");
  // Ten steps at half a degree each give 5 degrees per second.
  EXPECT_EQ(sim.AxisSpeedDegPerSec(1), 5.0);
  // Polls until pan has moved at least half a degree.
  ASSERT_TRUE(WaitUntil([&] { return sim.AxisDegrees(1) >= kStartDegrees + 0.5; }));
  const double moved = sim.AxisDegrees(1) - kStartDegrees;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - before;
  // It cannot have run faster than 5 degrees per second of the time we watched.
  EXPECT_LE(moved, 5.0 * elapsed.count() + 1e-6);
  EXPECT_TRUE(sim.AxisMoving(1));
  EXPECT_EQ(sim.AxisDegrees(2), kStartDegrees);

  // A stop with field 999 brakes at 249.75 degrees per second squared. The axis never turns back
  // while braking, so it rests no earlier than where it was last seen.
  ASSERT_EQ(client.Exchange("As999", 5), "As999");
  ASSERT_TRUE(WaitUntil([&] { return !sim.AxisMoving(1); }));
  EXPECT_GE(sim.AxisDegrees(1), kStartDegrees + moved);
}

}  // namespace
}  // namespace qm4sim::test
