#pragma once

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <functional>

namespace quillon::testing {

// CPU time of the whole process (every thread, the simulator's included), in seconds.
inline double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Resident set size in bytes, from /proc/self/statm (0 when it cannot be read).
inline std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t totalPages = 0;
  std::size_t residentPages = 0;
  if (!(statm >> totalPages >> residentPages)) {
    return 0;
  }
  return residentPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Descriptors open in this process; the one used to list them is not counted.
inline int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) {
    return -1;
  }
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') {
      ++count;
    }
  }
  closedir(dir);
  return count - 1;
}

// Wall and CPU time spent in one call.
struct Spent {
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
};

inline Spent Measure(const std::function<void()>& work) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  work();
  Spent spent;
  spent.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  spent.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return spent;
}

}  // namespace quillon::testing
