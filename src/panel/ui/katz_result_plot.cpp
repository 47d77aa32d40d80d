#include "panel/ui/katz_result_plot.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::panel_ui {

KatzResultPlot::KatzResultPlot(QWidget* parent) : QWidget(parent) { install_plot_export(this, QStringLiteral("katz")); setMinimumHeight(230); }

void KatzResultPlot::set_result(KatzResultPtr result) {
    result_ = std::move(result);
    update();
}

const CpScatterStyle& KatzResultPlot::style() {
    static const CpScatterStyle style{
        1.0, 99.5, -6.0, 1.6, 320, {COLORS[0], COLORS[1], COLORS[2], COLORS[3], COLORS[4], COLORS[5], COLORS[6]},
        6.0, 15.0, 13.0, "#c6ced6"};
    return style;
}

void KatzResultPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), QColor("#fbfdff"));
    const double W = width(), H = height();
    const double h = std::max(0.5 * W, 80.0);
    draw_pressure(painter, QRectF(48.0, 26.0, h - 66.0, std::max(H - 66.0, 60.0)));
    draw_circulation(painter, QRectF(h + 44.0, 26.0, h - 62.0, std::max(H - 66.0, 60.0)));
}

void KatzResultPlot::frame(QPainter& painter, const QRectF& box, const QString& title) const {
    painter.setPen(QPen(QColor("#9ba9b8"), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(QPen(QColor("#25384d"), 1));
    painter.drawText(QRectF(box.left() - 44, 4, box.width() + 88, 20), Qt::AlignCenter, halvane::tr(title));
}

void KatzResultPlot::draw_pressure(QPainter& painter, const QRectF& box) const {
    frame(painter, box, QStringLiteral("表面圧力 Cp ― 流れ方向"));
    if (!result_) {
        paint_room_note(painter, box, halvane::tr(QStringLiteral("計算するとCp分布を表示します")));
        return;
    }
    const Eigen::VectorXd x = result_->collocation.rows() ? Eigen::VectorXd(result_->collocation.col(0)) : Eigen::VectorXd();
    paint_cp_scatter(painter, box, x, result_->cp, result_->patch, result_->patch_names, style(),
                     halvane::tr(QStringLiteral("表示できるCpがありません")),
                     halvane::tr(QStringLiteral("流れ方向 x [m]（機首→尾部）")));
}

void KatzResultPlot::draw_circulation(QPainter& painter, const QRectF& box) const {
    frame(painter, box, QStringLiteral("後縁の循環 −Γ ― 翼幅方向"));
    if (!result_ || result_->circulation.size() == 0) {
        paint_room_note(painter, box, halvane::tr(QStringLiteral("計算すると循環分布を表示します")));
        return;
    }
    const Eigen::VectorXd& y = result_->strip_y;
    // The signed −Γ: positive where the strip lifts upward.
    const Eigen::VectorXd v = -result_->circulation;
    const Eigen::Index m = std::min(y.size(), v.size());
    const double y_min = y.head(m).minCoeff(), y_max = y.head(m).maxCoeff();
    const double lo = std::min(0.0, v.head(m).minCoeff()), hi = std::max(0.0, v.head(m).maxCoeff());
    // Headroom of 8 % above the largest value for the legend rows.
    const double span = std::max(hi - lo, 1e-09);
    const PlotAxes axes = plot_axes(box, painter.font(), y_min, y_max, lo, lo + span / 0.92);
    AxesLook look;
    look.text = look.tick = QColor("#40556c");
    draw_axes(painter, axes, halvane::tr(QStringLiteral("翼幅 y [m]")), halvane::tr(QStringLiteral("循環 −Γ [m²/s]")), look);
    auto px = [&](double yy) { return axes.px(yy); };
    auto py = [&](double vv) { return axes.py(vv); };
    painter.setPen(QPen(QColor("#c6ced6"), 1, Qt::DashLine));
    painter.drawLine(QPointF(box.left(), py(0.0)), QPointF(box.right(), py(0.0)));
    std::vector<std::string> order;
    for (Eigen::Index s = 0; s < m; ++s) {
        const std::string name = result_->strip_part.empty() ? "wing" : result_->strip_part[static_cast<size_t>(s)];
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        std::vector<Eigen::Index> idx;
        for (Eigen::Index s = 0; s < m; ++s) {
            const std::string name = result_->strip_part.empty() ? "wing" : result_->strip_part[static_cast<size_t>(s)];
            if (name == order[k]) idx.push_back(s);
        }
        std::stable_sort(idx.begin(), idx.end(), [&](Eigen::Index a, Eigen::Index b) { return y[a] < y[b]; });
        QPolygonF line;
        double extreme = 0.0;
        for (const Eigen::Index s : idx) {
            line << QPointF(px(y[s]), py(v[s]));
            if (std::fabs(v[s]) > std::fabs(extreme)) extreme = v[s];
        }
        painter.setPen(QPen(QColor(COLORS[k % 7]), 2));
        painter.drawPolyline(line);
        painter.drawText(QPoint(static_cast<int>(box.left() + 6), static_cast<int>(box.top() + 15 + 13.0 * k)),
                         QString::fromStdString(order[k] + "  −Γmax " + format_fixed(extreme, 3) + " m²/s"));
    }
}

}  // namespace halvane::panel_ui
