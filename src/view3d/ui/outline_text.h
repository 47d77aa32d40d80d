// Text over a 3-D view, filled as its outline.
//
// Text that a QPainter draws on an OpenGL surface goes through a glyph cache
// that the font keeps for each OpenGL context and never lets go when the
// context ends. A view's context ends at each mode switch and a new one is
// made when its mode comes back, so every visit would leave a cache behind.
// A filled outline never touches that cache. Every text painted over the
// views (the axis letters, the colour bar's scale, the simulator's
// instruments) goes through here.
#pragma once

class QColor;
class QFont;
class QPainter;
class QPointF;
class QRectF;
class QString;

namespace halvane {

// Fills one line of `text` in `font` and `color`, anti-aliased, placed in
// `box` as QPainter::drawText(box, flags, text) places it: left, right or
// centred across (Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter), at the
// top, the bottom or the middle (Qt::AlignTop, Qt::AlignBottom,
// Qt::AlignVCenter).
void draw_outline_text(QPainter& painter, const QRectF& box, int flags, const QString& text, const QFont& font,
                       const QColor& color);

// Fills `text` with its baseline starting at `baseline`, as
// QPainter::drawText(baseline, text) draws it.
void draw_outline_text(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font,
                       const QColor& color);

}  // namespace halvane
