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

// How often the host calls WatchLine(): a vanished device is noticed, and a device
// that came back is reopened, well within 2 s.
inline constexpr int kLineWatchPeriodMs = 500;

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

  // The line's watch, every kLineWatchPeriodMs: notices a device that vanished on an
  // idle line, and reopens it (forgetting both axes' factory limits) once it is back.
  void WatchLine();
  bool LineLost() const { return state_.link.lineLost; }
  // The device the operator chose, as named when it was opened.
  std::string LineDevice() const { return port_.Device(); }

  // Either axis was last sent motion rather than a stop.
  bool AnyAxisMoving() const;
  // STOP BOTH AXIS when either axis may be moving and the line is there to carry it:
  // nothing may be left running when the panel goes away.
  void StopIfMoving();

  bool Busy() const { return depth_ > 0; }

 private:
  // Marks a panel operation under way for as long as it runs, nested ones included;
  // the outermost one's end takes down its wait cursor and deals with a lost line.
  class Operation {
   public:
    explicit Operation(PanelCore& core) : core_(core) { ++core_.depth_; }
    ~Operation() {
      if (core_.depth_ == 1) {
        core_.EndOperation();
      }
      --core_.depth_;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    PanelCore& core_;
  };

  // The window as the operations see it: while the line is lost, every message about
  // it has been said once already and is dropped.
  class LineGate : public PanelHost {
   public:
    LineGate(PanelHost& host, const PanelState& state) : host_(host), state_(state) {}
    bool UpdateData(bool toFields) override { return host_.UpdateData(toFields); }
    void ShowMessage(const std::string& text) override;
    void Beep() override { host_.Beep(); }
    void LineStateChanged() override { host_.LineStateChanged(); }
    int SetTimer(int id, int periodMs) override { return host_.SetTimer(id, periodMs); }
    void KillTimer(int id) override { host_.KillTimer(id); }
    int GetScrollPos(AxisId axis) override { return host_.GetScrollPos(axis); }
    void SetScrollPos(AxisId axis, int pos) override { host_.SetScrollPos(axis, pos); }
    void BeginWaitCursor() override { host_.BeginWaitCursor(); }
    void EndWaitCursor() override { host_.EndWaitCursor(); }

   private:
    PanelHost& host_;
    const PanelState& state_;
  };

  void GotoStep(AxisId axis);
  void StopGotoBlind(AxisId axis);
  void EndOperation();
  void OnLineLost();
  void OnLineBack();

  SerialPort& port_;
  LineGate host_;
  PanelState state_;
  int depth_ = 0;
  bool waitCursorShown_ = false;
  bool lossHandled_ = false;
  bool stopWhenBack_ = false;
};

}  // namespace quillon
