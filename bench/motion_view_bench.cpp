// What the motion view costs the panel: the tick period and the panel's CPU time during
// a go-to on both axes, without the view and with it open (on its motion tab, and on
// its line monitor), against qm4-sim in a process of its own pacing its bytes at 9600
// baud, so all the CPU time of this process is the panel's. The real window, offscreen,
// with its real timer.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <vector>

#include "e2e/child_process.h"
#include "link/posix_serial_port.h"
#include "panel/line_side.h"
#include "qt_bench.h"
#include "ui/com_port_dlg.h"
#include "ui/line_monitor.h"
#include "ui/motion_view_dlg.h"
#include "ui/panel_dlg.h"

namespace quillon::bench {
namespace {

using Clock = std::chrono::steady_clock;

enum Mode { kNoView = 0, kMotionTab = 1, kMonitorTab = 2 };

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Every thread of the process: the panel's own and Qt's helpers.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// qm4-sim with pan and tilt at 30 degrees, pacing its bytes at 9600 baud.
class Simulator {
 public:
  Simulator()
      : process_(QM4SIM_PROGRAM, {"--pace-baud", "9600", "--pan-deg", "30", "--tilt-deg", "30"}) {
    const std::optional<std::string> first = process_.ReadLine(std::chrono::seconds(10));
    if (!first || first->rfind("device: ", 0) != 0)
      throw std::runtime_error("qm4-sim printed no device");
    device_ = first->substr(8);
  }
  ~Simulator() { process_.Signal(SIGTERM); }

  const std::string& Device() const { return device_; }
  // Reads what it logged, so its output never fills the pipe.
  void Drain() {
    while (process_.ReadLine(std::chrono::milliseconds(0))) {
    }
  }

 private:
  testing::ChildProcess process_;
  std::string device_;
};

void WaitFor(const std::function<bool()>& done, Simulator& sim) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    sim.Drain();
    if (done())
      loop.quit();
  });
  check.start(200);
  loop.exec();
}

struct GotoRun {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double threadCpuSeconds = 0;
  std::vector<double> periodsMs;
  std::uint64_t repaints = 0;
};

// Pan 30 -> 330 degrees at its default 20 degrees/s, tilt 30 -> 180 at 10 degrees/s:
// some 16 s with both axes read and stepped on every tick.
GotoRun RunGoto(Mode mode) {
  Simulator sim;
  PosixSerialPort port;
  port.SetDevices({{"COM1", sim.Device()}});
  LinePanel line(port);
  CPanelDlg panel(line);
  {
    PortDialogAnswer answer;  // gone before the measurement, so it costs nothing there
    panel.OnInitDialog();
  }
  panel.show();
  if (mode != kNoView) {
    panel.OpenMotionView();
    if (mode == kMonitorTab)
      panel.MotionView()->tabs().setCurrentWidget(&panel.MotionView()->monitor());
  }
  QApplication::processEvents();

  GotoRun run;
  Clock::time_point lastTick{};
  std::vector<double> periods;  // touched on the line thread only, until the go-to ends
  QMetaObject::Connection timing;
  line.Call([&](LineSide& side) {
    timing = QObject::connect(&side.TickTimer(), &QTimer::timeout, &side.TickTimer(), [&] {
      const Clock::time_point now = Clock::now();
      if (lastTick != Clock::time_point{})
        periods.push_back(std::chrono::duration<double, std::milli>(now - lastTick).count());
      lastTick = now;
    });
  });
  SetText(panel, kPanTraits.controls.gotoTarget, "330");
  SetText(panel, kTiltTraits.controls.gotoTarget, "180");
  const Clock::time_point start = Clock::now();
  const double cpuStart = ProcessCpuSeconds();
  const double threadCpuStart = ThreadCpuSeconds();
  dynamic_cast<QAbstractButton*>(panel.Control(kPanTraits.controls.gotoGo))->click();
  dynamic_cast<QAbstractButton*>(panel.Control(kTiltTraits.controls.gotoGo))->click();
  bool ended = false;
  WaitFor(
      [&] {
        line.Call([&](LineSide& side) {
          const PanelState& s = side.core().state();
          ended = s.pan.gotoMode == 0 && s.tilt.gotoMode == 0;
        });
        return ended;
      },
      sim);
  run.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  run.threadCpuSeconds = ThreadCpuSeconds() - threadCpuStart;
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (panel.MotionView() != nullptr)
    run.repaints = panel.MotionView()->Repaints();
  line.Call([&](LineSide& side) {
    QObject::disconnect(timing);
    run.periodsMs = periods;
    (void)side;
  });
  return run;
}

void BM_GotoWithMotionView(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  double periods = 0;
  double ticks = 0;
  double cpu = 0;
  double threadCpu = 0;
  double wall = 0;
  double repaints = 0;
  for (auto _ : state) {
    const GotoRun run = RunGoto(mode);
    for (double p : run.periodsMs)
      periods += p;
    ticks += static_cast<double>(run.periodsMs.size());
    cpu += run.cpuSeconds;
    threadCpu += run.threadCpuSeconds;
    wall += run.wallSeconds;
    repaints += static_cast<double>(run.repaints);
  }
  state.counters["tick_period_ms"] = periods / ticks;
  state.counters["panel_cpu_percent"] = 100.0 * cpu / wall;
  state.counters["gui_thread_cpu_percent"] = 100.0 * threadCpu / wall;
  state.counters["repaints_per_s"] = repaints / wall;
  state.counters["goto_s"] = wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GotoWithMotionView)
    ->ArgName("view")
    ->Arg(kNoView)
    ->Arg(kMotionTab)
    ->Arg(kMonitorTab)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quillon::bench

int main(int argc, char** argv) {
  return quillon::bench::RunQtBenchmarks(argc, argv);
}
