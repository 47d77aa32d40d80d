#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "flight/scene_checks.h"
#include "flight/scene_mesh.h"
#include "support/scene_mesh_access.h"

namespace halvane::lake_scene {
namespace {

using testing::closed_surface;
using testing::flux_sum;
using testing::indices_in_range;
using testing::normals_follow_winding;
using testing::part_of;

const Vec3 kGrey(0.5, 0.5, 0.5);

TEST(Mesh, FlatFaces) {
    EXPECT_EXACT(MeshTestAccess::face_normal({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), Vec3(0, 1, 0));  // collinear
    EXPECT_EXACT(MeshTestAccess::face_normal({1, 1, 1}, {1, 1, 1}, {1, 1, 1}), Vec3(0, 1, 0));  // coincident

    Mesh m;
    m.add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 5}, kGrey);  // not planar
    ASSERT_EQ(m.tris.size(), 2u);
    for (const Vec3f& n : m.norms) EXPECT_EXACT(n, (Vec3f{0, 0, 1}));
    EXPECT_EQ(m.tris[0], (Tri{0, 1, 2}));
    EXPECT_EQ(m.tris[1], (Tri{0, 2, 3}));

    Mesh poly;
    poly.add_polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}, {-0.5, 0, -0.5}}, kGrey);
    EXPECT_EQ(poly.vertex_count(), 5u);
    EXPECT_EQ(poly.triangle_count(), 3u);
    EXPECT_EQ(poly.tris[2], (Tri{0, 3, 4}));
    EXPECT_THROW(poly.add_polygon({{0, 0, 0}, {1, 0, 0}}, kGrey), InvalidValue);

    Mesh t;
    t.add_tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, kGrey, Vec3(0, -1, 0));
    EXPECT_EXACT(t.norms[0], (Vec3f{0, -1, 0}));
}

TEST(Mesh, BoxIsClosedWithOutwardFaces) {
    Mesh m;
    const Vec3 top(1, 0, 0);
    m.add_box({1.0, 2.0, -3.0}, {2.0, 0.5, 4.0}, kGrey, top);
    ASSERT_EQ(m.vertex_count(), 24u);
    ASSERT_EQ(m.triangle_count(), 12u);
    const Vec3f expected[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EXACT(m.norms[static_cast<size_t>(4 * f)], expected[f]) << f;
        const Vec3f col = m.cols[static_cast<size_t>(4 * f)];
        EXPECT_EXACT(col[0], f == 0 ? 1.0f : 0.5f) << f;
    }
    const Part p = part_of(m);
    EXPECT_TRUE(closed_surface(p));
    EXPECT_TRUE(normals_follow_winding(p));
    EXPECT_NEAR(flux_sum(p), 3.0 * (2.0 * 0.5 * 4.0), 1e-5);
}

// Beams are closed and face outward: the flux is three times the volume,
// whatever their direction.
TEST(Mesh, BeamIsClosedAndFacesOutward) {
    struct Case {
        Vec3 p0, p1;
        double w, h;
    };
    for (const Case& c : {Case{{0, 0, 0}, {2, 0, 0}, 0.2, 0.4}, Case{{1, 0, 1}, {1, 5, 1}, 0.16, 0.16},
                          Case{{1, 5, 1}, {1, 0, 1}, 0.1, 0.3}, Case{{-2, 1, 3}, {4, 3.5, -1}, 0.07, 0.05},
                          Case{{0, 0, 0}, {0.05, 0.95, 0.0}, 0.1, 0.1}}) {
        Mesh m;
        m.add_beam(c.p0, c.p1, c.w, c.h, kGrey);
        ASSERT_EQ(m.vertex_count(), 24u);
        ASSERT_EQ(m.triangle_count(), 12u);
        const Part p = part_of(m);
        EXPECT_TRUE(closed_surface(p));
        EXPECT_TRUE(normals_follow_winding(p));
        const double V = c.w * c.h * (c.p1 - c.p0).norm();
        EXPECT_NEAR(flux_sum(p), 3.0 * V, 1e-5 * std::max(1.0, std::abs(V)));
    }
}

TEST(Mesh, BeamAxes) {
    Mesh m;
    m.add_beam({0, 0, 0}, {2, 0, 0}, 0.2, 0.4, kGrey);
    float zmin = 1e9f, zmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
    for (const Vec3f& v : m.verts) {
        zmin = std::min(zmin, v[2]);
        zmax = std::max(zmax, v[2]);
        ymin = std::min(ymin, v[1]);
        ymax = std::max(ymax, v[1]);
    }
    EXPECT_FLOAT_EQ(zmin, -0.1f);
    EXPECT_FLOAT_EQ(zmax, 0.1f);
    EXPECT_FLOAT_EQ(ymin, -0.2f);
    EXPECT_FLOAT_EQ(ymax, 0.2f);

    // From |d_y| = 0.95 on the reference is X, which flips the width axis
    // from +Z to -Z for a beam leaning in the XY plane.
    for (double dy : {0.9499, 0.9501}) {
        Mesh steep;
        steep.add_beam({0, 0, 0}, {std::sqrt(1 - dy * dy), dy, 0}, 0.2, 0.2, kGrey);
        EXPECT_NEAR(steep.verts[0][2], dy < 0.95 ? -0.1 : 0.1, 1e-6) << dy;
    }

    Mesh none;
    none.add_beam({1, 1, 1}, {1, 1, 1 + 1e-10}, 0.2, 0.2, kGrey);
    EXPECT_EQ(none.vertex_count(), 0u);
}

TEST(Mesh, ConeAndCylinder) {
    for (int sides : {3, 8, 12}) {
        Mesh cone;
        cone.add_cone({1, 0, 2}, 0.5, 2.0, kGrey, sides);
        EXPECT_EQ(cone.vertex_count(), static_cast<size_t>(4 * sides));
        EXPECT_EQ(cone.triangle_count(), static_cast<size_t>(2 * sides - 2));
        EXPECT_EXACT(cone.norms.back(), (Vec3f{0, -1, 0}));  // the base faces down, out of the cone
        EXPECT_FLOAT_EQ(cone.cols.back()[0], 0.3f);
        const Part pc = part_of(cone);
        EXPECT_TRUE(closed_surface(pc));
        // Base at y = 0 adds nothing to the flux, so shift is not needed; the
        // polyhedral cone's volume is (1/3) * polygon area * height.
        const double area = 0.5 * sides * 0.25 * std::sin(2 * std::numbers::pi / sides);
        EXPECT_NEAR(flux_sum(pc), 3.0 * area * 2.0 / 3.0, 1e-5);

        Mesh cyl;
        cyl.add_cylinder({0, 0, 0}, 0.5, 2.0, kGrey, sides);
        EXPECT_EQ(cyl.vertex_count(), static_cast<size_t>(5 * sides));
        EXPECT_EQ(cyl.triangle_count(), static_cast<size_t>(3 * sides - 2));
        EXPECT_EXACT(cyl.norms.back(), (Vec3f{0, 1, 0}));  // the top cap faces up
        // Open at the bottom only: closing it with the missing base polygon
        // (which lies at y = 0 and so adds no flux) gives a closed solid.
        Mesh closed = cyl;
        std::vector<Vec3> base;
        for (int k = 0; k < sides; ++k) {
            const double a = 2.0 * std::numbers::pi * k / sides;
            base.emplace_back(0.5 * std::cos(a), 0.0, 0.5 * std::sin(a));
        }
        closed.add_polygon(base, kGrey);
        const Part pcyl = part_of(closed);
        EXPECT_FALSE(closed_surface(part_of(cyl)));
        EXPECT_TRUE(closed_surface(pcyl));
        EXPECT_NEAR(flux_sum(part_of(cyl)), 3.0 * area * 2.0, 1e-5);
    }
    Mesh bad;
    EXPECT_THROW(bad.add_cone({0, 0, 0}, 1, 1, kGrey, 2), InvalidValue);
    EXPECT_THROW(bad.add_cylinder({0, 0, 0}, 1, 1, kGrey, 2), InvalidValue);
}

TEST(Mesh, GridAndIndexed) {
    const int H = 3, W = 4;
    std::vector<Vec3> P, N, C;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            P.emplace_back(j, 0.1 * i * j, i);  // rows toward +Z, columns toward +X
            N.emplace_back(0, 1, 0);
            C.emplace_back(0.1 * i, 0.2, 0.3);
        }
    Mesh m;
    m.add_box({0, 0, 0}, {1, 1, 1}, kGrey);
    m.add_grid(H, W, P, N, C);
    EXPECT_EQ(m.vertex_count(), 24u + 12u);
    EXPECT_EQ(m.triangle_count(), 12u + 2u * 2 * 3);
    EXPECT_EQ(m.tris[12], (Tri{24, 28, 29}));  // first triangle of the first cell
    EXPECT_EQ(m.tris[12 + 6], (Tri{24, 29, 25}));  // second triangles follow all first ones
    for (size_t t = 12; t < m.tris.size(); ++t) {
        const auto& tri = m.tris[t];
        const Vec3 a(m.verts[tri[0]][0], m.verts[tri[0]][1], m.verts[tri[0]][2]);
        const Vec3 b(m.verts[tri[1]][0], m.verts[tri[1]][1], m.verts[tri[1]][2]);
        const Vec3 c(m.verts[tri[2]][0], m.verts[tri[2]][1], m.verts[tri[2]][2]);
        EXPECT_GT((b - a).cross(c - a).y(), 0.0);  // facing up
    }
    Mesh line;
    line.add_grid(1, 5, {5, Vec3(0, 0, 0)}, {5, Vec3(0, 1, 0)}, {5, kGrey});
    EXPECT_EQ(line.triangle_count(), 0u);
    EXPECT_THROW(line.add_grid(2, 2, P, N, C), InvalidValue);

    Mesh ix;
    ix.add_box({0, 0, 0}, {1, 1, 1}, kGrey);
    ix.add_indexed({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}}, {5, Vec3(0, 0, 1)}, kGrey,
                   {{0, 1, 2, 3}}, {{3, 2, 4}});
    EXPECT_EQ(ix.triangle_count(), 12u + 3u);
    EXPECT_EQ(ix.tris[12], (Tri{24, 25, 26}));
    EXPECT_EQ(ix.tris[13], (Tri{24, 26, 27}));
    EXPECT_EQ(ix.tris[14], (Tri{27, 26, 28}));
    const size_t before = ix.vertex_count();
    EXPECT_THROW(ix.add_indexed({{0, 0, 0}}, {{0, 1, 0}}, kGrey, {}, {{0, 0, 1}}), InvalidValue);
    EXPECT_EQ(ix.vertex_count(), before);
}

TEST(Mesh, Instancing) {
    Mesh src;
    src.add_tri({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Vec3(0.8, 0.6, 0.2));
    Mesh m;
    m.add_box({0, 0, 0}, {1, 1, 1}, kGrey);
    MeshPlacement yaw;
    yaw.yaw_deg = 90.0;
    m.add_mesh(src, yaw);
    EXPECT_NEAR(m.verts[24][0], 0.0, 1e-7);
    EXPECT_NEAR(m.verts[24][2], -1.0, 1e-7);  // +X turns toward -Z
    EXPECT_EQ(m.tris.back(), (Tri{24, 25, 26}));

    MeshPlacement moved;
    moved.translate = Vec3(10, 20, 30);
    moved.scale = 2.0;
    moved.color_scale = Vec3(2.0, 1.0, 0.5);
    Mesh m2;
    m2.add_mesh(src, moved);
    EXPECT_EXACT(m2.verts[0], (Vec3f{12, 20, 30}));
    EXPECT_EXACT(m2.cols[0][0], 1.0f);  // clamped
    EXPECT_FLOAT_EQ(m2.cols[0][2], 0.1f);
    // Normals are turned only, neither scaled nor renormalised.
    EXPECT_EXACT(m2.norms[0], src.norms[0]);

    MeshPlacement hazy;
    hazy.haze = 1.5;
    Mesh m3;
    m3.add_mesh(src, hazy);
    for (const Vec3f& c : m3.cols)
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c[static_cast<size_t>(i)], static_cast<float>(HORIZON_COLOR[i]));

    Mesh self;
    self.add_tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, kGrey);
    self.add_mesh(self);
    EXPECT_EQ(self.vertex_count(), 6u);
    EXPECT_EQ(self.tris[1], (Tri{3, 4, 5}));
    EXPECT_THROW(m.add_mesh(Mesh()), InvalidValue);
}

TEST(Part, ArraysAndSnapshot) {
    const Part empty("nothing", Mesh());
    EXPECT_EQ(empty.label, "nothing");
    EXPECT_EQ(empty.n_tris(), 0u);
    EXPECT_TRUE(empty.verts.empty());
    EXPECT_TRUE(empty.indices.empty());
    EXPECT_TRUE(empty.visible);

    Mesh m;
    m.add_box({0, 0, 0}, {1, 2, 3}, kGrey);
    const Part p("box", m, "箱");
    EXPECT_EQ(p.label, "箱");
    EXPECT_EQ(p.verts.size(), 72u);
    EXPECT_EQ(p.indices.size(), 36u);
    EXPECT_EQ(p.indices[3], 0u);
    EXPECT_EQ(p.indices[5], 3u);
    EXPECT_TRUE(indices_in_range(p));
    m.add_box({5, 0, 0}, {1, 1, 1}, kGrey);
    EXPECT_EQ(p.n_tris(), 12u);  // later changes do not reach the part

    Mesh points;
    MeshTestAccess::push(points, {0, 0, 0}, {0, 1, 0}, kGrey);
    EXPECT_TRUE(Part("p", points).indices.empty());
}

}  // namespace
}  // namespace halvane::lake_scene
