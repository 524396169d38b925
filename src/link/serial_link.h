#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "link/line_observer.h"
#include "link/link_host.h"
#include "link/serial_port.h"

namespace quillon {

// Thrown out of an operation that a requested stop overtakes, at its next wait on the
// line: whoever runs the panel's operations catches it and runs the stop.
class Preempted : public std::exception {
 public:
  const char* what() const noexcept override { return "overtaken by a stop"; }
};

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
  // with linkOk already 0) the rest are written without waiting for echoes that will
  // not come. A stop must reach a controller that still hears the line. A frame for a
  // controller known to be silent skips its echoes from the first byte on, and a stop
  // requested meanwhile cuts a wait for one short; either way the echoes that do come
  // are dropped at the end (within a short bound).
  enum class Echoes { kAwait, kSkip };
  class WholeFrame {
   public:
    explicit WholeFrame(SerialLink& link, Echoes echoes = Echoes::kAwait)
        : link_(link), outer_(link.wholeFrame_), outerSkip_(link.skipEchoes_) {
      link_.wholeFrame_ = true;
      link_.skipEchoes_ = outerSkip_ || echoes == Echoes::kSkip;
    }
    ~WholeFrame() {
      link_.wholeFrame_ = outer_;
      link_.skipEchoes_ = outerSkip_;
      link_.SettleUnawaitedEchoes();
    }
    WholeFrame(const WholeFrame&) = delete;
    WholeFrame& operator=(const WholeFrame&) = delete;

   private:
    SerialLink& link_;
    bool outer_;
    bool outerSkip_;
  };

  // Whether the controller at the far end was heard during the exchanges since
  // BeginHearing(): a byte came back (an echo, a reply character, a late echo), or a
  // byte it owed did not come within its time-out.
  struct Hearing {
    bool heard = false;
    bool missed = false;
  };
  void BeginHearing() { hearing_ = {}; }
  Hearing hearing() const { return hearing_; }

  // Stops requested through `interrupt` overtake the operation under way (see
  // Preempted); null: nothing does.
  void SetInterrupt(const LineInterrupt* interrupt);

  // Called before every write or read the line really makes (the panel shows the
  // wait cursor from there).
  void SetExchangeObserver(std::function<void()> observer) { onExchange_ = std::move(observer); }

  // Told of every byte sent and read while set; null when nobody watches the line.
  void SetLineObserver(LineObserver* observer) { lineObserver_ = observer; }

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
  void Sent(std::uint8_t b, bool written) {
    if (lineObserver_ != nullptr) {
      lineObserver_->OnByteSent(b, written);
    }
  }

  SerialPort& port_;
  LinkHost& host_;
  Sleeper sleep_;
  std::function<void()> onExchange_;
  LineObserver* lineObserver_ = nullptr;
  bool Preempting() const { return interrupt_ != nullptr && interrupt_->Requested(); }
  // Gives the line up to a stop that waits, unless this frame must go out whole.
  void ThrowIfPreempted() const {
    if (!wholeFrame_ && Preempting()) {
      throw Preempted();
    }
  }

  const LineInterrupt* interrupt_ = nullptr;
  bool readingEcho_ = false;
  bool wholeFrame_ = false;
  bool skipEchoes_ = false;
  // A stop cut this frame's wait for an echo: its remaining bytes wait for none.
  bool cutShort_ = false;
  std::size_t unawaitedEchoes_ = 0;
  Hearing hearing_;
};

}  // namespace quillon
