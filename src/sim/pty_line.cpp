#include "sim/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qm4sim {
namespace {

constexpr int kWriteRoomWaitMs = 500;

void SetDescriptorFlags(int fd) {
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

bool PtyLine::Open(std::string* error) {
  Close();
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) {
    return Fail(error, "posix_openpt");
  }
  SetDescriptorFlags(master_);
  char name[128] = {};
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    return Fail(error, "grantpt/unlockpt/ptsname");
  }
  path_ = name;
  // Raw before anyone opens the slave, so its line discipline never echoes our
  // own bytes back to us nor translates them, whatever a client does first.
  termios settings{};
  if (::tcgetattr(master_, &settings) != 0) {
    return Fail(error, "tcgetattr");
  }
  ::cfmakeraw(&settings);
  if (::tcsetattr(master_, TCSANOW, &settings) != 0) {
    return Fail(error, "tcsetattr");
  }
  // Never locked: the panel takes an exclusive flock to see whether the device is held.
  slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveHold_ < 0) {
    return Fail(error, "open slave");
  }
  return true;
}

bool PtyLine::Fail(std::string* error, const char* what) {
  if (error != nullptr) {
    *error = std::string(what) + ": " + std::strerror(errno);
  }
  Close();
  return false;
}

void PtyLine::Close() {
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
  if (slaveHold_ >= 0) {
    ::close(slaveHold_);
    slaveHold_ = -1;
  }
}

PtyLine::ReadStatus PtyLine::ReadByte(unsigned char* byte) {
  const ssize_t n = ::read(master_, byte, 1);
  if (n == 1) {
    return ReadStatus::kByte;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    return ReadStatus::kNothing;
  }
  return ReadStatus::kHungUp;
}

// The slave held inside the simulator shares the terminal's input queue with the client.
int PtyLine::UnreadByClient() const {
  int count = 0;
  return slaveHold_ >= 0 && ::ioctl(slaveHold_, FIONREAD, &count) == 0 ? count : 0;
}

void PtyLine::Write(std::string_view bytes, int wakeFd) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN) {
      return;
    }
    pollfd fds[2] = {{master_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, kWriteRoomWaitMs) <= 0 || (fds[1].revents & POLLIN) != 0) {
      return;
    }
  }
}

}  // namespace qm4sim
