#pragma once

#include <array>
#include <chrono>
#include <cstdint>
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

// One axis controller on the line.
struct AxisConfig {
  int node = 1;
  // The four three-digit fields of the limits reply: factory CCW limit count,
  // factory CW limit count, and two further values.
  std::array<int, 4> fields{25, 990, 25, 990};
  double initialDegrees = 0.0;
};

// Misbehaviour switched on for tests. Every switch applies to both controllers
// unless `faultNode` names one of them.
struct Faults {
  int faultNode = 0;            // 0: both controllers
  bool noEcho = false;          // echo nothing (the line looks dead to echoes)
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
};

// A frame the simulated line received, as bytes in order.
struct Frame {
  std::string bytes;
  int node = -1;  // node of the address byte; -1 when the frame had none
};

struct Options {
  std::array<AxisConfig, 2> axes{AxisConfig{1, {25, 990, 25, 990}, 0.0},
                                 AxisConfig{2, {25, 990, 25, 990}, 0.0}};
  bool echo = true;
  // Characters sent before the limits reply when echo is off.
  std::string noEchoPreamble = "\r\n";
  // When non-zero, every byte the simulator writes takes the time it needs on a
  // line of this many baud (10 bits per character).
  unsigned paceBaud = 0;
  // When set, a symbolic link at this path names the current device, as udev's
  // /dev/serial/by-id names follow a USB adapter; it goes with Unplug().
  std::string linkPath;
  // An axis may run past its factory limits until its count reads 000 or 999;
  // without it the mechanical stops sit at the limits (0 and 360 degrees).
  bool overtravel = false;
  std::shared_ptr<Clock> clock;  // null: SteadyClock
};

// Two axis controllers on the master side of one pseudo-terminal. Start() creates
// the terminal and a service thread; DevicePath() is the slave device to open.
class Positioner {
 public:
  explicit Positioner(Options options = {});
  ~Positioner();
  Positioner(const Positioner&) = delete;
  Positioner& operator=(const Positioner&) = delete;

  // Fails while the line is open; after CloseLine() or Stop() it opens a new device.
  bool Start(std::string* error = nullptr);
  // Ends the service thread and closes the line.
  void Stop();
  std::string DevicePath() const;

  void SetFaults(const Faults& faults);
  // The faults in force; `closeAfterBytes` counts down as bytes arrive and reads
  // -1 once the line has been closed by it.
  Faults faults() const;
  void SetEcho(bool echo);

  // Frame log.
  std::vector<Frame> Frames() const;
  // The frames from index `first` on; empty when `first` is past the end.
  std::vector<Frame> FramesSince(std::size_t first) const;
  void ClearFrames();
  // Waits until at least `count` frames are logged or the time-out passes.
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
  // Total bytes received on the line, framed or not.
  std::size_t BytesReceived() const;

  // Axis state by node: degrees, the reply's count, and the signed speed in
  // degrees per second (+ CW, - CCW). A node with no controller reads 0 degrees,
  // count -1, at rest; setting its position does nothing.
  double AxisDegrees(int node) const;
  int AxisCount(int node) const;
  double AxisSpeedDegPerSec(int node) const;
  bool AxisMoving(int node) const;
  void SetAxisDegrees(int node, double degrees);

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
