// Whatever another program left in a serial lock file, and whatever the kernel says
// about the process it names: the holder read from it is a pid or none, its start
// time a number or none, never past the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/lock_holder.h"
#include "link/uucp_lock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  if (quillon::UucpLock::ParseHolder(contents) < 0) {
    __builtin_trap();
  }
  // A start time comes only from after the process's name.
  if (quillon::ParseStartTicks(contents) && contents.find(')') == std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
