#pragma once

#include <QPixmap>

#include "panel/dialog_template.h"

namespace quillon {

// Our own pictures, drawn in code: the window icon (128), the About box icon
// (129), both 32 x 32, and the maker's logo (159 x 47).
QPixmap WindowIconPixmap();
QPixmap AboutIconPixmap();
QPixmap MakerLogoPixmap();

QPixmap ArtworkPixmap(Artwork artwork);

}  // namespace quillon
