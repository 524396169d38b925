#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "control/panel_core.h"
#include "panel/panel_hands.h"
#include "remote/rotctl_protocol.h"

namespace quillon::remote {

struct ParkPosition {
  double azimuth = 0.0;
  double elevation = 0.0;
};

struct RemoteSettings {
  std::optional<ParkPosition> park;  // none: park is refused
  std::string info;                  // get_info's answer
  std::string version;               // the program's, for dump_caps
};

// Readings younger than this answer get_pos without a read: one tick period.
inline constexpr std::chrono::milliseconds kFreshReading{100};

// A client's commands as panel operations, run on the panel's line thread. Azimuth is the pan angle
// and elevation the tilt angle, in the panel's degrees:
//   get_pos   the last readings when both are fresh, else a read of each axis (one that
//             backs off from a silent controller answers at once that it failed)
//   set_pos   both go-to targets typed (whole degrees), then GO for pan and tilt
//   park      set_pos to the park position
//   stop      STOP BOTH AXIS, which ends any go-to as every stop does, so that no
//             later jog resumes it
//   move      the speed bar's thumb dragged to the speed's share of the top step,
//             then the direction's jog radio: left/right pan CCW/CW, up/down tilt CW/CCW
class PanelRemote {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit PanelRemote(RemoteSettings settings);

  // Only commands the parser accepted come here; its refusals are answered as they are.
  Reply Execute(PanelHands& hands, const Command& command);
  // The answer to a command that needs nothing of the panel (what is driven, its
  // ranges); none for the rest.
  std::optional<Reply> WithoutPanel(const Command& command) const;

  // Tests age the readings without waiting.
  void SetClock(Clock clock) { now_ = std::move(clock); }

 private:
  Reply GetPos(PanelHands& hands);
  Reply SetPos(PanelHands& hands, double azimuth, double elevation);
  Reply Stop(PanelHands& hands);
  Reply Move(PanelHands& hands, int direction, int speed);
  Reply GetInfo() const;
  Reply GetStatus(PanelHands& hands) const;

  bool Fresh(const AxisState& a) const;

  RemoteSettings settings_;
  Clock now_;
};

}  // namespace quillon::remote
