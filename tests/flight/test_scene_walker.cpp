#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "flight/scene_checks.h"
#include "flight/scene_walker.h"

namespace halvane::lake_scene {
namespace {

using testing::closed_surface;
using testing::flux_sum;
using testing::indices_in_range;
using testing::part_of;
using testing::vertex;

TEST(Ellipsoid, RingsAndQuads) {
    Mesh m;
    add_ellipsoid(m, {0, 0, 0}, {1, 2, 3}, {0.5, 0.5, 0.5});
    EXPECT_EQ(m.vertex_count(), 108u);
    EXPECT_EQ(m.triangle_count(), 2u * 96);
    // Ring i, longitude step k is vertex i * slices + k; the last quad of a
    // band closes on k = 0.
    EXPECT_EQ(m.tris[2 * 11], (Tri{11, 0, 12}));
    Mesh small;
    add_ellipsoid(small, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, 5, 8);
    EXPECT_EQ(small.vertex_count(), 48u);
    EXPECT_EQ(small.triangle_count(), 2u * 40);
}

// A closed surface whose corners run clockwise seen from outside (flux of
// minus three times the volume) while its normals point outward; the
// enclosed volume tends to 4/3 pi abc under refinement.
TEST(Ellipsoid, ClosedOutwardNormalsAndVolume) {
    const Vec3 c(0.3, 1.2, -0.4), r(0.2, 0.5, 0.3);
    const double exact = 4.0 / 3.0 * std::numbers::pi * r.x() * r.y() * r.z();
    double previous_error = 1e9;
    for (auto [stacks, slices] : {std::pair{8, 12}, std::pair{16, 24}, std::pair{32, 48}}) {
        Mesh m;
        add_ellipsoid(m, c, r, {0.5, 0.5, 0.5}, stacks, slices);
        const Part p = part_of(m);
        EXPECT_TRUE(closed_surface(p));
        for (std::uint32_t v = 0; v < p.n_verts(); ++v) {
            const Vec3 n = vertex(p.norms, v), d = vertex(p.verts, v) - c;
            ASSERT_NEAR(n.norm(), 1.0, 1e-6);
            // Outward: the gradient of the ellipsoid's equation.
            const Vec3 grad = d.cwiseQuotient(r.cwiseProduct(r)).normalized();
            ASSERT_NEAR((n - grad).norm(), 0.0, 1e-5);
        }
        // The flux with face normals of the winding: build it from positions.
        double flux = 0.0;
        for (size_t t = 0; t < p.n_tris(); ++t) {
            const Vec3 a = vertex(p.verts, p.indices[3 * t]), b = vertex(p.verts, p.indices[3 * t + 1]),
                       e = vertex(p.verts, p.indices[3 * t + 2]);
            flux += ((a + b + e) / 3.0).dot((b - a).cross(e - a)) / 2.0;
        }
        const double volume = -flux / 3.0;
        const double error = std::abs(volume - exact);
        EXPECT_LT(error, previous_error);
        EXPECT_LT(error / exact, 0.12);
        previous_error = error;
    }
    EXPECT_LT(previous_error / exact, 0.01);
}

TEST(Ellipsoid, FlatRadiusKeepsFiniteNormals) {
    Mesh m;
    add_ellipsoid(m, {0, 0, 0}, {0.2, 0.0, 0.2}, {0.5, 0.5, 0.5});
    for (const Vec3f& n : m.norms)
        for (float v : n) EXPECT_TRUE(std::isfinite(v));
}

TEST(Person, ThirteenPartsInOrder) {
    const PartMap parts = build_person();
    const std::vector<std::string> keys{"body",    "thigh_l", "shin_l",      "shoe_l",    "upper_arm_l",
                                        "forearm_l", "hand_l", "thigh_r",    "shin_r",    "shoe_r",
                                        "upper_arm_r", "forearm_r", "hand_r"};
    EXPECT_EQ(parts.keys(), keys);
    EXPECT_EQ(parts.at("body").name, "person_body");
    EXPECT_EQ(parts.at("body").label, "自分 (胴体)");
    EXPECT_EQ(parts.at("thigh_l").name, "person_thigh_l");
    EXPECT_EQ(parts.at("hand_r").label, "自分 (手)");
    for (const std::string limb : {"thigh", "shin", "shoe", "upper_arm", "forearm", "hand"}) {
        const Part& l = parts.at(limb + "_l");
        const Part& r = parts.at(limb + "_r");
        EXPECT_EXACT(l.verts, r.verts) << limb;
        EXPECT_EXACT(l.cols, r.cols) << limb;
        EXPECT_EQ(l.indices, r.indices) << limb;
    }
    for (const auto& [key, part] : parts) EXPECT_TRUE(indices_in_range(part)) << key;
}

TEST(Person, LimbsHangFromTheirJoints) {
    const PartMap parts = build_person();
    struct Case {
        const char* key;
        double length;
    };
    for (const Case& c : {Case{"thigh_l", PERSON_THIGH_LENGTH}, Case{"shin_l", PERSON_SHIN_LENGTH},
                          Case{"upper_arm_l", PERSON_UPPER_ARM_LENGTH}, Case{"forearm_l", PERSON_FOREARM_LENGTH}}) {
        const Part& p = parts.at(c.key);
        float ymin = 1e9f, ymax = -1e9f;
        for (std::uint32_t v = 0; v < p.n_verts(); ++v) {
            ymin = std::min(ymin, p.verts[3 * v + 1]);
            ymax = std::max(ymax, p.verts[3 * v + 1]);
        }
        // The leg or sleeve cylinder spans from the next joint up to this one.
        EXPECT_FLOAT_EQ(ymin, static_cast<float>(-c.length)) << c.key;
        EXPECT_LE(ymax, 0.06f) << c.key;
    }
}

TEST(Person, ShirtColoursAndPockets) {
    const PartMap parts = build_person();
    const Part& body = parts.at("body");
    auto has_colour = [&](const Vec3& c) {
        for (std::uint32_t v = 0; v < body.n_verts(); ++v)
            if ((vertex(body.cols, v) - c).norm() < 1e-6) return true;
        return false;
    };
    EXPECT_TRUE(has_colour(Vec3(0.24, 0.72, 0.69)));
    EXPECT_TRUE(has_colour(Vec3(0.1872, 0.6192, 0.5934)));
    const PartMap red = build_person(Vec3(1.0, 0.0, 0.0));
    EXPECT_EXACT(red.at("forearm_l").cols[0], 1.0f);

    // Pockets: the quads right after the three ellipsoids and two boxes.
    const std::uint32_t first = 3 * 108 + 2 * 24;
    const Vec3 left[4] = {{-0.185, 0.92, 0.153}, {-0.035, 0.92, 0.153}, {-0.035, 0.79, 0.135}, {-0.185, 0.8, 0.135}};
    const Vec3 right[4] = {{0.035, 0.92, 0.153}, {0.185, 0.92, 0.153}, {0.185, 0.79, 0.135}, {0.035, 0.8, 0.135}};
    for (std::uint32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR((vertex(body.verts, first + k) - left[k]).norm(), 0.0, 1e-6);
        EXPECT_NEAR((vertex(body.verts, first + 4 + 24 + k) - right[k]).norm(), 0.0, 1e-6);
        EXPECT_EXACT(vertex(body.norms, first + k), Vec3(0, 0, 1));
    }
}

}  // namespace
}  // namespace halvane::lake_scene
