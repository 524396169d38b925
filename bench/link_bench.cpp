// Per-byte cost of SendByte with echo against a bare write/poll/read loop on the
// same pseudo-terminal and the same simulated controller.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "bench/bench_support.h"

namespace quillon::bench {
namespace {

// Node 1's address byte: its controller echoes it and, as the next one comes before
// any command character, takes each as a frame cut short; the line sees only echoes.
constexpr std::uint8_t kByte = 'A';

void BM_SendByteWithEcho(benchmark::State& state) {
  SimPanel panel;
  SerialLink& link = panel.core.state().link;
  for (auto _ : state) {
    link.SendByte(kByte);
  }
  if (panel.host.messages != 0)
    state.SkipWithError(panel.host.lastMessage.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendByteWithEcho)->UseRealTime();

void BM_BareEchoLoop(benchmark::State& state) {
  qm4sim::Positioner sim;
  std::string error;
  if (!sim.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int fd = ::open(sim.DevicePath().c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  for (auto _ : state) {
    std::uint8_t b = kByte;
    if (::write(fd, &b, 1) != 1)
      state.SkipWithError("write");
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2001) != 1 || ::read(fd, &b, 1) != 1)
      state.SkipWithError("no echo");
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEchoLoop)->UseRealTime();

}  // namespace
}  // namespace quillon::bench

BENCHMARK_MAIN();
