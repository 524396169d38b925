#pragma once

#include <QRadioButton>
#include <vector>

namespace quillon {

// A radio button that behaves like the platform's automatic ones: a click always
// selects it (also when it is already selected) and clears the rest of its group,
// and every click is reported. Groups are plain lists managed here rather than
// exclusive QButtonGroups, so a group can also show no button selected.
class AutoRadioButton : public QRadioButton {
 public:
  explicit AutoRadioButton(QWidget* parent);

  void SetGroup(const std::vector<AutoRadioButton*>* group) { group_ = group; }

 protected:
  void nextCheckState() override;

 private:
  const std::vector<AutoRadioButton*>* group_ = nullptr;
};

}  // namespace quillon
