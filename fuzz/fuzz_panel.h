#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "control/panel_host.h"
#include "control/panel_state.h"
#include "link/serial_port.h"

namespace quillon::fuzz {

// A line whose controller sends whatever the fuzzer gives: every read takes the
// next input byte, and reads past the end time out. Echoes are part of the input,
// so wrong, late and missing echoes are explored too.
class FuzzPort : public SerialPort {
 public:
  FuzzPort(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Open(const std::string&) override { return true; }
  bool IsOpen() const override { return true; }
  void Close() override {}
  bool GetLineSettings(LineSettings&) override { return true; }
  bool SetLineSettings(const LineSettings&) override { return true; }
  bool SetTimeouts(const Timeouts&) override { return true; }
  void PurgeInput() override {}
  void PurgeOutput() override {}
  bool WriteByte(std::uint8_t) override { return true; }
  bool ReadByte(std::uint8_t& byte, std::uint32_t& count) override {
    count = 0;
    if (pos_ >= size_)
      return true;
    byte = data_[pos_++];
    count = 1;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A window that shows nothing and answers every request at once.
class QuietHost : public PanelHost {
 public:
  void ShowMessage(const std::string&) override {}
  void Beep() override {}
  bool UpdateData(bool) override { return true; }
  int SetTimer(int id, int) override { return id; }
  void KillTimer(int) override {}
  int GetScrollPos(AxisId) override { return 10; }
  void SetScrollPos(AxisId, int) override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

// A started panel on a fuzzed line, with echo as the input's first bit says and no
// real pauses.
struct FuzzPanel {
  FuzzPanel(const std::uint8_t* line, std::size_t size, bool echo) : port(line, size) {
    state.ApplyStartupValues();
    state.link.SetSleeper([](std::chrono::milliseconds) {});
    state.link.linkOk = 1;
    state.link.echoEnabled = echo ? 1 : 0;
  }

  FuzzPort port;
  QuietHost host;
  PanelState state{port, host};
};

}  // namespace quillon::fuzz
