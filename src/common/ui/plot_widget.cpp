#include "common/ui/plot_export.h"
#include "common/ui/plot_widget.h"

#include <QFont>
#include <QPainter>

#include "common/ui/chart.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane {

const std::array<QColor, 5> PLOT_COLORS = {
    QColor(60, 110, 220), QColor(220, 90, 60),  QColor(60, 165, 90),
    QColor(160, 90, 200), QColor(200, 160, 40),
};

namespace {

// The widget's look on the shared chart painter, in pixels: fixed margins,
// ranges widened to 1-2-5 steps, a light grid at the ticks and no tick
// marks, and an unframed legend from two curves on, in a corner clear of
// the curves.
chart::Look widget_look(const QFont& font) {
    chart::Look look;
    look.tick_rule = chart::TickRule::Widened;
    look.layout = chart::FixedLayout{QMarginsF(66, 12, 14, 36), 7.0, 9.5};
    look.min_plot_size = 20.0;
    look.clip = false;
    look.font = font;
    look.math_text = false;
    look.tick_font_size = 10.0;
    look.label_font_size = 11.0;
    look.text_color = QColor(40, 45, 60);
    look.tick_label_color = QColor(70, 75, 90);
    look.tick_length = 0.0;
    look.x_tick_label_gap = 3.0;
    look.y_tick_label_gap = 6.0;
    look.frame_color = QColor(120, 125, 140);
    look.frame_width = 1.2;
    look.grid_color = QColor(225, 228, 235);
    look.cap = Qt::SquareCap;
    look.join = Qt::BevelJoin;
    look.legend.framed = false;
    look.legend.origin = QPointF(130, 12);
    look.legend.row_pitch = 15.0;
    look.legend.sample = 18.0;
    look.legend.text_gap = 6.0;
    look.legend.sample_width = 2.4;
    look.legend.min_entries = 2;
    look.legend.unlabelled = true;
    look.legend.clear_of_curves = true;
    return look;
}

std::string translated(const QString& text) {
    return text.isEmpty() ? std::string() : tr(text).toStdString();
}

}  // namespace

void paint_line_plot(QPainter& painter, const QSize& size, const LinePlot& plot) {
    paint_line_plot(painter, size, plot.xlabel, plot.ylabel, plot.series, plot.x_from_zero);
}

void paint_line_plot(QPainter& painter, const QSize& size, const QString& xlabel,
                     const QString& ylabel, const std::vector<PlotSeries>& series,
                     bool x_from_zero, const QString& prompt) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(255, 255, 255));

    chart::Axes ax;
    ax.look = widget_look(painter.font());
    const QRectF frame(QPointF(0, 0), QSizeF(size));
    const QRectF area = chart::plot_area(frame, ax);
    if (area.isEmpty()) return;

    if (series.empty()) {
        // Nothing else is drawn: the prompt has the whole widget.
        painter.setPen(QColor(150, 150, 160));
        paint_room_note(painter, frame.adjusted(6, 6, -6, -6),
                        tr(prompt.isNull() ? QStringLiteral("「計算実行」を押すとグラフが表示されます") : prompt));
        return;
    }
    // Without any x or any y value there is no range to show.
    const auto none = [&](auto values) {
        for (const auto& s : series) {
            if (!(s.*values).empty()) return false;
        }
        return true;
    };
    if (none(&PlotSeries::x) || none(&PlotSeries::y)) return;

    for (const auto& s : series) {
        chart::Series curve;
        curve.x = s.x;
        curve.y = s.y;
        curve.color = s.color;
        curve.line_width = 1.8;
        curve.label = translated(s.label);
        ax.plot(std::move(curve));
    }
    if (x_from_zero) ax.xmin = 0.0;
    ax.y_reaches_zero = true;
    ax.xlabel = translated(xlabel);
    ax.ylabel = translated(ylabel);
    ax.grid_major = true;
    ax.major_grid_width = 1.0;
    ax.major_grid_opacity = 1.0;
    ax.legend = true;
    ax.legend_font_size = 11.0;
    chart::paint_axes(painter, frame, ax);
}

PlotWidget::PlotWidget(const QString& xlabel_, const QString& ylabel_, QWidget* parent)
    : QWidget(parent), xlabel(xlabel_), ylabel(ylabel_) {
    install_plot_export(this, QStringLiteral("plot"));
    setMinimumHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
}

void PlotWidget::set_series(const std::vector<PlotSeriesInput>& input) {
    series.clear();
    for (size_t i = 0; i < input.size(); ++i) {
        const auto& s = input[i];
        series.push_back(
            {s.label, s.x, s.y, s.color ? *s.color : PLOT_COLORS[i % PLOT_COLORS.size()]});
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
        paint_line_plot(painter, size(), xlabel, ylabel, series, x_from_zero, prompt);
    } catch (...) {
        // Nothing may leave a paint event; the chart stays as far as painted.
    }
}

}  // namespace halvane
