// The rotctld text protocol: every command in short and long form, the extended
// form, and what is refused. Expected texts were checked against Debian's rotctld
// 4.5.4 and rotctl -m 2.
#include "remote/rotctl_protocol.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace quillon::remote {
namespace {

// What a line parses to, and the response it gets when the command succeeds with
// the given records (or is refused by the parser).
struct ParseCase {
  const char* name;
  std::string line;
  Status status;
  const char* verb;  // long name, or "" when no command is recognised
  char separator;
  const char* echoedArgs;
};

class ParseLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineTest, RecognisesTheCommand) {
  const ParseCase& c = GetParam();
  const Command command = ParseLine(c.line);
  EXPECT_FALSE(command.blank);
  EXPECT_EQ(command.status, c.status);
  EXPECT_EQ(command.spec == nullptr ? std::string() : std::string(command.spec->longName), c.verb);
  EXPECT_EQ(command.separator, c.separator);
  EXPECT_EQ(command.echoedArgs, c.echoedArgs);
}

constexpr Status kOk = Status::kOk;
constexpr Status kInvalid = Status::kInvalid;
constexpr Status kUnknown = Status::kNotImplemented;

INSTANTIATE_TEST_SUITE_P(
    Commands, ParseLineTest,
    ::testing::Values(
        ParseCase{"GetPosShort", "p", kOk, "get_pos", '\0', ""},
        ParseCase{"GetPosLong", "\\get_pos", kOk, "get_pos", '\0', ""},
        ParseCase{"SetPosShort", "P 30 20", kOk, "set_pos", '\0', "30 20"},
        ParseCase{"SetPosLong", "\\set_pos 30.5 20.25", kOk, "set_pos", '\0', "30.5 20.25"},
        ParseCase{"SetPosAsRotctlSends", "P 30.000000 20.000000", kOk, "set_pos", '\0',
                  "30.000000 20.000000"},
        ParseCase{"StopShort", "S", kOk, "stop", '\0', ""},
        ParseCase{"StopLong", "\\stop", kOk, "stop", '\0', ""},
        ParseCase{"ParkShort", "K", kOk, "park", '\0', ""},
        ParseCase{"ParkLong", "\\park", kOk, "park", '\0', ""},
        ParseCase{"MoveShort", "M 8 50", kOk, "move", '\0', "8 50"},
        ParseCase{"MoveLong", "\\move 16 100", kOk, "move", '\0', "16 100"},
        ParseCase{"MoveKeyword", "M UP -1", kOk, "move", '\0', "UP -1"},
        ParseCase{"GetInfoShort", "_", kOk, "get_info", '\0', ""},
        ParseCase{"GetInfoLong", "\\get_info", kOk, "get_info", '\0', ""},
        ParseCase{"DumpState", "\\dump_state", kOk, "dump_state", '\0', ""},
        ParseCase{"QuitShort", "q", kOk, "quit", '\0', ""},
        ParseCase{"QuitLong", "\\quit", kOk, "quit", '\0', ""},
        ParseCase{"QuitCapital", "Q", kOk, "exit", '\0', ""},
        // Extended form: '+' separates records with newlines, other punctuation inline.
        ParseCase{"ExtendedPlus", "+p", kOk, "get_pos", '\n', ""},
        ParseCase{"ExtendedLong", "+\\set_pos 10 10", kOk, "set_pos", '\n', "10 10"},
        ParseCase{"ExtendedSemicolon", ";P 30 20", kOk, "set_pos", ';', "30 20"},
        ParseCase{"ExtendedPipe", "|_", kOk, "get_info", '|', ""},
        ParseCase{"ExtendedComma", ",S", kOk, "stop", ',', ""},
        // Blanks around and between words, a CR before the newline.
        ParseCase{"Blanks", " \tP  30\t 20 ", kOk, "set_pos", '\0', "30 20"},
        ParseCase{"CarriageReturn", "p\r", kOk, "get_pos", '\0', ""},
        ParseCase{"SignedNumbers", "P +30 -0", kOk, "set_pos", '\0', "+30 -0"},
        ParseCase{"Exponent", "P 3e1 2E1", kOk, "set_pos", '\0', "3e1 2E1"},
        // Refused by the parser, before anything runs.
        ParseCase{"SetPosMissingElevation", "P 30", kInvalid, "set_pos", '\0', "30"},
        ParseCase{"SetPosNoArguments", "P", kInvalid, "set_pos", '\0', ""},
        ParseCase{"SetPosExtraArgument", "P 30 20 40", kInvalid, "set_pos", '\0', "30 20 40"},
        ParseCase{"SetPosNotANumber", "P abc 2", kInvalid, "set_pos", '\0', "abc 2"},
        ParseCase{"SetPosTrailingJunk", "P 30.7 20.2x", kInvalid, "set_pos", '\0', "30.7 20.2x"},
        ParseCase{"SetPosNan", "P 30 nan", kInvalid, "set_pos", '\0', "30 nan"},
        ParseCase{"SetPosInfinity", "P inf 0", kInvalid, "set_pos", '\0', "inf 0"},
        ParseCase{"SetPosHuge", "P 1e400 0", kInvalid, "set_pos", '\0', "1e400 0"},
        ParseCase{"SetPosComma", "P 30,5 20", kInvalid, "set_pos", '\0', "30,5 20"},
        ParseCase{"GetPosWithArgument", "p extra", kInvalid, "get_pos", '\0', "extra"},
        ParseCase{"MoveBadDirection", "M 3 50", kInvalid, "move", '\0', "3 50"},
        ParseCase{"MoveTwoDirections", "M 10 50", kInvalid, "move", '\0', "10 50"},
        ParseCase{"MoveZeroDirection", "M 0 50", kInvalid, "move", '\0', "0 50"},
        ParseCase{"MoveLowerCaseKeyword", "M left 50", kInvalid, "move", '\0', "left 50"},
        ParseCase{"MoveSpeedTooHigh", "M 8 101", kInvalid, "move", '\0', "8 101"},
        ParseCase{"MoveSpeedTooLow", "M 8 -2", kInvalid, "move", '\0', "8 -2"},
        ParseCase{"MoveSpeedFraction", "M 8 50.5", kInvalid, "move", '\0', "8 50.5"},
        ParseCase{"MoveMissingSpeed", "M 8", kInvalid, "move", '\0', "8"},
        ParseCase{"ExtendedRefusal", "+P abc 2", kInvalid, "set_pos", '\n', "abc 2"},
        // No such command: every refusal is a number, never silence.
        ParseCase{"UnknownShort", "x", kUnknown, "", '\0', ""},
        ParseCase{"UnknownLong", "\\foo", kUnknown, "", '\0', ""},
        ParseCase{"TwoCommandsGlued", "pp", kUnknown, "", '\0', ""},
        ParseCase{"ShortNameWithoutBlank", "P30 20", kUnknown, "", '\0', ""},
        ParseCase{"LongNameWithoutBackslash", "get_pos", kUnknown, "", '\0', ""},
        ParseCase{"NotImplementedHere", "R 1", kUnknown, "", '\0', ""},
        ParseCase{"HelpIsNoSeparator", "?", kUnknown, "", '\0', ""},
        ParseCase{"LoneBackslash", "\\", kUnknown, "", '\0', ""},
        ParseCase{"ControlBytes", std::string("p\0", 2), kUnknown, "", '\0', ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ParseLineTest, BlankLinesAndCommentsAskForNothing) {
  for (const char* line : {"", " ", "\t", "\r", "+", "# a comment", "  #p"}) {
    EXPECT_TRUE(ParseLine(line).blank) << '"' << line << '"';
  }
}

TEST(ParseLineTest, LineLengthIsBoundedAt1024Bytes) {
  const std::string longest = "P 30 " + std::string(1024 - 5 - 2, '0') + "20";
  ASSERT_EQ(longest.size(), kMaxLineBytes);
  EXPECT_EQ(ParseLine(longest).status, Status::kOk);
  const Command tooLong = ParseLine(longest + "0");
  EXPECT_EQ(tooLong.status, Status::kProtocol);
  EXPECT_EQ(tooLong.spec, nullptr);
}

TEST(ParseLineTest, ReadsTheValues) {
  const Command set = ParseLine("P 30.4 -0.2");
  EXPECT_DOUBLE_EQ(set.azimuth, 30.4);
  EXPECT_DOUBLE_EQ(set.elevation, -0.2);
  struct {
    const char* line;
    int direction;
    int speed;
  } const moves[] = {
      {"M 2 1", kMoveUp, 1},          {"M 4 100", kMoveDown, 100},   {"M LEFT 0", kMoveLeft, 0},
      {"M RIGHT -1", kMoveRight, -1}, {"M CCW 5", kMoveLeft, 5},     {"M CW 5", kMoveRight, 5},
      {"M DOWN 7", kMoveDown, 7},     {"M +16 +50", kMoveRight, 50}, {"M 08 050", kMoveLeft, 50}};
  for (const auto& m : moves) {
    const Command move = ParseLine(m.line);
    EXPECT_EQ(move.status, Status::kOk) << m.line;
    EXPECT_EQ(move.direction, m.direction) << m.line;
    EXPECT_EQ(move.speed, m.speed) << m.line;
  }
}

TEST(ParseLineTest, NumbersIgnoreTheProcessLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale";
  }
  const Command set = ParseLine("P 30.5 20");
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(set.status, Status::kOk);
  EXPECT_DOUBLE_EQ(set.azimuth, 30.5);
  EXPECT_EQ(FormatAngle(30.5), "30.50");
}

TEST(CommandTableTest, ShortAndLongNamesAreUnique) {
  const auto table = CommandTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].longName, table[j].longName);
      if (table[i].shortName != '\0') {
        EXPECT_NE(table[i].shortName, table[j].shortName);
      }
    }
  }
}

// The response to a line, given what running it gave.
struct WriteCase {
  const char* name;
  std::string line;
  Reply reply;
  std::string response;
};

class WriteResponseTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteResponseTest, WritesWhatRotctldWrites) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(WriteResponse(ParseLine(c.line), c.reply), c.response);
}

Reply Position(double az, double el) {
  return {Status::kOk, {Value("Azimuth", FormatAngle(az)), Value("Elevation", FormatAngle(el))}};
}

const Reply kDone{};
const Reply kInfo{Status::kOk, {Value("Info", "QM-4")}};
const Reply kIoError{Status::kIo, {}};

INSTANTIATE_TEST_SUITE_P(
    Responses, WriteResponseTest,
    ::testing::Values(
        WriteCase{"GetPos", "p", Position(30, 20.5), "30.00\n20.50\n"},
        WriteCase{"GetPosNegative", "p", Position(-5, 0), "-5.00\n0.00\n"},
        WriteCase{"GetPosExtended", "+p", Position(90, 45),
                  "get_pos:\nAzimuth: 90.00\nElevation: 45.00\nRPRT 0\n"},
        WriteCase{"GetPosExtendedLong", "+\\get_pos", Position(90, 45),
                  "get_pos:\nAzimuth: 90.00\nElevation: 45.00\nRPRT 0\n"},
        WriteCase{"GetPosSemicolon", ";p", Position(90, 45),
                  "get_pos:;Azimuth: 90.00;Elevation: 45.00;RPRT 0\n"},
        WriteCase{"GetPosPipe", "|p", Position(2.5, 1),
                  "get_pos:|Azimuth: 2.50|Elevation: 1.00|RPRT 0\n"},
        WriteCase{"GetPosFailed", "p", kIoError, "RPRT -6\n"},
        WriteCase{"GetPosFailedExtended", "+p", kIoError, "get_pos:\nRPRT -6\n"},
        WriteCase{"SetPos", "P 30 20", kDone, "RPRT 0\n"},
        WriteCase{"SetPosExtended", "+P 90 45", kDone, "set_pos: 90 45\nRPRT 0\n"},
        WriteCase{"SetPosExtendedInline", "|\\set_pos 135 22.5", kDone,
                  "set_pos: 135 22.5|RPRT 0\n"},
        WriteCase{"SetPosRefused", "P 400 0", Reply{Status::kInvalid, {}}, "RPRT -1\n"},
        WriteCase{"Stop", "S", kDone, "RPRT 0\n"},
        WriteCase{"StopExtended", "+S", kDone, "stop:\nRPRT 0\n"},
        WriteCase{"StopInline", ",S", kDone, "stop:,RPRT 0\n"},
        WriteCase{"Park", "K", kDone, "RPRT 0\n"},
        WriteCase{"ParkRefused", ";K", Reply{Status::kNotAvailable, {}}, "park:;RPRT -11\n"},
        WriteCase{"Move", "M 8 50", kDone, "RPRT 0\n"},
        WriteCase{"MoveExtendedKeyword", "+M UP 20", kDone, "move: UP 20\nRPRT 0\n"},
        WriteCase{"GetInfo", "_", kInfo, "QM-4\n"},
        WriteCase{"GetInfoExtended", "+_", kInfo, "get_info:\nInfo: QM-4\nRPRT 0\n"},
        WriteCase{"GetInfoInline", ";_", kInfo, "get_info:;Info: QM-4;RPRT 0\n"},
        // The parser's refusals carry its status whatever the runner would say.
        WriteCase{"BadArgument", "P abc 2", Reply{Status::kInvalid, {}}, "RPRT -1\n"},
        WriteCase{"BadArgumentExtended", "+P abc 2", Reply{Status::kInvalid, {}},
                  "set_pos: abc 2\nRPRT -1\n"},
        WriteCase{"Unknown", "x", Reply{Status::kNotImplemented, {}}, "RPRT -4\n"},
        WriteCase{"UnknownExtended", "+x", Reply{Status::kNotImplemented, {}}, "RPRT -4\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

const RotatorRange kPanelRange{0, 360, 0, 360};

TEST(DumpStateTest, NormalFormIsWhatNetRotctlReads) {
  EXPECT_EQ(WriteResponse(ParseLine("\\dump_state"), DumpStateReply(kPanelRange)),
            "1\n2\nmin_az=0.000000\nmax_az=360.000000\nmin_el=0.000000\nmax_el=360.000000\n"
            "south_zero=0\nrot_type=AzEl\ndone\n");
}

TEST(DumpStateTest, ExtendedFormNamesEachValue) {
  EXPECT_EQ(WriteResponse(ParseLine(";\\dump_state"), DumpStateReply(kPanelRange)),
            "dump_state:;rotctld Protocol Ver: 1;Rotor Model: 2;Minimum Azimuth: 0.000000;"
            "Maximum Azimuth: 360.000000;Minimum Elevation: 0.000000;Maximum Elevation: "
            "360.000000;South Zero: 0;rot_type=AzEl;done;RPRT 0\n");
}

TEST(WriteStatusTest, IsOneRprtLine) {
  EXPECT_EQ(WriteStatus(Status::kOk), "RPRT 0\n");
  EXPECT_EQ(WriteStatus(Status::kProtocol), "RPRT -8\n");
  EXPECT_EQ(WriteStatus(Status::kRejected), "RPRT -9\n");
}

}  // namespace
}  // namespace quillon::remote
