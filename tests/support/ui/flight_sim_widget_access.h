// The tests' way to the simulator view's frame counters, held input, replay
// buffers, engine preparation, drawing resources and private steps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "flight/ui/flight_sim_widget.h"
#include "support/ui/sim_gl_cache_access.h"

namespace halvane::flight {

struct FlightSimWidgetTestAccess {
    using View = FlightSimWidget;

    // ---- frame loop
    // The clock reading of the last frame (the next tick steps from it).
    static double last_time(const View& v) { return v._last_time; }
    static int frames(const View& v) { return v._frames; }
    static int hud_tick(const View& v) { return v._hud_tick; }

    // ---- input
    static SimInput& input(View& v) { return v._input; }
    static void apply_controls(View& v, double dt) { v._apply_controls(dt); }

    // ---- landing and replay
    static void on_landed(View& v) { v._on_landed(); }
    static const FlightReplay& replay(const View& v) { return v._replay; }

    // ---- engine preparation
    static std::optional<std::string>& pending_flight_engine(View& v) { return v._pending_flight_engine; }
    static void nonlinear6dof_prepared(View& v, const SectionCaseList& cases) { v._nonlinear6dof_prepared(cases); }
    static void nonlinear6dof_failed(View& v, const QString& message) { v._nonlinear6dof_failed(message); }
    static bool preparing_nonlinear6dof(const View& v) { return !v._nonlinear6dof_worker.isNull(); }

    // ---- scene switches
    static const std::optional<bool>& water_visible(const View& v) { return v._water_visible; }
    static const std::optional<std::string>& pending_platform(const View& v) { return v._pending_platform; }

    // ---- drawing resources
    static SimGlCache& gl_cache(View& v) { return v._gl_cache; }
    static std::optional<unsigned int>& platform_ad_texture(View& v) {
        return SimGlCacheTestAccess::texture(v._gl_cache, SimGlCache::Picture::platform_ad);
    }
    static std::optional<unsigned int>& signboard_texture(View& v) {
        return SimGlCacheTestAccess::texture(v._gl_cache, SimGlCache::Picture::signboard);
    }
    static std::optional<unsigned int>& deck_logo_texture(View& v) {
        return SimGlCacheTestAccess::texture(v._gl_cache, SimGlCache::Picture::deck_logo);
    }

    // ---- heads-up display
    static void layout_tree(View& v) { v._layout_tree(); }
    static void copy_walk_position(View& v) { v._copy_walk_position(); }
};

}  // namespace halvane::flight
