#pragma once

#include <cstdint>
#include <string>

#include "control/panel_host.h"
#include "control/panel_state.h"
#include "link/serial_port.h"

namespace quillon {

// Scroll-bar notification codes as the panel receives them.
enum ScrollCode : unsigned {
  kScrollLineLeft = 0,
  kScrollLineRight = 1,
  kScrollPageLeft = 2,
  kScrollPageRight = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollLeft = 6,
  kScrollRight = 7,
  kScrollEnd = 8,
};

// The panel's operations on one object that owns PanelState and is not a widget.
// Every entry point is one panel operation: a tick that arrives while another is
// under way (inside a message box it raised) is skipped, so frames never interleave.
class PanelCore {
 public:
  PanelCore(SerialPort& port, PanelHost& host);

  PanelState& state() { return state_; }
  const PanelState& state() const { return state_; }

  // Start-up.
  bool OpenPort(const std::string& portName, std::uint32_t baudRate, int echoEnabled);

  // Operator commands.
  void ReadPositionFeedback(AxisId axis);
  void SendStop(AxisId axis);
  void SendJog(AxisId axis);
  void StopBothAxes();
  void StartGoto(AxisId axis);
  void StopGoto(AxisId axis);
  void OnOK();

  // Horizontal scroll from any control; only the two speed bars are handled.
  void OnHScroll(int controlId, unsigned code, int thumbPosition);
  void OnSpeedScroll(AxisId axis, unsigned code, int thumbPosition);

  void OnTick(unsigned id);
  void OnDestroy();

  bool Busy() const { return depth_ > 0; }

 private:
  // Marks a panel operation under way for as long as it runs, nested ones included.
  class Operation {
   public:
    explicit Operation(PanelCore& core) : core_(core) { ++core_.depth_; }
    ~Operation() { --core_.depth_; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    PanelCore& core_;
  };

  void GotoStep(AxisId axis);

  PanelHost& host_;
  PanelState state_;
  int depth_ = 0;
};

}  // namespace quillon
