#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "control/panel_core.h"
#include "remote/rotctl_protocol.h"

namespace quillon::remote {

// What runs a parsed command. The server knows no command; it hands each one here,
// one at a time, in arrival order.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // False while the panel is inside an operation (a box it raised is open): the
  // command must wait, or its frames would interleave with that operation's.
  virtual bool Ready() = 0;
  // Only commands the parser accepted come here; its refusals are answered as they are.
  virtual Reply Execute(const Command& command) = 0;
};

// The controls a client's commands reach, as an operator's hands reach them: the
// window's widgets, or the headless panel's controls held in memory.
class PanelHands {
 public:
  virtual ~PanelHands() = default;
  virtual PanelCore& Core() = 0;
  // Replaces an edit box's text, as typing over its selected text does.
  virtual void Type(int controlId, const std::string& text) = 0;
  // A click on a push button or radio button: the control reacts as to the mouse,
  // then the operation routed to it runs.
  virtual void Click(int controlId) = 0;
  // False while no line can carry a command (the headless panel waiting for its device).
  virtual bool LineReady() = 0;
};

struct ParkPosition {
  double azimuth = 0.0;
  double elevation = 0.0;
};

struct RemoteSettings {
  std::optional<ParkPosition> park;  // none: park is refused
  std::string info;                  // get_info's answer
};

// Readings younger than this answer get_pos without a read: one tick period.
inline constexpr std::chrono::milliseconds kFreshReading{100};

// A client's commands as panel operations. Azimuth is the pan angle and elevation
// the tilt angle, in the panel's degrees:
//   get_pos   the last readings when both are fresh, else Pan Fdbk and Tilt Fdbk
//   set_pos   both go-to targets typed (whole degrees), then GO for pan and tilt
//   park      set_pos to the park position
//   stop      STOP BOTH AXIS, which ends any go-to as every stop does, so that no
//             later jog resumes it
//   move      the speed bar's thumb dragged to the speed's share of the top step,
//             then the direction's jog radio: left/right pan CCW/CW, up/down tilt CW/CCW
class PanelRemote : public CommandRunner {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  PanelRemote(PanelHands& hands, RemoteSettings settings);

  bool Ready() override;
  Reply Execute(const Command& command) override;

  // Tests age the readings without waiting.
  void SetClock(Clock clock) { now_ = std::move(clock); }

 private:
  Reply GetPos();
  Reply SetPos(double azimuth, double elevation);
  Reply Stop();
  Reply Move(int direction, int speed);
  Reply GetInfo() const;

  bool Fresh(const AxisState& a) const;
  bool GotoArmedAt(const AxisState& a, int target) const;
  void EndGotos();

  PanelHands& hands_;
  RemoteSettings settings_;
  Clock now_;
};

}  // namespace quillon::remote
