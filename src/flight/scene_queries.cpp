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

StructureQueries::StructureQueries(const SceneConfig& cfg)
    : _cfg(cfg),
      _style(style_of(cfg)),
      _pier(pier_profile(cfg)),
      _deck_back_z(cfg.deck_back_z()),
      _deck_front_z(cfg.deck_front_z()) {
    switch (_style) {
        case PlatformStyle::Merivon: _deck = merivon_deck_outline(cfg); break;
        case PlatformStyle::Merivon2:
            _deck = merivon2_deck_outline(cfg);
            _merivon2 = merivon2_dims(cfg);
            break;
        case PlatformStyle::Default: _deck = deck_outline(cfg); break;
    }
}

// The top of the launch deck of the configured style at (x, z), if it is there.
std::optional<double> StructureQueries::_deck_surface(double x, double z) const {
    const double H = _cfg.deck_height_m();
    switch (_style) {
        case PlatformStyle::Merivon:
            if (point_in_poly(x, z, _deck)) return merivon_deck_y(_cfg, z);
            break;
        case PlatformStyle::Merivon2: {
            const Merivon2Dims& d = _merivon2;
            if (point_in_poly(x, z, _deck)) return H;
            const double hw = _cfg.deck_width_m() / 2.0, zf = _deck_front_z;
            const double ax = std::abs(x);
            if (zf + d.fan_len - d.wing_len <= z && z <= zf + d.fan_len && hw <= ax && ax <= hw + d.wing_w)
                return H;
            break;
        }
        case PlatformStyle::Default:
            if (point_in_poly(x, z, _deck)) return H;
            break;
    }
    return std::nullopt;
}

// The pier first, then the launch deck.
std::optional<double> StructureQueries::_structure_top(double x, double z) const {
    const PierProfile& pier = _pier;
    if (pier.z_top - 0.5 <= z && z <= pier.z_land + 6.0 && std::abs(x) <= _cfg.pier_width_m() / 2.0 + 0.2) {
        // The landing beyond the land end is level with the walkway, but never
        // under the ground where that rises faster (a pier reaching far inland).
        if (z > pier.z_land) return std::max(pier.y_flat, terrain_height_scalar(x, z));
        // The pier's slope runs on 0.5 m over the deck; where the deck itself
        // stands higher there (the sloping merivon deck rises above the
        // pier's end), its top is the surface, not the inside of its slab.
        const double h = pier.height_at(z);
        const std::optional<double> deck = _deck_surface(x, z);
        if (deck && *deck > h) return *deck;
        return h;
    }
    return _deck_surface(x, z);
}

WalkSupport StructureQueries::walk_surface(double x, double z) const {
    if (const std::optional<double> top = _structure_top(x, z)) return {*top, true};
    return {terrain_height_scalar(x, z), false};
}

std::optional<std::string> StructureQueries::structure_hit(double x, double y, double z, double margin) const {
    const std::optional<double> top = _structure_top(x, z);
    if (top && y <= *top + margin) {
        if (z > _deck_back_z + 0.5) return STRUCTURE_PIER;
        return STRUCTURE_PLATFORM;
    }
    // The stone platform is wider than its deck: the slab's coping stands
    // out beyond the deck outline and the revetment leans further out the
    // deeper it goes. A point in that masonry strikes the platform too, or an
    // aircraft would pass through the wall it is drawn with and splash at
    // its foot as a valid landing.
    if (_style != PlatformStyle::Default || !(y <= _cfg.deck_height_m() + margin)) return std::nullopt;
    // No vertex of the section stands further out than this from the deck's
    // outline: most points are decided without the section.
    const double reach =
        std::max(STONE_COPING_M, (_cfg.deck_height_m() - STONE_SLAB_M - y) * _cfg.revetment_batter()) + 0.01;
    const double hw = _cfg.deck_width_m() / 2.0;
    if (std::abs(x) > hw + reach || z < _deck_front_z - reach || z > _deck_back_z + reach) return std::nullopt;
    if (point_in_poly(x, z, stone_platform_section(_cfg, y))) return STRUCTURE_PLATFORM;
    return std::nullopt;
}

WalkSupport walk_surface(const SceneConfig& cfg, double x, double z) {
    return StructureQueries(cfg).walk_surface(x, z);
}

std::optional<std::string> structure_hit(const SceneConfig& cfg, double x, double y, double z, double margin) {
    return StructureQueries(cfg).structure_hit(x, y, z, margin);
}

}  // namespace halvane::lake_scene
