#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace quillon {

// SIGINT and SIGTERM delivered to the event loop: the handler only writes a byte to
// a pipe, and `onSignal` runs from the loop, between panel operations.
class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool ok() const { return notifier_ != nullptr; }
  std::function<void(int)> onSignal;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quillon
