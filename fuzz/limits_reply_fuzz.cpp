// Arbitrary bytes from the line as the answer to a factory limits query.
#include <chrono>

#include "fuzz/fuzz_panel.h"
#include "protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  if (size == 0)
    return 0;
  fuzz::FuzzPanel panel(data + 1, size - 1, data[0] & 1);
  QueryLimits(panel.state, panel.host, (data[0] >> 1) & 0x1F);
  if (CheckLimitsReply(panel.state.limitsReply)) {
    for (int v : panel.state.limitsReply.fieldValue) {
      if (v < 0 || v > 999)
        __builtin_trap();
    }
  }
  return 0;
}
