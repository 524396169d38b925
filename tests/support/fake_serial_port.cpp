/*
 * Implements the in-memory port and the recording host declared alongside it. Every port operation
 * logs its entry before any failure check, so refused calls still show in the log. Settings and
 * timeout calls succeed only while the port is open and their fail flag is clear. A write appends
 * to `written`, queues its echo and then calls the responder, so any reply queues behind the echo.
 * Reads take bytes one at a time from the front of that queue.
 */
#include "support/fake_serial_port.h"

#include <cstdio>

namespace quillon::testing {

// Bytes 0x20..0x7E come back as themselves; any other byte becomes "\x" and two uppercase hex
// digits, e.g. 0x0D gives "\x0D", whose five characters plus terminator fit the 8-byte buffer.
std::string DescribeByte(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7f) {
    return std::string(1, static_cast<char>(byte));
  }
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(byte));
  return text;
}

bool FakeSerialPort::Open(const std::string& portName) {
  log.push_back("open " + portName);
  // Any name listed in heldNames is refused even when failOpen is clear.
  if (failOpen || heldNames.count(portName) != 0) {
    return false;
  }
  open_ = true;
  return true;
}

void FakeSerialPort::Close() {
  log.push_back("close");
  open_ = false;
}

bool FakeSerialPort::GetLineSettings(LineSettings& out) {
  log.push_back("get");
  // A port that failed to open has no settings to read, as with a real device.
  if (!open_ || failGetSettings) {
    return false;
  }
  out = settings;
  return true;
}

bool FakeSerialPort::SetLineSettings(const LineSettings& in) {
  log.push_back("set");
  if (!open_ || failSetSettings) {
    return false;
  }
  settings = in;
  return true;
}

bool FakeSerialPort::SetTimeouts(const Timeouts& in) {
  log.push_back("timeouts");
  if (!open_ || failSetTimeouts) {
    return false;
  }
  timeouts = in;
  return true;
}

void FakeSerialPort::PurgeInput() {
  log.push_back("purge-in");
  // Purging drops queued echoes and replies alike; PurgeOutput only logs, since written bytes go
  // straight into `written`.
  incoming.clear();
}

void FakeSerialPort::PurgeOutput() {
  log.push_back("purge-out");
}

bool FakeSerialPort::WriteByte(std::uint8_t byte) {
  log.push_back("write " + DescribeByte(byte));
  if (failWrite) {
    return false;
  }
  written.push_back(static_cast<char>(byte));
  if (echo) {
    incoming.push_back(byte);
  }
  // The responder runs after the echo is queued, so a reply it queues is read after that echo.
  if (responder) {
    responder(byte, *this);
  }
  return true;
}

bool FakeSerialPort::ReadByte(std::uint8_t& byte, std::uint32_t& count) {
  count = 0;
  if (failRead) {
    log.push_back("read fail");
    return false;
  }
  // An empty queue is not a failure: the call returns true with count 0.
  if (incoming.empty()) {
    log.push_back("read -");
    return true;
  }
  byte = incoming.front();
  incoming.pop_front();
  count = 1;
  log.push_back("read " + DescribeByte(byte));
  return true;
}

void FakeSerialPort::Queue(std::string_view bytes) {
  for (char c : bytes) {
    incoming.push_back(static_cast<std::uint8_t>(c));
  }
}

void RecordingLinkHost::ShowMessage(const std::string& text) {
  messages.push_back(text);
  if (onMessage) {
    onMessage(text);
  }
}

void RecordingLinkHost::Beep() {
  ++beeps;
  if (onBeep) {
    onBeep();
  }
}

}  // namespace quillon::testing
