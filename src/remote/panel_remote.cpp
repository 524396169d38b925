#include "remote/panel_remote.h"

#include <array>
#include <cmath>

#include "panel/panel_exchange.h"
#include "protocol/protocol.h"

namespace quillon::remote {

namespace {

// Which jog radio each direction of `move` presses.
struct JogRoute {
  int direction;
  AxisId axis;
  int AxisControlIds::*radio;
};

constexpr std::array kJogRoutes{
    JogRoute{kMoveLeft, AxisId::Pan, &AxisControlIds::directionCcw},
    JogRoute{kMoveRight, AxisId::Pan, &AxisControlIds::directionCw},
    JogRoute{kMoveUp, AxisId::Tilt, &AxisControlIds::directionCw},
    JogRoute{kMoveDown, AxisId::Tilt, &AxisControlIds::directionCcw},
};

constexpr int kGotoModeGo = 1;

// A speed of 1..100 as its share of the bar's top step, never below the bottom step.
int SpeedStepFor(const AxisState& a, int speed) {
  const int step = (speed * a.speedMax + kMoveSpeedMax / 2) / kMoveSpeedMax;
  return step < a.speedMin ? a.speedMin : (step > a.speedMax ? a.speedMax : step);
}

constexpr RotatorRange kRange{kTargetMin, kTargetMax, kTargetMin, kTargetMax};

bool IsTarget(double degrees) {
  return degrees >= kTargetMin && degrees <= kTargetMax;
}

bool GotoArmedAt(const AxisState& a, int target) {
  return a.gotoMode == kGotoModeGo && a.gotoTarget == target && a.gotoTimerSlot == kTimerId;
}

void EndGotos(PanelHands& hands) {
  for (AxisId axis : kAxes) {
    if (hands.Core().state().Axis(axis).gotoTimerSlot == kTimerId) {
      hands.Click(Traits(axis).controls.gotoStop);
    }
  }
}

}  // namespace

PanelRemote::PanelRemote(RemoteSettings settings)
    : settings_(std::move(settings)), now_([] { return std::chrono::steady_clock::now(); }) {}

std::optional<Reply> PanelRemote::WithoutPanel(const Command& command) const {
  if (command.Is(Verb::GetInfo)) {
    return GetInfo();
  }
  if (command.Is(Verb::DumpState)) {
    return DumpStateReply(kRange);
  }
  if (command.Is(Verb::DumpCaps)) {
    CapsInfo caps;
    caps.version = settings_.version;
    caps.range = kRange;
    caps.canPark = settings_.park.has_value();
    return DumpCapsReply(caps);
  }
  return ReplyHere(command);
}

Reply PanelRemote::Execute(PanelHands& hands, const Command& command) {
  if (command.spec == nullptr || command.status != Status::kOk) {
    return {command.status, {}};
  }
  if (std::optional<Reply> reply = WithoutPanel(command)) {
    return *reply;
  }
  switch (command.spec->verb) {
    case Verb::GetPos:
      return GetPos(hands);
    case Verb::SetPos:
      return SetPos(hands, command.azimuth, command.elevation);
    case Verb::Park:
      if (!settings_.park) {
        return {Status::kNotAvailable, {}};
      }
      return SetPos(hands, settings_.park->azimuth, settings_.park->elevation);
    case Verb::Stop:
      return Stop(hands);
    case Verb::Move:
      return Move(hands, command.direction, command.speed);
    case Verb::GetStatus:
      return GetStatus(hands);
    default:
      break;  // answered without the panel, or by the service itself (quit, pause)
  }
  return {};
}

// Moving as the panel last commanded it: a jog or a go-to's step, not a stop.
Reply PanelRemote::GetStatus(PanelHands& hands) const {
  const PanelState& s = hands.Core().state();
  const auto motion = [](const AxisState& a) {
    return AxisMotion{a.motionSent, a.motionSent && a.direction == 2};
  };
  return GetStatusReply({motion(s.pan), motion(s.tilt)});
}

bool PanelRemote::Fresh(const AxisState& a) const {
  const auto readAt = a.positionReadAt;
  return readAt != std::chrono::steady_clock::time_point{} && now_() - readAt < kFreshReading;
}

Reply PanelRemote::GetPos(PanelHands& hands) {
  const PanelState& s = hands.Core().state();
  if (!Fresh(s.pan) || !Fresh(s.tilt)) {
    if (!hands.LineReady()) {
      return {Status::kIo, {}};
    }
    for (AxisId axis : kAxes) {
      // A failed read clears the reading: answer the error, never an old angle.
      if (!hands.Core().ReadBackingOff(axis)) {
        return {Status::kIo, {}};
      }
    }
  }
  return {Status::kOk,
          {Value("Azimuth", FormatAngle(s.pan.position)),
           Value("Elevation", FormatAngle(s.tilt.position))}};
}

Reply PanelRemote::SetPos(PanelHands& hands, double azimuth, double elevation) {
  const double pan = std::round(azimuth);
  const double tilt = std::round(elevation);
  // Checked before any field is touched: the panel's own exchange would refuse the
  // value only after the other axis's GO had already started it.
  if (!IsTarget(pan) || !IsTarget(tilt)) {
    return {Status::kInvalid, {}};
  }
  if (!hands.LineReady()) {
    return {Status::kIo, {}};
  }
  const auto target = [&](AxisId axis) {
    return static_cast<int>(axis == AxisId::Pan ? pan : tilt);
  };
  for (AxisId axis : kAxes) {
    hands.Type(Traits(axis).controls.gotoTarget, std::to_string(target(axis)));
  }
  for (AxisId axis : kAxes) {
    hands.Click(Traits(axis).controls.gotoGo);
    // A value the operator left invalid in another box ends the exchange before
    // the target is read; the go-to would then head for an old target.
    if (!GotoArmedAt(hands.Core().state().Axis(axis), target(axis))) {
      EndGotos(hands);
      return {Status::kRejected, {}};
    }
  }
  return {};
}

Reply PanelRemote::Stop(PanelHands& hands) {
  if (!hands.LineReady()) {
    return {Status::kIo, {}};
  }
  hands.Click(panel_ids::kStopBothAxes);  // which ends any go-to, so no jog resumes it
  return {};
}

Reply PanelRemote::Move(PanelHands& hands, int direction, int speed) {
  if (!hands.LineReady()) {
    return {Status::kIo, {}};
  }
  for (const JogRoute& route : kJogRoutes) {
    if (route.direction != direction) {
      continue;
    }
    const AxisControlIds& ids = Traits(route.axis).controls;
    if (speed >= kMoveSpeedMin) {
      PanelCore& core = hands.Core();
      core.OnHScroll(ids.scrollBar, kScrollThumbPosition,
                     SpeedStepFor(core.state().Axis(route.axis), speed));
    }
    hands.Click(ids.*route.radio);
    return {};
  }
  return {Status::kInvalid, {}};
}

Reply PanelRemote::GetInfo() const {
  return {Status::kOk, {Value("Info", settings_.info)}};
}

}  // namespace quillon::remote
