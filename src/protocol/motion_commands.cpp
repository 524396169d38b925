#include "control/panel_observer.h"
#include "protocol/frames.h"
#include "protocol/node_exchange.h"
#include "protocol/protocol.h"

namespace quillon {

namespace {

constexpr int kMinNode = 0;
constexpr int kMinBraking = 80;

bool NodeInRange(int node) {
  return node >= kMinNode && node <= kMaxNode;
}

// Sends the address byte and starts the transcript with it.
void SendAddress(PanelState& state, int node) {
  const std::uint8_t address = AddressByte(node);
  state.link.SendByte(address);
  state.lastCommandText.assign(1, static_cast<char>(address));
}

// Every character is recorded whether or not the link wrote it, so the transcript
// always shows the whole frame as composed.
void SendCharacter(PanelState& state, std::uint8_t c) {
  state.link.SendByte(c);
  state.lastCommandText.push_back(static_cast<char>(c));
}

void SendField(PanelState& state, int value) {
  const std::array<char, 3> field = EncodeThreeDigits(value);
  for (char c : field) {
    state.link.SendByte(static_cast<std::uint8_t>(c));
  }
  state.lastCommandText.append(field.begin(), field.end());
}

// What a jog commands, as the motion view plots it: + CW, - CCW.
int SignedSpeed(const AxisState& a) {
  if (a.direction == 1) {
    return -a.speedStep;
  }
  return a.direction == 2 ? a.speedStep : 0;
}

}  // namespace

void EndGoto(PanelState& state, PanelHost& host, AxisState& a) {
  if (a.gotoTimerSlot > 0) {
    DisarmTimerUse(state, host, a.gotoTimerSlot, kGotoStoppedSlot);
  }
}

void SendStop(PanelState& state, PanelHost& host, AxisId axis) {
  AxisState& a = state.Axis(axis);
  DisarmTimerUse(state, host, a.feedbackTimerSlot, Traits(axis).stoppedFeedbackSlot);
  EndGoto(state, host, a);
  a.previousSpeed = 0.0f;
  host.UpdateData(true);
  if (a.gotoMode == 1) {
    a.gotoMode = 0;  // no go-to survives a stop, so its GO radio must not stay set
  }
  state.lastCommandText.clear();
  // Known to be silent, the controller may still hear: its stop goes out at once,
  // without waiting for echoes that have not been coming.
  const bool silent = state.Silent(a.node);
  {
    ObservedFrame frame(state);
    NodeExchange exchange(state, a.node);
    // Every stop stops: a missing echo does not hold back the rest of its frame.
    SerialLink::WholeFrame whole(state.link,
                                 silent ? SerialLink::Echoes::kSkip : SerialLink::Echoes::kAwait);
    if (NodeInRange(a.node)) {
      SendAddress(state, a.node);
    }
    if (a.braking < kMinBraking) {
      a.braking = kMinBraking;
    }
    SendCharacter(state, kCmdStop);
    SendField(state, a.braking);
  }
  if (!state.link.lineLost) {
    // Sent without its address, the stop reached no controller.
    if (NodeInRange(a.node)) {
      a.motionSent = false;
    }
    if (state.observer != nullptr) {
      state.observer->OnStopSent(axis);
    }
  }
  host.UpdateData(false);
  // A silent controller's position is tried again by the reads that back off, not here.
  if (state.feedbackEnabled == 1 && state.link.linkOk == 1 && !state.Silent(a.node)) {
    ReadPositionFeedback(state, host, axis);
  }
}

void SendJog(PanelState& state, PanelHost& host, AxisId axis) {
  AxisState& a = state.Axis(axis);
  host.UpdateData(true);
  state.lastCommandText.clear();
  // A failed link or a lost line carries no jog: nothing to poll, nothing moving.
  const bool lineCarries = state.link.linkOk == 1 && !state.link.lineLost;
  if (lineCarries) {
    ArmTimerUse(host, a.feedbackTimerSlot);
  }
  if (!NodeInRange(a.node)) {
    return;
  }
  if (lineCarries) {
    a.motionSent = true;  // even a frame cut short by a lost echo may have been obeyed
    if (state.observer != nullptr) {
      state.observer->OnJogSent(axis, SignedSpeed(a));
    }
  }
  {
    ObservedFrame frame(state);
    NodeExchange exchange(state, a.node);
    SendAddress(state, a.node);
    if (a.direction == 1) {
      SendCharacter(state, kCmdJogCcw);
    } else if (a.direction == 2) {
      SendCharacter(state, kCmdJogCw);
    }
    SendField(state, a.speedStep);
  }
  host.UpdateData(false);
}

void StopBothAxes(PanelState& state, PanelHost& host) {
  state.tilt.direction = 0;
  state.pan.direction = 0;
  // Shows both STOP radios before either frame; also puts back any unsaved typing,
  // so the stops read the values shown.
  host.UpdateData(false);
  SendStop(state, host, AxisId::Tilt);
  SendStop(state, host, AxisId::Pan);
}

}  // namespace quillon
