#include "view3d/ui/outline_text.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace halvane {

namespace {

// The font at the resolution of the painter's device, as drawText would
// size it (a point size is device pixels only at a known resolution).
QFont device_font(const QPainter& painter, const QFont& font) {
    return painter.device() ? QFont(font, painter.device()) : font;
}

void fill_outline(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font,
                  const QColor& color) {
    QPainterPath outline;
    outline.addText(baseline, font, text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(outline, color);
    painter.restore();
}

}  // namespace

void draw_outline_text(QPainter& painter, const QRectF& box, int flags, const QString& text, const QFont& font,
                       const QColor& color) {
    const QFont shown = device_font(painter, font);
    const QFontMetricsF metrics(shown);
    // A line is its advance wide and its ascent and descent high, leading
    // left out, as drawText lays out a single line.
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.ascent() + metrics.descent();
    double left = box.left();
    if (flags & Qt::AlignRight) {
        left = box.right() - width;
    } else if (flags & Qt::AlignHCenter) {
        left = box.left() + 0.5 * (box.width() - width);
    }
    double top = box.top();
    if (flags & Qt::AlignBottom) {
        top = box.bottom() - height;
    } else if (flags & Qt::AlignVCenter) {
        top = box.top() + 0.5 * (box.height() - height);
    }
    fill_outline(painter, QPointF(left, top + metrics.ascent()), text, shown, color);
}

void draw_outline_text(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font,
                       const QColor& color) {
    fill_outline(painter, baseline, text, device_font(painter, font), color);
}

}  // namespace halvane
