#include "link/lock_holder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace quillon {
namespace {

using std::chrono::nanoseconds;

// Room for the clock's resolution and small steps of the wall clock between the
// writing of a file and its reading.
constexpr std::chrono::seconds kClockSlack{2};
// The start time is field 22; the name in field 2 is at most 64 bytes.
constexpr std::size_t kMaxStatBytes = 1024;
constexpr int kStartTimeField = 22;
// Past this many descriptors the answer is "cannot tell".
constexpr int kMaxDescriptors = 4096;
// Two hundred years since boot: anything more is no time.
constexpr std::uint64_t kMaxSecondsSinceBoot = 200ULL * 366 * 24 * 3600;

std::string ReadBounded(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  std::string text(limit, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

nanoseconds Now(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};
struct Free {
  void operator()(char* text) const { std::free(text); }
};

std::string ProcPath(int pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

class SystemProcessProbe : public ProcessProbe {
 public:
  bool Alive(int pid) const override {
    // EPERM: the process exists but belongs to someone else.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
  }

  std::optional<WallTime> StartTime(int pid) const override {
    const auto ticks = ParseStartTicks(ReadBounded(ProcPath(pid, "stat"), kMaxStatBytes));
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (!ticks || perSecond <= 0) {
      return std::nullopt;
    }
    const auto rate = static_cast<std::uint64_t>(perSecond);
    if (*ticks / rate > kMaxSecondsSinceBoot) {
      return std::nullopt;
    }
    // Ticks count from boot on the clock that includes suspend; the boot's wall
    // time is where that clock started, as the wall clock tells it now.
    const nanoseconds bootWall = Now(CLOCK_REALTIME) - Now(CLOCK_BOOTTIME);
    const nanoseconds sinceBoot =
        std::chrono::seconds(static_cast<std::int64_t>(*ticks / rate)) +
        nanoseconds(static_cast<std::int64_t>(*ticks % rate * 1'000'000'000 / rate));
    return WallTime(std::chrono::duration_cast<WallTime::duration>(bootWall + sinceBoot));
  }

  std::optional<bool> HasOpen(int pid, const std::string& devicePath) const override {
    const std::unique_ptr<char, Free> device(realpath(devicePath.c_str(), nullptr));
    const std::unique_ptr<DIR, CloseDir> dir(opendir(ProcPath(pid, "fd").c_str()));
    if (!device || !dir) {
      return std::nullopt;
    }
    // The links' text only: following them could reach a file system that hangs.
    std::array<char, PATH_MAX> target{};
    for (int seen = 0; const dirent* entry = readdir(dir.get()); ++seen) {
      if (seen >= kMaxDescriptors) {
        return std::nullopt;
      }
      const std::string link = ProcPath(pid, "fd/") + entry->d_name;
      const ssize_t n = readlink(link.c_str(), target.data(), target.size());
      if (n > 0 && std::string_view(target.data(), static_cast<std::size_t>(n)) == device.get()) {
        return true;
      }
    }
    return false;
  }
};

}  // namespace

const ProcessProbe& SystemProcesses() {
  static const SystemProcessProbe processes;
  return processes;
}

HolderVerdict JudgeHolder(int pid, WallTime written, const std::string& devicePath,
                          const ProcessProbe& processes) {
  if (pid == getpid()) {
    return HolderVerdict::kThisProcess;
  }
  if (pid <= 0 || !processes.Alive(pid)) {
    return HolderVerdict::kStale;
  }
  const std::optional<WallTime> started = processes.StartTime(pid);
  if (!started || *started <= written + kClockSlack) {
    return HolderVerdict::kHeld;
  }
  // Started after the file was written: its pid was reused, unless it has the device
  // open all the same (a wall clock set forward since the writing, as on a machine
  // without a clock of its own, makes the file look older than it is).
  return processes.HasOpen(pid, devicePath).value_or(false) ? HolderVerdict::kHeld
                                                            : HolderVerdict::kStale;
}

std::optional<std::uint64_t> ParseStartTicks(std::string_view stat) {
  // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses, the
  // fields after it hold neither.
  std::size_t at = stat.rfind(')');
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  ++at;
  for (int field = 3; field <= kStartTimeField; ++field) {
    if (at >= stat.size() || stat[at] != ' ') {
      return std::nullopt;
    }
    ++at;
    const std::size_t end = std::min(stat.find(' ', at), stat.size());
    if (field == kStartTimeField) {
      std::uint64_t ticks = 0;
      const char* last = stat.data() + end;
      const auto [stop, error] = std::from_chars(stat.data() + at, last, ticks);
      if (error != std::errc() || stop != last) {
        return std::nullopt;
      }
      return ticks;
    }
    at = end;
  }
  return std::nullopt;
}

}  // namespace quillon
