// What the panel's line thread buys the operator, measured on the real window
// (offscreen) against the simulated positioner in real time:
//
//   window_loop_held_goto_16ms    how long the window's event loop is held (p99, max)
//                                 during a go-to at 9600 baud through a 16 ms adapter
//   window_loop_held_silent       the same while a polled controller has fallen silent
//   stop_click_to_frame_silent    STOP BOTH AXIS click to its first stop frame taken by
//                                 the controllers, while the line waits on a silent one
//   stop_click_to_frame_goto      the same during a healthy go-to
//   other_axis_steps_per_s        tilt's go-to steps while pan's controller is silent
//   stop_answer_silent_polled     `S` answered, a controller silent, 3 clients polling p
//
// Each runs once (Iterations(1)); the figures are counters. See docs/PERFORMANCE.md.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/posix_serial_port.h"
#include "panel/line_panel.h"
#include "panel/line_side.h"
#include "panel/panel_exchange.h"
#include "qt_bench.h"
#include "remote/line_runner.h"
#include "remote/rotctl_server.h"
#include "sim/positioner.h"
#include "ui/com_port_dlg.h"
#include "ui/panel_dlg.h"

namespace quillon::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const AxisControlIds& kPan = kPanTraits.controls;
constexpr const AxisControlIds& kTilt = kTiltTraits.controls;

// Turns the event loop for `duration`, or until `done` holds.
bool RunLoop(std::chrono::milliseconds duration, const std::function<bool()>& done = {}) {
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done && done()) {
      return true;
    }
  }
  return !done;
}

// How late a 1 ms timer of the window's thread fires: the time the loop was held.
class LoopWatch {
 public:
  LoopWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      if (last_ != Clock::time_point{}) {
        held_.push_back(std::chrono::duration<double, std::milli>(now - last_).count() - 1.0);
      }
      last_ = now;
    });
  }
  void Start() {
    held_.clear();
    last_ = {};
    timer_.start(1);
  }
  void Stop() { timer_.stop(); }
  double Percentile(double p) {
    if (held_.empty())
      return 0;
    std::sort(held_.begin(), held_.end());
    return held_[static_cast<std::size_t>(p * static_cast<double>(held_.size() - 1))];
  }

 private:
  QTimer timer_;
  Clock::time_point last_{};
  std::vector<double> held_;
};

// The simulator in this process, the panel on its line thread, the window offscreen.
struct Rig {
  explicit Rig(int latencyMs) : sim(Options(latencyMs)) {
    std::string error;
    if (!sim.Start(&error))
      throw std::runtime_error(error);
    port.SetDevices({{"COM1", sim.DevicePath()}});
    line = std::make_unique<LinePanel>(port);
    panel = std::make_unique<CPanelDlg>(*line);
    PortDialogAnswer answer;
    panel->OnInitDialog();
    panel->show();
  }
  static qm4sim::Options Options(int latencyMs) {
    qm4sim::Options options;
    options.axes[0].initialDegrees = 60.0;
    options.axes[1].initialDegrees = 60.0;
    options.paceBaud = 9600;
    options.latencyMs = latencyMs;
    return options;
  }
  void Click(int id) { dynamic_cast<QAbstractButton*>(panel->Control(id))->click(); }
  void Type(int id, const char* text) { SetText(*panel, id, text); }
  bool FrameSince(std::size_t first, const std::string& wanted) const {
    for (const qm4sim::Frame& f : sim.FramesSince(first))
      if (f.bytes == wanted)
        return true;
    return false;
  }
  void MakePanSilent() {
    qm4sim::Faults deaf;
    deaf.faultNode = 1;
    deaf.silent = true;
    sim.SetFaults(deaf);
  }

  qm4sim::Positioner sim;
  PosixSerialPort port;
  std::unique_ptr<LinePanel> line;
  std::unique_ptr<CPanelDlg> panel;
};

void BM_WindowLoopHeldDuringGoto16ms(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig(16);
    rig.Click(kPan.feedbackButton);
    RunLoop(1s);
    LoopWatch watch;
    watch.Start();
    rig.Type(kPan.gotoTarget, "150");
    rig.Click(kPan.gotoGo);
    bool started = false;
    RunLoop(60s, [&] {
      const auto& radios = rig.panel->View().radios;
      const auto mode = radios.find(kPan.gotoStop);
      const bool go = mode != radios.end() && mode->second == 1;
      started = started || go;
      return started && !go;
    });
    watch.Stop();
    state.counters["held_p99_ms"] = watch.Percentile(0.99);
    state.counters["held_max_ms"] = watch.Percentile(1.0);
  }
}
BENCHMARK(BM_WindowLoopHeldDuringGoto16ms)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_WindowLoopHeldSilentPolled(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig(0);
    rig.Click(kPan.directionCw);
    RunLoop(1s);
    LoopWatch watch;
    watch.Start();
    rig.MakePanSilent();
    RunLoop(10s);
    watch.Stop();
    state.counters["held_p99_ms"] = watch.Percentile(0.99);
    state.counters["held_max_ms"] = watch.Percentile(1.0);
  }
}
BENCHMARK(BM_WindowLoopHeldSilentPolled)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Median and worst of `samples` clicks on STOP BOTH AXIS to the tilt stop frame.
void StopLatency(benchmark::State& state, bool silent) {
  std::vector<double> ms;
  for (auto _ : state) {
    Rig rig(0);
    for (int i = 0; i < 10; ++i) {
      if (silent) {
        rig.sim.SetFaults({});
        rig.Click(kPan.directionCw);
        RunLoop(500ms);
        rig.MakePanSilent();
        RunLoop(2500ms);  // the polls now wait on the silent controller
      } else {
        rig.Type(kPan.gotoTarget, i % 2 == 0 ? "200" : "60");
        rig.Click(kPan.gotoGo);
        RunLoop(1500ms);
      }
      const std::size_t first = rig.sim.Frames().size();
      const auto asked = Clock::now();
      rig.Click(panel_ids::kStopBothAxes);
      RunLoop(5s, [&] { return rig.FrameSince(first, "Bs128"); });
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
      RunLoop(2500ms);
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}
void BM_StopClickToFrameSilent(benchmark::State& state) {
  StopLatency(state, true);
}
void BM_StopClickToFrameGoto(benchmark::State& state) {
  StopLatency(state, false);
}
BENCHMARK(BM_StopClickToFrameSilent)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StopClickToFrameGoto)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_OtherAxisStepsWhileOneIsSilent(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig(0);
    rig.Click(kTilt.feedbackButton);
    rig.Click(kPan.directionCw);
    RunLoop(1s);
    rig.MakePanSilent();
    RunLoop(3s);  // the first failed reading: from here its reads back off
    const std::size_t first = rig.sim.Frames().size();
    const auto start = Clock::now();
    rig.Type(kTilt.gotoTarget, "160");
    rig.Click(kTilt.gotoGo);
    RunLoop(60s, [&] { return rig.FrameSince(first, "Bs128"); });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int steps = 0;
    for (const qm4sim::Frame& f : rig.sim.FramesSince(first))
      steps += f.bytes.rfind("B>", 0) == 0 || f.bytes.rfind("B<", 0) == 0 ? 1 : 0;
    state.counters["steps_per_s"] = steps / seconds;
    state.counters["goto_s"] = seconds;
  }
}
BENCHMARK(BM_OtherAxisStepsWhileOneIsSilent)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_StopAnswerSilentPolled(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    Rig rig(0);
    QObject context;
    remote::LineRunner runner(*rig.line, &context, remote::RemoteSettings{});
    remote::RotctlServer server(runner);
    QString error;
    server.Listen(QHostAddress::LocalHost, 0, &error);
    rig.Click(kPan.feedbackButton);
    rig.Click(kTilt.feedbackButton);
    RunLoop(500ms);
    rig.MakePanSilent();
    std::vector<std::unique_ptr<QTcpSocket>> pollers;
    QTimer poll;
    for (int i = 0; i < 3; ++i) {
      pollers.push_back(std::make_unique<QTcpSocket>());
      pollers.back()->connectToHost(QHostAddress::LocalHost, server.Port());
    }
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (auto& p : pollers) {
        p->readAll();
        p->write("p\n");
      }
    });
    poll.start(500);  // 2 Hz each
    QTcpSocket stopper;
    stopper.connectToHost(QHostAddress::LocalHost, server.Port());
    RunLoop(3s);
    for (int i = 0; i < 10; ++i) {
      stopper.readAll();
      const auto asked = Clock::now();
      stopper.write("S\n");
      RunLoop(30s, [&] { return stopper.bytesAvailable() > 0; });
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
      RunLoop(700ms);
    }
    poll.stop();
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_StopAnswerSilentPolled)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quillon::bench

int main(int argc, char** argv) {
  return quillon::bench::RunQtBenchmarks(argc, argv);
}
