#pragma once

#include <string>

namespace quillon {

// What the serial link needs from the window around it.
class LinkHost {
 public:
  virtual ~LinkHost() = default;

  // A modal message box with one OK button; returns when the operator dismisses it.
  virtual void ShowMessage(const std::string& text) = 0;

  // Signals the operator instead of writing to a failed line.
  virtual void Beep() = 0;

  // The device behind the port went away, or came back (the window's caption says
  // which).
  virtual void LineStateChanged() {}
};

}  // namespace quillon
