// The tests' way to the aircraft view's and the aircraft tree's inner state
// and steps: one friend of each class. The view's access also reaches the
// propeller view's part of it.
#pragma once

#include "aircraft/ui/aircraft_tree.h"
#include "aircraft/ui/aircraft_view.h"
#include "support/ui/propeller_view_access.h"

namespace halvane {

struct AircraftViewTestAccess : PropellerViewTestAccess {
    using View = AircraftGLWidget;

    // ---- state
    static std::vector<std::string>& prop_names(View& v) { return v._prop_names; }
    static const OrderedMap<std::string, unsigned int>& panel_display_lists(const View& v) {
        return v._panel_display_lists;
    }
    static bool& panel_busy(View& v) { return v._panel_busy; }
    static int& panel_serial(View& v) { return v._panel_serial; }
    static PanelSurfaceMapPtr& panel_cache(View& v) { return v._panel_cache; }
    static int& panel_cache_serial(View& v) { return v._panel_cache_serial; }
    static int& panel_lists_serial(View& v) { return v._panel_lists_serial; }
    static int& solid_lists_serial(View& v) { return v._solid_lists_serial; }
    static int& panel_task_serial(View& v) { return v._panel_task_serial; }
    static PanelPrefetchHub* panel_prefetch(const View& v) { return v._panel_prefetch; }
    static QTimer* panel_prefetch_timer(const View& v) { return v._panel_prefetch_timer; }
    static const std::vector<aircraft::SeamLine>& solid_seam_lines(const View& v) { return v._solid_seam_lines; }
    static std::optional<DrawingView>& pending_planform_mode(View& v) { return v._pending_planform_mode; }
    static int& pick_faces_serial(View& v) { return v._pick_faces_serial; }
    static std::optional<QPointF>& right_press_pos(View& v) { return v._right_press_pos; }

    // ---- steps
    static PartMeshMap panel_parts(const View& v) { return v._panel_parts(); }
    static PanelSurfaceMapPtr panel_surfaces(View& v, const View::PanelProgress& progress = {}) {
        return v._panel_surfaces(progress);
    }
    static PanelPrefetchHub* panel_hub(View& v) { return v._panel_hub(); }
    static bool panel_prefetch_allowed(const View& v) { return v._panel_prefetch_allowed(); }
    static void panel_prefetch_done(View& v, int serial, PanelSurfaceMapPtr surfaces) {
        v._panel_prefetch_done(serial, std::move(surfaces));
    }
    static const OrderedMap<std::string, PickFaces>& pick_faces_of_parts(const View& v) {
        return v._pick_faces_of_parts();
    }
    static std::optional<std::string> pick_part_at(const View& v, double mx, double my) {
        return v._pick_part_at(mx, my);
    }
    static std::optional<int> pick_overlay_panel(const View& v, double mx, double my) {
        return v._pick_overlay_panel(mx, my);
    }
    static void choose_part_color(View& v, const std::string& name) { v._choose_part_color(name); }

    // ---- class functions
    static Rgb heat_color(double t) { return View::_heat_color(t); }
    static Rgb signed_panel_color(double value, double peak) { return View::_signed_panel_color(value, peak); }
    static std::pair<double, double> surface_cp_range(const wing::AnalysisOverlay& overlay) {
        return View::_surface_cp_range(overlay);
    }
    static std::optional<double> ray_faces_distance(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                                    const PickFaces& faces) {
        return View::_ray_faces_distance(origin, direction, faces);
    }
    static std::optional<double> ray_triangle_distance(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                                       const Eigen::Vector3d& first, const Eigen::Vector3d& second,
                                                       const Eigen::Vector3d& third) {
        return View::_ray_triangle_distance(origin, direction, first, second, third);
    }
};

struct AircraftTreeTestAccess {
    using Tree = AircraftTreeWidget;

    static void edit_section(Tree& t, int index, const QString& kind, const QString& title) {
        t._edit_section(index, kind, title);
    }
    static void edit_airfoil(Tree& t, const QString& which) { t._edit_airfoil(which); }
    static void edit_pilot_position(Tree& t) { t._edit_pilot_position(); }
};

}  // namespace halvane
