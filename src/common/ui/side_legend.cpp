#include "common/ui/side_legend.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

constexpr double GAP = 5.0;  // from the sample to the label, and after the label

double label_width(const QRectF& band, int columns, double sample) {
    return std::max(band.width() / std::max(columns, 1) - sample - 2.0 * GAP, 0.0);
}

// `text` in lines no wider than `width`: itself when it fits; else its first
// line as the text's own line breaking gives it and the rest, elided to the
// width; elided in one line when its first break leaves a line too wide.
QStringList wrapped(const QString& text, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    const int end = line.textStart() + line.textLength();
    layout.endLayout();
    const QString first = text.left(end).trimmed(), rest = text.mid(end).trimmed();
    if (first.isEmpty() || rest.isEmpty() || metrics.horizontalAdvance(first) > width)
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    return {first, metrics.elidedText(rest, Qt::ElideRight, width)};
}

}  // namespace

double SideLegend::column_width() const { return band.width() / std::max(columns, 1); }

int SideLegend::row_span(int k) const {
    return k >= 0 && k < static_cast<int>(lines.size()) ? std::max(static_cast<int>(lines[k].size()), 1) : 1;
}

int SideLegend::row_count() const {
    if (entries <= 0) return 0;
    if (first_row.empty()) return entries;
    return first_row.back() + row_span(entries - 1);
}

QRectF SideLegend::row(int k) const {
    const int at = k >= 0 && k < static_cast<int>(first_row.size()) ? first_row[k] : k;
    const int r = rows > 0 ? at % rows : 0, c = rows > 0 ? at / rows : 0;
    return QRectF(band.left() + c * column_width(), band.top() + r * pitch, column_width(), pitch * row_span(k));
}

QRectF SideLegend::label_room(int k) const {
    const QRectF r = row(k);
    return QRectF(r.left() + sample + GAP, r.top(), std::max(r.width() - sample - 2.0 * GAP, 0.0), r.height());
}

QRectF SideLegend::bounds() const {
    if (entries <= 0) return QRectF(band.topLeft(), QSizeF(0.0, 0.0));
    return QRectF(band.left(), band.top(), columns * column_width(), std::min(row_count(), rows) * pitch);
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

SideLegend side_legend(const QRectF& band, const QStringList& labels, const QFont& font, double pitch) {
    const int n = static_cast<int>(labels.size());
    const int fit = pitch > 0.0 ? static_cast<int>(std::floor(band.height() / pitch)) : 0;
    SideLegend legend = side_legend(band, n, pitch);
    // Fewer columns first; each try lays the labels out at its own width.
    for (int columns = 1; columns <= std::max(n, 1); ++columns) {
        const double sample = columns > 1 ? 12.0 : 20.0;
        const double width = label_width(band, columns, sample);
        const int rows = std::max(fit, 1);
        std::vector<QStringList> lines;
        std::vector<int> first_row;
        int next = 0;
        for (const QString& label : labels) {
            QStringList l = wrapped(label, font, width);
            if (static_cast<int>(l.size()) > rows) l = {QFontMetricsF(font).elidedText(label, Qt::ElideRight, width)};
            const int span = static_cast<int>(l.size());
            if (next % rows + span > rows) next += rows - next % rows;  // starts the next column
            first_row.push_back(next);
            next += span;
            lines.push_back(std::move(l));
        }
        const int used = n > 0 ? (next + rows - 1) / rows : 0;
        if (used > columns && columns < n) continue;
        legend.columns = used;
        legend.rows = used > 1 ? rows : std::max(1, std::min(fit, next));
        legend.sample = sample;
        legend.lines = std::move(lines);
        legend.first_row = std::move(first_row);
        break;
    }
    return legend;
}

void paint_side_legend(QPainter& painter, const SideLegend& legend, const std::vector<LegendEntry>& entries,
                       const QColor& text) {
    const QFontMetricsF metrics(painter.font());
    for (int k = 0; k < std::min(legend.entries, static_cast<int>(entries.size())); ++k) {
        const QRectF row = legend.row(k), room = legend.label_room(k);
        const double y = row.top() + legend.pitch / 2.0;
        painter.setPen(entries[k].pen);
        painter.drawLine(QPointF(row.left(), y), QPointF(row.left() + legend.sample, y));
        painter.setPen(text);
        const QStringList lines = k < static_cast<int>(legend.lines.size())
                                      ? legend.lines[k]
                                      : QStringList{metrics.elidedText(entries[k].label, Qt::ElideRight, room.width())};
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            painter.drawText(QRectF(room.left(), room.top() + i * legend.pitch, room.width(), legend.pitch),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
}

}  // namespace halvane
