// Arbitrary bytes from the line as the answers to a first position read (limits,
// then feedback), and as a reply converted with arbitrary limits.
#include <chrono>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_panel.h"
#include "protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  if (size < 9)
    return 0;
  std::int32_t cw;
  std::int32_t ccw;
  std::memcpy(&cw, data + 1, 4);
  std::memcpy(&ccw, data + 5, 4);
  std::string_view rest(reinterpret_cast<const char*>(data + 9), size - 9);
  CountsToDegrees(rest, cw, ccw);

  fuzz::FuzzPanel panel(data + 9, size - 9, data[0] & 1);
  const AxisId axis = (data[0] & 2) ? AxisId::Tilt : AxisId::Pan;
  ReadPositionFeedback(panel.state, panel.host, axis);
  if (panel.state.link.linkOk != 1)
    __builtin_trap();
  return 0;
}
