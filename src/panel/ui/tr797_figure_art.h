// The drawings of the twelve explanatory figures of the nonplanar-wing
// method, painted with QPainter: the nonplanar half wing cut into panels,
// the lift and bending moment of a panel, the frame of panel j, the trailing
// vortex pair and its induced velocity, the opposite wing and the ground
// image, labelled in the language on show. Figure 5 is 1024 × 559 with a
// transparent background, the others 1024 × 576 on white. The PNG files
// embedded in the program (resources/tr797_figure_NN.png) are the Japanese
// drawings; the figure test writes them again when HALVANE_TR797_FIGURES
// names a folder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace halvane::panel_ui {

inline constexpr int TR797_FIGURE_COUNT = 12;

// Figure `number` (1 … 12) in the language on show; a null image for
// another number. The Japanese drawings are the embedded figures.
QImage paint_tr797_figure(int number);
// A text that a figure draws, and the box of its ink in the figure's pixels.
struct Tr797FigureText {
    QString text;
    QRectF box;
};
// The texts that figure `number` draws in the language on show, in the order
// drawn; none for another number.
std::vector<Tr797FigureText> tr797_figure_texts(int number);
// The same encoded as a PNG file (RGB, or RGBA for figure 5).
QByteArray tr797_figure_png(int number);

}  // namespace halvane::panel_ui
