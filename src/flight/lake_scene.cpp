#include "flight/lake_scene.h"

namespace halvane::lake_scene {

namespace {

std::optional<Part> deck_details_of_style(const SceneConfig& cfg) {
    if (cfg.platform_style() == "merivon") return build_deck_details_merivon(cfg);
    if (cfg.platform_style() == "merivon2") return build_deck_details_merivon2(cfg);
    if (cfg.platform_style() == "merivon3") return build_deck_details_merivon2(cfg, MERIVON3_DECK_COLOR, true);
    return std::nullopt;
}

template <Part (*F)(const SceneConfig&)>
std::optional<Part> always(const SceneConfig& cfg) {
    return F(cfg);
}

}  // namespace

std::vector<SceneBuilder> scene_builders() {
    return {
        {"terrain", always<build_terrain>},
        {"islands", {}},
        {"velmar_river", {}},
        {"platform", always<build_platform>},
        {"deck_details", deck_details_of_style},
        {"pier", {}},
        {"pier_rails", {}},
        {"trees", {}},
        {"far_coast", {}},
        {"beach_details", {}},
        {"tolvere_hotel", {}},
        {"facilities", {}},
        {"velmar_bridge", {}},
        {"venue", {}},
        {"signboard", {}},
        {"markers", {}},
    };
}

PartMap build_scene(const SceneConfig& cfg, const std::vector<SceneBuilder>& builders) {
    std::vector<Part> built;
    built.reserve(builders.size());
    for (const SceneBuilder& b : builders) {
        if (!b.build) continue;
        std::optional<Part> part = b.build(cfg);
        if (part) built.push_back(std::move(*part));
    }
    PartMap parts;
    for (Part& p : built) {
        const std::string name = p.name;
        parts.insert_or_assign(name, std::move(p));
    }
    return parts;
}

PartMap build_scene(const SceneConfig& cfg) { return build_scene(cfg, scene_builders()); }

}  // namespace halvane::lake_scene
