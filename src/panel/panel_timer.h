#pragma once

#include <QTimer>
#include <functional>
#include <utility>

namespace quillon {

// The panel's one periodic timer as a host provides it: arming restarts the period,
// and only killing with the identifier it was armed with stops it. Each period
// calls `onTick` with that identifier.
class PanelTimer {
 public:
  explicit PanelTimer(std::function<void(unsigned id)> onTick) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_,
                     [this, onTick = std::move(onTick)] { onTick(static_cast<unsigned>(id_)); });
  }

  int Set(int id, int periodMs) {
    id_ = id;
    timer_.start(periodMs);  // restarts the period when already running
    return id;
  }

  void Kill(int id) {
    if (id == id_) {
      timer_.stop();
    }
  }

  QTimer& timer() { return timer_; }
  const QTimer& timer() const { return timer_; }

 private:
  QTimer timer_;
  int id_ = 0;
};

}  // namespace quillon
