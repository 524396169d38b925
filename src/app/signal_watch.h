#pragma once

#include <QSocketNotifier>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quillon {

// The signals named, delivered to the event loop:
// the handler only writes a byte to a pipe, and `onSignal` runs from the loop.
class SignalWatch {
 public:
  explicit SignalWatch(std::initializer_list<int> watched);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool ok() const { return notifier_ != nullptr; }
  std::function<void(int)> onSignal;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<int> signals_;
};

}  // namespace quillon
