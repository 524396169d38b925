// Whatever another program left in a serial lock file: the holder read from it is a
// pid or none, never past the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/uucp_lock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  if (quillon::UucpLock::ParseHolder(contents) < 0) {
    __builtin_trap();
  }
  return 0;
}
