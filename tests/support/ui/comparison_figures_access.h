// The tests' way to the comparison plot's colours and the local-circulation
// figure's drawing steps.
#pragma once

#include <QColor>
#include <QPainter>

#include "wing/ui/comparison_plot.h"
#include "wing/ui/local_circulation_figure.h"

namespace halvane::wing {

struct ComparisonPlotTestAccess {
    static QColor color_of(const ComparisonPlot& p, const MethodResult& method) { return p._color_of(method); }
};

struct LocalCirculationFigureTestAccess {
    using F = LocalCirculationFigure;
    static void font(QPainter& painter, int size, bool bold = false) { F::_font(painter, size, bold); }
    static void arrow(QPainter& painter, double x1, double y1, double x2, double y2, double size = 4.0,
                      bool both = false) {
        F::_arrow(painter, x1, y1, x2, y2, size, both);
    }
    static void ellipse_load(QPainter& painter, double cx, double cy, double rx, double ry, int count = 9) {
        F::_ellipse_load(painter, cx, cy, rx, ry, count);
    }
};

}  // namespace halvane::wing
