#pragma once

#include <QColor>

namespace quillon {

// The motion view's colours, one per kind of trace, shared by plots, dials and legend.
inline const QColor kBackgroundColour{0xFF, 0xFF, 0xFF};
inline const QColor kGridColour{0xE0, 0xE0, 0xE0};
inline const QColor kTextColour{0x30, 0x30, 0x30};
inline const QColor kPositionColour{0x1F, 0x4E, 0x9A};
inline const QColor kTargetColour{0x2E, 0x8B, 0x2E};
inline const QColor kCommandColour{0xE0, 0x7B, 0x00};
inline const QColor kStopColour{0xC8, 0x1E, 0x1E};
inline const QColor kLimitColour{0xC8, 0x1E, 0x1E};

}  // namespace quillon
