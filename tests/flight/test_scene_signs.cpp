#include <gtest/gtest.h>

#include "flight/scene_checks.h"
#include "flight/scene_deck.h"
#include "flight/scene_signs.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {
namespace {

using testing::with_style;

void expect_logo_shape(const LogoQuad& q, double front_z, double fan_len) {
    const double hw = q[3].x();
    EXPECT_EXACT(q[0].x(), -hw);
    EXPECT_EXACT(q[1].x(), -hw);
    EXPECT_EXACT(q[2].x(), hw);
    EXPECT_EXACT(q[0].z(), q[3].z());
    EXPECT_EXACT(q[1].z(), q[2].z());
    EXPECT_NEAR(q[1].z() - q[0].z(), 2 * hw * DECK_LOGO_ASPECT, 1e-12);
    EXPECT_LE(q[1].z(), front_z + 0.8 * fan_len + 1e-12);
}

TEST(DeckLogo, OnlyOnTheRuleDrawingDecks) {
    EXPECT_FALSE(deck_logo_quad(SceneConfig()).has_value());
    EXPECT_FALSE(deck_logo_quad(with_style("castle")).has_value());
}

TEST(DeckLogo, MerivonFanLengthLimit) {
    // L_f = 6.6 and h = 6: the fan length limits the logo.
    const SceneConfig cfg = with_style("merivon");
    const auto q = deck_logo_quad(cfg);
    ASSERT_TRUE(q.has_value());
    const double zf = cfg.deck_front_z();
    EXPECT_NEAR((*q)[0].z() - zf, 0.528, 1e-12);
    EXPECT_NEAR((*q)[1].z() - (*q)[0].z(), 4.752, 1e-12);
    EXPECT_NEAR((*q)[3].x(), 0.779, 1e-3);
    expect_logo_shape(*q, zf, 6.6);
    // Corners follow the sloping deck.
    EXPECT_NEAR((*q)[1].y() - (*q)[0].y(), 4.752 * testing::kTan35, 1e-12);
    EXPECT_NEAR((*q)[0].y(), merivon_deck_y(cfg, (*q)[0].z()) + 0.06, 1e-12);
}

TEST(DeckLogo, MerivonWidthLimit) {
    // h = 3 (a 6 m deck): the width allowance limits the logo.
    SceneConfig cfg = with_style("merivon");
    cfg.set_deck_width_m(6.0);
    const auto q = deck_logo_quad(cfg);
    ASSERT_TRUE(q.has_value());
    EXPECT_NEAR((*q)[1].z() - (*q)[0].z(), 3.3672, 1e-12);
    EXPECT_NEAR(2 * (*q)[3].x(), 1.104, 1e-12);
    expect_logo_shape(*q, cfg.deck_front_z(), 6.6);
}

TEST(DeckLogo, Merivon2IsLevel) {
    for (const char* style : {"merivon2", "merivon3"}) {
        const SceneConfig cfg = with_style(style);
        const auto q = deck_logo_quad(cfg);
        ASSERT_TRUE(q.has_value()) << style;
        for (const Vec3& c : *q) EXPECT_EXACT(c.y(), cfg.deck_height_m() + 0.06);
        expect_logo_shape(*q, cfg.deck_front_z(), merivon2_dims(cfg).fan_len);
    }
}

TEST(Signboard, PlacedAtThePierRoot) {
    SceneConfig cfg;
    const SignboardGeometry g = signboard_geometry(cfg);
    EXPECT_EXACT(g.x, 5.0);
    EXPECT_DOUBLE_EQ(g.z, cfg.deck_back_z() + 82.0);
    EXPECT_EXACT(g.ground, terrain_height_scalar(5.0, g.z));
    EXPECT_NEAR(g.y0 - g.ground, 1.05, 1e-12);
    EXPECT_NEAR(g.y1 - g.y0, 3.0, 1e-12);
    EXPECT_EXACT(g.half_w, 1.2);
    EXPECT_NEAR(g.face_z - g.z, 0.054, 1e-12);
    EXPECT_NEAR(g.z - g.back_z, 0.054, 1e-12);
    cfg.set_pier_length_m(100.0);
    EXPECT_NEAR(signboard_geometry(cfg).z - g.z, 18.0, 1e-12);
}

}  // namespace
}  // namespace halvane::lake_scene
