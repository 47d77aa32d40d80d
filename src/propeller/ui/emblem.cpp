#include "propeller/ui/emblem.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>

#include "common/ui/interface_font.h"
#include "view3d/ui/view_constants.h"

namespace halvane {

void draw_propeller_emblem(QPainter& painter, double cx, double cy, double radius, int n_blades,
                            double angle0, const QColor& blade_color, const QColor& hub_color) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(blade_color));

    // One asymmetric paddle pointing up (negative y is up on screen), in
    // units of the radius.
    static const double kBlade[6][2] = {{-0.10, -0.16}, {-0.30, -0.62}, {-0.20, -0.97},
                                        {0.10, -0.90},  {0.22, -0.45},  {0.13, -0.12}};
    QPolygonF blade;
    for (const auto& p : kBlade) blade << QPointF(p[0] * radius, p[1] * radius);

    for (int i = 0; i < n_blades; ++i) {
        painter.save();
        painter.translate(cx, cy);
        painter.rotate(angle0 + 360.0 * i / n_blades);
        painter.drawPolygon(blade);
        painter.restore();
    }

    painter.setBrush(QBrush(hub_color));
    const double hub = 0.2 * radius;
    painter.drawEllipse(QPointF(cx, cy), hub, hub);
}

QIcon make_app_icon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QRadialGradient gradient(QPointF(0.5 * size, 0.42 * size), 0.6 * size);
    gradient.setColorAt(0.0, QColor(80, 110, 210));
    gradient.setColorAt(1.0, QColor(35, 30, 80));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(gradient));
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));

    draw_propeller_emblem(painter, 0.5 * size, 0.5 * size, 0.42 * size, 3, 12.0);
    painter.end();
    return QIcon(pixmap);
}

QPixmap make_splash_pixmap(int w, int h) {
    QPixmap pixmap(w, h);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QLinearGradient gradient(QPointF(0, 0), QPointF(0, h));
    gradient.setColorAt(0.0, DEFAULT_BG_GRADIENT_TOP);
    gradient.setColorAt(1.0, DEFAULT_BG_GRADIENT_BOTTOM);
    painter.fillRect(QRectF(0, 0, w, h), QBrush(gradient));

    const double cx = 0.24 * w;
    const double cy = 0.52 * h;
    const double radius = 0.36 * h;
    const int alphas[3] = {40, 70, 110};
    for (int i = 0; i < 3; ++i) {
        const int a = alphas[i];
        draw_propeller_emblem(painter, cx, cy, radius, 3, 18.0 * (2 - i), QColor(255, 255, 255, a),
                               QColor(235, 120, 80, a + 60));
    }
    draw_propeller_emblem(painter, cx, cy, radius, 3, 0.0);

    QFont font = QGuiApplication::font();
    painter.setPen(QColor(255, 255, 255));
    font.setPixelSize(30);
    font.setBold(true);
    const QString title = QStringLiteral("Dovovuviz 3A Zorazo");
    const QRectF title_box(0.44 * w, 0.34 * h, 0.52 * w, 40);
    painter.setFont(font_fitting(font, title, title_box.width()));
    painter.drawText(title_box, Qt::AlignLeft | Qt::AlignVCenter, title);

    font.setPixelSize(14);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(230, 235, 255));
    painter.drawText(QRectF(0.44 * w, 0.34 * h + 40, 0.52 * w, 60),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral("Qt 6 + OpenGL + Eigen クォータニオン\n"
                                    "幾何ピッチ分布からブレードを生成"));
    painter.end();
    return pixmap;
}

}  // namespace halvane
