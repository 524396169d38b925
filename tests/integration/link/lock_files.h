#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "link/uucp_lock.h"

namespace quillon::testing {

// A folder of our own for lock files and links, removed with the test.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/quillon-line-XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A process that lives until the test ends, to hold a lock file in its name. With a
// device, it holds that open too, as a terminal program does.
class OtherProcess {
 public:
  explicit OtherProcess(const std::string& device = "") {
    int ready[2] = {-1, -1};
    if (pipe(ready) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (!device.empty() && open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0) {
        _exit(1);
      }
      (void)!write(ready[1], "", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    started_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;  // the device is open by now
    close(ready[0]);
  }
  ~OtherProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  int pid() const { return pid_; }
  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

inline int DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  return pid;
}

// A lock file's text as serial programs write it: the pid in ten characters and a newline.
inline std::string LockText(int pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", pid);
  return text;
}

// Where the lock of `device` goes in the lock folder `dir`.
inline std::string LockPathIn(const std::string& dir, const std::string& device) {
  return dir + "/LCK.." + UucpLock::LockName(device);
}

inline void WriteLockFile(const std::string& path, int pid) {
  std::ofstream(path) << LockText(pid);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Sets when the file at `path` was last written, `age` before now.
inline bool Backdate(const std::string& path, std::chrono::seconds age) {
  timespec times[2] = {};
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= age.count();
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace quillon::testing
