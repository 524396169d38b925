// One table of what clients send and what comes back, proven twice: against Debian's
// rotctld 4.5.4 (the dummy backend, and a backend that lacks reset, park, settings,
// levels, functions and parameters), and through this service's own protocol
// functions with a panel that answers fixed values. Positions, texts and ranges
// differ by nature and are compared by shape; everything else byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../../e2e/child_process.h"
#include "remote/rotctl_protocol.h"
#include "rotctld_reference.h"

namespace quillon::remote {
namespace {

using namespace std::string_literals;
using testing::Exchange;
using testing::MatchesShape;

enum class Backend { kDummy, kLacking };

// This service's side: the protocol's answers, and a panel that answers fixed values.
// Like the backend it stands beside, it can park or it cannot.
Reply RunOnPanel(const Command& c, Backend backend) {
  // RunOnPanel is consulted only when ReplyHere gives no reply, so this switch covers just the
  // verbs that need a device. Each case returns fixed values, and any other verb gets a
  // default-constructed Reply.
  switch (c.spec->verb) {
    case Verb::GetPos:
      // Both values carry exactly two decimals, because the {angle} placeholder accepts only a
      // number with exactly two digits after the point.
      return {Status::kOk, {Value("Azimuth", "1.50"), Value("Elevation", "2.50")}};
    case Verb::GetInfo:
      return {Status::kOk, {Value("Info", "QM-4 test")}};
    case Verb::DumpState:
      // The same 0 to 360 range on both axes; the table matches these lines with {num}, which
      // accepts any count of decimals.
      return DumpStateReply({0, 360, 0, 360});
    case Verb::GetStatus:
      // No status flags at all; the table matches the flags line with {text}, so any text the
      // writer produces for an empty set passes.
      return GetStatusReply({});
    case Verb::DumpCaps: {
      CapsInfo caps;
      caps.version = "1.0.0.1";
      caps.range = {0, 360, 0, 360};
      // Parking is offered only beside the dummy backend, in step with the Park case below.
      caps.canPark = backend == Backend::kDummy;
      return DumpCapsReply(caps);
    }
    case Verb::Park:
      // The lacking backend refuses with kNotAvailable, which rows such as ParkWithoutAPosition
      // expect written out as RPRT -11. The reply carries no values either way.
      return {backend == Backend::kDummy ? Status::kOk : Status::kNotAvailable, {}};
    default:
      return {};
  }
}

// A reply from ReplyHere takes precedence over the panel. WriteResponse then renders whichever
// reply was chosen in the form the command itself asks for.
std::string Answer(const Command& c, Backend backend) {
  const std::optional<Reply> here = ReplyHere(c);
  return WriteResponse(c, here ? *here : RunOnPanel(c, backend));
}

// A whole stream, framed and answered as the server must; it stops where a command
// closes the connection.
std::string AnswerStream(std::string_view stream, Backend backend) {
  std::string out;
  // Passing true lets the unterminated tail of the stream count as a last line, as in
  // LastLineWithoutEnd. Each line is parsed up to end->length, then the stream advances by
  // end->next, which also skips the line terminator.
  while (const auto end = FindLineEnd(stream, true)) {
    for (const Command& c : ParseCommands(stream.substr(0, end->length))) {
      if (c.closesConnection) {
        // The rest of the line and of the stream is dropped, so "S q S\nS\n" yields a single RPRT
        // 0. A closing command with no spec still writes its status before stopping; one with a
        // spec adds nothing.
        return out + (c.spec == nullptr ? WriteStatus(c.status) : "");
      }
      out += Answer(c, backend);
    }
    stream.remove_prefix(end->next);
  }
  return out;
}

// One case of the table. The backend picks both the reference rotctld and the panel's behaviour.
// The sent bytes go out raw, NULs included.
struct Row {
  const char* name;
  Backend backend;
  std::string sent;
  std::string shape;  // see MatchesShape
};

// Fixed-length runs for the length-limit rows. In LongArgumentKeeps127 the "CD" past 127 bytes
// vanishes. In SendCmdKeeps125, send_cmd takes 125 of the 127 S's, and the 2 left over are each
// answered as a stop, hence two more RPRT 0 lines.
const std::string kB127(127, 'B');
const std::string kS127(127, 'S');
const std::string kS33(33, 'S');

// Every row is proven both against rotctld and against this service. Literals holding NUL use the
// s suffix so the std::string keeps the bytes after it. NulCutsAWord splits its literal so that
// "20" is not read as further hex digits of the \x00 escape. In LongNameHolds33, the 33-letter
// long name is swallowed unanswered, so only ;S is answered.
const Row kRows[] = {
    // Several commands on one line, each answered in its own form.
    {"StopThenRead", Backend::kDummy, "S p\n", "RPRT 0\n{angle}\n{angle}\n"},
    {"SetThenRead", Backend::kDummy, "P 10 10 p\n", "RPRT 0\n{angle}\n{angle}\n"},
    {"TwoReads", Backend::kDummy, "p p\n", "{angle}\n{angle}\n{angle}\n{angle}\n"},
    {"InfoThenRead", Backend::kDummy, "_ p\n", "{text}\n{angle}\n{angle}\n"},
    {"MarkAppliesToOne", Backend::kDummy, "+p p\n",
     "get_pos:\nAzimuth: {angle}\nElevation: {angle}\nRPRT 0\n{angle}\n{angle}\n"},
    {"LongNames", Backend::kDummy, "\\get_pos \\stop\n", "{angle}\n{angle}\nRPRT 0\n"},
    {"LettersNeedNoBlank", Backend::kDummy, "SpS\n", "RPRT 0\n{angle}\n{angle}\nRPRT 0\n"},
    {"ArgumentsNeedNoBlank", Backend::kDummy, "+P10 20 S\n", "set_pos: 10 20\nRPRT 0\nRPRT 0\n"},
    {"EachItsOwnMark", Backend::kDummy, ";S +S |S\n",
     "stop:;RPRT 0\nstop:\nRPRT 0\nstop:|RPRT 0\n"},
    {"PlusThenMark", Backend::kDummy, "+;S\n", "stop:;RPRT 0\n"},
    {"PlusAsSecondMark", Backend::kDummy, "++S\n", "stop:+RPRT 0\n"},
    {"MarkThenPlusIsNoCommand", Backend::kDummy, ";+S\n", "RPRT 0\n"},
    {"MarkThenBlankIsNoCommand", Backend::kDummy, "+ S\n", "RPRT 0\n"},
    {"QuestionMarkIsAMark", Backend::kDummy, "?S\n", "stop:?RPRT 0\n"},
    {"LongNameEndsAtPunctuation", Backend::kDummy, "\\stop;S\n", "RPRT 0\nRPRT 0\n"},
    {"LongNameEndsAtBackslash", Backend::kDummy, "\\stop\\stop\n",
     "RPRT 0\n{text}\n{angle}\n{angle}\n"},
    {"LongNameHolds33", Backend::kDummy, "\\" + kS33 + ";S\n", "stop:;RPRT 0\n"},
    {"UnknownCommandsAnswerNothing", Backend::kDummy, "Z \\foo \\quit \\help \\get_conf S\n",
     "RPRT 0\n"},
    {"Comments", Backend::kDummy, "S #S\n#S\n+#S\nS\n", "RPRT 0\nRPRT 0\n"},
    {"HashInArgumentsIsText", Backend::kDummy, "+P 10 #20\n", "set_pos: 10 #20\nRPRT -1\n"},
    {"QuitEndsTheConnection", Backend::kDummy, "S q S\nS\n", "RPRT 0\n"},
    {"CapitalQuit", Backend::kDummy, "Q\nS\n", ""},
    // Line ends, and a last line without one.
    {"CrLf", Backend::kDummy, "S\r\nS\n", "RPRT 0\nRPRT 0\n"},
    {"Cr", Backend::kDummy, "S\rS\r", "RPRT 0\nRPRT 0\n"},
    {"LastLineWithoutEnd", Backend::kDummy, "S\nS", "RPRT 0\nRPRT 0\n"},
    {"CommentEndsAtCr", Backend::kDummy, "#S\rS\n", "RPRT 0\n"},
    // NUL bytes.
    {"NulBetweenCommands", Backend::kDummy, "S\0S\n"s, "RPRT 0\nRPRT 0\n"},
    {"NulCutsAWord", Backend::kDummy,
     "+P 10\x00"
     "20 5\n"s,
     "set_pos: 10 5\nRPRT 0\n"},
    {"NulInAComment", Backend::kDummy, "#x\0S\nS\n"s, "RPRT 0\n"},
    {"NulAlone", Backend::kDummy, "\0\n"s, ""},
    // Arguments.
    {"ExtraWordsAreCommands", Backend::kDummy, "+P 10 20 5 S\n",
     "set_pos: 10 20\nRPRT 0\nRPRT 0\n"},
    {"LongArgumentKeeps127", Backend::kDummy, "+l " + kB127 + "CD S\n",
     "loc2lonlat: " + kB127 + "\nRPRT -1\nRPRT 0\n"},
    {"QuestionMarkEndsArguments", Backend::kDummy, "+P ?x 5 S\n", "set_pos: ?x\nRPRT -1\nRPRT 0\n"},
    {"NotANumber", Backend::kDummy, "+P abc 20\n", "set_pos: abc 20\nRPRT -1\n"},
    {"Infinity", Backend::kDummy, "P inf 0\n", "RPRT -1\n"},
    {"Move", Backend::kDummy, "+M 8 50 S\n", "move: 8 50\nRPRT 0\nRPRT 0\n"},
    {"MoveKeyword", Backend::kDummy, "M CW 50\nS\n", "RPRT 0\nRPRT 0\n"},
    {"MoveBadDirection", Backend::kDummy, "+M 3 50\n", "move: 3 50\nRPRT -1\n"},
    {"SendCmd", Backend::kDummy, "w x\n", "RPRT -6\n"},
    {"SendCmdTakesTheRest", Backend::kDummy, "+w  x S\n", "send_cmd:  x S\nRPRT -6\n"},
    {"SendCmdKeeps125", Backend::kDummy, "w " + kS127 + "\n", "RPRT -6\nRPRT 0\nRPRT 0\n"},
    // Queries whose values differ by nature.
    {"Info", Backend::kDummy, "+_\n", "get_info:\nInfo: {text}\nRPRT 0\n"},
    {"Status", Backend::kDummy, "S s\n", "RPRT 0\n{text}\n"},
    {"StatusExtended", Backend::kDummy, ";s\n", "get_status:;Status flags: {text};RPRT 0\n"},
    {"DumpState", Backend::kDummy, "\x8f\n",
     "1\n{int}\nmin_az={num}\nmax_az={num}\nmin_el={num}\nmax_el={num}\nsouth_zero=0\n"
     "rot_type=AzEl\ndone\n"},
    {"DumpStateExtended", Backend::kDummy, "+\\dump_state\n",
     "dump_state:\nrotctld Protocol Ver: 1\nRotor Model: {int}\nMinimum Azimuth: {num}\n"
     "Maximum Azimuth: {num}\nMinimum Elevation: {num}\nMaximum Elevation: {num}\n"
     "South Zero: 0\nrot_type=AzEl\ndone\nRPRT 0\n"},
    {"DumpCaps", Backend::kDummy, "1\n", "{caps}RPRT 0\n"},
    {"DumpCapsExtended", Backend::kDummy, ";\\dump_caps S\n", "dump_caps:;{caps}RPRT 0\nRPRT 0\n"},
    {"Park", Backend::kDummy, "+K S\n", "park:\nRPRT 0\nRPRT 0\n"},
    {"Pause", Backend::kDummy, "+\\pause 0\n\x8c 0\n", "pause: 0\nRPRT 0\nRPRT 0\n"},
    // Arithmetic, byte for byte.
    {"Locator", Backend::kDummy, "+L -170.0 -85.0 12\n",
     "lonlat2loc: -170.0 -85.0 12\nLocator: AA55AA00AA00\nRPRT 0\n"},
    {"LocatorFarOutOfRange", Backend::kDummy, "L -1000 0 12 L 0 nan 2\n", "=J'0*A'0*A'0\nJA\n"},
    {"Place", Backend::kDummy, "l JO62qm12ab\n", "13.341840\n52.508594\n"},
    {"Dms", Backend::kDummy, "+D 10 20 30.5 1 d -907.6\n",
     "dms2dec: 10 20 30.5 1\nDec Degrees: -10.341806\nRPRT 0\n172\n24\n0.000000\n0\n"},
    {"Dmmm", Backend::kDummy, "E 10 20.5 1 ;e -0.5\n",
     "10.341944\ndec2dmmm: -0.5;Degrees: 0;Dec Minutes: 30.000000;S/W: 1;RPRT 0\n"},
    {"Qrb", Backend::kDummy, "+B 10 50 -75 40\nB 0 0 179.92 0\n",
     "qrb: 10 50 -75 40\nQRB Distance: 6408.945789\nQRB Azimuth: 295.000000\nRPRT 0\n"
     "20016.000000\n0.000000\n"},
    {"LongPath", Backend::kDummy, "A 30 a 1000 +A -5\n",
     "210.000000\n39032.000000\na_sp2a_lp: -5\nRPRT -1\n"},
    {"ArithmeticRefusals", Backend::kDummy, "L 0 0 1 l ZZ\n", "RPRT -1\nRPRT -1\n"},
    // What a backend without the feature answers.
    {"Reset", Backend::kLacking, "R 1\n", "RPRT -11\n"},
    {"ResetExtended", Backend::kLacking, "+R 1\n", "reset: 1\nRPRT -11\n"},
    {"ResetNotANumber", Backend::kLacking, "+R x\n", "reset: x\nRPRT -1\n"},
    {"ParkWithoutAPosition", Backend::kLacking, "K\n+K\n", "RPRT -11\npark:\nRPRT -11\n"},
    {"SetConf", Backend::kLacking, "+C a b\n", "set_conf: a b\nRPRT -11\n"},
    {"SetConfEmptyValue", Backend::kLacking, "+C a \0\n"s, "set_conf: a \nRPRT -1\n"},
    {"SetConfList", Backend::kLacking, "C ?\n", "RPRT -1\n"},
    {"Levels", Backend::kLacking, "V SPEED 2 +v SPEED\n", "RPRT -11\nget_level: SPEED\nRPRT -1\n"},
    {"Functions", Backend::kLacking, "U MGF 1 u MGF\n", "RPRT -11\nRPRT -1\n"},
    {"Parameters", Backend::kLacking, "X a b +x a\n", "RPRT -1\nget_parm: a\nRPRT -1\n"},
    {"NoNamesToList", Backend::kLacking, "V ?\nv ?\n;u ?\n+X ?\n",
     "\nRPRT 0\n\nget_func: ?;\nRPRT 0\nset_parm: ?\n\nRPRT 0\n"},
    // Nothing here reaches the silent device: a backend waits seconds for its answer.
    {"Several", Backend::kLacking, "R 1 K V ?\n", "RPRT -11\nRPRT -11\n\nRPRT 0\n"},
};

// The fixture starts the reference processes once for the whole suite and shares them across all
// tests.
class RotctldDifferentialTest : public ::testing::Test {
 protected:
  // When rotctld is absent nothing is started, and SetUp skips every test. Otherwise the dummy
  // model runs on its own, and the lacking model is pointed at the pseudo-terminal's device so its
  // serial traffic goes nowhere.
  static void SetUpTestSuite() {
    if (access(ROTCTLD_PROGRAM, X_OK) != 0) {
      return;
    }
    dummy_ = new testing::Rotctld;
    pty_ = new testing::SilentPty;
    lacking_ = new testing::Rotctld;
    // Because of the && chain, started_ is true only if all three steps succeed, and a failed step
    // stops the steps after it from running.
    started_ = dummy_->Start(ROTCTLD_PROGRAM, {"-m", "1"}) && pty_->ok() &&
               lacking_->Start(ROTCTLD_PROGRAM, {"-m", kLackingModel, "-r", pty_->device()});
  }
  // Every pointer may still be null when nothing was started, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete dummy_;
    delete lacking_;
    delete pty_;
  }
  void SetUp() override {
    // Skipping in SetUp skips the test body. A failed ASSERT in SetUp likewise prevents the body
    // from running.
    if (access(ROTCTLD_PROGRAM, X_OK) != 0) {
      GTEST_SKIP() << "rotctld is not installed (scripts/setup installs libhamlib-utils)";
    }
    ASSERT_TRUE(started_) << "rotctld did not start";
  }

  // The pty is drained first so that bytes the lacking backend wrote during earlier rows do not
  // accumulate in the pseudo-terminal. Exchange then sends the row, half-closes, and reads until
  // rotctld closes the connection.
  static std::optional<std::string> Reference(Backend backend, std::string_view sent) {
    pty_->Drain();
    return Exchange((backend == Backend::kDummy ? dummy_ : lacking_)->port(), sent);
  }

  // Green Heron RT-21: no reset, park, settings, levels, functions or parameters.
  static constexpr const char* kLackingModel = "405";
  // These raw pointers are owned by the fixture's static set-up and tear-down and live for the
  // whole suite.
  static inline testing::Rotctld* dummy_ = nullptr;
  static inline testing::Rotctld* lacking_ = nullptr;
  static inline testing::SilentPty* pty_ = nullptr;
  static inline bool started_ = false;
};

// Each row is sent to rotctld first. A reference that does not answer and close ends the whole
// loop, since a missing answer would leave nothing to compare. Afterwards the same bytes are
// answered in-process by AnswerStream.
TEST_F(RotctldDifferentialTest, TheTableIsTrueOfRotctldAndOfThisService) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const auto reference = Reference(row.backend, row.sent);
    ASSERT_TRUE(reference.has_value()) << "rotctld did not answer and close";
    EXPECT_TRUE(MatchesShape(row.shape, *reference)) << "rotctld: " << *reference;
    const std::string ours = AnswerStream(row.sent, row.backend);
    EXPECT_TRUE(MatchesShape(row.shape, ours)) << "ours: " << ours;
  }
}

// The built service itself, on its simulated positioner: with a park position (as the
// dummy backend can park) and without one (as the lacking backend cannot).
class RunningService {
 public:
  // Listening on port 0 lets the system pick the port, which is then read back from the program's
  // stderr. With park set, the service gets the park position 90,10.
  explicit RunningService(bool park) {
    std::vector<std::string> args{"--headless", "--simulate", "--listen", "127.0.0.1:0"};
    if (park) {
      args.insert(args.end(), {"--park", "90,10"});
    }
    testing::ChildOptions options;
    options.captureStderr = true;
    process_ = std::make_unique<testing::ChildProcess>(QUILLON_PROGRAM, args, options);
    // At most 20 stderr lines are read, each waited on for up to 20 seconds. If the announcement
    // never appears, port_ stays 0, and the test's ASSERT_GT catches that.
    for (int i = 0; i < 20 && port_ == 0; ++i) {
      const std::optional<std::string> line = process_->ReadErrorLine(std::chrono::seconds(20));
      if (!line) {
        break;
      }
      const std::size_t at = line->find("serving the rotctld protocol on ");
      if (at != std::string::npos) {
        port_ = std::stoi(line->substr(line->rfind(':') + 1));
      }
    }
  }
  ~RunningService() { process_->Signal(SIGTERM); }
  int port() const { return port_; }

 private:
  std::unique_ptr<testing::ChildProcess> process_;
  int port_ = 0;
};

// Through the socket, the framing and the panel of the running program: the same table.
TEST_F(RotctldDifferentialTest, TheTableIsTrueOfTheRunningService) {
  // Both instances run at once. The one that parks answers the kDummy rows, and the one that
  // cannot park answers the kLacking rows.
  RunningService parks(true);
  RunningService cannotPark(false);
  ASSERT_GT(parks.port(), 0);
  ASSERT_GT(cannotPark.port(), 0);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const auto ours =
        Exchange((row.backend == Backend::kDummy ? parks : cannotPark).port(), row.sent);
    ASSERT_TRUE(ours.has_value()) << "the service did not answer and close";
    EXPECT_TRUE(MatchesShape(row.shape, *ours)) << "service: " << *ours;
  }
}

// Help has no varying part, so it is compared exactly with EXPECT_EQ rather than by shape.
TEST_F(RotctldDifferentialTest, HelpIsRotctldsTextByteForByte) {
  const auto reference = Reference(Backend::kDummy, ";?\n");
  ASSERT_TRUE(reference.has_value());
  EXPECT_EQ(AnswerStream(";?\n", Backend::kDummy), *reference);
}

// The lines of a dump_caps block as "key:" and the blanks after it.
std::vector<std::string> CapsKeys(const std::string& text) {
  // Each line keeps its key, its colon and the blanks after it, up to the first other character.
  // For example, "Model name:\tDummy" gives "Model name:\t", and a line with nothing after its
  // colon is kept whole.
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = line.find(':');
    if (line.empty() || line.starts_with("Serial speed:") || colon == std::string::npos) {
      continue;  // a serial port's line, or what lies between the sections
    }
    const std::size_t value = line.find_first_not_of(" \t", colon + 1);
    keys.push_back(line.substr(0, value == std::string::npos ? line.size() : value));
  }
  return keys;
}

// Both sides use the lacking backend, so only the keys and their order are compared, never the
// values.
TEST_F(RotctldDifferentialTest, DumpCapsHasRotctldsKeysInItsOrder) {
  const auto reference = Reference(Backend::kLacking, "1\n");
  ASSERT_TRUE(reference.has_value());
  EXPECT_EQ(CapsKeys(AnswerStream("1\n", Backend::kLacking)), CapsKeys(*reference));
}

// This service's protocol functions on a socket, one client at a time, for clients
// that hold a conversation.
class ProtocolServer {
 public:
  // The server binds an ephemeral loopback port and reads it back with getsockname. A single
  // thread accepts clients and serves each one to completion before the next.
  explicit ProtocolServer(Backend backend) : backend_(backend) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_, 4);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      // The destructor's shutdown makes accept fail, which ends this loop.
      for (int fd; (fd = accept(listen_, nullptr, nullptr)) >= 0;) {
        Serve(fd);
        close(fd);
      }
    });
  }
  // The order matters. The shutdown releases the thread from accept, so join can return, and the
  // listening descriptor is closed only after the thread has stopped using it.
  ~ProtocolServer() {
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  int port() const { return port_; }

 private:
  // Input accumulates across receives. Complete lines are answered as they arrive, and the
  // unterminated tail is framed only once eof is set. The answers to each chunk are sent before
  // the next recv, so a client holding a conversation gets its replies without having to close
  // first.
  void Serve(int fd) {
    std::string input;
    for (bool eof = false; !eof;) {
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // A recv error counts as end of input, just as an orderly close does.
      eof = n <= 0;
      input.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      std::string out;
      while (const auto end = FindLineEnd(input, eof)) {
        for (const Command& c : ParseCommands(std::string_view(input).substr(0, end->length))) {
          if (c.closesConnection) {
            // Pending answers are flushed before the connection ends. The caller then closes fd.
            send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            return;
          }
          out += Answer(c, backend_);
        }
        input.erase(0, end->next);
      }
      send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
  }

  Backend backend_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// What python3-hamlib's NET rotctl client reports for reset(ROT_RESET_ALL) and for
// park() with no park position: its error_status after each.
constexpr const char* kPythonClient =
    "import sys, Hamlib\n"
    "Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)\n"
    "rot = Hamlib.Rot(Hamlib.ROT_MODEL_NETROTCTL)\n"
    "rot.set_conf('rot_pathname', sys.argv[1])\n"
    "rot.open()\n"
    "rot.reset(Hamlib.ROT_RESET_ALL)\n"
    "reset = rot.error_status\n"
    "rot.park()\n"
    "print(reset, rot.error_status, flush=True)\n"
    "rot.close()\n";

std::optional<std::string> PythonClientSays(int port) {
  testing::ChildOptions options;
  options.captureStderr = true;  // the binding's own chatter
  testing::ChildProcess python(PYTHON3_PROGRAM,
                               {"-c", kPythonClient, "127.0.0.1:" + std::to_string(port)}, options);
  auto line = python.ReadLine(std::chrono::seconds(30));
  python.Wait(std::chrono::seconds(30));
  return line;
}

// The exit status of a bare import decides the matter: 0 means the Hamlib module loads.
bool PythonHasHamlib() {
  if (access(PYTHON3_PROGRAM, X_OK) != 0) {
    return false;
  }
  testing::ChildOptions options;
  options.captureStderr = true;
  testing::ChildProcess probe(PYTHON3_PROGRAM, {"-c", "import Hamlib"}, options);
  return probe.Wait(std::chrono::seconds(30)) == 0;
}

TEST_F(RotctldDifferentialTest, PythonHamlibSeesTheSameRefusalsOfResetAndPark) {
  if (!PythonHasHamlib()) {
    GTEST_SKIP() << "python3-hamlib is not installed (scripts/setup installs it)";
  }
  // The reference comes straight from the lacking rotctld; our ProtocolServer with the lacking
  // panel must then print the same pair of statuses.
  const auto reference = PythonClientSays(lacking_->port());
  ASSERT_TRUE(reference.has_value());
  EXPECT_EQ(*reference, "-11 -11");  // "Feature not available", no exception
  ProtocolServer ours(Backend::kLacking);
  EXPECT_EQ(PythonClientSays(ours.port()), reference);
}

}  // namespace
}  // namespace quillon::remote
