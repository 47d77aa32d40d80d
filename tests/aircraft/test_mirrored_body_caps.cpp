// The end caps of a ring loft whose end rings are their own mirror images
// across the plane X = 0 (a U or a keel across a body's plane of symmetry,
// that no point sees whole) are their own mirror images too, each triangle's
// last corner, the one a panel of a triangle repeats, mirrored last; rings
// of an odd count too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "support/mesh_checks.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft;
using Eigen::Vector3d;

namespace {

using halvane::testing::xy_points;

// How many of the caps' triangles have no mirror image among them: the image
// of (a, b, c) across X = 0, wound the same way round, is (b', a', c').
int unmirrored_triangles(const Mesh& m) {
    auto at = [&](int i) { return Vector3d(m.vertices.row(i).transpose()); };
    auto image = [](Vector3d p) { return p.x() = -p.x(), p; };
    int unmatched = 0;
    for (const Tri& t : m.tris) {
        const std::array<Vector3d, 3> want{image(at(t[1])), image(at(t[0])), image(at(t[2]))};
        const bool found = std::any_of(m.tris.begin(), m.tris.end(), [&](const Tri& u) {
            for (int k = 0; k < 3; ++k) {
                if ((at(u[static_cast<size_t>(k)]) - want[static_cast<size_t>(k)]).norm() > 1e-12) return false;
            }
            return true;
        });
        if (!found) ++unmatched;
    }
    return unmatched;
}

TEST(MirroredBodyCaps, AMirrorSymmetricEndRingHasAMirrorSymmetricCap) {
    struct Case {
        const char* name;
        Eigen::MatrixX2d ring;
    };
    const std::vector<Case> cases{
        // Two ring points on the plane (the bottom's middle, the notch's).
        {"U through points", xy_points({{0.0, -0.1}, {0.12, -0.1}, {0.12, 0.1}, {0.08, 0.1}, {0.08, -0.06}, {0.0, -0.06},
                                     {-0.08, -0.06}, {-0.08, 0.1}, {-0.12, 0.1}, {-0.12, -0.1}})},
        // The plane crossing two edges.
        {"U across edges", xy_points({{0.02, -0.1}, {0.12, -0.1}, {0.12, 0.1}, {0.08, 0.1}, {0.08, -0.06}, {0.02, -0.06},
                                   {-0.02, -0.06}, {-0.08, -0.06}, {-0.08, 0.1}, {-0.12, 0.1}, {-0.12, -0.1},
                                   {-0.02, -0.1}})},
        {"T keel", xy_points({{0.0, -0.2}, {0.02, -0.2}, {0.02, 0.0}, {0.15, 0.0}, {0.15, 0.05}, {0.0, 0.05},
                           {-0.15, 0.05}, {-0.15, 0.0}, {-0.02, 0.0}, {-0.02, -0.2}})},
        {"W", xy_points({{0.0, 0.0}, {0.05, -0.1}, {0.15, 0.1}, {0.1, 0.1}, {0.05, 0.0}, {0.0, 0.1}, {-0.05, 0.0},
                      {-0.1, 0.1}, {-0.15, 0.1}, {-0.05, -0.1}})},
        // Odd counts: one ring point on the plane, one edge across it.
        {"U of 9, its bottom's middle on the plane", xy_points({{0.0, -0.1}, {0.12, -0.1}, {0.12, 0.1}, {0.08, 0.1},
                                                               {0.08, -0.06}, {-0.08, -0.06}, {-0.08, 0.1},
                                                               {-0.12, 0.1}, {-0.12, -0.1}})},
        {"U of 11, its notch's middle on the plane",
         xy_points({{0.05, -0.1}, {0.12, -0.1}, {0.12, 0.1}, {0.08, 0.1}, {0.08, -0.06}, {0.0, -0.06}, {-0.08, -0.06},
                    {-0.08, 0.1}, {-0.12, 0.1}, {-0.12, -0.1}, {-0.05, -0.1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m = loft_rings({0.0, 0.4, 1.0}, {c.ring, 0.8 * c.ring, 0.5 * c.ring});
        orient_outward(m);
        ASSERT_TRUE(halvane::testing::closed_and_consistent(m));
        EXPECT_GT(halvane::testing::enclosed_volume(m), 0.0);
        const int n = static_cast<int>(c.ring.rows());
        ASSERT_EQ(m.tris.size(), static_cast<size_t>(2 * n));
        EXPECT_EQ(unmirrored_triangles(m), 0);
        for (const int centre : {3 * n, 3 * n + 1}) EXPECT_NEAR(m.vertices(centre, 0), 0.0, 1e-12);
    }
}

}  // namespace
