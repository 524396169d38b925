#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace quillon::testing {

// A bare pseudo-terminal: the test plays the far end of the line on the master
// side while the port under test opens the slave device.
class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      slavePath_ = ptsname(master_);
    }
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
  const std::string& slavePath() const { return slavePath_; }

  bool Send(const std::string& bytes) {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // The next byte the port wrote, or -1 when none came within `timeout`.
  int ReceiveByte(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(timeout.count())) != 1 || (pfd.revents & POLLIN) == 0) {
      return -1;
    }
    unsigned char byte = 0;
    return read(master_, &byte, 1) == 1 ? byte : -1;
  }

  // The device vanishes for whoever holds the slave.
  void CloseMaster() {
    if (master_ >= 0) {
      close(master_);
      master_ = -1;
    }
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace quillon::testing
