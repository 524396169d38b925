// qm4-sim: the simulated positioner as a program of its own, for tests in another
// process and for trying the panel without hardware.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "sim/positioner.h"
#include "sim/sim_cli.h"

namespace {

constexpr char kProgram[] = "qm4-sim";
constexpr auto kFrameWait = std::chrono::milliseconds(50);

int signalPipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void InstallSignals() {
  if (::pipe(signalPipe) != 0) {
    std::perror(kProgram);
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

// Whole lines only, so the frame log and command output never interleave.
class Output {
 public:
  void Line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fputs(text.c_str(), stdout);
    if (text.empty() || text.back() != '\n') {
      std::fputc('\n', stdout);
    }
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// Prints the frame log as it grows; `done` ends it within one wait.
void LogFrames(qm4sim::Positioner& sim, Output& out, const std::atomic<bool>& done) {
  std::size_t printed = 0;
  for (bool last = false; !last;) {
    sim.WaitForFrames(printed + 1, kFrameWait);
    last = done.load();
    for (const qm4sim::Frame& frame : sim.FramesSince(printed)) {
      out.Line(qm4sim::FrameLogLine(frame));
      ++printed;
    }
  }
}

// Runs the complete lines in `pending`; true when one of them was quit.
bool RunCommands(std::string& pending, const qm4sim::CommandContext& context, Output& out) {
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    std::string text;
    switch (qm4sim::RunCommand(line, context, &text)) {
      case qm4sim::CommandResult::kQuit:
        return true;
      case qm4sim::CommandResult::kError:
        std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
        break;
      case qm4sim::CommandResult::kDone:
        if (!text.empty()) {
          out.Line(text);
        }
        break;
    }
  }
  return false;
}

// Serves standard input until a signal or quit. End of input only stops reading it.
void ServeUntilSignal(const qm4sim::CommandContext& context, Output& out) {
  bool inputOpen = true;
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {inputOpen ? 0 : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      continue;  // EINTR from our own handlers; the pipe says which
    }
    if ((fds[0].revents & POLLIN) != 0) {
      return;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      continue;
    }
    char buffer[512];
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) {
      inputOpen = n < 0 && errno == EINTR;
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    if (RunCommands(pending, context, out)) {
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  qm4sim::CliSettings settings;
  std::string error;
  if (!qm4sim::ParseCommandLine({argv + 1, argv + argc}, &settings, &error)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, error.c_str(), kProgram);
    return 2;
  }
  if (settings.help) {
    std::fputs(qm4sim::kUsage, stdout);
    return 0;
  }
  InstallSignals();
  qm4sim::Positioner sim(settings.options);
  sim.SetFaults(settings.faults);
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  Output out;
  out.Line(qm4sim::DeviceLine(sim.DevicePath()));

  std::atomic<bool> done{false};
  std::thread logger([&] { LogFrames(sim, out, done); });
  const qm4sim::CommandContext context{
      sim, {settings.options.axes[0].node, settings.options.axes[1].node}};
  ServeUntilSignal(context, out);
  done = true;
  logger.join();
  sim.Stop();
  return 0;
}
