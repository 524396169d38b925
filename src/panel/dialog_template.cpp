/*
 * Derives layout facts from a dialog template. It finds a control by id, groups radio buttons and
 * lists tab stops by template order, and converts dialog units to pixels with rounded scaling.
 */
#include "panel/dialog_template.h"

#include <cstdint>

namespace quillon {

namespace {

// Rounded a * b / c, as the platform scales dialog units.
int MulDiv(int a, int b, int c) {
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = c / 2;
  // Rounds half away from zero: MulDiv(5, 6, 4) is (30 + 2) / 4 = 8, and MulDiv(-5, 6, 4) is (-30
  // - 2) / 4 = -8.
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

const ControlTemplate* DialogTemplate::Find(int controlId) const {
  for (const ControlTemplate& c : controls) {
    if (c.id == controlId && controlId != kNoId) {
      return &c;
    }
  }
  return nullptr;
}

std::vector<std::vector<int>> RadioGroups(const DialogTemplate& dialog) {
  std::vector<std::vector<int>> groups;
  bool open = false;
  for (const ControlTemplate& c : dialog.controls) {
    const bool radio = c.kind == ControlKind::RadioButton;
    if (c.Has(control_style::kGroup)) {
      // Any group start closes the open radio group. A radio button without kGroup that follows a
      // non-radio group start joins no group.
      open = radio;
      if (radio) {
        groups.emplace_back();
      }
    }
    if (radio && open) {
      groups.back().push_back(c.id);
    }
  }
  return groups;
}

std::vector<int> TabOrder(const DialogTemplate& dialog) {
  std::vector<int> order;
  for (const ControlTemplate& c : dialog.controls) {
    if (c.Has(control_style::kTabStop) && !c.Has(control_style::kHidden)) {
      order.push_back(c.id);
    }
  }
  return order;
}

int AverageCharWidth(int widthOf52Letters) {
  // 52 letters spanning 325 pixels give 325 / 26 = 12, then (12 + 1) / 2 = 6.
  return (widthOf52Letters / 26 + 1) / 2;
}

int DluToPixelsX(int dlu, BaseUnits units) {
  return MulDiv(dlu, units.x, 4);
}

int DluToPixelsY(int dlu, BaseUnits units) {
  return MulDiv(dlu, units.y, 8);
}

}  // namespace quillon
