#include "link/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "link/termios_settings.h"

namespace quillon {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t kMaxPollMs = 1'000'000;

// Exclusive for blocking I/O: TIOCEXCL keeps out other users but not root, so the
// flock (per open file description) is what makes a second open fail.
bool MakeExclusive(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return false;
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    return false;
  }
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Waits for input until `deadline`; false on a hang-up or error without data.
bool WaitReadable(int fd, SteadyClock::time_point deadline, bool& readable) {
  readable = false;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    pollfd pfd{fd, POLLIN, 0};
    const int ready =
        poll(&pfd, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kMaxPollMs)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return false;
    }
    if (ready == 0) {
      // Checked against the clock, not poll's own count, so an early wake-up waits on.
      if (SteadyClock::now() < deadline) {
        continue;
      }
      return true;
    }
    if ((pfd.revents & POLLIN) != 0) {
      readable = true;
      return true;
    }
    return false;  // POLLHUP, POLLERR or POLLNVAL without data
  }
}

}  // namespace

PosixSerialPort::PosixSerialPort()
    : PosixSerialPort(DeviceMap{{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}}) {}

PosixSerialPort::PosixSerialPort(DeviceMap devices) : devices_(std::move(devices)) {}

PosixSerialPort::~PosixSerialPort() {
  Close();
}

std::string PosixSerialPort::DevicePath(const std::string& portName) const {
  const auto it = devices_.find(portName);
  return it != devices_.end() ? it->second : portName;
}

bool PosixSerialPort::Open(const std::string& portName) {
  Close();
  // Non-blocking only for the open itself, so a line without carrier cannot hang
  // it; O_NOCTTY, so the device's hang-up never sends us SIGHUP.
  const int fd = open(DevicePath(portName).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  if (!MakeExclusive(fd)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void PosixSerialPort::Close() {
  if (fd_ >= 0) {
    // The exclusive flag outlives this descriptor on a tty that stays open on the
    // other side (a pty), so drop it before letting go.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
  }
}

bool PosixSerialPort::GetLineSettings(LineSettings& settings) {
  termios tio{};
  if (fd_ < 0 || tcgetattr(fd_, &tio) != 0) {
    return false;
  }
  settings = ReadLineSettings(tio);
  return true;
}

bool PosixSerialPort::SetLineSettings(const LineSettings& settings) {
  termios tio{};
  if (fd_ < 0 || !ApplyLineSettings(settings, tio)) {
    return false;
  }
  return tcsetattr(fd_, TCSANOW, &tio) == 0;
}

bool PosixSerialPort::SetTimeouts(const Timeouts& timeouts) {
  if (fd_ < 0) {
    return false;
  }
  timeouts_ = timeouts;
  return true;
}

void PosixSerialPort::PurgeInput() {
  if (fd_ >= 0) {
    tcflush(fd_, TCIFLUSH);
  }
}

void PosixSerialPort::PurgeOutput() {
  if (fd_ >= 0) {
    tcflush(fd_, TCOFLUSH);
  }
}

std::size_t PosixSerialPort::PendingInput() const {
  int pending = 0;
  if (fd_ < 0 || ioctl(fd_, FIONREAD, &pending) != 0 || pending < 0) {
    return 0;
  }
  return static_cast<std::size_t>(pending);
}

// Only terminals are ever opened (TIOCEXCL refuses anything else), and a write to
// a terminal whose far side is gone fails with EIO rather than raising SIGPIPE.
bool PosixSerialPort::WriteByte(std::uint8_t byte) {
  if (fd_ < 0) {
    return false;
  }
  for (;;) {
    const ssize_t n = write(fd_, &byte, 1);
    if (n == 1) {
      return true;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return false;
  }
}

bool PosixSerialPort::ReadByte(std::uint8_t& byte, std::uint32_t& count) {
  count = 0;
  if (fd_ < 0) {
    return false;
  }
  // One byte asked for: the constant plus one multiplier.
  const std::chrono::milliseconds limit{std::uint64_t{timeouts_.readTotalTimeoutConstant} +
                                        timeouts_.readTotalTimeoutMultiplier};
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    bool readable = false;
    if (!WaitReadable(fd_, deadline, readable)) {
      return false;
    }
    if (!readable) {
      return true;  // the time-out ran out with nothing
    }
    const ssize_t n = read(fd_, &byte, 1);
    if (n == 1) {
      count = 1;
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    return false;  // 0 (hung up) or an error such as EIO: the device is gone
  }
}

}  // namespace quillon
