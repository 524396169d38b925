/*
 * Lays out the port configuration dialog as a constant table with three framed radio groups and a
 * default OK button. Each group starts at a kGroup button, which is the button
 * ExchangePortSettings binds, and only the COM port choice is left enabled.
 */
#include <array>

#include "panel/dialog_template.h"
#include "panel/port_settings.h"

namespace quillon {

namespace {

using namespace port_ids;
using control_style::kDefault;
using control_style::kDisabled;
using control_style::kGroup;

// Only the port can be chosen: the other baud rates and "no echo" stay disabled.
constexpr std::array kControls{
    Frame("Select COM port:", 21, 16, 66, 49),
    Radio(kCom1, "COM1", 31, 33, 36, 10, kGroup),
    Radio(kCom2, "COM2", 31, 48, 36, 10),
    Frame("Select Baud Rate", 97, 16, 66, 69),
    Radio(kBaud9600, "9.6 KB", 108, 33, 37, 10, kGroup),
    Radio(kBaud19200, "19.2 KB", 108, 48, 41, 10, kDisabled),
    Radio(kBaud57600, "57.6 KB", 108, 63, 41, 10, kDisabled),
    Frame("Character Echo", 21, 68, 66, 51),
    Radio(kEchoDisable, "Disable", 31, 85, 39, 10, kGroup | kDisabled),
    Radio(kEchoEnable, "Enable", 31, 100, 38, 10),
    Button(kIdOk, "OK", 105, 104, 50, 14, kDefault),
};

constexpr DialogTemplate kTemplate{131,      "Com Port Configuration", 186, 132, "MS Sans Serif", 8,
                                   kControls};

}  // namespace

// The reference points to a namespace-scope constant, so callers may keep it for the whole run.
const DialogTemplate& PortDialogTemplate() {
  return kTemplate;
}

}  // namespace quillon
