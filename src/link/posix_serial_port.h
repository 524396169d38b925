#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "link/serial_port.h"

namespace quillon {

// The serial port on a Linux tty device. Port names map to device paths; a name
// that is not mapped is taken as a path itself.
class PosixSerialPort : public SerialPort {
 public:
  using DeviceMap = std::map<std::string, std::string>;

  PosixSerialPort();
  explicit PosixSerialPort(DeviceMap devices);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  void SetDevices(DeviceMap devices) { devices_ = std::move(devices); }
  const DeviceMap& devices() const { return devices_; }
  std::string DevicePath(const std::string& portName) const;

  bool Open(const std::string& portName) override;
  bool IsOpen() const override { return fd_ >= 0; }
  void Close() override;

  bool GetLineSettings(LineSettings& settings) override;
  bool SetLineSettings(const LineSettings& settings) override;
  bool SetTimeouts(const Timeouts& timeouts) override;

  void PurgeInput() override;
  void PurgeOutput() override;

  bool WriteByte(std::uint8_t byte) override;
  bool ReadByte(std::uint8_t& byte, std::uint32_t& count) override;

  // Bytes received and not yet read (0 on a closed port); lets callers wait for
  // input without consuming it.
  std::size_t PendingInput() const;

 private:
  DeviceMap devices_;
  Timeouts timeouts_{};
  int fd_ = -1;
};

}  // namespace quillon
