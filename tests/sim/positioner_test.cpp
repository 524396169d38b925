// The simulated line over a real pseudo-terminal, as the panel sees it: echo,
// replies, the frame log and motion on a manual clock.
#include <cmath>

#include "sim/sim_fixture.h"

namespace qm4sim::test {
namespace {

using PositionerTest = SimFixture;

TEST_F(PositionerTest, EveryByteValue_IsEchoedUnchangedAndInOrder) {
  std::string all;
  for (int value = 0; value < 256; ++value) {
    all.push_back(static_cast<char>(value));
  }
  // In rising order no byte completes a request, so the echoes are all that comes.
  EXPECT_EQ(client_->Exchange(all, all.size()), all);
  EXPECT_EQ(sim_->BytesReceived(), 256u);
}

TEST_F(PositionerTest, UnknownNode_FramesEchoedAndLoggedButNotAnswered) {
  // The pan request behind them shows that nothing came between.
  const std::string sent = std::string("E?000Ef") + "Af";
  EXPECT_EQ(client_->Exchange(sent, sent.size() + 4), sent + kPanFeedback);
  ASSERT_TRUE(sim_->WaitForFrames(3, kDeadline));
  const std::vector<Frame> frames = sim_->Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].bytes, "E?000");
  EXPECT_EQ(frames[0].node, 5);
  EXPECT_EQ(frames[1].bytes, "Ef");
  EXPECT_EQ(frames[2].bytes, "Af");
}

TEST_F(PositionerTest, FrameLog_HoldsEveryFrameByteExactWithItsNode) {
  // Stop with a node out of range loses its address; a new address cuts off an
  // unfinished frame; a byte the grammar does not allow breaks the frame.
  const std::string sent = std::string("As128") + "s128" + "B>040" + "A<0" + "B005" + "A>0x" +
                           std::string("\x00", 1) + "B?000";
  EXPECT_EQ(client_->Exchange(sent, sent.size() + 33), sent + kDefaultLimitsReply);
  const std::vector<std::pair<std::string, int>> expected = {{"As128", 1},
                                                             {"s128", -1},
                                                             {"B>040", 2},
                                                             {"A<0", 1},
                                                             {"B005", 2},
                                                             {"A>0x", 1},
                                                             {std::string("\x00", 1), -1},
                                                             {"B?000", 2}};
  ASSERT_TRUE(sim_->WaitForFrames(expected.size(), kDeadline));
  const std::vector<Frame> frames = sim_->Frames();
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frames[i].bytes, expected[i].first) << i;
    EXPECT_EQ(frames[i].node, expected[i].second) << i;
  }
  sim_->ClearFrames();
  EXPECT_TRUE(sim_->Frames().empty());
  EXPECT_FALSE(sim_->WaitForFrames(1, std::chrono::milliseconds(1)));
  EXPECT_EQ(sim_->BytesReceived(), sent.size());
}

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

class LimitsReplyTest : public SimFixture, public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(LimitsReplyTest, Query_Gives33CharactersWithCommasAndFields) {
  const LimitsCase& c = GetParam();
  Options options = DefaultOptions();
  options.axes[1].node = c.node;
  options.axes[1].fields = c.fields;
  StartWith(options);
  const std::string request = std::string(1, static_cast<char>(0x40 + c.node)) + "?000";
  const std::string received = client_->Exchange(request, request.size() + 33);
  ASSERT_EQ(received.substr(0, request.size()), request);
  const std::string reply = received.substr(request.size());
  EXPECT_EQ(reply, c.reply);
  ASSERT_EQ(reply.size(), 33u);
  for (std::size_t at : {1, 5, 9, 13, 17, 19, 21, 26, 28, 30}) {
    EXPECT_EQ(reply[at], ',') << at;
  }
  for (std::size_t k = 0; k < 4; ++k) {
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

TEST_P(FeedbackReplyTest, Request_GivesStatusAndCountForPosition) {
  const FeedbackCase& c = GetParam();
  Options options = DefaultOptions();
  options.axes[0].fields = {c.ccw, c.cw, 25, 990};
  StartWith(options);
  sim_->SetAxisDegrees(1, c.degrees);
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + c.reply);
  EXPECT_EQ(sim_->AxisCount(1), std::stoi(std::string(c.reply + 1)));
}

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
  EXPECT_EQ(client_->Exchange("Af", 6), "AfM280");  // 95 degrees
}

// ---- motion on the manual clock --------------------------------------------

struct Step {
  std::string frame;
  double secondsAfter;
};

struct MotionCase {
  const char* name;
  double startDegrees;
  std::vector<Step> steps;
  double degrees;
  double speed;
};

class MotionTest : public SimFixture, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionTest, Frames_MoveAxisAsCommanded) {
  const MotionCase& c = GetParam();
  sim_->SetAxisDegrees(1, c.startDegrees);
  for (const Step& step : c.steps) {
    SendCommand(step.frame);
    clock_->Advance(step.secondsAfter);
  }
  EXPECT_NEAR(sim_->AxisDegrees(1), c.degrees, 1e-9);
  EXPECT_NEAR(sim_->AxisSpeedDegPerSec(1), c.speed, 1e-9);
  EXPECT_EQ(sim_->AxisMoving(1), c.speed != 0.0);
  EXPECT_EQ(sim_->AxisDegrees(2), 0.0);
}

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
        MotionCase{"StopWithoutAddress_ActsOnNoAxis", 90, {{"A>040", 1.0}, {"s128", 1.0}}, 130, 20},
        MotionCase{"OtherNodeJog_LeavesAxisAlone", 90, {{"C>040", 1.0}}, 90, 0},
        MotionCase{"BrokenJog_ActsOnNothing", 90, {{"A>0x0", 1.0}}, 90, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Ten seconds at 20 degrees per second reach either end of the travel.
struct TravelCase {
  const char* name;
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

INSTANTIATE_TEST_SUITE_P(
    Stops, TravelTest,
    ::testing::Values(
        TravelCase{"HardStopAtCcwLimit", false, 5.0, "A<040", "S025", 0.0},
        TravelCase{"HardStopAtCwLimit", false, 355.0, "A>040", "S990", 360.0},
        TravelCase{"OvertravelCcwToCount000", true, 5.0, "A<040", "S000", -25.0 * 360.0 / 965.0},
        TravelCase{"OvertravelCwToCount999", true, 355.0, "A>040", "S999", 974.0 * 360.0 / 965.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PositionerTest, HardStop_FeedbackShowsLimitCountAndRest) {
  sim_->SetAxisDegrees(2, 5.0);
  SendCommand("B<040");
  clock_->Advance(1.0);
  EXPECT_EQ(client_->Exchange("Bf", 6), "BfS025");
  SendCommand("B>040");
  clock_->Advance(30.0);
  EXPECT_EQ(client_->Exchange("Bf", 6), "BfS990");
}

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

TEST_F(PositionerTest, UnknownNodeState_ReadsAsAbsentAxis) {
  EXPECT_EQ(sim_->AxisCount(9), -1);
  EXPECT_FALSE(sim_->AxisMoving(9));
  sim_->SetAxisDegrees(9, 45.0);
  EXPECT_EQ(sim_->AxisDegrees(1), 90.0);
  EXPECT_EQ(sim_->AxisDegrees(2), 0.0);
}

// ---- motion in real time ----------------------------------------------------

TEST(PositionerRealTime, JogCw_MovesCwAtHalfDegreePerSecondPerStep) {
  Positioner sim;  // steady clock
  ASSERT_TRUE(sim.Start());
  PtyClient client(sim.DevicePath());
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(client.Exchange("A>010", 5), "A>010");
  EXPECT_EQ(sim.AxisSpeedDegPerSec(1), 5.0);
  ASSERT_TRUE(WaitUntil([&] { return sim.AxisDegrees(1) >= 0.5; }));
  const double moved = sim.AxisDegrees(1);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - before;
  // It cannot have run faster than 5 degrees per second of the time we watched.
  EXPECT_LE(moved, 5.0 * elapsed.count() + 1e-6);
  EXPECT_TRUE(sim.AxisMoving(1));
  EXPECT_EQ(sim.AxisDegrees(2), 0.0);

  ASSERT_EQ(client.Exchange("As999", 5), "As999");
  ASSERT_TRUE(WaitUntil([&] { return !sim.AxisMoving(1); }));
  EXPECT_GE(sim.AxisDegrees(1), moved);
}

}  // namespace
}  // namespace qm4sim::test
