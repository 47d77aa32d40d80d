// The launch platform in its styles: the stone platform of the default
// style, the scaffold towers of the rule-drawing styles, and the deck tops of
// the rule-drawing styles.
#pragma once

#include <optional>

#include "flight/scene_deck.h"
#include "flight/scene_mesh.h"

namespace halvane::lake_scene {

// The part "platform" of the configured style: "merivon" and
// "merivon2"/"merivon3" get their towers, every other style the stone
// platform (slab, revetment in five courses, footing skirt).
Part build_platform(const SceneConfig& cfg);
// Scaffold tower and lower deck under the sloping merivon deck.
Part build_platform_merivon(const SceneConfig& cfg);
// Two-storey scaffold tower under the merivon2/merivon3 deck.
Part build_platform_merivon2(const SceneConfig& cfg);

// The part "deck_details" of the configured style: the rule-drawing styles'
// own deck tops, and for every other style (misspelt ones too) the default
// platform's fittings: run strip, dashes, take-off band, guide lines, side
// and back handrails (open at the pier), hut, flag and kerbs.
Part build_deck_details(const SceneConfig& cfg);
// The part "deck_details" of style "merivon": painted top, slab edge and
// underside, side and back handrails.
Part build_deck_details_merivon(const SceneConfig& cfg);
// The part "deck_details" of "merivon2" (no colour, no orange band) and
// "merivon3" (MERIVON3_DECK_COLOR with the orange band): painted top, front
// bands, slab, boarding decks, striped handrails, crane and flag.
Part build_deck_details_merivon2(const SceneConfig& cfg, const std::optional<Vec3>& deck_color = std::nullopt,
                                 bool orange_band = false);

}  // namespace halvane::lake_scene
