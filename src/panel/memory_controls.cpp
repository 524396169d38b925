/*
 * Keeps a dialog's control state in three maps keyed by control id: texts, check states, and the
 * selected index of each radio group. A button's group is found by searching the template's radio
 * groups in turn. Ids that were never set read back as an empty string, a check of 0, or a radio
 * index of -1.
 */
#include "panel/memory_controls.h"

#include <algorithm>

namespace quillon {

MemoryControls::MemoryControls(const DialogTemplate& dialog) : groups_(RadioGroups(dialog)) {
  for (const ControlTemplate& c : dialog.controls) {
    // Controls with kNoId get no entry, so several unnamed labels never share one key.
    if (c.id != kNoId) {
      texts_[c.id] = std::string(c.caption);
    }
  }
}

std::string MemoryControls::GetText(int id) const {
  const auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

void MemoryControls::SetText(int id, const std::string& text) {
  texts_[id] = text;
}

const std::vector<int>* MemoryControls::GroupOf(int id) const {
  for (const std::vector<int>& group : groups_) {
    if (std::find(group.begin(), group.end(), id) != group.end()) {
      return &group;
    }
  }
  return nullptr;
}

int MemoryControls::GroupFirst(int id) const {
  const std::vector<int>* group = GroupOf(id);
  return group == nullptr ? kNoId : group->front();
}

int MemoryControls::GetRadioIndex(int firstId) const {
  const auto it = selected_.find(firstId);
  return it == selected_.end() ? -1 : it->second;
}

void MemoryControls::SetRadioIndex(int firstId, int index) {
  const std::vector<int>* group = GroupOf(firstId);
  const bool inGroup = group != nullptr && index >= 0 && index < static_cast<int>(group->size());
  // An index without a button selects none, as the widgets do.
  selected_[firstId] = inGroup ? index : -1;
}

int MemoryControls::GetCheck(int id) const {
  const auto it = checks_.find(id);
  return it == checks_.end() ? 0 : it->second;
}

void MemoryControls::SetCheck(int id, int state) {
  checks_[id] = state;
}

bool MemoryControls::ClickRadio(int id) {
  const std::vector<int>* group = GroupOf(id);
  if (group == nullptr) {
    return false;
  }
  const auto at = std::find(group->begin(), group->end(), id);
  // The index is stored under the group's first id, so GetRadioIndex must be asked with that id.
  // For example, clicking 9 in group {7, 8, 9} stores selected_[7] = 2.
  selected_[group->front()] = static_cast<int>(at - group->begin());
  return true;
}

}  // namespace quillon
