// Plan geometry of the launch deck shared by the platform builders, the deck
// logo and the walk and collision queries, so that the deck that is drawn,
// walked on and struck has one shape; and the access pier's profile.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "flight/scene_config.h"

namespace halvane::lake_scene {

inline constexpr double MERIVON_SLOPE_DEG = 3.5;
inline constexpr double MERIVON_CENTER_W = 3.0;
inline constexpr double MERIVON_FAN_BACK = 6.6;
inline constexpr double MERIVON_ARC_BULGE = 0.9;
inline const Vec3 MERIVON3_DECK_COLOR{0.2, 0.45, 0.85};

// A point of the plan (seen from above), metres in the scene frame.
struct PlanPoint {
    double x;
    double z;
    bool operator==(const PlanPoint&) const = default;
};
using Outline = std::vector<PlanPoint>;  // implicitly closed

// Post x positions of the left and right rear handrails, leaving the pier
// entrance (pier_width_m / 2 + 0.7 either side of X = 0) open. The left row
// starts at -hw + margin, the right row at the entrance edge; both advance by
// `step` (which must be positive).
std::pair<std::vector<double>, std::vector<double>> rail_gap_xs(const SceneConfig& cfg, double hw, double step,
                                                                double margin = 0.3);

// start, start + step, start + 2 step, ... while below `end` (post, plank
// and storey positions of the platform builders).
std::vector<double> positions_below(double start, double step, double end);

// The default deck: six points with a bow-like front cut.
Outline deck_outline(const SceneConfig& cfg);
// For each vertex, the unit vector from the vertex mean to it.
std::vector<PlanPoint> outward_dirs(const Outline& outline);
// The default style's stone platform: a slab STONE_SLAB_M thick whose edge
// (the coping) stands STONE_COPING_M outside the deck outline, along each
// vertex's outward direction, on a revetment that leans outward with depth
// by the configured batter from the slab's underside to its footing.
inline constexpr double STONE_SLAB_M = 1.1;
inline constexpr double STONE_COPING_M = 0.45;
// Footing height of the revetment under an outline vertex whose ground is
// at `ground`: 1 m into the ground, at least 2.2 m under the water.
double stone_footing_y(double ground);
// Plan section of that body at height y: the slab's outline from its
// underside up, the revetment's ring at y below it, its foot ring under the
// footing. The stone platform is solid inside it, not only under the deck.
Outline stone_platform_section(const SceneConfig& cfg, double y);
// n points of the circular arc through (+-half_w, z_f + bulge) and the apex
// (0, z_f), from -x to +x, moved inward (+z) by `inset`.
Outline fan_arc(double z_f, double half_w, double bulge, double inset = 0.0, int n = 24);
Outline merivon_arc(const SceneConfig& cfg, double inset = 0.0);
// Height of the sloping merivon deck at z: H at the front edge, rising toward the back.
double merivon_deck_y(const SceneConfig& cfg, double z);

// Proportions of the merivon2/merivon3 deck, scaled from the rule drawing.
struct Merivon2Dims {
    double arc_half;
    double bulge;
    double fan_len;
    double strip_half;
    double wing_w;
    double wing_len;
    double rail_back;
    double rail_side;
};
Merivon2Dims merivon2_dims(const SceneConfig& cfg);
// Z of the merivon2/merivon3 deck's front edge at x.
double merivon2_front_z(const SceneConfig& cfg, double x);

// Deck plans of the styles.
Outline merivon_deck_outline(const SceneConfig& cfg);   // 26 points
Outline merivon2_deck_outline(const SceneConfig& cfg);  // 28 points

// The access pier's walking profile.
struct PierProfile {
    double z_land;  // land-side end
    double z_kink;  // where the flat part turns into the slope
    double z_top;   // upper end, at the deck's back edge
    double y_flat;  // height of the flat part
    double deck_height;
    // Walking height at z: flat beyond the kink, a straight slope reaching the
    // deck height at z_top and continued (not clamped) beyond it.
    double height_at(double z) const;
};
PierProfile pier_profile(const SceneConfig& cfg);

// The stations that divide the pier's deck into segments, from the land end
// (index 0, z_land) to the deck end (z_top): the level stretch in n_flat
// segments of about 3.2 m, then the ramp in segments of about 2.6 m, each at
// least 4 (counts rounded half to even); the kink is the node n_flat. `ys`
// are the walking heights there.
struct PierNodes {
    std::vector<double> zs;
    std::vector<double> ys;
    int n_flat = 0;
    int n_segments() const { return static_cast<int>(zs.size()) - 1; }
};
PierNodes pier_nodes(const SceneConfig& cfg);

}  // namespace halvane::lake_scene
