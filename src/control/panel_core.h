#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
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

// The speed text beside a speed bar whose thumb stands at `position` ("%3.1f" deg/s).
std::string SpeedText(int position);

// How often the host calls WatchLine(): a vanished device is noticed, and a device
// that came back is reopened, well within 2 s.
inline constexpr int kLineWatchPeriodMs = 500;

// How often a controller that fell silent is tried again by the reads that back off.
inline constexpr std::chrono::seconds kSilentRetry{5};

// The panel's operations on one object that owns PanelState and is not a widget.
// Every entry point is one panel operation: a tick that arrives while another is
// under way (inside a message box it raised) is skipped, so frames never interleave.
class PanelCore {
 public:
  PanelCore(SerialPort& port, PanelHost& host);

  PanelState& state() { return state_; }
  const PanelState& state() const { return state_; }

  // Runs one operation from whoever drives the panel. A stop requested through the
  // link's interrupt abandons it at its next wait on the line: false then.
  bool RunOperation(const std::function<void()>& operation);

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

  // Whether a read of `axis` that the operator did not ask for may go on the line now.
  // Once its controller fell silent, such reads back off: one try every kSilentRetry,
  // none while the other axis's go-to runs, so the other axis keeps the line.
  bool MayRead(AxisId axis) const;
  // Such a read (the periodic poll, a client's): false when it backed off or failed.
  // A retry of a silent controller says nothing it has not said already.
  bool ReadBackingOff(AxisId axis);

  // A service that starts knows nothing of the axes: from now on both are stopped
  // whenever the line opens again after a loss (the host stops them at its first open).
  void StopWhenLineReopens(bool on) { stopOnReopen_ = on; }

  // Either axis was last sent motion rather than a stop.
  bool AnyAxisMoving() const;
  // STOP BOTH AXIS when either axis may be moving and the line is there to carry it:
  // nothing may be left running when the panel goes away.
  void StopIfMoving();

  bool Busy() const { return depth_ > 0; }

  // Whoever watches the panel from now on (null: nobody). It is told what happens
  // and may not call back, so the panel's behaviour and its bytes stay the same.
  void SetObserver(PanelObserver* observer);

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
  void ObserveGotos();

  SerialPort& port_;
  LineGate host_;
  PanelState state_;
  int depth_ = 0;
  bool waitCursorShown_ = false;
  bool lossHandled_ = false;
  bool stopWhenBack_ = false;
  bool stopOnReopen_ = false;
  // The go-to of each axis as last told to the observer: running, and its target.
  struct GotoSeen {
    bool running = false;
    int target = 0;
  };
  std::array<GotoSeen, 2> gotoSeen_{};
};

}  // namespace quillon
