// The program's propeller emblem, application icon and splash image, painted
// in code so that no image files are shipped.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace halvane {

// Paints a stylised propeller seen from the front: n_blades paddles around a
// round hub, the first blade turned angle0 degrees clockwise from straight up.
// The blade tips reach 0.97·radius, the hub has radius 0.2·radius. Leaves the
// painter antialiased, with no pen and a solid brush of the hub colour; the
// transform is unchanged.
void draw_propeller_emblem(QPainter& painter, double cx, double cy, double radius, int n_blades = 3,
                            double angle0 = 0.0, const QColor& blade_color = QColor(235, 240, 250),
                            const QColor& hub_color = QColor(235, 90, 60));

// The window and task-bar icon: the emblem on a shaded disc, one size x size
// pixmap.
QIcon make_app_icon(int size = 64);

// The start-up image of the propeller viewer: the view's background gradient,
// the emblem with a faint motion trail, the title and a two-line subtitle.
QPixmap make_splash_pixmap(int w = 560, int h = 320);

}  // namespace halvane
