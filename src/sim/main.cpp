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
// What the program remembers of the line once printed: enough for any reader.
constexpr std::size_t kLogLimit = 4096;
// Longer lines on standard input are refused whole rather than buffered.
constexpr std::size_t kMaxCommandLength = 1024;
constexpr char kLineTooLong[] = "refused: a command line is at most 1024 bytes";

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

// Prints the line events as they come; `done` ends it within one wait.
void LogEvents(qm4sim::Positioner& sim, Output& out, const std::atomic<bool>& done) {
  std::size_t printed = 0;
  for (bool last = false; !last;) {
    sim.WaitForEvents(printed + 1, kFrameWait);
    last = done.load();
    for (const qm4sim::LineEvent& event : sim.EventsSince(printed, &printed)) {
      out.Line(qm4sim::EventLogLine(event));
    }
  }
}

// Reads standard input into whole command lines, none longer than the bound.
class CommandLines {
 public:
  void Append(const char* bytes, std::size_t count) { pending_.append(bytes, count); }

  // The next whole line, or false when none is complete yet. A line over the bound
  // comes out as an empty string with `tooLong` set, its bytes dropped.
  bool Next(std::string* line, bool* tooLong) {
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) {
      if (pending_.size() > kMaxCommandLength) {
        pending_.clear();
        skipping_ = true;
      }
      return false;
    }
    *tooLong = skipping_ || end > kMaxCommandLength;
    *line = *tooLong ? std::string() : pending_.substr(0, end);
    pending_.erase(0, end + 1);
    skipping_ = false;
    return true;
  }

 private:
  std::string pending_;
  bool skipping_ = false;
};

// Runs the complete lines; true when one of them was quit.
bool RunCommands(CommandLines& lines, const qm4sim::CommandContext& context, Output& out) {
  std::string line;
  bool tooLong = false;
  while (lines.Next(&line, &tooLong)) {
    if (tooLong) {
      out.Line(kLineTooLong);
      continue;
    }
    std::string text;
    if (qm4sim::RunCommand(line, context, &text) == qm4sim::CommandResult::kQuit) {
      return true;
    }
    if (!text.empty()) {
      out.Line(text);
    }
  }
  return false;
}

// Serves standard input until a signal or quit. End of input only stops reading it.
void ServeUntilSignal(const qm4sim::CommandContext& context, Output& out) {
  bool inputOpen = true;
  CommandLines lines;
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
    lines.Append(buffer, static_cast<std::size_t>(n));
    if (RunCommands(lines, context, out)) {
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
  settings.options.logLimit = kLogLimit;
  qm4sim::Positioner sim(settings.options);
  sim.SetFaults(settings.faults);
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  Output out;
  out.Line(qm4sim::DeviceLine(sim.DevicePath()));

  std::atomic<bool> done{false};
  std::thread logger([&] { LogEvents(sim, out, done); });
  const qm4sim::CommandContext context{
      sim, {settings.options.axes[0].node, settings.options.axes[1].node}};
  ServeUntilSignal(context, out);
  done = true;
  logger.join();
  sim.Stop();
  return 0;
}
