#include "common/ui/side_legend.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

constexpr double GAP = 5.0;  // from the sample to the label, and after the label

}  // namespace

double SideLegend::column_width() const { return band.width() / std::max(columns, 1); }

QRectF SideLegend::row(int k) const {
    const int r = rows > 0 ? k % rows : 0, c = rows > 0 ? k / rows : 0;
    return QRectF(band.left() + c * column_width(), band.top() + r * pitch, column_width(), pitch);
}

QRectF SideLegend::label_room(int k) const {
    const QRectF r = row(k);
    return QRectF(r.left() + sample + GAP, r.top(), std::max(r.width() - sample - 2.0 * GAP, 0.0), r.height());
}

QRectF SideLegend::bounds() const {
    if (entries <= 0) return QRectF(band.topLeft(), QSizeF(0.0, 0.0));
    return QRectF(band.left(), band.top(), columns * column_width(), std::min(entries, rows) * pitch);
}

SideLegend side_legend(const QRectF& band, int entries, double pitch) {
    SideLegend legend;
    legend.band = band;
    legend.entries = std::max(entries, 0);
    legend.pitch = pitch;
    const int fit = pitch > 0.0 ? static_cast<int>(std::floor(band.height() / pitch)) : 0;
    legend.rows = std::max(1, std::min(fit, legend.entries));
    legend.columns = legend.entries > 0 ? (legend.entries + legend.rows - 1) / legend.rows : 0;
    if (legend.columns > 1) legend.sample = 12.0;
    return legend;
}

void paint_side_legend(QPainter& painter, const SideLegend& legend, const std::vector<LegendEntry>& entries,
                       const QColor& text) {
    const QFontMetricsF metrics(painter.font());
    for (int k = 0; k < std::min(legend.entries, static_cast<int>(entries.size())); ++k) {
        const QRectF row = legend.row(k), room = legend.label_room(k);
        const double y = row.center().y();
        painter.setPen(entries[k].pen);
        painter.drawLine(QPointF(row.left(), y), QPointF(row.left() + legend.sample, y));
        painter.setPen(text);
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(entries[k].label, Qt::ElideRight, room.width()));
    }
}

}  // namespace halvane
