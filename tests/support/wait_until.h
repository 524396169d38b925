#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillon::testing {

// What WaitUntil does between two polls: a short sleep, unless the process runs a Qt
// event loop, whose tests set a turn of that loop here once (the condition they wait
// for can only come true while the loop runs).
inline std::function<void()>& PollPause() {
  static std::function<void()> pause = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  return pause;
}

// Polls `done` until it holds or `timeout` passes; true when it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    PollPause()();
  }
}

}  // namespace quillon::testing
