#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_host.h"
#include "link/serial_port.h"

namespace quillon::testing {

// An in-memory serial port: records every operation in order and answers reads
// from a queue, so exchanges can be checked byte for byte without a device.
class FakeSerialPort : public SerialPort {
 public:
  bool Open(const std::string& portName) override;
  bool IsOpen() const override { return open_; }
  void Close() override;

  // Like a real device, a port that is not open has no settings to read or write.
  bool GetLineSettings(LineSettings& out) override;
  bool SetLineSettings(const LineSettings& in) override;
  bool SetTimeouts(const Timeouts& in) override;

  void PurgeInput() override;
  void PurgeOutput() override;

  bool WriteByte(std::uint8_t byte) override;
  // An empty queue answers at once with count 0, standing for a read time-out.
  bool ReadByte(std::uint8_t& byte, std::uint32_t& count) override;

  void Queue(std::string_view bytes);
  void ClearLog() { log.clear(); }

  // Each written byte is queued back as its echo.
  bool echo = true;
  std::deque<std::uint8_t> incoming;
  // Called after each written byte (and its echo) is queued; may queue a reply.
  std::function<void(std::uint8_t, FakeSerialPort&)> responder;
  std::string written;
  // "open COM1", "close", "get", "set", "timeouts", "purge-in", "purge-out",
  // "write A" / "write \xHH", "read A" / "read \xHH" / "read -" / "read fail".
  std::vector<std::string> log;

  bool failOpen = false;
  bool failGetSettings = false;
  bool failSetSettings = false;
  bool failSetTimeouts = false;
  bool failWrite = false;
  bool failRead = false;
  std::set<std::string> heldNames;

  // What GetLineSettings reports and SetLineSettings stored.
  LineSettings settings{};
  Timeouts timeouts{};

 private:
  bool open_ = false;
};

// Records what the link asked of the window around it.
class RecordingLinkHost : public LinkHost {
 public:
  void ShowMessage(const std::string& text) override;
  void Beep() override;

  std::vector<std::string> messages;
  int beeps = 0;
  // Runs while the box would be on screen, to observe state at that moment.
  std::function<void(const std::string&)> onMessage;
  // Runs at each beep, to see where it falls among the port's operations.
  std::function<void()> onBeep;
};

// "A" for a printable byte, "\xHH" otherwise, as the log writes bytes.
std::string DescribeByte(std::uint8_t byte);

}  // namespace quillon::testing
