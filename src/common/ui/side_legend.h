// The legend of the hand-painted plots that keep a band beside their plot
// area for it: one row per curve (a line sample in the curve's pen and its
// label), down the band from its top, in as many columns side by side as
// the band's height needs, so that a long list stays inside the band.
#pragma once

#include <QPen>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace halvane {

struct LegendEntry {
    QPen pen;
    QString label;  // shown as given (callers pass it translated)
};

struct SideLegend {
    QRectF band;
    int entries = 0;
    int rows = 0;     // in each column; the last may hold fewer
    int columns = 0;
    double pitch = 0.0;
    double sample = 20.0;  // the line sample's length: shorter in several columns

    double column_width() const;
    // The row of entry k, and the room its label takes right of the sample.
    QRectF row(int k) const;
    QRectF label_room(int k) const;
    // The rectangle the rows take.
    QRectF bounds() const;
};

// `entries` rows `pitch` apart in `band`: one column when they fit its
// height, else as few columns as hold them (at least one row each).
SideLegend side_legend(const QRectF& band, int entries, double pitch);

// Paints each entry in its row: the line sample at the row's middle, then
// the label in `text` in its room (elided to it).
void paint_side_legend(QPainter& painter, const SideLegend& legend, const std::vector<LegendEntry>& entries,
                       const QColor& text);

}  // namespace halvane
