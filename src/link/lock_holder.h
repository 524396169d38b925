#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

using WallTime = std::chrono::system_clock::time_point;

// What the holder named in a lock file is judged by: the system's processes, or in
// tests a fake that plays them and their clocks.
class ProcessProbe {
 public:
  virtual ~ProcessProbe() = default;
  virtual bool Alive(int pid) const = 0;
  // When `pid` started, on the wall clock; nullopt when that cannot be read.
  virtual std::optional<WallTime> StartTime(int pid) const = 0;
  // Whether `pid` has the device at `devicePath` open; nullopt when its descriptors
  // cannot be read (another user's process).
  virtual std::optional<bool> HasOpen(int pid, const std::string& devicePath) const = 0;
};

// The processes of this machine, read from /proc.
const ProcessProbe& SystemProcesses();

enum class HolderVerdict {
  kStale,        // nobody, a dead process, or a pid reused since the file was written
  kHeld,         // a live process that has held the device since the file was written
  kThisProcess,  // our own pid: a lock this process took, or left behind
};

// Judges the holder `pid` of a lock file for `devicePath` that was last written at
// `written`. When in doubt, held: taking a live program's line is worse than refusing.
HolderVerdict JudgeHolder(int pid, WallTime written, const std::string& devicePath,
                          const ProcessProbe& processes);

// The start time (field 22) of a /proc/PID/stat text, in clock ticks since boot;
// nullopt when the text has none.
std::optional<std::uint64_t> ParseStartTicks(std::string_view stat);

}  // namespace quillon
