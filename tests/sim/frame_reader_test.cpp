// Framing from the controller's side, byte by byte.
#include "sim/frame_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm4sim {
namespace {

struct Expected {
  std::string bytes;
  int node;
  Command command;
  int field;
};

struct FramingCase {
  const char* name;
  std::string input;
  std::vector<Expected> frames;
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

// Feeds the input one byte at a time, as the controller receives it, and collects each frame when
// a byte closes it. A frame still open when the input ends is never collected, which the
// UnfinishedFrameStaysOpen case relies on.
TEST_P(FramingTest, Bytes_SplitIntoFrames) {
  FrameReader reader;
  std::vector<ReadFrame> frames;
  for (char c : GetParam().input) {
    // The cast keeps bytes of 0x80 and above from reaching Feed as negative values where char is
    // signed.
    FeedResult result = reader.Feed(static_cast<unsigned char>(c));
    if (result.emitted) {
      frames.push_back(*result.emitted);
    }
  }
  const std::vector<Expected>& expected = GetParam().frames;
  // ASSERT rather than EXPECT, so the loop below never indexes past the end of the shorter vector.
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].bytes, expected[i].bytes) << i;
    EXPECT_EQ(frames[i].node, expected[i].node) << i;
    EXPECT_EQ(frames[i].command, expected[i].command) << i;
    EXPECT_EQ(frames[i].field, expected[i].field) << i;
  }
}

// The address byte counts from '@' as node 0, so "@f" gives node 0, "`f" gives 32 and "B" gives 2.
// A node of -1 means no address, and a field of -1 means the command carries none. A broken frame
// keeps the byte that broke it ("Ax", "As1z"), while a new address closes the old frame without
// joining it ("A>04" then "Bf"). The byte after a broken frame starts a frame of its own, as "8f"
// shows.
INSTANTIATE_TEST_SUITE_P(
    Grammar, FramingTest,
    ::testing::Values(
        FramingCase{"Stop", "As128", {{"As128", 1, Command::kStop, 128}}},
        FramingCase{"JogCcw", "A<005", {{"A<005", 1, Command::kJogCcw, 5}}},
        FramingCase{"JogCw", "B>040", {{"B>040", 2, Command::kJogCw, 40}}},
        FramingCase{"JogWithoutDirection", "A010", {{"A010", 1, Command::kJogUndirected, 10}}},
        FramingCase{"Limits", "A?000", {{"A?000", 1, Command::kLimits, 0}}},
        FramingCase{"Feedback", "Bf", {{"Bf", 2, Command::kFeedback, -1}}},
        FramingCase{"LowestAndHighestAddress",
                    "@f`f",
                    {{"@f", 0, Command::kFeedback, -1}, {"`f", 32, Command::kFeedback, -1}}},
        FramingCase{"StopWithoutAddress", "s128", {{"s128", -1, Command::kStop, 128}}},
        FramingCase{"FeedbackWithoutAddress", "f", {{"f", -1, Command::kFeedback, -1}}},
        FramingCase{"AddressCutsOffUnfinishedFrame",
                    "A>04Bf",
                    {{"A>04", 1, Command::kBroken, -1}, {"Bf", 2, Command::kFeedback, -1}}},
        FramingCase{"AddressAfterAddress",
                    "ABf",
                    {{"A", 1, Command::kBroken, -1}, {"Bf", 2, Command::kFeedback, -1}}},
        FramingCase{"UnknownCommandBreaksFrame", "Ax", {{"Ax", 1, Command::kBroken, -1}}},
        FramingCase{"NonDigitInFieldBreaksFrame",
                    "As1z8f",
                    {{"As1z", 1, Command::kBroken, -1}, {"8f", -1, Command::kBroken, -1}}},
        FramingCase{"StrayByteAlone", "\r", {{"\r", -1, Command::kBroken, -1}}},
        FramingCase{"UnfinishedFrameStaysOpen", "A?00", {}},
        FramingCase{"BackToBack",
                    "As128s128Af",
                    {{"As128", 1, Command::kStop, 128},
                     {"s128", -1, Command::kStop, 128},
                     {"Af", 1, Command::kFeedback, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte reports the node of the frame it belongs to, including the byte that closes that
// frame. The next byte, an 's' with no address, opens a frame whose node is -1.
TEST(FrameReader, EveryByte_ReportsNodeOfItsFrame) {
  FrameReader reader;
  EXPECT_EQ(reader.Feed('B').node, 2);
  EXPECT_EQ(reader.Feed('>').node, 2);
  EXPECT_EQ(reader.Feed('0').node, 2);
  EXPECT_EQ(reader.Feed('0').node, 2);
  EXPECT_EQ(reader.Feed('1').node, 2);  // completes the frame
  EXPECT_EQ(reader.Feed('s').node, -1);
}

}  // namespace
}  // namespace qm4sim
