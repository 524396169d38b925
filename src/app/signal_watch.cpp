/*
 * Turns signals into calls from the event loop: the handler writes the signal number as a byte to
 * a pipe, and a notifier on its read end calls onSignal once per byte read.
 */
#include "app/signal_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quillon {

namespace {

// File-scope, since a signal handler is given nothing but the signal number.
std::array<int, 2> signalPipe{-1, -1};

extern "C" void WriteSignalByte(int signal) {
  // Restored afterwards so the code the signal interrupted does not see the write's errno.
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

SignalWatch::SignalWatch(std::initializer_list<int> watched) : signals_(watched) {
  // Non-blocking, so the handler never waits on a full pipe and the read loop ends once the pipe
  // is empty. If pipe2 fails, ok() is false and no handler is installed.
  if (::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1) {
      if (onSignal) {
        onSignal(byte);
      }
    }
  });
  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : signals_) {
    sigaction(s, &action, nullptr);
  }
}

SignalWatch::~SignalWatch() {
  // Handlers return to the default before the pipe closes, so no later signal writes to a closed
  // descriptor.
  for (int s : signals_) {
    signal(s, SIG_DFL);
  }
  notifier_.reset();
  for (int& fd : signalPipe) {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
}

}  // namespace quillon
