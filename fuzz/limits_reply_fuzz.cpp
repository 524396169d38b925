// Arbitrary bytes from the line as the answer to a factory limits query.
#include <chrono>

#include "fuzz/fuzz_panel.h"
#include "protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  if (size == 0)
    return 0;
  fuzz::FuzzPort port(data + 1, size - 1);
  fuzz::QuietHost host;
  PanelState state(port, host);
  state.ApplyStartupValues();
  state.link.SetSleeper([](std::chrono::milliseconds) {});
  state.link.linkOk = 1;
  state.link.echoEnabled = data[0] & 1;
  QueryLimits(state, host, (data[0] >> 1) & 0x1F);
  if (CheckLimitsReply(state.limitsReply)) {
    for (int v : state.limitsReply.fieldValue) {
      if (v < 0 || v > 999)
        __builtin_trap();
    }
  }
  return 0;
}
