#include "link/line_interrupt.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace quillon {

LineInterrupt::LineInterrupt() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LineInterrupt::~LineInterrupt() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

void LineInterrupt::Request() {
  // Never 0, which means "none", whatever the clock's epoch.
  const Clock::rep now = std::max<Clock::rep>(Clock::now().time_since_epoch().count(), 1);
  Clock::rep none = kNone;
  requestedAt_.compare_exchange_strong(none, now, std::memory_order_acq_rel);
  const std::uint64_t one = 1;
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void LineInterrupt::Clear() {
  // The flag first: a request made after this point leaves it set, and every wait
  // looks at the flag before it sleeps, so none is lost whatever the descriptor holds.
  requestedAt_.store(kNone, std::memory_order_release);
  EmptyDescriptor();
}

void LineInterrupt::DropStaleWakeUp() const {
  // A request sets the flag before it writes, so one that comes meanwhile is still seen.
  if (!Requested()) {
    EmptyDescriptor();
  }
}

void LineInterrupt::EmptyDescriptor() const {
  std::uint64_t count = 0;
  while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

LineInterrupt::Clock::time_point LineInterrupt::GraceEnd() const {
  const Clock::rep at = requestedAt_.load(std::memory_order_acquire);
  if (at == kNone) {
    return Clock::time_point::max();
  }
  return Clock::time_point(Clock::duration(at)) + kGrace;
}

bool LineInterrupt::Sleep(std::chrono::milliseconds duration) const {
  const auto deadline = Clock::now() + duration;
  for (;;) {
    if (Requested()) {
      return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) > 0) {
      DropStaleWakeUp();
    }  // EINTR and early wake-ups loop
  }
}

}  // namespace quillon
