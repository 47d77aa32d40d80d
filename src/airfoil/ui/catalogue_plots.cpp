#include "airfoil/ui/catalogue_plots.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "common/ui/dark_plot_palette.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"

namespace halvane::airfoil_database_main {

namespace {

using dark_plot::BACKGROUND, dark_plot::FRAME, dark_plot::TEXT;
const QColor CURVE(92, 210, 255);
const QColor MARKER(255, 178, 72);
const QColor TICK_TEXT(190, 200, 220);

QString translated(const std::string& s) { return halvane::tr(QString::fromStdString(s)); }

std::optional<double> point_value(const database::PointSummary& p, const std::string& key) {
    if (key == "alpha") return p.alpha;
    if (key == "cl") return p.cl;
    if (key == "cd") return p.cd;
    if (key == "cm") return p.cm;
    if (key == "ratio") {
        if (p.cl && p.cd && *p.cd != 0.0) return *p.cl / *p.cd;
        return std::nullopt;
    }
    return std::nullopt;
}

// The title of the axis that shows the value `key`, with its unit.
std::string axis_title(const std::string& key) {
    if (key == "alpha") return "迎角 α [°]";
    if (key == "cl") return "揚力係数 CL [-]";
    if (key == "cd") return "抗力係数 CD [-]";
    if (key == "cm") return "モーメント係数 CM [-]";
    return "揚抗比 CL/CD [-]";
}

}  // namespace

// ------------------------------------------------------------ outline

AirfoilPlot::AirfoilPlot() {
    setMinimumSize(420, 300);
    install_plot_export(this, QStringLiteral("airfoil"));
    setAutoFillBackground(false);
}

void AirfoilPlot::set_airfoil(const std::string& name_, std::shared_ptr<const Eigen::MatrixX2d> coords_) {
    name = name_;
    coords = std::move(coords_);
    update();
    emit coordinatesChanged();
}

void AirfoilPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), BACKGROUND);
    const QRect frame = rect().adjusted(60, 42, -30, -48);
    p.setPen(QPen(FRAME, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    p.setPen(QColor(220, 228, 245));
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(12);
    p.setFont(font);
    p.drawText(QPointF(16, 26), name.empty() ? translated("翼型を選択してください") : QString::fromStdString(name));
    if (!coords || coords->rows() == 0) return;

    const Eigen::MatrixX2d& c = *coords;
    const double xmin = c.col(0).minCoeff();
    const double xmax = c.col(0).maxCoeff();
    const double ymin = c.col(1).minCoeff();
    const double ymax = c.col(1).maxCoeff();
    const double w = std::max(xmax - xmin, 1e-09);
    const double h = std::max(ymax - ymin, 0.2);
    const double scale = std::min(frame.width() / w, frame.height() / h);
    const double cx = (xmin + xmax) / 2.0;
    const double cy = (ymin + ymax) / 2.0;
    // One scale on both axes: the axes show what the frame holds at it.
    font.setBold(false);
    font.setPointSize(9);
    p.setFont(font);
    const double half_w = frame.width() / 2.0 / scale, half_h = frame.height() / 2.0 / scale;
    AxesLook look;
    look.text = TICK_TEXT;
    look.tick = FRAME;
    look.grid = FRAME;
    draw_axes(p, plot_axes(QRectF(frame), font, cx - half_w, cx + half_w, cy - half_h, cy + half_h),
              translated("翼弦位置 x/c [-]"), translated("厚さ方向 y/c [-]"), look);
    QPolygonF outline;
    for (Eigen::Index i = 0; i < c.rows(); ++i) {
        outline << QPointF(QRectF(frame).center().x() + (c(i, 0) - cx) * scale,
                           QRectF(frame).center().y() - (c(i, 1) - cy) * scale);
    }
    p.setPen(QPen(CURVE, 2.2));
    p.drawPolyline(outline);
    if (show_points) {
        p.setPen(Qt::NoPen);
        p.setBrush(MARKER);
        for (const QPointF& q : outline) p.drawEllipse(q, 2.5, 2.5);
    }
}

// ------------------------------------------------------------ polar

PolarPlot::PolarPlot() {
    setMinimumSize(420, 300);
    install_plot_export(this, QStringLiteral("polar"));
}

void PolarPlot::set_data(const std::string& title_, std::vector<database::PointSummary> points_,
                         std::optional<int> mode_) {
    title = title_;
    points = std::move(points_);
    if (mode_) mode = *mode_;
    update();
}

void PolarPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), BACKGROUND);
    p.setPen(TEXT);
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(11);
    p.setFont(font);
    const bool named = !name.empty() && title.compare(0, name.size(), name) == 0;
    p.drawText(QPointF(16, 25), named ? LanguageManager::compose(LanguageManager::user_part(QString::fromStdString(name)) +
                                                                 QString::fromStdString(title.substr(name.size())))
                                      : translated(title));
    const QRect area = rect().adjusted(70, 45, -24, -45);
    p.setPen(QPen(FRAME, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);

    const Mode& view = MODES[static_cast<size_t>(std::clamp(mode, 0, static_cast<int>(MODES.size()) - 1))];
    std::vector<std::pair<double, double>> pairs;
    for (const auto& row : points) {
        // A point its method did not converge on, or withheld (a theory's
        // lift the panel check disowns), keeps its values in the store but
        // is no part of the polar; nor is one whose flag the store holds no
        // whole number for.
        if (!row.is_converged()) continue;
        const auto x = point_value(row, view.x_key);
        const auto y = point_value(row, view.y_key);
        // An infinite value (or a ratio over a vanishing CD) has no place on
        // the axes; it would throw them back to their default span.
        if (x && y && std::isfinite(*x) && std::isfinite(*y)) pairs.emplace_back(*x, *y);
    }
    if (pairs.empty()) {
        p.setPen(QColor(160, 170, 195));
        p.drawText(area, Qt::AlignCenter, translated("収束データなし"));
        return;
    }
    double xmin = pairs.front().first, xmax = xmin, ymin = pairs.front().second, ymax = ymin;
    for (const auto& [x, y] : pairs) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    // Both axes widened to whole steps, with a labelled tick at every step.
    font.setBold(false);
    font.setPointSize(9);
    p.setFont(font);
    const PlotAxes axes = plot_axes(QRectF(area), font, xmin, xmax, ymin, ymax, RangeRule::Widened, RangeRule::Widened);
    const auto pt = [&](double x, double y) { return axes.to_pixel(x, y); };
    AxesLook look;
    look.text = TICK_TEXT;
    look.tick = FRAME;
    look.grid = QColor(65, 75, 96);
    draw_axes(p, axes, translated(axis_title(view.x_key)), translated(axis_title(view.y_key)), look);
    p.save();
    p.setClipRect(area);
    QPolygonF curve;
    for (const auto& [x, y] : pairs) curve << pt(x, y);
    p.setPen(QPen(CURVE, 2));
    p.drawPolyline(curve);
    // A point on the frame (an end of the data on a whole step) keeps its
    // whole marker.
    constexpr int MARKER_RADIUS = 3;
    p.setClipRect(area.adjusted(-MARKER_RADIUS, -MARKER_RADIUS, MARKER_RADIUS, MARKER_RADIUS));
    p.setBrush(MARKER);
    p.setPen(Qt::NoPen);
    for (const QPointF& q : curve) p.drawEllipse(q, MARKER_RADIUS, MARKER_RADIUS);
    p.restore();
}

}  // namespace halvane::airfoil_database_main
