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

  // Notices a device that vanished while the line was idle; true once it is lost.
  bool NoticeLineLoss();
  // Opens a lost device again with the settings it had; true when the line is back.
  bool Reconnect();

  // While one lives, the bytes of a frame go out whole: after a missing echo (or
  // with linkOk already 0) the rest are written without waiting for echoes that
  // will not come. A stop must reach a controller that still hears the line.
  class WholeFrame {
   public:
    explicit WholeFrame(SerialLink& link) : link_(link), outer_(link.wholeFrame_) {
      link_.wholeFrame_ = true;
    }
    ~WholeFrame() {
      link_.wholeFrame_ = outer_;
      link_.SettleUnawaitedEchoes();
    }
    WholeFrame(const WholeFrame&) = delete;
    WholeFrame& operator=(const WholeFrame&) = delete;

   private:
    SerialLink& link_;
    bool outer_;
  };

  // Called before every write or read the line really makes (the panel shows the
  // wait cursor from there).
  void SetExchangeObserver(std::function<void()> observer) { onExchange_ = std::move(observer); }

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
  // The device went away: nothing touches the line until it is back.
  bool lineLost = false;

 private:
  bool LostNow();
  void MarkLost();
  void SettleUnawaitedEchoes();
  void Exchanging() {
    if (onExchange_) {
      onExchange_();
    }
  }

  SerialPort& port_;
  LinkHost& host_;
  Sleeper sleep_;
  std::function<void()> onExchange_;
  bool wholeFrame_ = false;
  std::size_t unawaitedEchoes_ = 0;
};

}  // namespace quillon
