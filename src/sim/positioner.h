#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm4sim {

// Time source of the simulated motion. Real time by default; tests use ManualClock
// to move the axes deterministically.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double NowSeconds() const = 0;
};

class SteadyClock : public Clock {
 public:
  double NowSeconds() const override;
};

class ManualClock : public Clock {
 public:
  double NowSeconds() const override;
  void Advance(double seconds);

 private:
  mutable std::mutex mutex_;
  double now_ = 0.0;
};

// Nodes a controller can answer to: the address byte is node + 0x40, up to 0x60.
inline constexpr int kMaxNode = 32;
// The counts of the replies have three digits.
inline constexpr int kMaxLimitCount = 999;
// Where a test or the operator may place an axis, in degrees.
inline constexpr double kMinPlaceDegrees = -360.0;
inline constexpr double kMaxPlaceDegrees = 720.0;
// Both axes start mid-travel, so a first jog either way moves something.
inline constexpr double kStartDegrees = 180.0;

// One axis controller on the line.
struct AxisConfig {
  int node = 1;
  // The four three-digit fields of the limits reply: factory CCW limit count,
  // factory CW limit count, and two further values.
  std::array<int, 4> fields{25, 990, 25, 990};
  double initialDegrees = kStartDegrees;
};

// How one field of the limits reply is spoiled ("025" as the example).
enum class FieldFault {
  kNone,
  kLeadingSpace,  // " 25"
  kMinus,         // "-25"
  kLetter,        // "02A"
};

// Misbehaviour switched on for tests. Every fault but `closeAfterBytes` (the line
// itself) is a controller's: it hits both controllers, or only the one that
// `faultNode` names.
struct Faults {
  int faultNode = 0;            // 0: both controllers
  bool noEcho = false;          // echo nothing
  bool wrongEcho = false;       // echo a different byte (the byte with bit 0 flipped)
  bool silent = false;          // the controller has vanished: no echo, no reply
  bool silentFeedback = false;  // echo, but never answer a feedback request
  bool shortReply = false;      // withhold the last character of every reply
  bool longReply = false;       // append three extra characters to every reply
  bool nonDigitField = false;   // the limits reply's first field reads "02A"
  bool missingComma = false;    // position 30 of the limits reply is not a comma
  int garbageBytes = 0;         // unasked bytes sent after each reply
  int slowMs = 0;               // delay before each echo and each reply
  int closeAfterBytes = -1;     // close the line after receiving this many more bytes
  bool wrongEchoOnce = false;   // the next echo only is wrong; then clears itself
  int lateReplyMs = 0;          // echoes on time, each reply this much later
  // Characters 1-3 of the feedback reply as given (three bytes), instead of the count.
  std::string feedbackCount{};
  std::array<FieldFault, 4> fieldFaults{};  // per field of the limits reply
  // After each exchange, once the line has been quiet this long, one unprompted byte.
  int unpromptedMs = 0;
  // The next reply stops after this many characters and the line closes at once,
  // so a read fails part-way through the reply; then clears itself. -1: off.
  int cutReplyAfter = -1;
};

// Why the controllers could not take a frame as one of the panel's.
enum class FrameDefect {
  kNone,
  kCutShort,        // a new address byte came before the frame was complete
  kNoAddress,       // no address byte came before it, so no controller heard it
  kUnknownCommand,  // the byte after the address is no command character
  kNotADigit,       // a byte of the three-digit field is not a digit
};

// A frame the simulated line received, as bytes in order.
struct Frame {
  std::string bytes;
  int node = -1;  // node of the address byte; -1 when the frame had none
  FrameDefect defect = FrameDefect::kNone;
};

// What passed on the line, in order: frames received, and when traced, the echoes,
// replies and unprompted bytes sent.
enum class EventKind { kFrame, kEcho, kReply, kUnprompted };

struct LineEvent {
  EventKind kind = EventKind::kFrame;
  std::string bytes;
  int node = -1;
  FrameDefect defect = FrameDefect::kNone;
};

struct Options {
  std::array<AxisConfig, 2> axes{AxisConfig{1, {25, 990, 25, 990}, kStartDegrees},
                                 AxisConfig{2, {25, 990, 25, 990}, kStartDegrees}};
  bool echo = true;
  // Characters sent before the limits reply when echo is off.
  std::string noEchoPreamble = "\r\n";
  // When non-zero, every byte the simulator writes takes the time it needs on a
  // line of this many baud (10 bits per character).
  unsigned paceBaud = 0;
  // Each echo and each reply leaves this many milliseconds late, as a USB
  // adapter's latency timer holds received bytes back (16 ms on common adapters).
  int latencyMs = 0;
  // When set, a symbolic link at this path names the current device, as udev's
  // /dev/serial/by-id names follow a USB adapter; it goes with Unplug().
  std::string linkPath;
  // An axis may run past its factory limits until its count reads 000 or 999;
  // without it the mechanical stops sit at the limits (0 and 360 degrees).
  bool overtravel = false;
  // Record echoes, replies and unprompted bytes among the line events too.
  bool traceExchanges = false;
  // The frame log and the event log each keep at most about this many entries,
  // forgetting the oldest; 0 keeps everything.
  std::size_t logLimit = 0;
  std::shared_ptr<Clock> clock;  // null: SteadyClock
};

// Why these options cannot make a line (nodes out of range or shared, fields
// beyond three digits, a position that is no number), or empty when they can.
std::string CheckOptions(const Options& options);

// Two axis controllers on the master side of one pseudo-terminal. Start() creates
// the terminal and a service thread; DevicePath() is the slave device to open.
class Positioner {
 public:
  explicit Positioner(Options options = {});
  ~Positioner();
  Positioner(const Positioner&) = delete;
  Positioner& operator=(const Positioner&) = delete;

  // Fails while the line is open, and for options that CheckOptions() refuses;
  // after CloseLine() or Stop() it opens a new device.
  bool Start(std::string* error = nullptr);
  // Ends the service thread and closes the line.
  void Stop();
  std::string DevicePath() const;

  void SetFaults(const Faults& faults);
  // Changes the faults in force in one step, so nothing the line does in between
  // (a count-down, a one-shot fault used) is lost.
  void ChangeFaults(const std::function<void(Faults&)>& change);
  // The faults in force; `closeAfterBytes` counts down as bytes arrive and reads
  // -1 once the line has been closed by it.
  Faults faults() const;
  void SetEcho(bool echo);

  // Frame log. Frames are numbered from 0 in arrival order; with a log limit the
  // oldest are forgotten but keep their numbers.
  std::vector<Frame> Frames() const;
  // The frames numbered `first` on that are still kept; empty when `first` is past the end.
  std::vector<Frame> FramesSince(std::size_t first) const;
  void ClearFrames();
  // Waits until at least `count` frames have been logged or the time-out passes.
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;

  // Line events, numbered as frames are; `next` receives the number after the last.
  std::vector<LineEvent> EventsSince(std::size_t first, std::size_t* next = nullptr) const;
  bool WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) const;
  // Total bytes received on the line, framed or not.
  std::size_t BytesReceived() const;

  // Axis state by node: degrees, the reply's count, and the signed speed in
  // degrees per second (+ CW, - CCW). A node with no controller reads 0 degrees,
  // count -1, at rest; setting its position does nothing and returns false.
  double AxisDegrees(int node) const;
  int AxisCount(int node) const;
  double AxisSpeedDegPerSec(int node) const;
  bool AxisMoving(int node) const;
  bool SetAxisDegrees(int node, double degrees);
  bool HasNode(int node) const;

  // Closes the master side: the device vanishes for whoever holds the slave. The
  // link, if any, stays and names no device until the line starts again.
  void CloseLine();
  // The device is pulled out: the line closes as with CloseLine() and the link goes.
  void Unplug();
  // A new device is plugged in behind the link; the axes keep their state. The same
  // as Start(): fails while the line is open.
  bool Plug(std::string* error = nullptr);
  bool LineOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm4sim
