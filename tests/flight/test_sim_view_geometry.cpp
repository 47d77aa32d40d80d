// The simulator view's geometry without drawing: cameras, the walker's pose,
// the shadow and the haze band, the track overlays, the picture boards and
// the aircraft parts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <numbers>

#include "aircraft/aircraft_geometry.h"
#include "common/number_text.h"
#include "flight/glider_spec.h"
#include "flight/lake_scene.h"
#include "flight/scene_queries.h"
#include "flight/scene_terrain.h"
#include "flight/scene_water.h"
#include "flight/sim_aircraft_parts.h"
#include "flight/sim_view_geometry.h"

namespace halvane::flight {
namespace {

constexpr double kPi = std::numbers::pi;

void expect_vec(const Vec3& actual, const Vec3& expected, double tol = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tol);
    EXPECT_NEAR(actual.y(), expected.y(), tol);
    EXPECT_NEAR(actual.z(), expected.z(), tol);
}

class SimCameraTest : public ::testing::Test {
protected:
    lake_scene::SceneConfig cfg;
    FlightModel model{cfg, glider_spec()};
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
};

TEST_F(SimCameraTest, FreeCameraStartsOverTheLakeLookingAtItsTarget) {
    const CameraPlacement c = free_camera(8.0, -7.0, 62.0, Vec3(0.0, 8.0, -10.0));
    // d = (cos p sin y, sin p, cos p cos y); eye = target - 62 d.
    const double y = 8.0 * kPi / 180.0, p = -7.0 * kPi / 180.0;
    expect_vec(c.eye, Vec3(-62.0 * std::cos(p) * std::sin(y), 8.0 - 62.0 * std::sin(p),
                           -10.0 - 62.0 * std::cos(p) * std::cos(y)));
    EXPECT_NEAR(c.eye.x(), -8.56, 0.01);
    EXPECT_NEAR(c.eye.y(), 15.56, 0.01);
    EXPECT_NEAR(c.eye.z(), -70.94, 0.01);
    expect_vec(c.target, Vec3(0.0, 8.0, -10.0));
    expect_vec(c.up, Vec3::UnitY());
    // Looking up from far away would put the eye under the lake.
    EXPECT_DOUBLE_EQ(free_camera(0.0, 88.0, 500.0, Vec3(0.0, 5.0, 0.0)).eye.y(), 1.0);
}

TEST_F(SimCameraTest, ChaseAndSideCamerasFollowTheAircraftAboveTheirFloors) {
    // At rest the chase camera looks straight out over the lake.
    const Vec3 pos(3.0, 10.0, -40.0);
    CameraPlacement chase = chase_camera(pos, Vec3(0.0, 0.0, 0.5));
    expect_vec(chase.eye, pos + Vec3(0.0, 5.2, 21.0));
    expect_vec(chase.target, pos + Vec3(0.0, 0.0, -4.0));
    // From 1 m/s on the velocity sets the direction.
    chase = chase_camera(pos, Vec3(1.0, 0.0, 0.0));
    expect_vec(chase.eye, pos + Vec3(-21.0, 5.2, 0.0));
    expect_vec(chase.target, pos + Vec3(4.0, 0.0, 0.0));
    // Skimming the water: the floors of 2 m and 9 m.
    const Vec3 low(0.0, 0.2, -80.0);
    EXPECT_DOUBLE_EQ(chase_camera(Vec3(0.0, -4.0, -80.0), Vec3(0.0, 0.0, -10.0)).eye.y(), 2.0);
    const CameraPlacement side = side_camera(low);
    expect_vec(side.eye, Vec3(46.0, 9.0, -74.0));
    expect_vec(side.target, low);
    EXPECT_DOUBLE_EQ(side_camera(Vec3(0.0, 20.0, 0.0)).eye.y(), 26.0);
}

// The screen's up and right axes as gluLookAt builds them: f the unit view
// direction, s = f x up normalised, u = s x f.
std::pair<Vec3, Vec3> look_at_axes(const CameraPlacement& c) {
    const Vec3 f = (c.target - c.eye).normalized();
    const Vec3 s = f.cross(c.up);
    return {s.norm() > 0.0 ? Vec3(s.normalized()) : s, s.norm() > 0.0 ? Vec3(s.normalized().cross(f)) : s};
}

TEST_F(SimCameraTest, ChaseCameraKeepsAPictureInAVerticalDiveOrClimb) {
    const Vec3 pos(2.0, 40.0, -60.0);
    for (const double heading_deg : {0.0, 37.0, 90.0, 180.0, -120.0}) {
        const double h = heading_deg * kPi / 180.0;
        const Vec3 ahead(std::sin(h), 0.0, -std::cos(h));
        for (const double vy : {-12.0, 9.0}) {
            SCOPED_TRACE(::testing::Message() << "heading " << heading_deg << " vy " << vy);
            const CameraPlacement c = chase_camera(pos, Vec3(0.0, vy, 0.0), h);
            const auto [side, up] = look_at_axes(c);
            // A view along the up vector leaves gluLookAt without a side axis.
            ASSERT_GT(side.norm(), 0.99);
            EXPECT_TRUE(up.allFinite());
            // The limit of a path 0.001 degrees short of the vertical, leaning
            // along the heading, with the vertical as its up.
            const double lean = 1e-3 * kPi / 180.0;
            const Vec3 near_vertical = std::abs(vy) * (std::cos(lean) * Vec3(0.0, vy > 0.0 ? 1.0 : -1.0, 0.0) +
                                                       std::sin(lean) * ahead);
            const CameraPlacement limit = chase_camera(pos, near_vertical, h);
            expect_vec(limit.up, Vec3::UnitY());
            expect_vec(up, look_at_axes(limit).second, 1e-4);
        }
    }
}

TEST_F(SimCameraTest, LaunchCameraWatchesTheDeckUntilTheRunStarts) {
    const Vec3 L = cfg.launch_point();
    CameraPlacement c = launch_camera(model);
    expect_vec(c.eye, L + Vec3(34.0, 9.0, 34.0));
    expect_vec(c.target, L + Vec3(0.0, -1.0, -6.0));
    model.launch();
    model.pos = Vec3(1.0, 2.0, 3.0);
    c = launch_camera(model);
    expect_vec(c.target, Vec3(1.0, 2.0, 3.0));
}

TEST_F(SimCameraTest, PilotEyeSitsOnTheCanopyAndBanksWithTheAircraft) {
    const auto [h, z] = cockpit_offset(airframe);
    EXPECT_DOUBLE_EQ(h, airframe.fuselage_radius_m * 1.3 + 0.06);
    EXPECT_DOUBLE_EQ(z, airframe.nose_z() + 0.235 * airframe.fuselage_len_m);

    model.pos = Vec3(0.0, 12.0, -50.0);
    model.replay_attitude_deg = Vec3(30.0, 0.0, 0.0);
    const auto [right, up, forward] = model.body_axes();
    const CameraPlacement c = pilot_camera(model, airframe);
    expect_vec(c.eye, model.pos + h * up - z * forward);
    expect_vec(c.target, c.eye + 60.0 * forward);
    expect_vec(c.up, up);
    // The horizon tilts by the bank: the up vector leans 30 degrees off vertical.
    EXPECT_NEAR(std::acos(c.up.dot(Vec3::UnitY())) * 180.0 / kPi, 30.0, 1e-6);
    // Near the water the eye stays 0.35 m up.
    model.pos.y() = -1.0;
    model.replay_attitude_deg = Vec3(0.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(pilot_camera(model, airframe).eye.y(), 0.35);
}

TEST_F(SimCameraTest, WalkingViewsAndThePlacementRule) {
    WalkModel walk(cfg);
    walk.yaw = 90.0;
    walk.pitch = 20.0;
    const Vec3 f = walk.forward();
    expect_vec(f, Vec3(1.0, 0.0, 0.0), 1e-12);

    auto [eye, target] = walk_camera(walk, "first", cfg);
    expect_vec(eye, walk.eye());
    const double p = 20.0 * kPi / 180.0;
    expect_vec(target, walk.eye() + 10.0 * Vec3(std::cos(p), std::sin(p), 0.0));

    // The top-down view ignores the look elevation.
    const auto top = walk_camera(walk, "top", cfg);
    walk.pitch = -60.0;
    const auto top_again = walk_camera(walk, "top", cfg);
    expect_vec(top.first, top_again.first);
    expect_vec(top.first, Vec3(walk.x - 5.5, walk.y + 1.0 + 26.0, walk.z));

    // Over the shoulder, never closer than 0.8 m to the surface under the eye.
    walk.pitch = 80.0;  // looking up drops the eye behind and below the head
    std::tie(eye, target) = walk_camera(walk, "third", cfg);
    const double ground = lake_scene::walk_surface(cfg, eye.x(), eye.z()).height;
    EXPECT_GE(eye.y() + 1e-12, std::max(ground, lake_scene::WATER_LEVEL) + 0.8);
    expect_vec(target, Vec3(walk.x, walk.y + 1.2, walk.z));

    // Walking overrides every flight camera, and the up vector is the world's.
    const FlightCameraSettings pilot{"pilot"};
    const CameraPlacement walking = camera_placement(true, "first", walk, pilot, model, airframe);
    expect_vec(walking.eye, walk.eye());
    expect_vec(walking.up, Vec3::UnitY());
    const FlightCameraSettings free{"free", 8.0, -7.0, 62.0, Vec3(0.0, 8.0, -10.0)};
    expect_vec(camera_placement(false, "first", walk, free, model, airframe).eye,
               free_camera(8.0, -7.0, 62.0, Vec3(0.0, 8.0, -10.0)).eye);

    EXPECT_DOUBLE_EQ(near_plane(false, "pilot"), 0.25);
    EXPECT_DOUBLE_EQ(near_plane(true, "pilot"), 0.8);
    EXPECT_DOUBLE_EQ(near_plane(false, "chase"), 0.8);
}

TEST(SimWalker, StartsOnTheBeachAtThePierFacingTheLake) {
    lake_scene::SceneConfig cfg;
    WalkModel walk(cfg);
    walk.x = 5.0;
    walk.yaw = 123.0;
    walk.gait_blend = 1.0;
    walk.reset();
    EXPECT_EXACT(walk.x, 0.0);
    EXPECT_DOUBLE_EQ(walk.z, cfg.deck_back_z() + cfg.pier_length_m() + 14.0);
    EXPECT_DOUBLE_EQ(walk.y, lake_scene::walk_surface(cfg, 0.0, walk.z).height);
    EXPECT_EXACT(walk.yaw, 0.0);
    EXPECT_EXACT(walk.pitch, -4.0);
    EXPECT_EXACT(walk.gait_blend, 0.0);
    expect_vec(walk.forward(), Vec3(0.0, 0.0, -1.0));
    expect_vec(walk.right(), Vec3(1.0, 0.0, 0.0));
    expect_vec(walk.eye(), Vec3(0.0, walk.y + WalkModel::EYE_H, walk.z));
}

TEST(SimWalkerPose, StandingStrideAndRun) {
    const PersonPose still = person_pose(0.0, 1.0, 1.3);
    for (double v : {still.bob, still.lean, still.sway, still.twist, still.left.hip, still.left.knee,
                     still.right.ankle, still.right.foot, still.left.arm, still.right.elbow})
        EXPECT_EXACT(v, 0.0);

    const PersonPose walk = person_pose(1.0, 0.0, kPi / 2.0);
    EXPECT_NEAR(walk.bob, 0.036, 1e-12);
    EXPECT_NEAR(walk.lean, 3.5, 1e-12);
    EXPECT_NEAR(walk.sway, 1.2, 1e-12);
    EXPECT_NEAR(walk.twist, 2.0, 1e-12);
    EXPECT_NEAR(walk.left.hip, 27.0, 1e-9);
    EXPECT_NEAR(walk.left.knee, 40.581, 1e-3);
    EXPECT_NEAR(walk.left.ankle, 0.0, 1e-12);
    EXPECT_NEAR(walk.left.foot, 2.218, 1e-3);
    EXPECT_NEAR(walk.left.arm, -22.0, 1e-9);
    EXPECT_NEAR(walk.left.elbow, 10.0, 1e-9);
    EXPECT_NEAR(walk.right.hip, -27.0, 1e-9);
    EXPECT_NEAR(walk.right.knee, 8.0, 1e-9);
    EXPECT_NEAR(walk.right.ankle, 10.333, 1e-3);
    EXPECT_NEAR(walk.right.foot, 43.093, 1e-3);
    EXPECT_NEAR(walk.right.arm, 22.0, 1e-9);
    EXPECT_NEAR(walk.right.elbow, 20.0, 1e-9);

    const PersonPose run = person_pose(1.0, 1.0, kPi / 2.0);
    EXPECT_NEAR(run.bob, 0.086, 1e-12);
    EXPECT_NEAR(run.lean, 10.0, 1e-12);
}

TEST(SimOverlays, ShadowGrowsAndFadesWithHeight) {
    struct Case {
        double h, semi_x, semi_z, alpha;
    };
    for (const Case& c : {Case{0.6, 3.718, 1.43, 0.4187}, Case{10.0, 4.94, 1.9, 0.398},
                          Case{100.0, 16.64, 6.4, 0.2}, Case{200.0, 29.64, 11.4, 0.1}}) {
        SCOPED_TRACE(c.h);
        const auto s = glider_shadow(FlightModel::FLYING, Vec3(2.0, c.h, -30.0));
        ASSERT_TRUE(s.has_value());
        EXPECT_NEAR(s->semi_x, c.semi_x, 5e-4);
        EXPECT_NEAR(s->semi_z, c.semi_z, 5e-4);
        EXPECT_NEAR(s->alpha, c.alpha, 5e-5);
        EXPECT_DOUBLE_EQ(s->y, 0.36);
        EXPECT_DOUBLE_EQ(s->cx, 2.0);
        EXPECT_DOUBLE_EQ(s->cz, -30.0);
    }
    EXPECT_FALSE(glider_shadow(FlightModel::FLYING, Vec3(0.0, 0.5, 0.0)));
    EXPECT_FALSE(glider_shadow(FlightModel::READY, Vec3(0.0, 10.0, 0.0)));
}

TEST(SimOverlays, HazeRingCirclesTheEyeAtAnyHeight) {
    const auto ring = haze_ring(Vec3(100.0, 50.0, -300.0));
    for (const auto& p : ring) EXPECT_NEAR(std::hypot(p[0] - 100.0, p[1] + 300.0), 24000.0, 1e-6);
    EXPECT_NEAR(ring.front()[0], ring.back()[0], 1e-6);
    EXPECT_NEAR(ring.front()[1], ring.back()[1], 1e-6);
    EXPECT_EXACT(ring, haze_ring(Vec3(100.0, 4000.0, -300.0)));
}

TEST(SimOverlays, TrackShadeAndDropMarks) {
    EXPECT_EXACT(track_shade(0, 5), std::make_pair(0.58, 0.45));
    const auto newest = track_shade(4, 5);
    EXPECT_DOUBLE_EQ(newest.first, 1.0);
    EXPECT_DOUBLE_EQ(newest.second, 0.95);
    EXPECT_EXACT(track_shade(0, 1), std::make_pair(0.58, 0.45));

    // A level ground track of 23 m: marks at 5, 10, 15, 20 m, none at the start.
    const std::vector<Vec3> level{Vec3(0, 8, 0), Vec3(0, 8, -3), Vec3(0, 8, -3), Vec3(0, 8, -23)};
    const auto marks = track_drop_marks(level, 5.0);
    ASSERT_EQ(marks.size(), 4u);
    for (std::size_t i = 0; i < marks.size(); ++i) expect_vec(marks[i], Vec3(0.0, 8.0, -5.0 * (i + 1)));

    // Heights are interpolated, horizontal distance only counts, and a mark
    // at the water keeps its place in the spacing without a line.
    const std::vector<Vec3> descent{Vec3(0, 10, 0), Vec3(0, 0, -10), Vec3(0, 0, -12)};
    const auto low = track_drop_marks(descent, 5.0);
    ASSERT_EQ(low.size(), 1u);
    expect_vec(low[0], Vec3(0.0, 5.0, -5.0));
    EXPECT_TRUE(track_drop_marks({Vec3(0, 5, 0)}, 5.0).empty());
}

TEST(SimOverlays, OptimisedPathLiesInTheLaunchPlaneFromTheWater) {
    const Vec3 origin(0.0, 11.15, -5.0);
    const auto pts = optimized_track_points(origin, {0.0, 10.0, 20.0}, {11.0, 9.5});
    ASSERT_EQ(pts.size(), 2u);
    expect_vec(pts[0], Vec3(0.0, 11.0, -5.0));
    expect_vec(pts[1], Vec3(0.0, 9.5, -15.0));
}

TEST(SimPictureBoards, AdvertisementBoardsOnTheDefaultPlatform) {
    const lake_scene::SceneConfig cfg;
    const auto v = platform_ad_vertices(cfg);
    const double zc = (cfg.deck_front_z() + cfg.deck_back_z()) * 0.5;
    // Right board: bottom edge out by the batter, top edge under the deck edge.
    expect_vec(v[0].p, Vec3(9.074, 0.35, zc + 7.75));
    expect_vec(v[2].p, Vec3(7.06, 9.82, zc - 7.75));
    EXPECT_EXACT(std::make_pair(v[0].s, v[0].t), std::make_pair(0.0, 1.0));
    EXPECT_EXACT(std::make_pair(v[3].s, v[3].t), std::make_pair(0.0, 0.0));
    // The left board mirrors it with its ends swapped, so both read unmirrored.
    expect_vec(v[4].p, Vec3(-9.074, 0.35, zc - 7.75));
    expect_vec(v[6].p, Vec3(-7.06, 9.82, zc + 7.75));

    const auto face = signboard_face_vertices(cfg);
    const auto g = lake_scene::signboard_geometry(cfg);
    expect_vec(face[0].p, Vec3(g.x - g.half_w, g.y0, g.face_z));
    expect_vec(face[2].p, Vec3(g.x + g.half_w, g.y1, g.face_z));
}

TEST(SimAircraftParts, BodyMergesEveryPartAndThePropellerStandsApart) {
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    const auto [body, prop] = build_aircraft_parts(glider);
    EXPECT_FALSE(prop.has_value());
    EXPECT_EQ(body.name, "glider");
    std::size_t verts = 0, tris = 0;
    for (const auto& [name, part] : aircraft::build_aircraft(glider)) {
        verts += static_cast<std::size_t>(part.vertices.rows());
        tris += static_cast<std::size_t>(part.tris.size() + 2 * part.quads.size());
    }
    EXPECT_EQ(body.n_verts(), verts);
    EXPECT_EQ(body.n_tris(), tris);
    EXPECT_EQ(body.label, "機体 (" + glider.label + " 翼幅 " + cformat("%.1f", glider.span_m) + " m)");

    aircraft::AircraftSpec hpa = aircraft::human_powered_airframe();
    const auto [hpa_body, hpa_prop] = build_aircraft_parts(hpa);
    ASSERT_TRUE(hpa_prop.has_value());
    EXPECT_EQ(hpa_prop->name, "propeller");
    EXPECT_EQ(hpa_prop->label, "プロペラ (φ" + cformat("%.1f", hpa.prop_diameter_m) + " m)");
    std::size_t prop_verts = 0;
    for (const auto& [name, part] : aircraft::build_aircraft(hpa)) {
        if (name.starts_with("prop_")) prop_verts += static_cast<std::size_t>(part.vertices.rows());
    }
    EXPECT_EQ(hpa_prop->n_verts(), prop_verts);
    // The propeller turns about the model Z axis: it lies on it.
    float max_radius = 0.0f;
    for (std::size_t i = 0; i < hpa_prop->n_verts(); ++i)
        max_radius = std::max(max_radius, std::hypot(hpa_prop->verts[3 * i], hpa_prop->verts[3 * i + 1]));
    EXPECT_NEAR(max_radius, hpa.prop_diameter_m / 2.0, 0.1 * hpa.prop_diameter_m);

    // The hang glider's pilot is part of the body.
    const aircraft::AircraftSpec hang = aircraft::hang_glider_airframe();
    std::size_t hang_verts = 0;
    bool has_pilot = false;
    for (const auto& [name, part] : aircraft::build_aircraft(hang)) {
        has_pilot = has_pilot || name.starts_with("pilot_");
        if (!name.starts_with("prop_")) hang_verts += static_cast<std::size_t>(part.vertices.rows());
    }
    EXPECT_TRUE(has_pilot);
    EXPECT_EQ(build_aircraft_parts(hang).first.n_verts(), hang_verts);
}

// ------------------------------------------------------------------ culling

// A strip of ground 2000 m by 600 m in 50 m squares, two triangles each:
// with 500 m tiles the triangles fall into 4 × 2 tiles, each triangle in
// exactly one, inside its tile's box.
TEST(SceneCulling, TilesHoldEveryTriangleOnce) {
    lake_scene::Part part;
    part.name = "ground";
    const int nx = 40, nz = 12;
    for (int j = 0; j <= nz; ++j) {
        for (int i = 0; i <= nx; ++i) {
            for (float v : {-1000.0f + 50.0f * i, 0.1f * i, 50.0f * j}) part.verts.push_back(v);
        }
    }
    for (int j = 0; j < nz; ++j) {
        for (int i = 0; i < nx; ++i) {
            const auto k = static_cast<std::uint32_t>(j * (nx + 1) + i);
            for (std::uint32_t v : {k, k + 1, k + nx + 1, k + 1, k + nx + 2, k + nx + 1}) part.indices.push_back(v);
        }
    }
    const std::vector<TriangleTile> tiles = tile_triangles(part, 500.0);
    ASSERT_EQ(tiles.size(), 8u);
    std::multiset<std::array<std::uint32_t, 3>> seen, expected;
    for (std::size_t t = 0; t < part.indices.size(); t += 3)
        expected.insert({part.indices[t], part.indices[t + 1], part.indices[t + 2]});
    for (const TriangleTile& tile : tiles) {
        ASSERT_EQ(tile.indices.size() % 3, 0u);
        // The squares line up with the tiles: 10 × 10 squares in the first
        // row of tiles, 10 × 2 in the second.
        const bool first_row = tile.lo.z() < 250.0;
        EXPECT_EQ(tile.indices.size(), 3u * 2u * 10u * (first_row ? 10u : 2u));
        EXPECT_NEAR(tile.hi.x() - tile.lo.x(), 500.0, 1e-3);
        EXPECT_NEAR(tile.hi.z() - tile.lo.z(), first_row ? 500.0 : 100.0, 1e-3);
        for (std::size_t t = 0; t < tile.indices.size(); t += 3) {
            seen.insert({tile.indices[t], tile.indices[t + 1], tile.indices[t + 2]});
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t v = tile.indices[t + k];
                const Vec3 p(part.verts[3 * v], part.verts[3 * v + 1], part.verts[3 * v + 2]);
                EXPECT_TRUE((p.array() >= tile.lo.array()).all() && (p.array() <= tile.hi.array()).all());
            }
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(tile_triangles(lake_scene::Part{}).empty());
}

// The view culls the height fields' OpenGL front faces: that hides
// nothing only while every triangle of the terrain and the water grid is
// wound clockwise seen from above (its wound normal points down) and the
// lit side, the vertex normals, faces up.
TEST(SceneCulling, HeightFieldsAreWoundClockwiseFromAbove) {
    lake_scene::WaterSurface water;
    lake_scene::Part water_grid;
    water_grid.name = "water";
    water_grid.verts = water.verts();
    water_grid.norms = water.norms();
    water_grid.indices = water.indices();
    const lake_scene::PartMap scene = lake_scene::build_scene(lake_scene::SceneConfig());
    const lake_scene::Part& terrain = scene.at("terrain");
    for (const auto& [name, part] : scene) EXPECT_EQ(part.height_field, name == "terrain") << name;
    for (const lake_scene::Part* part : {&terrain, static_cast<const lake_scene::Part*>(&water_grid)}) {
        auto vertex = [&](std::uint32_t i) {
            return Vec3(part->verts[3 * i], part->verts[3 * i + 1], part->verts[3 * i + 2]);
        };
        std::size_t upward = 0;
        for (std::size_t t = 0; t + 2 < part->indices.size(); t += 3) {
            const Vec3 a = vertex(part->indices[t]), b = vertex(part->indices[t + 1]), c = vertex(part->indices[t + 2]);
            if ((b - a).cross(c - a).y() >= 0.0) ++upward;
        }
        EXPECT_EQ(upward, 0u) << part->name;
        for (std::size_t v = 1; v < part->norms.size(); v += 3) ASSERT_GT(part->norms[v], 0.0f) << part->name;
    }
}

// Which pieces the view may cull: closed and wound counter-clockwise seen
// from outside, whether the corners are shared or repeated per face (flat
// normals), wherever the piece stands; never an open, inward-wound or flat
// two-sided piece.
TEST(SceneCulling, ClosedOutwardPiecesOnly) {
    // A box of side s at `at`: 8 corners, 6 faces of 2 triangles wound
    // counter-clockwise seen from outside.
    const std::array<std::array<int, 4>, 6> faces{{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    auto corner = [](int k, const Vec3& at, double side) -> Vec3 {
        return at + side * Vec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    };
    struct Piece {
        Vec3 at;
        double side;
        bool inward, repeat_corners, open, closed;
    };
    auto add_box = [&](lake_scene::Part& part, const Piece& b) {
        const auto first = static_cast<std::uint32_t>(part.n_verts());
        if (!b.repeat_corners) {
            for (int k = 0; k < 8; ++k)
                for (int i = 0; i < 3; ++i) part.verts.push_back(static_cast<float>(corner(k, b.at, b.side)[i]));
        }
        for (std::size_t f = 0; f < faces.size() - (b.open ? 1 : 0); ++f) {
            std::array<std::uint32_t, 4> q{};
            for (std::size_t i = 0; i < 4; ++i) {
                if (b.repeat_corners) {
                    q[i] = static_cast<std::uint32_t>(part.n_verts());
                    for (int c = 0; c < 3; ++c)
                        part.verts.push_back(static_cast<float>(corner(faces[f][i], b.at, b.side)[c]));
                } else {
                    q[i] = first + static_cast<std::uint32_t>(faces[f][i]);
                }
            }
            const std::array<std::uint32_t, 6> tri = b.inward ? std::array{q[0], q[2], q[1], q[0], q[3], q[2]}
                                                               : std::array{q[0], q[1], q[2], q[0], q[2], q[3]};
            part.indices.insert(part.indices.end(), tri.begin(), tri.end());
        }
    };
    const Piece pieces[] = {
        {{0, 0, 0}, 1.0, false, false, false, true},         // closed, shared corners
        {{3, 0, 0}, 1.0, false, true, false, true},          // closed, corners repeated per face
        {{5000, 8, -3000}, 0.05, false, true, false, true},  // small and far from the origin
        {{6, 0, 0}, 1.0, true, false, false, false},         // wound inward
        {{9, 0, 0}, 1.0, false, false, true, false},         // one face missing
    };
    lake_scene::Part part;
    std::vector<bool> expected;
    for (const Piece& b : pieces) {
        const std::size_t before = part.n_tris();
        add_box(part, b);
        expected.insert(expected.end(), part.n_tris() - before, b.closed);
    }
    // A two-sided board: one quad twice, back to back.
    const auto board = static_cast<std::uint32_t>(part.n_verts());
    for (float v : {0.f, 5.f, 0.f, 1.f, 5.f, 0.f, 1.f, 6.f, 0.f, 0.f, 6.f, 0.f}) part.verts.push_back(v);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u}) part.indices.push_back(board + i);
    expected.insert(expected.end(), 4, false);
    part.norms.assign(part.verts.size(), 0.0f);
    part.cols.assign(part.verts.size(), 0.5f);
    EXPECT_EQ(lake_scene::closed_outward_triangles(part), expected);
}

// The water's tiles hold every triangle of the grid once, and their boxes
// hold the vertices at any time of the waves (the boxes are made once).
TEST(SceneCulling, WaterTilesHoldTheGridAtEveryWaveHeight) {
    lake_scene::WaterSurface water;
    const std::vector<TriangleTile> tiles = water_tiles(water);
    ASSERT_GT(tiles.size(), 1u);
    std::multiset<std::array<std::uint32_t, 3>> seen, expected;
    const std::vector<std::uint32_t>& all = water.indices();
    for (std::size_t t = 0; t < all.size(); t += 3) expected.insert({all[t], all[t + 1], all[t + 2]});
    for (const TriangleTile& tile : tiles) {
        for (std::size_t t = 0; t < tile.indices.size(); t += 3)
            seen.insert({tile.indices[t], tile.indices[t + 1], tile.indices[t + 2]});
    }
    EXPECT_EQ(seen, expected);
    for (double t : {0.0, 1.7, 4.25, 13.0, 600.0}) {
        water.update(t);
        std::size_t outside = 0;
        for (const TriangleTile& tile : tiles) {
            for (std::uint32_t v : tile.indices) {
                const Vec3 p(water.verts()[3 * v], water.verts()[3 * v + 1], water.verts()[3 * v + 2]);
                if (!((p.array() >= tile.lo.array()).all() && (p.array() <= tile.hi.array()).all())) ++outside;
            }
        }
        EXPECT_EQ(outside, 0u) << "t = " << t;
    }
}

// The view volume of gluPerspective(90°, 1, 1, 100), written out: with
// the camera at the origin looking down -Z, a point is seen where
// |x| <= -z, |y| <= -z and 1 <= -z <= 100; the camera moved to z = +100
// (the modelview a translation by -100) sees the same boxes 100 m further on.
// Column-major: f = cot(45°) = 1.
constexpr float NEAR_M = 1.0f, FAR_M = 100.0f;
constexpr std::array<float, 16> PROJECTION_90{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, (FAR_M + NEAR_M) / (NEAR_M - FAR_M), -1,
                                              0, 0, 2 * FAR_M * NEAR_M / (NEAR_M - FAR_M), 0};
// The camera at z = `z`, looking down -Z.
std::array<float, 16> camera_at_z(float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -z, 1}; }

TEST(SceneCulling, BoxesOutsideTheViewVolume) {
    const std::array<float, 16>& projection = PROJECTION_90;
    const std::array<float, 16> identity = camera_at_z(0.0f), moved = camera_at_z(100.0f);
    struct Case {
        Vec3 lo, hi;
        bool outside;
        const char* what;
    };
    const Case cases[] = {
        {{-1, -1, -11}, {1, 1, -9}, false, "ahead"},
        {{-1, -1, 9}, {1, 1, 11}, true, "behind"},
        {{30, -1, -11}, {32, 1, -9}, true, "right of the view"},
        {{-1, 30, -11}, {1, 32, -9}, true, "above the view"},
        {{8, -1, -11}, {12, 1, -9}, false, "across the right edge"},
        {{-1, -1, -2}, {1, 1, -0.5}, false, "across the near plane"},
        {{-1, -1, -0.9}, {1, 1, -0.1}, true, "before the near plane"},
        {{-1, -1, -150}, {1, 1, -120}, true, "past the far plane"},
        {{-500, -500, -500}, {500, 500, 500}, false, "around the camera"},
    };
    const FrustumPlanes at_origin = frustum_planes(projection, identity);
    const FrustumPlanes at_100 = frustum_planes(projection, moved);
    const Vec3 shift(0.0, 0.0, 100.0);
    for (const Case& c : cases) {
        EXPECT_EQ(box_outside(at_origin, c.lo, c.hi), c.outside) << c.what;
        EXPECT_EQ(box_outside(at_100, c.lo + shift, c.hi + shift), c.outside) << c.what;
    }
}

// The visible tiles' indices follow the view volume, in tile order, and
// are gathered again only when the set of tiles in it changes.
TEST(SceneCulling, VisibleTilesAreGatheredOnlyWhenTheSetChanges) {
    auto tile = [](std::uint32_t first, double z) {
        return TriangleTile{{first, first + 1, first + 2}, Vec3(-1, -1, z - 1), Vec3(1, 1, z + 1)};
    };
    // Ahead of the camera at the origin, behind it, and 150 m ahead.
    const std::vector<TriangleTile> tiles{tile(0, -10), tile(3, 10), tile(6, -150)};
    const FrustumPlanes at_origin = frustum_planes(PROJECTION_90, camera_at_z(0.0f));
    const FrustumPlanes nudged = frustum_planes(PROJECTION_90, camera_at_z(0.5f));
    const FrustumPlanes back = frustum_planes(PROJECTION_90, camera_at_z(20.0f));
    const FrustumPlanes on = frustum_planes(PROJECTION_90, camera_at_z(-80.0f));
    VisibleTiles visible;
    const std::vector<std::uint32_t> first{0, 1, 2};
    EXPECT_TRUE(visible.update(tiles, at_origin));
    EXPECT_EQ(visible.indices(), first);
    const std::uint32_t* held = visible.indices().data();
    // The same tiles in view: nothing gathered, nothing copied.
    EXPECT_FALSE(visible.update(tiles, at_origin));
    EXPECT_FALSE(visible.update(tiles, nudged));
    EXPECT_EQ(visible.indices().data(), held);
    EXPECT_EQ(visible.indices(), first);
    EXPECT_TRUE(visible.update(tiles, back));
    EXPECT_EQ(visible.indices(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(visible.update(tiles, on));
    EXPECT_EQ(visible.indices(), (std::vector<std::uint32_t>{6, 7, 8}));
    // A list of another length: gathered whatever the view.
    EXPECT_TRUE(visible.update({tile(9, -10)}, at_origin));
    EXPECT_EQ(visible.indices(), (std::vector<std::uint32_t>{9, 10, 11}));
}

}  // namespace
}  // namespace halvane::flight
