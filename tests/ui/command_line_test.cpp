#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Devices = std::map<std::string, std::string>;

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  Devices devices;
  bool simulate;
  bool version;
  bool help;
  bool error;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheOptions) {
  const ParseCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(!line.error.empty(), c.error) << line.error;
  if (!c.error) {
    EXPECT_EQ(line.devices, c.devices);
    EXPECT_EQ(line.simulate, c.simulate);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.help, c.help);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTest,
    ::testing::Values(ParseCase{"Nothing", {}, {}, false, false, false, false},
                      ParseCase{"Com1",
                                {"--com1", "/dev/ttyUSB0"},
                                {{"COM1", "/dev/ttyUSB0"}},
                                false,
                                false,
                                false,
                                false},
                      ParseCase{"BothPorts",
                                {"--com2=/dev/b", "--com1", "/dev/a"},
                                {{"COM1", "/dev/a"}, {"COM2", "/dev/b"}},
                                false,
                                false,
                                false,
                                false},
                      ParseCase{"Simulate", {"--simulate"}, {}, true, false, false, false},
                      ParseCase{"Version", {"--version"}, {}, false, true, false, false},
                      ParseCase{"Help", {"--help"}, {}, false, false, true, false},
                      ParseCase{"ComWithoutDevice", {"--com1"}, {}, false, false, false, true},
                      ParseCase{"ComWithEmptyDevice", {"--com2="}, {}, false, false, false, true},
                      ParseCase{"Unknown", {"--baud", "9600"}, {}, false, false, false, true},
                      ParseCase{"PlainWord", {"COM1"}, {}, false, false, false, true},
                      ParseCase{"SimulateWithAPort",
                                {"--simulate", "--com1", "/dev/a"},
                                {},
                                false,
                                false,
                                false,
                                true}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

struct MotionViewCase {
  std::vector<std::string> args;
  bool motionView;
  bool simulate;
};

class MotionViewOptionTest : public ::testing::TestWithParam<MotionViewCase> {};

TEST_P(MotionViewOptionTest, AsksForTheViewAtStartBesideAnyOtherChoice) {
  const CommandLine line = ParseCommandLine(GetParam().args);
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.motionView, GetParam().motionView);
  EXPECT_EQ(line.simulate, GetParam().simulate);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MotionViewOptionTest,
    ::testing::Values(MotionViewCase{{}, false, false},
                      MotionViewCase{{"--motion-view"}, true, false},
                      MotionViewCase{{"--simulate", "--motion-view"}, true, true},
                      MotionViewCase{{"--motion-view", "--com1", "/dev/ttyUSB0"}, true, false}));

TEST(VersionTextTest, NamesTheProgramAndItsVersion) {
  EXPECT_EQ(VersionText(), "quillon 1.0.0.1");
}

TEST(UsageTextTest, UsesTheProgramsFileName) {
  const std::string usage = UsageText("/usr/local/bin/quillon");
  EXPECT_EQ(usage.rfind("Usage: quillon [--com1 DEVICE]", 0), 0u) << usage;
  for (const char* option :
       {"--com1", "--com2", "--simulate", "--motion-view", "--version", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// The built program: options that end before any window opens.
struct RunResult {
  int status;
  std::string out;
};

RunResult RunQuillon(const std::string& args) {
  const std::string command = std::string(QUILLON_PROGRAM) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  RunResult result{-1, {}};
  if (pipe == nullptr)
    return result;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
    result.out += buffer.data();
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(QuillonProgramTest, VersionHelpAndBadArguments) {
  const RunResult version = RunQuillon("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quillon 1.0.0.1\n");
  const RunResult help = RunQuillon("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--simulate"), std::string::npos);
  const RunResult bad = RunQuillon("--bogus");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("unknown argument: --bogus"), std::string::npos);
}

}  // namespace
}  // namespace quillon
