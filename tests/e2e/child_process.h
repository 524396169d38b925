#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::testing {

// How a child starts besides its arguments.
struct ChildOptions {
  // Declared, so that a braced list of variables always means the map overload.
  ChildOptions() = default;

  std::map<std::string, std::string> env;  // set in the child
  std::vector<std::string> unsetEnv;       // removed from the child's environment
  bool captureStderr = false;              // else it shares ours
};

// A program started with pipes on its standard input and output, read line by line
// against deadlines, and stopped by its process id.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {});
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  void WriteLine(const std::string& line);
  // The next line of output, or nothing when none came before the deadline.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // The next line of standard error, when it is captured.
  std::optional<std::string> ReadErrorLine(std::chrono::milliseconds timeout);
  // Waits for the exit; the exit status, or nothing if it did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Signal(int signal);
  // The child's peak resident set in KiB, known once it has been waited for.
  long PeakResidentKb() const { return peakResidentKb_; }

 private:
  static std::optional<std::string> ReadLineFrom(int fd, std::string& buffer,
                                                 std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string buffer_;
  std::string errBuffer_;
  std::optional<int> status_;
  long peakResidentKb_ = 0;
};

}  // namespace quillon::testing
