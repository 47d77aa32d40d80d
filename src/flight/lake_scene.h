// The lake venue of the flight and walking modes: configuration, meshes,
// terrain, water, queries, platforms and the assembly of all parts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flight/scene_config.h"
#include "flight/scene_deck.h"
#include "flight/scene_mesh.h"
#include "flight/scene_platforms.h"
#include "flight/scene_queries.h"
#include "flight/scene_signs.h"
#include "flight/scene_terrain.h"
#include "flight/scene_walker.h"
#include "flight/scene_water.h"

namespace halvane::lake_scene {

// One entry of the venue, in drawing order. `build` gives the part, or
// nothing when this program has no builder for it (yet, or for the
// configured style); an empty `build` stands for a builder not linked in.
struct SceneBuilder {
    std::string name;
    std::function<std::optional<Part>(const SceneConfig&)> build;
};

// The sixteen entries of the venue in drawing order: "terrain", "islands",
// "velmar_river", "platform", "deck_details", "pier", "pier_rails", "trees",
// "far_coast", "beach_details", "tolvere_hotel", "facilities",
// "velmar_bridge", "venue", "signboard", "markers". Entries whose builders
// live with the pier and the scenery have an empty `build` here; the
// "deck_details" entry builds the rule-drawing styles' decks and gives
// nothing for the default style, whose fittings come with the pier builders.
std::vector<SceneBuilder> scene_builders();

// Builds every entry of `builders` once, in order, all before the first is
// stored, and maps each part's name to it in that order. An error from a
// builder leaves at once; no map is returned.
PartMap build_scene(const SceneConfig& cfg, const std::vector<SceneBuilder>& builders);
// The same with scene_builders().
PartMap build_scene(const SceneConfig& cfg);

}  // namespace halvane::lake_scene
