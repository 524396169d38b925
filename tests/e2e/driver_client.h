#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/child_process.h"

namespace quillon::testing {

// The test's side of a panel started with QUILLON_TEST_DRIVER=1: one command a line,
// one answer a line (see src/app/test_driver.h).
inline std::string AskDriver(ChildProcess& panel, const std::string& command) {
  panel.WriteLine(command);
  return panel.ReadLine(std::chrono::seconds(30)).value_or("(no answer)");
}

// How long a test waits between two questions. The window answers at once while the
// line works on its own thread, so asking without a pause would keep two cores busy
// with questions and starve the simulated positioner of the time it needs to answer.
inline constexpr std::chrono::milliseconds kDriverPollPause{20};

// Asks until the answer is "ok EXPECTED", since the panel may be busy on the line
// meanwhile; a test failure says what it answered instead.
inline bool WaitForDriver(ChildProcess& panel, const std::string& command,
                          const std::string& expected,
                          std::chrono::seconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    last = AskDriver(panel, command);
    if (last == "ok " + expected) {
      return true;
    }
    std::this_thread::sleep_for(kDriverPollPause);
  }
  ADD_FAILURE() << command << " answered \"" << last << "\", expected \"ok " << expected << '"';
  return false;
}

// Asks until the answer starts with "ok PREFIX" (a box's text runs on past its first line).
inline bool WaitForDriverPrefix(ChildProcess& panel, const std::string& command,
                                const std::string& prefix,
                                std::chrono::seconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    last = AskDriver(panel, command);
    if (last.rfind("ok " + prefix, 0) == 0) {
      return true;
    }
    std::this_thread::sleep_for(kDriverPollPause);
  }
  ADD_FAILURE() << command << " answered \"" << last << "\", expected \"ok " << prefix << "...\"";
  return false;
}

}  // namespace quillon::testing
