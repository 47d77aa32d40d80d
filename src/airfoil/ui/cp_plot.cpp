#include "airfoil/ui/cp_plot.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>

#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"

namespace halvane::cp_plot {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }
QString translated(const char* s) { return halvane::tr(QString::fromUtf8(s)); }

// A figure to show: one a stored run holds as an infinity shows as a dash.
bool present(const std::optional<double>& v) { return v.has_value() && std::isfinite(*v); }

void polyline(QPainter& painter, const std::vector<QPointF>& points) {
    QPolygonF line;
    line.reserve(static_cast<int>(points.size()));
    for (const auto& p : points) line << p;
    painter.drawPolyline(line);
}

}  // namespace

std::string number(std::optional<double> value, int digits, const std::string& suffix) {
    if (!present(value)) return NO_NUMBER_TEXT;
    return format_fixed(*value, digits) + suffix;
}

CpPlot::CpPlot(QWidget* parent) : QWidget(parent) { install_plot_export(this, QStringLiteral("cp")); setMinimumSize(460, 340); }

void CpPlot::set_data(const CpPlotInfo& info, std::optional<Table> rows, std::optional<Table> inviscid,
                      std::optional<Table> bl) {
    info_ = info;
    rows_ = std::move(rows);
    inviscid_ = std::move(inviscid);
    bl_ = std::move(bl);
    update();
}

void CpPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), BACKGROUND);
    const CpColumns cols = columns(rows_);
    std::vector<double> values;
    for (double cp : cols.cps) {
        if (drawable(cp)) values.push_back(cp);
    }
    const int info_left = std::max(w - INFO_WIDTH, static_cast<int>(w * 0.62));
    _draw_info(painter, QRectF(info_left, 12, INFO_WIDTH - 12, h - 24), !values.empty());
    if (values.empty()) {
        painter.setPen(SUB_TEXT);
        painter.drawText(QRectF(10, 0, info_left - 20, h), Qt::AlignCenter,
                         translated(cols.cps.empty() ? "Cp 分布が保存されていません" : "Cp 分布に描ける値がありません"));
        return;
    }
    const Surfaces surfaces = split_surfaces(cols.xs, cols.ys, cols.cps);
    // The shape strip sits below the Cp axis's labels and title.
    const QRectF plot_area(58, 26, info_left - 78, (h - 72) * 0.7);
    const QRectF shape_area(plot_area.left(), plot_area.bottom() + 40, plot_area.width(), (h - 72) * 0.26);
    _draw_cp(painter, plot_area, surfaces.upper, surfaces.lower, values);
    _draw_shape(painter, shape_area, surfaces.upper, surfaces.lower);
}

void CpPlot::_draw_info(QPainter& painter, const QRectF& area, bool has_data) const {
    QFont font(QStringLiteral("Consolas"));
    font.setPixelSize(12);
    painter.setFont(font);
    double y = area.top() + 14;
    const std::string title = info_.title.value_or("");
    if (!title.empty()) {
        QFont bold = font;
        bold.setPixelSize(13);
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(TEXT);
        painter.drawText(QRectF(area.left(), y - 12, area.width(), 34), Qt::AlignLeft | Qt::TextWordWrap,
                         info_.title_fixed ? halvane::tr(qtext(title)) : qtext(title));
        y += 34;
        painter.setFont(font);
    }
    const std::string solver = info_.solver.value_or("");
    if (!solver.empty()) {
        painter.setPen(SUB_TEXT);
        painter.drawText(QPointF(area.left(), y), qtext(solver));
        y += 20;
    }
    if (!has_data) return;

    std::vector<std::pair<QString, std::string>> lines;
    const bool has_re = present(info_.re) && *info_.re != 0.0;
    lines.emplace_back(QStringLiteral("Re"), has_re ? format_fixed(*info_.re / 1e6, 3) + "×10⁶" : "—");
    if (info_.mach && *info_.mach != 0.0) lines.emplace_back(QStringLiteral("Mach"), number(info_.mach, 3));
    lines.emplace_back(QStringLiteral("α"), number(info_.alpha, 4, "°"));
    lines.emplace_back(QStringLiteral("C_L"), number(info_.cl, 4));
    lines.emplace_back(QStringLiteral("C_M"), number(info_.cm, 4));
    lines.emplace_back(QStringLiteral("C_D"), number(info_.cd, 5));
    std::optional<double> ratio;
    if (info_.cl && info_.cd && *info_.cl != 0.0 && *info_.cd != 0.0) ratio = *info_.cl / *info_.cd;
    lines.emplace_back(QStringLiteral("L/D"), number(ratio, 2));
    lines.emplace_back(QStringLiteral("N_cr"), number(info_.ncrit, 2));
    painter.setPen(TEXT);
    for (const auto& [label, value] : lines) {
        painter.drawText(QRectF(area.left(), y - 12, 48, 18), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.drawText(QRectF(area.left() + 50, y - 12, area.width() - 50, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         qtext("= " + value));
        y += 19;
    }
    y += 8;
    struct Entry {
        const char* text;
        QColor color;
        Qt::PenStyle style;
    };
    std::vector<Entry> legend = {{"上面", UPPER_COLOR, Qt::SolidLine}, {"下面", LOWER_COLOR, Qt::SolidLine}};
    if (inviscid_ && inviscid_->rows() > 0) legend.push_back({"非粘性 Cp", INVISCID_COLOR, Qt::DashLine});
    if (bl_ && bl_->rows() > 0) legend.push_back({"排除厚み δ*・伴流", DISPLACEMENT_COLOR, Qt::DashLine});
    for (const Entry& e : legend) {
        painter.setPen(QPen(e.color, 2.0, e.style));
        painter.drawLine(QPointF(area.left(), y - 4), QPointF(area.left() + 22, y - 4));
        painter.setPen(SUB_TEXT);
        painter.drawText(QPointF(area.left() + 28, y), translated(e.text));
        y += 18;
    }
}

void CpPlot::_draw_cp(QPainter& painter, const QRectF& area, const std::vector<SurfacePoint>& upper,
                      const std::vector<SurfacePoint>& lower, const std::vector<double>& cps) const {
    Surfaces inviscid_surfaces;
    if (inviscid_ && inviscid_->rows() > 0) {
        const CpColumns c = columns(inviscid_);
        inviscid_surfaces = split_surfaces(c.xs, c.ys, c.cps);
    }
    const AxisRange range = axis_range(cps);
    double low = range.low;
    double high = range.high;
    if (high - low < 1e-06) {
        low -= 0.5;
        high += 0.5;
    }
    const double margin = (high - low) * 0.1;
    low -= margin;
    high += margin;

    QFont font;
    font.setPixelSize(10);
    // Cp grows downward, as pressure plots are read: suction at the top.
    PlotAxes axes = plot_axes(area, font, 0.0, 1.0, low, high);
    axes.y_down = true;
    const auto point = [&](double x, double cp) { return axes.to_pixel(std::min(std::max(x, 0.0), 1.0), cp); };
    const auto lines = [&](const std::vector<SurfacePoint>& part) {
        std::vector<std::vector<QPointF>> runs;
        std::vector<QPointF> run;
        for (const SurfacePoint& p : part) {
            if (drawable(p.cp)) {
                run.push_back(point(p.x, p.cp));
            } else {
                if (run.size() >= 2) runs.push_back(std::move(run));
                run.clear();
            }
        }
        if (run.size() >= 2) runs.push_back(std::move(run));
        return runs;
    };
    painter.setPen(QPen(GRID, 1, Qt::DotLine));
    for (double v : axes.y.values) painter.drawLine(QPointF(area.left(), axes.py(v)), QPointF(area.right(), axes.py(v)));
    for (double v : axes.x.values) painter.drawLine(QPointF(axes.px(v), area.top()), QPointF(axes.px(v), area.bottom()));
    painter.setPen(QPen(FRAME, 1));
    painter.drawRect(area);
    if (low < 0.0 && 0.0 < high) {
        const double y = point(0.0, 0.0).y();
        painter.setPen(QPen(FRAME, 1.4));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }

    painter.setFont(font);
    AxesLook look;
    look.text = SUB_TEXT;
    look.tick = FRAME;
    draw_axes(painter, axes, translated("翼弦位置 x/c [-]"), translated("圧力係数 Cp [-]"), look);
    if (range.clipped != 0) {
        painter.setPen(SUB_TEXT);
        const double smallest = *std::min_element(cps.begin(), cps.end());
        const QString note = translated("枠外 ") + QString::number(range.clipped) + translated(" 点（最小 Cp = ") +
                             qtext(cformat("%.1f", smallest)) + translated("）");
        painter.drawText(QRectF(area.left() + 6, area.top() + 2, area.width() - 12, 14),
                         Qt::AlignLeft | Qt::AlignVCenter, note);
    }

    painter.save();
    painter.setClipRect(area);
    painter.setPen(QPen(INVISCID_COLOR, 1.3, Qt::DashLine));
    for (const auto* part : {&inviscid_surfaces.upper, &inviscid_surfaces.lower}) {
        for (const auto& run : lines(*part)) polyline(painter, run);
    }
    painter.setPen(QPen(UPPER_COLOR, 2.0));
    for (const auto& run : lines(upper)) polyline(painter, run);
    painter.setPen(QPen(LOWER_COLOR, 2.0));
    for (const auto& run : lines(lower)) polyline(painter, run);
    painter.restore();
}

void CpPlot::_draw_shape(QPainter& painter, const QRectF& area, const std::vector<SurfacePoint>& upper,
                         const std::vector<SurfacePoint>& lower) const {
    std::vector<Point2> shape;
    for (const auto* part : {&upper, &lower}) {
        for (const SurfacePoint& p : *part) {
            if (p.y) shape.push_back({p.x, *p.y});
        }
    }
    if (shape.size() < 3) return;
    const DisplacementBody overlay = displacement_body(bl_);
    double low = shape.front().y;
    double high = shape.front().y;
    const auto widen = [&](const std::vector<Point2>& points) {
        for (const Point2& p : points) {
            if (p.y < low) low = p.y;
            if (p.y > high) high = p.y;
        }
    };
    widen(shape);
    widen(overlay.body);
    widen(overlay.upper_wake);
    widen(overlay.lower_wake);
    const double span = std::max(high - low, 1e-6);
    const double scale = std::min(area.width(), area.height() / span);
    const double base_y = area.center().y() + (high + low) * 0.5 * scale;
    const auto point = [&](double x, double y) { return QPointF(area.left() + x * area.width(), base_y - y * scale); };
    const auto mapped = [&](const std::vector<Point2>& points) {
        std::vector<QPointF> out;
        out.reserve(points.size());
        for (const Point2& p : points) out.push_back(point(p.x, p.y));
        return out;
    };
    if (!overlay.body.empty()) {
        painter.setPen(QPen(DISPLACEMENT_COLOR, 1.2, Qt::DashLine));
        polyline(painter, mapped(overlay.body));
    }
    for (const auto* wake : {&overlay.upper_wake, &overlay.lower_wake}) {
        if (wake->size() < 2) continue;
        painter.setPen(QPen(DISPLACEMENT_COLOR, 1.0, Qt::DashLine));
        polyline(painter, mapped(*wake));
    }
    const auto surface = [&](const std::vector<SurfacePoint>& part, const QColor& color) {
        std::vector<QPointF> points;
        for (const SurfacePoint& p : part) {
            if (p.y) points.push_back(point(p.x, *p.y));
        }
        if (points.size() < 2) return;
        painter.setPen(QPen(color, 1.6, Qt::SolidLine));
        polyline(painter, points);
    };
    surface(upper, UPPER_COLOR);
    surface(lower, LOWER_COLOR);
}

}  // namespace halvane::cp_plot
