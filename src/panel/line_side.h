#pragma once

#include <QTimer>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/panel_core.h"
#include "control/panel_host.h"
#include "link/line_interrupt.h"
#include "link/serial_port.h"
#include "panel/memory_controls.h"
#include "panel/observed_events.h"
#include "panel/panel_hands.h"
#include "panel/panel_timer.h"
#include "panel/panel_view.h"

namespace quillon {

class Mailbox;

// The panel on its line thread: the core over controls held in memory, with the
// periodic timer and the line's watch. Everything here is made, used and destroyed on
// that thread; clients reach it only through the jobs they hand LinePanel and hear
// from it only through their mailboxes, by copies.
class LineSide : public PanelHost, public PanelHands {
 public:
  static constexpr int kStartupScrollPos = 10;

  LineSide(SerialPort& port, const LineInterrupt& interrupt);
  ~LineSide() override;
  LineSide(const LineSide&) = delete;
  LineSide& operator=(const LineSide&) = delete;

  PanelCore& core() { return core_; }
  MemoryControls& controls() { return controls_; }
  bool LineOpen() const { return opened_; }

  // What the panel shows before its port is chosen: its construction values.
  void ShowConstructionValues();
  // The start-up values, the speed bars at 10, all shown.
  void ApplyStartup();
  // Opens the line (linkOk first set to 1, as before every attempt) and, once open,
  // keeps watch on it. With `messages` given, the attempt's messages go there instead
  // of to the clients.
  bool Open(const std::string& portName, std::uint32_t baudRate, int echoEnabled,
            std::vector<std::string>* messages = nullptr);
  // Closing, or a signal: both axes stopped if either may be moving, then the timers
  // end and the port closes. Nothing touches the line afterwards.
  void Shutdown();

  // While set, the messages the operations raise go there instead of to the clients.
  void CaptureMessages(std::vector<std::string>* messages) { capture_ = messages; }

  // A copy of what the panel shows now.
  PanelView View();

  // One tick of the periodic timer, as the timer runs it.
  void Tick(unsigned id);
  bool TickArmed() const { return tick_.timer().isActive(); }
  // The periodic timer itself, for benchmarks that time its ticks (on this thread).
  QTimer& TickTimer() { return tick_.timer(); }
  int TickPeriodMs() const { return tick_.timer().interval(); }
  // While held, the timer's ticks do nothing: a test runs them itself with Tick().
  void HoldTicks(bool held) { ticksHeld_ = held; }

  // An operator's input, numbered by the client that sent it, has been taken.
  void TakeInput(int controlId, std::uint64_t serial);

  void AddMailbox(const std::shared_ptr<Mailbox>& mailbox);
  void RemoveMailbox(const std::shared_ptr<Mailbox>& mailbox);
  // After each job and tick: what observers were told goes out, and the view.
  void AfterJob();
  void PublishView();

  // PanelHands.
  PanelCore& Core() override { return core_; }
  void Type(int controlId, const std::string& text) override;
  void Click(int controlId) override;
  bool LineReady() override { return opened_ && !core_.LineLost(); }

  // PanelHost.
  bool UpdateData(bool toFields) override;
  void ShowMessage(const std::string& text) override;
  void Beep() override;
  void LineStateChanged() override;
  int SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  int GetScrollPos(AxisId axis) override;
  void SetScrollPos(AxisId axis, int pos) override;
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}

 private:
  void FlushObservations();
  void UpdateObserver();
  void RunTimed(const std::function<void()>& work);

  SerialPort& port_;
  MemoryControls controls_;
  PanelCore core_;
  PanelTimer tick_;
  QTimer watch_;
  std::array<int, 2> scroll_{};
  bool opened_ = false;
  bool shutDown_ = false;
  bool ticksHeld_ = false;
  std::vector<std::string>* capture_ = nullptr;
  std::map<int, std::uint64_t> inputTaken_;
  int focus_ = kNoId;
  std::uint64_t views_ = 0;
  std::vector<std::shared_ptr<Mailbox>> mailboxes_;
  ObservationRecorder recorder_;
  bool observed_ = false;
};

}  // namespace quillon
