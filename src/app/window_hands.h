#pragma once

#include "remote/panel_remote.h"
#include "ui/panel_dlg.h"

namespace quillon {

// A client's commands on the window's own widgets: typed text shows in the boxes
// and a click moves the radio buttons, exactly as the operator's hands would.
class WindowHands : public remote::PanelHands {
 public:
  explicit WindowHands(CPanelDlg& panel) : panel_(panel) {}

  PanelCore& Core() override { return panel_.core(); }
  void Type(int controlId, const std::string& text) override;
  void Click(int controlId) override;
  bool LineReady() override { return !panel_.core().LineLost(); }

 private:
  CPanelDlg& panel_;
};

}  // namespace quillon
