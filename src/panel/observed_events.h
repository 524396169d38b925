#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/panel_observer.h"

namespace quillon {

// One thing an observer of the panel was told, with when, so it can be told again in
// another thread as it happened.
struct ObservedEvent {
  enum class Kind : std::uint8_t {
    Reading,
    Limits,
    JogSent,
    StopSent,
    GotoTarget,
    GotoEnded,
    FrameBegin,
    FrameEnd,
    Message,
    ByteSent,
    ByteRead,
  };
  Kind kind = Kind::Reading;
  std::chrono::steady_clock::time_point at{};
  AxisId axis = AxisId::Pan;
  float degrees = 0.0f;  // Reading
  int first = 0;         // Limits: ccw; JogSent: signed speed; GotoTarget: target
  int second = 0;        // Limits: cw
  std::uint8_t byte = 0;
  bool flag = false;  // ByteSent: written; ByteRead: arrived
  bool echo = false;  // ByteRead
  std::string text;   // Message
};

// The panel's observer on its own thread: records what it is told, stamped with the
// steady clock, until taken.
class ObservationRecorder : public PanelObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ObservationRecorder(Clock clock = &std::chrono::steady_clock::now)
      : clock_(std::move(clock)) {}

  bool Empty() const { return events_.empty(); }
  std::vector<ObservedEvent> Take();

  void OnReading(AxisId axis, float degrees) override;
  void OnLimits(AxisId axis, int ccwLimit, int cwLimit) override;
  void OnJogSent(AxisId axis, int signedSpeed) override;
  void OnStopSent(AxisId axis) override;
  void OnGotoTarget(AxisId axis, int target) override;
  void OnGotoEnded(AxisId axis) override;
  void OnFrameBegin() override;
  void OnFrameEnd() override;
  void OnMessage(const std::string& text) override;
  void OnByteSent(std::uint8_t byte, bool written) override;
  void OnByteRead(std::uint8_t byte, bool arrived, bool echo) override;

 private:
  ObservedEvent& Add(ObservedEvent::Kind kind);

  Clock clock_;
  std::vector<ObservedEvent> events_;
};

// Tells `observer` the events in order. `now` is set to each event's time just before
// the observer hears of it, so an observer whose clock reads `now` stamps each one as
// it happened.
void Replay(const std::vector<ObservedEvent>& events, PanelObserver& observer,
            std::chrono::steady_clock::time_point& now);

}  // namespace quillon
