#include "common/ui/plot_widget.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>

#include "common/ui/qt_tr.h"

namespace halvane {

const std::array<QColor, 5> PLOT_COLORS = {
    QColor(60, 110, 220), QColor(220, 90, 60), QColor(60, 165, 90), QColor(160, 90, 200),
    QColor(200, 160, 40),
};

namespace {

constexpr int MARGIN_LEFT = 66;
constexpr int MARGIN_RIGHT = 14;
constexpr int MARGIN_TOP = 12;
constexpr int MARGIN_BOTTOM = 36;

bool all_finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Range of one axis; `start` replaces the smallest value when given.
NiceRange axis_range(const std::vector<double>& values, std::optional<double> start,
                     bool include_zero) {
    if (!all_finite(values)) return {0.0, 1.0, 0.5};
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    double lo = start ? *start : *lo_it;
    if (include_zero) lo = std::min(0.0, lo);
    return nice_range(lo, *hi_it);
}

int tick_count(const NiceRange& r) {
    const double n = std::nearbyint((r.hi - r.lo) / r.step);
    return std::isfinite(n) ? static_cast<int>(std::clamp(n, 0.0, 1000.0)) : 0;
}

}  // namespace

void paint_line_plot(QPainter& painter, const QSize& size, const LinePlot& plot) {
    paint_line_plot(painter, size, plot.xlabel, plot.ylabel, plot.series, plot.x_from_zero);
}

void paint_line_plot(QPainter& painter, const QSize& size, const QString& xlabel,
                     const QString& ylabel, const std::vector<PlotSeries>& series, bool x_from_zero) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(255, 255, 255));

    const int w = size.width() - MARGIN_LEFT - MARGIN_RIGHT;
    const int h = size.height() - MARGIN_TOP - MARGIN_BOTTOM;
    if (w < 20 || h < 20) return;
    const QRectF area(MARGIN_LEFT, MARGIN_TOP, w, h);

    if (series.empty()) {
        painter.setPen(QColor(150, 150, 160));
        painter.drawText(area, Qt::AlignCenter, tr(QStringLiteral("「計算実行」を押すとグラフが表示されます")));
        return;
    }

    std::vector<double> xs, ys;
    for (const auto& s : series) {
        xs.insert(xs.end(), s.x.begin(), s.x.end());
        ys.insert(ys.end(), s.y.begin(), s.y.end());
    }
    if (xs.empty() || ys.empty()) return;
    const NiceRange xr = axis_range(xs, x_from_zero ? std::optional<double>(0.0) : std::nullopt, false);
    const NiceRange yr = axis_range(ys, std::nullopt, true);

    auto to_px = [&](double x, double y) {
        return QPointF(area.left() + (x - xr.lo) / (xr.hi - xr.lo) * area.width(),
                       area.bottom() - (y - yr.lo) / (yr.hi - yr.lo) * area.height());
    };

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QPen grid_pen(QColor(225, 228, 235), 1);
    const QPen tick_pen(QColor(70, 75, 90));

    const int nx = tick_count(xr);
    for (int i = 0; i <= nx; ++i) {
        const double xv = xr.lo + i * xr.step;
        const double px = to_px(xv, yr.lo).x();
        painter.setPen(grid_pen);
        painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        painter.setPen(tick_pen);
        painter.drawText(QRectF(px - 30, area.bottom() + 3, 60, 14), Qt::AlignHCenter | Qt::AlignTop,
                         PlotWidget::_fmt(xv, xr.step));
    }
    const int ny = tick_count(yr);
    for (int i = 0; i <= ny; ++i) {
        const double yv = yr.lo + i * yr.step;
        const double py = to_px(xr.lo, yv).y();
        painter.setPen(grid_pen);
        painter.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
        painter.setPen(tick_pen);
        painter.drawText(QRectF(2, py - 7, MARGIN_LEFT - 8, 14), Qt::AlignRight | Qt::AlignVCenter,
                         PlotWidget::_fmt(yv, yr.step));
    }

    painter.setPen(QPen(QColor(120, 125, 140), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);

    for (const auto& s : series) {
        if (s.x.size() < 2) continue;
        painter.setPen(QPen(s.color, 1.8));
        painter.setBrush(Qt::NoBrush);
        // A point with a non-finite coordinate breaks the line there.
        QPolygonF run;
        auto flush = [&] {
            if (run.size() >= 2) painter.drawPolyline(run);
            run.clear();
        };
        const size_t n = std::min(s.x.size(), s.y.size());
        for (size_t k = 0; k < n; ++k) {
            const QPointF p = to_px(s.x[k], s.y[k]);
            if (std::isfinite(p.x()) && std::isfinite(p.y())) {
                run.append(p);
            } else {
                flush();
            }
        }
        flush();
    }

    const QPen caption_pen(QColor(40, 45, 60));
    painter.setPen(caption_pen);
    font.setPixelSize(11);
    painter.setFont(font);
    if (!xlabel.isEmpty()) {
        painter.drawText(QRectF(area.left(), size.height() - 17, area.width(), 15), Qt::AlignCenter,
                         tr(xlabel));
    }
    if (!ylabel.isEmpty()) {
        painter.save();
        painter.translate(12, area.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-area.height() / 2, -12, area.height(), 14), Qt::AlignCenter,
                         tr(ylabel));
        painter.restore();
    }

    if (series.size() >= 2) {
        const double lx = area.right() - 130;
        double ly = area.top() + 6;
        for (const auto& s : series) {
            painter.setPen(QPen(s.color, 2.4));
            painter.drawLine(QPointF(lx, ly + 6), QPointF(lx + 18, ly + 6));
            painter.setPen(caption_pen);
            painter.drawText(QRectF(lx + 24, ly, 110, 13), Qt::AlignLeft | Qt::AlignVCenter, tr(s.label));
            ly += 15;
        }
    }
}

PlotWidget::PlotWidget(const QString& xlabel_, const QString& ylabel_, QWidget* parent)
    : QWidget(parent), xlabel(xlabel_), ylabel(ylabel_) {
    setMinimumHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
}

void PlotWidget::set_series(const std::vector<PlotSeriesInput>& input) {
    series.clear();
    for (size_t i = 0; i < input.size(); ++i) {
        const auto& s = input[i];
        series.push_back({s.label, s.x, s.y, s.color ? *s.color : PLOT_COLORS[i % PLOT_COLORS.size()]});
    }
    update();
}

void PlotWidget::clear() {
    series.clear();
    update();
}

void PlotWidget::paintEvent(QPaintEvent*) {
    try {
        QPainter painter(this);
        paint_line_plot(painter, size(), xlabel, ylabel, series, x_from_zero);
    } catch (...) {
        // Nothing may leave a paint event; the chart stays as far as painted.
    }
}

}  // namespace halvane
