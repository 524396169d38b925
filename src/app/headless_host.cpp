/*
 * Runs the panel with no window by posting jobs to its line thread through client_ and logging
 * what comes back. Start queues the start-up values and then the first open attempt; each failed
 * attempt rearms the single-shot reopen_ timer, whose timeout posts the next one. shutDown_ is
 * shared by TryOpen, its completion and Shutdown, so once Shutdown has run no further attempt is
 * posted or scheduled.
 */
#include "app/headless_host.h"

#include <memory>

#include "app/log_line.h"
#include "app/signal_watch.h"
#include "panel/line_side.h"
#include "panel/panel_jobs.h"

namespace quillon {

namespace {

constexpr char kPortName[] = "COM1";
constexpr std::uint32_t kBaudRate = 9600;
constexpr int kEchoEnabled = 1;

}  // namespace

HeadlessHost::HeadlessHost(LinePanel& panel, std::string devicePath)
    : client_(panel, &context_, this), devicePath_(std::move(devicePath)) {
  reopen_.setSingleShot(true);
  QObject::connect(&reopen_, &QTimer::timeout, &context_, [this] { TryOpen(); });
}

// Stopped here so no timeout reaches TryOpen once the host is being torn down.
HeadlessHost::~HeadlessHost() {
  reopen_.stop();
}

void HeadlessHost::EndOnSignals(std::initializer_list<int> watched, std::function<void()> done) {
  endSignals_ = std::make_unique<SignalWatch>(watched);
  endSignals_->onSignal = [this, done = std::move(done)](int) { Shutdown(done); };
}

void HeadlessHost::Start() {
  Job job;
  job.run = [](LineSide& side) {
    side.ShowConstructionValues();
    side.ApplyStartup();
  };
  client_.Post(std::move(job));
  // Posted after the start-up job, so the line thread applies the start-up values before the port
  // is opened.
  TryOpen();
}

void HeadlessHost::TryOpen() {
  if (shutDown_) {
    return;
  }
  struct Attempt {
    std::vector<std::string> messages;
    bool opened = false;
  };
  // Shared so the result that run fills on the line thread is still there when done reads it.
  auto attempt = std::make_shared<Attempt>();
  Job job;
  job.run = [attempt](LineSide& side) {
    attempt->opened = side.Open(kPortName, kBaudRate, kEchoEnabled, &attempt->messages);
    if (attempt->opened) {
      // Whatever ran before (a crashed service, another program) may have left an axis
      // moving: a service that starts knows nothing of the axes, so it stops them.
      side.core().StopWhenLineReopens(true);
      side.core().StopBothAxes();
    }
  };
  job.done = [this, attempt](Outcome) {
    const std::string port = std::string(kPortName) + " (" + devicePath_ + ")";
    if (attempt->opened) {
      LogLine(port + " open at 9600 baud with echo; both axes stopped");
      lastOpenFailure_.clear();
      return;
    }
    // The same messages twice in a row log nothing, so a port that stays missing writes its lines
    // once, not every 2 s; a success clears the record, so the next failure is logged again.
    if (attempt->messages != lastOpenFailure_) {
      for (const std::string& m : attempt->messages) {
        LogLine(m);
      }
      LogLine(port + " cannot be opened; trying again every 2 s");
      lastOpenFailure_ = attempt->messages;
    }
    // Shutdown may have come while this attempt was queued; a timer started then would post
    // attempts after the port closed.
    if (!shutDown_) {
      reopen_.start(kReopenPeriodMs);
    }
  };
  client_.Post(std::move(job));
}

void HeadlessHost::OnView(const PanelView& view) {
  if (view.lineLost != lineLost_) {
    lineLost_ = view.lineLost;
    LogLine(lineLost_ ? "no line: " + view.device
                      : "line back: " + view.device + "; both axes stopped");
  }
}

void HeadlessHost::OnMessage(const std::string& text) {
  LogLine(text);
}

void HeadlessHost::Shutdown(std::function<void()> done) {
  if (shutDown_) {
    return;
  }
  shutDown_ = true;
  reopen_.stop();
  // Set in run before the shutdown job acts, so done can tell whether there was anything to stop.
  auto stopping = std::make_shared<bool>(false);
  Job job = ShutdownJob();
  job.run = [stopping, shutdown = std::move(job.run)](LineSide& side) {
    *stopping = side.LineReady() && side.core().AnyAxisMoving();
    shutdown(side);
  };
  job.done = [stopping, done = std::move(done)](Outcome) {
    if (*stopping) {
      LogLine("stopped both axes");
    }
    done();
  };
  client_.Post(std::move(job));
}

}  // namespace quillon
