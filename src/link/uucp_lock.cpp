#include "link/uucp_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

namespace quillon {
namespace {

constexpr char kSystemLockDirectory[] = "/var/lock";
constexpr char kLockDirectoryVariable[] = "QUILLON_LOCK_DIR";
constexpr std::size_t kMaxLockFileBytes = 64;
constexpr int kAttempts = 3;  // a stale lock removed, then taken; or a race lost

// One reading of a lock file: its contents, when they were written, and which file
// it was, so that a file replaced meanwhile is not removed in its place.
struct LockFile {
  std::string contents;
  WallTime written{};
  dev_t device = 0;
  ino_t inode = 0;
};

void NoteIdentity(const struct stat& st, LockFile& file) {
  file.written = WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  file.device = st.st_dev;
  file.inode = st.st_ino;
}

// nullopt when there is no such file (any more). A file that cannot be read names
// no holder. Non-blocking, so a FIFO planted under the name cannot hang the open.
std::optional<LockFile> ReadLockFile(const std::string& path) {
  LockFile file;
  struct stat st {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (lstat(path.c_str(), &st) != 0) {
      return std::nullopt;
    }
    NoteIdentity(st, file);
    return file;
  }
  std::array<char, kMaxLockFileBytes> buffer{};
  ssize_t n = 0;
  if (fstat(fd, &st) == 0) {
    NoteIdentity(st, file);
    n = S_ISREG(st.st_mode) ? read(fd, buffer.data(), buffer.size()) : 0;
  }
  close(fd);
  if (n > 0) {
    file.contents.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  return file;
}

// False when the file is still there and cannot be removed. One that has been
// replaced since `seen` was read is left for the next look.
bool RemoveIfUnchanged(const std::string& path, const LockFile& seen) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT;
  }
  if (st.st_dev != seen.device || st.st_ino != seen.inode) {
    return true;
  }
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

// The lock files this process created. A second port on a device that a first one
// holds must neither take over the first one's lock nor remove it when it fails.
struct OwnLocks {
  std::mutex mutex;
  std::set<std::string> paths;
};

OwnLocks& Own() {
  static auto* own = new OwnLocks;  // never destroyed: ports may close during exit
  return *own;
}

bool HeldByThisProcess(const std::string& path) {
  const std::lock_guard<std::mutex> guard(Own().mutex);
  return Own().paths.count(path) != 0;
}

}  // namespace

UucpLock::UucpLock() : UucpLock(DefaultDirectory()) {}

std::string UucpLock::DefaultDirectory() {
  // Set by the test suite only, so that other programs' lock files cannot fail the
  // tests and the tests' cannot reach other programs. The product leaves it unset.
  return DirectoryFrom(std::getenv(kLockDirectoryVariable));
}

std::string UucpLock::DirectoryFrom(const char* variable) {
  if (variable == nullptr || variable[0] != '/' || std::strlen(variable) >= PATH_MAX / 2) {
    return kSystemLockDirectory;
  }
  return variable;
}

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
      return Create(fd, path);
    }
    if (errno != EEXIST) {
      return Result::kSkipped;  // no lock directory we may write: nothing to honour
    }
    const std::optional<LockFile> found = ReadLockFile(path);
    if (!found) {
      continue;  // removed meanwhile
    }
    const int pid = ParseHolder(found->contents);
    switch (JudgeHolder(pid, found->written, devicePath, *processes_)) {
      case HolderVerdict::kHeld:
        if (holderPid != nullptr) {
          *holderPid = pid;
        }
        return Result::kHeld;
      case HolderVerdict::kThisProcess:
        if (HeldByThisProcess(path)) {
          // Another port of ours on the same device: the kernel's exclusive open
          // decides between the two, and the lock stays the first one's.
          return Result::kTaken;
        }
        break;  // left behind by this process: stale
      case HolderVerdict::kStale:
        break;
    }
    if (!RemoveIfUnchanged(path, *found)) {
      return Result::kSkipped;
    }
  }
  return Result::kSkipped;
}

UucpLock::Result UucpLock::Create(int fd, const std::string& path) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
  close(fd);
  if (!written) {
    unlink(path.c_str());
    return Result::kSkipped;
  }
  held_ = path;
  const std::lock_guard<std::mutex> guard(Own().mutex);
  Own().paths.insert(path);
  return Result::kTaken;
}

void UucpLock::Release() {
  if (held_.empty()) {
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(Own().mutex);
    Own().paths.erase(held_);
  }
  // Only our own file: another program may have replaced a lock we lost.
  const std::optional<LockFile> file = ReadLockFile(held_);
  if (file && ParseHolder(file->contents) == getpid()) {
    unlink(held_.c_str());
  }
  held_.clear();
}

}  // namespace quillon
