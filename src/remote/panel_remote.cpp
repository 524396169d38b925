#include "remote/panel_remote.h"

#include <array>
#include <cmath>

#include "protocol/protocol.h"
#include "ui/panel_exchange.h"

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

bool IsTarget(double degrees) {
  return degrees >= kTargetMin && degrees <= kTargetMax;
}

}  // namespace

PanelRemote::PanelRemote(PanelHands& hands, RemoteSettings settings)
    : hands_(hands),
      settings_(std::move(settings)),
      now_([] { return std::chrono::steady_clock::now(); }) {}

bool PanelRemote::Ready() {
  return !hands_.Core().Busy();
}

Reply PanelRemote::Execute(const Command& command) {
  if (command.spec == nullptr || command.status != Status::kOk) {
    return {command.status, {}};
  }
  switch (command.spec->verb) {
    case Verb::GetPos:
      return GetPos();
    case Verb::SetPos:
      return SetPos(command.azimuth, command.elevation);
    case Verb::Park:
      if (!settings_.park) {
        return {Status::kNotAvailable, {}};
      }
      return SetPos(settings_.park->azimuth, settings_.park->elevation);
    case Verb::Stop:
      return Stop();
    case Verb::Move:
      return Move(command.direction, command.speed);
    case Verb::GetInfo:
      return GetInfo();
    case Verb::DumpState:
      return DumpStateReply({kTargetMin, kTargetMax, kTargetMin, kTargetMax});
    case Verb::Quit:
      break;
  }
  return {};
}

bool PanelRemote::Fresh(const AxisState& a) const {
  const auto readAt = a.positionReadAt;
  return readAt != std::chrono::steady_clock::time_point{} && now_() - readAt < kFreshReading;
}

Reply PanelRemote::GetPos() {
  const PanelState& s = hands_.Core().state();
  if (!Fresh(s.pan) || !Fresh(s.tilt)) {
    if (!hands_.LineReady()) {
      return {Status::kIo, {}};
    }
    for (AxisId axis : kAxes) {
      hands_.Click(Traits(axis).controls.feedbackButton);
      // A failed read clears the reading: answer the error, never an old angle.
      if (s.Axis(axis).positionReadAt == std::chrono::steady_clock::time_point{}) {
        return {Status::kIo, {}};
      }
    }
  }
  return {Status::kOk,
          {Value("Azimuth", FormatAngle(s.pan.position)),
           Value("Elevation", FormatAngle(s.tilt.position))}};
}

bool PanelRemote::GotoArmedAt(const AxisState& a, int target) const {
  return a.gotoMode == kGotoModeGo && a.gotoTarget == target && a.gotoTimerSlot == kTimerId;
}

void PanelRemote::EndGotos() {
  for (AxisId axis : kAxes) {
    if (hands_.Core().state().Axis(axis).gotoTimerSlot == kTimerId) {
      hands_.Click(Traits(axis).controls.gotoStop);
    }
  }
}

Reply PanelRemote::SetPos(double azimuth, double elevation) {
  const double pan = std::round(azimuth);
  const double tilt = std::round(elevation);
  // Checked before any field is touched: the panel's own exchange would refuse the
  // value only after the other axis's GO had already started it.
  if (!IsTarget(pan) || !IsTarget(tilt)) {
    return {Status::kInvalid, {}};
  }
  if (!hands_.LineReady()) {
    return {Status::kIo, {}};
  }
  const auto target = [&](AxisId axis) {
    return static_cast<int>(axis == AxisId::Pan ? pan : tilt);
  };
  for (AxisId axis : kAxes) {
    hands_.Type(Traits(axis).controls.gotoTarget, std::to_string(target(axis)));
  }
  for (AxisId axis : kAxes) {
    hands_.Click(Traits(axis).controls.gotoGo);
    // A value the operator left invalid in another box ends the exchange before
    // the target is read; the go-to would then head for an old target.
    if (!GotoArmedAt(hands_.Core().state().Axis(axis), target(axis))) {
      EndGotos();
      return {Status::kRejected, {}};
    }
  }
  return {};
}

Reply PanelRemote::Stop() {
  if (!hands_.LineReady()) {
    return {Status::kIo, {}};
  }
  hands_.Click(panel_ids::kStopBothAxes);  // which ends any go-to, so no jog resumes it
  return {};
}

Reply PanelRemote::Move(int direction, int speed) {
  if (!hands_.LineReady()) {
    return {Status::kIo, {}};
  }
  for (const JogRoute& route : kJogRoutes) {
    if (route.direction != direction) {
      continue;
    }
    const AxisControlIds& ids = Traits(route.axis).controls;
    if (speed >= kMoveSpeedMin) {
      PanelCore& core = hands_.Core();
      core.OnHScroll(ids.scrollBar, kScrollThumbPosition,
                     SpeedStepFor(core.state().Axis(route.axis), speed));
    }
    hands_.Click(ids.*route.radio);
    return {};
  }
  return {Status::kInvalid, {}};
}

Reply PanelRemote::GetInfo() const {
  return {Status::kOk, {Value("Info", settings_.info)}};
}

}  // namespace quillon::remote
