// The qm4-sim command line and its standard-input commands, without a terminal.
#include "sim/sim_cli.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm4sim {
namespace {

// name becomes the test name through the lambda at the end of the instantiation, and check runs
// its expectations on the parsed settings.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const CliSettings&)> check;
};

class CommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineTest, ValidArguments_Understood) {
  CliSettings settings;
  std::string error;
  // The parser's message is printed when a valid argument list is refused.
  ASSERT_TRUE(ParseCommandLine(GetParam().args, &settings, &error)) << error;
  GetParam().check(settings);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        ArgsCase{"NoneGivesDefaults",
                 {},
                 [](const CliSettings& s) {
                   // The defaults are nodes 1 and 2, both axes at 180 degrees, limit fields
                   // 25,990,25,990, echo on and no link. closeAfterBytes and cutReplyAfter are -1,
                   // the value that "close-after off" also sets.
                   EXPECT_EQ(s.options.axes[0].node, 1);
                   EXPECT_EQ(s.options.axes[1].node, 2);
                   EXPECT_EQ(s.options.axes[0].initialDegrees, 180.0);
                   EXPECT_EQ(s.options.axes[1].initialDegrees, 180.0);
                   EXPECT_EQ(s.options.axes[1].fields, (std::array<int, 4>{25, 990, 25, 990}));
                   EXPECT_TRUE(s.options.echo);
                   EXPECT_TRUE(s.options.linkPath.empty());
                   EXPECT_FALSE(s.options.overtravel);
                   EXPECT_FALSE(s.options.traceExchanges);
                   EXPECT_EQ(s.options.latencyMs, 0);
                   EXPECT_EQ(s.faults.closeAfterBytes, -1);
                   EXPECT_EQ(s.faults.cutReplyAfter, -1);
                   EXPECT_FALSE(s.help);
                 }},
        ArgsCase{"Nodes",
                 {"--node-pan", "5", "--node-tilt", "32"},
                 [](const CliSettings& s) {
                   EXPECT_EQ(s.options.axes[0].node, 5);
                   EXPECT_EQ(s.options.axes[1].node, 32);
                 }},
        ArgsCase{"Limits",
                 {"--limits-pan", "025,990,030,980", "--limits-tilt", "990,25,0,999"},
                 [](const CliSettings& s) {
                   // Limit fields are taken in any order, including a first field larger than the
                   // second and the full range 0 to 999.
                   EXPECT_EQ(s.options.axes[0].fields, (std::array<int, 4>{25, 990, 30, 980}));
                   EXPECT_EQ(s.options.axes[1].fields, (std::array<int, 4>{990, 25, 0, 999}));
                 }},
        ArgsCase{"Positions",
                 {"--pan-deg", "12.5", "--tilt-deg", "-3"},
                 [](const CliSettings& s) {
                   EXPECT_EQ(s.options.axes[0].initialDegrees, 12.5);
                   EXPECT_EQ(s.options.axes[1].initialDegrees, -3.0);
                 }},
        ArgsCase{"LineOptions",
                 {"--no-echo", "--pace-baud", "9600", "--latency-ms", "16", "--verbose"},
                 [](const CliSettings& s) {
                   EXPECT_FALSE(s.options.echo);
                   EXPECT_EQ(s.options.paceBaud, 9600u);
                   EXPECT_EQ(s.options.latencyMs, 16);
                   EXPECT_TRUE(s.options.traceExchanges);
                 }},
        ArgsCase{"Faults",
                 {"--fault", "wrong-echo", "--fault", "missing-comma", "--slow-ms", "20",
                  "--close-after", "7", "--garbage", "3", "--fault-node", "2"},
                 [](const CliSettings& s) {
                   EXPECT_TRUE(s.faults.wrongEcho);
                   EXPECT_TRUE(s.faults.missingComma);
                   EXPECT_FALSE(s.faults.noEcho);
                   EXPECT_EQ(s.faults.slowMs, 20);
                   EXPECT_EQ(s.faults.closeAfterBytes, 7);
                   EXPECT_EQ(s.faults.garbageBytes, 3);
                   EXPECT_EQ(s.faults.faultNode, 2);
                 }},
        ArgsCase{"NewFaults",
                 {"--late-reply-ms", "2500", "--feedback-count", " 12", "--field-fault", "2:minus",
                  "--field-fault", "4:letter", "--unprompted-ms", "30", "--cut-reply", "2",
                  "--fault", "wrong-echo-once"},
                 [](const CliSettings& s) {
                   EXPECT_EQ(s.faults.lateReplyMs, 2500);
                   // The feedback count is kept as text with its leading space. Field numbers are
                   // 1-based, so "2:minus" sets index 1 and "4:letter" sets index 3.
                   EXPECT_EQ(s.faults.feedbackCount, " 12");
                   EXPECT_EQ(s.faults.fieldFaults,
                             (std::array<FieldFault, 4>{FieldFault::kNone, FieldFault::kMinus,
                                                        FieldFault::kNone, FieldFault::kLetter}));
                   EXPECT_EQ(s.faults.unpromptedMs, 30);
                   EXPECT_EQ(s.faults.cutReplyAfter, 2);
                   EXPECT_TRUE(s.faults.wrongEchoOnce);
                 }},
        ArgsCase{"LinkAndOvertravel",
                 {"--link", "/tmp/ttyQM4", "--overtravel"},
                 [](const CliSettings& s) {
                   EXPECT_EQ(s.options.linkPath, "/tmp/ttyQM4");
                   EXPECT_TRUE(s.options.overtravel);
                 }},
        ArgsCase{"Help", {"--help"}, [](const CliSettings& s) { EXPECT_TRUE(s.help); }}),
    [](const auto& info) { return std::string(info.param.name); });

class BadCommandLineTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLineTest, InvalidArguments_RefusedWithMessage) {
  CliSettings settings;
  std::string error;
  EXPECT_FALSE(ParseCommandLine(GetParam(), &settings, &error));
  EXPECT_FALSE(error.empty());
}

// Among these: an option with no value; node 33, one past the 0..32 range; tilt node 1, which
// collides with the default pan node; the same node given for both axes; three or five limit
// fields instead of four; a limit of 1000; and option names without both dashes.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLineTest,
    ::testing::Values(
        std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--node-pan"},
        std::vector<std::string>{"--node-pan", "33"}, std::vector<std::string>{"--node-tilt", "x"},
        std::vector<std::string>{"--node-tilt", "1"},
        std::vector<std::string>{"--node-pan", "7", "--node-tilt", "7"},
        std::vector<std::string>{"--limits-pan", "1,2,3"},
        std::vector<std::string>{"--limits-pan", "1,2,3,4,5"},
        std::vector<std::string>{"--limits-tilt", "1,2,3,1000"},
        std::vector<std::string>{"--pan-deg", "1.5x"},
        std::vector<std::string>{"--tilt-deg", "inf"}, std::vector<std::string>{"--fault", "loud"},
        std::vector<std::string>{"--pace-baud", "-1"},
        std::vector<std::string>{"--latency-ms", "1001"}, std::vector<std::string>{"--link", ""},
        std::vector<std::string>{"slow-ms"}, std::vector<std::string>{"-slow-ms", "2"}));

// One table of values fed to both parsers: the option --NAME VALUE and the command
// NAME VALUE must take or refuse the same values, for the same reason.
struct ParityCase {
  const char* option;   // without "--"
  const char* command;  // the command up to its value
  std::string value;
  bool taken;
  const char* suffix = "";  // what the command takes after the value
};

class ParityTest : public ::testing::TestWithParam<ParityCase> {
 protected:
  // sim_ is declared before context_ so that it is constructed before context_ is built on it.
  Positioner sim_;
  CommandContext context_{sim_, {1, 2}};
};

// The reason after the last ": " of a message.
std::string Reason(const std::string& message) {
  // Takes the text after the last ": ". For example, "refused: set 33 0: node: out of range 0..32"
  // gives "out of range 0..32", so an option error and a command error can match even though their
  // prefixes differ.
  const std::size_t colon = message.rfind(": ");
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

TEST_P(ParityTest, OptionAndCommand_SameVerdict) {
  const ParityCase& c = GetParam();
  CliSettings settings;
  std::string optionError;
  const bool optionTook =
      ParseCommandLine({std::string("--") + c.option, c.value}, &settings, &optionError);
  std::string answer;
  const CommandResult result =
      RunCommand(std::string(c.command) + " " + c.value + c.suffix, context_, &answer);
  EXPECT_EQ(optionTook, c.taken) << optionError;
  EXPECT_EQ(result == CommandResult::kDone, c.taken) << answer;
  if (!c.taken) {
    EXPECT_EQ(answer.rfind("refused: ", 0), 0u) << answer;
    // A refusal must give the same reason, and a non-empty one, from both parsers.
    EXPECT_EQ(Reason(answer), Reason(optionError));
    EXPECT_FALSE(Reason(answer).empty());
  }
}

// Bounds being checked: slow-ms 0..60000 with no exponent and no surrounding spaces; late-reply-ms
// refuses a value too large for an int; garbage goes up to 4096; cut-reply and fault-node go up to
// 32; close-after and cut-reply also take "off". feedback-count takes an empty value or exactly
// three bytes, and refuses two bytes, four bytes or an embedded NUL. Degrees from -360 to 720 are
// taken; non-finite values and a comma decimal are refused.
INSTANTIATE_TEST_SUITE_P(
    Values, ParityTest,
    ::testing::Values(
        ParityCase{"slow-ms", "slow-ms", "0", true},
        ParityCase{"slow-ms", "slow-ms", "60000", true},
        ParityCase{"slow-ms", "slow-ms", "60001", false},
        ParityCase{"slow-ms", "slow-ms", "-1", false},
        ParityCase{"slow-ms", "slow-ms", "2e3", false}, ParityCase{"slow-ms", "slow-ms", "", false},
        ParityCase{"slow-ms", "slow-ms", " 20", false},
        ParityCase{"slow-ms", "slow-ms", "20 ", false},
        ParityCase{"late-reply-ms", "late-reply-ms", "2500", true},
        ParityCase{"late-reply-ms", "late-reply-ms", "99999999999", false},
        ParityCase{"unprompted-ms", "unprompted-ms", "30", true},
        ParityCase{"unprompted-ms", "unprompted-ms", "nan", false},
        ParityCase{"garbage", "garbage", "4096", true},
        ParityCase{"garbage", "garbage", "4097", false},
        ParityCase{"close-after", "close-after", "0", true},
        ParityCase{"close-after", "close-after", "off", true},
        ParityCase{"close-after", "close-after", "-1", false},
        ParityCase{"cut-reply", "cut-reply", "32", true},
        ParityCase{"cut-reply", "cut-reply", "33", false},
        ParityCase{"cut-reply", "cut-reply", "off", true},
        ParityCase{"fault-node", "fault-node", "32", true},
        ParityCase{"fault-node", "fault-node", "33", false},
        ParityCase{"fault-node", "fault-node", "0x1", false},
        ParityCase{"feedback-count", "feedback-count", " 12", true},
        ParityCase{"feedback-count", "feedback-count", "+99", true},
        ParityCase{"feedback-count", "feedback-count", "abc", true},
        ParityCase{"feedback-count", "feedback-count", "-03", true},
        ParityCase{"feedback-count", "feedback-count", "\xff\t\x01", true},
        ParityCase{"feedback-count", "feedback-count", "", true},
        ParityCase{"feedback-count", "feedback-count", "12", false},
        ParityCase{"feedback-count", "feedback-count", "1234", false},
        ParityCase{"feedback-count", "feedback-count",
                   std::string("1\0"
                               "2",
                               3),
                   false},
        ParityCase{"field-fault", "field-fault", "1:space", true},
        ParityCase{"field-fault", "field-fault", "4:none", true},
        ParityCase{"field-fault", "field-fault", "0:minus", false},
        ParityCase{"field-fault", "field-fault", "5:letter", false},
        ParityCase{"field-fault", "field-fault", "2:plus", false},
        ParityCase{"field-fault", "field-fault", "2", false},
        ParityCase{"fault", "fault", "wrong-echo-once", true, " on"},
        ParityCase{"fault", "fault", "loud", false, " on"},
        ParityCase{"pan-deg", "set 1", "12.5", true}, ParityCase{"pan-deg", "set 1", "-360", true},
        ParityCase{"pan-deg", "set 1", "720", true}, ParityCase{"pan-deg", "set 1", "720.5", false},
        ParityCase{"pan-deg", "set 1", "-1e9", false}, ParityCase{"pan-deg", "set 1", "nan", false},
        ParityCase{"pan-deg", "set 1", "inf", false},
        ParityCase{"pan-deg", "set 1", "-infinity", false},
        ParityCase{"pan-deg", "set 1", "1e999", false},
        ParityCase{"pan-deg", "set 1", "12,5", false}, ParityCase{"tilt-deg", "set 2", "0", true}));

TEST(FaultNames, EveryName_SwitchesItsOwnFaultOnly) {
  // Pairs each switch name with a pointer to its flag, so the loop can check that setting one name
  // turns on that flag and no other.
  const std::vector<std::pair<std::string, bool Faults::*>> names = {
      {"no-echo", &Faults::noEcho},
      {"wrong-echo", &Faults::wrongEcho},
      {"wrong-echo-once", &Faults::wrongEchoOnce},
      {"silent", &Faults::silent},
      {"silent-feedback", &Faults::silentFeedback},
      {"short-reply", &Faults::shortReply},
      {"long-reply", &Faults::longReply},
      {"non-digit-field", &Faults::nonDigitField},
      {"missing-comma", &Faults::missingComma}};
  for (const auto& [name, member] : names) {
    Faults faults;
    ASSERT_TRUE(SetNamedFault(faults, name, true)) << name;
    for (const auto& [other, otherMember] : names) {
      // .* reads the flag through the member pointer; only the flag of the name just set may be
      // true.
      EXPECT_EQ(faults.*otherMember, other == name) << name << " vs " << other;
    }
    ASSERT_TRUE(SetNamedFault(faults, name, false));
    EXPECT_FALSE(faults.*member) << name;
  }
  Faults faults;
  // slow-ms takes a value and is not a switch, so it is refused by name.
  EXPECT_FALSE(SetNamedFault(faults, "slow-ms", true));
}

class CommandTest : public ::testing::Test {
 protected:
  // Each call replaces out_ with the new answer, as the loops below rely on.
  CommandResult Run(std::string_view line) { return RunCommand(line, context_, &out_); }

  Positioner sim_;
  CommandContext context_{sim_, {1, 2}};
  std::string out_;
};

TEST_F(CommandTest, FaultSwitches_OnAndOffWithAnAnswer) {
  EXPECT_EQ(Run("fault silent-feedback on"), CommandResult::kDone);
  EXPECT_EQ(out_, "ok: fault silent-feedback on");
  EXPECT_TRUE(sim_.faults().silentFeedback);
  EXPECT_EQ(Run("fault silent-feedback off"), CommandResult::kDone);
  EXPECT_FALSE(sim_.faults().silentFeedback);
}

TEST_F(CommandTest, FaultValues_SetAndAnswered) {
  for (const char* line :
       {"slow-ms 25", "garbage 4", "close-after 9", "fault-node 2", "late-reply-ms 3",
        "unprompted-ms 40", "cut-reply 5", "feedback-count  12", "field-fault 3:space"}) {
    EXPECT_EQ(Run(line), CommandResult::kDone) << line << ": " << out_;
    EXPECT_EQ(out_, std::string("ok: ") + line);
  }
  const Faults faults = sim_.faults();
  EXPECT_EQ(faults.slowMs, 25);
  EXPECT_EQ(faults.garbageBytes, 4);
  EXPECT_EQ(faults.closeAfterBytes, 9);
  EXPECT_EQ(faults.faultNode, 2);
  EXPECT_EQ(faults.lateReplyMs, 3);
  EXPECT_EQ(faults.unpromptedMs, 40);
  EXPECT_EQ(faults.cutReplyAfter, 5);
  EXPECT_EQ(faults.feedbackCount, " 12");
  EXPECT_EQ(faults.fieldFaults[2], FieldFault::kLeadingSpace);

  // feedback-count with no value clears the count, and "close-after off" restores -1.
  EXPECT_EQ(Run("feedback-count"), CommandResult::kDone);
  EXPECT_EQ(Run("close-after off"), CommandResult::kDone);
  EXPECT_EQ(sim_.faults().feedbackCount, "");
  EXPECT_EQ(sim_.faults().closeAfterBytes, -1);
}

TEST_F(CommandTest, SetAndWhere_ReportBothAxes) {
  EXPECT_EQ(Run("set 2 90"), CommandResult::kDone);
  EXPECT_EQ(out_, "ok: set 2 90");
  EXPECT_EQ(Run("where"), CommandResult::kDone);
  // 180 degrees reads as count 508 and 90 degrees as count 266, the same numbers the program test
  // sees on the line.
  EXPECT_EQ(out_,
            "axis node=1 deg=180.00 count=508 moving=0\n"
            "axis node=2 deg=90.00 count=266 moving=0");
}

TEST_F(CommandTest, SetOnNodeWithoutController_SaysSo) {
  EXPECT_EQ(Run("set 5 90"), CommandResult::kError);
  EXPECT_EQ(out_, "refused: set 5 90: no controller has node 5");
  // A refused set leaves the axis where it was.
  EXPECT_EQ(sim_.AxisDegrees(1), 180.0);
}

TEST_F(CommandTest, CloseAndUnplugOfAClosedLine_SayNothingWasOpen) {
  // A fresh Positioner starts with no line open.
  EXPECT_EQ(Run("close"), CommandResult::kDone);
  EXPECT_EQ(out_, "nothing to close: the line is already closed");
  EXPECT_EQ(Run("unplug"), CommandResult::kDone);
  EXPECT_EQ(out_, "unplugged: the line was already closed");
}

TEST_F(CommandTest, CloseUnplugAndPlug_SayWhatTheyDid) {
  ASSERT_EQ(Run("plug"), CommandResult::kDone);
  const std::string device = sim_.DevicePath();
  // plug answers with the same "device: PATH" line the program prints at start. A second plug
  // while the line is open is refused.
  EXPECT_EQ(out_, "device: " + device);
  EXPECT_EQ(Run("plug"), CommandResult::kError);
  EXPECT_EQ(out_.rfind("refused: plug: ", 0), 0u) << out_;
  EXPECT_EQ(Run("close"), CommandResult::kDone);
  EXPECT_EQ(out_, "closed " + device);
  ASSERT_EQ(Run("plug"), CommandResult::kDone);
  // Each plug opens a device of its own, and unplug reports the path currently open.
  const std::string second = sim_.DevicePath();
  EXPECT_EQ(Run("unplug"), CommandResult::kDone);
  EXPECT_EQ(out_, "unplugged " + second);
  EXPECT_FALSE(sim_.LineOpen());
}

TEST_F(CommandTest, QuitAndBlankLine) {
  EXPECT_EQ(Run("quit"), CommandResult::kQuit);
  // A line of blanks is accepted and answers nothing.
  EXPECT_EQ(Run("   "), CommandResult::kDone);
  EXPECT_EQ(out_, "");
}

struct BadCommand {
  const char* line;
  const char* reason;
};

class BadCommandTest : public CommandTest, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(BadCommandTest, Refused_WithLineAndReason) {
  EXPECT_EQ(Run(GetParam().line), CommandResult::kError);
  EXPECT_EQ(out_, std::string("refused: ") + GetParam().line + ": " + GetParam().reason);
  // A refused "fault silent maybe" must not switch the fault on.
  EXPECT_FALSE(sim_.faults().silent);
}

// The reasons come after the echoed line. "slow" is unknown because the whole command name must
// match, and "set 33 0" names the argument ("node: ") before the range.
INSTANTIATE_TEST_SUITE_P(Lines, BadCommandTest,
                         ::testing::Values(BadCommand{"dance", "unknown command"},
                                           BadCommand{"slow 20", "unknown command"},
                                           BadCommand{"fault silent maybe", "neither on nor off"},
                                           BadCommand{"fault silent", "takes NAME on|off"},
                                           BadCommand{"slow-ms", "not a whole number"},
                                           BadCommand{"slow-ms fast", "not a whole number"},
                                           BadCommand{"fault-node -1", "out of range 0..32"},
                                           BadCommand{"set 1", "takes NODE DEGREES"},
                                           BadCommand{"set 33 0", "node: out of range 0..32"},
                                           BadCommand{"set 1 nan", "degrees: not a finite number"},
                                           BadCommand{"echo loud", "neither on nor off"},
                                           BadCommand{"where now", "takes no value"},
                                           BadCommand{"quit now", "takes no value"}));

TEST(LogLines, FramesEventsAndBrokenFramesMarked) {
  EXPECT_EQ(FrameLogLine({"As128", 1}), "frame: As128 node=1");
  // A frame without an address has node -1; a defect adds broken= with its name.
  EXPECT_EQ(FrameLogLine({"s128", -1, FrameDefect::kNoAddress}),
            "frame: s128 node=-1 broken=no-address");
  EXPECT_EQ(FrameLogLine({"A>04", 1, FrameDefect::kCutShort}),
            "frame: A>04 node=1 broken=cut-short");
  EXPECT_EQ(FrameLogLine({"Ax", 1, FrameDefect::kUnknownCommand}),
            "frame: Ax node=1 broken=unknown-command");
  EXPECT_EQ(FrameLogLine({"A>0x", 1, FrameDefect::kNotADigit}),
            "frame: A>0x node=1 broken=not-a-digit");
  // Control bytes, bytes at or above 0x80 and the backslash itself are written as \x with two
  // uppercase hex digits, so the log line can always be read back the same way.
  EXPECT_EQ(FrameLogLine({std::string("\r\x00\xff\\", 4), -1}),
            "frame: \\x0D\\x00\\xFF\\x5C node=-1");
  // Events are logged with the name of their kind as the prefix, followed by the bytes and the
  // node.
  EXPECT_EQ(EventLogLine({EventKind::kEcho, "A", 1}), "echo: A node=1");
  EXPECT_EQ(EventLogLine({EventKind::kReply, "S508", 2}), "reply: S508 node=2");
  EXPECT_EQ(EventLogLine({EventKind::kUnprompted, "#", 1}), "unprompted: # node=1");
}

}  // namespace
}  // namespace qm4sim
