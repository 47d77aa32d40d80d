#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/errors.h"
#include "flight/scene_config.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SceneConfig, DefaultsAndDerivedPositions) {
    const SceneConfig cfg;
    EXPECT_EQ(cfg.platform_style(), "default");
    EXPECT_EQ(cfg.n_trees(), 320);
    EXPECT_EQ(cfg.seed(), 7);
    EXPECT_NEAR(cfg.deck_back_z(), -43.574, 1e-3);
    EXPECT_DOUBLE_EQ(cfg.deck_back_z(), shoreline_z(0.0) - 45.0);
    EXPECT_NEAR(cfg.deck_front_z(), -69.574, 1e-3);
    const Vec3 lp = cfg.launch_point();
    EXPECT_EXACT(lp.x(), 0.0);
    EXPECT_DOUBLE_EQ(lp.y(), 11.15);
    EXPECT_NEAR(lp.z(), -68.574, 1e-3);
    EXPECT_NEAR(cfg.structure_length_m(), 71.0, 1e-12);
}

TEST(SceneConfig, Layouts) {
    SceneConfig cfg;
    cfg.apply_layout("full");
    EXPECT_EXACT(cfg.offshore_m(), 154.0);
    EXPECT_EXACT(cfg.pier_length_m(), 190.0);
    EXPECT_EXACT(cfg.pier_slope_length_m(), 40.0);
    EXPECT_NEAR(cfg.deck_back_z(), -152.574, 1e-3);
    EXPECT_NEAR(cfg.structure_length_m(), 180.0, 1e-12);
    cfg.apply_layout("compact");
    EXPECT_EQ(cfg, SceneConfig());

    SceneConfig before;
    before.apply_platform_style("merivon");
    SceneConfig after = before;
    EXPECT_THROW(after.apply_layout("huge"), InvalidValue);
    EXPECT_EQ(after, before);
}

TEST(SceneConfig, PlatformStyles) {
    SceneConfig cfg;
    cfg.apply_layout("full");
    cfg.set_deck_height_m(12.0);
    cfg.apply_platform_style("merivon");
    EXPECT_EXACT(cfg.deck_width_m(), 12.0);
    EXPECT_EXACT(cfg.deck_length_m(), 20.0);
    EXPECT_EXACT(cfg.deck_height_m(), 12.0);    // kept
    EXPECT_EXACT(cfg.offshore_m(), 154.0);      // layout kept
    cfg.apply_layout("compact");
    EXPECT_NEAR(cfg.deck_front_z(), -63.574, 1e-3);
    EXPECT_NEAR(cfg.launch_point().z(), -62.574, 1e-3);
    EXPECT_NEAR(cfg.structure_length_m(), 65.0, 1e-12);
    cfg.apply_platform_style("merivon3");
    EXPECT_EXACT(cfg.deck_width_m(), 23.3);
    EXPECT_EXACT(cfg.deck_length_m(), 25.0);
    EXPECT_EQ(style_of(cfg), PlatformStyle::Merivon2);
    cfg.apply_platform_style("default");
    EXPECT_EXACT(cfg.deck_width_m(), 13.0);
    EXPECT_EXACT(cfg.deck_length_m(), 26.0);
    cfg.apply_platform_style("castle");
    EXPECT_EQ(cfg.platform_style(), "castle");
    EXPECT_EXACT(cfg.deck_width_m(), 13.0);
    EXPECT_EQ(style_of(cfg), PlatformStyle::Default);
}

TEST(SceneConfig, RaisingOffshoreMovesTheDeckOut) {
    SceneConfig a, b;
    b.set_offshore_m(a.offshore_m() + 12.0);
    EXPECT_NEAR(b.deck_back_z(), a.deck_back_z() - 12.0, 1e-12);
    EXPECT_NEAR(b.launch_point().z(), a.launch_point().z() - 12.0, 1e-12);
    EXPECT_NEAR(b.structure_length_m(), a.structure_length_m() + 12.0, 1e-12);
}

// Stored values come from outside: each one lands inside its field's range.
TEST(SceneConfig, StoredValuesAreClamped) {
    struct Case {
        const char* field;
        Json stored;
        Json expected;
    };
    const Case cases[] = {
        {"deck_height_m", -5.0, 4.0},          {"deck_height_m", 1e9, 40.0},
        {"deck_height_m", kInf, 40.0},         {"deck_height_m", kNaN, 10.0},
        {"deck_width_m", 0.0, 4.0},            {"deck_width_m", -kInf, 4.0},
        {"deck_length_m", -1.0, 8.0},          {"deck_length_m", 500.0, 60.0},
        {"offshore_m", -30.0, 0.0},            {"offshore_m", 1e6, 160.0},
        {"pier_length_m", 5.0, 20.0},          {"pier_length_m", 1e4, 260.0},
        {"pier_slope_length_m", 0.0, 8.0},     {"pier_slope_length_m", 200.0, 74.0},  // 82 - 8
        {"pier_width_m", 0.0, 1.0},            {"revetment_batter", -0.5, 0.0},
        {"revetment_batter", 7.0, 1.0},        {"n_trees", 1000000000, 2000},
        {"n_trees", -5, 0},                    {"n_trees", 250.9, 250},
        {"marker_interval_m", 0.0, 5.0},       {"marker_interval_m", -50.0, 5.0},
        {"marker_count", 1000000, 50},         {"marker_count", -1, 0},
        {"seed", -3, 0},                       {"seed", 9.0e18, 1000000000},
        {"seed", 18446744073709551615ull, 1000000000},
    };
    for (const Case& c : cases) {
        SceneConfig cfg;
        EXPECT_TRUE(cfg.set_field(c.field, c.stored)) << c.field;
        EXPECT_EQ(cfg.field(c.field), c.expected) << c.field << " <- " << c.stored.dump();
    }
}

TEST(SceneConfig, SlopeStaysShortOfThePierEnd) {
    SceneConfig cfg;
    cfg.set_pier_length_m(30.0);  // the stored 34 m slope no longer fits
    EXPECT_EXACT(cfg.pier_slope_length_m(), 22.0);
    cfg.set_pier_length_m(20.0);
    EXPECT_EXACT(cfg.pier_slope_length_m(), 12.0);
    cfg.set_pier_slope_length_m(50.0);
    EXPECT_EXACT(cfg.pier_slope_length_m(), 12.0);
    cfg.set_pier_length_m(190.0);
    cfg.set_pier_slope_length_m(40.0);
    EXPECT_EXACT(cfg.pier_slope_length_m(), 40.0);
}

TEST(SceneConfig, StyleTextIsBoundedOnACharacterBoundary) {
    SceneConfig cfg;
    std::string longer;
    for (int i = 0; i < 40; ++i) longer += "あ";  // 3 bytes each
    cfg.set_platform_style(longer);
    EXPECT_LE(cfg.platform_style().size(), limits::platform_style_max_bytes);
    EXPECT_EQ(cfg.platform_style().size() % 3, 0u);
    EXPECT_EQ(style_of(cfg), PlatformStyle::Default);
}

TEST(SceneConfig, JsonByFieldName) {
    SceneConfig cfg;
    cfg.apply_platform_style("merivon2");
    cfg.apply_layout("full");
    cfg.set_seed(42).set_marker_interval_m(25.0).set_n_trees(100);
    const Json stored = cfg.to_json();
    ASSERT_EQ(stored.size(), 13u);
    size_t i = 0;
    for (auto it = stored.begin(); it != stored.end(); ++it, ++i) EXPECT_EQ(it.key(), SceneConfig::field_names()[i]);
    EXPECT_EQ(SceneConfig::from_json(parse_json(dump_json(stored))), cfg);

    // An older record without some fields: those return to their defaults;
    // values of the wrong kind are ignored.
    const Json old = parse_json(R"({"deck_height_m": 12.5, "platform_style": 3, "n_trees": "many", "zzz": 1})");
    const SceneConfig back = SceneConfig::from_json(old);
    EXPECT_EXACT(back.deck_height_m(), 12.5);
    EXPECT_EQ(back.platform_style(), "default");
    EXPECT_EQ(back.n_trees(), 320);
    EXPECT_EQ(SceneConfig::from_json(Json::array()), SceneConfig());
    EXPECT_THROW(cfg.field("zzz"), InvalidValue);
}

}  // namespace
}  // namespace halvane::lake_scene
