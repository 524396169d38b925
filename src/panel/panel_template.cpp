/*
 * Defines the main panel's layout as a compile-time array of control descriptions, each with its
 * id, caption and position. The array is wrapped with the dialog's size and font into the single
 * template that PanelDialogTemplate returns. A MemoryControls built from it starts with these
 * captions and with the radio groups its order marks out. The OK button stays in the template but
 * hidden, so the id routed to OnOK still belongs to a control.
 */
#include <array>

#include "control/panel_state.h"
#include "panel/dialog_template.h"
#include "panel/panel_exchange.h"

namespace quillon {

namespace {

using control_style::kGroup;
using control_style::kHidden;
using control_style::kSunken;

// References to each axis's control-id set. Every Edit, Radio and TextBox below takes its id from
// them, so ids are changed in the traits, not in this list.
constexpr const AxisControlIds& kPan = kPanTraits.controls;
constexpr const AxisControlIds& kTilt = kTiltTraits.controls;

// The maker's contact details beside the logo: three lines each.
constexpr std::string_view kContactBlock1 = "Quillon Project\nwww.example.org\nTel +1 555 0142";
// Both blocks sit in TextBox controls with kNoId, for which MemoryControls stores no text, so no
// in-memory copy of the controls holds them.
constexpr std::string_view kContactBlock2 = "Service desk\nhelp@example.org\nFax +1 555 0143";

// Template order: it fixes the tab order (1029, 1045, 1046, 1030, 1033, 1051,
// 1052, 1057, 1061-1064, 1065, 1058, 1072-1075) and the radio groups, which end
// at the next label. The STOP button (index 0) stands between CCW and CW on screen.
constexpr std::array kControls{
    // Right-hand axis groups.
    Frame("Pan Axis", 144, 13, 309, 92),
    Frame("Node ID", 151, 23, 97, 34),
    Text("Node ", 163, 38),
    Edit(kPan.node, 190, 37, 13, 14),
    Text("(00 - 32)", 209, 39),
    Frame("Braking", 151, 63, 97, 38),
    Text("80 <", 168, 76),
    Edit(kPan.braking, 189, 73, 25, 14),
    Text("< 129", 218, 76),
    Text("Max", 171, 88),
    Text("Min", 224, 88),
    Text("Speed:", 308, 43),
    TextBox(kPan.speedText, "Static", 337, 43, 19, 8),
    Text("Degrees/s", 362, 43),
    ScrollBar(kPan.scrollBar, 258, 56, 186, 11),
    Text("0.5", 260, 73),
    Text("20", 435, 73),
    Frame("Tilt Axis", 145, 109, 309, 92),
    Frame("Node ID", 151, 119, 97, 34),
    Text("Node ", 169, 135),
    Frame("Braking", 151, 158, 97, 38),
    Text("80 <", 170, 171),
    Edit(kTilt.braking, 191, 168, 25, 14),
    Text("< 129", 220, 171),
    Text("Max", 173, 183),
    Text("Min", 226, 183),
    Edit(kTilt.node, 192, 133, 13, 14),
    Text("(00 - 32)", 211, 135),
    Text("Speed:", 309, 140),
    TextBox(kTilt.speedText, "Static", 338, 140, 19, 8),
    Text("Degrees/s", 364, 140),
    ScrollBar(kTilt.scrollBar, 258, 153, 186, 11),
    Text("0.5", 259, 169),
    Text("20", 434, 169),
    // Jog buttons of both axes.
    Frame("Pan && Tilt Control", 13, 13, 128, 188),
    Button(panel_ids::kStopBothAxes, "STOP BOTH AXIS", 37, 27, 75, 23),
    Frame("Pan Axis", 26, 57, 97, 61),
    Text("CCW", 38, 75),
    Text("CW", 92, 75),
    Radio(kPan.directionStop, {}, 68, 88, 16, 8, kGroup),
    Radio(kPan.directionCcw, {}, 43, 88, 16, 8),
    Radio(kPan.directionCw, {}, 93, 88, 16, 8),
    Text("STOP", 63, 99),
    Frame("Tilt Axis", 26, 124, 97, 61),
    Text("CCW", 38, 138),
    Text("CW", 92, 138),
    Radio(kTilt.directionStop, {}, 68, 151, 16, 8, kGroup),
    Radio(kTilt.directionCcw, {}, 43, 151, 16, 8),
    Radio(kTilt.directionCw, {}, 93, 151, 16, 8),
    Text("STOP", 61, 163),
    Text("Last Command Sent:", 30, 190),
    TextBox(panel_ids::kLastCommand, "???", 100, 190, 40, 8),
    // Feedback and position control.
    Frame("Feedback", 14, 206, 437, 131),
    Button(kPan.feedbackButton, "Pan Fdbk", 24, 224, 50, 14),
    Button(kTilt.feedbackButton, "Tilt Fdbk", 24, 284, 50, 14),
    TextBox(kPan.rawFeedbackText, "????", 90, 230, 23, 8),
    Text("Position:", 121, 230),
    TextBox(kPan.positionText, "????", 154, 230, 22, 8),
    Text("Deg", 179, 230),
    Text("Pan Factory CCW Limit: ", 22, 244),
    TextBox(kPan.ccwLimitText, "???", 101, 244, 13, 8),
    Text("Pan Factory  CW Limit: ", 22, 253),
    TextBox(kPan.cwLimitText, "???", 101, 253, 13, 8),
    TextBox(kTilt.rawFeedbackText, "????", 90, 290, 24, 8),
    Text("Position:", 121, 290),
    TextBox(kTilt.positionText, "????", 154, 290, 22, 8),
    Text("Deg", 179, 289),
    Text("Tilt Factory CCW Limit: ", 22, 301),
    TextBox(kTilt.ccwLimitText, "???", 101, 302, 13, 8),
    Text("Tilt Factory  CW Limit: ", 22, 310),
    TextBox(kTilt.cwLimitText, "???", 101, 311, 13, 8),
    Frame("Position Control", 213, 215, 231, 56),
    Text("GOTO PAN POSITION", 221, 230),
    Text("0 < ", 304, 230),
    Edit(kPan.gotoTarget, 320, 227, 16, 14),
    Text("< 360 ", 343, 230),
    Radio(kPan.gotoStop, "STOP", 220, 242, 35, 10, kGroup),
    Radio(kPan.gotoGo, "GO", 263, 242, 27, 10),
    Text("Gain", 221, 256),
    Text("Accel", 267, 256),
    Text("Decel", 314, 256),
    Text("Max Spd", 365, 256),
    Edit(kPan.decel, 338, 253, 20, 14),
    Edit(kPan.gain, 241, 253, 20, 14),
    Edit(kPan.accel, 290, 253, 20, 14),
    Edit(kPan.maxSpeed, 397, 253, 20, 14),
    Check(panel_ids::kFeedbackEnable, "FDBK Enable", 146, 320, 59, 10),
    Frame("Position Control", 213, 276, 231, 56),
    Text("GOTO TILT POSITION", 221, 292),
    Text("0 < ", 304, 292),
    Edit(kTilt.gotoTarget, 320, 289, 16, 14),
    Text("< 360 ", 343, 292),
    Radio(kTilt.gotoStop, "STOP", 220, 303, 35, 10, kGroup),
    Radio(kTilt.gotoGo, "GO", 263, 303, 27, 10),
    Text("Gain", 221, 318),
    Text("Accel", 267, 318),
    Text("Decel", 314, 318),
    Text("Max Spd", 365, 318),
    Edit(kTilt.decel, 338, 314, 20, 14),
    Edit(kTilt.gain, 241, 314, 20, 14),
    Edit(kTilt.accel, 290, 314, 20, 14),
    Edit(kTilt.maxSpeed, 397, 314, 20, 14),
    // Below the frames.
    Picture(Artwork::MakerLogo, 12, 340, 113, 35, kSunken),
    TextBox(kNoId, kContactBlock1, 127, 344, 77, 29),
    TextBox(kNoId, kContactBlock2, 207, 344, 77, 29),
    Button(panel_ids::kOk, "OK", 424, 365, 34, 14, kHidden),
};

// Each direction group starts at its axis's directionStop and each go-to group at its gotoStop,
// the ids ExchangePanel passes to dx.Radio. The stored index is therefore 0 for STOP, 1 for CCW
// and 2 for CW, and 0 for STOP and 1 for GO.
constexpr DialogTemplate kTemplate{102,      "Velkor RS-485 QM-4 GUI", 465, 386, "MS Sans Serif", 8,
                                   kControls};

}  // namespace

// Returns the one static template, so every caller shares the same controls and the reference
// stays valid for the program's whole run.
const DialogTemplate& PanelDialogTemplate() {
  return kTemplate;
}

}  // namespace quillon
