#include "flight/scene_queries.h"

#include <algorithm>
#include <cmath>

#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

bool point_in_poly(double x, double z, const Outline& poly) {
    bool inside = false;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const PlanPoint& a = poly[i];
        const PlanPoint& b = poly[(i + 1) % n];
        if ((a.z > z) != (b.z > z)) {
            const double xc = a.x + (z - a.z) * (b.x - a.x) / (b.z - a.z);
            if (x < xc) inside = !inside;
        }
    }
    return inside;
}

namespace {

// The top of the launch deck of the configured style at (x, z), if it is there.
std::optional<double> deck_surface(const SceneConfig& cfg, double x, double z) {
    const double H = cfg.deck_height_m();
    switch (style_of(cfg)) {
        case PlatformStyle::Merivon:
            if (point_in_poly(x, z, merivon_deck_outline(cfg))) return merivon_deck_y(cfg, z);
            break;
        case PlatformStyle::Merivon2: {
            const Merivon2Dims d = merivon2_dims(cfg);
            if (point_in_poly(x, z, merivon2_deck_outline(cfg))) return H;
            const double hw = cfg.deck_width_m() / 2.0, zf = cfg.deck_front_z();
            const double ax = std::abs(x);
            if (zf + d.fan_len - d.wing_len <= z && z <= zf + d.fan_len && hw <= ax && ax <= hw + d.wing_w)
                return H;
            break;
        }
        case PlatformStyle::Default:
            if (point_in_poly(x, z, deck_outline(cfg))) return H;
            break;
    }
    return std::nullopt;
}

}  // namespace

WalkSupport walk_surface(const SceneConfig& cfg, double x, double z) {
    const PierProfile pier = pier_profile(cfg);
    const std::optional<double> deck = deck_surface(cfg, x, z);
    if (pier.z_top - 0.5 <= z && z <= pier.z_land + 6.0 && std::abs(x) <= cfg.pier_width_m() / 2.0 + 0.2) {
        // The landing beyond the land end is level with the walkway, but never
        // under the ground where that rises faster (a pier reaching far inland).
        if (z > pier.z_land) return {std::max(pier.y_flat, terrain_height_scalar(x, z)), true};
        // The pier's slope runs on 0.5 m over the deck; where the deck itself
        // stands higher there (the sloping merivon deck rises above the
        // pier's end), its top is the surface, not the inside of its slab.
        const double h = pier.height_at(z);
        if (deck && *deck > h) return {*deck, true};
        return {h, true};
    }
    if (deck) return {*deck, true};
    return {terrain_height_scalar(x, z), false};
}

std::optional<std::string> structure_hit(const SceneConfig& cfg, double x, double y, double z, double margin) {
    const WalkSupport s = walk_surface(cfg, x, z);
    if (s.on_structure && y <= s.height + margin) {
        if (z > cfg.deck_back_z() + 0.5) return STRUCTURE_PIER;
        return STRUCTURE_PLATFORM;
    }
    // The stone platform is wider than its deck: the slab's coping stands
    // out beyond the deck outline and the revetment leans further out the
    // deeper it goes. A point in that masonry strikes the platform too, or an
    // aircraft would pass through the wall it is drawn with and splash at
    // its foot as a valid landing.
    if (style_of(cfg) != PlatformStyle::Default || !(y <= cfg.deck_height_m() + margin)) return std::nullopt;
    // No vertex of the section stands further out than this from the deck's
    // outline: most points are decided without the section.
    const double reach =
        std::max(STONE_COPING_M, (cfg.deck_height_m() - STONE_SLAB_M - y) * cfg.revetment_batter()) + 0.01;
    const double hw = cfg.deck_width_m() / 2.0;
    if (std::abs(x) > hw + reach || z < cfg.deck_front_z() - reach || z > cfg.deck_back_z() + reach)
        return std::nullopt;
    if (point_in_poly(x, z, stone_platform_section(cfg, y))) return STRUCTURE_PLATFORM;
    return std::nullopt;
}

}  // namespace halvane::lake_scene
