#include "wing/ui/span_loading_plot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/plot_grid.h"
#include "common/ui/qt_tr.h"

namespace halvane::wing {

namespace {

// The least room between two legend texts of a row.
constexpr double LEGEND_GAP = 12.0;

QString text(const std::string& japanese) { return halvane::tr(QString::fromStdString(japanese)); }

QPen pen(const QColor& colour, double width = 1.0, Qt::PenStyle style = Qt::SolidLine) {
    QPen p(colour, width, style);
    return p;
}

struct Range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool empty() const { return lo > hi; }
};

void draw_bars(QPainter& painter, const QRectF& plot, const std::vector<PlotBar>& bars) {
    double largest = 1e-12;
    for (const PlotBar& bar : bars) {
        if (std::isfinite(bar.value)) largest = std::max(largest, std::abs(bar.value));
    }
    const double zero = plot.top() + plot.height() / 2.0;
    const double step = plot.width() / static_cast<double>(bars.size() + 1);
    for (size_t i = 0; i < bars.size(); ++i) {
        const double value = bars[i].value;
        const double x = plot.left() + (static_cast<double>(i) + 0.8) * step;
        const double h = std::isfinite(value) ? value / largest * plot.height() * 0.4 : 0.0;
        const QRectF bar(x, h >= 0.0 ? zero - h : zero, 0.55 * step, std::abs(h));
        painter.fillRect(bar, value >= 0.0 ? PLOT_BAR_POSITIVE : PLOT_BAR_NEGATIVE);
        painter.setPen(pen(PLOT_TITLE));
        painter.drawText(QRectF(x - 12.0, plot.bottom() + 5.0, step, 20.0), Qt::AlignCenter, text(bars[i].label));
        const double label_top = h >= 0.0 ? zero - h - 22.0 : zero + std::abs(h);
        painter.drawText(QRectF(x - 22.0, label_top, step + 20.0, 20.0), Qt::AlignCenter,
                         QString::fromStdString(format_real(value, 5)));
    }
    painter.setPen(pen(PLOT_BAR_AXIS));
    painter.drawLine(QPointF(plot.left(), zero), QPointF(plot.right(), zero));
}

}  // namespace

SpanLoadingPlot::SpanLoadingPlot(std::string kind_, std::string title_, PlotLook look_, QWidget* parent)
    : QWidget(parent), kind(std::move(kind_)), title(std::move(title_)), look(look_) {
    install_plot_export(this, QStringLiteral("span_loading"));
    setMinimumHeight(look.minimum_height);
}

void SpanLoadingPlot::set_data(std::shared_ptr<const PlotData> page) {
    data = std::move(page);
    update();
}

void SpanLoadingPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QSizeF(width(), height()), title, look, data.get());
}

void SpanLoadingPlot::paint(QPainter& painter, const QSizeF& size, const std::string& title, const PlotLook& look,
                            const PlotData* data) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(QPointF(0.0, 0.0), size), PLOT_BACKGROUND);
    QRectF plot(look.left, look.top, std::max(size.width() - look.left - look.right, 40.0),
                std::max(size.height() - look.top - look.bottom, 40.0));
    // The frame, its grid and the title, once the area is settled.
    const auto draw_frame = [&] {
        draw_plot_grid(painter, plot);
        painter.setPen(pen(PLOT_FRAME));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plot);
        painter.setPen(pen(PLOT_TITLE));
        painter.drawText(QRectF(0.0, look.title_top, size.width(), 20.0), Qt::AlignCenter, text(title));
    };
    if (!data) {
        draw_frame();
        painter.drawText(plot, Qt::AlignCenter, text("計算実行後に表示します"));
        painter.restore();
        return;
    }
    if (!data->bars.empty()) {
        draw_frame();
        draw_bars(painter, plot, data->bars);
        painter.restore();
        return;
    }

    // The values as drawn: on a log scale every value at or below zero sits
    // at the smallest positive one.
    std::vector<std::vector<double>> curves;
    curves.reserve(data->curves.size());
    double floor = std::numeric_limits<double>::infinity();
    if (data->log_scale) {
        for (const PlotCurve& c : data->curves) {
            for (double v : c.values) {
                if (v > 0.0 && std::isfinite(v)) floor = std::min(floor, v);
            }
        }
        if (!std::isfinite(floor)) floor = 1e-12;
    }
    Range y;
    for (const PlotCurve& c : data->curves) {
        std::vector<double> values = c.values;
        if (data->log_scale) {
            for (double& v : values) v = std::isnan(v) ? v : std::log10(std::max(v, floor));
        }
        for (double v : values) y.add(v);
        curves.push_back(std::move(values));
    }
    if (y.empty()) y.lo = y.hi = 0.0;
    if (!data->log_scale) {
        y.lo = std::min(y.lo, 0.0);
        y.hi = std::max(y.hi, 0.0);
    }
    const double pad = std::max((y.hi - y.lo) * 0.08, 1e-9);
    y.lo -= pad;
    y.hi += pad;
    Range x;
    for (double v : data->x) x.add(v);
    if (x.empty()) x.lo = x.hi = 0.0;
    if (std::abs(x.hi - x.lo) < 1e-12) x.hi = x.lo + 1.0;
    AxesLook axes_look;
    axes_look.text = PLOT_CAPTION;
    axes_look.tick = PLOT_FRAME;
    const auto axes_over = [&](const QRectF& area) {
        PlotAxes made = plot_axes(area, painter.font(), x.lo, x.hi, y.lo, y.hi);
        if (data->log_scale) {
            // The ticks are powers of ten: labelled with the values they stand for.
            for (size_t i = 0; i < made.y.values.size(); ++i)
                made.y.labels[i] = QString::fromStdString(format_g(std::pow(10.0, made.y.values[i]), 3));
        }
        return made;
    };
    PlotAxes axes = axes_over(plot);
    // Room left of the area for the y labels and the turned y title, as
    // draw_axes sets them (the tick, 2 px, the widest label, 3 px, the title):
    // wider labels ("0.0001" on a log scale) move the area's left edge over
    // rather than pass under the title. The ticks depend on the height alone.
    const QFontMetricsF axis_metrics(painter.font());
    double widest = 0.0;
    for (const QString& label : axes.y.labels) widest = std::max(widest, axis_metrics.horizontalAdvance(label));
    const double room = axes_look.tick_length + 2.0 + widest + 3.0 +
                        (data->ylabel.empty() ? 0.0 : axis_metrics.height() + 2.0);
    if (room > plot.left() && plot.right() - room >= 40.0) {
        plot.setLeft(std::ceil(room));
        axes = axes_over(plot);
    }
    draw_frame();
    draw_axes(painter, axes, text(data->xlabel), text(data->ylabel), axes_look);
    auto px = [&](double v) { return axes.px(v); };
    auto py = [&](double v) { return axes.py(v); };

    painter.setPen(pen(PLOT_MARKER_LINE, 1.0, Qt::DashLine));
    for (double at : data->marker_lines) {
        if (std::isfinite(at)) painter.drawLine(QPointF(px(at), plot.top()), QPointF(px(at), plot.bottom()));
    }
    if (look.zero_line && !data->log_scale) {
        const double z = py(0.0);
        if (z >= plot.top() && z <= plot.bottom()) {
            painter.setPen(pen(PLOT_ZERO_LINE));
            painter.drawLine(QPointF(plot.left(), z), QPointF(plot.right(), z));
        }
    }
    // Each legend text stands at its column's place, or further right where
    // the text before it in the row (a longer English label) would run into it.
    const QFontMetricsF metrics(painter.font());
    std::vector<double> row_end;
    for (size_t i = 0; i < curves.size(); ++i) {
        const PlotCurve& curve = data->curves[i];
        QPainterPath path;
        bool open = false;
        const size_t n = std::min(data->x.size(), curves[i].size());
        for (size_t k = 0; k < n; ++k) {
            const double xv = data->x[k], yv = curves[i][k];
            if (!std::isfinite(xv) || !std::isfinite(yv)) {
                open = false;
                continue;
            }
            const QPointF point(px(xv), py(yv));
            if (open) {
                path.lineTo(point);
            } else {
                path.moveTo(point);
                open = true;
            }
        }
        painter.setPen(pen(curve.color, look.curve_width));
        painter.drawPath(path);
        painter.setPen(pen(curve.color));
        const size_t column = look.legend_columns > 0 ? i % static_cast<size_t>(look.legend_columns) : i;
        const size_t row = look.legend_columns > 0 ? i / static_cast<size_t>(look.legend_columns) : 0;
        if (row_end.size() <= row) row_end.resize(row + 1, 0.0);
        const QString label = text(curve.label);
        const double at = std::trunc(std::max(plot.left() + 8.0 + static_cast<double>(column) * look.legend_step,
                                              column == 0 ? 0.0 : row_end[row] + LEGEND_GAP));
        painter.drawText(QPointF(at, std::trunc(plot.top() + 18.0 + static_cast<double>(row) * 17.0)), label);
        row_end[row] = at + metrics.horizontalAdvance(label);
    }
    painter.restore();
}

}  // namespace halvane::wing
