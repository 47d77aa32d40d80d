// A widget for one line chart: light grid at the tick values, tick labels,
// frame, one polyline per series, the two axis captions and, with more than
// one series, a legend. Captions and legend labels are given in Japanese and
// shown through `tr` at paint time. The painting itself is a free function
// so that it can draw on any QPainter (a widget or an image); it goes
// through the shared chart painter (chart.h) with the widget's own look.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/plot_scale.h"

class QFont;
class QPainter;
class QSize;

namespace halvane {

// Default series colours, used in turn by position.
extern const std::array<QColor, 5> PLOT_COLORS;

// One stored curve; x and y may differ in length (the curve pairs values up
// to the shorter one).
struct PlotSeries {
    QString label;
    std::vector<double> x;
    std::vector<double> y;
    QColor color;
};

// A curve as callers hand it over; without a colour it takes
// PLOT_COLORS[position mod 5].
struct PlotSeriesInput {
    QString label;
    std::vector<double> x;
    std::vector<double> y;
    std::optional<QColor> color;
};

// What one chart shows.
struct LinePlot {
    QString xlabel;
    QString ylabel;
    std::vector<PlotSeries> series;
    bool x_from_zero = true;
};

// Paints `plot` on a surface of the given size with the painter's current
// font as the base font (the widget's font on a widget). Non-finite values
// never break the painting: an axis with one falls back to 0..1, and curves
// are broken at such points.
void paint_line_plot(QPainter& painter, const QSize& size, const LinePlot& plot);
// Without series only `prompt` is drawn (null: 「計算実行」を押すとグラフが表示されます).
void paint_line_plot(QPainter& painter, const QSize& size, const QString& xlabel,
                     const QString& ylabel, const std::vector<PlotSeries>& series, bool x_from_zero,
                     const QString& prompt = QString());

class PlotWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlotWidget(const QString& xlabel = QString(), const QString& ylabel = QString(),
                        QWidget* parent = nullptr);

    QString xlabel;
    QString ylabel;
    std::vector<PlotSeries> series;
    bool x_from_zero = true;
    // What the empty chart says, in Japanese (translated as it is painted);
    // null for 「計算実行」を押すとグラフが表示されます. A window whose run
    // button reads otherwise names that button here.
    QString prompt;

    // Replaces the curves and repaints; an empty list brings back the
    // empty-chart prompt.
    void set_series(const std::vector<PlotSeriesInput>& series);
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvane
