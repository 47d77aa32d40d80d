#include "aircraft/ui/fairing_panel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "common/ui/qt_tr.h"

namespace halvane::fairing {

QPen cosmetic_pen(const QColor& color, double width, Qt::PenStyle style) {
    QPen pen(QBrush(color), width);
    pen.setStyle(style);
    pen.setCosmetic(true);
    return pen;
}

FigurePanel::FigurePanel(const QString& title_, QWidget* parent) : QWidget(parent), title(title_) {
    setAutoFillBackground(false);
    setMinimumHeight(200);
}

void FigurePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), PAPER);
    painter.setPen(cosmetic_pen(GRID, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!title.isEmpty()) {
        QFont font;
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(cosmetic_pen(INK, 1.0));
        painter.drawText(QPointF(10, 18), halvane::tr(title));
    }
    draw(painter);
}

void FigurePanel::draw(QPainter&) {}

void FigurePanel::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    for (QWidget* w = parentWidget(); dy != 0 && w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area) continue;
        const QScrollBar* bar = area->verticalScrollBar();
        const bool can_move = (dy < 0 && bar->value() < bar->maximum()) || (dy > 0 && bar->value() > bar->minimum());
        if (!can_move) continue;
        // A new event in the viewport's own coordinates.
        QWidget* viewport = area->viewport();
        QWheelEvent handed(viewport->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                           event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                           event->phase(), event->inverted(), event->source());
        QCoreApplication::sendEvent(viewport, &handed);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

}  // namespace halvane::fairing
