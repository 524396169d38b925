#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

// Asks until accept(answer) is true, with a pause between questions; false once the
// timeout has passed. `last` (may be null) gets the last answer, for the caller's failure.
inline bool AskUntil(ChildProcess& panel, const std::string& command,
                     const std::function<bool(const std::string&)>& accept,
                     std::chrono::milliseconds timeout, std::string* last) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string answer;
  bool accepted = false;
  while (!accepted && std::chrono::steady_clock::now() < deadline) {
    answer = AskDriver(panel, command);
    accepted = accept(answer);
    if (!accepted) {
      std::this_thread::sleep_for(kDriverPollPause);
    }
  }
  if (last != nullptr) {
    *last = answer;
  }
  return accepted;
}

// Asks until the answer is "ok EXPECTED", since the panel may be busy on the line
// meanwhile; a test failure says what it answered instead.
inline bool WaitForDriver(ChildProcess& panel, const std::string& command,
                          const std::string& expected,
                          std::chrono::seconds timeout = std::chrono::seconds(20)) {
  std::string last;
  const auto isExpected = [&](const std::string& answer) { return answer == "ok " + expected; };
  if (AskUntil(panel, command, isExpected, timeout, &last)) {
    return true;
  }
  ADD_FAILURE() << command << " answered \"" << last << "\", expected \"ok " << expected << '"';
  return false;
}

// Asks until the answer starts with "ok PREFIX" (a box's text runs on past its first line).
inline bool WaitForDriverPrefix(ChildProcess& panel, const std::string& command,
                                const std::string& prefix,
                                std::chrono::seconds timeout = std::chrono::seconds(20)) {
  std::string last;
  const auto startsSo = [&](const std::string& answer) {
    return answer.rfind("ok " + prefix, 0) == 0;
  };
  if (AskUntil(panel, command, startsSo, timeout, &last)) {
    return true;
  }
  ADD_FAILURE() << command << " answered \"" << last << "\", expected \"ok " << prefix << "...\"";
  return false;
}

}  // namespace quillon::testing
