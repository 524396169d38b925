/*
 * Gives tests a client for a device path that behaves like a serial port. The constructor opens
 * the path read-write without making it the controlling terminal and, by default, switches it to
 * raw mode. Write, Read and WaitForHangup then share that one descriptor until Close or the
 * destructor releases it. Read and WaitForHangup turn a relative deadline into a fixed end time
 * once, and MsLeft gives each poll only what remains of it. Exchange is a Write followed by a Read
 * with the default deadline. WaitUntil is a free helper that polls conditions outside the line.
 */
#include "sim/pty_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qm4sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps at zero, so a deadline that has passed makes poll return at once; a negative timeout
// would make poll wait with no limit.
int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyClient::PtyClient(const std::string& path, bool makeRaw) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A failed open leaves fd_ negative, which IsOpen reports. With makeRaw false the line keeps
  // whatever settings it already has.
  if (fd_ < 0 || !makeRaw) {
    return;
  }
  termios settings{};
  ::tcgetattr(fd_, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(fd_, TCSANOW, &settings);
}

PtyClient::~PtyClient() {
  Close();
}

void PtyClient::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Resetting to -1 lets Close run twice, as it does when the destructor follows an explicit
    // Close, without closing a reused descriptor number.
    fd_ = -1;
  }
}

bool PtyClient::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    // An interrupted write is retried. Any other error, or zero bytes written, returns false, and
    // some bytes may already have gone out.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string PtyClient::Read(std::size_t count, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  std::string received;
  while (received.size() < count) {
    pollfd fd{fd_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, MsLeft(end));
    // After EINTR the loop polls again with the time that remains. A timeout or any other poll
    // error returns the bytes gathered so far, which can be fewer than count.
    if (ready == 0 || (ready < 0 && errno != EINTR)) {
      break;
    }
    // If there is no readable data, a hang-up or error ends the read; any other event polls again.
    if ((fd.revents & POLLIN) == 0) {
      if ((fd.revents & (POLLHUP | POLLERR)) != 0) {
        break;
      }
      continue;
    }
    char buffer[256];
    // Never asks for more than is still missing, so extra bytes stay on the line for the next
    // Read. For example, count 300 reads at most 256 bytes, then at most 44.
    const std::size_t want = std::min(sizeof buffer, count - received.size());
    const ssize_t n = ::read(fd_, buffer, want);
    if (n <= 0) {
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

std::string PtyClient::Exchange(std::string_view request, std::size_t count) {
  if (!Write(request)) {
    return {};
  }
  return Read(count);
}

bool PtyClient::WaitForHangup(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    pollfd fd{fd_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, MsLeft(end));
    if (ready == 0) {
      return false;
    }
    // A poll error is retried whatever errno says.
    if (ready < 0) {
      continue;
    }
    if ((fd.revents & (POLLHUP | POLLERR)) != 0) {
      return true;
    }
    // Bytes that still arrive are read one at a time and thrown away until the line hangs up or
    // the deadline passes.
    char byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    // End of file and EIO both count as a hang-up; any other read error keeps the loop waiting.
    if (n == 0 || (n < 0 && errno == EIO)) {
      return true;
    }
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  // The condition is checked before the clock, so a condition that already holds returns true even
  // with a zero deadline.
  while (!condition()) {
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace qm4sim::test
