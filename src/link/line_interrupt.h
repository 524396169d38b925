#pragma once

#include <atomic>
#include <chrono>

namespace quillon {

// A stop asked for while the line thread may be waiting on the line. Any thread may
// request it; the line thread's waits wake at once and give an echo or a reply that is
// already due a short grace, so the stop never collides with a controller's answer.
// The line thread clears it when the stop it announced starts.
class LineInterrupt {
 public:
  using Clock = std::chrono::steady_clock;

  // A controller that answers at all sends an echo or a reply character within a few
  // ms (a USB adapter adds up to 16 ms); longer than this and the wait is abandoned.
  static constexpr std::chrono::milliseconds kGrace{100};

  LineInterrupt();
  ~LineInterrupt();
  LineInterrupt(const LineInterrupt&) = delete;
  LineInterrupt& operator=(const LineInterrupt&) = delete;

  // Any thread. A second request before the clear keeps the first one's time.
  void Request();
  // The line thread, as the stop starts.
  void Clear();

  bool Requested() const { return requestedAt_.load(std::memory_order_acquire) != kNone; }
  // When a wait that a request overtook gives up: its time plus the grace; the far
  // future while none is requested.
  Clock::time_point GraceEnd() const;

  // Readable while a request is pending (poll it beside the device).
  int fd() const { return fd_; }

  // Pauses for `duration` unless a request comes first; true when one did.
  bool Sleep(std::chrono::milliseconds duration) const;

  // After fd() woke a wait: empties the descriptor when no request stands behind it (a
  // request that raced with Clear), so the wait does not wake again and again.
  void DropStaleWakeUp() const;

 private:
  static constexpr Clock::rep kNone = 0;

  void EmptyDescriptor() const;

  std::atomic<Clock::rep> requestedAt_{kNone};
  int fd_ = -1;
};

}  // namespace quillon
