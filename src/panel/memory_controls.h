#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel/data_exchange.h"
#include "panel/dialog_template.h"

namespace quillon {

// A dialog's controls held in memory, with the radio groups of its template: what
// the data exchange and a remote client's hands reach when no window is shown.
// Texts start as the template's captions; no radio button is selected and no box
// is marked, as in a freshly created dialog.
class MemoryControls : public ExchangeControls {
 public:
  explicit MemoryControls(const DialogTemplate& dialog);

  std::string GetText(int id) const override;
  void SetText(int id, const std::string& text) override;
  int GetRadioIndex(int firstId) const override;
  void SetRadioIndex(int firstId, int index) override;
  int GetCheck(int id) const override;
  void SetCheck(int id, int state) override;
  // There is no keyboard focus to move; the failing item is only reported, and told to
  // whoever shows these controls.
  void FocusAndSelect(int id) override {
    if (onFocus) {
      onFocus(id);
    }
  }
  std::function<void(int id)> onFocus;

  // A click on an automatic radio button: it is selected and the rest of its group
  // cleared, also when it was selected already. False when `id` is no radio button.
  bool ClickRadio(int id);

  // The first button of the radio group `id` belongs to; kNoId for any other control.
  int GroupFirst(int id) const;

  // Everything the controls hold, for a copy shown elsewhere.
  const std::map<int, std::string>& texts() const { return texts_; }
  const std::map<int, int>& radios() const { return selected_; }
  const std::map<int, int>& checks() const { return checks_; }

 private:
  const std::vector<int>* GroupOf(int id) const;

  std::map<int, std::string> texts_;
  std::map<int, int> checks_;
  std::vector<std::vector<int>> groups_;
  std::map<int, int> selected_;  // first id of a group -> index of its selected button
};

}  // namespace quillon
