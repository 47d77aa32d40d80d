// The tests' way to put a finished design on the inverse-design page and
// to the plot's data-to-pixel mapping.
#pragma once

#include "airfoil/ui/inverse_design_view.h"

namespace halvane::inverse_design_view {

struct InverseDesignWidgetAccess {
    static void show_lighthill(InverseDesignWidget& w, lighthill_design::DesignResult r) {
        Eigen::MatrixX2d points(r.x_chord.size(), 2);
        points.col(0) = r.x_chord.matrix();
        points.col(1) = r.y_chord.matrix();
        w._show_design([&] { w.lighthill_result = std::move(r); }, points, QStringLiteral("done"));
    }
    static void show_eppler(InverseDesignWidget& w, Eigen::MatrixX2d points) {
        w._show_design([&] { w.result = eppler::DesignSummary{}; }, std::move(points), QStringLiteral("done"));
    }
    static QString dat_text(const InverseDesignWidget& w) { return w._dat_text(); }
    static QComboBox* method_combo(InverseDesignWidget& w) { return w.method_combo_; }
};

struct InverseDesignPlotTestAccess {
    static QPolygonF map_points(const std::vector<double>& x, const std::vector<double>& y, const QRectF& area,
                                bool equal_scale = false,
                                const std::optional<std::array<double, 4>>& bounds = std::nullopt) {
        return InverseDesignPlot::_map_points(x, y, area, equal_scale, bounds);
    }
};

}  // namespace halvane::inverse_design_view
