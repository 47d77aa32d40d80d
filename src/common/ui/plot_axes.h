// The axes of the hand-painted plots: one tick routine and one painter of tick
// labels and axis titles, shared by every plot widget so that all of them read
// alike.
//
// `axis_ticks` chooses the ticks of one axis: steps of 1, 2 or 5 times a power
// of ten, at least three ticks, and the finest such step whose labels do not
// overlap at the axis's length on screen. `draw_axes` paints the tick marks,
// the labels (x below the plot area, y right-aligned left of it) and the two
// axis titles (x centred below the labels, y turned a quarter left of them).
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QFontMetricsF;
class QPainter;

namespace halvane {

// The ticks of one axis and the range the axis shows.
struct AxisTicks {
    double lo = 0.0, hi = 1.0;  // the range mapped onto the axis (lo < hi)
    double step = 0.5;
    std::vector<double> values;  // ascending, inside [lo, hi]
    std::vector<QString> labels;  // one per value

    // The position of `v` along an axis from `start` (at lo) to `end` (at hi),
    // in pixels; either order of start and end.
    double to_pixel(double v, double start, double end) const;
};

enum class RangeRule {
    Given,    // the range as given; ticks at the step's multiples inside it
    Widened,  // the range grown to whole steps; ticks from end to end
};

// Ticks of [lo, hi] (either order) on an axis of `length` pixels. `extent`
// gives the room a label takes along the axis (its width on an x axis, its
// height on a y axis); neighbouring labels keep `gap` pixels apart when any
// step of at least three ticks allows it. Non-finite ends show 0 to 1; an
// empty span is opened around its value (by a tenth of it, or by 1 at zero).
AxisTicks axis_ticks(double lo, double hi, double length, const std::function<double(const QString&)>& extent,
                     RangeRule range = RangeRule::Given, double gap = 8.0);

// The label of tick value `v` on an axis of the given step whose largest
// magnitude is `magnitude`: fixed-point with the digits the step needs, or
// exponent form ("1.5e+06", "2e-05") for magnitudes from 1e6 up and below
// 1e-3; "0" for a value within a rounding error of zero.
QString tick_text(double v, double step, double magnitude);

// The axes of one plot area in data units.
struct PlotAxes {
    QRectF area;
    AxisTicks x, y;
    bool y_down = false;  // y grows downward (lo at the top)

    QPointF to_pixel(double xv, double yv) const;
    double px(double xv) const;
    double py(double yv) const;
};

// Ticks of both axes of `area` for the given data ranges, with labels
// measured in `font`.
PlotAxes plot_axes(const QRectF& area, const QFont& font, double x_lo, double x_hi, double y_lo, double y_hi,
                   RangeRule x_range = RangeRule::Given, RangeRule y_range = RangeRule::Given);

struct AxesLook {
    QColor text = QColor(66, 84, 102);     // labels and titles
    QColor tick = QColor(66, 84, 102);     // tick marks
    QColor grid = QColor(0, 0, 0, 0);      // grid lines at the ticks; transparent: none
    double tick_length = 4.0;
};

// Paints the tick marks, tick labels, axis titles and (with a grid colour) grid
// lines of `axes` in the painter's current font. Titles are shown as given
// (callers pass them translated).
void draw_axes(QPainter& painter, const PlotAxes& axes, const QString& x_title, const QString& y_title,
               const AxesLook& look = {});

}  // namespace halvane
