#include "common/ui/plot_grid.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

struct Edges {
    double width, height, left, right, top, bottom;
};

void draw_grid(QPainter& painter, const Edges& r, int rows_in, int minimum_columns) {
    // An empty, inverted or undefined size counts as 1.
    const double width = r.width > 1.0 ? r.width : 1.0;
    const double height = r.height > 1.0 ? r.height : 1.0;
    const int rows = std::max(rows_in, 1);
    // Ties go to the even neighbour (12.5 -> 12, 7.5 -> 8).
    const double ideal = std::nearbyint(width / (height / rows));
    const int columns = std::max(minimum_columns, static_cast<int>(std::min(ideal, 1e6)));

    painter.save();
    painter.setPen(QPen(QColor("#d4dde7"), 1, Qt::SolidLine));
    for (int i = 1; i < rows; ++i) {
        const double y = r.top + height * i / rows;
        painter.drawLine(QPointF(r.left, y), QPointF(r.right, y));
    }
    for (int i = 1; i < columns; ++i) {
        const double x = r.left + width * i / columns;
        painter.drawLine(QPointF(x, r.top), QPointF(x, r.bottom));
    }
    painter.restore();
}

}  // namespace

void draw_plot_grid(QPainter& painter, const QRectF& rect, int rows, int minimum_columns) {
    draw_grid(painter, {rect.width(), rect.height(), rect.left(), rect.right(), rect.top(), rect.bottom()},
              rows, minimum_columns);
}

void draw_plot_grid(QPainter& painter, const QRect& rect, int rows, int minimum_columns) {
    draw_grid(painter,
              {static_cast<double>(rect.width()), static_cast<double>(rect.height()),
               static_cast<double>(rect.left()), static_cast<double>(rect.right()),
               static_cast<double>(rect.top()), static_cast<double>(rect.bottom())},
              rows, minimum_columns);
}

}  // namespace halvane
