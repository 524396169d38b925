/*
 * Supports the differential tests with three pieces: a real rotctld started on a free loopback
 * port, a pseudo-terminal whose device never answers, and a comparison of answers against shape
 * patterns. Exchange sends all its bytes, half-closes its side, and collects everything until the
 * server closes. Servers that do not close within ten seconds therefore yield no answer.
 * MatchesShape walks a pattern of literal bytes and braced placeholders; Placeholder decides how
 * much of the text each placeholder takes, using NumberLength for the numeric kinds.
 */
#include "rotctld_reference.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "support/wait_until.h"

namespace quillon::testing {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kExchangeTimeout = std::chrono::seconds(10);
// Retries exist because FreeLoopbackPort releases its port before rotctld binds it, so another
// process can take the port in between.
constexpr int kStartAttempts = 3;

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = Loopback(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    return fd;
  }
  if (fd >= 0) {
    close(fd);
  }
  return -1;
}

// Partial sends are continued until all bytes are out. A zero or failed send returns false.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One deadline covers the whole read, not each recv. A timeout or an error discards whatever was
// already received; only an orderly close returns the bytes.
std::optional<std::string> ReadToClose(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
  std::string out;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      return std::nullopt;
    }
    if (n == 0) {
      return out;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// -?D+ then, as asked, '.' and `decimals` digits (0: any number of at least one).
std::size_t NumberLength(std::string_view t, bool point, std::size_t decimals) {
  std::size_t i = t.starts_with('-') ? 1 : 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      ++i;
    }
    return i - start;
  };
  if (digits() == 0) {
    return 0;
  }
  if (!point) {
    return i;
  }
  if (i >= t.size() || t[i] != '.') {
    return 0;
  }
  ++i;
  const std::size_t n = digits();
  return n > 0 && (decimals == 0 || n == decimals) ? i : 0;
}

// How much of `t` the placeholder takes; npos when it cannot take any.
std::size_t Placeholder(std::string_view name, std::string_view t, std::string_view rest) {
  std::size_t n = 0;
  if (name == "text") {
    // Free text runs up to the first occurrence of the pattern's next literal byte, or to the end
    // when the pattern ends there. It may take nothing, and it fails if that byte never occurs.
    return rest.empty() ? t.size() : t.find(rest.front());
  }
  if (name == "caps") {
    constexpr std::string_view kLast = "Overall backend warnings: 0\n";
    const std::size_t end = t.find(kLast);
    return t.starts_with("Caps dump for model:\t") && end != std::string_view::npos
               ? end + kLast.size()
               : std::string_view::npos;
  }
  if (name == "angle") {
    n = NumberLength(t, true, 2);
  } else if (name == "num") {
    n = NumberLength(t, true, 0);
  } else if (name == "int") {
    n = NumberLength(t, false, 0);
  }
  // An unknown placeholder name leaves n at 0, so it matches nothing.
  return n == 0 ? std::string_view::npos : n;
}

}  // namespace

// The port is released again on return, so it is only likely, not certain, to be free when used. A
// failed bind gives 0.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t size = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

SilentPty::SilentPty() {
  // Non-blocking, so Drain can empty the master without waiting. Nothing is ever written to the
  // master, which is why the device never answers; device_ stays empty if any step fails.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    return;
  }
  char name[128] = {};
  if (ptsname_r(master_, name, sizeof name) == 0) {
    device_ = name;
  }
}

SilentPty::~SilentPty() {
  if (master_ >= 0) {
    close(master_);
  }
}

// Reads until the master reports no more data, discarding whatever the backend wrote to the
// device.
void SilentPty::Drain() {
  char buffer[4096];
  while (master_ >= 0 && read(master_, buffer, sizeof buffer) > 0) {
  }
}

bool Rotctld::Start(const std::string& program, const std::vector<std::string>& backendArgs) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    port_ = FreeLoopbackPort();
    std::vector<std::string> args{program};
    args.insert(args.end(), backendArgs.begin(), backendArgs.end());
    for (const char* a : {"-T", "127.0.0.1", "-t"}) {
      args.emplace_back(a);
    }
    args.push_back(std::to_string(port_));
    std::vector<char*> argv;
    for (std::string& a : args) {
      // argv points into the strings of args, which stay alive through fork and execv.
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    // The child's stdin, stdout and stderr go to /dev/null, and 127 is its exit status if execv
    // fails.
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    bool exited = false;
    // Start succeeds once a connection is accepted. A child that exits first was already reaped by
    // the WNOHANG waitpid and counts as a failure.
    const bool up = WaitUntil(
        [&] {
          const int fd = Connect(port_);
          if (fd >= 0) {
            close(fd);
            return true;
          }
          exited = waitpid(pid_, nullptr, WNOHANG) == pid_;
          return exited;
        },
        kStartTimeout);
    if (up && !exited) {
      return true;
    }
    // A child that is still running but never accepted a connection is killed and reaped by Stop.
    // An exited child needs no Stop.
    if (!exited) {
      Stop();
    }
    pid_ = -1;  // it lost the port to someone else, or would not start
  }
  return false;
}

Rotctld::~Rotctld() {
  Stop();
}

// SIGTERM followed by a blocking wait. Resetting pid_ makes a second call do nothing.
void Rotctld::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// No answer is returned if the connection, the send or the half-close fails, or if the reply does
// not end within the timeout.
std::optional<std::string> Exchange(int port, std::string_view bytes) {
  const int fd = Connect(port);
  if (fd < 0) {
    return std::nullopt;
  }
  std::optional<std::string> out;
  if (SendAll(fd, bytes) && shutdown(fd, SHUT_WR) == 0) {
    out = ReadToClose(fd);
  }
  close(fd);
  return out;
}

// Literal bytes must match one for one. Each placeholder receives the rest of the pattern, so
// {text} can see the byte that ends it, and all of the text must be consumed. For example, "RPRT
// 0\n{angle}\n" matches "RPRT 0\n1.50\n".
bool MatchesShape(std::string_view pattern, std::string_view text) {
  while (!pattern.empty()) {
    if (pattern.front() != '{') {
      if (text.empty() || text.front() != pattern.front()) {
        return false;
      }
      pattern.remove_prefix(1);
      text.remove_prefix(1);
      continue;
    }
    const std::size_t close = pattern.find('}');
    const std::string_view name = pattern.substr(1, close - 1);
    pattern.remove_prefix(close + 1);
    const std::size_t taken = Placeholder(name, text, pattern);
    if (taken == std::string_view::npos) {
      return false;
    }
    text.remove_prefix(taken);
  }
  return text.empty();
}

}  // namespace quillon::testing
