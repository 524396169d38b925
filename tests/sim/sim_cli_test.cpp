// The qm4-sim command line and its standard-input commands, without a terminal.
#include "sim/sim_cli.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm4sim {
namespace {

struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const CliSettings&)> check;
};

class CommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineTest, ValidArguments_Understood) {
  CliSettings settings;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(GetParam().args, &settings, &error)) << error;
  GetParam().check(settings);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        ArgsCase{"NoneGivesDefaults",
                 {},
                 [](const CliSettings& s) {
                   EXPECT_EQ(s.options.axes[0].node, 1);
                   EXPECT_EQ(s.options.axes[1].node, 2);
                   EXPECT_EQ(s.options.axes[1].fields, (std::array<int, 4>{25, 990, 25, 990}));
                   EXPECT_TRUE(s.options.echo);
                   EXPECT_TRUE(s.options.linkPath.empty());
                   EXPECT_FALSE(s.options.overtravel);
                   EXPECT_EQ(s.faults.closeAfterBytes, -1);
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
                   EXPECT_EQ(s.options.axes[0].fields, (std::array<int, 4>{25, 990, 30, 980}));
                   EXPECT_EQ(s.options.axes[1].fields, (std::array<int, 4>{990, 25, 0, 999}));
                 }},
        ArgsCase{"Positions",
                 {"--pan-deg", "12.5", "--tilt-deg", "-3"},
                 [](const CliSettings& s) {
                   EXPECT_EQ(s.options.axes[0].initialDegrees, 12.5);
                   EXPECT_EQ(s.options.axes[1].initialDegrees, -3.0);
                 }},
        ArgsCase{"EchoAndPace",
                 {"--no-echo", "--pace-baud", "9600"},
                 [](const CliSettings& s) {
                   EXPECT_FALSE(s.options.echo);
                   EXPECT_EQ(s.options.paceBaud, 9600u);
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

INSTANTIATE_TEST_SUITE_P(Options, BadCommandLineTest,
                         ::testing::Values(std::vector<std::string>{"--bogus"},
                                           std::vector<std::string>{"--node-pan"},
                                           std::vector<std::string>{"--node-pan", "33"},
                                           std::vector<std::string>{"--node-tilt", "x"},
                                           std::vector<std::string>{"--limits-pan", "1,2,3"},
                                           std::vector<std::string>{"--limits-pan", "1,2,3,4,5"},
                                           std::vector<std::string>{"--limits-tilt", "1,2,3,1000"},
                                           std::vector<std::string>{"--pan-deg", "1.5x"},
                                           std::vector<std::string>{"--fault", "loud"},
                                           std::vector<std::string>{"--pace-baud", "-1"},
                                           std::vector<std::string>{"--link", ""}));

TEST(FaultNames, EveryName_SwitchesItsOwnFaultOnly) {
  const std::vector<std::pair<std::string, bool Faults::*>> names = {
      {"no-echo", &Faults::noEcho},
      {"wrong-echo", &Faults::wrongEcho},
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
      EXPECT_EQ(faults.*otherMember, other == name) << name << " vs " << other;
    }
    ASSERT_TRUE(SetNamedFault(faults, name, false));
    EXPECT_FALSE(faults.*member) << name;
  }
  Faults faults;
  EXPECT_FALSE(SetNamedFault(faults, "slow", true));
}

class CommandTest : public ::testing::Test {
 protected:
  CommandResult Run(std::string_view line) { return RunCommand(line, context_, &out_); }

  Positioner sim_;
  CommandContext context_{sim_, {1, 2}};
  std::string out_;
};

TEST_F(CommandTest, FaultSwitches_OnAndOff) {
  EXPECT_EQ(Run("fault silent-feedback on"), CommandResult::kDone);
  EXPECT_TRUE(sim_.faults().silentFeedback);
  EXPECT_EQ(Run("fault silent-feedback off"), CommandResult::kDone);
  EXPECT_FALSE(sim_.faults().silentFeedback);
}

TEST_F(CommandTest, FaultValues_Set) {
  EXPECT_EQ(Run("slow 25"), CommandResult::kDone);
  EXPECT_EQ(Run("garbage 4"), CommandResult::kDone);
  EXPECT_EQ(Run("close-after 9"), CommandResult::kDone);
  EXPECT_EQ(Run("fault-node 2"), CommandResult::kDone);
  const Faults faults = sim_.faults();
  EXPECT_EQ(faults.slowMs, 25);
  EXPECT_EQ(faults.garbageBytes, 4);
  EXPECT_EQ(faults.closeAfterBytes, 9);
  EXPECT_EQ(faults.faultNode, 2);
  EXPECT_TRUE(out_.empty());
}

TEST_F(CommandTest, SetAndWhere_ReportBothAxes) {
  EXPECT_EQ(Run("set 2 90"), CommandResult::kDone);
  EXPECT_EQ(Run("where"), CommandResult::kDone);
  EXPECT_EQ(out_,
            "axis node=1 deg=0.00 count=25 moving=0\n"
            "axis node=2 deg=90.00 count=266 moving=0\n");
}

TEST_F(CommandTest, QuitAndBlankLine) {
  EXPECT_EQ(Run("quit"), CommandResult::kQuit);
  EXPECT_EQ(Run("   "), CommandResult::kDone);
}

class BadCommandTest : public CommandTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadCommandTest, Refused_WithLineInMessage) {
  EXPECT_EQ(Run(GetParam()), CommandResult::kError);
  EXPECT_NE(out_.find(GetParam()), std::string::npos) << out_;
  EXPECT_FALSE(sim_.faults().silent);
}

INSTANTIATE_TEST_SUITE_P(Lines, BadCommandTest,
                         ::testing::Values("dance", "fault silent maybe", "fault loud on", "slow",
                                           "slow fast", "set 1", "echo loud", "where now",
                                           "quit now"));

TEST(FrameLogLine, NonPrintableBytesEscaped) {
  EXPECT_EQ(FrameLogLine({"As128", 1}), "frame: As128 node=1");
  EXPECT_EQ(FrameLogLine({"s128", -1}), "frame: s128 node=-1");
  EXPECT_EQ(FrameLogLine({std::string("\r\x00\xff\\", 4), -1}),
            "frame: \\x0D\\x00\\xFF\\x5C node=-1");
}

}  // namespace
}  // namespace qm4sim
