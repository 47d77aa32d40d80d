// The drawings of the twelve explanatory figures of the nonplanar-wing
// method, painted with QPainter: the nonplanar half wing cut into panels,
// the lift and bending moment of a panel, the frame of panel j, the trailing
// vortex pair and its induced velocity, the opposite wing and the ground
// image. Figure 5 is 1024 × 559 with a transparent background, the others
// 1024 × 576 on white. The PNG files embedded in the program
// (resources/tr797_figure_NN.png) are these drawings; the figure test
// writes them again when HALVANE_TR797_FIGURES names a folder.
#pragma once

#include <QByteArray>
#include <QImage>

namespace halvane::panel_ui {

inline constexpr int TR797_FIGURE_COUNT = 12;

// Figure `number` (1 … 12); a null image for another number.
QImage paint_tr797_figure(int number);
// The same encoded as a PNG file (RGB, or RGBA for figure 5).
QByteArray tr797_figure_png(int number);

}  // namespace halvane::panel_ui
