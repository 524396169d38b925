/*
 * Checks how the command line is read and what the built program does with it. Table-driven suites
 * feed argument vectors to ParseCommandLine and compare the fields of the resulting CommandLine,
 * using each case's name as its test name where a naming lambda is given. Small tests pin the log
 * line layout, where the panel program is looked for, and the version and usage texts. The last
 * tests start the program itself through a shell pipe and check its combined output and exit
 * status; one of them first holds a loopback port so the service cannot listen there.
 */
#include "app/command_line.h"
#include "app/log_line.h"
#include "app/panel_exec.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Devices = std::map<std::string, std::string>;

// One row of the table: the arguments, the device map expected per port name, the three flags, and
// whether an error is expected; when error is true only the error check runs, so the other fields
// are placeholders.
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

// An error is judged only by whether line.error is empty, and the message is printed on mismatch
// to show what the parser said; the fields are compared only for rows that expect success.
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

// BothPorts uses both the --opt=value and the --opt value forms in reverse order, and devices is a
// map keyed by port name, so order does not matter. A bare word, an unknown option, a --com option
// with no device or an empty one, and --simulate together with a port are all refused. The lambda
// names each test after the row's name field, so names must be unique identifiers.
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

// Only error-free argument lists; motionView and simulate are checked together to show that
// --motion-view combines with a simulated device and with a real one.
struct MotionViewCase {
  std::vector<std::string> args;
  bool motionView;
  bool simulate;
};

class MotionViewOptionTest : public ::testing::TestWithParam<MotionViewCase> {};

// Every row must parse cleanly, including --motion-view beside --com1, unlike --motion-view beside
// --headless in the service table below.
TEST_P(MotionViewOptionTest, AsksForTheViewAtStartBesideAnyOtherChoice) {
  const CommandLine line = ParseCommandLine(GetParam().args);
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.motionView, GetParam().motionView);
  EXPECT_EQ(line.simulate, GetParam().simulate);
}

// No naming lambda is given, so these cases are named by their index.
INSTANTIATE_TEST_SUITE_P(
    Table, MotionViewOptionTest,
    ::testing::Values(MotionViewCase{{}, false, false},
                      MotionViewCase{{"--motion-view"}, true, false},
                      MotionViewCase{{"--simulate", "--motion-view"}, true, true},
                      MotionViewCase{{"--motion-view", "--com1", "/dev/ttyUSB0"}, true, false}));

// The network service's options: where it listens, headless, the park position.
struct ServiceCase {
  const char* name;
  std::vector<std::string> args;
  bool headless;
  std::string host;  // empty: no service
  // Compared only when host is non-empty.
  int port;
  double parkPan;  // negative: no park position
  double parkTilt;
  const char* error;  // a part of the message, or nullptr
};

class ServiceOptionsTest : public ::testing::TestWithParam<ServiceCase> {};

// An error row passes when its fragment occurs anywhere in the message, and nothing else is
// checked. For a success row, listen must exist exactly when a host is expected and park exactly
// when parkPan is non-negative, so -1 in a row means absent.
TEST_P(ServiceOptionsTest, ReadsAndValidatesTheValues) {
  const ServiceCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  if (c.error != nullptr) {
    EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    return;
  }
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(line.headless, c.headless);
  ASSERT_EQ(line.listen.has_value(), !c.host.empty());
  if (line.listen) {
    EXPECT_EQ(line.listen->host, c.host);
    EXPECT_EQ(line.listen->port, c.port);
  }
  ASSERT_EQ(line.park.has_value(), c.parkPan >= 0);
  if (line.park) {
    EXPECT_DOUBLE_EQ(line.park->pan, c.parkPan);
    EXPECT_DOUBLE_EQ(line.park->tilt, c.parkTilt);
  }
}

// Fragments shared by the rows with a malformed --listen or --park value; each must occur inside
// the full message.
constexpr const char* kListenNeeds = "--listen needs [HOST:]PORT";
constexpr const char* kParkNeeds = "--park needs AZ,EL";

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceOptionsTest,
    ::testing::Values(
        ServiceCase{"NoService", {}, false, "", 0, -1, -1, nullptr},
        ServiceCase{
            "PortOnlyIsLoopback", {"--listen", "4533"}, false, "127.0.0.1", 4533, -1, -1, nullptr},
        ServiceCase{"EveryAddressMustBeNamed",
                    {"--listen=0.0.0.0:4535"},
                    false,
                    "0.0.0.0",
                    4535,
                    -1,
                    -1,
                    nullptr},
        ServiceCase{
            "Localhost", {"--listen", "localhost:1"}, false, "127.0.0.1", 1, -1, -1, nullptr},
        ServiceCase{
            "Ipv6InBrackets", {"--listen", "[::1]:4533"}, false, "::1", 4533, -1, -1, nullptr},
        ServiceCase{"PortZeroLetsTheSystemChoose",
                    {"--listen", "0"},
                    false,
                    "127.0.0.1",
                    0,
                    -1,
                    -1,
                    nullptr},
        ServiceCase{"HeadlessServesTheDefault",
                    {"--headless", "--simulate"},
                    true,
                    "127.0.0.1",
                    4533,
                    -1,
                    -1,
                    nullptr},
        ServiceCase{"HeadlessNeedsItsDevice",
                    {"--headless"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    "--headless needs --com1"},
        ServiceCase{
            "HelpWhateverElse", {"--headless", "--help"}, true, "127.0.0.1", 4533, -1, -1, nullptr},
        ServiceCase{"HeadlessHasNoMotionView",
                    {"--headless", "--simulate", "--motion-view"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    "--motion-view"},
        ServiceCase{
            "HeadlessWithEverything",
            {"--headless", "--com1", "/dev/ttyUSB0", "--listen", "5000", "--park", "180,0.4"},
            true,
            "127.0.0.1",
            5000,
            180,
            0.4,
            nullptr},
        ServiceCase{"ParkWithListen",
                    {"--listen", "4533", "--park=0,360"},
                    false,
                    "127.0.0.1",
                    4533,
                    0,
                    360,
                    nullptr},
        ServiceCase{"ListenWithoutValue", {"--listen"}, false, "", 0, -1, -1, kListenNeeds},
        ServiceCase{"PortTooHigh", {"--listen", "65536"}, false, "", 0, -1, -1, kListenNeeds},
        ServiceCase{"PortNegative", {"--listen", "-1"}, false, "", 0, -1, -1, kListenNeeds},
        ServiceCase{"PortNotANumber", {"--listen", "http"}, false, "", 0, -1, -1, kListenNeeds},
        ServiceCase{
            "HostWithoutPort", {"--listen", "127.0.0.1:"}, false, "", 0, -1, -1, kListenNeeds},
        ServiceCase{"HostNotAnAddress",
                    {"--listen", "example.org:4533"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    kListenNeeds},
        ServiceCase{
            "Ipv6WithoutBrackets", {"--listen", "::1:4533"}, false, "", 0, -1, -1, kListenNeeds},
        ServiceCase{"BadValueIsQuoted", {"--listen", "x"}, false, "", 0, -1, -1, "not \"x\""},
        ServiceCase{"ParkOutOfRange",
                    {"--headless", "--simulate", "--park", "361,0"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    kParkNeeds},
        ServiceCase{"ParkNegative",
                    {"--headless", "--simulate", "--park", "0,-1"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    kParkNeeds},
        ServiceCase{"ParkOneAngle",
                    {"--headless", "--simulate", "--park", "90"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    kParkNeeds},
        ServiceCase{"ParkNotNumbers",
                    {"--headless", "--simulate", "--park", "a,b"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    kParkNeeds},
        ServiceCase{"ParkNeedsTheService",
                    {"--park", "90,0"},
                    false,
                    "",
                    0,
                    -1,
                    -1,
                    "--park is for the network service"}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

// The control page's option: off unless given, loopback unless a host is named, and
// independent of the rotctld service's.
struct HttpCase {
  // Same shape as ServiceCase without the headless and park fields.
  const char* name;
  std::vector<std::string> args;
  std::string host;  // empty: no page
  int port;
  const char* error;  // a part of the message, or nullptr
};

class HttpOptionTest : public ::testing::TestWithParam<HttpCase> {};

// As in ServiceOptionsTest: an error row checks only that its fragment occurs; otherwise http must
// be present exactly when a host is expected.
TEST_P(HttpOptionTest, ReadsAndValidatesTheAddress) {
  const HttpCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  if (c.error != nullptr) {
    EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    return;
  }
  ASSERT_EQ(line.error, "");
  ASSERT_EQ(line.http.has_value(), !c.host.empty());
  if (line.http) {
    EXPECT_EQ(line.http->host, c.host);
    EXPECT_EQ(line.http->port, c.port);
  }
}

constexpr const char* kHttpNeeds = "--http needs [HOST:]PORT";

// --http is off unless given, a bare port means loopback, and it combines with the headless
// service. An empty value after = turns the page off instead of failing, while --http with no
// value at all is an error; a non-numeric port is quoted in the message and a host name is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpOptionTest,
    ::testing::Values(
        HttpCase{"OffByDefault", {"--simulate"}, "", 0, nullptr},
        HttpCase{"PortOnlyIsLoopback", {"--http", "8080"}, "127.0.0.1", 8080, nullptr},
        HttpCase{"HostNamed", {"--http=0.0.0.0:8081"}, "0.0.0.0", 8081, nullptr},
        HttpCase{"WithTheHeadlessService",
                 {"--headless", "--simulate", "--http", "[::1]:0"},
                 "::1",
                 0,
                 nullptr},
        HttpCase{"WithoutValue", {"--http"}, "", 0, kHttpNeeds},
        // As the service's unit writes an address left out of its settings.
        HttpCase{"EmptyIsOff", {"--headless", "--simulate", "--http="}, "", 0, nullptr},
        HttpCase{"NotAPort", {"--http", "web"}, "", 0, "not \"web\""},
        HttpCase{"HostName", {"--http", "example.org:80"}, "", 0, kHttpNeeds}),
    [](const ::testing::TestParamInfo<HttpCase>& info) { return info.param.name; });

// With 0 seconds and 123456789 nanoseconds, the first 19 characters are not compared and the rest
// must start with .123 and a space. The message's inner newline is dropped, leaving its following
// space as the separator, and only one newline ends the line.
TEST(LogLineTest, OneLinePerMessageWithTheTimeFirst) {
  const std::timespec when{0, 123456789};
  const std::string line =
      FormatLogLine("Failed to Set the COM port chosen\n Please try again.\n", when);
  EXPECT_EQ(line.substr(19), ".123 Failed to Set the COM port chosen Please try again.\n");
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// Two candidates in order: beside the given executable, then under ../libexec/quillon relative to
// its directory, joined without normalising the path.
TEST(PanelProgramTest, NextToQuillonThenUnderLibexec) {
  EXPECT_EQ(PanelProgramCandidates("/usr/bin/quillon"),
            (std::vector<std::string>{"/usr/bin/quillon-panel",
                                      "/usr/bin/../libexec/quillon/quillon-panel"}));
}

TEST(VersionTextTest, NamesTheProgramAndItsVersion) {
  EXPECT_EQ(VersionText(), "quillon 1.0.0.1");
}

// The usage starts with the file name taken from the path, not the full path; rfind with position
// 0 returning 0 tests for a prefix. Each listed option need only appear somewhere in the text.
TEST(UsageTextTest, UsesTheProgramsFileName) {
  const std::string usage = UsageText("/usr/local/bin/quillon");
  EXPECT_EQ(usage.rfind("Usage: quillon [--com1 DEVICE]", 0), 0u) << usage;
  for (const char* option :
       {"--com1", "--com2", "--simulate", "--motion-view", "--http", "--version", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// The built program: options that end before any window opens.
struct RunResult {
  // Exit code when the program exited normally; -1 when popen failed or the program did not exit
  // normally.
  int status;
  std::string out;
};

// Runs the command line through the shell with stderr merged into stdout, so messages on either
// stream are collected; args reach the shell unquoted. Output is read in pieces of up to 255
// characters until end of file, then pclose waits for the program and gives its status.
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

// Status 0 for --version and --help and 2 for arguments the parser rejects; 70000 is above the
// highest port, so --listen fails even though --headless alone would also need a device.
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
  const RunResult badPort = RunQuillon("--headless --listen 70000");
  EXPECT_EQ(badPort.status, 2);
  EXPECT_NE(badPort.out.find("--listen needs [HOST:]PORT"), std::string::npos) << badPort.out;
}

// Binds a loopback socket with port 0 so the system picks a free port, reads that port back with
// getsockname, and keeps listening there while the program runs; the socket is closed only
// afterwards. The program must then end with status 1, apart from the 2 for bad arguments, and
// name the address it could not take.
TEST(QuillonProgramTest, ATakenPortIsSaidAndEndsTheService) {
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const RunResult run = RunQuillon("--headless --simulate --listen " + taken);
  close(holder);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("cannot listen on " + taken), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quillon
