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

// The two queries above over one configuration whose plan shapes (the deck
// outline of its style, the pier's profile, whose flat part stands on the
// ground at its land end) are read once, for a caller that asks many points
// of the same scene: the contact tests along a flight step ask hundreds. The
// answers are those of the free functions, which build one per call; the
// ground under a point is read only where walk_surface needs it, never by
// structure_hit away from the structures.
class StructureQueries {
public:
    explicit StructureQueries(const SceneConfig& cfg);
    WalkSupport walk_surface(double x, double z) const;
    std::optional<std::string> structure_hit(double x, double y, double z, double margin = 0.3) const;

private:
    // The walking surface of the pier or the deck at (x, z), if one is there.
    std::optional<double> _structure_top(double x, double z) const;
    std::optional<double> _deck_surface(double x, double z) const;

    SceneConfig _cfg;
    PlatformStyle _style;
    PierProfile _pier;
    Outline _deck;  // the plan of the configured style's deck
    Merivon2Dims _merivon2{};
    double _deck_back_z, _deck_front_z;
};

}  // namespace halvane::lake_scene
