#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/posix_serial_port.h"
#include "support/wait_until.h"

namespace quillon::testing {

// The real port, except that the purge which follows a complete reply waits until the
// bytes trailing that reply (a long reply's tail, garbage) are there. The simulator
// writes a reply and its tail back to back, and whether the last of them has crossed
// the pseudo-terminal before the panel's next purge is up to the scheduler; holding
// the purge makes a case test the purge instead of the scheduler.
class TrailSettlingPort : public SerialPort {
 public:
  explicit TrailSettlingPort(PosixSerialPort& port) : port_(port) {}

  // Bytes that follow every reply from now on; 0 leaves the port exactly as it is.
  void SetTrail(std::size_t bytes) {
    trail_ = bytes;
    readsSinceWrite_ = 0;  // a reply read before had no trail
  }

  // Purges that waited for a trail which never came: the case expected the wrong line.
  int missedTrails() const { return missedTrails_; }

  bool Open(const std::string& portName) override { return port_.Open(portName); }
  bool IsOpen() const override { return port_.IsOpen(); }
  void Close() override { port_.Close(); }
  std::string OpenError() const override { return port_.OpenError(); }
  std::string Device() const override { return port_.Device(); }
  bool DeviceGone() override { return port_.DeviceGone(); }
  bool Reopen() override { return port_.Reopen(); }

  bool GetLineSettings(LineSettings& settings) override { return port_.GetLineSettings(settings); }
  bool SetLineSettings(const LineSettings& settings) override {
    return port_.SetLineSettings(settings);
  }
  bool SetTimeouts(const Timeouts& timeouts) override { return port_.SetTimeouts(timeouts); }

  void PurgeInput() override {
    // An echo is one read after a write; a reply makes it two or more.
    if (trail_ > 0 && readsSinceWrite_ >= 2) {
      if (!WaitUntil([this] { return port_.PendingInput() >= trail_; }, std::chrono::seconds(2))) {
        ++missedTrails_;
      }
    }
    readsSinceWrite_ = 0;
    port_.PurgeInput();
  }
  void PurgeOutput() override { port_.PurgeOutput(); }
  std::size_t DiscardArriving(std::size_t count, std::chrono::milliseconds within) override {
    return port_.DiscardArriving(count, within);
  }
  void SetInterrupt(const LineInterrupt* interrupt) override { port_.SetInterrupt(interrupt); }

  bool WriteByte(std::uint8_t byte) override {
    readsSinceWrite_ = 0;
    const bool written = port_.WriteByte(byte);
    bytesWritten_ += written ? 1 : 0;
    return written;
  }

  // Bytes that left for the line since the port was made.
  std::size_t bytesWritten() const { return bytesWritten_; }

  bool ReadByte(std::uint8_t& byte, std::uint32_t& count) override {
    const bool ok = port_.ReadByte(byte, count);
    if (ok && count == 1) {
      ++readsSinceWrite_;
    }
    return ok;
  }

  std::size_t PendingInput() const { return port_.PendingInput(); }

 private:
  PosixSerialPort& port_;
  std::size_t trail_ = 0;
  int readsSinceWrite_ = 0;
  int missedTrails_ = 0;
  std::size_t bytesWritten_ = 0;
};

}  // namespace quillon::testing
