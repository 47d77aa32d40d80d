// The light graph-paper grid under the curves of the wing-analysis result
// plots: `rows` horizontal bands and as many vertical bands (at least
// `minimum_columns`) as keep the cells nearly square. Only interior lines are
// drawn; the caller draws its frame over them.
#pragma once

class QPainter;
class QRect;
class QRectF;

namespace halvane {

void draw_plot_grid(QPainter& painter, const QRectF& rect, int rows = 5, int minimum_columns = 4);
// An integer rectangle's edges are those it reports (right = left + width - 1).
void draw_plot_grid(QPainter& painter, const QRect& rect, int rows = 5, int minimum_columns = 4);

}  // namespace halvane
