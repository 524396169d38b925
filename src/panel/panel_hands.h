#pragma once

#include <string>

#include "control/panel_core.h"

namespace quillon {

// The controls a client's commands reach, as an operator's hands reach them: typed text
// lands in the boxes and a click moves the radio buttons before its operation runs.
class PanelHands {
 public:
  virtual ~PanelHands() = default;
  virtual PanelCore& Core() = 0;
  // Replaces an edit box's text, as typing over its selected text does.
  virtual void Type(int controlId, const std::string& text) = 0;
  // A click on a push button or radio button: the control reacts as to the mouse,
  // then the operation routed to it runs.
  virtual void Click(int controlId) = 0;
  // False while no line can carry a command (no port open yet, or its device gone).
  virtual bool LineReady() = 0;
};

}  // namespace quillon
