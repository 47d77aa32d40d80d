#include "airfoil/ui/before_after_plot.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <functional>

#include "common/ui/dark_plot_palette.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane {

namespace {

using dark_plot::BACKGROUND, dark_plot::FRAME;
const QColor MESSAGE(200, 210, 230);
const QColor BEFORE(150, 160, 180);
const QColor AFTER(92, 210, 255);
const QColor NODE(255, 178, 72);

QPolygonF polyline(const Eigen::MatrixX2d& points, const std::function<QPointF(double, double)>& place) {
    QPolygonF out;
    out.reserve(points.rows());
    for (Eigen::Index i = 0; i < points.rows(); ++i) out << place(points(i, 0), points(i, 1));
    return out;
}

}  // namespace

BeforeAfterPlot::BeforeAfterPlot(QWidget* parent) : QWidget(parent), before(0, 2), after(0, 2) {
    install_plot_export(this, QStringLiteral("before_after"));
    setMinimumSize(520, 260);
}

void BeforeAfterPlot::set_curves(const Eigen::MatrixX2d& before_points, const Eigen::MatrixX2d& after_points) {
    before = before_points;
    after = after_points;
    update();
}

void BeforeAfterPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), BACKGROUND);
    const QRectF area = QRectF(rect()).adjusted(60, 22, -20, -46);
    p.setPen(QPen(FRAME, 1));
    p.drawRect(area);
    if (before.rows() == 0 && after.rows() == 0) {
        p.setPen(MESSAGE);
        paint_room_note(p, area, halvane::tr(QStringLiteral("翼型を選んでください")));
        return;
    }

    Eigen::MatrixX2d all(after.rows() + before.rows(), 2);
    all << after, before;
    const double x_min = all.col(0).minCoeff(), x_max = all.col(0).maxCoeff();
    const double y_min = all.col(1).minCoeff(), y_max = all.col(1).maxCoeff();
    const double x_span = std::max(x_max - x_min, 1e-09);
    const double y_span = std::max(y_max - y_min, 0.2);
    const double scale = std::min(area.width() / x_span, area.height() / y_span);
    const double cx = (x_min + x_max) / 2.0, cy = (y_min + y_max) / 2.0;
    const QPointF centre = area.center();
    const auto place = [&](double x, double y) {
        return QPointF(centre.x() + (x - cx) * scale, centre.y() - (y - cy) * scale);
    };
    // One scale on both axes: the axes show what the area holds at it.
    const double half_w = area.width() / 2.0 / scale, half_h = area.height() / 2.0 / scale;
    AxesLook look;
    look.text = MESSAGE;
    look.tick = FRAME;
    look.grid = FRAME;
    draw_axes(p, plot_axes(area, p.font(), cx - half_w, cx + half_w, cy - half_h, cy + half_h),
              halvane::tr(QStringLiteral("翼弦位置 x/c [-]")), halvane::tr(QStringLiteral("厚さ方向 y/c [-]")), look);

    if (before.rows() > 0) {
        p.setPen(QPen(BEFORE, 1.4, Qt::DashLine));
        p.drawPolyline(polyline(before, place));
    }
    if (after.rows() > 0) {
        const QPolygonF line = polyline(after, place);
        p.setPen(QPen(AFTER, 2.0));
        p.drawPolyline(line);
        p.setPen(Qt::NoPen);
        p.setBrush(NODE);
        for (const QPointF& node : line) p.drawEllipse(node, 2.0, 2.0);
    }
    p.setPen(BEFORE);
    const QString before_text = halvane::tr(QStringLiteral("― ― 直す前"));
    const QPointF legend(area.left() + 6, area.top() + 14);
    p.drawText(legend, before_text);
    p.setPen(AFTER);
    p.drawText(legend + QPointF(p.fontMetrics().horizontalAdvance(before_text) + 16, 0),
               halvane::tr(QStringLiteral("―― 直した後（●＝節点）")));
}

}  // namespace halvane
