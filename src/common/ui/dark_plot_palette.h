// The colours of the dark surface plots of the airfoil windows (the pressure
// distribution, the specified-velocity design canvas): the ground, the frame
// and grid, the texts, and the curves of the upper and lower surfaces.
//
// Header only.
#pragma once

#include <QColor>

namespace halvane::dark_plot {

inline const QColor BACKGROUND{10, 15, 31};
inline const QColor FRAME{70, 82, 110};
inline const QColor GRID{52, 62, 84};
inline const QColor TEXT{225, 232, 248};
inline const QColor SUB_TEXT{158, 170, 196};
inline const QColor UPPER_COLOR{92, 210, 255};
inline const QColor LOWER_COLOR{255, 178, 72};

}  // namespace halvane::dark_plot
