// Where a walker stands and what a point strikes, from the same plan shapes
// the builders draw.
#pragma once

#include <optional>
#include <string>

#include "flight/scene_deck.h"

namespace halvane::lake_scene {

// Crossing-number test against a closed plan polygon (ray toward +x; edges
// half-open, so a rectangle holds its least-x and least-z edges only).
bool point_in_poly(double x, double z, const Outline& poly);

struct WalkSupport {
    double height;
    bool on_structure;
    bool operator==(const WalkSupport&) const = default;
};
// The pier first, then the launch deck of the configured style, else the ground.
WalkSupport walk_surface(const SceneConfig& cfg, double x, double z);

inline const std::string STRUCTURE_PLATFORM = "発進台";
inline const std::string STRUCTURE_PIER = "桟橋";

// "発進台" or "桟橋" when (x, z) is over a structure and y is at most
// `margin` above its top surface (at any depth below it), and "発進台" inside
// the stone platform's body where it reaches beyond its deck (coping and
// battered revetment, stone_platform_section); nothing otherwise.
std::optional<std::string> structure_hit(const SceneConfig& cfg, double x, double y, double z, double margin = 0.3);

}  // namespace halvane::lake_scene
