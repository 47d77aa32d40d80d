#include "common/ui/plot_axes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "common/number_text.h"

namespace halvane {

namespace {

constexpr int MANTISSAS[] = {1, 2, 5};
constexpr int MAX_TICKS = 1000;

// A step of MANTISSAS[m] * 10^e; kept as integers so that tick values are
// computed from whole numbers, not accumulated.
struct Step {
    int m = 0;
    int e = 0;

    double value() const { return MANTISSAS[m] * std::pow(10.0, e); }
    // k steps, divided by a power of ten rather than multiplied by its
    // inexact inverse, so that 3 * 0.1 reads as 0.3.
    double times(double k) const {
        return e >= 0 ? k * MANTISSAS[m] * std::pow(10.0, e) : k * MANTISSAS[m] / std::pow(10.0, -e);
    }
    Step larger() const { return m == 2 ? Step{0, e + 1} : Step{m + 1, e}; }
};

// The smallest step of 1, 2 or 5 times a power of ten that reaches `raw`.
Step step_reaching(double raw) {
    Step s{0, static_cast<int>(std::floor(std::log10(raw)))};
    while (s.value() < raw * (1.0 - 1e-12)) s = s.larger();
    return s;
}

struct Candidate {
    double lo, hi;
    std::vector<double> values;
};

Candidate ticks_for(double lo, double hi, const Step& s, RangeRule range) {
    const double step = s.value();
    double first = std::ceil(lo / step - 1e-9);
    double last = std::floor(hi / step + 1e-9);
    Candidate c{lo, hi, {}};
    if (range == RangeRule::Widened) {
        first = std::floor(lo / step + 1e-9);
        last = std::ceil(hi / step - 1e-9);
        c.lo = s.times(first);
        c.hi = s.times(last);
    }
    if (!(last - first < MAX_TICKS)) return c;
    for (double k = first; k <= last; k += 1.0) c.values.push_back(k == 0.0 ? 0.0 : s.times(k));
    return c;
}

}  // namespace

double AxisTicks::to_pixel(double v, double start, double end) const {
    return start + (v - lo) / (hi - lo) * (end - start);
}

QString tick_text(double v, double step, double magnitude) {
    if (!std::isfinite(v)) return QString();
    if (std::fabs(v) < std::fabs(step) * 1e-6) return QStringLiteral("0");
    const double step_decade = std::floor(std::log10(step) + 1e-9);
    if (magnitude >= 1e6 || magnitude < 1e-3) {
        const int digits = std::max(0, static_cast<int>(std::floor(std::log10(std::fabs(v)) + 1e-9) - step_decade));
        return QString::fromStdString(cformat("%.*e", digits, v));
    }
    return QString::fromStdString(cformat("%.*f", std::max(0, static_cast<int>(-step_decade)), v));
}

AxisTicks axis_ticks(double lo, double hi, double length, const std::function<double(const QString&)>& extent,
                     RangeRule range, double gap) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0;
        hi = 1.0;
    }
    if (hi < lo) std::swap(lo, hi);
    // Ends so far apart that their span overflows are drawn as the largest
    // span that does not.
    constexpr double LARGEST = 4e307;
    lo = std::max(lo, -LARGEST);
    hi = std::min(hi, LARGEST);
    // A span lost in the rounding of its values (or below what a step can
    // resolve) is no span.
    constexpr double SMALLEST = 1e-290;
    if (hi - lo <= 1e-12 * std::max(std::fabs(lo), std::fabs(hi)) || hi - lo < SMALLEST) {
        const double open = std::fabs(lo) > SMALLEST ? std::fabs(lo) * 0.1 : 1.0;
        lo -= open;
        hi += open;
    }
    length = std::max(length, 1.0);

    AxisTicks out;
    const auto labelled = [&](const Step& s, const Candidate& c) {
        AxisTicks t;
        t.lo = c.lo;
        t.hi = c.hi;
        t.step = s.value();
        t.values = c.values;
        const double magnitude = std::max(std::fabs(c.lo), std::fabs(c.hi));
        for (double v : t.values) t.labels.push_back(tick_text(v, t.step, magnitude));
        return t;
    };
    const auto fits = [&](const AxisTicks& t) {
        const double pitch = t.step / (t.hi - t.lo) * length;
        for (size_t i = 1; i < t.labels.size(); ++i) {
            if ((extent(t.labels[i - 1]) + extent(t.labels[i])) / 2.0 + gap > pitch) return false;
        }
        return true;
    };

    // From at most ten steps across the span to coarser ones: the first whose
    // labels fit, else the coarsest that still gives three ticks.
    Step s = step_reaching((hi - lo) / 10.0);
    bool have = false;
    for (int tries = 0; tries < 12; ++tries, s = s.larger()) {
        const Candidate c = ticks_for(lo, hi, s, range);
        if (c.values.size() < 3) break;
        out = labelled(s, c);
        have = true;
        if (fits(out)) return out;
    }
    if (have) return out;
    // Spans so short that even the finest step above gives fewer than three
    // ticks: go finer until three appear.
    s = step_reaching((hi - lo) / 10.0);
    for (int tries = 0; tries < 12; ++tries) {
        s = s.m == 0 ? Step{2, s.e - 1} : Step{s.m - 1, s.e};
        const Candidate c = ticks_for(lo, hi, s, range);
        if (c.values.size() >= 3) return labelled(s, c);
    }
    return labelled(s, ticks_for(lo, hi, s, range));
}

double PlotAxes::px(double xv) const { return x.to_pixel(xv, area.left(), area.right()); }

double PlotAxes::py(double yv) const {
    return y_down ? y.to_pixel(yv, area.top(), area.bottom()) : y.to_pixel(yv, area.bottom(), area.top());
}

QPointF PlotAxes::to_pixel(double xv, double yv) const { return {px(xv), py(yv)}; }

PlotAxes plot_axes(const QRectF& area, const QFont& font, double x_lo, double x_hi, double y_lo, double y_hi,
                   RangeRule x_range, RangeRule y_range) {
    const QFontMetricsF metrics(font);
    PlotAxes axes;
    axes.area = area;
    axes.x = axis_ticks(x_lo, x_hi, area.width(), [&](const QString& s) { return metrics.horizontalAdvance(s); },
                        x_range);
    axes.y = axis_ticks(y_lo, y_hi, area.height(), [&](const QString&) { return metrics.height(); }, y_range, 4.0);
    return axes;
}

void draw_axes(QPainter& painter, const PlotAxes& axes, const QString& x_title, const QString& y_title,
               const AxesLook& look) {
    painter.save();
    const QFontMetricsF metrics(painter.font());
    const QRectF& a = axes.area;
    const double text_height = metrics.height();

    if (look.grid.alpha() > 0) {
        painter.setPen(QPen(look.grid, 1));
        for (double v : axes.x.values) painter.drawLine(QPointF(axes.px(v), a.top()), QPointF(axes.px(v), a.bottom()));
        for (double v : axes.y.values) painter.drawLine(QPointF(a.left(), axes.py(v)), QPointF(a.right(), axes.py(v)));
    }
    painter.setPen(QPen(look.tick, 1));
    for (double v : axes.x.values) {
        painter.drawLine(QPointF(axes.px(v), a.bottom()), QPointF(axes.px(v), a.bottom() + look.tick_length));
    }
    for (double v : axes.y.values) {
        painter.drawLine(QPointF(a.left() - look.tick_length, axes.py(v)), QPointF(a.left(), axes.py(v)));
    }

    painter.setPen(look.text);
    const double label_top = a.bottom() + look.tick_length + 1.0;
    for (size_t i = 0; i < axes.x.values.size(); ++i) {
        const double x = axes.px(axes.x.values[i]);
        painter.drawText(QRectF(x - 60.0, label_top, 120.0, text_height), Qt::AlignHCenter | Qt::AlignTop,
                         axes.x.labels[i]);
    }
    double widest = 0.0;
    const double label_right = a.left() - look.tick_length - 2.0;
    for (size_t i = 0; i < axes.y.values.size(); ++i) {
        const double y = axes.py(axes.y.values[i]);
        widest = std::max(widest, metrics.horizontalAdvance(axes.y.labels[i]));
        painter.drawText(QRectF(label_right - 120.0, y - text_height / 2.0, 120.0, text_height),
                         Qt::AlignRight | Qt::AlignVCenter, axes.y.labels[i]);
    }

    if (!x_title.isEmpty()) {
        painter.drawText(QRectF(a.left() - 40.0, label_top + text_height, a.width() + 80.0, text_height + 2.0),
                         Qt::AlignHCenter | Qt::AlignTop, x_title);
    }
    if (!y_title.isEmpty()) {
        // Centred on the axis, left of the labels, kept on the surface.
        const double centre = std::max(label_right - widest - 3.0 - text_height / 2.0, text_height / 2.0 + 1.0);
        painter.translate(centre, a.center().y());
        painter.rotate(-90.0);
        painter.drawText(QRectF(-a.height() / 2.0 - 40.0, -text_height / 2.0, a.height() + 80.0, text_height),
                         Qt::AlignCenter, y_title);
    }
    painter.restore();
}

}  // namespace halvane
