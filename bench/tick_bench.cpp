// The periodic tick: its CPU cost beyond waiting on the line, and the tick period a
// go-to actually achieves when the simulator paces its bytes at 9600 baud.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/bench_support.h"

namespace quillon::bench {
namespace {

void StartGotos(SimPanel& panel, int panTarget, int tiltTarget) {
  PanelState& s = panel.core.state();
  s.pan.gotoTarget = panTarget;
  s.tilt.gotoTarget = tiltTarget;
  panel.core.StartGoto(AxisId::Pan);
  panel.core.StartGoto(AxisId::Tilt);
}

// CPU time of the benchmark thread per tick: two feedback reads and two go-to
// steps (each a jog). Time spent blocked in poll() for echoes is not CPU time.
void BM_TickCpu(benchmark::State& state) {
  SimPanel panel;
  // Targets the axes never reach in the run, so every tick reads and steps both.
  panel.sim.SetAxisDegrees(1, 0.0);
  panel.sim.SetAxisDegrees(2, 0.0);
  StartGotos(panel, 360, 360);
  panel.core.OnTick(1);  // first reads take the limits
  for (auto _ : state) {
    panel.core.OnTick(1);
  }
  if (panel.host.messages != 0)
    state.SkipWithError(panel.host.lastMessage.c_str());
}
BENCHMARK(BM_TickCpu)->Iterations(200);

// Fires each tick 100 ms after the last arming, as the window timer does, and
// reports the achieved period against 100 ms plus the wire time of the tick's bytes
// and the adapter's latency (the argument, in ms) on each echo and reply.
void BM_TickPeriodAt9600(benchmark::State& state) {
  qm4sim::Options options;
  options.paceBaud = 9600;
  options.latencyMs = static_cast<int>(state.range(0));
  // From the CCW limit, so the targets are not reached in the run.
  options.axes[0].initialDegrees = 0.0;
  options.axes[1].initialDegrees = 0.0;
  SimPanel panel(options);
  StartGotos(panel, 360, 360);
  const double byteSeconds = 10.0 / 9600.0;
  const double latencySeconds = options.latencyMs / 1000.0;
  const double repliesPerTick = 2.0;  // one feedback reply per axis
  double periods = 0;
  double expected = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    std::this_thread::sleep_until(panel.host.armedAt + std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    const std::size_t before = panel.sim.BytesReceived();
    panel.core.OnTick(1);
    const std::size_t sent = panel.sim.BytesReceived() - before;
    const auto armed = panel.host.armedAt;
    // The next tick comes 100 ms after the last arming made during this tick.
    periods += std::chrono::duration<double>(armed - start).count() + 0.1;
    // Each byte crosses the wire twice (sent and echoed); replies cross once. Each
    // echo and each reply waits out the adapter's latency.
    expected += 0.1 + byteSeconds * (2.0 * static_cast<double>(sent) + 8.0) +
                latencySeconds * (static_cast<double>(sent) + repliesPerTick);
    ++ticks;
  }
  if (panel.host.messages != 0)
    state.SkipWithError(panel.host.lastMessage.c_str());
  state.counters["period_ms"] = 1000.0 * periods / static_cast<double>(ticks);
  state.counters["period_plus_wire_ms"] = 1000.0 * expected / static_cast<double>(ticks);
}
BENCHMARK(BM_TickPeriodAt9600)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Arg(1)
    ->Arg(16)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillon::bench

BENCHMARK_MAIN();
