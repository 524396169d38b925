#include "control/panel_core.h"

#include "protocol/protocol.h"

namespace quillon {

PanelCore::PanelCore(SerialPort& port, PanelHost& host) : host_(host), state_(port, host) {}

bool PanelCore::OpenPort(const std::string& portName, std::uint32_t baudRate, int echoEnabled) {
  Operation op(*this);
  return state_.link.OpenPort(portName, baudRate, echoEnabled);
}

void PanelCore::ReadPositionFeedback(AxisId axis) {
  Operation op(*this);
  quillon::ReadPositionFeedback(state_, host_, axis);
}

void PanelCore::SendStop(AxisId axis) {
  Operation op(*this);
  quillon::SendStop(state_, host_, axis);
}

void PanelCore::SendJog(AxisId axis) {
  Operation op(*this);
  quillon::SendJog(state_, host_, axis);
}

void PanelCore::StopBothAxes() {
  Operation op(*this);
  quillon::StopBothAxes(state_, host_);
}

void PanelCore::OnOK() {
  Operation op(*this);
  host_.UpdateData(true);
}

void PanelCore::OnDestroy() {
  // The timer dies with the window; every use's slot is killed so none outlives it.
  for (AxisId axis : kAxes) {
    host_.KillTimer(state_.Axis(axis).feedbackTimerSlot);
  }
  for (AxisId axis : kAxes) {
    host_.KillTimer(state_.Axis(axis).gotoTimerSlot);
  }
}

}  // namespace quillon
