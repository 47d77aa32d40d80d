#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "flight/scene_checks.h"
#include "flight/scene_deck.h"
#include "flight/scene_platforms.h"
#include "flight/scene_queries.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {
namespace {

using testing::with_style;

using testing::kTan35;

TEST(DeckGeometry, DefaultOutlineAndDirections) {
    const SceneConfig cfg;
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const Outline o = deck_outline(cfg);
    const Outline expected{{-6.5, zb}, {6.5, zb}, {6.5, zf + 4.94}, {4.16, zf}, {-4.16, zf}, {-6.5, zf + 4.94}};
    ASSERT_EQ(o.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(o[i].x, expected[i].x, 1e-12);
        EXPECT_NEAR(o[i].z, expected[i].z, 1e-12);
    }
    const std::vector<PlanPoint> d = outward_dirs(o);
    const double dx[6] = {-0.3828, 0.3828, 0.7707, 0.3741, -0.3741, -0.7707};
    const double dz[6] = {0.9238, 0.9238, -0.6371, -0.9274, -0.9274, -0.6371};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(d[i].x, dx[i], 5e-5);
        EXPECT_NEAR(d[i].z, dz[i], 5e-5);
        EXPECT_NEAR(std::hypot(d[i].x, d[i].z), 1.0, 1e-12);
    }
}

TEST(DeckGeometry, RearRailPosts) {
    const SceneConfig cfg;  // pier 4.4 m wide: the entrance is 2.9 m either side
    auto [l1, r1] = rail_gap_xs(cfg, 6.5, 1.9, 0.35);
    ASSERT_EQ(l1.size(), 2u);
    EXPECT_NEAR(l1[0], -6.15, 1e-12);
    EXPECT_NEAR(l1[1], -4.25, 1e-12);
    ASSERT_EQ(r1.size(), 2u);
    EXPECT_NEAR(r1[0], 2.9, 1e-12);
    EXPECT_NEAR(r1[1], 4.8, 1e-12);
    auto [l2, r2] = rail_gap_xs(cfg, 6.0, 1.7);
    ASSERT_EQ(l2.size(), 2u);
    EXPECT_NEAR(l2[0], -5.7, 1e-12);
    EXPECT_NEAR(l2[1], -4.0, 1e-12);
    ASSERT_EQ(r2.size(), 2u);
    EXPECT_NEAR(r2[1], 4.6, 1e-12);
    auto [l3, r3] = rail_gap_xs(cfg, 3.0, 1.7);  // hw - margin below the gap
    EXPECT_TRUE(l3.empty());
    EXPECT_TRUE(r3.empty());
}

TEST(DeckGeometry, FanArc) {
    const Outline a = fan_arc(-50.0, 6.0, 0.9);
    ASSERT_EQ(a.size(), 24u);
    EXPECT_NEAR(a.front().x, -6.0, 1e-12);
    EXPECT_NEAR(a.front().z, -49.1, 1e-12);
    EXPECT_NEAR(a.back().x, 6.0, 1e-12);
    EXPECT_NEAR(a.back().z, -49.1, 1e-12);
    EXPECT_NEAR(a[11].x, -0.26476, 1e-5);
    EXPECT_NEAR(a[12].x, 0.26476, 1e-5);
    EXPECT_NEAR(a[11].z, -50.0 + 0.00171, 1e-5);
    // Every point lies on the circle of radius 20.45 about (0, z_f + R).
    for (const PlanPoint& p : a) EXPECT_NEAR(std::hypot(p.x, p.z - (-50.0 + 20.45)), 20.45, 1e-9);
    const Outline in = fan_arc(-50.0, 6.0, 0.9, 0.55);
    for (const PlanPoint& p : in) EXPECT_NEAR(std::hypot(p.x, p.z - (-50.0 + 20.45)), 20.45 - 0.55, 1e-9);
    EXPECT_NEAR(in.back().x, 6.0 * (20.45 - 0.55) / 20.45, 1e-9);
}

TEST(DeckGeometry, StyleProportions) {
    const SceneConfig m = with_style("merivon");
    EXPECT_NEAR(merivon_deck_y(m, m.deck_back_z()) - m.deck_height_m(), 1.2233, 1e-4);
    EXPECT_NEAR(merivon_deck_y(m, m.deck_front_z()), m.deck_height_m(), 1e-12);
    EXPECT_EQ(merivon_deck_outline(m).size(), 26u);
    EXPECT_NEAR(merivon_deck_outline(m)[2].x, 6.0, 1e-12);  // the arc from +x

    const SceneConfig m2 = with_style("merivon2");
    const Merivon2Dims d = merivon2_dims(m2);
    EXPECT_NEAR(d.arc_half, 10.5083, 1e-4);
    EXPECT_NEAR(d.bulge, 2.097, 1e-12);
    EXPECT_NEAR(d.fan_len, 14.125, 1e-12);
    EXPECT_NEAR(d.wing_len, 9.125, 1e-12);
    EXPECT_EXACT(d.rail_back, 0.75);
    EXPECT_EXACT(d.rail_side, 0.9);
    const double zf = m2.deck_front_z();
    EXPECT_NEAR(merivon2_front_z(m2, 0.0), zf, 1e-12);
    EXPECT_NEAR(merivon2_front_z(m2, 10.5083), zf + 2.097, 1e-9);
    EXPECT_NEAR(merivon2_front_z(m2, -11.0), zf + 2.097, 1e-12);
    // The arc part lies on the arc of the fan outline.
    for (const PlanPoint& p : fan_arc(zf, d.arc_half, d.bulge)) EXPECT_NEAR(merivon2_front_z(m2, p.x), p.z, 1e-9);
    EXPECT_EQ(merivon2_deck_outline(m2).size(), 28u);
}

TEST(PierProfile, SlopeToTheDeck) {
    const SceneConfig cfg;
    const PierProfile p = pier_profile(cfg);
    EXPECT_EXACT(p.z_top, cfg.deck_back_z());
    EXPECT_EXACT(p.z_kink, cfg.deck_back_z() + 34.0);
    EXPECT_EXACT(p.z_land, cfg.deck_back_z() + 82.0);
    EXPECT_DOUBLE_EQ(p.y_flat, terrain_height_scalar(0.0, p.z_land) + 0.55);
    EXPECT_EXACT(p.height_at(p.z_kink + 3.0), p.y_flat);
    EXPECT_NEAR(p.height_at(p.z_top), cfg.deck_height_m(), 1e-12);
    const double mid = p.height_at(0.5 * (p.z_top + p.z_kink));
    EXPECT_NEAR(mid, 0.5 * (p.y_flat + cfg.deck_height_m()), 1e-12);
    EXPECT_GT(p.height_at(p.z_top - 0.5), cfg.deck_height_m());  // continued, not clamped
}

TEST(PointInPoly, HalfOpenEdges) {
    const Outline rect{{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    EXPECT_TRUE(point_in_poly(1, 0.5, rect));
    EXPECT_TRUE(point_in_poly(0, 0.5, rect));   // least x
    EXPECT_TRUE(point_in_poly(1, 0, rect));     // least z
    EXPECT_FALSE(point_in_poly(2, 0.5, rect));  // greatest x
    EXPECT_FALSE(point_in_poly(1, 1, rect));    // greatest z
    EXPECT_FALSE(point_in_poly(3, 0.5, rect));
    EXPECT_FALSE(point_in_poly(0, 0, Outline{}));
}

TEST(WalkSurface, Pier) {
    const SceneConfig cfg;
    const PierProfile p = pier_profile(cfg);
    const double half = cfg.pier_width_m() / 2 + 0.2;
    EXPECT_EQ(walk_surface(cfg, 0.0, 0.5 * (p.z_kink + p.z_land)), (WalkSupport{p.y_flat, true}));
    EXPECT_EQ(walk_surface(cfg, half, p.z_land + 6.0), (WalkSupport{p.y_flat, true}));
    EXPECT_FALSE(walk_surface(cfg, half + 0.01, p.z_land + 6.0).on_structure);
    EXPECT_FALSE(walk_surface(cfg, half, p.z_land + 6.01).on_structure);
    // 0.25 m onto the deck the pier's slope still rules, above the deck height.
    const double z = cfg.deck_back_z() - 0.25;
    const double H = cfg.deck_height_m();
    const WalkSupport s = walk_surface(cfg, 0.0, z);
    EXPECT_TRUE(s.on_structure);
    EXPECT_NEAR(s.height, p.y_flat + (H - p.y_flat) * (p.z_kink - z) / (p.z_kink - p.z_top), 1e-12);
    EXPECT_GT(s.height, H);
    // However far inland the land end lies, the pier's surface is never under the ground.
    for (const auto& [offshore, length] : {std::pair{45.0, 82.0}, std::pair{0.0, 210.0}, std::pair{0.0, 260.0}}) {
        SceneConfig far;
        far.set_offshore_m(offshore);
        far.set_pier_length_m(length);
        const PierProfile fp = pier_profile(far);
        for (double x : {-half, 0.0, half})
            for (double dz = -20.0; dz <= 6.0; dz += 0.5) {
                const WalkSupport w = walk_surface(far, x, fp.z_land + dz);
                ASSERT_TRUE(w.on_structure);
                EXPECT_GE(w.height, terrain_height_scalar(x, fp.z_land + dz)) << length << " " << x << " " << dz;
            }
    }
}

TEST(WalkSurface, DefaultDeckAndBeach) {
    const SceneConfig cfg;
    const double hw = 6.5, zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const double H = cfg.deck_height_m();
    const double zmid = zf + 0.5 * (0.19 * 26.0 + 26.0);
    EXPECT_EQ(walk_surface(cfg, -hw, zmid), (WalkSupport{H, true}));   // left edge
    EXPECT_EQ(walk_surface(cfg, 0.0, zf), (WalkSupport{H, true}));     // front edge
    EXPECT_EQ(walk_surface(cfg, hw, zmid), (WalkSupport{terrain_height_scalar(hw, zmid), false}));  // right edge
    EXPECT_FALSE(walk_surface(cfg, 0.0, zf - 0.01).on_structure);
    EXPECT_FALSE(walk_surface(cfg, 6.0, zb + 0.1).on_structure);  // beside the pier, behind the deck
    // The beach away from the pier: the ground, above the water.
    const WalkSupport beach = walk_surface(cfg, 40.0, 20.0);
    EXPECT_FALSE(beach.on_structure);
    EXPECT_EXACT(beach.height, terrain_height_scalar(40.0, 20.0));
    EXPECT_GT(beach.height, WATER_LEVEL);
    // Open water: the lake bed.
    EXPECT_LT(walk_surface(cfg, 40.0, -100.0).height, 0.0);
}

TEST(WalkSurface, RuleDrawingDecks) {
    const SceneConfig m2 = with_style("merivon2");
    const double zf = m2.deck_front_z(), H = m2.deck_height_m();
    EXPECT_EQ(walk_surface(m2, 11.5, zf + 10.0), (WalkSupport{H, true}));
    EXPECT_EQ(walk_surface(m2, 12.5, zf + 10.0), (WalkSupport{H, true}));  // boarding wing
    EXPECT_EQ(walk_surface(m2, -12.5, zf + 10.0), (WalkSupport{H, true}));
    EXPECT_FALSE(walk_surface(m2, 13.7, zf + 10.0).on_structure);
    EXPECT_FALSE(walk_surface(m2, 0.0, zf - 0.01).on_structure);
    EXPECT_TRUE(walk_surface(m2, 0.0, zf + 0.01).on_structure);
    EXPECT_FALSE(walk_surface(m2, 11.0, zf + 2.0).on_structure);  // beside the arc, before the shoulder line
    EXPECT_FALSE(walk_surface(with_style("merivon3"), 13.7, zf + 10.0).on_structure);

    const SceneConfig m = with_style("merivon");
    const double zb = m.deck_back_z();
    const WalkSupport back = walk_surface(m, 5.0, zb - 0.01);
    EXPECT_TRUE(back.on_structure);
    EXPECT_NEAR(back.height, m.deck_height_m() + 19.99 * kTan35, 1e-9);
    EXPECT_NEAR(back.height - m.deck_height_m(), 1.2226, 1e-4);
    EXPECT_FALSE(walk_surface(m, 5.0, zb).on_structure);
    // Over the pier's width the sloping deck stands above the pier's end: its
    // top is the surface there too, and a point inside its slab strikes it.
    for (double x : {0.0, m.pier_width_m() / 2}) {
        const WalkSupport strip = walk_surface(m, x, zb - 0.25);
        EXPECT_TRUE(strip.on_structure);
        EXPECT_NEAR(strip.height, m.deck_height_m() + 19.75 * kTan35, 1e-9) << x;
        EXPECT_EQ(structure_hit(m, x, strip.height - 0.4, zb - 0.25), STRUCTURE_PLATFORM) << x;
    }
    EXPECT_NEAR(walk_surface(m, 0.0, zb).height, pier_profile(m).height_at(zb), 1e-12);  // the pier's end
}

TEST(StructureHit, PlatformPierAndWater) {
    const SceneConfig cfg;
    const double H = cfg.deck_height_m(), zb = cfg.deck_back_z();
    const double z = cfg.deck_front_z() + 5.0;
    EXPECT_EQ(structure_hit(cfg, 0.0, H + 0.3, z), STRUCTURE_PLATFORM);
    EXPECT_EQ(structure_hit(cfg, 0.0, H + 0.3000001, z), std::nullopt);
    EXPECT_EQ(structure_hit(cfg, 0.0, -3.0, z), STRUCTURE_PLATFORM);  // the revetment below
    EXPECT_EQ(structure_hit(cfg, 0.0, H + 0.5, z, 1.0), STRUCTURE_PLATFORM);
    for (double y : {-5.0, 0.0, 5.0, 50.0}) EXPECT_EQ(structure_hit(cfg, 0.0, y, -300.0), std::nullopt);
    const PierProfile p = pier_profile(cfg);
    EXPECT_EQ(structure_hit(cfg, 0.0, p.height_at(zb + 0.5), zb + 0.5), STRUCTURE_PLATFORM);
    EXPECT_EQ(structure_hit(cfg, 0.0, p.height_at(zb + 0.51), zb + 0.51), STRUCTURE_PIER);
    EXPECT_EQ(structure_hit(cfg, 0.0, p.y_flat, p.z_land + 3.0), STRUCTURE_PIER);
    // Wings of the merivon2 deck belong to the platform.
    const SceneConfig m2 = with_style("merivon2");
    EXPECT_EQ(structure_hit(m2, 12.5, m2.deck_height_m(), m2.deck_front_z() + 10.0), STRUCTURE_PLATFORM);
}

// How far from (cx, cz), along the plan direction (ux, uz), a level ray at
// height y last leaves the drawn part: where its outer face is at that height.
double drawn_reach(const Part& part, double cx, double y, double cz, double ux, double uz) {
    const Vec3 o(cx, y, cz), d(ux, 0.0, uz);
    double reach = -1.0;
    for (size_t t = 0; t < part.n_tris(); ++t) {
        const Vec3 a = testing::vertex(part.verts, part.indices[3 * t]);
        const Vec3 e1 = testing::vertex(part.verts, part.indices[3 * t + 1]) - a;
        const Vec3 e2 = testing::vertex(part.verts, part.indices[3 * t + 2]) - a;
        const Vec3 p = d.cross(e2);
        const double det = e1.dot(p);
        if (std::abs(det) < 1e-12) continue;
        const Vec3 s = o - a;
        const double u = s.dot(p) / det;
        const Vec3 q = s.cross(e1);
        const double v = d.dot(q) / det;
        if (u < -1e-9 || v < -1e-9 || u + v > 1.0 + 1e-9) continue;
        reach = std::max(reach, e2.dot(q) / det);
    }
    return reach;
}

TEST(StructureHit, StonePlatformIsSolidOutToItsDrawnFaces) {
    // The drawn slab overhangs the deck and the revetment leans out below
    // it: from the deck's middle toward the front and both sides, at heights
    // in the slab, along the wall and near the water, a point just inside
    // the drawn face strikes the platform and one just outside strikes
    // nothing (the drawn courses fold up to about 0.15 m off the straight
    // ring between their corners at the default batter, as their corners
    // descend unevenly).
    struct Case {
        double deck_height, batter;
    };
    for (const Case c : {Case{10.0, 0.2}, Case{10.0, 0.0}, Case{25.0, 0.2}, Case{4.0, 0.4}}) {
        SceneConfig cfg;
        cfg.set_deck_height_m(c.deck_height).set_revetment_batter(c.batter);
        const Part platform = build_platform(cfg);
        const double H = cfg.deck_height_m();
        const double cz = 0.5 * (cfg.deck_front_z() + cfg.deck_back_z());
        for (const double y : {H - 0.5, H - 3.0, 3.0, 0.5, -1.0}) {
            for (const auto& [ux, uz] : {std::pair{0.0, -1.0}, std::pair{1.0, 0.0}, std::pair{-1.0, 0.0},
                                        std::pair{0.6, -0.8}}) {
                const double r = drawn_reach(platform, 0.0, y, cz, ux, uz);
                ASSERT_GT(r, 0.0) << y;
                const auto at = [&](double dist) { return structure_hit(cfg, dist * ux, y, cz + dist * uz); };
                EXPECT_EQ(at(r - 0.15), STRUCTURE_PLATFORM) << H << " " << c.batter << " y " << y << " dir " << ux;
                EXPECT_EQ(at(r + 0.15), std::nullopt) << H << " " << c.batter << " y " << y << " dir " << ux;
            }
        }
        // Above the coping's top by more than the margin nothing is struck.
        EXPECT_EQ(structure_hit(cfg, 0.0, H + 0.31, cfg.deck_front_z() - 0.2), std::nullopt);
        EXPECT_EQ(structure_hit(cfg, 0.0, H + 0.29, cfg.deck_front_z() - 0.2), STRUCTURE_PLATFORM);
    }
    // The rule-drawing platforms keep to their deck plans.
    const SceneConfig m2 = with_style("merivon2");
    EXPECT_EQ(structure_hit(m2, 0.0, 3.0, m2.deck_front_z() - 0.2), std::nullopt);
}

}  // namespace
}  // namespace halvane::lake_scene
