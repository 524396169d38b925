// Start-up of the built panel: from exec to the port dialog on screen, and from the
// operator's OK to the panel on screen; and the peak resident memory of the process.
// Runs `quillon --simulate` offscreen, driven through its test driver.
#include <benchmark/benchmark.h>
#include <signal.h>

#include "e2e/child_process.h"

namespace quillon::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WaitForWindow(testing::ChildProcess& panel, const std::string& title) {
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    panel.WriteLine("window");
    if (panel.ReadLine(30s).value_or("") == "ok dialog " + title)
      return true;
  }
  return false;
}

void BM_StartupToPanel(benchmark::State& state) {
  double toPortDialog = 0;
  double toPanel = 0;
  long peakKb = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    testing::ChildProcess panel(QUILLON_PROGRAM, {"--simulate"},
                                {{"QT_QPA_PLATFORM", "offscreen"}, {"QUILLON_TEST_DRIVER", "1"}});
    if (!WaitForWindow(panel, "Com Port Configuration")) {
      state.SkipWithError("no port dialog");
      return;
    }
    const auto dialogShown = Clock::now();
    panel.WriteLine("key Return");
    panel.ReadLine(30s);
    const auto confirmed = Clock::now();
    if (!WaitForWindow(panel, "Velkor RS-485 QM-4 GUI")) {
      state.SkipWithError("no panel");
      return;
    }
    const auto panelShown = Clock::now();
    toPortDialog += std::chrono::duration<double, std::milli>(dialogShown - start).count();
    toPanel += std::chrono::duration<double, std::milli>(panelShown - confirmed).count();
    panel.WriteLine("key Escape");
    panel.ReadLine(30s);
    panel.Wait(30s);
    peakKb = std::max(peakKb, panel.PeakResidentKb());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["exec_to_port_dialog_ms"] = toPortDialog / n;
  state.counters["ok_to_panel_ms"] = toPanel / n;
  state.counters["peak_rss_MiB"] = static_cast<double>(peakKb) / 1024.0;
}
BENCHMARK(BM_StartupToPanel)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillon::bench

BENCHMARK_MAIN();
