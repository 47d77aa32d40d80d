#include "wing/ui/comparison_plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/plot_grid.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::wing {

const std::array<QColor, 12> ComparisonPlot::SERIES_COLORS{
    QColor("#d62728"), QColor("#1f77b4"), QColor("#2ca02c"), QColor("#ff7f0e"), QColor("#9467bd"), QColor("#8c564b"),
    QColor("#e377c2"), QColor("#17becf"), QColor("#bcbd22"), QColor("#7f7f7f"), QColor("#393b79"), QColor("#e7969c")};

ComparisonPlot::ComparisonPlot(std::string field, QString title, QString y_label, QWidget* parent)
    : QWidget(parent), _field(std::move(field)), _title(std::move(title)), _y_label(std::move(y_label)) {
    install_plot_export(this, QStringLiteral("comparison"));
    setMinimumSize(420, 260);
}

void ComparisonPlot::set_sweep(SweepResultPtr sweep) {
    _sweep = std::move(sweep);
    update();
}

void ComparisonPlot::set_visible_keys(std::optional<std::set<std::string>> keys) {
    _visible_keys = std::move(keys);
    update();
}

QColor ComparisonPlot::_color_of(const MethodResult& method) const {
    size_t index = 0;
    if (_sweep) {
        const auto& methods = _sweep->methods;
        const auto it = std::find_if(methods.begin(), methods.end(),
                                     [&](const MethodResult& m) { return m.key == method.key; });
        if (it != methods.end()) index = static_cast<size_t>(it - methods.begin());
    }
    return SERIES_COLORS[index % SERIES_COLORS.size()];
}

const Eigen::VectorXd& ComparisonPlot::_values(const MethodResult& method) const {
    return _field == "local_cl" ? method.local_cl : method.lift_per_length;
}

void ComparisonPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), BACKGROUND);
    const QRect area = rect().adjusted(78, 48, -215, -46);
    draw_plot_grid(p, area);
    p.setPen(QPen(AXIS, 1.5));
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());

    QFont font("Meiryo");
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(AXIS);
    // Painted texts are translated each time they are drawn.
    p.drawText(10, 20, halvane::tr(_title));
    const QString x_title = halvane::tr(QStringLiteral("翼幅方向 y [m]"));
    const QString y_title = halvane::tr(_y_label);

    std::vector<const MethodResult*> drawn;
    std::vector<MethodResult> succeeded;
    if (_sweep) succeeded = _sweep->succeeded();
    for (const MethodResult& m : succeeded) {
        if (_values(m).size() < 2) continue;
        if (_visible_keys && !_visible_keys->count(m.key)) continue;
        drawn.push_back(&m);
    }
    if (drawn.empty()) {
        p.setPen(PLACEHOLDER);
        paint_room_note(p, area,
                        halvane::tr(_sweep ? QStringLiteral("表示する手法にチェックを入れてください")
                                           : QStringLiteral("「全手法をまとめて計算」を押すとグラフを表示します")));
        return;
    }

    double left = INFINITY, right = -INFINITY, low = INFINITY, high = -INFINITY;
    for (const MethodResult* m : drawn) {
        const Eigen::VectorXd& v = _values(*m);
        const Eigen::Index n = std::min(m->y.size(), v.size());
        for (Eigen::Index i = 0; i < n; ++i) {
            left = std::min(left, m->y[i]);
            right = std::max(right, m->y[i]);
            // Only finite values span the range: they are the points drawn,
            // and one infinite value would leave no scale for the others.
            if (!std::isfinite(v[i])) continue;
            low = std::min(low, v[i]);
            high = std::max(high, v[i]);
        }
    }
    if (low > 0.0) low = 0.0;
    const PlotAxes axes = plot_axes(area, font, left, right, low, high);
    draw_axes(p, axes, x_title, y_title);

    int entry = area.top() + 12;
    const int room = width() - (area.right() + 40);
    for (const MethodResult* m : drawn) {
        const QPen pen(_color_of(*m), 2.0);
        p.setPen(pen);
        const Eigen::VectorXd& v = _values(*m);
        const Eigen::Index n = std::min(m->y.size(), v.size());
        std::vector<Eigen::Index> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), Eigen::Index{0});
        std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return m->y[a] < m->y[b]; });
        std::optional<QPoint> previous;
        for (Eigen::Index i : order) {
            if (!std::isfinite(v[i])) {
                previous.reset();
                continue;
            }
            const QPoint point = axes.to_pixel(m->y[i], v[i]).toPoint();
            if (previous) p.drawLine(*previous, point);
            previous = point;
        }
        p.drawLine(area.right() + 10, entry, area.right() + 30, entry);
        p.setPen(AXIS);
        const QString label = QFontMetrics(p.font()).elidedText(halvane::tr(QString::fromStdString(m->label)), Qt::ElideRight, room);
        p.drawText(area.right() + 36, entry + 4, label);
        entry += 16;
    }
}

}  // namespace halvane::wing
