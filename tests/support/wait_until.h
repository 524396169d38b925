#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillon::testing {

inline void PauseBriefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Polls `done` until it holds or `timeout` passes; true when it held. Between two
// polls runs `between`: a short sleep, or for Qt tests a turn of the event loop.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      const std::function<void()>& between = PauseBriefly) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    between();
  }
}

}  // namespace quillon::testing
