// The controllers' side of the line without a terminal: who echoes, who answers,
// with which delays, under every fault and for each node the faults may name.
#include "sim/controller_line.h"

#include <gtest/gtest.h>

namespace qm4sim {
namespace {

// The sound limits reply of a default controller, 33 characters long. Its four fields start at
// indices 2, 6, 10 and 14, and index 30 holds the comma before "OK"; LimitsWith uses these
// offsets.
constexpr char kLimits[] = "L,025,990,025,990,0,1,0100,0,0,OK";
constexpr char kFeedback[] = "S508";  // 180 degrees between 25 and 990

// What the line did with one request, byte by byte.
struct Seen {
  std::string echoes;
  std::vector<int> echoDelays;
  std::string reply;
  int replyDelayMs = 0;
  int unpromptedAfterMs = 0;
  bool closes = false;
};

// Sends the bytes one at a time, all at time 0.0, and merges the outcomes. Echoes and replies are
// concatenated, the reply delay keeps its largest value and the unprompted delay its last.
// `closes` becomes true once any byte closed the line.
Seen Feed(ControllerLine& line, const std::string& bytes) {
  Seen seen;
  for (char c : bytes) {
    const ByteOutcome outcome = line.Receive(static_cast<unsigned char>(c), 0.0);
    if (outcome.echo) {
      seen.echoes += static_cast<char>(*outcome.echo);
      seen.echoDelays.push_back(outcome.echoDelayMs);
    }
    seen.reply += outcome.reply;
    seen.replyDelayMs = std::max(seen.replyDelayMs, outcome.replyDelayMs);
    seen.unpromptedAfterMs = outcome.unpromptedAfterMs;
    seen.closes = seen.closes || outcome.closeLine;
  }
  return seen;
}

// 0x40 + node gives the address byte: 'A' for node 1, 'B' for node 2, '@' for node 0.
std::string Address(int node) {
  return std::string(1, static_cast<char>(0x40 + node));
}

enum class EchoKind { kSame, kNone, kFlipped, kFirstFlipped };

// XOR with 0x01 flips each byte's lowest bit, so 'B' becomes 'C'. This is the echo the wrong-echo
// faults are expected to give.
std::string Flipped(const std::string& bytes) {
  std::string flipped = bytes;
  for (char& c : flipped) {
    c = static_cast<char>(c ^ 0x01);
  }
  return flipped;
}

// How a controller hit by the fault answers `command` (sent after its address).
struct FaultRow {
  // Delays default to 0 and `closes` to false, so only rows that set them expect delays or a
  // closed line.
  const char* name;
  Faults faults;
  const char* command;
  EchoKind echo;
  std::string reply;
  int echoDelayMs = 0;
  int replyDelayMs = 0;
  int unpromptedAfterMs = 0;
  bool closes = false;
};

std::string LimitsWith(std::size_t at, const char* field) {
  std::string reply = kLimits;
  reply.replace(at, 3, field);
  return reply;
}

// Feedback faults are sent "f", limits faults "?000" and the unprompted fault "s128". "Slow"
// delays both echo and reply by 30 ms, while "LateReply" delays only the reply.
const FaultRow kFaultRows[] = {
    {"NoEcho", {.noEcho = true}, "f", EchoKind::kNone, kFeedback},
    {"WrongEcho", {.wrongEcho = true}, "f", EchoKind::kFlipped, kFeedback},
    {"WrongEchoOnce", {.wrongEchoOnce = true}, "f", EchoKind::kFirstFlipped, kFeedback},
    {"Silent", {.silent = true}, "f", EchoKind::kNone, ""},
    {"SilentFeedback", {.silentFeedback = true}, "f", EchoKind::kSame, ""},
    {"ShortReply", {.shortReply = true}, "f", EchoKind::kSame, "S50"},
    {"LongReply", {.longReply = true}, "f", EchoKind::kSame, "S508+++"},
    {"Garbage", {.garbageBytes = 2}, "f", EchoKind::kSame, "S508xx"},
    {"Slow", {.slowMs = 30}, "f", EchoKind::kSame, kFeedback, 30, 30},
    {"LateReply", {.lateReplyMs = 40}, "f", EchoKind::kSame, kFeedback, 0, 40},
    {"FeedbackCount", {.feedbackCount = "+99"}, "f", EchoKind::kSame, "S+99"},
    {"CutReply", {.cutReplyAfter = 2}, "f", EchoKind::kSame, "S5", 0, 0, 0, true},
    {"Unprompted", {.unpromptedMs = 25}, "s128", EchoKind::kSame, "", 0, 0, 25},
    {"NonDigitField", {.nonDigitField = true}, "?000", EchoKind::kSame, LimitsWith(2, "02A")},
    {"MissingComma", {.missingComma = true}, "?000", EchoKind::kSame, LimitsWith(30, ";OK")},
    {"FieldCwMinus",
     {.fieldFaults = {FieldFault::kNone, FieldFault::kMinus}},
     "?000",
     EchoKind::kSame,
     LimitsWith(6, "-90")},
    {"FieldThirdSpace",
     {.fieldFaults = {FieldFault::kNone, FieldFault::kNone, FieldFault::kLeadingSpace}},
     "?000",
     EchoKind::kSame,
     LimitsWith(10, " 25")},
    {"FieldFourthLetter",
     {.fieldFaults = {FieldFault::kNone, FieldFault::kNone, FieldFault::kNone,
                      FieldFault::kLetter}},
     "?000",
     EchoKind::kSame,
     LimitsWith(14, "99A")},
};

class FaultTableTest : public ::testing::TestWithParam<std::tuple<FaultRow, int /*faultNode*/>> {};

// Both nodes are asked in turn; only a node the faults name shows them.
TEST_P(FaultTableTest, FaultNode_DecidesWhichControllerMisbehaves) {
  const auto& [row, faultNode] = GetParam();
  for (int node : {1, 2}) {
    ControllerLine line(Options{}, 0.0);
    Faults faults = row.faults;
    faults.faultNode = faultNode;
    line.SetFaults(faults);
    const std::string request = Address(node) + row.command;
    // Fault node 0 hits both controllers and 7 hits neither, so every row is checked both hit and
    // missed.
    const bool hit = faultNode == 0 || faultNode == node;
    const Seen seen = Feed(line, request);

    // A fault-free line fed the same request supplies the expectation for a node the fault misses.
    // The assert checks that it echoes every byte.
    ControllerLine sound(Options{}, 0.0);
    const Seen reference = Feed(sound, request);
    ASSERT_EQ(reference.echoes, request);

    const EchoKind echo = hit ? row.echo : EchoKind::kSame;
    std::string echoes = request;
    if (echo == EchoKind::kNone) {
      echoes.clear();
    } else if (echo == EchoKind::kFlipped) {
      echoes = Flipped(request);
    } else if (echo == EchoKind::kFirstFlipped) {
      echoes[0] = static_cast<char>(echoes[0] ^ 0x01);
    }
    EXPECT_EQ(seen.echoes, echoes) << "node " << node;
    EXPECT_EQ(seen.reply, hit ? row.reply : reference.reply) << "node " << node;
    for (int delay : seen.echoDelays) {
      EXPECT_EQ(delay, hit ? row.echoDelayMs : 0) << "node " << node;
    }
    // A reply delay is expected only when a reply came, so "Silent" and "SilentFeedback" expect
    // none.
    EXPECT_EQ(seen.replyDelayMs, hit && !seen.reply.empty() ? row.replyDelayMs : 0)
        << "node " << node;
    EXPECT_EQ(seen.unpromptedAfterMs, hit ? row.unpromptedAfterMs : 0) << "node " << node;
    EXPECT_EQ(seen.closes, hit && row.closes) << "node " << node;
  }
}

INSTANTIATE_TEST_SUITE_P(SwitchByNode, FaultTableTest,
                         ::testing::Combine(::testing::ValuesIn(kFaultRows),
                                            ::testing::Values(0, 1, 2, 7)),
                         [](const auto& info) {
                           // Gives names such as "Slow_Node1" or "Slow_BothNodes".
                           const int node = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (node == 0 ? "_BothNodes" : "_Node" + std::to_string(node));
                         });

TEST(ControllerLine, OneShotFaults_ClearThemselvesOnceUsed) {
  ControllerLine line(Options{}, 0.0);
  // faultNode 2 leaves node 1 alone, so both one-shot faults survive its request and are spent on
  // node 2's.
  line.SetFaults({.faultNode = 2, .wrongEchoOnce = true, .cutReplyAfter = 1});
  EXPECT_EQ(Feed(line, "Af").echoes, "Af");  // not theirs
  EXPECT_TRUE(line.faults().wrongEchoOnce);
  const Seen hit = Feed(line, "Bf");
  // Only the first byte's echo is flipped, 'B' to 'C'. The reply is cut after one character and
  // the line closes.
  EXPECT_EQ(hit.echoes, "Cf");
  EXPECT_EQ(hit.reply, "S");
  EXPECT_TRUE(hit.closes);
  EXPECT_FALSE(line.faults().wrongEchoOnce);
  EXPECT_EQ(line.faults().cutReplyAfter, -1);
  const Seen after = Feed(line, "Bf");
  EXPECT_EQ(after.echoes, "Bf");
  EXPECT_EQ(after.reply, kFeedback);
  EXPECT_FALSE(after.closes);
}

TEST(ControllerLine, AdapterLatency_DelaysEveryEchoAndReplyOfBothNodes) {
  Options options;
  options.latencyMs = 16;
  ControllerLine line(options, 0.0);
  // Latency adds to every delay of both nodes. Node 1 gets 16 + 30 = 46 ms from slowMs, node 2
  // gets 16 ms; this holds for each echoed byte and for the reply.
  line.SetFaults({.faultNode = 1, .slowMs = 30});
  const Seen pan = Feed(line, "Af");
  EXPECT_EQ(pan.echoDelays, (std::vector<int>{46, 46}));
  EXPECT_EQ(pan.replyDelayMs, 46);
  const Seen tilt = Feed(line, "Bf");
  EXPECT_EQ(tilt.echoDelays, (std::vector<int>{16, 16}));
  EXPECT_EQ(tilt.replyDelayMs, 16);
}

TEST(ControllerLine, CloseAfter_CountsEveryByteWhateverTheFaultNode) {
  ControllerLine line(Options{}, 0.0);
  // The byte count ignores faultNode. Node 1's two bytes plus the stray "x" make three, and the
  // third closes the line.
  line.SetFaults({.faultNode = 2, .closeAfterBytes = 3});
  EXPECT_FALSE(Feed(line, "Af").closes);
  EXPECT_TRUE(Feed(line, "x").closes);
}

// A byte no controller hears: for an absent node, or with no address before it.
class AbsentTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AbsentTest, NobodyHearsIt_NoEchoNoReplyNoMotionButLogged) {
  ControllerLine line(Options{}, 0.0);
  const Seen seen = Feed(line, GetParam());
  EXPECT_EQ(seen.echoes, "");
  EXPECT_EQ(seen.reply, "");
  EXPECT_EQ(seen.unpromptedAfterMs, 0);
  EXPECT_FALSE(line.Axis(1, 1.0)->Moving());
  EXPECT_FALSE(line.Axis(2, 1.0)->Moving());
  ASSERT_EQ(line.Frames().Kept().size(), 1u);
  EXPECT_EQ(line.Frames().Kept()[0].bytes, GetParam());
}

// 'E' is node 5 and '@' node 0, neither present on a default line, while '`' and the bare commands
// carry no address. Each input must still be kept as one frame.
INSTANTIATE_TEST_SUITE_P(Bytes, AbsentTest,
                         ::testing::Values("Ef", "E?000", "E>040", "@f", "`s128", "s128", "f",
                                           ">040", "123"));

TEST(ControllerLine, StartPosition_MidTravelUnlessTold) {
  Options options;
  options.axes[1].initialDegrees = 10.0;
  ControllerLine line(options, 0.0);
  // Axes not told otherwise start at 180 degrees, which the feedback reply reports as "S508".
  EXPECT_EQ(line.Axis(1, 0.0)->Degrees(), 180.0);
  EXPECT_EQ(line.Axis(2, 0.0)->Degrees(), 10.0);
  EXPECT_EQ(Feed(line, "Af").reply, kFeedback);
}

}  // namespace
}  // namespace qm4sim
