#include "structure/ui/structure_plot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::structure {

namespace {

const QColor BACKGROUND("#fbfcff");
const QColor GRID("#c9d2df");
const QColor AXIS("#425466");

int pixel(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

const char* const StructurePlot::COLORS[10] = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd",
                                               "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79"};

StructurePlot::StructurePlot(ResultField field, const QString& title, const QString& unit, QWidget* parent)
    : QWidget(parent), field_(field), title_(title), unit_(unit) {
    install_plot_export(this, QStringLiteral("structure"));
    setMinimumSize(430, 260);
}

void StructurePlot::set_cases(std::vector<StructuralCase> cases) {
    cases_ = std::move(cases);
    update();
}

QRect StructurePlot::plot_area(const QSize& size) { return QRect(QPoint(0, 0), size).adjusted(68, 38, -185, -42); }

int StructurePlot::grid_columns(const QRect& area) {
    const double n = area.width() / std::max(area.height() / 5.0, 1.0);
    return std::max(4, static_cast<int>(std::nearbyint(n)));  // halves to even
}

void StructurePlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), BACKGROUND);
    const QRect area = plot_area(size());
    const int left = area.left(), top = area.top(), right = area.right(), bottom = area.bottom();
    const double aw = area.width(), ah = area.height();

    p.setPen(QPen(GRID, 1));
    for (int i = 0; i <= 5; ++i) {
        const int y = pixel(top + ah * i / 5.0);
        p.drawLine(left, y, right, y);
    }
    const int columns = grid_columns(area);
    for (int i = 0; i <= columns; ++i) {
        const int x = pixel(left + aw * i / columns);
        p.drawLine(x, top, x, bottom);
    }
    const QPen axis(AXIS, 1.5);
    p.setPen(axis);
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());
    p.drawText(10, 20, halvane::tr(title_));
    const QString x_title = halvane::tr(QStringLiteral("翼幅方向 y [m]"));
    const QString y_title = halvane::tr(unit_);

    if (cases_.empty()) {
        paint_room_note(p, area, halvane::tr(QStringLiteral("LLT荷重を選び「構造計算」を押してください")));
        return;
    }

    const double inf = std::numeric_limits<double>::infinity();
    double x_min = inf, x_max = -inf, y_min = inf, y_max = -inf;
    for (const StructuralCase& c : cases_) {
        const Eigen::VectorXd& y = c.result.y;
        const Eigen::VectorXd& v = c.result.*field_;
        if (y.size() > 0) {
            x_min = std::min(x_min, y.minCoeff());
            x_max = std::max(x_max, y.maxCoeff());
        }
        for (double value : v)
            if (std::isfinite(value)) {
                y_min = std::min(y_min, value);
                y_max = std::max(y_max, value);
            }
    }
    if (!(x_min <= x_max)) x_min = x_max = 0.0;
    if (!(y_min <= y_max)) y_min = y_max = 0.0;
    if (field_ == &StructureResult::bending_moment || field_ == &StructureResult::shear) y_min = std::min(0.0, y_min);
    const PlotAxes axes = plot_axes(area, p.font(), x_min, x_max, y_min, y_max);
    draw_axes(p, axes, x_title, y_title);

    std::vector<LegendEntry> entries;
    for (size_t k = 0; k < cases_.size(); ++k) {
        const StructuralCase& c = cases_[k];
        const QPen pen(QColor(COLORS[k % 10]), 2.0);
        p.setPen(pen);
        const Eigen::VectorXd& y = c.result.y;
        const Eigen::VectorXd& v = c.result.*field_;
        // A station without a finite value breaks the line.
        bool have_previous = false;
        QPoint previous;
        for (Eigen::Index j = 0; j < std::min(y.size(), v.size()); ++j) {
            if (!std::isfinite(y[j]) || !std::isfinite(v[j])) {
                have_previous = false;
                continue;
            }
            const QPoint point(pixel(axes.px(y[j])), pixel(axes.py(v[j])));
            if (have_previous) p.drawLine(previous, point);
            previous = point;
            have_previous = true;
        }
        entries.push_back({pen, halvane::tr(QString::fromStdString(c.label))});
    }
    paint_side_legend(p, legend(), entries, AXIS);
}

SideLegend StructurePlot::legend() const {
    const QRect area = plot_area(size());
    const double left = area.right() + 10.0, top = area.top() + 4.0;
    const QRectF band(left, top, std::max(width() - 4.0 - left, 0.0), std::max(height() - 4.0 - top, 0.0));
    // A long case name goes on a second line rather than losing its end.
    QStringList labels;
    for (const StructuralCase& c : cases_) labels << halvane::tr(QString::fromStdString(c.label));
    return side_legend(band, labels, font(), std::max(17.0, QFontMetricsF(font()).height()));
}

}  // namespace halvane::structure
