#pragma once

#include "control/panel_state.h"
#include "link/link_host.h"

namespace quillon {

// Everything the panel's operations need from the window around them. The Qt
// panel implements it; tests use a recording fake.
class PanelHost : public LinkHost {
 public:
  // Dialog data exchange: true copies the controls into PanelState (with
  // validation, false when an item failed), false shows PanelState in the controls.
  virtual bool UpdateData(bool toFields) = 0;

  // The one periodic window timer. SetTimer returns the identifier (0 when the
  // platform refuses); arming an armed timer restarts its period.
  virtual int SetTimer(int id, int periodMs) = 0;
  virtual void KillTimer(int id) = 0;

  virtual int GetScrollPos(AxisId axis) = 0;
  virtual void SetScrollPos(AxisId axis, int pos) = 0;

  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

}  // namespace quillon
