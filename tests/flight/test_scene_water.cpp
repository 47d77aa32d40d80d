#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "common/errors.h"
#include "flight/scene_checks.h"
#include "flight/scene_water.h"

namespace halvane::lake_scene {
namespace {

using testing::vertex;

class Water : public ::testing::Test {
protected:
    static void SetUpTestSuite() { water_ = new WaterSurface(); }
    static void TearDownTestSuite() {
        delete water_;
        water_ = nullptr;
    }
    void SetUp() override {
        water_->update(0.0);
        water_->set_display_color(std::array<double, 3>{60 / 255.0, 130 / 255.0, 190 / 255.0});
    }
    static WaterSurface* water_;

    // Slope of the undamped surface by central differences of height_at.
    static std::pair<double, double> slope_at(double x, double z, double t) {
        const double h = 1e-5;
        return {(WaterSurface::height_at(x + h, z, t) - WaterSurface::height_at(x - h, z, t)) / (2 * h),
                (WaterSurface::height_at(x, z + h, t) - WaterSurface::height_at(x, z - h, t)) / (2 * h)};
    }
};
WaterSurface* Water::water_ = nullptr;

TEST_F(Water, GridAndIndices) {
    const WaterSurface& w = *water_;
    EXPECT_EQ(w.shape(), (std::array<int, 2>{123, 120}));
    EXPECT_EQ(WaterSurface::x_axis().size(), 120);
    EXPECT_EQ(WaterSurface::z_axis().size(), 123);
    EXPECT_EQ(w.vertex_count(), 14760u);
    EXPECT_EQ(w.colors().size(), 14760u * 4);
    ASSERT_EQ(w.indices().size(), 87108u);
    EXPECT_EQ(*std::max_element(w.indices().begin(), w.indices().end()), 14759u);
    EXPECT_EQ(w.indices()[0], 0u);
    EXPECT_EQ(w.indices()[1], 120u);
    EXPECT_EQ(w.indices()[2], 121u);
    // Vertex r * 120 + c is (X value c, Z value r).
    EXPECT_EXACT(w.verts()[3 * (5 * 120 + 7)], static_cast<float>(WaterSurface::x_axis()[7]));
    EXPECT_EXACT(w.verts()[3 * (5 * 120 + 7) + 2], static_cast<float>(WaterSurface::z_axis()[5]));
}

TEST_F(Water, HeightAtTheOrigin) {
    EXPECT_EXACT(WaterSurface::height_at(0, 0, 0), WATER_LEVEL);
    const double t = 1.7;
    double expected = 0.0;
    for (const Wave& wv : WaterSurface::WAVES) {
        const double k = 2 * std::numbers::pi / wv.wavelength;
        expected -= wv.amplitude * std::sin(wv.speed * k * t);
    }
    EXPECT_NEAR(WaterSurface::height_at(0, 0, t), expected, 1e-12);
}

// Normals from the per-frame arrays against the analytic surface: where the
// surface is undamped they are the normals of height_at; where it is damped
// by s they are those of s times it (the damping's own gradient left out).
TEST_F(Water, NormalsMatchTheSurfaceDerivative) {
    WaterSurface& w = *water_;
    int undamped = 0, damped = 0;
    for (double t : {0.0, 2.35, 11.0}) {
        w.update(t);
        for (size_t v = 0; v < w.vertex_count(); v += 7) {
            const double s = w.wave_scale().data()[v];
            const double x = w.X().data()[v], z = w.Z().data()[v];
            const auto [hx, hz] = slope_at(x, z, t);
            const Vec3 expected = Vec3(-s * hx, 1.0, -s * hz).normalized();
            const Vec3 n = vertex(w.norms(), v);
            ASSERT_NEAR((n - expected).norm(), 0.0, 2e-6) << v << " t=" << t;
            ASSERT_NEAR(w.verts()[3 * v + 1], s * WaterSurface::height_at(x, z, t), 2e-6);
            if (s == 1.0) ++undamped;
            else if (s > 0.0) ++damped;
        }
    }
    EXPECT_GT(undamped, 100);
    EXPECT_GT(damped, 100);
}

TEST_F(Water, DryAndFarPointsStayFlat) {
    WaterSurface& w = *water_;
    w.update(3.3);
    int dry = 0;
    for (size_t v = 0; v < w.vertex_count(); ++v) {
        if (w.wave_scale().data()[v] != 0.0) continue;
        EXPECT_EXACT(w.verts()[3 * v + 1], 0.0f);
        EXPECT_EXACT(vertex(w.norms(), v), Vec3(0, 1, 0));
        if (w.depth().data()[v] == 0.0) {
            ++dry;
            EXPECT_GE(w.colors()[4 * v + 3], 0.85f);
        }
    }
    EXPECT_GT(dry, 100);  // the land up to Z = +260 m
}

TEST_F(Water, ArraysKeepTheirStorage) {
    WaterSurface& w = *water_;
    const float* v = w.verts().data();
    const float* n = w.norms().data();
    const float* c = w.colors().data();
    w.update(5.0);
    w.set_display_color(std::array<double, 3>{0.1, 0.5, 0.2});
    EXPECT_EQ(w.verts().data(), v);
    EXPECT_EQ(w.norms().data(), n);
    EXPECT_EQ(w.colors().data(), c);
}

TEST_F(Water, DisplayColour) {
    WaterSurface& w = *water_;
    const std::vector<float> base = w.base_colors();
    w.set_display_color(std::array<double, 3>{0.0, 0.0, 0.0});
    for (size_t v = 0; v < w.vertex_count(); v += 11) {
        const double lum = base[4 * v] * 0.2126 + base[4 * v + 1] * 0.7152 + base[4 * v + 2] * 0.0722;
        const double foam = std::clamp((lum - 0.72) / 0.24, 0.0, 1.0);
        const double factor = 0.16 * (1 - 0.82 * foam) + 0.82 * foam;
        for (size_t ch = 0; ch < 3; ++ch)
            ASSERT_NEAR(w.colors()[4 * v + ch], factor * base[4 * v + ch], 1e-6);
        ASSERT_EXACT(w.colors()[4 * v + 3], base[4 * v + 3]);  // opacity kept
    }
    // Within half a step of the default: the built colours come back exactly.
    w.set_display_color(std::array<double, 3>{60.4 / 255.0, 129.6 / 255.0, 190 / 255.0});
    EXPECT_EXACT(w.colors(), base);

    // Out-of-range components are clamped, not refused.
    w.set_display_color(std::array<double, 3>{2.0, -1.0, 0.5});
    const std::vector<float> clamped = w.colors();
    w.set_display_color(std::array<double, 3>{1.0, 0.0, 0.5});
    EXPECT_EXACT(w.colors(), clamped);

    // Anything but three components fails and changes nothing.
    EXPECT_THROW(w.set_display_color(std::array<double, 4>{0.1, 0.2, 0.3, 1.0}), InvalidValue);
    EXPECT_THROW(w.set_display_color(std::array<double, 1>{0.5}), InvalidValue);
    EXPECT_EXACT(w.colors(), clamped);
    try {
        w.set_display_color(std::array<double, 2>{0.1, 0.2});
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "water display color must contain three RGB values");
    }
}

}  // namespace
}  // namespace halvane::lake_scene
