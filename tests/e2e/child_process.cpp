/*
 * Runs a program with pipes on its standard input and output, and optionally on its standard
 * error, so a test can write lines to it, read lines back against deadlines, wait for it to exit
 * and signal it. The constructor forks: the child wires the pipes onto descriptors 0 to 2 and
 * execs, and the parent keeps the other ends. Each read stream has its own buffer, so a line split
 * across reads is joined before it is returned. Wait reaps the child once and caches its status
 * and peak memory. The destructor kills and reaps a child that was never waited for.
 */
#include "e2e/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace quillon::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env)
    : ChildProcess(program, args, [&env] {
        ChildOptions options;
        options.env = env;
        return options;
      }()) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  // If a pipe fails, pid_ stays -1 and Started() reports false.
  int toChild[2];
  int fromChild[2];
  // Starts at -1 so that, when stderr is not captured, the close loop in the child skips these
  // entries.
  int errFromChild[2] = {-1, -1};
  if (pipe(toChild) != 0 || pipe(fromChild) != 0)
    return;
  if (options.captureStderr && pipe(errFromChild) != 0)
    return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    if (options.captureStderr)
      dup2(errFromChild[1], STDERR_FILENO);
    // After dup2 the original pipe descriptors are closed, so only 0, 1 and 2 keep the pipes open
    // in the child.
    for (int fd :
         {toChild[0], toChild[1], fromChild[0], fromChild[1], errFromChild[0], errFromChild[1]}) {
      if (fd >= 0)
        close(fd);
    }
    // Variables are set before the removals, so a name that appears in both lists ends up removed.
    for (const auto& [name, value] : options.env)
      setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : options.unsetEnv)
      unsetenv(name.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so program must be a path. If it returns, _exit leaves the
    // forked copy without running the parent's exit handlers.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes the child's ends; otherwise its own write end would keep reads from ever
  // seeing end of file.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  if (options.captureStderr) {
    close(errFromChild[1]);
    err_ = errFromChild[0];
  }
}

ChildProcess::~ChildProcess() {
  // Skipped once Wait has reaped the child.
  if (pid_ > 0 && !status_) {
    Signal(SIGKILL);
    Wait(std::chrono::seconds(10));
  }
  if (in_ >= 0)
    close(in_);
  if (out_ >= 0)
    close(out_);
  if (err_ >= 0)
    close(err_);
}

void ChildProcess::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  return ReadLineFrom(out_, buffer_, timeout);
}

std::optional<std::string> ChildProcess::ReadErrorLine(std::chrono::milliseconds timeout) {
  if (err_ < 0)
    return std::nullopt;
  return ReadLineFrom(err_, errBuffer_, timeout);
}

std::optional<std::string> ChildProcess::ReadLineFrom(int fd, std::string& buffer,
                                                      std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Returns the line without its newline and keeps the rest. For example, a buffer of "a\nb"
    // yields "a" and keeps "b".
    const std::size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll loops back to recheck the deadline.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // End of file returns nothing, even when a partial line is still buffered.
    if (n <= 0)
      return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (status_)
    return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      peakResidentKb_ = usage.ru_maxrss;
      // For example, exit(3) gives 3, and death by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling for the exit
  }
  return std::nullopt;
}

void ChildProcess::Signal(int signal) {
  // The guard matters because kill with -1 would signal every process the caller may signal.
  if (pid_ > 0)
    kill(pid_, signal);
}

}  // namespace quillon::testing
