#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/line_interrupt.h"

namespace quillon {

// The line settings the link reads from a port, changes and writes back. `native`
// carries every other setting of the port (flow control, special characters, ...)
// so that writing the record back keeps them.
struct LineSettings {
  std::uint32_t baudRate = 0;
  std::uint8_t byteSize = 8;
  std::uint8_t stopBits = 0;  // 0: one stop bit, 2: two
  std::uint8_t parity = 0;    // 0: none, 1: odd, 2: even
  termios native{};
};

// Read and write time-outs in milliseconds. A one-byte read gives up after
// readTotalTimeoutConstant + readTotalTimeoutMultiplier.
struct Timeouts {
  std::uint32_t readIntervalTimeout = 0;
  std::uint32_t readTotalTimeoutMultiplier = 0;
  std::uint32_t readTotalTimeoutConstant = 0;
  std::uint32_t writeTotalTimeoutMultiplier = 0;
  std::uint32_t writeTotalTimeoutConstant = 0;
};

// The narrow interface between bytes and everything above them. One POSIX
// implementation (PosixSerialPort); tests use fakes.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens the device behind a port name ("COM1", "COM2") exclusively for reading
  // and writing. False when it is missing or held by someone else; OpenError() then
  // says why in plain words.
  virtual bool Open(const std::string& portName) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  virtual std::string OpenError() const { return {}; }

  // The device the last Open() asked for, as the operator named it.
  virtual std::string Device() const { return {}; }

  // True once the device behind the open port has gone away: a read or write failed
  // because it vanished, the line hung up, or its path no longer names it.
  virtual bool DeviceGone() { return false; }
  // Opens the last opened port again, as Open() did; false while it is not back.
  virtual bool Reopen() { return false; }

  virtual bool GetLineSettings(LineSettings& settings) = 0;
  virtual bool SetLineSettings(const LineSettings& settings) = 0;
  virtual bool SetTimeouts(const Timeouts& timeouts) = 0;

  virtual void PurgeInput() = 0;
  virtual void PurgeOutput() = 0;

  // Reads and drops up to `count` bytes that arrive within `within`: the echoes of
  // bytes written without waiting for them, which must not be taken for the echo of
  // the next exchange. Returns how many it dropped.
  virtual std::size_t DiscardArriving(std::size_t count, std::chrono::milliseconds within) {
    (void)count;
    (void)within;
    return 0;
  }

  // From now on a requested stop ends the waits of WriteByte and ReadByte early (a
  // read gives a byte already due the interrupt's grace). Null: waits run their course.
  virtual void SetInterrupt(const LineInterrupt* interrupt) { (void)interrupt; }

  // Write of one byte, bounded in time; false when it failed or could not complete.
  virtual bool WriteByte(std::uint8_t byte) = 0;

  // Reads at most one byte within the time-outs into `byte`, the count (0 or 1)
  // into `count`. Returns false when the read operation itself failed (count 0).
  virtual bool ReadByte(std::uint8_t& byte, std::uint32_t& count) = 0;
};

}  // namespace quillon
