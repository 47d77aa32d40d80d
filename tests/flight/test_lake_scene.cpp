#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "flight/lake_scene.h"
#include "flight/scene_checks.h"

namespace halvane::lake_scene {
namespace {

using testing::with_style;

using testing::indices_in_range;

const std::vector<std::string> kOrder{"terrain",       "islands",    "velmar_river",  "platform",
                                      "deck_details",  "pier",       "pier_rails",    "trees",
                                      "far_coast",     "beach_details", "tolvere_hotel", "facilities",
                                      "velmar_bridge", "venue",      "signboard",     "markers"};

TEST(SceneAssembly, SixteenEntriesInDrawingOrder) {
    std::vector<std::string> names;
    for (const SceneBuilder& b : scene_builders()) names.push_back(b.name);
    EXPECT_EQ(names, kOrder);
}

TEST(SceneAssembly, DefaultVenue) {
    const PartMap parts = build_scene(SceneConfig());
    EXPECT_EQ(parts.keys(), kOrder);
    EXPECT_EQ(parts.at("platform").label, "高台 (湖上の発進台 H=10.0 m)");
    EXPECT_EQ(parts.at("deck_details").label, "発進台の滑走帯・手すり");
    for (const auto& [name, part] : parts) {
        EXPECT_EQ(part.name, name);
        EXPECT_TRUE(part.visible);
        EXPECT_TRUE(indices_in_range(part));
        EXPECT_GT(part.n_tris(), 0u) << name;
    }
}

// The layout follows the seed alone: two builds of one configuration agree
// part for part, and another seed moves the scattered scenery only.
TEST(SceneAssembly, SeedDecidesTheScatteredScenery) {
    SceneConfig cfg;
    const PartMap a = build_scene(cfg);
    EXPECT_EQ(a, build_scene(cfg));
    cfg.set_seed(8);
    const PartMap b = build_scene(cfg);
    for (const std::string& name : kOrder) {
        const bool scattered = name == "islands" || name == "trees" || name == "far_coast" ||
                               name == "beach_details" || name == "facilities";
        EXPECT_EQ(a.at(name) == b.at(name), !scattered) << name;
    }
}

// Whatever a stored configuration holds, the setters bring it into range
// and every builder stays finite and bounded at the ends of those ranges.
TEST(SceneAssembly, ExtremeConfigurations) {
    SceneConfig small;
    for (const char* f : {"deck_height_m", "deck_width_m", "deck_length_m", "offshore_m", "pier_length_m",
                          "pier_slope_length_m", "pier_width_m", "marker_interval_m"})
        small.set_field(f, -1e300);
    small.set_n_trees(-5);
    small.set_marker_count(-5);
    small.set_seed(-5);
    SceneConfig large;
    for (const char* f : {"deck_height_m", "deck_width_m", "deck_length_m", "offshore_m", "pier_length_m",
                          "pier_slope_length_m", "pier_width_m", "marker_interval_m"})
        large.set_field(f, 1e300);
    large.set_n_trees(1LL << 40);
    large.set_marker_count(1LL << 40);
    large.set_seed(1LL << 40);
    // The builders that read more than the seed (the scattered ones are bounded by their counts).
    std::vector<SceneBuilder> sized;
    for (const SceneBuilder& builder : scene_builders())
        if (builder.name == "platform" || builder.name == "deck_details" || builder.name == "pier" ||
            builder.name == "pier_rails" || builder.name == "signboard" || builder.name == "markers")
            sized.push_back(builder);
    for (const SceneConfig& cfg : {small, large}) {
        const PartMap parts = build_scene(cfg, sized);
        EXPECT_EQ(parts.size(), 6u);
        for (const auto& [name, part] : parts) {
            EXPECT_TRUE(indices_in_range(part)) << name;
            for (float v : part.verts) ASSERT_TRUE(std::isfinite(v)) << name;
            for (float v : part.norms) ASSERT_TRUE(std::isfinite(v)) << name;
        }
    }
}

TEST(SceneAssembly, WorkerBuildsTheNewestRequest) {
    SceneBuildWorker worker;
    EXPECT_FALSE(worker.take().has_value());
    SceneConfig first, last;
    first.set_seed(1);
    last.set_seed(2);
    last.apply_layout("full");
    worker.request(first);
    worker.request(last);
    worker.wait_idle();
    EXPECT_FALSE(worker.busy());
    std::optional<BuiltScene> built = worker.take();
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE(built->error.empty());
    EXPECT_EQ(built->cfg, last);
    PartMap expected = build_scene(last);
    for (auto& [name, part] : expected) {
        if (!part.height_field) part.closed_outward = closed_outward_triangles(part);
    }
    EXPECT_EQ(built->parts, expected);
    // The terrain is drawn with its undersides culled whole: no flags per
    // triangle are worked out for it.
    EXPECT_TRUE(built->parts.at("terrain").height_field);
    EXPECT_TRUE(built->parts.at("terrain").closed_outward.empty());
    EXPECT_FALSE(worker.take().has_value());  // given out once
}

// The venue as the view draws it: every part but the height fields with
// its closed pieces, the same as worked out one part after another.
TEST(SceneAssembly, TheViewsVenueHasItsClosedPiecesWorkedOut) {
    SceneConfig cfg;
    cfg.apply_layout("full");
    PartMap expected = build_scene(cfg);
    for (auto& [name, part] : expected) {
        if (!part.height_field) part.closed_outward = closed_outward_triangles(part);
    }
    const PartMap built = build_scene_for_view(cfg);
    EXPECT_EQ(built, expected);
    for (const auto& [name, part] : built) {
        EXPECT_EQ(part.closed_outward.size(), part.height_field ? 0u : part.n_tris()) << name;
    }
}

TEST(SceneAssembly, RuleDrawingStyles) {
    const PartMap m = build_scene(with_style("merivon"));
    EXPECT_EQ(m.keys(), kOrder);
    EXPECT_EQ(m.at("platform").label, "発進台やぐら (規約図の意匠 12x20 m / H=10.0 m)");
    EXPECT_EQ(m.at("deck_details").label, "天板 (規約図: 緑地・黄帯・扇形・赤い前縁)");
    const PartMap m2 = build_scene(with_style("merivon2"));
    EXPECT_EQ(m2.at("platform").label, "発進台やぐら (規約図 第3形態 25x23.3 m)");
    EXPECT_EQ(m2.at("deck_details").label, "天板 (規約図 第3形態: 扇形・板張り・クレーン)");
    const PartMap m3 = build_scene(with_style("merivon3"));
    EXPECT_EQ(m3.at("platform").label, "発進台やぐら (規約図 第4形態 25x23.3 m)");
    EXPECT_EQ(m3.at("deck_details").label, "天板 (規約図 第4形態: 扇形・板張り・クレーン)");
    for (const PartMap* pm : {&m, &m2, &m3})
        for (const auto& [name, part] : *pm) EXPECT_TRUE(indices_in_range(part)) << name;
    EXPECT_EQ(m.at("terrain"), m2.at("terrain"));
    // A misspelt style builds the default platform and its fittings.
    EXPECT_EQ(build_scene(with_style("Merivon")).at("deck_details"), build_scene(SceneConfig()).at("deck_details"));
}

TEST(SceneAssembly, EqualConfigurationsGiveEqualParts) {
    SceneConfig cfg = with_style("merivon3");
    cfg.apply_layout("full");
    const PartMap a = build_scene(cfg);
    const PartMap b = build_scene(SceneConfig::from_json(cfg.to_json()));
    EXPECT_EQ(a, b);
}

// Builders that arrive later plug into the table by name; the map keeps the
// table's order, and an error in any builder reaches the caller.
TEST(SceneAssembly, LaterBuildersPlugIn) {
    std::vector<SceneBuilder> builders = scene_builders();
    for (SceneBuilder& b : builders) {
        if (b.build) continue;
        const std::string name = b.name;
        b.build = [name](const SceneConfig&) -> std::optional<Part> {
            Mesh m;
            m.add_box({0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
            return Part(name, m);
        };
    }
    builders[4].build = [](const SceneConfig& cfg) -> std::optional<Part> {
        Mesh m;
        m.add_box({0, cfg.deck_height_m(), 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
        return Part("deck_details", m);
    };
    const PartMap parts = build_scene(SceneConfig(), builders);
    EXPECT_EQ(parts.keys(), kOrder);

    int calls = 0;
    builders[7].build = [&calls](const SceneConfig&) -> std::optional<Part> {
        ++calls;
        throw std::runtime_error("tree failure");
    };
    EXPECT_THROW(build_scene(SceneConfig(), builders), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace halvane::lake_scene
