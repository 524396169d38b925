#pragma once

#include <termios.h>

#include <chrono>
#include <optional>

namespace quillon {

// Switches the driver's low-latency mode (no batching of received bytes) on or off.
// Refused on ptys and on drivers without the mode: nothing happens then.
void SetLowLatency(int fd, bool on);

// The settings a tty had when we opened it, put back when we let go of it, so that
// the next program (a terminal, the device's own tools) finds the port as we did.
class FoundSettings {
 public:
  // Remembers the settings of the tty open on `fd`, before anything changes them.
  // False when they cannot be read.
  bool Remember(int fd);

  // Puts the remembered settings back on `fd` once, after the bytes written so far
  // have left (waiting at most `drainLimit` for them). Best effort: a device that
  // has vanished takes nothing back, and that neither fails nor waits.
  void Restore(int fd, std::chrono::milliseconds drainLimit);

 private:
  termios found_{};
  std::optional<bool> lowLatency_;  // nullopt: the driver has no such mode
  bool remembered_ = false;
};

}  // namespace quillon
