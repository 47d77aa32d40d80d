#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "flight/scene_checks.h"
#include "flight/scene_scenery.h"
#include "flight/scene_signs.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {
namespace {

using testing::closed_blocks;
using testing::closed_surface;
using testing::indices_in_range;
using testing::same_colour;
using testing::vertex;

constexpr double kDeg = 180.0 / std::numbers::pi;

// Mean of `count` vertices from `first` in steps of `stride`.
Vec3 mean_of(const Part& p, std::uint32_t first, std::uint32_t count, std::uint32_t stride = 1) {
    Vec3 s(0, 0, 0);
    for (std::uint32_t k = 0; k < count; ++k) s += vertex(p.verts, first + k * stride);
    return s / static_cast<double>(count);
}

// Least and greatest corner of the 24 vertices from `first`.
std::pair<Vec3, Vec3> bounds_at(const Part& p, std::uint32_t first, std::uint32_t count = 24) {
    Vec3 lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (std::uint32_t k = 0; k < count; ++k) {
        lo = lo.cwiseMin(vertex(p.verts, first + k));
        hi = hi.cwiseMax(vertex(p.verts, first + k));
    }
    return {lo, hi};
}

Vec3 colour_at(const Part& p, std::uint32_t v) { return vertex(p.cols, v); }

SceneConfig seeded(int seed) {
    SceneConfig cfg;
    cfg.set_seed(seed);
    return cfg;
}

// ------------------------------------------------------------------ forest

constexpr std::uint32_t kPineVerts = 174;  // three six-sided trunk pieces, three seven-sided tiers

TEST(Pines, TemplateShape) {
    Pcg64 rng(1);
    const Pcg64 before = rng;
    const Part straight = testing::part_of(pine_template(rng, 0.0, 0.0));
    EXPECT_EQ(straight.n_verts(), kPineVerts);
    Pcg64 copy = before;
    EXPECT_EQ(copy.next_u64(), rng.next_u64());  // no draw taken
    const auto [lo, hi] = bounds_at(straight, 0, kPineVerts);
    EXPECT_NEAR(hi.y(), 3.4 + 2.85, 1e-5);
    EXPECT_NEAR(hi.x(), 2.45, 1e-5);
    // A leaning tree: trunk top 0.45 m off the axis for lean 0.1 and a 4.5 m trunk.
    Pcg64 r2(1);
    const Part lean = testing::part_of(pine_template(r2, 0.1, 1.1));
    // The top piece's base ring (after two trunk cylinders) is centred at lean * trunk_h.
    EXPECT_NEAR(mean_of(lean, 60, 6, 4).x(), 0.45, 1e-5);
    // Coarse far-coast pines: one trunk cylinder and its top piece, five facets.
    const Part coarse = testing::part_of(pine_template(r2, 0.03, 0.4, 5, 1));
    EXPECT_EQ(coarse.n_verts(), 2u * 25u + 3u * 20u);
    EXPECT_EQ(testing::part_of(pine_template(r2, 0.0, 0.0, 7, 0)).n_verts(), 3u * 28u);  // crowns only
}

TEST(Forest, PlacementRulesAndLabel) {
    const SceneConfig cfg;
    const Part p = build_trees(cfg);
    EXPECT_EQ(p.name, "trees");
    EXPECT_TRUE(indices_in_range(p));
    ASSERT_EQ(p.n_verts() % kPineVerts, 0u);
    const size_t n = p.n_verts() / kPineVerts;
    EXPECT_EQ(p.label, "松林 (澄浜の林 " + std::to_string(n) + " 本)");
    EXPECT_GT(n, 250u);
    const double lane_end = cfg.deck_back_z() + cfg.pier_length_m() + 22.0;
    for (size_t i = 0; i < n; ++i) {
        // The first trunk cylinder's base ring is centred on the placed foot.
        const Vec3 foot = mean_of(p, static_cast<std::uint32_t>(i * kPineVerts), 6, 4);
        const double ground = terrain_height_scalar(foot.x(), foot.z());
        EXPECT_NEAR(foot.y(), ground - 0.2, 1e-3) << i;
        EXPECT_GE(ground, 1.5 - 1e-3) << i;
        EXPECT_FALSE(std::abs(foot.x()) < 15.99 && foot.z() < lane_end - 0.01) << i;
        EXPECT_FALSE(is_velmar_channel(foot.x(), foot.z(), 7.99)) << i;
        EXPECT_GE(std::hypot(foot.x() - 231.8, foot.z() - 122.0), 4.0 - 1e-3) << i;
    }
}

TEST(Forest, SeedAndCount) {
    SceneConfig a;
    a.set_n_trees(40);
    SceneConfig b = a;
    b.set_n_trees(80);
    const Part pa = build_trees(a), pb = build_trees(b);
    ASSERT_EQ(pa.n_verts(), 40u * kPineVerts);
    // The first trees do not depend on the count asked for.
    EXPECT_TRUE(std::equal(pa.verts.begin(), pa.verts.end(), pb.verts.begin()));
    SceneConfig c = a;
    c.set_seed(8);
    EXPECT_NE(build_trees(c).verts, pa.verts);
    SceneConfig none;
    none.set_n_trees(0);
    const Part empty = build_trees(none);
    EXPECT_EQ(empty.n_verts(), 0u);
    EXPECT_EQ(empty.label, "松林 (澄浜の林 0 本)");
}

// ---------------------------------------------------------------- far coast

TEST(Haze, WorkedValues) {
    EXPECT_EXACT(haze_at(0.0, 0.0), 0.0);
    EXPECT_EXACT(haze_at(96.0, 128.0), 0.0);
    EXPECT_NEAR(haze_at(288.0, 384.0), 0.35, 1e-12);
    EXPECT_NEAR(haze_at(1140.0, 1520.0), 0.85, 1e-12);
    EXPECT_NEAR(haze_at(800.0, 0.0, 0.5), 0.35, 1e-12);
    EXPECT_EXACT(haze_at(3000.0, 4000.0, 0.78), 0.78);
}

TEST(FarCoast, BoundedAndSeeded) {
    const Part p = build_far_coast(SceneConfig());
    EXPECT_EQ(p.name, "far_coast");
    EXPECT_EQ(p.label, "遠景の湖岸 (松林・家並み)");
    EXPECT_TRUE(indices_in_range(p));
    EXPECT_GT(p.n_verts(), 0u);
    EXPECT_LE(p.n_verts(), 310u * 110u + 62u * 48u);
    // Every pine stands 0.2 m in ground at least 1.2 m high: walk the pines
    // (110 vertices each) while the first ring sits on the ground.
    size_t pines = 0;
    for (std::uint32_t v = 0; v + 110 <= p.n_verts(); v += 110) {
        const Vec3 foot = mean_of(p, v, 5, 4);
        if (std::abs(foot.y() + 0.2 - terrain_height_scalar(foot.x(), foot.z())) > 1e-2) break;
        EXPECT_GE(foot.y() + 0.2, 1.2 - 1e-3);
        ++pines;
    }
    EXPECT_GT(pines, 200u);
    EXPECT_LE(pines, 310u);
    EXPECT_EQ((p.n_verts() - 110 * pines) % 48, 0u);
    EXPECT_EQ(build_far_coast(SceneConfig()), p);
    EXPECT_NE(build_far_coast(seeded(8)).verts, p.verts);
}

// ------------------------------------------------------------ beach details

TEST(BeachDetails, Pieces) {
    const Part p = build_beach_details(SceneConfig());
    EXPECT_EQ(p.label, "浜の漂着物・松ぼっくり");
    const size_t cone_tris = p.n_tris() - 420 * 12 - 14 * 12;
    ASSERT_EQ(cone_tris % 8, 0u);
    EXPECT_LE(cone_tris / 8, 260u);
    EXPECT_GT(cone_tris / 8, 100u);
    EXPECT_TRUE(closed_blocks(p, {0, 420 * 12}));
    for (std::uint32_t i = 0; i < 420; ++i) {
        const Vec3 c = mean_of(p, 24 * i, 24);
        const double inland = c.z() - shoreline_z(c.x());
        EXPECT_TRUE(inland >= 0.6 - 1e-3 && inland < 4.5 + 1e-3) << i;
        EXPECT_TRUE(c.x() >= -420.001 && c.x() < 480.001) << i;
        EXPECT_NEAR(c.y(), terrain_height_scalar(c.x(), c.z()) + 0.03, 1e-3);
    }
    // Logs: level beams at h + 0.12.
    const std::uint32_t logs = static_cast<std::uint32_t>(p.n_verts()) - 14 * 24;
    for (std::uint32_t k = 0; k < 14; ++k) {
        const Vec3 a = mean_of(p, logs + 24 * k + 16, 4), b = mean_of(p, logs + 24 * k + 20, 4);
        EXPECT_NEAR(a.y(), b.y(), 1e-5);
        const double half = 0.5 * std::hypot(b.x() - a.x(), b.z() - a.z());
        EXPECT_TRUE(half > 1.6 - 1e-4 && half < 4.2 + 1e-4);
        EXPECT_NEAR(a.y(), terrain_height_scalar((a.x() + b.x()) / 2, (a.z() + b.z()) / 2) + 0.12, 1e-3);
    }
    EXPECT_NE(build_beach_details(seeded(8)).verts, p.verts);
}

// ------------------------------------------------------------------ islands

TEST(Islands, Silhouettes) {
    const Part p = build_islands(SceneConfig());
    EXPECT_EQ(p.label, "島影 (霞浮島・鷺影島)");
    ASSERT_EQ(p.n_tris(), 2u * 50u);
    const Vec3 normal = Vec3(0.25, 0.45, 0.86).normalized();
    const Vec3 colours[2] = {{0.3706, 0.4482, 0.325}, {0.4394, 0.4818, 0.365}};
    const double planes[2] = {-3600.0, -7200.0};
    const double middle[2][2] = {{50.77, 69.34}, {73.7, 100.66}};
    for (std::uint32_t island = 0; island < 2; ++island) {
        for (std::uint32_t q = 0; q < 25; ++q) {
            const std::uint32_t v = 4 * (25 * island + q);
            EXPECT_TRUE(colour_at(p, v).isApprox(colours[island], 1e-6));
            EXPECT_TRUE(vertex(p.norms, v).isApprox(normal, 1e-6));
            for (std::uint32_t k = 0; k < 4; ++k) {
                const Vec3 c = vertex(p.verts, v + k);
                EXPECT_EXACT(c.z(), planes[island]);
                const double bearing = std::atan2(c.x(), -c.z()) * kDeg;
                EXPECT_GT(std::abs(bearing), 16.0);
            }
            EXPECT_EXACT(vertex(p.verts, v).y(), -4.0f);
        }
        const std::uint32_t first = 4 * 25 * island;
        EXPECT_EXACT(vertex(p.verts, first + 3).y(), 0.0);  // top of sample 0
        for (std::uint32_t s : {12u, 13u}) {
            const double top = vertex(p.verts, first + 4 * s + 3).y();
            EXPECT_TRUE(top > middle[island][0] && top < middle[island][1]) << top;
        }
    }
    // Island 1 spans bearings 19.4 to 25.7 degrees toward +X.
    EXPECT_NEAR(std::atan2(vertex(p.verts, 0).x(), 3600.0) * kDeg, 19.4, 0.05);
    EXPECT_NEAR(std::atan2(vertex(p.verts, 4 * 24 + 1).x(), 3600.0) * kDeg, 25.7, 0.05);
    EXPECT_NE(build_islands(seeded(8)).verts, p.verts);
}

// -------------------------------------------------------------------- hotel

TEST(Hotel, LayoutColoursAndTurn) {
    const Part p = build_tolvere_hotel(SceneConfig());
    EXPECT_EQ(p.label, "トルヴェレ (湖岸の6階建てホテル)");
    ASSERT_EQ(p.n_tris(), 251u * 12u);
    EXPECT_TRUE(closed_blocks(p, {0, p.n_tris()}));
    const double hx = -780.0, shore = shoreline_z(hx), hz = shore - 3.0;
    const double hy = terrain_height_scalar(hx, shore + 17.0);

    // Colours faded about 15 % toward the horizon at the hotel (the podium's top).
    EXPECT_NEAR((colour_at(p, 24 * 4) - Vec3(0.771, 0.690, 0.587)).norm(), 0.0, 2e-3);
    const double f = haze_at(hx, hz, 1.0);
    EXPECT_NEAR(f, 0.70, 0.01);
    EXPECT_TRUE(colour_at(p, 24 * 25).isApprox(haze_color({0.2, 0.31, 0.37}, hx, hz, 0.16), 1e-6));  // a window

    // The guest-room block runs across the shore after the quarter turn.
    const auto [lo, hi] = bounds_at(p, 24 * 24);
    EXPECT_NEAR(lo.x(), hx - 8.0, 1e-3);
    EXPECT_NEAR(hi.x(), hx + 10.0, 1e-3);
    EXPECT_NEAR(lo.z(), hz - 26.0, 1e-3);
    EXPECT_NEAR(hi.z(), hz + 26.0, 1e-3);
    EXPECT_NEAR(lo.y(), hy + 6.4, 1e-4);
    EXPECT_NEAR(hi.y(), hy + 21.65, 1e-4);
    // The mast (the one beam, after 221 boxes).
    const Vec3 foot = mean_of(p, 24 * 221 + 16, 4), top = mean_of(p, 24 * 221 + 20, 4);
    EXPECT_NEAR(foot.x(), hx + 3.0, 1e-3);
    EXPECT_NEAR(foot.z(), hz - 8.0, 1e-3);
    EXPECT_NEAR(foot.y(), hy + 29.25, 1e-4);
    EXPECT_NEAR(top.y(), hy + 34.45, 1e-4);
    // A front window's lake face looked toward -Z and now looks toward -X.
    const Vec3 n = vertex(p.norms, 24 * 25 + 12);
    EXPECT_NEAR(n.x(), -1.0, 1e-7);
    EXPECT_NEAR(std::abs(n.z()), 0.0, 1e-7);
    EXPECT_EXACT(vertex(p.norms, 24 * 25), Vec3(0.0, 1.0, 0.0));
    // Retaining walls: 0.55 m above the ground level, or 0.8 m.
    EXPECT_NEAR(bounds_at(p, 0).second.y(), std::max(hy + 0.55, 0.8), 1e-5);

    SceneConfig other;
    other.apply_layout("full");
    other.set_seed(99);
    EXPECT_EQ(build_tolvere_hotel(other), p);
}

// ---------------------------------------------------------------- signboard

TEST(Signboard, TenBoxesOnTheGround) {
    const SceneConfig cfg;
    const SignboardGeometry g = signboard_geometry(cfg);
    const Part p = build_signboard(cfg);
    EXPECT_EQ(p.label, "案内看板 (出場者一覧)");
    ASSERT_EQ(p.n_tris(), 10u * 12u);
    EXPECT_TRUE(closed_blocks(p, {0, p.n_tris()}));
    struct Piece {
        std::uint32_t box;
        double x0, x1, y0, y1, z0, z1;
    };
    const Piece pieces[] = {
        {0, -1.186, -1.046, -0.25, 4.21, -0.07, 0.07},  // left post
        {1, -1.316, -0.916, -0.04, 0.16, -0.2, 0.2},     // its footing
        {4, -1.2, 1.2, 1.05, 4.05, -0.05, 0.05},         // panel
        {5, -1.29, 1.29, 4.05, 4.14, -0.0625, 0.0625},   // top bar
        {8, 1.2, 1.29, 1.05, 4.05, -0.0625, 0.0625},     // right bar
        {9, -1.39, 1.39, 4.21, 4.31, -0.27, 0.17},       // cap
    };
    for (const Piece& pc : pieces) {
        const auto [lo, hi] = bounds_at(p, 24 * pc.box);
        EXPECT_NEAR(lo.x() - g.x, pc.x0, 1e-4) << pc.box;
        EXPECT_NEAR(hi.x() - g.x, pc.x1, 1e-4) << pc.box;
        EXPECT_NEAR(lo.y() - g.ground, pc.y0, 1e-4) << pc.box;
        EXPECT_NEAR(hi.y() - g.ground, pc.y1, 1e-4) << pc.box;
        EXPECT_NEAR(lo.z() - g.z, pc.z0, 1e-4) << pc.box;
        EXPECT_NEAR(hi.z() - g.z, pc.z1, 1e-4) << pc.box;
    }
    EXPECT_TRUE(same_colour(p, 0, {0.5, 0.41, 0.32}));  // the post's top face
}

// --------------------------------------------------------------- facilities

TEST(Facilities, FixedPiecesAndSeededOnes) {
    const Part a = build_facilities(SceneConfig());
    const Part b = build_facilities(seeded(8));
    EXPECT_EQ(a.label, "浜の施設・家並み");
    ASSERT_EQ(a.n_tris(), 168u * 12u + 13u * 12u + 2u * 6u + 7u * 18u);
    ASSERT_EQ(a.n_verts(), 4656u);
    auto same_range = [&](std::uint32_t from, std::uint32_t to) {
        return std::equal(a.verts.begin() + 3 * from, a.verts.begin() + 3 * to, b.verts.begin() + 3 * from);
    };
    EXPECT_TRUE(same_range(0, 280));       // tower and changing rooms
    EXPECT_FALSE(same_range(280, 1144));   // benches
    EXPECT_TRUE(same_range(1592, 3024));   // net and the arm-shore hotel
    EXPECT_FALSE(same_range(3024, 4656));  // houses
    const Vec3 canopies[3] = {{0.86, 0.3, 0.24}, {0.95, 0.82, 0.3}, {0.3, 0.55, 0.82}};
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(same_colour(a, 1144 + 64 * i + 24, canopies[i % 3])) << i;
    // Benches parallel to X: each seat slat is 1.9 m along X.
    for (std::uint32_t i = 0; i < 9; ++i) {
        const auto [lo, hi] = bounds_at(a, 280 + 96 * i);
        EXPECT_NEAR(hi.x() - lo.x(), 1.9, 1e-4);
    }
    // Arm-shore hotel: twelve window storeys, roof slab top at hy + 39.6, apex at hy + 47.1.
    const double hz = -980.0, hx = arm_shoreline_x(hz) + 48.0, hy = terrain_height_scalar(hx, hz);
    EXPECT_NEAR(bounds_at(a, 1688 + 24 * 47).first.y(), hy + 33.8 - 0.8, 1e-3);
    EXPECT_NEAR(bounds_at(a, 2840).second.y(), hy + 39.6, 1e-3);
    EXPECT_NEAR(vertex(a.verts, 2864 + 1).y(), hy + 47.1, 1e-3);
    // Houses in their 12 m wide slots along the beach.
    for (std::uint32_t i = 0; i < 34; ++i) {
        const Vec3 c = mean_of(a, 3024 + 48 * i, 24);
        EXPECT_TRUE(c.x() >= -436.0 + 27 * i - 1e-3 && c.x() <= -424.0 + 27 * i + 1e-3) << i;
        // The roof rests on the walls.
        EXPECT_NEAR(bounds_at(a, 3024 + 48 * i + 24).first.y(), bounds_at(a, 3024 + 48 * i).second.y(), 1e-4);
    }
}

// -------------------------------------------------------------------- venue

TEST(Venue, BaysTentsStepsRoad) {
    const Part p = build_venue(SceneConfig());
    EXPECT_EQ(p.label, "会場設備 (機体置場・本部テント・道路)");
    ASSERT_EQ(p.n_verts(), 4860u);
    ASSERT_EQ(p.n_tris(), 174u * 12u + 16u * 12u + 4u * 6u + 59u * 2u);
    EXPECT_TRUE(closed_blocks(p, {0, 45 * 3 * 12}));
    // Bay centres and colours, from the pier outward.
    const Vec3 slab(0.8, 0.78, 0.72), slab_alt(0.72, 0.7, 0.65);
    struct Bay {
        std::uint32_t index;
        double x;
        bool alt;
    };
    for (const Bay& b : {Bay{0, -26.0, false}, Bay{17, -221.5, true}, Bay{18, 26.0, false}, Bay{44, 325.0, false}}) {
        const Vec3 c = mean_of(p, 72 * b.index, 24);
        EXPECT_NEAR(c.x(), b.x, 1e-4);
        EXPECT_NEAR(c.z(), shoreline_z(b.x) + 34.0, 1e-3);
        EXPECT_TRUE(same_colour(p, 72 * b.index, b.alt ? slab_alt : slab));
    }
    // Tent 4 stands 2 m further back; the roof apex 3.55 m above the ground.
    const std::uint32_t tents = 3240;
    const Vec3 canopy4 = mean_of(p, tents + 3 * 136 + 96, 24);
    EXPECT_NEAR(canopy4.z(), shoreline_z(14.0) + 55.0, 1e-3);
    const double h4 = terrain_height_scalar(14.0, canopy4.z());
    EXPECT_NEAR(vertex(p.verts, tents + 3 * 136 + 120 + 1).y(), h4 + 3.55, 1e-4);
    EXPECT_TRUE(same_colour(p, tents + 136 + 96, {0.36, 0.52, 0.74}));  // the blue tent
    // Road: the first quad starts at x = -520, the last (before its dash) ends at x = 620.
    EXPECT_NEAR(vertex(p.verts, 3904).x(), -520.0, 1e-4);
    EXPECT_NEAR(vertex(p.verts, static_cast<std::uint32_t>(p.n_verts()) - 24 - 4 + 1).x(), 620.0, 1e-4);
    EXPECT_EQ(build_venue(seeded(3)), p);
}

// -------------------------------------------------------- river and bridge

TEST(River, Strips) {
    const Part p = build_velmar_river(SceneConfig());
    EXPECT_EQ(p.label, "ヴェルマー川 (湖岸から内陸へ流れる川)");
    ASSERT_EQ(p.n_tris(), 150u);
    for (std::uint32_t v = 0; v < p.n_verts(); ++v) {
        EXPECT_NEAR(vertex(p.verts, v).y(), 0.045, 1e-7);
        EXPECT_EXACT(vertex(p.norms, v), Vec3(0.0, 1.0, 0.0));
    }
    // 30 m wide at the mouth, 18 m from z = 180 on.
    EXPECT_NEAR(vertex(p.verts, 3).x() - vertex(p.verts, 0).x(), 30.0, 1e-4);
    const std::uint32_t last = 4 * 74;
    EXPECT_NEAR(vertex(p.verts, last + 2).x() - vertex(p.verts, last + 1).x(), 18.0, 1e-4);
    EXPECT_NEAR(vertex(p.verts, last + 1).z(), 720.0, 1e-4);
    double mouth = shoreline_z(520.0);
    for (int i = 0; i < 8; ++i) mouth = shoreline_z(velmar_river_center_x(mouth));
    EXPECT_NEAR(vertex(p.verts, 0).z(), mouth - 4.0, 1e-4);
}

TEST(Bridge, SpanAcrossTheRiver) {
    const Part p = build_velmar_bridge(SceneConfig());
    EXPECT_EQ(p.label, "ヴェルマー川道路橋 (湖岸道路)");
    ASSERT_EQ(p.n_tris(), 23u * 12u);
    EXPECT_TRUE(closed_blocks(p, {0, p.n_tris()}));
    const Vec3 a = mean_of(p, 16, 4), b = mean_of(p, 20, 4);
    EXPECT_NEAR((b - a).norm(), 48.0, 1e-4);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
    EXPECT_GE(a.y(), 2.65 - 1e-6);
    // Level deck across the river: the road at right angles to its centre line.
    const Vec3 mid = (a + b) / 2.0;
    const double slope = velmar_river_center_x(mid.z() + 0.5) - velmar_river_center_x(mid.z() - 0.5);
    const Vec3 t = Vec3(slope, 0.0, 1.0).normalized();
    EXPECT_NEAR((b - a).normalized().dot(t), 0.0, 1e-6);
    EXPECT_NEAR(mid.x(), velmar_river_center_x(mid.z()), 1e-3);
    EXPECT_NEAR(mid.z() - shoreline_z(mid.x()), 118.0, 1e-3);
}

// ------------------------------------------------------------------- buoys

TEST(DistanceBuoys, DefaultArcs) {
    const SceneConfig cfg;
    const Part p = build_distance_markers(cfg);
    EXPECT_EQ(p.name, "markers");
    EXPECT_EQ(p.label, "距離ブイ (発進位置から 50 m ごとの円弧)");
    ASSERT_EQ(p.n_tris(), 334u * 12u + 18u * (28u + 18u) + 8u * (12u + 2u));
    const Vec3 L = cfg.launch_point();
    const int floats[9] = {10, 21, 31, 42, 46, 46, 46, 46, 46};
    const double ends[9][2] = {{33.46, 37.16},   {66.91, 74.31},   {100.37, 111.47}, {133.83, 148.63}, {167.28, 185.79},
                               {200.74, 222.94}, {234.20, 260.10}, {267.65, 297.26}, {301.11, 334.42}};
    const Vec3 orange(0.95, 0.45, 0.1), red(0.88, 0.16, 0.12), white(0.95, 0.95, 0.96);
    std::uint32_t v = 0;
    for (int k = 1; k <= 9; ++k) {
        const bool even = k % 2 == 0;
        for (int i = 0; i < floats[k - 1]; ++i, v += 24) {
            const Vec3 c = mean_of(p, v, 24);
            EXPECT_NEAR(std::hypot(c.x() - L.x(), c.z() - L.z()), 50.0 * k, 1e-3);
            EXPECT_NEAR(c.y(), 0.22, 1e-6);
            EXPECT_TRUE(same_colour(p, v, i % 2 ? white : (even ? red : orange)));
        }
        for (double s : {-1.0, 1.0}) {
            const Vec3 foot = mean_of(p, v, 10, 4);  // the cylinder's base ring
            EXPECT_NEAR(foot.x() - L.x(), s * ends[k - 1][0], 0.006) << k;
            EXPECT_NEAR(L.z() - foot.z(), ends[k - 1][1], 0.006) << k;
            EXPECT_NEAR(foot.y(), 0.0, 1e-6);
            EXPECT_NEAR((vertex(p.verts, v) - foot).norm(), even ? 0.85 : 0.6, 5e-5);  // floats at 400 m
            v += 90;
            if (even) {
                const Vec3 fly = vertex(p.verts, v + 24 + 1);  // the flag's free end
                EXPECT_NEAR(fly.x() - foot.x(), 1.6 * s, 1e-4);
                EXPECT_NEAR(vertex(p.norms, v + 24).z(), s, 1e-6);
                v += 28;
            }
        }
    }
    EXPECT_EQ(v, p.n_verts());
}

TEST(DistanceBuoys, CountAndLabel) {
    SceneConfig cfg;
    cfg.set_marker_count(0);
    const Part none = build_distance_markers(cfg);
    EXPECT_EQ(none.n_verts(), 0u);
    EXPECT_EQ(none.label, "距離ブイ (発進位置から 50 m ごとの円弧)");
    cfg.set_marker_count(1);
    cfg.set_marker_interval_m(12.5);
    const Part one = build_distance_markers(cfg);
    EXPECT_EQ(one.label, "距離ブイ (発進位置から 12 m ごとの円弧)");
    EXPECT_EQ(one.n_tris(), 10u * 12u + 2u * (28u + 18u));  // at least ten floats, no flags
    cfg.set_marker_interval_m(37.5);
    EXPECT_EQ(build_distance_markers(cfg).label, "距離ブイ (発進位置から 38 m ごとの円弧)");
}

}  // namespace
}  // namespace halvane::lake_scene
