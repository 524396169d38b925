#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "link/link_host.h"
#include "link/serial_port.h"

namespace quillon {

// The panel's one connection to the axis controllers: opens the port and moves
// bytes one at a time, checking every echo while echo is enabled.
class SerialLink {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  SerialLink(SerialPort& port, LinkHost& host);

  bool OpenPort(const std::string& portName, std::uint32_t baudRate, int echoEnabled);
  void SendByte(std::uint8_t b);
  void ReceiveByte();

  // Tests replace the plain sleep to observe the pause without waiting for it.
  void SetSleeper(Sleeper sleeper) { sleep_ = std::move(sleeper); }

  // A plain pause through the same sleeper (the limits query waits with it).
  void Pause(std::chrono::milliseconds duration) { sleep_(duration); }

  SerialPort& port() { return port_; }

  int echoEnabled = 0;
  LineSettings lineSettings{};
  Timeouts timeouts{};
  int linkOk = 0;
  std::uint32_t bytesRead = 0;
  std::uint8_t lastByte = 0;

 private:
  SerialPort& port_;
  LinkHost& host_;
  Sleeper sleep_;
};

}  // namespace quillon
