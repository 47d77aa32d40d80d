// The legend of the hand-painted plots that keep a band beside their plot
// area for it: one row per curve (a line sample in the curve's pen and its
// label), down the band from its top, in as many columns side by side as
// the band's height needs, so that a long list stays inside the band. Laid
// out from its labels, an entry too wide for its room takes two rows.
#pragma once

#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QFont;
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
    // Laid out from the labels: the lines of each entry's label (one or
    // two, each within its room) and the row each entry starts on, counted
    // down the columns. Empty otherwise: entry k on row k, its label elided
    // when it is painted.
    std::vector<QStringList> lines;
    std::vector<int> first_row;

    double column_width() const;
    // The rows entry k takes (its lines), and the rows all entries take.
    int row_span(int k) const;
    int row_count() const;
    // The rows of entry k, and the room its label takes right of the sample.
    QRectF row(int k) const;
    QRectF label_room(int k) const;
    // The rectangle the rows take.
    QRectF bounds() const;
};

// `entries` rows `pitch` apart in `band`: one column when they fit its
// height, else as few columns as hold them (at least one row each).
SideLegend side_legend(const QRectF& band, int entries, double pitch);

// The same for these labels in `font`: a label wider than its room goes on
// two lines, broken where a line may break (between words, or between the
// characters of a script written without spaces); the second line is
// elided only when two cannot hold the label, and a label whose first line
// cannot break within its room is elided in one. An entry never runs from
// one column into the next; the columns are as few as hold all rows.
SideLegend side_legend(const QRectF& band, const QStringList& labels, const QFont& font, double pitch);

// Paints each entry in its rows: the line sample at the middle of its first
// row, then the label in `text` in its room (its lines, or elided to it).
void paint_side_legend(QPainter& painter, const SideLegend& legend, const std::vector<LegendEntry>& entries,
                       const QColor& text);

}  // namespace halvane
