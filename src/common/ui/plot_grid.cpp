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

GridLines graph_paper_lines(const GridEdges& r, double width_in, double height_in, int rows_in,
                            int minimum_columns) {
    // An empty, inverted or undefined size counts as 1.
    const double width = width_in > 1.0 ? width_in : 1.0;
    const double height = height_in > 1.0 ? height_in : 1.0;
    const int rows = std::max(rows_in, 1);
    // Ties go to the even neighbour (12.5 -> 12, 7.5 -> 8).
    const double ideal = std::nearbyint(width / (height / rows));
    const int columns = std::max(minimum_columns, static_cast<int>(std::min(ideal, 1e6)));
    GridLines lines;
    for (int i = 1; i < rows; ++i) lines.ys.push_back(r.top + height * i / rows);
    for (int i = 1; i < columns; ++i) lines.xs.push_back(r.left + width * i / columns);
    return lines;
}

void draw_grid_lines(QPainter& painter, const GridEdges& r, const std::vector<double>& xs,
                     const std::vector<double>& ys) {
    for (const double y : ys) painter.drawLine(QPointF(r.left, y), QPointF(r.right, y));
    for (const double x : xs) painter.drawLine(QPointF(x, r.top), QPointF(x, r.bottom));
}

namespace {

void draw_graph_paper(QPainter& painter, const GridEdges& edges, double width, double height,
                      int rows, int minimum_columns) {
    const GridLines lines = graph_paper_lines(edges, width, height, rows, minimum_columns);
    painter.save();
    painter.setPen(QPen(QColor("#d4dde7"), 1, Qt::SolidLine));
    draw_grid_lines(painter, edges, lines.xs, lines.ys);
    painter.restore();
}

}  // namespace

void draw_plot_grid(QPainter& painter, const QRectF& rect, int rows, int minimum_columns) {
    draw_graph_paper(painter, {rect.left(), rect.top(), rect.right(), rect.bottom()}, rect.width(),
                     rect.height(), rows, minimum_columns);
}

void draw_plot_grid(QPainter& painter, const QRect& rect, int rows, int minimum_columns) {
    draw_graph_paper(painter,
                     {static_cast<double>(rect.left()), static_cast<double>(rect.top()),
                      static_cast<double>(rect.right()), static_cast<double>(rect.bottom())},
                     rect.width(), rect.height(), rows, minimum_columns);
}

}  // namespace halvane
