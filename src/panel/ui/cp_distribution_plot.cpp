#include "panel/ui/cp_distribution_plot.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "common/numeric.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::panel_ui {

CpDistributionPlot::CpDistributionPlot(QWidget* parent) : QWidget(parent) { install_plot_export(this, QStringLiteral("cp_distribution")); setMinimumHeight(245); }

std::optional<std::string> unsettled_wake_state(const panel_method::PanelAnalysisResult& output) {
    const std::optional<ConvergenceRecord>& relaxation = output.result.wake_convergence;
    if (!relaxation || relaxation->converged()) return std::nullopt;
    return "後流緩和: " + relaxation->message();
}

void CpDistributionPlot::set_output(OutputPtr output) {
    output_ = std::move(output);
    update();
}

const CpScatterStyle& CpDistributionPlot::style() {
    static const CpScatterStyle style{2.0,  99.0, -8.0, 2.0, 350, {COLORS[0], COLORS[1], COLORS[2], COLORS[3], COLORS[4], COLORS[5]},
                                      7.0,  16.0, 15.0, "#c0c8d0"};
    return style;
}

std::pair<double, double> cp_range(const std::vector<double>& finite_cp, const CpScatterStyle& style) {
    double low = std::max(percentile(finite_cp, style.low_percentile), style.low_bound);
    double high = std::min(percentile(finite_cp, style.high_percentile), style.high_bound);
    if (high - low < 1e-06) {
        low -= 1.0;
        high += 1.0;
    }
    // Crossed bounds (all Cp beyond a bound) keep a proper range.
    if (high - low < 1e-06) high = low + 1e-06;
    return {low, high};
}

void paint_cp_scatter(QPainter& painter, const QRectF& plot, const Eigen::VectorXd& xv, const Eigen::VectorXd& cp,
                      const suscap::IndexArray& patch, const std::vector<std::string>& names,
                      const CpScatterStyle& style, const QString& no_data, const QString& x_title) {
    const Eigen::Index n = std::min({xv.size(), cp.size(), patch.size()});
    std::vector<bool> finite(static_cast<size_t>(n));
    std::vector<double> xs, cps;
    for (Eigen::Index i = 0; i < n; ++i) {
        finite[static_cast<size_t>(i)] = std::isfinite(xv[i]) && std::isfinite(cp[i]);
        if (finite[static_cast<size_t>(i)]) {
            xs.push_back(xv[i]);
            cps.push_back(cp[i]);
        }
    }
    if (xs.empty()) {
        painter.drawText(plot, Qt::AlignCenter, no_data);
        return;
    }
    const double x_min = *std::min_element(xs.begin(), xs.end());
    const double x_max = *std::max_element(xs.begin(), xs.end());
    const auto [cp_low, cp_high] = cp_range(cps, style);
    const PlotAxes axes = plot_axes(plot, painter.font(), x_min, x_max, cp_low, cp_high);
    AxesLook look;
    look.text = look.tick = QColor("#40556c");
    draw_axes(painter, axes, x_title, halvane::tr(QStringLiteral("圧力係数 Cp [-]")), look);
    auto px = [&](double v) { return axes.px(v); };
    auto py = [&](double c) { return axes.py(c); };
    const double zero_y = py(0.0);
    if (plot.top() <= zero_y && zero_y <= plot.bottom()) {
        painter.setPen(QPen(QColor(style.zero_line), 1, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), zero_y), QPointF(plot.right(), zero_y));
    }
    for (size_t k = 0; k < names.size(); ++k) {
        std::vector<Eigen::Index> idx;
        for (Eigen::Index i = 0; i < n; ++i) {
            if (finite[static_cast<size_t>(i)] && patch[i] == static_cast<std::int64_t>(k)) idx.push_back(i);
        }
        if (idx.empty()) continue;
        painter.setPen(QPen(QColor(style.colors[k % style.colors.size()]), 2));
        const size_t stride = std::max<size_t>(1, idx.size() / style.thin);
        for (size_t m = 0; m < idx.size(); m += stride) {
            const Eigen::Index i = idx[m];
            painter.drawPoint(QPointF(px(xv[i]), py(std::min(std::max(cp[i], cp_low), cp_high))));
        }
        painter.drawText(QPoint(static_cast<int>(plot.left() + style.legend_dx),
                                static_cast<int>(plot.top() + style.legend_dy + style.legend_step * static_cast<double>(k))),
                         QString::fromStdString(names[k]));
    }
}

void CpDistributionPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double W = width(), H = height();
    painter.fillRect(rect(), QColor("#fbfdff"));
    const QRectF plot(55.0, 30.0, std::max(W - 78.0, 60.0), std::max(H - 78.0, 60.0));
    painter.setPen(QPen(QColor("#9ba9b8"), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    const QColor ink("#25384d");
    painter.setPen(ink);
    painter.drawText(QRectF(0, 5, W, 20), Qt::AlignCenter, halvane::tr(QStringLiteral("表面圧力分布  Cp ― 流れ方向位置")));
    if (!output_) {
        paint_room_note(painter, plot, halvane::tr(QString::fromUtf8(WAITING)));
        return;
    }
    // The Cp of a pass whose wake did not settle is no result: its state instead.
    if (const auto state = unsettled_wake_state(*output_)) {
        paint_room_note(painter, plot, halvane::tr(QString::fromStdString(*state)));
        return;
    }
    const suscap::PanelSet& surface = output_->model.surface;
    paint_cp_scatter(painter, plot, surface.centroid().col(0), output_->result.cp, surface.patch(),
                     surface.patch_names(), style(), halvane::tr(QString::fromUtf8(NO_DATA)),
                     halvane::tr(QStringLiteral("流れ方向 x [m]（機首 → 尾部）")));
}

}  // namespace halvane::panel_ui
