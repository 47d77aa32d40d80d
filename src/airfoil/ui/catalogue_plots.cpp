#include "airfoil/ui/catalogue_plots.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>

#include "common/number_text.h"
#include "common/plot_scale.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"

namespace halvane::airfoil_database_main {

namespace {

const QColor BACKGROUND(10, 15, 31);
const QColor FRAME(70, 82, 110);
const QColor CURVE(92, 210, 255);
const QColor MARKER(255, 178, 72);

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
    const QRect frame = rect().adjusted(42, 42, -42, -42);
    p.setPen(QPen(FRAME, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    const QPoint centre = frame.center();
    p.drawLine(QPointF(frame.left(), centre.y()), QPointF(frame.right(), centre.y()));
    for (int i = 1; i <= 4; ++i) {
        const double x = frame.left() + frame.width() * i / 5.0;
        p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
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
    QPolygonF outline;
    for (Eigen::Index i = 0; i < c.rows(); ++i) {
        outline << QPointF(centre.x() + (c(i, 0) - cx) * scale, centre.y() - (c(i, 1) - cy) * scale);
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
    p.setPen(QColor(225, 232, 248));
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(11);
    p.setFont(font);
    p.drawText(QPointF(16, 25), translated(title));
    const QRect area = rect().adjusted(70, 45, -24, -45);
    p.setPen(QPen(FRAME, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);

    const Mode& view = MODES[static_cast<size_t>(std::clamp(mode, 0, static_cast<int>(MODES.size()) - 1))];
    std::vector<std::pair<double, double>> pairs;
    for (const auto& row : points) {
        const auto x = point_value(row, view.x_key);
        const auto y = point_value(row, view.y_key);
        if (x && y) pairs.emplace_back(*x, *y);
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
    const NiceRange xr = nice_range(xmin, xmax, 5);
    const NiceRange yr = nice_range(ymin, ymax, 5);
    const double left = area.left(), top = area.top(), width = area.width(), height = area.height();
    const double bottom = area.bottom();
    const auto pt = [&](double x, double y) {
        return QPointF(left + (x - xr.lo) / (xr.hi - xr.lo) * width, bottom - (y - yr.lo) / (yr.hi - yr.lo) * height);
    };
    font.setBold(false);
    font.setPointSize(9);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const QPen grid(QColor(65, 75, 96), 1, Qt::DotLine);
    const QColor tick_colour(190, 200, 220);
    for (double x : range_ticks(xr)) {
        const double px = pt(x, yr.lo).x();
        p.setPen(grid);
        p.drawLine(QPointF(px, top), QPointF(px, bottom));
        p.setPen(tick_colour);
        p.drawText(QRectF(px - 40, bottom + 3, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromStdString(tick_label(x, xr.step)));
    }
    for (double y : range_ticks(yr)) {
        const double py = pt(xr.lo, y).y();
        p.setPen(grid);
        p.drawLine(QPointF(left, py), QPointF(area.right(), py));
        p.setPen(tick_colour);
        p.drawText(QRectF(left - 46, py - metrics.height() / 2.0, 42, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(tick_label(y, yr.step)));
    }
    p.save();
    p.setClipRect(area);
    QPolygonF curve;
    for (const auto& [x, y] : pairs) curve << pt(x, y);
    p.setPen(QPen(CURVE, 2));
    p.drawPolyline(curve);
    p.setBrush(MARKER);
    p.setPen(Qt::NoPen);
    for (const QPointF& q : curve) p.drawEllipse(q, 3, 3);
    p.restore();

    // The axis titles with their units.
    p.setPen(tick_colour);
    p.drawText(QRectF(left, bottom + 4 + metrics.height(), width, metrics.height() + 4), Qt::AlignCenter,
               translated(axis_title(view.x_key)));
    p.save();
    p.translate(12, top + height / 2.0);
    p.rotate(-90);
    p.drawText(QRectF(-height / 2.0, -metrics.height() / 2.0, height, metrics.height() + 2), Qt::AlignCenter,
               translated(axis_title(view.y_key)));
    p.restore();
}

}  // namespace halvane::airfoil_database_main
