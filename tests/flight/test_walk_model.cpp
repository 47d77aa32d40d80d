// The walker: start, acceleration and braking, wading, refusal at deep water,
// structures over water, and the gait values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "flight/scene_queries.h"
#include "flight/scene_terrain.h"
#include "flight/walk_map.h"
#include "flight/walk_model.h"

namespace halvane::flight {
namespace {

constexpr double DT = 1.0 / 600.0;

// Seconds of updates with the inputs until the speed reaches `goal` (within 1e-9).
double time_to_speed(WalkModel& w, double move_f, bool running, double goal) {
    double t = 0.0;
    for (int i = 0; i < 100000; ++i) {
        const double v = std::hypot(w.velocity[0], w.velocity[1]);
        if (std::abs(v - goal) < 1e-9) return t;
        w.update(DT, move_f, 0.0, running);
        t += DT;
    }
    return t;
}

TEST(WalkModel, AcceleratesAndBrakesAtItsLimits) {
    lake_scene::SceneConfig cfg;
    WalkModel w(cfg);
    EXPECT_DOUBLE_EQ(w.z, cfg.deck_back_z() + cfg.pier_length_m() + 14.0);
    EXPECT_DOUBLE_EQ(w.pitch, -4.0);
    // Walking toward the lake along the pier, which is level on land.
    EXPECT_NEAR(time_to_speed(w, 1.0, false, 4.2), 0.28, 2 * DT);
    EXPECT_NEAR(time_to_speed(w, 1.0, true, 9.0), (9.0 - 4.2) / 23.0, 2 * DT);
    EXPECT_NEAR(time_to_speed(w, 0.0, false, 0.0), 0.45, 2 * DT);
    EXPECT_DOUBLE_EQ(w.speed, 0.0);
    // No input (forward and back held together give move_f 0): nothing moves.
    w.update(0.1, 0.0, 0.0, false);
    EXPECT_DOUBLE_EQ(w.speed, 0.0);
    // Forward and right: the same speed at 45 degrees to the heading.
    for (int i = 0; i < 60; ++i) w.update(1.0 / 60.0, 1.0, 1.0, false);
    EXPECT_NEAR(std::hypot(w.velocity[0], w.velocity[1]), 4.2, 1e-9);
    EXPECT_NEAR(w.velocity[0], -w.velocity[1], 1e-9);
    EXPECT_GE(w.step_phase, 0.0);
    EXPECT_LT(w.step_phase, 2 * M_PI);
    EXPECT_GT(w.gait_blend, 0.9);
    EXPECT_LT(w.run_blend, 0.01);
}

TEST(WalkModel, DeepWaterRefusesTheStepButThePierCarries) {
    lake_scene::SceneConfig cfg;
    WalkModel w(cfg);
    w.x = 40.0;
    w.z = cfg.deck_front_z() - 20.0;
    const lake_scene::WalkSupport deep = lake_scene::walk_surface(cfg, w.x, w.z);
    ASSERT_FALSE(deep.on_structure);
    ASSERT_GT(lake_scene::WATER_LEVEL - deep.height, WalkModel::WADE_DEPTH);
    w.update(0.05, 1.0, 0.0, false);
    EXPECT_DOUBLE_EQ(w.x, 40.0);
    EXPECT_DOUBLE_EQ(w.z, cfg.deck_front_z() - 20.0);
    EXPECT_DOUBLE_EQ(w.velocity[0], 0.0);
    EXPECT_DOUBLE_EQ(w.velocity[1], 0.0);
    EXPECT_DOUBLE_EQ(w.speed, 0.0);

    // On the pier over the lake every step is taken, and the feet stay up.
    w.x = 0.0;
    w.z = cfg.deck_back_z() + 5.0;
    ASSERT_TRUE(lake_scene::walk_surface(cfg, w.x, w.z).on_structure);
    const double z0 = w.z;
    for (int i = 0; i < 30; ++i) w.update(1.0 / 60.0, -1.0, 0.0, false);
    EXPECT_GT(w.z, z0);
    EXPECT_TRUE(w.on_structure);
    EXPECT_DOUBLE_EQ(w.in_water, 0.0);
}

TEST(WalkModel, WadingSlowsTheTarget) {
    lake_scene::SceneConfig cfg;
    WalkModel w(cfg);
    w.in_water = 0.15;
    w.update(1.0, 1.0, 0.0, false);
    EXPECT_NEAR(std::hypot(w.velocity[0], w.velocity[1]), 4.2, 1e-9);
    w.velocity = {0.0, 0.0};
    w.in_water = 0.2;
    w.update(1.0, 1.0, 0.0, true);
    EXPECT_NEAR(std::hypot(w.velocity[0], w.velocity[1]), 4.05, 1e-9);
}

// At rest: standing, posed standing and with the feet on their surface; a
// walker braking, easing back from a stride or still settling onto the
// ground is not, and once at rest no step without input moves anything.
TEST(WalkModel, AtRestOnlyOnceNothingMoves) {
    lake_scene::SceneConfig cfg;
    WalkModel w(cfg);
    EXPECT_TRUE(w.at_rest());
    for (int i = 0; i < 60; ++i) w.update(1.0 / 60.0, 1.0, 0.0, false);
    EXPECT_FALSE(w.at_rest());
    // Braking from 4.2 m/s at 20 m/s² takes 0.21 s; the figure takes longer
    // to stand again, the feet were on the level pier all along.
    double t = 0.0;
    while (!w.at_rest() && t < 10.0) {
        w.update(1.0 / 60.0, 0.0, 0.0, false);
        t += 1.0 / 60.0;
    }
    EXPECT_GT(t, 0.21);
    EXPECT_LT(t, 2.0);
    EXPECT_LE(w.gait_blend, WalkModel::REST_BLEND);
    const WalkModel before = w;
    for (const double dt : {1.0 / 60.0, 0.1, 0.2}) {
        w.update(dt, 0.0, 0.0, false);
        EXPECT_TRUE(w.at_rest()) << dt;
        EXPECT_DOUBLE_EQ(w.x, before.x);
        EXPECT_DOUBLE_EQ(w.z, before.z);
        EXPECT_NEAR(w.y, before.y, WalkModel::REST_HEIGHT);
    }
    // Standing but a step above the ground: the feet still ease down.
    w.y += 0.3;
    EXPECT_FALSE(w.at_rest());
    w.y -= 0.3;
    w.velocity = {0.0, 0.01};
    EXPECT_FALSE(w.at_rest());
}

}  // namespace
}  // namespace halvane::flight


namespace halvane::flight {
namespace {

TEST(WalkMap, ConversionsAreInverseAndOriented) {
    const double cx = 3.0, cz = -40.0, span = 800.0, size = 256.0;
    auto [px, py] = map_point(cx, cz, cx, cz, span, size);
    EXPECT_DOUBLE_EQ(px, 128.0);
    EXPECT_DOUBLE_EQ(py, 128.0);
    std::tie(px, py) = map_point(cx, cz + span / 2, cx, cz, span, size);
    EXPECT_DOUBLE_EQ(px, 256.0);  // landward is right
    std::tie(px, py) = map_point(cx + span / 2, cz, cx, cz, span, size);
    EXPECT_DOUBLE_EQ(py, 0.0);  // +X is up
    std::tie(px, py) = map_point(17.5, 123.25, cx, cz, span, size);
    const auto [x, z] = world_point(px, py, cx, cz, span, size);
    EXPECT_NEAR(x, 17.5, 1e-9);
    EXPECT_NEAR(z, 123.25, 1e-9);
}

TEST(WalkMap, TeleportFollowsTheDepthRule) {
    lake_scene::SceneConfig cfg;
    WalkModel w(cfg);
    w.yaw = 33.0;
    w.velocity = {1.0, 2.0};
    EXPECT_FALSE(teleport(w, std::nan(""), 0.0));
    // Deep open water: refused, nothing changes.
    const double deep_z = cfg.deck_front_z() - 20.0;
    ASSERT_GT(lake_scene::WATER_LEVEL - lake_scene::walk_surface(cfg, 40.0, deep_z).height, WalkModel::WADE_DEPTH);
    const double x0 = w.x, z0 = w.z;
    EXPECT_FALSE(teleport(w, 40.0, deep_z));
    EXPECT_DOUBLE_EQ(w.x, x0);
    EXPECT_DOUBLE_EQ(w.z, z0);
    EXPECT_DOUBLE_EQ(w.velocity[0], 1.0);
    // The pier above the water: taken, standing still on the deck.
    const double pier_z = cfg.deck_back_z() + 5.0;
    ASSERT_TRUE(teleport(w, 0.0, pier_z));
    EXPECT_TRUE(w.on_structure);
    EXPECT_DOUBLE_EQ(w.in_water, 0.0);
    EXPECT_DOUBLE_EQ(w.y, lake_scene::walk_surface(cfg, 0.0, pier_z).height);
    EXPECT_DOUBLE_EQ(w.velocity[0], 0.0);
    EXPECT_DOUBLE_EQ(w.yaw, 33.0);
}

// The ground picture samples the terrain at the cell centres: row 0 is the
// largest x, column 0 the smallest z, in three bands.
TEST(WalkMapBackground, GroundBandsAtCellCentres) {
    const int n = 16;
    const double cx = 10.0, cz = -30.0, span = 800.0;
    const std::vector<std::uint8_t> rgb = minimap_ground(cx, cz, span, n);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(n * n * 3));
    int bands[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = cx - ((i + 0.5) / n - 0.5) * span;
            const double z = cz + ((j + 0.5) / n - 0.5) * span;
            const double h = lake_scene::terrain_height(x, z);
            const int band = h < 0.0 ? 0 : (h <= 1.5 ? 1 : 2);
            const std::uint8_t expected[3][3] = {{144, 210, 230}, {230, 219, 181}, {192, 216, 169}};
            const std::uint8_t* px = rgb.data() + 3 * (i * n + j);
            EXPECT_TRUE(std::equal(px, px + 3, expected[band])) << i << "," << j;
            ++bands[band];
        }
    }
    // The square over the beach shows lake and land.
    EXPECT_GT(bands[0], 0);
    EXPECT_GT(bands[2], 0);
}

lake_scene::Part triangle_part(const std::string& name, std::vector<float> verts, std::vector<float> cols) {
    lake_scene::Part part;
    part.name = name;
    part.verts = std::move(verts);
    part.cols = std::move(cols);
    part.norms.assign(part.verts.size(), 0.0f);
    for (std::uint32_t i = 0; i < part.verts.size() / 3; ++i) part.indices.push_back(i);
    return part;
}

TEST(WalkMapBackground, TrianglesFilteredAndSortedByHeight) {
    const std::vector<float> grey(9, 0.5f);
    lake_scene::PartMap parts;
    // High deck first, lower pier second: painted lower first.
    parts.insert_or_assign("deck", triangle_part("deck", {0, 9, 0, 0, 9, 50, 50, 9, 0}, {2, 0, 0, 2, 0, 0, 2, 0, 0}));
    parts.insert_or_assign("pier", triangle_part("pier", {0, 1, 0, 0, 1, 50, 50, 1, 0}, grey));
    // Left out: ground parts, hidden parts, wholly under water, outside the
    // square, too small on the picture.
    for (const char* ground : {"terrain", "far_coast", "islands"})
        parts.insert_or_assign(ground, triangle_part(ground, {0, 5, 0, 0, 5, 50, 50, 5, 0}, grey));
    lake_scene::Part hidden = triangle_part("hidden", {0, 5, 0, 0, 5, 50, 50, 5, 0}, grey);
    hidden.visible = false;
    parts.insert_or_assign("hidden", hidden);
    parts.insert_or_assign("sunk", triangle_part("sunk", {0, -1, 0, 0, -0.1f, 50, 50, -2, 0}, grey));
    parts.insert_or_assign("far", triangle_part("far", {900, 5, 0, 900, 5, 50, 950, 5, 0}, grey));
    parts.insert_or_assign("tiny", triangle_part("tiny", {0, 5, 0, 0, 5, 0.5f, 0.5f, 5, 0}, grey));
    // Straddling the edge of the square: kept (cut off by the picture).
    parts.insert_or_assign("edge", triangle_part("edge", {390, 3, 0, 390, 3, 50, 450, 3, 0}, grey));

    const double span = 800.0;
    const auto triangles = minimap_triangles(parts, 0.0, 0.0, span, 512);
    ASSERT_EQ(triangles.size(), 3u);
    EXPECT_DOUBLE_EQ(triangles[0].height, 1.0);
    EXPECT_DOUBLE_EQ(triangles[1].height, 3.0);
    EXPECT_DOUBLE_EQ(triangles[2].height, 9.0);
    // Corners in picture pixels; colour clamped to 0..1.
    EXPECT_DOUBLE_EQ(triangles[0].corners[0][0], 256.0);
    EXPECT_DOUBLE_EQ(triangles[0].corners[1][0], 256.0 + 50.0 / span * 512);
    EXPECT_DOUBLE_EQ(triangles[0].corners[2][1], 256.0 - 50.0 / span * 512);
    EXPECT_DOUBLE_EQ(triangles[2].color[0], 1.0);
    EXPECT_DOUBLE_EQ(triangles[0].color[1], 0.5);
    // Equal heights keep part order.
    parts.insert_or_assign("pier2", triangle_part("pier2", {0, 1, 0, 0, 1, 60, 60, 1, 0}, grey));
    const auto again = minimap_triangles(parts, 0.0, 0.0, span, 512);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_LT(again[0].corners[1][0], again[1].corners[1][0]);
}

}  // namespace
}  // namespace halvane::flight
