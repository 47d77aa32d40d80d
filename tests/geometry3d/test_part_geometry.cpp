// What the views derive from part meshes: vertex normals, part bounds and the
// model's centre and size.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry3d/part_geometry.h"

namespace halvane {
namespace {

TEST(PartGeometry, VertexNormalsFollowTheFaceOrderWithoutAreaWeighting) {
    MeshVertices square(4, 3);
    square << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0;
    const MeshVertices n = compute_vertex_normals(square, {{0, 1, 2, 3}}, {});
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(n.row(i).isApprox(Eigen::RowVector3d(0, 0, 1))) << i;

    // One big face along +z and one small one along +x share vertex 0; a
    // fifth vertex is in no face.
    MeshVertices v(5, 3);
    v << 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0.1, 0, 9, 9;
    const MeshVertices m = compute_vertex_normals(v, {}, {{0, 1, 2}, {0, 2, 3}});
    EXPECT_NEAR(m(0, 0), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(m(0, 1), 0.0, 1e-12);
    EXPECT_NEAR(m(0, 2), std::sqrt(0.5), 1e-12);
    EXPECT_TRUE(m.row(4).isZero());

    // A quad whose first three corners are collinear counts as (0, 0, 1).
    MeshVertices line(4, 3);
    line << 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 5;
    const MeshVertices k = compute_vertex_normals(line, {{0, 1, 2, 3}}, {});
    EXPECT_TRUE(k.row(3).isApprox(Eigen::RowVector3d(0, 0, 1)));
}

TEST(PartGeometry, FacesWithoutADirectionLeaveTheVertexNormalsAlone) {
    // Vertex 0 lies in one real face along -z and, as a closed loop's seam
    // does, in faces with a repeated or collinear corner; a small face keeps
    // its own direction however small its area.
    struct Case {
        const char* what;
        double scale;
        std::vector<Quad> quads;
        std::vector<Tri> tris;
    };
    MeshVertices v(5, 3);
    v << 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0, 0, 0, 1;
    const Case cases[] = {
        {"zero-width quad", 1.0, {{0, 0, 4, 4}}, {{0, 1, 2}}},
        {"repeated corner", 1.0, {}, {{0, 1, 2}, {0, 0, 4}, {4, 0, 0}}},
        {"collinear corners", 1.0, {{0, 2, 3, 4}}, {{0, 1, 2}}},
        {"a micrometre part", 1e-6, {}, {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        const MeshVertices n = compute_vertex_normals(v * c.scale, c.quads, c.tris);
        EXPECT_TRUE(n.row(0).isApprox(Eigen::RowVector3d(0, 0, -1))) << c.what << ": " << n.row(0);
    }
}

TEST(PartGeometry, BoundsCentreAndRadiusOfTheParts) {
    PartMeshMap parts;
    PartMesh a;
    a.vertices.resize(2, 3);
    a.vertices << -1, 0, 0, 1, 2, 0;
    PartMesh b;
    b.vertices.resize(1, 3);
    b.vertices << 0, 0, 4;
    PartMesh empty;
    parts.insert_or_assign("a", a);
    parts.insert_or_assign("empty", empty);
    parts.insert_or_assign("b", b);
    const PreparedGeometry g = prepare_part_geometry(parts);
    EXPECT_TRUE(g.center.isApprox(Eigen::Vector3d(0, 1, 2)));
    EXPECT_DOUBLE_EQ(g.model_radius, std::sqrt(4.0 + 4.0 + 16.0) / 2.0);
    EXPECT_TRUE(g.part_bounds.at("a").min.isApprox(Eigen::Vector3d(-1, 0, 0)));
    EXPECT_TRUE(g.part_bounds.at("a").max.isApprox(Eigen::Vector3d(1, 2, 0)));
    EXPECT_TRUE(g.part_bounds.at("empty").max.isZero());
    EXPECT_EQ(g.normals.at("b").rows(), 1);

    const PreparedGeometry none = prepare_part_geometry(PartMeshMap{});
    EXPECT_TRUE(none.center.isZero());
    EXPECT_EXACT(none.model_radius, 1.0);
}

}  // namespace
}  // namespace halvane
