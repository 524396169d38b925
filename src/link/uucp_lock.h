#pragma once

#include <string>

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

  explicit UucpLock(std::string directory = "/var/lock") : directory_(std::move(directory)) {}
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  void SetDirectory(std::string directory) { directory_ = std::move(directory); }

  // Takes the lock for the device at `devicePath` (a link is followed to the device
  // it names). A lock whose holder is dead is stale and removed. With kHeld,
  // `holderPid` receives the holder.
  Result Acquire(const std::string& devicePath, int* holderPid = nullptr);
  void Release();

  // "ttyUSB0" for /dev/ttyUSB0 or a link to it; "pts_3" for /dev/pts/3.
  static std::string LockName(const std::string& devicePath);
  // The pid a lock file's contents name, or 0 when they name none.
  static int ParseHolder(const std::string& contents);

 private:
  std::string directory_;
  std::string held_;  // path of the lock file we created
};

}  // namespace quillon
