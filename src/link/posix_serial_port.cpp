#include "link/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "link/termios_settings.h"

namespace quillon {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t kMaxPollMs = 1'000'000;

constexpr char kNoDevice[] =
    "no such device (is the adapter plugged in? To try the panel without a positioner, "
    "start it with --simulate)";
constexpr char kPermission[] =
    "permission denied: add yourself to the dialout group (sudo usermod -aG dialout $USER, "
    "then log in again)";
constexpr char kHeld[] = "held by another program";
constexpr char kNoAnswer[] = "the device does not answer (no serial hardware behind it?)";
constexpr char kNotSerial[] = "not a serial device";

int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kMaxPollMs));
}

// Errors that mean the device itself went away, not that one call failed.
bool DeviceVanished(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
}

enum class Wait { kReady, kTimedOut, kHungUp, kInterrupted };

// How a wait meets a stop requested meanwhile: a read gives a byte that is already
// due the interrupt's grace, anything else gives up at once.
enum class OnStop { kGrace, kGiveUp };

// Waits for `events` until `deadline`, retrying on EINTR and on early wake-ups, so
// neither a signal nor a clock jump changes how long it waits. A requested stop ends
// the wait as `onStop` says.
Wait WaitFor(int fd, short events, SteadyClock::time_point deadline,
             const LineInterrupt* interrupt = nullptr, OnStop onStop = OnStop::kGiveUp) {
  for (;;) {
    const bool stopping = interrupt != nullptr && interrupt->Requested();
    SteadyClock::time_point until = deadline;
    if (stopping) {
      if (onStop == OnStop::kGiveUp) {
        return Wait::kInterrupted;
      }
      until = std::min(deadline, interrupt->GraceEnd());
    }
    // The interrupt is watched only until it is requested; then its grace is a deadline.
    std::array<pollfd, 2> pfd{pollfd{fd, events, 0},
                              pollfd{interrupt != nullptr ? interrupt->fd() : -1, POLLIN, 0}};
    const nfds_t count = interrupt != nullptr && !stopping ? 2 : 1;
    const int ready = poll(pfd.data(), count, MillisecondsLeft(until));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return Wait::kHungUp;
    }
    if (ready > 0 && pfd[0].revents != 0) {
      // POLLHUP, POLLERR or POLLNVAL without what we wait for: the device is gone.
      return (pfd[0].revents & events) != 0 ? Wait::kReady : Wait::kHungUp;
    }
    if (ready > 0) {
      if (interrupt != nullptr) {
        interrupt->DropStaleWakeUp();
      }
      continue;  // a stop was asked for: its grace is taken on the next turn
    }
    if (SteadyClock::now() < until) {
      continue;
    }
    return until < deadline ? Wait::kInterrupted : Wait::kTimedOut;
  }
}

// The pid that holds an flock on the file at `path`, from /proc/locks; 0 if none.
int FlockHolder(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return 0;
  }
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"
    std::istringstream fields(line);
    std::string id, kind, mode, access, file;
    int pid = 0;
    if (!(fields >> id >> kind >> mode >> access >> pid >> file)) {
      continue;
    }
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 &&
        major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino) {
      return pid;
    }
  }
  return 0;
}

std::string HeldReason(int pid) {
  return pid > 0 ? std::string(kHeld) + " (pid " + std::to_string(pid) + ")" : kHeld;
}

}  // namespace

std::string OpenFailureReason(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return kNoDevice;
    case EACCES:
    case EPERM:
      return kPermission;
    case EBUSY:
    case EWOULDBLOCK:
      return kHeld;
    case EIO:
      return kNoAnswer;
    case ENOTTY:
      return kNotSerial;
    default:
      return std::strerror(error);
  }
}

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

bool PosixSerialPort::Fail(const std::string& reason) {
  openError_ = devicePath_ + ": " + reason;
  return false;
}

bool PosixSerialPort::Open(const std::string& portName) {
  Close();
  portName_ = portName;
  devicePath_ = DevicePath(portName);
  openError_.clear();
  gone_ = false;
  int holder = 0;
  if (lock_.Acquire(devicePath_, &holder) == UucpLock::Result::kHeld) {
    return Fail(HeldReason(holder));
  }
  // Non-blocking: the open cannot hang on a line without carrier, and a write can be
  // bounded in time. O_NOCTTY, so the device's hang-up never sends us SIGHUP.
  const int fd = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    lock_.Release();
    return Fail(error == EBUSY ? HeldReason(FlockHolder(devicePath_)) : OpenFailureReason(error));
  }
  std::string reason;
  struct stat st {};
  if (!isatty(fd)) {
    reason = kNotSerial;
  } else if (ioctl(fd, TIOCEXCL) != 0) {
    reason = OpenFailureReason(errno);
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // TIOCEXCL keeps out other users but not root; the flock (per open file
    // description) is what makes a second open fail for everyone.
    reason = errno == EWOULDBLOCK ? HeldReason(FlockHolder(devicePath_)) : std::strerror(errno);
  } else if (fstat(fd, &st) != 0 || !found_.Remember(fd)) {
    reason = std::strerror(errno);
  }
  if (!reason.empty()) {
    ioctl(fd, TIOCNXCL);
    close(fd);
    lock_.Release();
    return Fail(reason);
  }
  openedDevice_ = st.st_rdev;
  // Adapters that batch received bytes (a USB adapter's latency timer, 16 ms by
  // default) answer every echo late; ask the driver not to.
  SetLowLatency(fd, true);
  fd_ = fd;
  return true;
}

bool PosixSerialPort::Reopen() {
  return !portName_.empty() && Open(portName_);
}

void PosixSerialPort::Close() {
  if (fd_ >= 0) {
    found_.Restore(fd_, kWriteDeadline);
    // The exclusive flag outlives this descriptor on a tty that stays open on the
    // other side (a pty), so drop it before letting go.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
  }
  lock_.Release();
}

bool PosixSerialPort::DeviceGone() {
  if (gone_ || fd_ < 0) {
    return gone_;
  }
  pollfd pfd{fd_, POLLIN, 0};
  if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    gone_ = true;
  }
  // A replugged adapter can come back under the same name as another device, and a
  // stable link can point elsewhere: the path must still name what we hold.
  struct stat st {};
  if (stat(devicePath_.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != openedDevice_) {
    gone_ = true;
  }
  return gone_;
}

void PosixSerialPort::NoteFailure(int error) {
  if (DeviceVanished(error)) {
    gone_ = true;
  }
}

bool PosixSerialPort::GetLineSettings(LineSettings& settings) {
  termios tio{};
  if (fd_ < 0) {
    return false;
  }
  if (tcgetattr(fd_, &tio) != 0) {
    return Fail(errno == ENOTTY ? kNotSerial : std::strerror(errno));
  }
  settings = ReadLineSettings(tio);
  return true;
}

bool PosixSerialPort::SetLineSettings(const LineSettings& settings) {
  if (fd_ < 0) {
    return false;
  }
  termios wanted{};
  termios actual{};
  if (ApplyLineSettings(settings, wanted) && tcsetattr(fd_, TCSANOW, &wanted) == 0 &&
      tcgetattr(fd_, &actual) == 0 && SettingsTookEffect(wanted, actual)) {
    return true;
  }
  // Refused: the port keeps its own speed, but left in its default mode it would
  // echo every byte back onto the line and hold input until a newline.
  termios raw{};
  if (tcgetattr(fd_, &raw) == 0) {
    MakeRaw(raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
  return false;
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

std::size_t PosixSerialPort::DiscardArriving(std::size_t count, std::chrono::milliseconds within) {
  const auto deadline = SteadyClock::now() + within;
  std::uint8_t byte = 0;
  std::size_t dropped = 0;
  while (fd_ >= 0 && dropped < count && WaitFor(fd_, POLLIN, deadline) == Wait::kReady) {
    const ssize_t n = read(fd_, &byte, 1);
    if (n == 1) {
      ++dropped;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;  // a failing device is the next exchange's to meet
    }
  }
  return dropped;
}

std::size_t PosixSerialPort::PendingInput() const {
  int pending = 0;
  if (fd_ < 0 || ioctl(fd_, FIONREAD, &pending) != 0 || pending < 0) {
    return 0;
  }
  return static_cast<std::size_t>(pending);
}

// Only terminals are ever opened, and a write to a terminal whose far side is gone
// fails with EIO rather than raising SIGPIPE.
bool PosixSerialPort::WriteByte(std::uint8_t byte) {
  if (fd_ < 0) {
    return false;
  }
  const auto deadline = SteadyClock::now() + kWriteDeadline;
  for (;;) {
    const ssize_t n = write(fd_, &byte, 1);
    if (n == 1) {
      return true;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      // The output queue is full (a stalled adapter, a peer that stopped reading).
      switch (WaitFor(fd_, POLLOUT, deadline, interrupt_, OnStop::kGiveUp)) {
        case Wait::kReady:
          continue;
        case Wait::kTimedOut:
        case Wait::kInterrupted:
          return false;
        case Wait::kHungUp:
          gone_ = true;
          return false;
      }
    }
    NoteFailure(errno);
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
    switch (WaitFor(fd_, POLLIN, deadline, interrupt_, OnStop::kGrace)) {
      case Wait::kTimedOut:
      case Wait::kInterrupted:
        return true;  // nothing within the time-out, or within a stop's grace
      case Wait::kHungUp:
        gone_ = true;
        return false;
      case Wait::kReady:
        break;
    }
    const ssize_t n = read(fd_, &byte, 1);
    if (n == 1) {
      count = 1;
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    // 0 is a hang-up; EIO and the like mean the device is gone.
    if (n == 0) {
      gone_ = true;
    } else {
      NoteFailure(errno);
    }
    return false;
  }
}

}  // namespace quillon
