#pragma once

#include <string>
#include <utility>

#include "link/lock_holder.h"

namespace quillon {

// The lock file that serial programs agree on: LCK..<name> in the lock directory,
// holding the holder's pid as ten characters and a newline. Taken besides the
// kernel's exclusive open, because terminal programs and QSerialPort programs look
// only at this file.
class UucpLock {
 public:
  enum class Result {
    kTaken,    // ours until Release()
    kSkipped,  // the directory is not writable here: nothing to honour or take
    kHeld,     // a live process holds it
  };

  // In DefaultDirectory().
  UucpLock();
  explicit UucpLock(std::string directory, const ProcessProbe& processes = SystemProcesses())
      : directory_(std::move(directory)), processes_(&processes) {}
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  void SetDirectory(std::string directory) { directory_ = std::move(directory); }

  // Takes the lock for the device at `devicePath` (a link is followed to the device
  // it names). A stale lock (its holder dead, its pid reused by a later process, or
  // left by this process) is removed. With kHeld, `holderPid` receives the holder.
  Result Acquire(const std::string& devicePath, int* holderPid = nullptr);
  void Release();

  // /var/lock, or the folder the environment variable QUILLON_LOCK_DIR names.
  static std::string DefaultDirectory();
  // The lock directory a value of that variable stands for: an absolute path as it
  // is, /var/lock for none or anything else.
  static std::string DirectoryFrom(const char* variable);

  // "ttyUSB0" for /dev/ttyUSB0 or a link to it; "pts_3" for /dev/pts/3.
  static std::string LockName(const std::string& devicePath);
  // The pid a lock file's contents name, or 0 when they name none.
  static int ParseHolder(const std::string& contents);

 private:
  Result Create(int fd, const std::string& path);

  std::string directory_;
  const ProcessProbe* processes_;
  std::string held_;  // path of the lock file we created
};

}  // namespace quillon
