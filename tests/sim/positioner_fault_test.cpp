// Fault switches over a real pseudo-terminal. Each request is followed by a
// feedback request to tilt (node 2), whose answer shows where the faulty output
// ends and that nothing else came before it.
#include "sim/sim_fixture.h"

namespace qm4sim::test {
namespace {

// Tilt's feedback request, sent behind every request under test. Its echo and reply end most
// expected strings, so any faulty output that runs past the request shows up before them.
constexpr char kSentinel[] = "Bf";

struct FaultCase {
  const char* name;
  Faults faults;
  std::string request;
  std::string received;  // for the request and the sentinel behind it
};

using FaultSwitchTest = SimFixture;

class FaultTest : public SimFixture, public ::testing::WithParamInterface<FaultCase> {};

// Reads exactly as many bytes as the expected output holds. The received-byte check proves the
// simulator took in the whole request plus the 2 sentinel bytes, whatever it sent back. The faults
// are then cleared and a plain pan exchange is checked, so no fault outlasts being switched off.
TEST_P(FaultTest, Request_GivesFaultyOutput) {
  const FaultCase& c = GetParam();
  sim_->SetFaults(c.faults);
  const std::string received = client_->Exchange(c.request + kSentinel, c.received.size());
  EXPECT_EQ(received, c.received);
  EXPECT_EQ(sim_->BytesReceived(), c.request.size() + 2);

  // Switched off again, the line is sound.
  sim_->SetFaults(Faults{});
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

// The 33-character limits reply with factory fields. Cases that cut it short or extend it build on
// this string.
const std::string kLimits = kDefaultLimitsReply;
// Tilt's unfaulted echo and reply to the sentinel.
const std::string kSound = std::string("Bf") + kTiltFeedback;

// With wrongEcho, each echoed byte has bit 0 flipped: 'A' 0x41 becomes '@' 0x40, and 'f' 0x66
// becomes 'g' 0x67. With shortReply, "S266" loses its last character to "S26", and the limits
// reply keeps its first 32. Garbage follows only replies, so the undirected jog "A010", which gets
// no reply, adds no "xxx". Leaving faultNode unset applies a fault to both nodes. wrongEchoOnce
// flips only the first echoed byte.
INSTANTIATE_TEST_SUITE_P(
    Switches, FaultTest,
    ::testing::Values(
        FaultCase{"NoEcho_RepliesOnly", {.noEcho = true}, "AfA?000", "S266" + kLimits + "S025"},
        FaultCase{"WrongEcho_Bit0Flipped", {.wrongEcho = true}, "Af", "@gS266CgS025"},
        FaultCase{
            "SilentNode_NeitherEchoNorReply", {.faultNode = 1, .silent = true}, "AfA?000", kSound},
        FaultCase{"SilentFeedback_EchoButNoFeedbackReply",
                  {.faultNode = 1, .silentFeedback = true},
                  "AfA?000",
                  "AfA?000" + kLimits + kSound},
        FaultCase{"ShortReply_LastCharacterWithheld",
                  {.faultNode = 1, .shortReply = true},
                  "AfA?000",
                  "AfS26A?000" + kLimits.substr(0, 32) + kSound},
        FaultCase{"LongReply_ThreeExtraCharacters",
                  {.faultNode = 1, .longReply = true},
                  "AfA?000",
                  "AfS266+++A?000" + kLimits + "+++" + kSound},
        FaultCase{"NonDigitField_FirstFieldReads02A",
                  {.faultNode = 1, .nonDigitField = true},
                  "A?000Af",
                  "A?000L,02A,990,025,990,0,1,0100,0,0,OKAfS266" + kSound},
        FaultCase{"MissingComma_Position30NotAComma",
                  {.faultNode = 1, .missingComma = true},
                  "A?000",
                  "A?000L,025,990,025,990,0,1,0100,0,0;OK" + kSound},
        FaultCase{"Garbage_UnaskedBytesAfterEachReply",
                  {.faultNode = 1, .garbageBytes = 3},
                  "AfA010A?000",
                  "AfS266xxxA010A?000" + kLimits + "xxx" + kSound},
        FaultCase{"ShortReplyWithGarbage_BothApplied",
                  {.faultNode = 1, .shortReply = true, .garbageBytes = 2},
                  "Af",
                  "AfS26xx" + kSound},
        FaultCase{"Slow_SameBytes", {.slowMs = 10}, "Af", "AfS266" + kSound},
        FaultCase{"FaultOnOtherNode_LeavesThisNodeAlone",
                  {.faultNode = 2, .shortReply = true, .garbageBytes = 1},
                  "Af",
                  "AfS266BfS02x"},
        FaultCase{"FaultOnAllNodes_HitsBoth", {.longReply = true}, "Af", "AfS266+++BfS025+++"},
        FaultCase{"NoEchoOnTiltOnly_PanFine", {.faultNode = 2, .noEcho = true}, "Af", "AfS266S025"},
        FaultCase{"WrongEchoOnPanOnly_TiltFine",
                  {.faultNode = 1, .wrongEcho = true},
                  "Af",
                  "@gS266" + kSound},
        FaultCase{
            "WrongEchoOnce_OnlyTheFirstEcho", {.wrongEchoOnce = true}, "Af", "@fS266" + kSound},
        FaultCase{"FeedbackCount_CharactersAsGiven",
                  {.faultNode = 1, .feedbackCount = " 12"},
                  "Af",
                  "AfS 12" + kSound},
        FaultCase{"FeedbackCountOnBoth", {.feedbackCount = "-03"}, "Af", "AfS-03BfS-03"},
        FaultCase{"FieldFault_CwLimitWithMinus",
                  {.faultNode = 1, .fieldFaults = {FieldFault::kNone, FieldFault::kMinus}},
                  "A?000",
                  "A?000L,025,-90,025,990,0,1,0100,0,0,OK" + kSound},
        FaultCase{"FieldFault_CcwLimitWithSpace",
                  {.faultNode = 1, .fieldFaults = {FieldFault::kLeadingSpace}},
                  "A?000",
                  "A?000L, 25,990,025,990,0,1,0100,0,0,OK" + kSound},
        FaultCase{"LateReply_SameBytes", {.lateReplyMs = 10}, "Af", "AfS266" + kSound}),
    [](const auto& info) { return std::string(info.param.name); });

// With pan silent, its jog is counted as received but moves nothing. With the whole line silent,
// even tilt's request goes unanswered. BytesReceived is polled because a silent line sends nothing
// back to wait on.
TEST_F(FaultSwitchTest, SilentController_IgnoresCommandsUntilItReturns) {
  sim_->SetFaults({.faultNode = 1, .silent = true});
  ASSERT_TRUE(client_->Write("A>040"));
  ASSERT_TRUE(WaitUntil([&] { return sim_->BytesReceived() == 5; }));
  clock_->Advance(1.0);
  EXPECT_FALSE(sim_->AxisMoving(1));

  sim_->SetFaults({.silent = true});  // the whole line
  ASSERT_TRUE(client_->Write("Bf"));
  ASSERT_TRUE(WaitUntil([&] { return sim_->BytesReceived() == 7; }));
  sim_->SetFaults({});
  // Nothing of the silent time arrives late.
  EXPECT_EQ(client_->Exchange("A>040", 5), "A>040");
  // One second at 20 degrees per second from pan's fixture start of 90 gives 110, so the jog sent
  // after the silence was obeyed.
  clock_->Advance(1.0);
  EXPECT_DOUBLE_EQ(sim_->AxisDegrees(1), 110.0);
}

// Echo switched off outweighs wrongEcho. The 4 bytes read are the feedback reply alone, with no
// flipped echo before it.
TEST_F(FaultSwitchTest, EchoOffWithWrongEcho_StillNoEcho) {
  sim_->SetEcho(false);
  sim_->SetFaults({.wrongEcho = true});
  EXPECT_EQ(client_->Exchange("Af", 4), kPanFeedback);
}

// Fields not named in the initializer read back at their defaults, with closeAfterBytes reading
// -1, which is off.
TEST_F(FaultSwitchTest, Faults_ReadBackAsSet) {
  const Faults set{.faultNode = 2, .missingComma = true, .garbageBytes = 4, .slowMs = 7};
  sim_->SetFaults(set);
  const Faults read = sim_->faults();
  EXPECT_EQ(read.faultNode, 2);
  EXPECT_TRUE(read.missingComma);
  EXPECT_FALSE(read.noEcho);
  EXPECT_EQ(read.garbageBytes, 4);
  EXPECT_EQ(read.slowMs, 7);
  EXPECT_EQ(read.closeAfterBytes, -1);
}

// Lower bounds only: the delays are the feature, and a slow machine only adds to them.
TEST_F(FaultSwitchTest, Slow_WaitsBeforeEachEchoAndReply) {
  sim_->SetFaults({.slowMs = 40});
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
  // Three delays: the echo of 'A', the echo of 'f' and the reply, each at least 40 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3 * 40));
}

// The reply waits; the next exchange's bytes wait behind it, so a reply that comes
// after the panel gave up on it arrives where the next echo is awaited.
TEST_F(FaultSwitchTest, LateReply_EchoesOnTimeAndReplyMeetsTheNextExchange) {
  sim_->SetFaults({.faultNode = 1, .lateReplyMs = 600});
  const auto before = std::chrono::steady_clock::now();
  // Only the 2 echo bytes are read, because pan's reply is still held back by the 600 ms delay.
  EXPECT_EQ(client_->Exchange("Af", 2), "Af");
  const auto echoed = std::chrono::steady_clock::now();
  // The 10 bytes are pan's 4-character reply followed by tilt's echo and reply. Tilt's exchange
  // therefore waited behind the late reply.
  EXPECT_EQ(client_->Exchange("Bf", 10), std::string(kPanFeedback) + "Bf" + kTiltFeedback);
  EXPECT_LT(echoed - before, std::chrono::milliseconds(600));  // generous: a pty round trip
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(600));
}

TEST_F(FaultSwitchTest, Unprompted_OneByteOnceTheLineIsQuietAfterAnExchange) {
  // Once the line has been quiet for 30 ms after one of pan's exchanges, pan sends a single '#'.
  sim_->SetFaults({.faultNode = 1, .unpromptedMs = 30});
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
  EXPECT_EQ(client_->Read(1), "#");
  // Tilt says nothing unprompted, so only the answer comes back, and then pan's
  // stop is echoed and followed by its own unprompted byte.
  EXPECT_EQ(client_->Exchange("Bf", 6), std::string("Bf") + kTiltFeedback);
  // A stop gets no reply, so pan's '#' follows its echo directly.
  EXPECT_EQ(client_->Exchange("As128", 6), "As128#");
  sim_->SetFaults({});
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
}

TEST_F(FaultSwitchTest, CutReply_LineClosesPartWayThroughTheReplyOnce) {
  // The cut hits only pan. Tilt's reply passes whole, and pan's limits reply stops after its first
  // 2 characters before the line closes.
  sim_->SetFaults({.faultNode = 1, .cutReplyAfter = 2});
  EXPECT_EQ(client_->Exchange("Bf", 6), std::string("Bf") + kTiltFeedback);
  EXPECT_EQ(client_->Exchange("A?000", 7), "A?000L,");
  EXPECT_TRUE(client_->WaitForHangup());
  // The cut fires once and then reads back as -1.
  EXPECT_EQ(sim_->faults().cutReplyAfter, -1);
  // Plug opens a new device, so the client is recreated. The 38 bytes are the 5 echoed bytes plus
  // the 33-character reply.
  ASSERT_TRUE(sim_->Plug());
  client_ = std::make_unique<PtyClient>(sim_->DevicePath());
  EXPECT_EQ(client_->Exchange("A?000", 38), std::string("A?000") + kDefaultLimitsReply);
}

// Lower bound only, as for the slow controller.
TEST_F(FaultSwitchTest, AdapterLatency_EveryEchoAndReplyLeavesLate) {
  // Latency is a start option rather than a fault, so the simulator is restarted with it.
  Options options = DefaultOptions();
  options.latencyMs = 40;
  StartWith(options);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(client_->Exchange("Bf", 6), std::string("Bf") + kTiltFeedback);
  // As with slowMs, the two echoes and the reply each leave at least 40 ms late.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3 * 40));
}

TEST_F(FaultSwitchTest, PaceBaud_EveryByteTakesItsWireTime) {
  Options options = DefaultOptions();
  options.paceBaud = 300;  // 33.3 ms a character
  StartWith(options);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(client_->Exchange("Af", 6), std::string("Af") + kPanFeedback);
  // "Af" and its 4-character reply are 6 characters on the wire. The bound counts only 5 of them
  // at 33 ms each, so it stays a lower limit.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(5 * 33));
}

}  // namespace
}  // namespace qm4sim::test
