// get_pos round trips of the network service under polling clients, side by side in
// one run with Hamlib's rotctld -m 1 (its simulated rotator) under the same load, and
// the line frames per second our service sends meanwhile.
//
//   remote_bench [SECONDS]     each load runs SECONDS (default 10)
//
// Runs the built `quillon --headless` on `qm4-sim` (both as processes) and
// `rotctld -m 1`; each client polls `p` at 10 Hz from its own thread, the clients'
// phases spread evenly over the 100 ms period.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillon::testing::ChildOptions;
using quillon::testing::ChildProcess;

constexpr auto kPollPeriod = 100ms;

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool WaitAccepting(int port) {
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    const int fd = Connect(port);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    std::this_thread::sleep_for(10ms);  // the server is still starting; nothing to wait on
  }
  return false;
}

// Reads `count` lines from `fd`; false on a closed line or after 5 s.
bool ReadLines(int fd, int count, std::string& pending) {
  const auto deadline = Clock::now() + 5s;
  while (count > 0) {
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      pending.erase(0, end + 1);
      --count;
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return false;
    char chunk[256];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
      return false;
    pending.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

struct Figures {
  double medianMs = 0;
  double p90Ms = 0;
  double maxMs = 0;
  std::size_t polls = 0;
  std::size_t failures = 0;
};

// `clients` threads poll `p` at 10 Hz for `duration`; the round trips of all of them.
Figures Poll(int port, int clients, std::chrono::seconds duration) {
  std::mutex mutex;
  std::vector<double> rtts;
  std::size_t failures = 0;
  const auto start = Clock::now() + 200ms;
  const auto end = start + duration;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const int fd = Connect(port);
      std::string pending;
      std::vector<double> mine;
      std::size_t failed = fd < 0 ? 1 : 0;
      auto next = start + kPollPeriod * c / clients;
      while (fd >= 0 && next < end) {
        std::this_thread::sleep_until(next);
        const auto sent = Clock::now();
        if (send(fd, "p\n", 2, MSG_NOSIGNAL) != 2 || !ReadLines(fd, 2, pending)) {
          ++failed;
          break;
        }
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        next += kPollPeriod;
      }
      if (fd >= 0)
        close(fd);
      std::lock_guard lock(mutex);
      rtts.insert(rtts.end(), mine.begin(), mine.end());
      failures += failed;
    });
  }
  for (std::thread& t : threads)
    t.join();
  Figures f;
  f.polls = rtts.size();
  f.failures = failures;
  if (!rtts.empty()) {
    std::sort(rtts.begin(), rtts.end());
    f.medianMs = rtts[rtts.size() / 2];
    f.p90Ms = rtts[rtts.size() * 9 / 10];
    f.maxMs = rtts.back();
  }
  return f;
}

// Counts the simulator's logged frames from its output, on a thread of its own.
class FrameCounter {
 public:
  explicit FrameCounter(ChildProcess& sim)
      : thread_([this, &sim] {
          while (!done_) {
            const std::optional<std::string> line = sim.ReadLine(100ms);
            if (line && line->rfind("frame: ", 0) == 0)
              ++frames_;
          }
        }) {}
  ~FrameCounter() {
    done_ = true;
    thread_.join();
  }
  std::size_t frames() const { return frames_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> frames_{0};
  std::thread thread_;
};

int ServedPort(ChildProcess& service) {
  for (int i = 0; i < 20; ++i) {
    const std::optional<std::string> line = service.ReadErrorLine(20s);
    if (!line)
      break;
    const std::size_t at = line->find("serving the rotctld protocol on ");
    if (at != std::string::npos)
      return std::stoi(line->substr(line->rfind(':') + 1));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds duration(argc > 1 ? std::max(1, std::atoi(argv[1])) : 10);
  ChildProcess sim(QM4SIM_PROGRAM, {"--pan-deg", "90", "--tilt-deg", "45"});
  const std::optional<std::string> device = sim.ReadLine(10s);
  if (!device || device->rfind("device: ", 0) != 0) {
    std::fprintf(stderr, "remote_bench: qm4-sim did not start\n");
    return 1;
  }
  ChildOptions quiet;
  quiet.captureStderr = true;
  ChildProcess ours(QUILLON_PROGRAM,
                    {"--headless", "--com1", device->substr(8), "--listen", "127.0.0.1:0"}, quiet);
  const int ourPort = ServedPort(ours);
  const int theirPort = FreePort();
  ChildProcess theirs(ROTCTLD_PROGRAM,
                      {"-m", "1", "-T", "127.0.0.1", "-t", std::to_string(theirPort)}, quiet);
  if (ourPort <= 0 || !WaitAccepting(ourPort) || !WaitAccepting(theirPort)) {
    std::fprintf(stderr, "remote_bench: a server did not start\n");
    return 1;
  }
  FrameCounter counter(sim);
  // The first reading asks both controllers for their limits; not part of any load.
  Poll(ourPort, 1, 1s);

  std::printf("p round trip, clients polling at 10 Hz for %llds each\n\n",
              static_cast<long long>(duration.count()));
  std::printf(
      "| clients | server | polls | median ms | p90 ms | max ms | line frames/s | reads/tick |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (int clients : {1, 10}) {
    const std::size_t before = counter.frames();
    const auto start = Clock::now();
    const Figures mine = Poll(ourPort, clients, duration);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double fps = static_cast<double>(counter.frames() - before) / seconds;
    const Figures ref = Poll(theirPort, clients, duration);
    // A read of both axes is two frames ("Af", "Bf"); a tick is 100 ms.
    const double readsPerTick = fps / 2.0 / 10.0;
    std::printf("| %d | quillon --headless | %zu | %.3f | %.3f | %.3f | %.1f | %.2f |\n", clients,
                mine.polls, mine.medianMs, mine.p90Ms, mine.maxMs, fps, readsPerTick);
    std::printf("| %d | rotctld -m 1 | %zu | %.3f | %.3f | %.3f | (no line) | |\n", clients,
                ref.polls, ref.medianMs, ref.p90Ms, ref.maxMs);
    if (mine.failures + ref.failures != 0)
      std::printf("(failed polls: ours %zu, rotctld %zu)\n", mine.failures, ref.failures);
  }
  ours.Signal(SIGTERM);
  theirs.Signal(SIGTERM);
  sim.Signal(SIGTERM);
  ours.Wait(10s);
  theirs.Wait(10s);
  sim.Wait(10s);
  return 0;
}
