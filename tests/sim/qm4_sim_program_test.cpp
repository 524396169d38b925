// The built qm4-sim program in a process of its own: the device line, the frame
// log, commands on standard input and the way it ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "sim/pty_client.h"

// Handed to posix_spawn, so the child runs with the test's own environment.
extern char** environ;

namespace qm4sim::test {
namespace {

constexpr char kProgram[] = QM4SIM_PATH;
constexpr char kDevicePrefix[] = "device: ";

// Runs the program in a child process with standard input and output on pipes and standard error
// shared with the test. The destructor kills the child with SIGKILL and reaps it if it is still
// tracked.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    // Both pipes are close-on-exec, so the ends meant for the parent never reach the child; the
    // dup2 copies on descriptors 0 and 1 do not carry that flag. If either pipe fails, pid_ stays
    // -1 and Running reports false.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // argv[0] is the program path and the given args follow in order. The pointers stay valid
    // because argv is not changed after they are taken.
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
      pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    // A failed spawn only marks pid_ as -1; the pipe ends are still set up below.
    if (::posix_spawn(&pid_, kProgram, &actions, nullptr, pointers.data(), environ) != 0) {
      pid_ = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }

  ~SimProcess() {
    // Input is closed before the kill, and waitpid reaps the child so no zombie is left behind.
    CloseInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) {
      ::close(output_);
    }
  }

  bool Running() const { return pid_ > 0; }

  // The next line of standard output, without its line end.
  std::optional<std::string> ReadLine(std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      // Lines already buffered are returned before anything more is read. On a timeout, any
      // partial line stays in buffer_ for the next call.
      const std::size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      if (!Fill(end)) {
        return std::nullopt;
      }
    }
  }

  // Skips lines until one starts with `prefix`.
  std::optional<std::string> WaitForLine(std::string_view prefix) {
    // Each ReadLine has its own full kDeadline, so the whole wait can run past kDeadline while
    // unmatching lines keep arriving.
    while (std::optional<std::string> line = ReadLine()) {
      if (line->rfind(prefix, 0) == 0) {
        return line;
      }
    }
    return std::nullopt;
  }

  // Everything up to end of output.
  std::string ReadAll() {
    // Reads until end of file, error or timeout, then returns everything buffered, including a
    // last line without a line end, and empties the buffer.
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (Fill(end)) {
    }
    return std::exchange(buffer_, {});
  }

  bool Command(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    // A single write; a short or interrupted write counts as failure.
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  void CloseInput() {
    if (input_ >= 0) {
      ::close(input_);
      input_ = -1;
    }
  }

  // Waits for the process to end; its exit code, or -1 when it did not end normally.
  int Wait() {
    int status = 0;
    // Checking with WNOHANG through WaitUntil means a child that never ends gives -1 after
    // kDeadline instead of a hung test. pid_ then stays set, so the destructor kills it.
    const bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      return -1;
    }
    // Cleared after reaping, so the destructor neither signals nor waits on a process already
    // collected.
    pid_ = -1;
    // A child ended by a signal gives -1, so a test that expects 0 after SIGTERM needs the program
    // to catch the signal and exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int SignalAndWait(int signal) {
    ::kill(pid_, signal);
    return Wait();
  }

 private:
  // Does one poll and at most one read of up to 512 bytes. It returns false when the deadline has
  // passed, on a poll timeout or error (EINTR included), at end of file or on a read error.
  bool Fill(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd fd{output_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char chunk[512];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) {
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

// Starts the program and opens the device it prints on its first line.
class ProgramTest : public ::testing::Test {
 protected:
  // Requires the first output line to be "device: PATH". Subtracting one from sizeof drops the
  // terminating NUL, leaving the 8-byte prefix length.
  void Launch(const std::vector<std::string>& args) {
    process_ = std::make_unique<SimProcess>(args);
    ASSERT_TRUE(process_->Running());
    const std::optional<std::string> first = process_->ReadLine();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->rfind(kDevicePrefix, 0), 0u) << *first;
    process_device_ = first->substr(sizeof kDevicePrefix - 1);
    client_ = std::make_unique<PtyClient>(process_device_);
    ASSERT_TRUE(client_->IsOpen()) << *first;
  }

  // Commands run in order, so once `where` has answered the ones before it are in force.
  void CommandAndSync(std::string_view line) {
    // Waiting for the node 2 line works only while some axis has node 2, as it does with the
    // default nodes. Lines printed before it are discarded.
    ASSERT_TRUE(process_->Command(line));
    ASSERT_TRUE(process_->Command("where"));
    ASSERT_TRUE(process_->WaitForLine("axis node=2"));
  }

  std::unique_ptr<SimProcess> process_;
  std::string process_device_;
  std::unique_ptr<PtyClient> client_;
};

TEST_F(ProgramTest, Running_AnswersLogsFramesTakesFaultsAndEndsOnSigterm) {
  Launch({"--pan-deg", "90"});
  // The reply is the echoed "Af" followed by "S266", the same count that where reports for 90
  // degrees.
  EXPECT_EQ(client_->Exchange("Af", 6), "AfS266");
  EXPECT_EQ(process_->WaitForLine("frame: "), "frame: Af node=1");

  CommandAndSync("fault short-reply on");
  // With short-reply on, one byte of the reply is missing, hence the read of 5.
  EXPECT_EQ(client_->Exchange("Af", 5), "AfS26");
  EXPECT_EQ(process_->WaitForLine("frame: "), "frame: Af node=1");

  // End of input leaves it running. Nobody hears a frame without its address.
  process_->CloseInput();
  ASSERT_TRUE(client_->Write("s128"));
  // A frame without an address is logged with node=-1 and the defect it has.
  EXPECT_EQ(process_->WaitForLine("frame: "), "frame: s128 node=-1 broken=no-address");
  EXPECT_EQ(client_->Exchange("Bf", 5), "BfS50");  // tilt starts mid-travel: count 508
  EXPECT_EQ(process_->SignalAndWait(SIGTERM), 0);
}

TEST_F(ProgramTest, Commands_AnswerWhatTheyDidOrWhyNot) {
  Launch({});
  const std::string device = process_device_;
  ASSERT_TRUE(process_->Command("slow-ms 70000"));
  EXPECT_EQ(process_->WaitForLine("refused: "), "refused: slow-ms 70000: out of range 0..60000");
  ASSERT_TRUE(process_->Command("set 9 10"));
  EXPECT_EQ(process_->WaitForLine("refused: "), "refused: set 9 10: no controller has node 9");
  ASSERT_TRUE(process_->Command("feedback-count +99"));
  EXPECT_EQ(process_->WaitForLine("ok: "), "ok: feedback-count +99");
  EXPECT_EQ(client_->Exchange("Af", 6), "AfS+99");
  // 2000 bytes is over the 1024-byte limit, so the whole line is refused.
  ASSERT_TRUE(process_->Command(std::string(2000, 'x')));
  EXPECT_EQ(process_->WaitForLine("refused: "), "refused: a command line is at most 1024 bytes");
  ASSERT_TRUE(process_->Command("close"));
  EXPECT_EQ(process_->WaitForLine("closed "), "closed " + device);
  // The close command ends the device line, which the client sees as a hang-up.
  EXPECT_TRUE(client_->WaitForHangup());
  ASSERT_TRUE(process_->Command("close"));
  EXPECT_EQ(process_->WaitForLine("nothing to close"),
            "nothing to close: the line is already closed");
  EXPECT_EQ(process_->SignalAndWait(SIGTERM), 0);
}

TEST_F(ProgramTest, Verbose_LogsEchoesRepliesAndUnpromptedBytes) {
  Launch({"--verbose", "--unprompted-ms", "20", "--fault-node", "2"});
  // With --verbose, each echoed byte, the frame and the reply are logged in the order the next
  // lines expect. --unprompted-ms 20 together with --fault-node 2 makes node 2 send "#" on its
  // own.
  EXPECT_EQ(client_->Exchange("Bf", 6), "BfS508");
  EXPECT_EQ(process_->WaitForLine("echo: "), "echo: B node=2");
  EXPECT_EQ(process_->ReadLine(), "frame: Bf node=2");
  EXPECT_EQ(process_->ReadLine(), "echo: f node=2");
  EXPECT_EQ(process_->ReadLine(), "reply: S508 node=2");
  EXPECT_EQ(client_->Read(1), "#");
  EXPECT_EQ(process_->ReadLine(), "unprompted: # node=2");
  EXPECT_EQ(process_->SignalAndWait(SIGTERM), 0);
}

TEST_F(ProgramTest, Where_ReportsAxesAfterSetAndJog) {
  Launch({"--node-tilt", "7", "--tilt-deg", "10"});
  ASSERT_TRUE(process_->Command("set 1 360"));
  ASSERT_TRUE(process_->Command("where"));
  EXPECT_EQ(process_->WaitForLine("axis node=1"), "axis node=1 deg=360.00 count=990 moving=0");
  EXPECT_EQ(process_->WaitForLine("axis node=7"), "axis node=7 deg=10.00 count=52 moving=0");
  // Addressed with G, which the tests pair with node 7 the way A and B pair with nodes 1 and 2.
  // After this, where shows node 7 moving while node 1 stays where it was set.
  EXPECT_EQ(client_->Exchange("G<010", 5), "G<010");
  ASSERT_TRUE(process_->Command("where"));
  EXPECT_EQ(process_->WaitForLine("axis node=1"), "axis node=1 deg=360.00 count=990 moving=0");
  const std::optional<std::string> tilt = process_->WaitForLine("axis node=7");
  ASSERT_TRUE(tilt.has_value());
  // Only the moving flag is checked, because the exact position in mid-travel depends on timing.
  EXPECT_NE(tilt->find("moving=1"), std::string::npos) << *tilt;
  EXPECT_EQ(process_->SignalAndWait(SIGINT), 0);
}

TEST_F(ProgramTest, StartOptions_ShapeTheLine) {
  Launch({"--no-echo", "--limits-tilt", "025,990,030,980", "--fault-node", "2", "--garbage", "2",
          "--fault", "missing-comma"});
  // --no-echo leaves only the reply. The faults apply to node 2 alone, so the tilt reply has ";"
  // in place of the last comma and two extra bytes, while the pan reply keeps the default limits
  // and its comma.
  EXPECT_EQ(client_->Exchange("B?000", 37), "\r\nL,025,990,030,980,0,1,0100,0,0;OKxx");
  EXPECT_EQ(client_->Exchange("A?000", 35), "\r\nL,025,990,025,990,0,1,0100,0,0,OK");
  EXPECT_EQ(process_->SignalAndWait(SIGTERM), 0);
}

TEST_F(ProgramTest, EchoAndCloseCommands_ActOnTheLine) {
  Launch({});
  CommandAndSync("echo off");
  // With echo off, only the four reply bytes come back.
  EXPECT_EQ(client_->Exchange("Bf", 4), "S508");
  CommandAndSync("close");
  EXPECT_TRUE(client_->WaitForHangup());
  // quit on standard input ends the program with exit code 0.
  ASSERT_TRUE(process_->Command("quit"));
  EXPECT_EQ(process_->Wait(), 0);
}

TEST_F(ProgramTest, UnplugAndPlugCommands_LinkFollowsTheDevice) {
  // mkdtemp fills in the XXXXXX in place, so dir holds the created path afterwards.
  char dir[] = "/tmp/qm4sim-program-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/ttyQM4";
  const auto target = [&link] {
    char path[PATH_MAX];
    // readlink does not add a terminating NUL, so the length it returns bounds the string. A
    // missing link gives an empty string.
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
  };
  Launch({"--link", link});
  // Replaces the client opened on the printed device with one opened through the link.
  client_ = std::make_unique<PtyClient>(link);
  ASSERT_TRUE(client_->IsOpen());
  EXPECT_EQ(client_->Exchange("As128", 5), "As128");

  ASSERT_TRUE(process_->Command("unplug"));
  EXPECT_TRUE(client_->WaitForHangup());
  // unplug removes the link as well as ending the line.
  EXPECT_TRUE(WaitUntil([&] { return target().empty(); }));

  ASSERT_TRUE(process_->Command("plug"));
  // plug prints a new device line, and the link must point to that path.
  const std::optional<std::string> device = process_->WaitForLine(kDevicePrefix);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(target(), device->substr(sizeof kDevicePrefix - 1));
  // The old client has seen a hang-up, so a new one is opened through the link.
  client_ = std::make_unique<PtyClient>(link);
  EXPECT_EQ(client_->Exchange("As128", 5), "As128");

  EXPECT_EQ(process_->SignalAndWait(SIGTERM), 0);
  struct stat info {};
  EXPECT_NE(::lstat(link.c_str(), &info), 0);  // gone with the program
  ::rmdir(dir);
}

// Runs the same test once for each signal in the instantiation below.
class SignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, Signal_EndsCleanlyWithZero) {
  Launch({});
  EXPECT_EQ(process_->SignalAndWait(GetParam()), 0);
  // The client's line also reports a hang-up once the process has ended.
  EXPECT_TRUE(client_->WaitForHangup());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT));

TEST(ProgramHelp, Help_DocumentsEveryOptionTheMotionModelAndExitsZero) {
  // Launch is not used, because --help prints usage and no device line.
  SimProcess process({"--help"});
  ASSERT_TRUE(process.Running());
  const std::string usage = process.ReadAll();
  for (const char* text : {"--help",
                           "--node-pan",
                           "--node-tilt",
                           "--limits-pan",
                           "--limits-tilt",
                           "--pan-deg",
                           "--tilt-deg",
                           "--no-echo",
                           "--pace-baud",
                           "--latency-ms",
                           "--link",
                           "--overtravel",
                           "--verbose",
                           "--fault",
                           "--slow-ms",
                           "--late-reply-ms",
                           "--close-after",
                           "--garbage",
                           "--unprompted-ms",
                           "--feedback-count",
                           "--field-fault",
                           "--cut-reply",
                           "--fault-node",
                           "no-echo",
                           "wrong-echo",
                           "wrong-echo-once",
                           "silent-feedback",
                           "short-reply",
                           "long-reply",
                           "non-digit-field",
                           "missing-comma",
                           "unplug",
                           "plug",
                           "0.5 degree/s",
                           "braking/4",
                           "start at 180 degrees",
                           "only the one --fault-node names",
                           "broken="}) {
    // Each option, fault name and motion-model phrase must appear somewhere in the usage text.
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(process.Wait(), 0);
}

class RefusedStartTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RefusedStartTest, BadArguments_ExitWithUsageError) {
  SimProcess process(GetParam());
  ASSERT_TRUE(process.Running());
  // A refused start writes nothing to standard output and exits with 2.
  EXPECT_EQ(process.ReadAll(), "");
  EXPECT_EQ(process.Wait(), 2);
}

// --node-tilt 1 is refused because it is the same node as the default pan node.
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedStartTest,
                         ::testing::Values(std::vector<std::string>{"--bogus"},
                                           std::vector<std::string>{"--node-tilt", "1"},
                                           std::vector<std::string>{"--pan-deg", "nan"}));

}  // namespace
}  // namespace qm4sim::test
