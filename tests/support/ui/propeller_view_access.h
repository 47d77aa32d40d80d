// The tests' way to the propeller view's inner state and steps: one friend
// of the view, so that the view keeps them private.
#pragma once

#include <QPainter>

#include "propeller/ui/propeller_view.h"

namespace halvane {

struct PropellerViewTestAccess {
    using View = PropellerGLWidget;

    // ---- state
    static std::optional<QPointF>& press_pos(View& v) { return v._press_pos; }
    static bool& dragged(View& v) { return v._dragged; }
    static bool& anim_active(View& v) { return v._anim_active; }
    static Eigen::Quaterniond& anim_target(View& v) { return v._anim_target; }
    static double& anim_t(View& v) { return v._anim_t; }
    static double& last_time(View& v) { return v._last_time; }
    static bool& lists_dirty(View& v) { return v._lists_dirty; }
    static bool& auto_snap(View& v) { return v._auto_snap; }
    static const OrderedMap<std::string, unsigned int>& display_lists(const View& v) { return v._display_lists; }
    static const std::vector<GizmoHitTarget>& gizmo_hit_targets(const View& v) { return v._gizmo_hit_targets; }
    static QTimer* timer(const View& v) { return v._timer; }
    // What the last frame asked of the widget was drawn from (a tick that asks
    // for a new frame changes it).
    static const std::vector<std::uint64_t>& requested_frame(const View& v) { return v._requested_frame; }

    // ---- steps
    static void rebuild_propeller(View& v, const std::function<void()>& report = {}) { v._rebuild_propeller(report); }
    static void on_tick(View& v) { v._on_tick(); }
    static void update_anim(View& v) { v._update_anim(); }
    static void layout_model_tree(View& v) { v._layout_model_tree(); }
    static QBrush background_brush(const View& v) { return v._background_brush(); }
    static QPoint gizmo_center(const View& v) { return v._gizmo_center(); }
    static void draw_gizmo(View& v, QPainter& painter) { v._draw_gizmo(painter); }
    static std::optional<std::pair<QString, int>> gizmo_hit_test(const View& v, double mx, double my) {
        return v._gizmo_hit_test(mx, my);
    }
    static Eigen::Matrix3d axis_view_matrix(const QString& axis, double sign) {
        return View::_axis_view_matrix(axis, sign);
    }
    static PickRay pick_ray(const View& v, double mx, double my) { return v._pick_ray(mx, my); }
    static std::optional<PickResult> pick_blade(const View& v, double mx, double my) { return v._pick_blade(mx, my); }
    static void handle_blade_click(View& v, double mx, double my, const QPoint& global_pos) {
        v._handle_blade_click(mx, my, global_pos);
    }
};

}  // namespace halvane
