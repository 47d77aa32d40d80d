// Grid lines under the curves of a chart. `draw_plot_grid` is the light
// graph-paper grid of the wing-analysis result plots: `rows` horizontal bands
// and as many vertical bands (at least `minimum_columns`) as keep the cells
// nearly square. Only interior lines are drawn; the caller draws its frame
// over them. The chart painter draws its grids (at the ticks, or graph
// paper) with the same line routine.
#pragma once

#include <vector>

class QPainter;
class QRect;
class QRectF;

namespace halvane {

// The edges of a plot area as its owner reports them.
struct GridEdges {
    double left, top, right, bottom;
};

// Positions of the interior graph-paper lines of an area of the given edges
// and size.
struct GridLines {
    std::vector<double> xs, ys;  // vertical lines left to right, horizontal top to bottom
};
GridLines graph_paper_lines(const GridEdges& edges, double width, double height, int rows = 5,
                            int minimum_columns = 4);

// Vertical lines at `xs` from top to bottom and horizontal lines at `ys` from
// left to right, in the painter's current pen.
void draw_grid_lines(QPainter& painter, const GridEdges& edges, const std::vector<double>& xs,
                     const std::vector<double>& ys);

void draw_plot_grid(QPainter& painter, const QRectF& rect, int rows = 5, int minimum_columns = 4);
// An integer rectangle's edges are those it reports (right = left + width - 1).
void draw_plot_grid(QPainter& painter, const QRect& rect, int rows = 5, int minimum_columns = 4);

}  // namespace halvane
