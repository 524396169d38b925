#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "protocol/frames.h"
#include "protocol/protocol.h"
#include "support/panel_fixture.h"

namespace quillon {
namespace {

struct EncodeCase {
  int value;
  const char* field;
};

class EncodeThreeDigitsTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeThreeDigitsTest, GivesThreeCharacters) {
  const std::array<char, 3> field = EncodeThreeDigits(GetParam().value);
  EXPECT_EQ(std::string(field.begin(), field.end()), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Values, EncodeThreeDigitsTest,
                         ::testing::Values(EncodeCase{0, "000"}, EncodeCase{5, "005"},
                                           EncodeCase{9, "009"}, EncodeCase{10, "010"},
                                           EncodeCase{40, "040"}, EncodeCase{80, "080"},
                                           EncodeCase{99, "099"}, EncodeCase{100, "100"},
                                           EncodeCase{128, "128"}, EncodeCase{999, "999"},
                                           EncodeCase{1000, "100"}, EncodeCase{1234, "123"},
                                           EncodeCase{9999999, "999"}, EncodeCase{12345678, "123"},
                                           EncodeCase{INT_MAX, "214"}, EncodeCase{-5, "000"},
                                           EncodeCase{INT_MIN, "000"}));

TEST(AddressByteTest, IsNodePlus0x40) {
  EXPECT_EQ(AddressByte(0), 0x40);
  EXPECT_EQ(AddressByte(1), 'A');
  EXPECT_EQ(AddressByte(2), 'B');
  EXPECT_EQ(AddressByte(26), 'Z');
  EXPECT_EQ(AddressByte(32), 0x60);
}

enum class Command { Stop, Jog, Limits, Feedback };

struct FrameCase {
  const char* name;
  AxisId axis;
  Command command;
  int node;
  int direction;
  int value;  // braking or speed step
  std::string bytes;
  const char* transcript;  // nullptr: left unchanged
};

class ExampleFrameTest : public testing::PanelFixture,
                         public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ExampleFrameTest, GoesOutByteExactWithItsTranscript) {
  const FrameCase& c = GetParam();
  AxisState& a = state().Axis(c.axis);
  a.node = c.node;
  a.direction = c.direction;
  a.braking = c.value;
  a.speedStep = c.value;
  a.limitsKnown = 1;
  state().feedbackEnabled = 0;
  state().lastCommandText = "old";
  switch (c.command) {
    case Command::Stop:
      core.SendStop(c.axis);
      break;
    case Command::Jog:
      core.SendJog(c.axis);
      break;
    case Command::Limits:
      QueryLimits(state(), host, c.node);
      break;
    case Command::Feedback:
      core.ReadPositionFeedback(c.axis);
      break;
  }
  EXPECT_EQ(port.written, c.bytes);
  EXPECT_EQ(state().lastCommandText, c.transcript ? c.transcript : "old");
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ExampleFrameTest,
    ::testing::Values(
        FrameCase{"PanStop", AxisId::Pan, Command::Stop, 1, 0, 128, "\x41\x73\x31\x32\x38",
                  "As128"},
        FrameCase{"TiltStop", AxisId::Tilt, Command::Stop, 2, 0, 90, "\x42\x73\x30\x39\x30",
                  "Bs090"},
        FrameCase{"PanJogCcw", AxisId::Pan, Command::Jog, 1, 1, 5, "\x41\x3C\x30\x30\x35", "A<005"},
        FrameCase{"TiltJogCw", AxisId::Tilt, Command::Jog, 2, 2, 40, "\x42\x3E\x30\x34\x30",
                  "B>040"},
        FrameCase{"StopNode33HasNoAddress", AxisId::Pan, Command::Stop, 33, 0, 128,
                  "\x73\x31\x32\x38", "s128"},
        FrameCase{"StopNode0", AxisId::Pan, Command::Stop, 0, 0, 128, "@s128", "@s128"},
        FrameCase{"JogNode0", AxisId::Pan, Command::Jog, 0, 2, 10, "@>010", "@>010"},
        FrameCase{"JogNode33SendsNothing", AxisId::Pan, Command::Jog, 33, 2, 10, "", ""},
        FrameCase{"JogNegativeNodeSendsNothing", AxisId::Pan, Command::Jog, -1, 2, 10, "", ""},
        FrameCase{"JogWithoutDirection", AxisId::Pan, Command::Jog, 1, 0, 10, "A010", "A010"},
        FrameCase{"LimitsQuery", AxisId::Pan, Command::Limits, 1, 0, 0, "\x41\x3F\x30\x30\x30",
                  nullptr},
        FrameCase{"FeedbackRequest", AxisId::Tilt, Command::Feedback, 2, 0, 0, "\x42\x66", "Bf"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
