#pragma once

#include "control/panel_state.h"

namespace quillon {

// One exchange with the controller at `node`, from its first byte to its last: what
// the link heard meanwhile updates the panel's record of that controller's voice. A
// controller that owed a byte and sent none falls silent; any byte from it, even a
// late echo, makes it heard again.
class NodeExchange {
 public:
  NodeExchange(PanelState& state, int node);
  ~NodeExchange();
  NodeExchange(const NodeExchange&) = delete;
  NodeExchange& operator=(const NodeExchange&) = delete;

 private:
  PanelState& state_;
  NodeVoice* voice_;
};

}  // namespace quillon
