#include "optimisation/ui/jones_plot.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::jones {

const std::vector<JonesPlotSpec> JONES_PLOTS = {
    {"circulation", "循環分布", "循環分布 Γ(y)", "Γ [m²/s]"},
    {"lift", "揚力分布", "揚力分布 ℓ(y) = ρVΓ", "ℓ [N/m]"},
    {"downwash", "吹き下ろし", "吹き下ろし w(y)", "w [m/s]"},
    {"drag", "局所誘導抵抗", "局所誘導抵抗 ρwΓ", "dDᵢ/dy [N/m]"},
    {"chord", "コード分布", "コード分布 c(y)", "c [m]"},
    {"cl", "局所Cl", "局所揚力係数 Cl(y)", "Cl [-]"},
    {"reynolds", "Reynolds数", "Reynolds 数", "Re [-]"},
};

namespace {

const QString NO_RESULT = QStringLiteral("計算実行後に表示します");
const QString NOT_AVAILABLE = QStringLiteral("この量はこの計算法では求まりません");
const QString NO_FINITE = QStringLiteral("表示できる値がありません");

// The field of a single-curve quantity, or absent.
std::optional<Eigen::ArrayXd> field(const JonesResult& r, const QString& kind) {
    if (kind == "lift") return r.lift_per_span;
    if (kind == "downwash") return r.downwash;
    if (kind == "drag") return r.local_induced_drag;
    if (kind == "chord") return r.chord;
    if (kind == "cl") return r.cl;
    if (kind == "reynolds") return r.reynolds;
    return std::nullopt;
}

// The finite range of all curves: (min, max), absent when nothing is finite.
std::optional<std::pair<double, double>> finite_range(const std::vector<JonesPlot::Curve>& curves) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool any = false;
    for (const auto& c : curves) {
        for (double v : c.values) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return std::pair{lo, hi};
}

}  // namespace

JonesPlot::JonesPlot(QString kind, QString title, QString y_label, QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), title_(std::move(title)), y_label_(std::move(y_label)) {
    install_plot_export(this, QStringLiteral("jones"));
    setMinimumHeight(235);
}

void JonesPlot::set_result(std::shared_ptr<const JonesResult> result) {
    result_ = std::move(result);
    update();
}

std::optional<JonesPlot::Curves> JonesPlot::curves() const {
    if (!result_) return std::nullopt;
    const JonesResult& r = *result_;
    if (kind_ == "circulation") {
        const Eigen::ArrayXd eta = (r.y / std::max(r.semi_span, 1e-12)).cwiseMax(-1.0).cwiseMin(1.0);
        const double peak = r.gamma.size() > 0 ? r.gamma.maxCoeff() : 0.0;
        Eigen::ArrayXd ellipse = peak * (1.0 - eta.square()).cwiseMax(0.0).sqrt();
        return Curves{r.y,
                      {{r.gamma, JONES_COLOUR, QStringLiteral("Jones 最適 Γ")},
                       {std::move(ellipse), ELLIPSE_COLOUR, QStringLiteral("楕円 (同じ最大値)")}}};
    }
    auto values = field(r, kind_);
    if (!values) return std::nullopt;
    return Curves{r.y, {{std::move(*values), JONES_COLOUR, y_label_}}};
}

QString JonesPlot::message() const {
    if (!result_) return NO_RESULT;
    const auto c = curves();
    if (!c) return NOT_AVAILABLE;
    if (!finite_range(c->second)) return NO_FINITE;
    return {};
}

QRectF JonesPlot::plot_rect(double width, double height) {
    return {58.0, 30.0, std::max(width - 82.0, 40.0), std::max(height - 78.0, 40.0)};
}

void JonesPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    p.fillRect(rect(), BACKGROUND);
    const QRectF plot = plot_rect(W, H);

    p.setPen(QPen(GRID, 1));
    for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double y = plot.top() + f * plot.height();
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.drawRect(plot);

    p.setPen(INK);
    p.drawText(QRectF(0, 4, W, 20), Qt::AlignCenter, halvane::tr(title_));

    const QString text = message();
    if (!text.isEmpty()) {
        paint_room_note(p, plot, halvane::tr(text));
        return;
    }
    const auto [x, curves] = *this->curves();
    auto [y_min, y_max] = *finite_range(curves);
    const double x_min = x.size() > 0 ? x.minCoeff() : 0.0;
    const double x_max = x.size() > 0 ? x.maxCoeff() : 0.0;
    y_min = std::min(y_min, 0.0);
    y_max = std::max(y_max, 0.0);
    const double pad = std::max(0.08 * (y_max - y_min), 1e-9);
    y_min -= pad;
    y_max += pad;
    const PlotAxes axes = plot_axes(plot, p.font(), x_min, x_max, y_min, y_max);
    AxesLook look;
    look.text = look.tick = LABEL_INK;
    draw_axes(p, axes, halvane::tr(QStringLiteral("翼幅位置 y [m]")), halvane::tr(y_label_), look);
    auto px = [&](double v) { return axes.px(v); };
    auto py = [&](double v) { return axes.py(v); };

    const double zero = py(0.0);
    if (zero >= plot.top() && zero <= plot.bottom()) {
        p.setPen(QPen(ZERO_LINE, 1));
        p.drawLine(QPointF(plot.left(), zero), QPointF(plot.right(), zero));
    }

    for (std::size_t i = 0; i < curves.size(); ++i) {
        const Curve& c = curves[i];
        QPainterPath path;
        bool started = false;
        const Eigen::Index n = std::min(x.size(), c.values.size());
        for (Eigen::Index j = 0; j < n; ++j) {
            if (!std::isfinite(c.values[j])) continue;
            const QPointF point(px(x[j]), py(c.values[j]));
            if (started) {
                path.lineTo(point);
            } else {
                path.moveTo(point);
                started = true;
            }
        }
        if (started) {
            QPen pen(c.colour, 2.2);
            pen.setStyle(i == 0 ? Qt::SolidLine : Qt::DashLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        p.setPen(c.colour);
        p.drawText(QPoint(int(plot.left() + 8 + 118 * double(i)), int(plot.top() + 18)), halvane::tr(c.legend));
    }
}

}  // namespace halvane::jones
