#include "airfoil/ui/catalogue_plots.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>

#include "common/number_text.h"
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

}  // namespace

// ------------------------------------------------------------ outline

AirfoilPlot::AirfoilPlot() {
    setMinimumSize(420, 300);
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

PolarPlot::PolarPlot() { setMinimumSize(420, 300); }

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
    const QRect area = rect().adjusted(58, 45, -24, -45);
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
    if (xmax == xmin) {
        xmin -= 1.0;
        xmax += 1.0;
    }
    if (ymax == ymin) {
        ymin -= 1.0;
        ymax += 1.0;
    }
    const double dx = (xmax - xmin) * 0.08;
    const double dy = (ymax - ymin) * 0.12;
    xmin -= dx;
    xmax += dx;
    ymin -= dy;
    ymax += dy;
    const double left = area.left(), top = area.top(), width = area.width(), height = area.height();
    const double bottom = area.bottom();
    const auto pt = [&](double x, double y) {
        return QPointF(left + (x - xmin) / (xmax - xmin) * width, bottom - (y - ymin) / (ymax - ymin) * height);
    };
    p.setPen(QPen(QColor(65, 75, 96), 1, Qt::DotLine));
    for (int i = 1; i <= 4; ++i) {
        const double y = top + height * i / 5.0;
        p.drawLine(QPointF(left, y), QPointF(area.right(), y));
        const double x = left + width * i / 5.0;
        p.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    QPolygonF curve;
    for (const auto& [x, y] : pairs) curve << pt(x, y);
    p.setPen(QPen(CURVE, 2));
    p.drawPolyline(curve);
    p.setBrush(MARKER);
    p.setPen(Qt::NoPen);
    for (const QPointF& q : curve) p.drawEllipse(q, 3, 3);

    p.setPen(QColor(190, 200, 220));
    font.setBold(false);
    font.setPointSize(9);
    p.setFont(font);
    const auto label = [](double v) { return QString::fromStdString(format_g(v, 3)); };
    p.drawText(QPointF(left, bottom + 22), label(xmin));
    p.drawText(QPointF(area.right() - 55, bottom + 22), label(xmax));
    p.drawText(QPointF(6, top + 5), label(ymax));
    p.drawText(QPointF(6, bottom), label(ymin));
    p.drawText(QRectF(left, bottom + 24, width, 18), Qt::AlignCenter, QString::fromUtf8(view.caption));
}

}  // namespace halvane::airfoil_database_main
