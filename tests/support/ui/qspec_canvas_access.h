// The tests' way to the specified-velocity canvas's layout and drag state.
#pragma once

#include "airfoil_theory/ui/qspec_design_view.h"

namespace halvane::qspec_design_view {

struct QspecCanvasAccess {
    static QRectF q_area(const QspecCanvas& c) { return c.q_area_; }
    static QRectF shape_area(const QspecCanvas& c) { return c.shape_area_; }
    static std::pair<double, double> q_range(const QspecCanvas& c) { return {c.q_low_, c.q_high_}; }
    static std::optional<double> shape_scale(const QspecCanvas& c) { return c.shape_scale_; }
    static std::optional<double> shape_base(const QspecCanvas& c) { return c.shape_base_; }
    static std::optional<Eigen::Index> hover(const QspecCanvas& c) { return c.hover_; }
    static void set_hover(QspecCanvas& c, std::optional<Eigen::Index> h) { c.hover_ = h; }
    static void set_axis_lock(QspecCanvas& c, std::optional<std::pair<double, double>> lock) { c.axis_lock_ = lock; }
    static bool grabbing(const QspecCanvas& c) { return c.grab_.has_value(); }
};

}  // namespace halvane::qspec_design_view
