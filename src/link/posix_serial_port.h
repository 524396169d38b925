#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "link/found_settings.h"
#include "link/serial_port.h"
#include "link/uucp_lock.h"

namespace quillon {

// The serial port on a Linux tty device. Port names map to device paths; a name
// that is not mapped is taken as a path itself.
class PosixSerialPort : public SerialPort {
 public:
  using DeviceMap = std::map<std::string, std::string>;

  // How long one byte may take to leave before its write fails.
  static constexpr std::chrono::milliseconds kWriteDeadline{2000};

  PosixSerialPort();
  explicit PosixSerialPort(DeviceMap devices);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  void SetDevices(DeviceMap devices) { devices_ = std::move(devices); }
  const DeviceMap& devices() const { return devices_; }
  std::string DevicePath(const std::string& portName) const;
  // Where the lock files of serial programs live (tests use their own folder).
  void SetLockDirectory(std::string directory) { lock_.SetDirectory(std::move(directory)); }

  bool Open(const std::string& portName) override;
  bool IsOpen() const override { return fd_ >= 0; }
  void Close() override;
  std::string OpenError() const override { return openError_; }
  std::string Device() const override { return devicePath_; }
  bool DeviceGone() override;
  bool Reopen() override;

  bool GetLineSettings(LineSettings& settings) override;
  bool SetLineSettings(const LineSettings& settings) override;
  bool SetTimeouts(const Timeouts& timeouts) override;

  void PurgeInput() override;
  void PurgeOutput() override;
  std::size_t DiscardArriving(std::size_t count, std::chrono::milliseconds within) override;

  void SetInterrupt(const LineInterrupt* interrupt) override { interrupt_ = interrupt; }

  bool WriteByte(std::uint8_t byte) override;
  bool ReadByte(std::uint8_t& byte, std::uint32_t& count) override;

  // Bytes received and not yet read (0 on a closed port); lets callers wait for
  // input without consuming it.
  std::size_t PendingInput() const;

 private:
  bool Fail(const std::string& reason);
  void NoteFailure(int error);

  DeviceMap devices_;
  Timeouts timeouts_{};
  UucpLock lock_;
  FoundSettings found_;  // put back on Close()
  std::string portName_;
  std::string devicePath_;
  std::string openError_;
  dev_t openedDevice_ = 0;
  bool gone_ = false;
  int fd_ = -1;
  const LineInterrupt* interrupt_ = nullptr;
};

// Why a device could not be opened, in words an operator can act on.
std::string OpenFailureReason(int error);

}  // namespace quillon
