#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.h"
#include "flight/scene_checks.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {
namespace {

TEST(BlendHelpers, Smoothstep) {
    struct Case {
        double e0, e1, x, expected;
    };
    for (const Case& c : {Case{0, 30, 15, 0.5}, Case{0, 30, -5, 0.0}, Case{0, 30, 40, 1.0},
                          Case{0.0, -3.5, -1.75, 0.5}, Case{0.0, -3.5, 1.0, 0.0}, Case{0.0, -3.5, -4.0, 1.0},
                          Case{0, 10, 2.5, 0.15625}}) {
        EXPECT_DOUBLE_EQ(smoothstep(c.e0, c.e1, c.x), c.expected) << c.e0 << " " << c.e1 << " " << c.x;
    }
}

TEST(BlendHelpers, SmoothMax) {
    EXPECT_DOUBLE_EQ(smooth_max(0, 0, 360), 90.0);
    EXPECT_EXACT(smooth_max(500, 0, 360), 500.0);
    EXPECT_EXACT(smooth_max(0, 500, 360), 500.0);
    EXPECT_NEAR(smooth_max(100, 0, 360), 146.9444, 1e-4);
    // Never below the maximum, inside or outside the band.
    for (double a = -400; a <= 400; a += 17.3) EXPECT_GE(smooth_max(a, 25.0, 360.0), std::max(a, 25.0));
}

TEST(BlendHelpers, MixNormalizeNoise) {
    EXPECT_TRUE(mix(Vec3(0, 0, 0), Vec3(1, 1, 1), 0.25).isApprox(Vec3(0.25, 0.25, 0.25)));
    EXPECT_TRUE(mix(Vec3(0, 0, 0), Vec3(1, 1, 1), 1.5).isApprox(Vec3(1.5, 1.5, 1.5)));  // not clamped
    EXPECT_EXACT(unit_or_up(Vec3(0, 0, 0)), Vec3(0, 1, 0));
    EXPECT_TRUE(unit_or_up(Vec3(3, 0, 4)).isApprox(Vec3(0.6, 0, 0.8)));
    EXPECT_NEAR(fbm(0, 0), 0.139363, 1e-6);
    EXPECT_EXACT(fbm(12.5, -7.25), fbm(12.5, -7.25));
    for (double x = -500; x < 500; x += 37.1)
        for (double z = -500; z < 500; z += 41.3) EXPECT_LE(std::abs(fbm(x, z)), 1.07);
}

TEST(BlendHelpers, Haze) {
    const Vec3 col(0.2, 0.4, 0.6);
    EXPECT_EXACT(haze_color(col, 100.0, 100.0), col);  // 141 m from the origin
    EXPECT_TRUE(haze_color(col, 0.0, -3000.0).isApprox(HORIZON_COLOR));
    EXPECT_TRUE(haze_color(col, 5000.0, 0.0).isApprox(HORIZON_COLOR));
    EXPECT_NEAR(haze_at(800.0, 0.0), 0.7, 1e-12);
    EXPECT_NEAR(haze_at(0.0, 3000.0, 2.0), 2.0, 1e-12);  // strength not clamped again
}

TEST(Shore, WorkedValues) {
    EXPECT_NEAR(shoreline_z(0.0), 2.2 * std::cos(1.1) + 1.1 * std::sin(0.4), 1e-12);
    EXPECT_NEAR(shoreline_z(0.0), 1.426272, 1e-6);
    EXPECT_NEAR(shoreline_z(825.0), -64.4666, 1e-4);
    // The headland acts only between 320 and 1360.
    for (double x : {-300.0, 0.0, 320.0, 1360.0, 2000.0}) {
        const double meander =
            4.5 * std::sin(0.0062 * x) + 2.2 * std::cos(0.018 * x + 1.1) + 1.1 * std::sin(0.045 * x + 0.4);
        EXPECT_NEAR(shoreline_z(x), meander, 1e-12) << x;
    }
    EXPECT_EXACT(velmar_river_center_x(-100), 520.0);
    EXPECT_EXACT(velmar_river_center_x(-8), 520.0);
    EXPECT_NEAR(velmar_river_center_x(0), 523.6280, 1e-4);
    EXPECT_NEAR(arm_shoreline_x(0), 1030.5937, 1e-4);
}

TEST(Shore, RiverChannel) {
    EXPECT_TRUE(is_velmar_channel(536, 0));
    EXPECT_FALSE(is_velmar_channel(539, 0));
    EXPECT_TRUE(is_velmar_channel(539, 0, 1.0));
    EXPECT_TRUE(is_velmar_channel(520, -16));
    EXPECT_FALSE(is_velmar_channel(520, -16.01));
    EXPECT_FALSE(is_velmar_channel(velmar_river_center_x(745.01), 745.01));
    EXPECT_TRUE(is_velmar_channel(velmar_river_center_x(745.0), 745.0));
}

TEST(Terrain, WorkedHeights) {
    struct Case {
        double x, z, h;
    };
    for (const Case& c : {Case{0, -3000, -7.1724}, Case{0, -200, -7.1204}, Case{0, 0, -0.0263}, Case{0, 30, 1.8282},
                          Case{0, 400, 50.7609}, Case{1200, -800, 40.0768}}) {
        EXPECT_NEAR(terrain_height(c.x, c.z), c.h, 1e-4) << c.x << ", " << c.z;
        EXPECT_EXACT(terrain_height_scalar(c.x, c.z), terrain_height(c.x, c.z));
    }
}

// The field is one continuous height: across the waterline (s = 0) it
// changes by no more than its slope allows, the river mouth included.
TEST(Terrain, ContinuousAcrossTheWaterline) {
    for (double x : {-300.0, 0.0, 505.0, 520.0, 535.0}) {
        const double z0 = shoreline_z(x);  // s = s_beach = 0 here (far from the opposite shore)
        const double step = terrain_height(x, z0 + 1e-7) - terrain_height(x, z0 - 1e-7);
        EXPECT_NEAR(step, 0.0, 1e-4) << x;
    }
}

TEST(Terrain, LandTest) {
    EXPECT_FALSE(is_over_land(0, 0));
    EXPECT_TRUE(is_over_land(0, 30));
    EXPECT_FALSE(is_over_land(0, -500));
    EXPECT_TRUE(is_over_land(1200, -800));  // behind the opposite shore
    EXPECT_FALSE(is_over_land(1200, -2500));  // beyond the arm's tip: open lake
    // The river's middle is water from 12 m inland of the beach waterline to Z = 690.
    for (double z = 20; z < 690; z += 23.0) {
        const double x = velmar_river_center_x(z);
        if (z - shoreline_z(x) <= 12.0) continue;
        EXPECT_FALSE(is_over_land(x, z)) << z;
        EXPECT_LT(terrain_height(x, z), WATER_LEVEL) << z;
    }
    // The lake bed lies below the water everywhere out in front of the beach.
    for (double x = -600; x <= 300; x += 50)
        for (double z = -2500; z <= -5; z += 97) EXPECT_LT(terrain_height(x, z), 0.0) << x << ", " << z;
}

TEST(Terrain, ArrayFormMatchesPoints) {
    Grid X(3, 4), Z(3, 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            X(r, c) = -100.0 + 70.0 * c;
            Z(r, c) = 50.0 - 40.0 * r;
        }
    const Grid Y = terrain_height(X, Z);
    ASSERT_EQ(Y.rows(), 3);
    ASSERT_EQ(Y.cols(), 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EXACT(Y(r, c), terrain_height_scalar(X(r, c), Z(r, c)));
    EXPECT_THROW(terrain_height(X, Grid(2, 4)), InvalidValue);
}

TEST(TerrainGrid, PiecewiseAxis) {
    const Eigen::VectorXd a = piecewise_axis({{0, 10, 3}, {10, 20, 3}});
    EXPECT_EXACT(std::vector<double>(a.begin(), a.end()), (std::vector<double>{0, 5, 10, 15, 20}));
    const Eigen::VectorXd b = piecewise_axis({{9000, 3000, 4}});
    EXPECT_EXACT(std::vector<double>(b.begin(), b.end()), (std::vector<double>{9000, 7000, 5000, 3000}));
    const Eigen::VectorXd c = piecewise_axis({{0, 10, 3}, {12, 20, 3}});
    EXPECT_EXACT(std::vector<double>(c.begin(), c.end()), (std::vector<double>{0, 5, 10, 16, 20}));
}

TEST(TerrainGrid, Axes) {
    const Eigen::VectorXd xs = terrain_x_axis(), zs = terrain_z_axis();
    ASSERT_EQ(xs.size(), 182);
    ASSERT_EQ(zs.size(), 183);
    EXPECT_EXACT(xs[0], -6000.0);
    EXPECT_EXACT(xs[181], 6000.0);
    EXPECT_EXACT(zs[0], 9000.0);
    EXPECT_EXACT(zs[182], -3400.0);
    for (int i = 1; i < 182; ++i) EXPECT_LT(xs[i - 1], xs[i]);
    for (int i = 1; i < 183; ++i) EXPECT_GT(zs[i - 1], zs[i]);
    // Fine spacing over the river's course and around the launch area.
    for (int i = 1; i < 182; ++i) {
        if (xs[i] > 480 && xs[i] <= 790) {
            EXPECT_LE(xs[i] - xs[i - 1], 9.4 + 1e-9);
        }
    }
    for (int i = 1; i < 183; ++i) {
        if (zs[i - 1] > -12 && zs[i - 1] <= 740) {
            EXPECT_LE(zs[i - 1] - zs[i], 14.2 + 1e-9);
        }
    }
}

TEST(TerrainGrid, UnevenGradientIsExactOnQuadratics) {
    // Three-point differences on uneven spacing are exact for quadratics
    // inside; the ends are one-sided.
    Eigen::VectorXd zc(5), xc(4);
    zc << 10.0, 7.0, 2.5, 0.0, -6.0;  // falling, uneven
    xc << -3.0, -1.0, 2.0, 7.0;
    Grid f(5, 4);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) f(r, c) = 2.0 * zc[r] * zc[r] - 3.0 * zc[r] + 0.5 * xc[c] * xc[c] + xc[c];
    const Grid dz = uneven_gradient(f, zc, 0), dx = uneven_gradient(f, xc, 1);
    for (int c = 0; c < 4; ++c) {
        for (int r = 1; r < 4; ++r) EXPECT_NEAR(dz(r, c), 4.0 * zc[r] - 3.0, 1e-12);
        EXPECT_NEAR(dz(0, c), (f(1, c) - f(0, c)) / (zc[1] - zc[0]), 1e-12);
        EXPECT_NEAR(dz(4, c), (f(4, c) - f(3, c)) / (zc[4] - zc[3]), 1e-12);
    }
    for (int r = 0; r < 5; ++r)
        for (int c = 1; c < 3; ++c) EXPECT_NEAR(dx(r, c), xc[c] + 1.0, 1e-12);
}

TEST(TerrainColours, WorkedValues) {
    struct Case {
        double x, z;
        Vec3 expected;
    };
    for (const Case& c : {Case{0, 0, Vec3(0.3958, 0.3299, 0.2473)}, Case{0, 30, Vec3(0.7827, 0.6746, 0.4727)},
                          Case{0, -50, Vec3(0.1334, 0.1289, 0.1111)}}) {
        const double h = terrain_height(c.x, c.z);
        const Vec3 col = terrain_color(h, 0.0, std::hypot(c.x, c.z), c.x, c.z);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(col[i], c.expected[i], 1e-4) << c.z;
    }
}

TEST(TerrainColours, HazeRims) {
    // Far land and deep far water turn into the haze colours.
    EXPECT_TRUE(terrain_color(5.0, 0.0, 8000.0, 8000.0, 0.0).isApprox(HORIZON_COLOR, 1e-12));
    EXPECT_TRUE(terrain_color(-3.0, 0.0, 3000.0, 0.0, -3000.0).isApprox(HORIZON_COLOR, 1e-12));
    EXPECT_TRUE(terrain_color(2.0, 0.0, 3500.0, 3500.0, 0.0).isApprox(LAND_HAZE_COLOR, 1e-12));
}

class TerrainPart : public ::testing::Test {
protected:
    static void SetUpTestSuite() { part_ = new Part(build_terrain(SceneConfig())); }
    static void TearDownTestSuite() {
        delete part_;
        part_ = nullptr;
    }
    static Part* part_;
};
Part* TerrainPart::part_ = nullptr;

TEST_F(TerrainPart, GridShapeAndLabel) {
    const Part& p = *part_;
    EXPECT_EQ(p.name, "terrain");
    EXPECT_EQ(p.label, "湖岸地形 (湖底・砂浜・草地)");
    EXPECT_EQ(p.n_verts(), 33306u);
    EXPECT_EQ(p.n_tris(), 2u * 182 * 181);
    EXPECT_TRUE(testing::indices_in_range(p));
    // Vertex r * 182 + c is grid point (X column c, Z row r); heights from the field.
    const Eigen::VectorXd xs = terrain_x_axis(), zs = terrain_z_axis();
    for (int r : {0, 57, 100, 182})
        for (int c : {0, 90, 181}) {
            const Vec3 v = testing::vertex(p.verts, static_cast<std::uint32_t>(r * 182 + c));
            EXPECT_FLOAT_EQ(static_cast<float>(v.x()), static_cast<float>(xs[c]));
            EXPECT_FLOAT_EQ(static_cast<float>(v.z()), static_cast<float>(zs[r]));
            EXPECT_FLOAT_EQ(static_cast<float>(v.y()), static_cast<float>(terrain_height(xs[c], zs[r])));
        }
}

TEST_F(TerrainPart, NormalsAreUnitAndFaceUp) {
    const Part& p = *part_;
    for (std::uint32_t i = 0; i < p.n_verts(); ++i) {
        const Vec3 n = testing::vertex(p.norms, i);
        ASSERT_NEAR(n.norm(), 1.0, 1e-6);
        ASSERT_GT(n.y(), 0.0);
    }
    // Rows run toward -Z, so by their corner order the triangles face down
    // (the vertex normals point up; the viewport lights both sides).
    for (std::size_t t = 0; t < p.n_tris(); ++t) {
        const Vec3 a = testing::vertex(p.verts, p.indices[3 * t]), b = testing::vertex(p.verts, p.indices[3 * t + 1]),
                   c = testing::vertex(p.verts, p.indices[3 * t + 2]);
        ASSERT_LT((b - a).cross(c - a).y(), 0.0) << t;
    }
}

TEST_F(TerrainPart, RimsAreHazed) {
    const Part& p = *part_;
    for (std::uint32_t c = 0; c < 182; ++c) {
        for (std::uint32_t r : {0u, 182u}) {
            const Vec3 col = testing::vertex(p.cols, r * 182 + c);
            EXPECT_NEAR((col - HORIZON_COLOR).norm(), 0.0, 1e-6) << r << "," << c;
        }
    }
}

TEST_F(TerrainPart, SameForEveryConfiguration) {
    SceneConfig other;
    other.apply_platform_style("merivon2");
    other.apply_layout("full");
    EXPECT_EQ(build_terrain(other), *part_);
}

}  // namespace
}  // namespace halvane::lake_scene
