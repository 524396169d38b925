#include "link/found_settings.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <thread>

namespace quillon {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The kernel tells when there is room for output, never when it has all left: the
// queue is looked at this often until it is empty.
constexpr std::chrono::milliseconds kDrainPoll{5};

std::optional<bool> LowLatency(int fd) {
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
    return std::nullopt;
  }
  return (serial.flags & ASYNC_LOW_LATENCY) != 0;
}

// True once nothing written waits in the output queue; false when the queue cannot
// be read (the device is gone) or does not empty by `deadline`.
bool OutputLeft(int fd, SteadyClock::time_point deadline) {
  for (;;) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0) {
      return false;
    }
    const auto now = SteadyClock::now();
    if (queued <= 0 || now >= deadline) {
      return queued <= 0;
    }
    std::this_thread::sleep_for(
        std::min<SteadyClock::duration>(kDrainPoll, std::max(deadline - now, {})));
  }
}

}  // namespace

void SetLowLatency(int fd, bool on) {
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && ((serial.flags & ASYNC_LOW_LATENCY) != 0) != on) {
    serial.flags ^= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &serial);
  }
}

bool FoundSettings::Remember(int fd) {
  remembered_ = tcgetattr(fd, &found_) == 0;
  if (remembered_) {
    lowLatency_ = LowLatency(fd);
  }
  return remembered_;
}

void FoundSettings::Restore(int fd, std::chrono::milliseconds drainLimit) {
  if (!remembered_) {
    return;
  }
  remembered_ = false;
  // Queued bytes (the last ones of a stop command, say) leave at the speed they were
  // written for. Those a stalled line does not take in time are dropped rather than
  // sent garbled at the speed put back.
  const bool drained = OutputLeft(fd, SteadyClock::now() + drainLimit);
  if (!drained) {
    tcflush(fd, TCOFLUSH);
  }
  // TCSADRAIN once the queue is empty: the driver waits out its own FIFO.
  tcsetattr(fd, drained ? TCSADRAIN : TCSANOW, &found_);
  if (lowLatency_) {
    SetLowLatency(fd, *lowLatency_);
  }
}

}  // namespace quillon
