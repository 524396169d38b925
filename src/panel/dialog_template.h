#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace quillon {

// The OK command: the identifier of every template's OK button.
inline constexpr int kIdOk = 1;

// A dialog described as data, the way its resource template lays it out: every
// control with identifier, caption and rectangle in dialog units, in template
// order. The order fixes the tab order and the radio groups.
enum class ControlKind {
  GroupBox,
  Label,
  Edit,
  PushButton,
  RadioButton,
  CheckBox,
  ScrollBar,
  Picture,
  Icon
};

namespace control_style {
inline constexpr unsigned kGroup = 1u << 0;  // starts a group (radio groups end before it)
inline constexpr unsigned kTabStop = 1u << 1;
inline constexpr unsigned kDisabled = 1u << 2;
inline constexpr unsigned kHidden = 1u << 3;
inline constexpr unsigned kDefault = 1u << 4;  // the dialog's default push button
inline constexpr unsigned kSunken = 1u << 5;
}  // namespace control_style

inline constexpr int kNoId = -1;

// A width of 0 sizes the control to its text, as a label given by position only.
struct DlgRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Pictures shown by Picture and Icon controls.
enum class Artwork { None, WindowIcon, AboutIcon, MakerLogo };

struct ControlTemplate {
  int id = kNoId;
  ControlKind kind = ControlKind::Label;
  std::string_view caption;
  DlgRect rect;
  unsigned style = 0;
  Artwork artwork = Artwork::None;

  bool Has(unsigned flag) const { return (style & flag) != 0; }
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  int width;  // client area in dialog units
  int height;
  std::string_view fontFace;
  int pointSize;
  std::span<const ControlTemplate> controls;

  const ControlTemplate* Find(int id) const;
};

// Static text starts a group, as it does in a resource script.
constexpr ControlTemplate Text(std::string_view caption, int x, int y, int w = 0, int h = 0) {
  return {kNoId, ControlKind::Label, caption, {x, y, w, h}, control_style::kGroup};
}
constexpr ControlTemplate TextBox(int id, std::string_view caption, int x, int y, int w, int h) {
  return {id, ControlKind::Label, caption, {x, y, w, h}, control_style::kGroup};
}
constexpr ControlTemplate Frame(std::string_view caption, int x, int y, int w, int h) {
  return {kNoId, ControlKind::GroupBox, caption, {x, y, w, h}, 0};
}
constexpr ControlTemplate Edit(int id, int x, int y, int w, int h) {
  return {id, ControlKind::Edit, {}, {x, y, w, h}, control_style::kTabStop};
}
constexpr ControlTemplate Button(int id, std::string_view caption, int x, int y, int w, int h,
                                 unsigned style = 0) {
  return {id, ControlKind::PushButton, caption, {x, y, w, h}, control_style::kTabStop | style};
}
constexpr ControlTemplate Radio(int id, std::string_view caption, int x, int y, int w, int h,
                                unsigned style = 0) {
  return {id, ControlKind::RadioButton, caption, {x, y, w, h}, style};
}
constexpr ControlTemplate Check(int id, std::string_view caption, int x, int y, int w, int h) {
  return {id, ControlKind::CheckBox, caption, {x, y, w, h}, control_style::kTabStop};
}
constexpr ControlTemplate ScrollBar(int id, int x, int y, int w, int h) {
  return {id, ControlKind::ScrollBar, {}, {x, y, w, h}, 0};
}
constexpr ControlTemplate Picture(Artwork art, int x, int y, int w, int h, unsigned style = 0) {
  return {kNoId, ControlKind::Picture, {}, {x, y, w, h}, style, art};
}
constexpr ControlTemplate IconPicture(Artwork art, int x, int y, int w, int h) {
  return {kNoId, ControlKind::Icon, {}, {x, y, w, h}, 0, art};
}

// Radio groups in template order, each as the ids of its buttons: a group runs
// from a radio button that starts a group up to the next control that starts one.
std::vector<std::vector<int>> RadioGroups(const DialogTemplate& dialog);

// The tab stops in template order; hidden controls are skipped.
std::vector<int> TabOrder(const DialogTemplate& dialog);

// Dialog base units from the dialog font: the average width of the 52 letters
// A-Z a-z, rounded as the platform rounds it, and the font's line height.
struct BaseUnits {
  int x;
  int y;
};
int AverageCharWidth(int widthOf52Letters);
int DluToPixelsX(int dlu, BaseUnits units);
int DluToPixelsY(int dlu, BaseUnits units);

inline constexpr std::string_view kLetters52 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

const DialogTemplate& PortDialogTemplate();
const DialogTemplate& PanelDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

}  // namespace quillon
