/*
 * Stands in for the dialog's controls and message display behind the two exchange interfaces,
 * holding texts, radio indices and check states in maps keyed by control id. Every getter appends
 * its id to reads and every setter to writes, so those lists show in order how far an exchange
 * got; focus requests and messages go into lists of their own. A control never set reads as an
 * empty string, radio index -1 or check state 0.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "panel/data_exchange.h"

namespace quillon::testing {

// Controls held in maps; records which controls the exchange read and wrote, in
// order, so tests can see where a run stopped.
class FakeControls : public ExchangeControls, public ExchangeMessages {
 public:
  std::string GetText(int id) const override {
    reads.push_back(id);
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(int id, const std::string& text) override {
    writes.push_back(id);
    texts[id] = text;
  }
  int GetRadioIndex(int firstId) const override {
    reads.push_back(firstId);
    auto it = radios.find(firstId);
    return it == radios.end() ? -1 : it->second;
  }
  void SetRadioIndex(int firstId, int index) override {
    writes.push_back(firstId);
    radios[firstId] = index;
  }
  int GetCheck(int id) const override {
    reads.push_back(id);
    auto it = checks.find(id);
    return it == checks.end() ? 0 : it->second;
  }
  void SetCheck(int id, int state) override {
    writes.push_back(id);
    checks[id] = state;
  }
  void FocusAndSelect(int id) override { focused.push_back(id); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::map<int, std::string> texts;
  std::map<int, int> radios;
  std::map<int, int> checks;
  // Mutable so that the const getters can still record each read.
  mutable std::vector<int> reads;
  std::vector<int> writes;
  std::vector<int> focused;
  std::vector<std::string> messages;
};

}  // namespace quillon::testing
