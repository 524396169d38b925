/*
 * Records each observer call as an ObservedEvent stamped by the injected clock, and later replays
 * a batch into another observer in the same order. Each On* method fills only the fields its kind
 * uses and leaves the rest at their defaults, and Replay reads back exactly those fields for each
 * kind. Adding a kind therefore means a recorder method, an enum value and a Replay case that
 * agree on the fields. Take hands over the whole batch and leaves the recorder empty, so each
 * event is replayed once.
 */
#include "panel/observed_events.h"

namespace quillon {

using Kind = ObservedEvent::Kind;

std::vector<ObservedEvent> ObservationRecorder::Take() {
  std::vector<ObservedEvent> taken;
  // The swap moves the events out without copying and leaves events_ empty for the next batch.
  taken.swap(events_);
  return taken;
}

ObservedEvent& ObservationRecorder::Add(Kind kind) {
  // The reference points into events_ and is filled before any further Add, because a later
  // emplace_back may reallocate.
  ObservedEvent& e = events_.emplace_back();
  e.kind = kind;
  e.at = clock_();
  return e;
}

void ObservationRecorder::OnReading(AxisId axis, float degrees) {
  ObservedEvent& e = Add(Kind::Reading);
  e.axis = axis;
  e.degrees = degrees;
}

void ObservationRecorder::OnLimits(AxisId axis, int ccwLimit, int cwLimit) {
  ObservedEvent& e = Add(Kind::Limits);
  e.axis = axis;
  e.first = ccwLimit;
  e.second = cwLimit;
}

void ObservationRecorder::OnJogSent(AxisId axis, int signedSpeed) {
  ObservedEvent& e = Add(Kind::JogSent);
  e.axis = axis;
  e.first = signedSpeed;
}

void ObservationRecorder::OnStopSent(AxisId axis) {
  Add(Kind::StopSent).axis = axis;
}

void ObservationRecorder::OnGotoTarget(AxisId axis, int target) {
  ObservedEvent& e = Add(Kind::GotoTarget);
  e.axis = axis;
  e.first = target;
}

void ObservationRecorder::OnGotoEnded(AxisId axis) {
  Add(Kind::GotoEnded).axis = axis;
}

void ObservationRecorder::OnFrameBegin() {
  Add(Kind::FrameBegin);
}

void ObservationRecorder::OnFrameEnd() {
  Add(Kind::FrameEnd);
}

void ObservationRecorder::OnMessage(const std::string& text) {
  Add(Kind::Message).text = text;
}

void ObservationRecorder::OnByteSent(std::uint8_t byte, bool written) {
  ObservedEvent& e = Add(Kind::ByteSent);
  e.byte = byte;
  e.flag = written;
}

void ObservationRecorder::OnByteRead(std::uint8_t byte, bool arrived, bool echo) {
  ObservedEvent& e = Add(Kind::ByteRead);
  e.byte = byte;
  e.flag = arrived;
  e.echo = echo;
}

void Replay(const std::vector<ObservedEvent>& events, PanelObserver& observer,
            std::chrono::steady_clock::time_point& now) {
  for (const ObservedEvent& e : events) {
    // After the loop `now` holds the last event's time; with no events it is left as it was.
    now = e.at;
    switch (e.kind) {
      case Kind::Reading:
        observer.OnReading(e.axis, e.degrees);
        break;
      case Kind::Limits:
        observer.OnLimits(e.axis, e.first, e.second);
        break;
      case Kind::JogSent:
        observer.OnJogSent(e.axis, e.first);
        break;
      case Kind::StopSent:
        observer.OnStopSent(e.axis);
        break;
      case Kind::GotoTarget:
        observer.OnGotoTarget(e.axis, e.first);
        break;
      case Kind::GotoEnded:
        observer.OnGotoEnded(e.axis);
        break;
      case Kind::FrameBegin:
        observer.OnFrameBegin();
        break;
      case Kind::FrameEnd:
        observer.OnFrameEnd();
        break;
      case Kind::Message:
        observer.OnMessage(e.text);
        break;
      case Kind::ByteSent:
        observer.OnByteSent(e.byte, e.flag);
        break;
      case Kind::ByteRead:
        observer.OnByteRead(e.byte, e.flag, e.echo);
        break;
    }
  }
}

}  // namespace quillon
