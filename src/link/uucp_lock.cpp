#include "link/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quillon {
namespace {

constexpr std::size_t kMaxLockFileBytes = 64;
constexpr int kAttempts = 3;  // a stale lock removed, then taken; or a race lost

bool Alive(int pid) {
  // EPERM: the process exists but belongs to someone else.
  return kill(pid, 0) == 0 || errno == EPERM;
}

std::string ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return {};
  }
  std::array<char, kMaxLockFileBytes> buffer{};
  const ssize_t n = read(fd, buffer.data(), buffer.size());
  close(fd);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string UucpLock::LockName(const std::string& devicePath) {
  std::string path = devicePath;
  if (char* real = realpath(devicePath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  constexpr std::string_view kDev = "/dev/";
  std::string name;
  if (path.rfind(kDev, 0) == 0) {
    name = path.substr(kDev.size());
  } else {
    name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  }
  for (char& c : name) {
    if (c == '/') {
      c = '_';
    }
  }
  return name;
}

int UucpLock::ParseHolder(const std::string& contents) {
  // Ten characters of ASCII pid and a newline; some programs wrote the pid as a
  // four-byte binary integer.
  std::size_t i = 0;
  while (i < contents.size() && (contents[i] == ' ' || contents[i] == '\t')) {
    ++i;
  }
  long pid = 0;
  bool digits = false;
  for (; i < contents.size() && contents[i] >= '0' && contents[i] <= '9'; ++i) {
    digits = true;
    pid = pid * 10 + (contents[i] - '0');
    if (pid > INT_MAX) {
      return 0;
    }
  }
  if (digits) {
    return static_cast<int>(pid);
  }
  if (contents.size() == sizeof(int)) {
    int binary = 0;
    std::memcpy(&binary, contents.data(), sizeof binary);
    return binary > 0 ? binary : 0;
  }
  return 0;
}

UucpLock::Result UucpLock::Acquire(const std::string& devicePath, int* holderPid) {
  Release();
  const std::string path = directory_ + "/LCK.." + LockName(devicePath);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
      close(fd);
      if (!written) {
        unlink(path.c_str());
        return Result::kSkipped;
      }
      held_ = path;
      return Result::kTaken;
    }
    if (errno != EEXIST) {
      return Result::kSkipped;  // no lock directory we may write: nothing to honour
    }
    const int pid = ParseHolder(ReadSmallFile(path));
    if (pid == getpid()) {
      // This process holds it already (another port on the same device): the kernel's
      // exclusive open decides between the two, and only the first one removes it.
      return Result::kTaken;
    }
    if (pid > 0 && Alive(pid)) {
      if (holderPid != nullptr) {
        *holderPid = pid;
      }
      return Result::kHeld;
    }
    // A dead holder (or a file naming none) left it behind: stale.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      return Result::kSkipped;
    }
  }
  return Result::kSkipped;
}

void UucpLock::Release() {
  if (held_.empty()) {
    return;
  }
  // Only our own file: another program may have replaced a lock we lost.
  if (ParseHolder(ReadSmallFile(held_)) == getpid()) {
    unlink(held_.c_str());
  }
  held_.clear();
}

}  // namespace quillon
