// The walker: start, acceleration and braking, wading, refusal at deep water,
// structures over water, and the gait values.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "flight/scene_queries.h"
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

}  // namespace
}  // namespace halvane::flight
