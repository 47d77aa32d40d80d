#include "app/ui/splash.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include "app/halvane_main.h"
#include "app/ui/menu_text.h"
#include "common/ui/interface_font.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/emblem.h"

namespace halvane::halvane_main {

QString splash_subtitle() {
    return halvane::tr(QStringLiteral("湖畔水泳場 滑空・人力機 距離競技シミュレータ")) + QLatin1Char('\n') +
           QString::fromLatin1(SPLASH_TECHNOLOGY);
}

QPixmap make_splash_pixmap(int w, int h) {
    QPixmap pixmap(w, h);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QLinearGradient sky(QPointF(0, 0), QPointF(0, h));
    sky.setColorAt(0.0, QColor(38, 74, 150));
    sky.setColorAt(0.55, QColor(78, 140, 205));
    sky.setColorAt(1.0, QColor(196, 220, 236));
    painter.fillRect(QRectF(0, 0, w, h), QBrush(sky));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 60, 105, 190));
    painter.drawRect(QRectF(0, 0.74 * h, w, 0.26 * h));
    painter.setBrush(QColor(28, 46, 66, 220));
    painter.drawPolygon(QPolygonF({QPointF(0.05 * w, 0.74 * h), QPointF(0.12 * w, 0.50 * h),
                                   QPointF(0.26 * w, 0.50 * h), QPointF(0.30 * w, 0.74 * h)}));

    painter.setPen(QPen(QColor(235, 240, 250), 2));
    painter.drawLine(QPointF(0.30 * w, 0.50 * h), QPointF(0.57 * w, 0.43 * h));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(245, 248, 255));
    painter.drawPolygon(QPolygonF({QPointF(0.762 * w, 0.38 * h), QPointF(0.618 * w, 0.348 * h),
                                   QPointF(0.666 * w, 0.388 * h), QPointF(0.618 * w, 0.412 * h)}));

    draw_propeller_emblem(painter, 0.17 * w, 0.26 * h, 0.2 * h, 3, 14.0);

    painter.setPen(QColor(255, 255, 255));
    QFont font = QGuiApplication::font();
    font.setPixelSize(30);
    font.setBold(true);
    // The whole title on one line: a smaller size rather than a cut.
    const QString title = qstring(APP_NAME);
    const QRectF title_box(0.30 * w, 0.14 * h, 0.66 * w, 40);
    painter.setFont(font_fitting(font, title, title_box.width()));
    painter.drawText(title_box, Qt::AlignLeft | Qt::AlignVCenter, title);

    font.setPixelSize(14);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(232, 240, 255));
    painter.drawText(QRectF(0.30 * w, 0.14 * h + 38, 0.66 * w, 70), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     splash_subtitle());
    painter.end();
    return pixmap;
}

}  // namespace halvane::halvane_main
