// The one result plot of the span-loading method tabs: a small painted chart
// that shows the shape of a method's distributions, not their numbers.
//
// What it draws, in this order: the background, the graph-paper grid of the
// plot area (draw_plot_grid), its frame, the title centred above it; then
// either the placeholder "計算実行後に表示します" (no data) or the page: dashed
// vertical marker lines, a zero line, the curves (straight polylines in the
// data's order, all against one vertical scale that always includes zero, or
// on a base-10 logarithmic scale), legend texts in the curve colours in one
// row at fixed steps (or rows of a fixed number), the x-axis caption under the
// plot area and, where the look asks, the values of the upper and lower ends
// of the scale. A page
// may instead be a bar chart of a few coefficients, upwards and downwards
// from the middle line in two colours, each labelled with its value.
//
// The look (margins, legend step, line width, zero line, range values) is the
// method's; the data is the page that the method builds from its result on
// the worker thread. Texts are given in Japanese and painted through `tr`.
// Values that are not finite are left out of the scale and break the curve.
#pragma once

#include <QColor>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "wing/ui/analysis_window_helpers.h"

class QPainter;
class QSizeF;

namespace halvane::wing {

struct PlotCurve {
    std::vector<double> values;  // one per x value (pairs up to the shorter)
    std::string label;
    QColor color;
};

struct PlotBar {
    std::string label;
    double value = 0.0;
};

// One page of a result.
struct PlotData {
    std::vector<double> x;
    std::vector<PlotCurve> curves;
    std::string xlabel;
    std::string ylabel;
    bool log_scale = false;             // values <= 0 drawn at the smallest positive value
    std::vector<double> marker_lines;   // x of dashed vertical lines
    std::vector<PlotBar> bars;          // a bar chart instead of the curves when not empty
};

// Colours of the plots.
inline const QColor PLOT_BACKGROUND{0xfb, 0xfd, 0xff};
inline const QColor PLOT_FRAME{0xbc, 0xc7, 0xd1};
inline const QColor PLOT_TITLE{0x25, 0x38, 0x4d};
inline const QColor PLOT_CAPTION{0x40, 0x55, 0x6c};
inline const QColor PLOT_ZERO_LINE{0x9a, 0xa6, 0xb2};
inline const QColor PLOT_MARKER_LINE{0xc9, 0xd3, 0xdd};
inline const QColor PLOT_BAR_POSITIVE{0x3f, 0x7e, 0xdb};
inline const QColor PLOT_BAR_NEGATIVE{0xe0, 0x5a, 0x47};
inline const QColor PLOT_BAR_AXIS{0x7b, 0x87, 0x94};

struct PlotLook {
    double left = 62.0, top = 30.0;    // of the plot area in the widget
    double right = 26.0, bottom = 48.0;  // room right of and below it
    int minimum_height = 250;
    double title_top = 4.0;
    double legend_step = 130.0;
    int legend_columns = 0;     // legend texts to a row, rows 17 apart (0: one row)
    double curve_width = 2.1;
    bool zero_line = false;     // a line at zero over the grid
};

class SpanLoadingPlot : public QWidget, public ResultPlot {
    Q_OBJECT

public:
    SpanLoadingPlot(std::string kind, std::string title, PlotLook look = {}, QWidget* parent = nullptr);

    // Shows the page (null: the placeholder) and repaints.
    void set_data(std::shared_ptr<const PlotData> data);
    void clear_result() override { set_data(nullptr); }

    const std::string kind;
    const std::string title;
    const PlotLook look;
    std::shared_ptr<const PlotData> data;

    // The drawing on any painter of the given size.
    static void paint(QPainter& painter, const QSizeF& size, const std::string& title, const PlotLook& look,
                      const PlotData* data);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvane::wing
