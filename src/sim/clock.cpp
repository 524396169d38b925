/*
 * Two time sources in seconds: the steady clock, and a manual clock moved only by Advance, whose
 * value is guarded by a mutex.
 */
#include <chrono>

#include "sim/positioner.h"

namespace qm4sim {

double SteadyClock::NowSeconds() const {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double ManualClock::NowSeconds() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::Advance(double seconds) {
  std::lock_guard lock(mutex_);
  now_ += seconds;
}

}  // namespace qm4sim
