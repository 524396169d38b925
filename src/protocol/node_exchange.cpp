#include "protocol/node_exchange.h"

namespace quillon {

NodeExchange::NodeExchange(PanelState& state, int node) : state_(state), voice_(state.Voice(node)) {
  state_.link.BeginHearing();
}

NodeExchange::~NodeExchange() {
  const SerialLink::Hearing hearing = state_.link.hearing();
  if (voice_ == nullptr || state_.link.lineLost) {
    return;  // a vanished device says nothing about the controllers behind it
  }
  if (hearing.heard) {
    voice_->silent = false;
  } else if (hearing.missed) {
    voice_->silent = true;
    voice_->lastTry = std::chrono::steady_clock::now();
  }
}

}  // namespace quillon
