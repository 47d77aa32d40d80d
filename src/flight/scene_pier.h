// The access pier from the launch platform to the land: its deck, sheet,
// bents, landing and steps as one part, and its handrails as another, both
// laid on the stations of pier_nodes (scene_deck.h), whose profile the walk
// and collision queries read too.
#pragma once

#include <array>

#include "flight/scene_deck.h"
#include "flight/scene_mesh.h"

namespace halvane::lake_scene {

inline constexpr double PIER_PLANK_WIDTH_M = 0.22;
inline const std::array<Vec3, 5> PIER_PLANK_COLORS{{
    {0.47, 0.31, 0.19},
    {0.53, 0.36, 0.22},
    {0.42, 0.27, 0.16},
    {0.50, 0.34, 0.21},
    {0.44, 0.29, 0.18},
}};
inline constexpr double PIER_SHEET_WIDTH_M = 2.0;
inline constexpr double PIER_SHEET_LIFT = 0.09;

// The part "pier": boards, underside and side edges per segment, tread
// battens on the ramp, the blue sheet, the bents on the odd stations (with
// sway bracing between neighbours whose piles are longer than 2 m), the
// landing with its boards, four steps and, where the ground falls away, an
// abutment. Labelled with the lengths of the level stretch and the ramp and
// the ramp's slope.
Part build_pier(const SceneConfig& cfg);

// The part "pier_rails": posts on the even stations and a top and a middle
// rail from each even station to the next but one, on both sides.
Part build_pier_rails(const SceneConfig& cfg);

}  // namespace halvane::lake_scene
