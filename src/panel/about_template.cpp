/*
 * Describes the About box as constant data: an icon, three lines of static text and a default OK
 * button, in dialog units, with the version joined into its text at compile time.
 */
#include <array>

#include "panel/dialog_template.h"

#ifndef QUILLON_VERSION
#error "QUILLON_VERSION comes from the project version in CMake"
#endif

namespace quillon {

namespace {

using control_style::kDefault;
using control_style::kGroup;

// Order matters: each Text starts a group, and the OK button carries kGroup itself.
constexpr std::array kControls{
    IconPicture(Artwork::AboutIcon, 11, 17, 20, 20),
    Text("Version " QUILLON_VERSION, 40, 10, 119, 8),
    Text("Copyright (C) 2026 Quillon contributors", 40, 35, 119, 8),
    Button(kIdOk, "OK", 209, 7, 32, 14, kDefault | kGroup),
    Text("Prototype QM Series GUI", 40, 23, 201, 8),
};

constexpr DialogTemplate kTemplate{100,      "About this application", 248, 55, "MS Sans Serif", 8,
                                   kControls};

}  // namespace

const DialogTemplate& AboutDialogTemplate() {
  return kTemplate;
}

}  // namespace quillon
