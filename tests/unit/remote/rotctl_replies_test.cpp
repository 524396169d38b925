// What the protocol answers by itself: features the positioner lacks (as rotctld 4.5.4
// answers for a backend without them, here `rotctld -m 405`), the arithmetic commands
// (texts from `rotctld -m 1`), and the status and capability writers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "remote/rotctl_protocol.h"

namespace quillon::remote {
namespace {

using namespace std::string_literals;

// The whole response to a line whose every command is answered here.
std::string AnswerHere(const std::string& line) {
  // ReplyHere returns nothing for commands that need the panel. Such a command is reported as a
  // failure and skipped, and the rest of the line is still answered.
  std::string out;
  for (const Command& c : ParseCommands(line)) {
    const auto reply = ReplyHere(c);
    if (!reply) {
      ADD_FAILURE() << c.spec->longName << " needs the panel";
      continue;
    }
    out += WriteResponse(c, *reply);
  }
  return out;
}

struct HereCase {
  const char* name;
  // The line may hold several commands; the expected response is their answers joined in order.
  std::string line;
  std::string response;
};

void PrintTo(const HereCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyHereTest : public ::testing::TestWithParam<HereCase> {};

TEST_P(ReplyHereTest, AnswersAsRotctldDoes) {
  EXPECT_EQ(AnswerHere(GetParam().line), GetParam().response);
}

// Set commands for missing features answer -11, while their get counterparts answer -1 (invalid).
// A '?' argument lists names: with none to list, get writes an empty line and set adds "RPRT 0".
// send_cmd answers -6. In "Several", R, V ? and u a answer in turn "RPRT -11", an empty line with
// "RPRT 0", and "RPRT -1".
INSTANTIATE_TEST_SUITE_P(
    Lacking, ReplyHereTest,
    ::testing::Values(
        HereCase{"Reset", "R 1", "RPRT -11\n"},
        HereCase{"ResetExtended", "+R 1", "reset: 1\nRPRT -11\n"},
        HereCase{"ResetReadsALeadingNumber", "R 1.5", "RPRT -11\n"},
        HereCase{"ResetNotANumber", "+R x", "reset: x\nRPRT -1\n"},
        HereCase{"ResetByName", ";\\reset 1", "reset: 1;RPRT -11\n"},
        HereCase{"SetConf", "+C timeout 100", "set_conf: timeout 100\nRPRT -11\n"},
        HereCase{"SetConfEmptyValue", "C a \0"s, "RPRT -1\n"},
        HereCase{"SetConfList", "+C ?", "set_conf: ?\nRPRT -1\n"},
        HereCase{"SetLevel", "V SPEED 2", "RPRT -11\n"},
        HereCase{"SetLevelAnyName", "+V a x", "set_level: a x\nRPRT -11\n"},
        HereCase{"SetLevelQuestionWord", "+V ?x", "set_level: ?x\nRPRT -11\n"},
        HereCase{"GetLevel", "+v SPEED", "get_level: SPEED\nRPRT -1\n"},
        HereCase{"SetFunc", "U MGF 1", "RPRT -11\n"}, HereCase{"GetFunc", "u MGF", "RPRT -1\n"},
        HereCase{"SetParm", "+X a b", "set_parm: a b\nRPRT -1\n"},
        HereCase{"GetParm", "x a", "RPRT -1\n"},
        // No names to list: an empty line; a set command adds its status.
        HereCase{"ListLevelsToSet", "V ?", "\nRPRT 0\n"}, HereCase{"ListLevels", "v ?", "\n"},
        HereCase{"ListLevelsExtended", "+v ?", "get_level: ?\n\nRPRT 0\n"},
        HereCase{"ListInline", ";u ?", "get_func: ?;\nRPRT 0\n"},
        HereCase{"ListParmsToSet", "+X ?", "set_parm: ?\n\nRPRT 0\n"},
        // Raw bytes never reach the line: as rotctld answers for a rotator with no port.
        HereCase{"SendCmd", "w x", "RPRT -6\n"},
        HereCase{"SendCmdExtended", "+w  AT x", "send_cmd:  AT x\nRPRT -6\n"},
        HereCase{"Several", "R 1 V ? u a", "RPRT -11\n\nRPRT 0\nRPRT -1\n"}),
    [](const ::testing::TestParamInfo<HereCase>& info) { return info.param.name; });

// In the locator cases, a character count of 2 to 12 is accepted and 1 or 14 is refused; an odd
// count like 3 writes two characters. For dms2dec, magnitudes are used and flag 1 makes the result
// negative: 10 + 20/60 + 30.5/3600 = 10.341806. dec2dmmm's flag is added as seconds: 10 + 20.5/60
// + 1/3600 = 10.341944. dec2dms folds -907.6 by adding 1080 to give 172.4, which is 172°24'. Long
// path azimuth adds or subtracts 180 (30 to 210). Long path distance fits 40032 minus the
// distance: 1000 gives 39032, and 40033 gives -1.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, ReplyHereTest,
    ::testing::Values(
        HereCase{"Locator", "+L -170.0 -85.0 12",
                 "lonlat2loc: -170.0 -85.0 12\nLocator: AA55AA00AA00\nRPRT 0\n"},
        HereCase{"LocatorOddLength", "L 0 0 3", "JJ\n"},
        HereCase{"LocatorWraps", "L 181 0 2", "AJ\n"},
        HereCase{"LocatorEdge", "L 19.9999996 0 4", "KJ00\n"},
        HereCase{"LocatorTooShort", "L 0 0 1", "RPRT -1\n"},
        HereCase{"LocatorTooLong", "L 0 0 14", "RPRT -1\n"},
        HereCase{"LocatorNotANumber", "+L x 0 2", "lonlat2loc: x 0 2\nRPRT -1\n"},
        // Far below the range rotctld writes punctuation from before the alphabet.
        HereCase{"LocatorFarBelowTheRange", "L -1000 0 12", "=J'0*A'0*A'0\n"},
        HereCase{"LocatorOfNan", "L 0 nan 2", "JA\n"},
        HereCase{"Place", "l AA55AA00AA00", "-169.999983\n-84.999991\n"},
        HereCase{"PlaceAnyCase", "+l jo62QM",
                 "loc2lonlat: jo62QM\nLongitude: 13.375000\nLatitude: 52.520833\nRPRT 0\n"},
        HereCase{"PlaceOddLength", "l JO62qm12a", "13.345833\n52.510417\n"},
        HereCase{"PlaceSixPairsAtMost", "l JO62qm12ab1234", "13.341719\n52.508550\n"},
        HereCase{"PlaceBadLetter", "l SA", "RPRT -1\n"},
        HereCase{"PlaceBadDigit", "l JOA2", "RPRT -1\n"},
        HereCase{"DmsToDecimal", "+D 10 20 30.5 1",
                 "dms2dec: 10 20 30.5 1\nDec Degrees: -10.341806\nRPRT 0\n"},
        HereCase{"DmsSignFromFlagOnly", "D -10 -20 -30 0", "10.341667\n"},
        HereCase{"DmsNegativeZero", "D 0 0 0 1", "-0.000000\n"},
        HereCase{"DecimalToDms", "+d -10.3418",
                 "dec2dms: -10.3418\nDegrees: 10\nMinutes: 20\nSeconds: 30.480000\nS/W: 1\n"
                 "RPRT 0\n"},
        HereCase{"DecimalToDmsWraps", "d 181", "179\n0\n0.000000\n1\n"},
        HereCase{"DecimalToDmsMinus180", "d -180", "180\n0\n0.000000\n0\n"},
        HereCase{"DecimalToDmsRounding", "d -907.6", "172\n24\n0.000000\n0\n"},
        HereCase{"DecimalToDmsHuge", "d 1e17", "84\n0\n0.000000\n1\n"},
        HereCase{"DmmmTakesItsFlagAsSeconds", "E 10 20.5 1", "10.341944\n"},
        HereCase{"DmmmNeverNegative", "E -10 20.5 0", "10.341667\n"},
        HereCase{"DecimalToDmmm", "+e -0.5",
                 "dec2dmmm: -0.5\nDegrees: 0\nDec Minutes: 30.000000\nS/W: 1\nRPRT 0\n"},
        HereCase{"Qrb", "+B 10 50 -75 40",
                 "qrb: 10 50 -75 40\nQRB Distance: 6408.945789\nQRB Azimuth: 295.000000\n"
                 "RPRT 0\n"},
        HereCase{"QrbTiny", "B 0 0 0 0.000002", "0.000000\n0.000000\n"},
        HereCase{"QrbShort", "B 0 0 0 0.000003", "0.000329\n0.000000\n"},
        HereCase{"QrbNearlyAntipodal", "B 0 0 179.92 0", "20016.000000\n0.000000\n"},
        HereCase{"QrbAlmostAntipodal", "B 0 0 179.9 0", "20004.880000\n90.000000\n"},
        HereCase{"QrbOutOfRange", "B 0 91 0 0", "RPRT -1\n"},
        HereCase{"QrbOfNanAsRotctld", "B nan 0 0 0", "nan\nnan\n"},
        HereCase{"DmsOfNanAsRotctld", "d nan", "-2147483648\n-2147483648\nnan\n0\n"},
        HereCase{"DmsOfIntMinAsRotctld", "D -2147483648 0 0 0", "-2147483648.000000\n"},
        HereCase{"LongPathAzimuthOfNan", "A nan", "RPRT -1\n"},
        HereCase{"LongPathAzimuth", "+A 30", "a_sp2a_lp: 30\nLong Path Deg: 210.000000\nRPRT 0\n"},
        HereCase{"LongPathAzimuthBack", "A 200", "20.000000\n"},
        HereCase{"LongPathAzimuthRange", "A 361", "RPRT -1\n"},
        HereCase{"LongPathDistance", "a 1000", "39032.000000\n"},
        HereCase{"LongPathDistanceUnchecked", "a 40033", "-1.000000\n"},
        HereCase{"NumbersReadAsSscanfReadsThem", "A 30x", "210.000000\n"},
        HereCase{"QuestionMarkEndsArguments", "+D ?", "dms2dec: ?\nRPRT -1\n"}),
    [](const ::testing::TestParamInfo<HereCase>& info) { return info.param.name; });

// Every verb the panel must run gets no reply here, so the caller knows to pass it on.
TEST(ReplyHereTest, LeavesThePanelsCommandsToThePanel) {
  for (const char* line :
       {"p", "P 1 2", "S", "K", "M 8 5", "_", "\\dump_state", "s", "1", "\\pause 1", "q"}) {
    EXPECT_FALSE(ReplyHere(ParseLine(line)).has_value()) << line;
  }
  // Unless the parser refused it already.
  const auto refused = ReplyHere(ParseLine("P 10x 20"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, Status::kInvalid);
}

TEST(ReplyHereTest, HelpIsRotctldsTextAlone) {
  // The first '?' is a form mark and the second, following a mark, asks for help. Help writes its
  // text alone with no echo and no status, so only its size, first line, one entry and last line
  // are compared.
  const std::string help = AnswerHere("??");
  EXPECT_EQ(help.size(), 1181u);
  EXPECT_EQ(help.rfind("Commands (some may not be available for this rotator):\n", 0), 0u);
  EXPECT_NE(help.find("\n?: dump_state  ()\n"), std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 17), "end of the line.\n");
}

// get_status, normal and extended, for what each axis does.
struct StatusCase {
  const char* name;
  StatusFlags flags;
  std::string flagText;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class GetStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(GetStatusTest, NamesTheMotionAsRotctldNamesIt) {
  // The same reply is written in both forms. The flag text repeats its words twice, each followed
  // by a blank, and the extended form places that text after "Status flags: ".
  const Reply reply = GetStatusReply(GetParam().flags);
  const std::string text = GetParam().flagText;
  EXPECT_EQ(WriteResponse(ParseLine("s"), reply), text + "\n");
  EXPECT_EQ(WriteResponse(ParseLine(";s"), reply),
            "get_status:;Status flags: " + text + ";RPRT 0\n");
}

// Per the cases, the first field says whether the axis moves and the second gives the clockwise
// direction. A still axis writes nothing whatever its direction.
constexpr AxisMotion kStill{};
constexpr AxisMotion kClockwise{true, true};
constexpr AxisMotion kCounterClockwise{true, false};

// Pan clockwise reads as right and tilt clockwise as up. When both axes move, the azimuth words
// come before the elevation words within each repetition.
INSTANTIATE_TEST_SUITE_P(
    Motions, GetStatusTest,
    ::testing::Values(StatusCase{"Still", {kStill, kStill}, ""},
                      StatusCase{"PanClockwiseIsRight",
                                 {kClockwise, kStill},
                                 "MOVING MOVING_AZ MOVING_RIGHT MOVING MOVING_AZ MOVING_RIGHT "},
                      StatusCase{"PanCounterClockwiseIsLeft",
                                 {kCounterClockwise, kStill},
                                 "MOVING MOVING_AZ MOVING_LEFT MOVING MOVING_AZ MOVING_LEFT "},
                      StatusCase{"TiltClockwiseIsUp",
                                 {kStill, kClockwise},
                                 "MOVING MOVING_EL MOVING_UP MOVING MOVING_EL MOVING_UP "},
                      StatusCase{"TiltCounterClockwiseIsDown",
                                 {kStill, kCounterClockwise},
                                 "MOVING MOVING_EL MOVING_DOWN MOVING MOVING_EL MOVING_DOWN "},
                      StatusCase{"Both",
                                 {kCounterClockwise, kClockwise},
                                 "MOVING MOVING_AZ MOVING_LEFT MOVING_EL MOVING_UP "
                                 "MOVING MOVING_AZ MOVING_LEFT MOVING_EL MOVING_UP "},
                      StatusCase{
                          "DirectionOfAStillAxisIsIgnored", {AxisMotion{false, true}, kStill}, ""}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

class DumpCapsTest : public ::testing::Test {
 protected:
  // canPark starts false; a test may change caps before calling Normal, since the reply is built
  // anew on each call.
  CapsInfo caps{"QM-4 pan/tilt positioner", "Quillon", "1.0.0.1", "MIT", {0, 360, 0, 360}, false};
  std::string Normal() { return WriteResponse(ParseLine("1"), DumpCapsReply(caps)); }
};

TEST_F(DumpCapsTest, IsOneBlockEndedByItsStatusInBothForms) {
  const std::string normal = Normal();
  EXPECT_EQ(normal.rfind("Caps dump for model:\t2\nModel name:\t\tQM-4 pan/tilt positioner\n"
                         "Mfg name:\t\tQuillon\nBackend version:\t1.0.0.1\n",
                         0),
            0u);
  // The caps block ends with a blank line and the warnings count, and then the status line
  // follows.
  const std::string end = "\n\nOverall backend warnings: 0\nRPRT 0\n";
  EXPECT_EQ(normal.substr(normal.size() - end.size()), end);
  // The last 7 bytes are "RPRT 0\n". What remains is the block, which the extended form writes
  // after "dump_caps:;" with no separator before its status.
  const std::string block = normal.substr(0, normal.size() - 7);
  EXPECT_EQ(WriteResponse(ParseLine(";1"), DumpCapsReply(caps)),
            "dump_caps:;" + block + "RPRT 0\n");
}

TEST_F(DumpCapsTest, TellsWhatThisPositionerCanDo) {
  const std::string normal = Normal();
  for (const char* line :
       {"\nMin Azimuth:\t\t0.00\nMax Azimuth:\t\t360.00\nMin Elevation:\t\t0.00\n"
        "Max Elevation:\t\t360.00\n",
        "\nCan set Position:\tY\nCan get Position:\tY\nCan Stop:\t\tY\nCan Park:\t\tN\n"
        "Can Reset:\t\tN\nCan Move:\t\tY\nCan get Info:\t\tY\nCan get Status:\t\tY\n",
        "\nCan set Conf:\t\tN\n", "\nCan set Level:\tN\n", "\nGet level: \n",
        "\nStatus flags: MOVING MOVING_AZ MOVING_LEFT MOVING_RIGHT MOVING_EL MOVING_UP "
        "MOVING_DOWN MOVING "}) {
    EXPECT_NE(normal.find(line), std::string::npos) << line;
  }
  // Setting canPark changes only what dump_caps reports; here it turns the "Can Park" line to Y.
  caps.canPark = true;
  EXPECT_NE(Normal().find("\nCan Park:\t\tY\n"), std::string::npos);
}

}  // namespace
}  // namespace quillon::remote
