#include "link/serial_link.h"

#include <thread>

namespace quillon {
namespace {

constexpr char kOpenFailedMessage[] =
    "Failed to Set the COM port chosen\n Please try a different com port or close the "
    "application that is using the COM port chosen.";
constexpr char kCommStateMessage[] = "Failed to Set comm state\n";
constexpr char kTimeoutsMessage[] = "Problem to set the communication timeouts";
constexpr char kWriteFailedMessage[] = "Failed to write\n";
constexpr char kNoResponseMessage[] = "No Response is received from the Positioner.";
constexpr char kWrongEchoMessage[] =
    "Character Echoed from the Camera Controller Different\n of Character Sent...";
constexpr char kReadFailedMessage[] =
    "The application can not read from the serial port selected.\nPlease check the "
    "connection, restart the application and try again.";

// Unplugged, the device is opened again by itself: no restart is needed.
constexpr char kReopenNote[] = " is gone; the panel opens it again as soon as it is back.";

constexpr std::chrono::milliseconds kNoEchoPause{10};
// A controller that answers at all echoes a stop's five bytes within a few ms (USB
// adapters add up to 16 ms); one that does not costs the frame no more than this.
constexpr std::chrono::milliseconds kUnawaitedEchoWait{100};

constexpr Timeouts kLinkTimeouts{
    .readIntervalTimeout = 60,
    .readTotalTimeoutMultiplier = 1,
    .readTotalTimeoutConstant = 2000,
    .writeTotalTimeoutMultiplier = 0,
    .writeTotalTimeoutConstant = 0,
};

}  // namespace

SerialLink::SerialLink(SerialPort& port, LinkHost& host)
    : port_(port), host_(host), sleep_([this](std::chrono::milliseconds duration) {
        // A stop need not wait out a pause: nothing is due from the line meanwhile.
        if (interrupt_ != nullptr) {
          interrupt_->Sleep(duration);
        } else {
          std::this_thread::sleep_for(duration);
        }
      }) {}

void SerialLink::SetInterrupt(const LineInterrupt* interrupt) {
  interrupt_ = interrupt;
  port_.SetInterrupt(interrupt);
}

bool SerialLink::OpenPort(const std::string& portName, std::uint32_t baudRate, int echoEnabledArg) {
  // A port left open by an earlier attempt would hold the device against this one.
  if (port_.IsOpen()) {
    port_.Close();
  }
  lineLost = false;
  port_.Open(portName);
  if (!port_.GetLineSettings(lineSettings)) {
    // Released, so the operator's next choice (or another program) can have it.
    if (port_.IsOpen()) {
      port_.Close();
    }
    // The device and the reason, so the operator knows what to do about it.
    const std::string reason = port_.OpenError();
    host_.ShowMessage(reason.empty() ? std::string(kOpenFailedMessage)
                                     : std::string(kOpenFailedMessage) + "\n\n" + reason);
    return false;
  }
  lineSettings.baudRate = baudRate;
  lineSettings.byteSize = 8;
  lineSettings.stopBits = 0;
  lineSettings.parity = 0;
  echoEnabled = echoEnabledArg;
  if (!port_.SetLineSettings(lineSettings)) {
    host_.ShowMessage(kCommStateMessage);
  }
  timeouts = kLinkTimeouts;
  if (!port_.SetTimeouts(timeouts)) {
    host_.ShowMessage(kTimeoutsMessage);
  }
  port_.PurgeOutput();
  port_.PurgeInput();
  return true;
}

void SerialLink::SendByte(std::uint8_t b) {
  if (lineLost) {
    Sent(b, false);
    host_.Beep();
    return;
  }
  // A stop goes before whatever else waits for the line; a frame begun whole (a
  // stop's own) is finished first.
  ThrowIfPreempted();
  Exchanging();
  // Purge first: a late echo or the tail of a reply must not be taken for this echo.
  port_.PurgeInput();
  if (echoEnabled == 0) {
    sleep_(kNoEchoPause);
  }
  if (linkOk == 0 && !wholeFrame_) {
    Sent(b, false);
    host_.Beep();
    return;
  }
  // The echo of a failed frame will not come: waiting 2 s for each would hold a stop.
  const bool awaitEcho = echoEnabled != 0 && linkOk != 0 && !skipEchoes_ && !cutShort_;
  const bool written = port_.WriteByte(b);
  Sent(b, written);
  if (!written) {
    if (LostNow()) {
      return;
    }
    ThrowIfPreempted();  // the write's wait was given up for the stop
    host_.ShowMessage(kWriteFailedMessage);
  }
  if (!awaitEcho) {
    unawaitedEchoes_ += echoEnabled != 0 ? 1 : 0;
    return;
  }
  readingEcho_ = true;
  try {
    ReceiveByte();
  } catch (...) {
    readingEcho_ = false;
    throw;
  }
  readingEcho_ = false;
  if (lineLost) {
    return;
  }
  if (bytesRead != 1) {
    if (Preempting()) {
      // Only in a whole frame (elsewhere the read threw): a stop cut the wait short,
      // which says nothing yet about the link; the rest of the frame goes out as is.
      cutShort_ = true;
      return;
    }
    // Cleared before the box so a tick running inside it finds the link failed,
    // and again after, undoing a reset such a tick may have made.
    linkOk = 0;
    host_.ShowMessage(kNoResponseMessage);
    linkOk = 0;
    return;
  }
  if (lastByte != b) {
    host_.ShowMessage(kWrongEchoMessage);
    port_.PurgeInput();
  }
}

void SerialLink::ReceiveByte() {
  lastByte = 0;
  bytesRead = 0;
  if (lineLost) {
    return;
  }
  Exchanging();
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t count = 0;
  const bool ok = port_.ReadByte(lastByte, count);
  bytesRead = count;
  if (!ok) {
    bytesRead = 0;
  }
  if (lineObserver_ != nullptr) {
    lineObserver_->OnByteRead(lastByte, bytesRead == 1, readingEcho_);
  }
  if (bytesRead == 1) {
    hearing_.heard = true;
    return;
  }
  if (ok && Preempting()) {
    // A stop cut the wait. Silent for its whole grace, the controller counts as silent.
    if (std::chrono::steady_clock::now() - start >= LineInterrupt::kGrace) {
      hearing_.missed = true;
    }
    if (!(readingEcho_ && wholeFrame_)) {
      throw Preempted();
    }
    return;
  }
  if (ok) {
    hearing_.missed = true;
  }
  if (!ok && !LostNow()) {
    host_.ShowMessage(kReadFailedMessage);
  }
}

void SerialLink::SettleUnawaitedEchoes() {
  if (wholeFrame_) {
    return;  // an outer frame settles them all at its end
  }
  if (unawaitedEchoes_ > 0 && !lineLost &&
      port_.DiscardArriving(unawaitedEchoes_, kUnawaitedEchoWait) > 0) {
    hearing_.heard = true;
  }
  unawaitedEchoes_ = 0;
  cutShort_ = false;
}

bool SerialLink::LostNow() {
  if (!port_.DeviceGone()) {
    return false;
  }
  MarkLost();
  return true;
}

// Said once, in the words of a failed read and what the panel does about it; from here
// on the line stays untouched (every byte beeps) and says nothing more until the
// device is back.
void SerialLink::MarkLost() {
  const std::string device = port_.Device();
  host_.ShowMessage(std::string(kReadFailedMessage) + "\n\n" +
                    (device.empty() ? std::string("The device") : device) + kReopenNote);
  lineLost = true;
  linkOk = 0;
  port_.Close();  // releases the device and its locks for when it comes back
  host_.LineStateChanged();
}

bool SerialLink::NoticeLineLoss() {
  if (!lineLost && port_.IsOpen() && port_.DeviceGone()) {
    MarkLost();
  }
  return lineLost;
}

bool SerialLink::Reconnect() {
  if (!lineLost) {
    return true;
  }
  if (!port_.Reopen()) {
    return false;
  }
  lineLost = false;
  linkOk = 1;
  if (!port_.SetLineSettings(lineSettings)) {
    host_.ShowMessage(kCommStateMessage);
  }
  if (!port_.SetTimeouts(timeouts)) {
    host_.ShowMessage(kTimeoutsMessage);
  }
  port_.PurgeOutput();
  port_.PurgeInput();
  host_.LineStateChanged();
  return true;
}

}  // namespace quillon
