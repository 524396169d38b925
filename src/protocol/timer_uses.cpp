#include "protocol/protocol.h"

namespace quillon {

namespace {

bool AnyUseHolds(const PanelState& state, int id) {
  for (AxisId axis : kAxes) {
    const AxisState& a = state.Axis(axis);
    if (a.feedbackTimerSlot == id || a.gotoTimerSlot == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ArmTimerUse(PanelHost& host, int& slot) {
  slot = host.SetTimer(kTimerId, kTimerPeriodMs);
}

void DisarmTimerUse(PanelState& state, PanelHost& host, int& slot, int sentinel) {
  const int id = slot;
  slot = sentinel;
  // The one timer serves every use: stopping one axis must not starve the other
  // axis's polling or go-to of its ticks.
  if (!AnyUseHolds(state, id)) {
    host.KillTimer(id);
  }
}

}  // namespace quillon
