// The network service end to end: quillon --headless (no display) and the window
// (offscreen) against qm4-sim in another process, driven by Debian's rotctl -m 2 and
// by raw sockets. Every wait is on a condition: a frame, a reply, a position.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/driver_client.h"
#include "support/terminal_settings.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using testing::ChildOptions;
using testing::ChildProcess;

constexpr char kServing[] = "serving the rotctld protocol on ";

// A protocol client on a plain socket, reading answers line by line against deadlines.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

  void Send(const std::string& text) {
    [[maybe_unused]] const ssize_t n = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
  }

  // The next `count` lines joined with newlines, or what came before the deadline.
  std::string Lines(int count, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string out;
    for (int i = 0; i < count; ++i) {
      std::size_t end;
      while ((end = buffer_.find('\n')) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
          return out + "(timed out)";
        char chunk[512];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
          return out + "(closed)";
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
      out += buffer_.substr(0, end + 1);
      buffer_.erase(0, end + 1);
    }
    return out;
  }

  std::string Ask(const std::string& line, int answerLines) {
    Send(line + "\n");
    return Lines(answerLines);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

struct RotctlResult {
  int status = -1;
  std::string out;
};

// The simulator as a separate process, its frame log read as it grows.
class RemoteE2eTest : public ::testing::Test {
 protected:
  struct Axis {
    double degrees = NAN;
    bool moving = true;
  };

  // Both axes start at 0 degrees, whatever the simulator's own default.
  virtual std::vector<std::string> SimArgs() { return {"--pan-deg", "0", "--tilt-deg", "0"}; }

  void SetUp() override {
    sim_ = std::make_unique<ChildProcess>(QM4SIM_PROGRAM, SimArgs());
    ASSERT_TRUE(sim_->Started());
    const std::optional<std::string> first = sim_->ReadLine(10s);
    ASSERT_TRUE(first && first->rfind("device: ", 0) == 0) << first.value_or("(nothing)");
    device_ = first->substr(8);
  }

  void TearDown() override {
    if (service_)
      service_->Signal(SIGKILL);
    if (sim_)
      sim_->Signal(SIGTERM);
  }

  // quillon --headless on the simulator, with no display of any kind, on a port the
  // system chooses; returns once it serves and its port is open.
  void StartService(std::vector<std::string> extra = {}) {
    StartServiceOn(device_, std::move(extra));
    ASSERT_TRUE(SeeLogLine(*service_, "open at 9600 baud with echo"));
    // A service that starts knows nothing of the axes: it stops both first (each stop
    // followed by that axis's first reading, its limits first).
    ASSERT_TRUE(SeeFrames({"Bs128", "B?000", "Bf", "As128", "A?000", "Af"}));
  }

  // The same on `device`, returning once it serves, whether or not the port opened.
  void StartServiceOn(const std::string& device, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--headless", "--com1", device, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    ChildOptions options;
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"};
    options.captureStderr = true;
    service_ = std::make_unique<ChildProcess>(QUILLON_PROGRAM, args, options);
    ASSERT_TRUE(service_->Started());
    port_ = ReadServedPort(*service_);
    ASSERT_GT(port_, 0);
  }

  static int ReadServedPort(ChildProcess& process) {
    for (int i = 0; i < 20; ++i) {
      const std::optional<std::string> line = process.ReadErrorLine(20s);
      if (!line)
        break;
      const std::size_t at = line->find(kServing);
      if (at != std::string::npos) {
        const std::string served = line->substr(at + sizeof kServing - 1);
        return std::stoi(served.substr(served.rfind(':') + 1));
      }
    }
    return -1;
  }

  static bool SeeLogLine(ChildProcess& process, const std::string& part) {
    for (int i = 0; i < 50; ++i) {
      const std::optional<std::string> line = process.ReadErrorLine(20s);
      if (!line)
        return false;
      if (line->find(part) != std::string::npos)
        return true;
    }
    return false;
  }

  RotctlResult Rotctl(const std::vector<std::string>& commands) {
    std::vector<std::string> args{"-m", "2", "-r", "127.0.0.1:" + std::to_string(port_)};
    args.insert(args.end(), commands.begin(), commands.end());
    ChildOptions options;
    options.captureStderr = true;
    ChildProcess rotctl(ROTCTL_PROGRAM, args, options);
    RotctlResult result;
    while (std::optional<std::string> line = rotctl.ReadLine(30s))
      result.out += *line + "\n";
    while (std::optional<std::string> line = rotctl.ReadErrorLine(1s))
      result.out += *line + "\n";
    result.status = rotctl.Wait(30s).value_or(-1);
    return result;
  }

  // Reads one line of the simulator's output within `timeout` and files it: frames
  // in order for NextFrame, positions for Where. False when none came.
  bool Pump(std::chrono::milliseconds timeout) {
    const std::optional<std::string> line = sim_->ReadLine(timeout);
    if (!line)
      return false;
    if (line->rfind("frame: ", 0) == 0) {
      frames_.push_back(line->substr(7, line->rfind(" node=") - 7));
    } else if (line->rfind("axis node=", 0) == 0) {
      Axis axis;
      int node = 0;
      int count = 0;
      int moving = 1;
      std::sscanf(line->c_str(), "axis node=%d deg=%lf count=%d moving=%d", &node, &axis.degrees,
                  &count, &moving);
      axis.moving = moving != 0;
      positions_.push_back({node, axis});
    }
    return true;
  }

  // The next frame the simulator logs, as its bytes.
  std::string NextFrame(std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (frames_.empty() && std::chrono::steady_clock::now() < deadline)
      Pump(200ms);
    if (frames_.empty())
      return "(no frame)";
    std::string frame = frames_.front();
    frames_.pop_front();
    return frame;
  }

  // Frames until every one of `wanted` has been seen; false if one never comes.
  bool SeeFrames(std::multiset<std::string> wanted, std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!wanted.empty() && std::chrono::steady_clock::now() < deadline) {
      const auto it = wanted.find(NextFrame(1s));
      if (it != wanted.end())
        wanted.erase(it);
    }
    return wanted.empty();
  }

  // Both axes as the simulator has them now (pan node 1, tilt node 2).
  std::pair<Axis, Axis> Where() {
    positions_.clear();
    sim_->WriteLine("where");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (positions_.size() < 2 && std::chrono::steady_clock::now() < deadline)
      Pump(200ms);
    std::pair<Axis, Axis> both;
    for (const auto& [node, axis] : positions_)
      (node == 1 ? both.first : both.second) = axis;
    return both;
  }

  bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done())
        return true;
      Pump(50ms);  // paced by the simulator's own output, never a blind sleep
    }
    return false;
  }

  bool BothAtRest() {
    const auto [pan, tilt] = Where();
    return !pan.moving && !tilt.moving;
  }

  std::unique_ptr<ChildProcess> sim_;
  std::unique_ptr<ChildProcess> service_;
  std::string device_;
  int port_ = -1;
  std::deque<std::string> frames_;
  std::vector<std::pair<int, Axis>> positions_;
};

std::pair<double, double> ParseAngles(const std::string& out) {
  std::istringstream in(out);
  double az = NAN;
  double el = NAN;
  in >> az >> el;
  return {az, el};
}

TEST_F(RemoteE2eTest, SetPosReachesBothTargetsAndStopsBothAxes) {
  StartService();
  const RotctlResult set = Rotctl({"P", "30", "20"});
  ASSERT_EQ(set.status, 0) << set.out;
  // Each go-to ends by itself with its stop sent twice.
  ASSERT_TRUE(SeeFrames({"As128", "As128", "Bs128", "Bs128"}));
  ASSERT_TRUE(WaitUntil([&] { return BothAtRest(); }));
  EXPECT_NEAR(Where().first.degrees, 30.0, 0.5);
  EXPECT_NEAR(Where().second.degrees, 20.0, 0.5);
  const RotctlResult get = Rotctl({"p"});
  ASSERT_EQ(get.status, 0) << get.out;
  const auto [az, el] = ParseAngles(get.out);
  EXPECT_NEAR(az, 30.0, 0.5) << get.out;
  EXPECT_NEAR(el, 20.0, 0.5) << get.out;
}

TEST_F(RemoteE2eTest, StopDuringAGotoStopsBoth) {
  StartService();
  ASSERT_EQ(Rotctl({"P", "300", "200"}).status, 0);
  ASSERT_TRUE(SeeFrames({"A>004", "B>004"}));
  const RotctlResult stop = Rotctl({"S"});
  ASSERT_EQ(stop.status, 0) << stop.out;
  ASSERT_TRUE(SeeFrames({"Bs128", "As128"}));
  ASSERT_TRUE(WaitUntil([&] { return BothAtRest(); }));
  const double pan = Where().first.degrees;
  EXPECT_LT(pan, 200.0);
  // No step of the go-to comes back: the next frames are at most readings.
  for (std::string frame = NextFrame(500ms); frame != "(no frame)"; frame = NextFrame(500ms)) {
    EXPECT_EQ(frame.find_first_of("<>"), std::string::npos) << frame;
  }
  EXPECT_NEAR(Where().first.degrees, pan, 0.01);
}

TEST_F(RemoteE2eTest, MoveJogsAtTheSpeedsShareOfTheTopStep) {
  StartService();
  ASSERT_EQ(Rotctl({"M", "16", "50"}).status, 0);
  EXPECT_TRUE(SeeFrames({"A>020"}));
  ASSERT_TRUE(WaitUntil([&] { return Where().first.moving; }));
  ASSERT_EQ(Rotctl({"M", "UP", "100"}).status, 0);
  EXPECT_TRUE(SeeFrames({"B>040"}));
  ASSERT_EQ(Rotctl({"S"}).status, 0);
  EXPECT_TRUE(SeeFrames({"Bs128", "As128"}));
  EXPECT_TRUE(WaitUntil([&] { return BothAtRest(); }));
}

TEST_F(RemoteE2eTest, ParkIsRefusedWithoutAParkPosition) {
  StartService();
  const RotctlResult park = Rotctl({"K"});
  EXPECT_EQ(park.status, 2);
  EXPECT_NE(park.out.find("Feature not available"), std::string::npos) << park.out;
  RawClient raw(port_);
  EXPECT_EQ(raw.Ask("+K", 2), "park:\nRPRT -11\n");
}

TEST_F(RemoteE2eTest, ParkGoesToTheParkPosition) {
  StartService({"--park", "10,5"});
  ASSERT_EQ(Rotctl({"K"}).status, 0);
  ASSERT_TRUE(SeeFrames({"As128", "Bs128"}));
  ASSERT_TRUE(WaitUntil([&] { return BothAtRest(); }));
  EXPECT_NEAR(Where().first.degrees, 10.0, 0.5);
  EXPECT_NEAR(Where().second.degrees, 5.0, 0.5);
}

TEST_F(RemoteE2eTest, OutOfRangeIsRefusedWithNothingSent) {
  StartService();
  // rotctl -m 2 refuses it itself, from the ranges our dump_state gives it.
  const RotctlResult set = Rotctl({"P", "400", "0"});
  EXPECT_EQ(set.status, 2);
  EXPECT_NE(set.out.find("Invalid parameter"), std::string::npos) << set.out;
  RawClient raw(port_);
  EXPECT_EQ(raw.Ask("P 400 0", 1), "RPRT -1\n");
  EXPECT_EQ(raw.Ask("+P 0 -5", 2), "set_pos: 0 -5\nRPRT -1\n");
  EXPECT_EQ(raw.Ask("P 360.5 0", 1), "RPRT -1\n");
  // The first frame after the refusals is the stop asked for now: nothing went before.
  EXPECT_EQ(raw.Ask("S", 1), "RPRT 0\n");
  EXPECT_EQ(NextFrame(), "Bs128");
}

TEST_F(RemoteE2eTest, HeadlessLinksNoDisplayLibraries) {
  FILE* pipe = popen((std::string("ldd ") + QUILLON_PROGRAM).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string libraries;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    libraries += buffer;
  pclose(pipe);
  for (const char* x : {"libX11", "libxcb", "libEGL", "libGLX", "libOpenGL", "libGL.", "libQt6Gui",
                        "libQt6Widgets"}) {
    EXPECT_EQ(libraries.find(x), std::string::npos) << x << " in\n" << libraries;
  }
  EXPECT_NE(libraries.find("libQt6Network"), std::string::npos) << libraries;
}

TEST_F(RemoteE2eTest, SigtermMidGotoSendsTheStopsAndEndsCleanly) {
  StartService();
  ASSERT_EQ(Rotctl({"P", "300", "200"}).status, 0);
  ASSERT_TRUE(SeeFrames({"A>004", "B>004"}));
  service_->Signal(SIGTERM);
  EXPECT_TRUE(SeeFrames({"Bs128", "As128"}, 20s));
  EXPECT_EQ(service_->Wait(20s), std::optional<int>(0));
  EXPECT_TRUE(WaitUntil([&] { return BothAtRest(); }));
}

// A service killed mid go-to leaves both axes running; the one systemd starts after the
// crash knows nothing of them, and stops them as its line opens.
TEST_F(RemoteE2eTest, KilledMidGotoThenRestarted_BothAxesAreStopped) {
  StartService();
  ASSERT_EQ(Rotctl({"P", "300", "200"}).status, 0);
  ASSERT_TRUE(SeeFrames({"A>004", "B>004"}));
  service_->Signal(SIGKILL);
  service_->Wait(20s);
  ASSERT_TRUE(WaitUntil([&] {
    const auto [pan, tilt] = Where();
    return pan.moving && tilt.moving;
  })) << "both run on with nobody to stop them";
  StartService();  // which sees both stops go out first
  EXPECT_TRUE(WaitUntil([&] { return BothAtRest(); }));
}

// The port's settings as another program had left them come back when the service ends.
TEST_F(RemoteE2eTest, ThePortIsLeftAsFound) {
  ASSERT_TRUE(testing::MakeCooked(device_));
  const std::optional<termios> found = testing::SettingsOf(device_);
  ASSERT_TRUE(found.has_value());
  StartService();
  service_->Signal(SIGTERM);
  ASSERT_EQ(service_->Wait(20s), std::optional<int>(0));
  const std::optional<termios> left = testing::SettingsOf(device_);
  ASSERT_TRUE(left.has_value());
  EXPECT_TRUE(testing::SameSettings(*found, *left));
}

// Hamlib's own Python binding, as scripts drive a rotator: every call it makes of a
// NET rotctl answered as it expects.
TEST_F(RemoteE2eTest, PythonHamlibDrivesTheService) {
  if (access(PYTHON3_PROGRAM, X_OK) != 0) {
    GTEST_SKIP() << PYTHON3_PROGRAM << " is missing";
  }
  StartService({"--park", "40,20"});
  const std::string script =
      "import sys, Hamlib\n"
      "Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)\n"
      "rot = Hamlib.Rot(Hamlib.ROT_MODEL_NETROTCTL)\n"
      "rot.set_conf('rot_pathname', '127.0.0.1:" +
      std::to_string(port_) +
      "')\n"
      "rot.open()\n"
      "def say(name, value=''):\n"
      "    print(name, rot.error_status, value, flush=True)\n"
      "say('info', rot.get_info().strip())\n"
      "az, el = rot.get_position(); say('get_position', '%.1f %.1f' % (az, el))\n"
      "rot.set_position(30, 20); say('set_position')\n"
      "rot.stop(); say('stop')\n"
      "rot.move(Hamlib.ROT_MOVE_RIGHT, 50); say('move')\n"
      "rot.stop(); say('stop')\n"
      "rot.park(); say('park')\n"
      "rot.reset(Hamlib.ROT_RESET_ALL); say('reset')\n"
      "rot.close()\n";
  testing::ChildProcess python(PYTHON3_PROGRAM, {"-c", script});
  ASSERT_TRUE(python.Started());
  std::vector<std::string> lines;
  while (const std::optional<std::string> line = python.ReadLine(30s)) {
    lines.push_back(*line);
  }
  ASSERT_EQ(python.Wait(30s), std::optional<int>(0));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("info 0 QM-4", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "get_position 0 0.0 0.0");
  EXPECT_EQ(lines[2], "set_position 0 ");
  EXPECT_EQ(lines[3], "stop 0 ");
  EXPECT_EQ(lines[4], "move 0 ");
  EXPECT_EQ(lines[5], "stop 0 ");
  EXPECT_EQ(lines[6], "park 0 ");
  EXPECT_EQ(lines[7], "reset -11 ") << "no reset on this positioner, as a backend without one";
}

TEST_F(RemoteE2eTest, ADeviceThatIsNotThereYetIsTriedAgainUntilItIs) {
  char dir[] = "/tmp/quillon-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/positioner";
  StartServiceOn(link);
  // The panel's own message says why; then that it tries again.
  EXPECT_TRUE(SeeLogLine(*service_, link + ") cannot be opened; trying again every 2 s"));
  RawClient early(port_);
  EXPECT_EQ(early.Ask("p", 1), "RPRT -6\n");
  EXPECT_EQ(early.Ask("P 10 10", 1), "RPRT -6\n");
  // The adapter appears under the name the service was given.
  ASSERT_EQ(symlink(device_.c_str(), link.c_str()), 0);
  EXPECT_TRUE(SeeLogLine(*service_, "open at 9600 baud with echo"));
  const auto [az, el] = ParseAngles(early.Ask("p", 2));
  EXPECT_NEAR(az, 0.0, 0.5);
  EXPECT_NEAR(el, 0.0, 0.5);
  unlink(link.c_str());
  rmdir(dir);
}

TEST_F(RemoteE2eTest, SeveralClientsOneSilentOneGoneMidGoto) {
  StartService();
  RawClient silent(port_);
  ASSERT_TRUE(silent.connected());
  {
    RawClient leaving(port_);
    leaving.Send("P 60 40\n");
  }  // gone before its answer
  std::vector<std::unique_ptr<RawClient>> pollers;
  for (int i = 0; i < 3; ++i)
    pollers.push_back(std::make_unique<RawClient>(port_));
  ASSERT_TRUE(SeeFrames({"A>004", "B>004"}));
  // While the go-to runs, every poller is answered with both angles.
  for (int round = 0; round < 5; ++round) {
    for (auto& poller : pollers) {
      const auto [az, el] = ParseAngles(poller->Ask("p", 2));
      EXPECT_TRUE(az >= 0.0 && az <= 60.5 && el >= 0.0 && el <= 40.5) << az << " " << el;
    }
  }
  ASSERT_TRUE(SeeFrames({"As128", "As128", "Bs128", "Bs128"}));
  ASSERT_TRUE(WaitUntil([&] { return BothAtRest(); }));
  const auto [az, el] = ParseAngles(pollers.front()->Ask("p", 2));
  EXPECT_NEAR(az, 60.0, 0.5);
  EXPECT_NEAR(el, 40.0, 0.5);
  EXPECT_EQ(silent.Ask("_", 1), "QM-4 pan/tilt positioner (quillon 1.0.0.1)\n");
}

// The simulator keeps a link to its device, which it can unplug and plug again.
class UnplugRemoteE2eTest : public RemoteE2eTest {
 protected:
  std::vector<std::string> SimArgs() override {
    char dir[] = "/tmp/quillon-e2e-XXXXXX";
    dir_ = mkdtemp(dir) != nullptr ? dir : "/tmp";
    link_ = dir_ + "/positioner";
    std::vector<std::string> args = RemoteE2eTest::SimArgs();
    args.insert(args.end(), {"--link", link_});
    return args;
  }
  void TearDown() override {
    RemoteE2eTest::TearDown();
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string link_;
};

TEST_F(UnplugRemoteE2eTest, ALostLineIsAnErrorUntilTheDeviceIsBack) {
  StartServiceOn(link_);
  ASSERT_TRUE(SeeLogLine(*service_, "open at 9600 baud with echo"));
  RawClient client(port_);
  ASSERT_EQ(ParseAngles(client.Ask("p", 2)).first, 0.0);
  sim_->WriteLine("unplug");
  ASSERT_TRUE(SeeLogLine(*service_, "no line: " + link_));
  EXPECT_EQ(client.Ask("p", 1), "RPRT -6\n");
  EXPECT_EQ(client.Ask("M 16 50", 1), "RPRT -6\n");
  sim_->WriteLine("plug");
  ASSERT_TRUE(SeeLogLine(*service_, "line back: " + link_));
  const auto [az, el] = ParseAngles(client.Ask("p", 2));
  EXPECT_NEAR(az, 0.0, 0.5);
  EXPECT_NEAR(el, 0.0, 0.5);
}

// The window and a client together, offscreen, through the panel's test driver.
class WindowRemoteE2eTest : public RemoteE2eTest {
 protected:
  void StartWindow() {
    ChildOptions options;
    options.env = {{"QT_QPA_PLATFORM", "offscreen"}, {"QUILLON_TEST_DRIVER", "1"}};
    options.captureStderr = true;
    service_ = std::make_unique<ChildProcess>(
        QUILLON_PROGRAM, std::vector<std::string>{"--com1", device_, "--listen", "127.0.0.1:0"},
        options);
    ASSERT_TRUE(service_->Started());
    port_ = ReadServedPort(*service_);
    ASSERT_GT(port_, 0);
    ASSERT_TRUE(WaitFor("window", "dialog Com Port Configuration"));
    ASSERT_EQ(Ask("key Return"), "ok");
    // The caption counts the clients while the window serves them.
    ASSERT_TRUE(WaitFor("window", "dialog Velkor RS-485 QM-4 GUI - 0 clients"));
  }

  std::string Ask(const std::string& command) { return testing::AskDriver(*service_, command); }
  bool WaitFor(const std::string& command, const std::string& expected) {
    return testing::WaitForDriver(*service_, command, expected);
  }
};

TEST_F(WindowRemoteE2eTest, AClientsGotoShowsInTheWindowAndStopBothAxisEndsIt) {
  StartWindow();
  RawClient client(port_);
  ASSERT_EQ(client.Ask("P 200 150", 1), "RPRT 0\n");
  EXPECT_TRUE(WaitFor("window", "dialog Velkor RS-485 QM-4 GUI - 1 client"));
  EXPECT_TRUE(WaitFor("get 1057", "200"));
  EXPECT_TRUE(WaitFor("get 1058", "150"));
  EXPECT_TRUE(WaitFor("get 1060", "checked"));
  EXPECT_TRUE(WaitFor("get 1071", "checked"));
  ASSERT_TRUE(SeeFrames({"A>004", "B>004"}));
  ASSERT_EQ(Ask("click 1033"), "ok");
  ASSERT_TRUE(SeeFrames({"Bs128", "As128"}));
  ASSERT_TRUE(WaitUntil([&] { return BothAtRest(); }));
  const double pan = Where().first.degrees;
  for (std::string frame = NextFrame(500ms); frame != "(no frame)"; frame = NextFrame(500ms)) {
    EXPECT_EQ(frame.find_first_of("<>"), std::string::npos) << frame;
  }
  EXPECT_NEAR(Where().first.degrees, pan, 0.01);
  EXPECT_TRUE(WaitFor("get 1040", "checked"));
  EXPECT_TRUE(WaitFor("get 1043", "checked"));
}

TEST_F(WindowRemoteE2eTest, AClientsJogMovesTheWindowsRadioAndBar) {
  StartWindow();
  RawClient client(port_);
  ASSERT_EQ(client.Ask("M 16 50", 1), "RPRT 0\n");
  EXPECT_TRUE(WaitFor("get 1042", "checked"));
  EXPECT_TRUE(WaitFor("get 1031", "20"));
  EXPECT_TRUE(SeeFrames({"A>020"}));
  ASSERT_EQ(client.Ask("S", 1), "RPRT 0\n");
  EXPECT_TRUE(WaitFor("get 1040", "checked"));
}

}  // namespace
}  // namespace quillon
