#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "control/panel_host.h"

namespace quillon::testing {

// A panel host that records what the operations asked of the window, in order.
// Its "controls" hold whatever PanelState holds unless a test says otherwise
// through onReadControls, which stands for what the operator typed or clicked.
class RecordingPanelHost : public PanelHost {
 public:
  bool UpdateData(bool toFields) override {
    log.push_back(toFields ? "read-controls" : "show");
    if (toFields) {
      if (onReadControls)
        onReadControls();
      if (!validationMessage.empty()) {
        ShowMessage(validationMessage);
        return false;
      }
    } else {
      ++refreshes;
    }
    return true;
  }

  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    log.push_back("message " + text);
    if (onMessage)
      onMessage(text);
  }

  void Beep() override {
    ++beeps;
    log.push_back("beep");
  }

  int SetTimer(int id, int periodMs) override {
    log.push_back("set-timer " + std::to_string(id) + " " + std::to_string(periodMs));
    if (refuseTimer)
      return 0;
    timerArmed = true;
    return id;
  }

  void KillTimer(int id) override {
    log.push_back("kill-timer " + std::to_string(id));
    if (id == 1)
      timerArmed = false;
  }

  int GetScrollPos(AxisId axis) override { return scroll[Index(axis)]; }
  void SetScrollPos(AxisId axis, int pos) override {
    scroll[Index(axis)] = pos;
    log.push_back("scroll " + std::to_string(pos));
  }

  void BeginWaitCursor() override {
    ++waitDepth;
    log.push_back("wait-begin");
  }
  void EndWaitCursor() override {
    --waitDepth;
    log.push_back("wait-end");
  }

  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : log)
      n += e == entry ? 1 : 0;
    return n;
  }

  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::function<void()> onReadControls;
  // When set, a field fails its validation at every exchange towards the fields:
  // the exchange shows this box and reports false.
  std::string validationMessage;
  std::function<void(const std::string&)> onMessage;
  int refreshes = 0;
  int beeps = 0;
  int waitDepth = 0;
  bool timerArmed = false;
  bool refuseTimer = false;
  std::array<int, 2> scroll{10, 10};

 private:
  static int Index(AxisId axis) { return axis == AxisId::Pan ? 0 : 1; }
};

}  // namespace quillon::testing
