#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "control/panel_observer.h"
#include "trace/ring.h"

namespace quillon {

// How much the motion view keeps: the last minute of each axis, the last frames of
// the line. Points per axis bound the memory when events come faster than the
// ten a second of a go-to (a minute at 60 a second fits).
inline constexpr double kTraceSeconds = 60.0;
inline constexpr std::size_t kTracePointsPerAxis = 4096;
inline constexpr std::size_t kMonitorFrames = 10000;

inline constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

enum class TraceEvent : std::uint8_t { Reading, Jog, Stop, GotoStart, GotoEnd };

// One event of an axis with the whole picture after it, so any point of the history
// can be drawn or saved without the ones before it.
struct TracePoint {
  double time = 0.0;  // seconds since the recording began
  TraceEvent event = TraceEvent::Reading;
  float position = kNoValue;  // the latest reading in degrees; none before the first
  float target = kNoValue;    // the running go-to's target in degrees; none without one
  int command = 0;            // the signed speed last commanded, in steps; 0 after a stop
};

struct AxisLimits {
  bool known = false;
  int ccw = 0;  // counts
  int cw = 0;
};

struct AxisTrace {
  Ring<TracePoint> points{kTracePointsPerAxis};
  TracePoint now;  // the picture after the latest event
  AxisLimits limits;
};

// One frame on the line as the monitor shows it. Bytes are kept as text: printable
// characters as they are, a backslash as "\\", any other byte as "\xHH", and "\-"
// where an awaited byte did not come.
struct FrameRecord {
  double time = 0.0;  // when its first byte was offered, or the message shown
  std::string sent;   // written on the line
  std::string held;   // composed but not written (the link had failed): only beeped
  std::string echo;
  std::string reply;
  std::vector<std::string> messages;  // what the panel told the operator meanwhile
};

// Records what the panel does, bounded, for the motion view and the line monitor.
// It is the panel's observer: it is told, stamps each event with its steady clock
// and never touches the panel.
class MotionTrace : public PanelObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit MotionTrace(Clock clock = &std::chrono::steady_clock::now,
                       std::size_t frameCapacity = kMonitorFrames);

  // Seconds since the recording began.
  double Now() const;

  const AxisTrace& Axis(AxisId axis) const { return axes_[AxisIndex(axis)]; }
  const Ring<FrameRecord>& Frames() const { return frames_; }
  // Frames ever recorded, including those the ring has let go.
  std::uint64_t FramesRecorded() const { return framesRecorded_; }

  // Drops what is older than the window; the view calls it as time passes.
  void Trim();
  void ClearFrames();

  // Change counters, so a view repaints only what changed.
  std::uint64_t TraceRevision() const { return traceRevision_; }
  std::uint64_t FrameRevision() const { return frameRevision_; }

  // PanelObserver.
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
  void Add(AxisId axis, TraceEvent event);
  void TrimAxis(AxisTrace& trace, double now);
  FrameRecord& OpenFrame();

  Clock clock_;
  std::chrono::steady_clock::time_point origin_;
  std::array<AxisTrace, 2> axes_{};
  Ring<FrameRecord> frames_;
  bool frameOpen_ = false;
  std::uint64_t framesRecorded_ = 0;
  std::uint64_t traceRevision_ = 0;
  std::uint64_t frameRevision_ = 0;
};

// A line byte as the monitor writes it (see FrameRecord).
void AppendLineByte(std::string& out, std::uint8_t byte);
inline constexpr char kMissingByte[] = "\\-";

}  // namespace quillon
