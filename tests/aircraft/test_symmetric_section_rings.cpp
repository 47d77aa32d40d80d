// A mirror-symmetric section outline gives a mirror-symmetric body skin
// wherever its points start: an outline listed from a point on the plane of
// symmetry, or from partway along an edge, is lofted as its own mirror image
// between the default sections, whose ring points lie either side of the
// plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft;
using Eigen::Vector3d;

namespace {

using halvane::testing::xy_points;

// How many skin quads have no mirror image across X = 0 among the quads: the
// image of (a, b, c, d), wound the same way round, runs (a', d', c', b') from
// any of its corners.
int unmirrored_quads(const Mesh& m) {
    auto at = [&](int i) { return Vector3d(m.vertices.row(i).transpose()); };
    auto image = [](Vector3d p) { return p.x() = -p.x(), p; };
    const double tol = 1e-12 * std::max(1.0, m.vertices.cwiseAbs().maxCoeff());
    int unmatched = 0;
    for (const Quad& q : m.quads) {
        const std::array<Vector3d, 4> want{image(at(q[0])), image(at(q[3])), image(at(q[2])), image(at(q[1]))};
        const bool found = std::any_of(m.quads.begin(), m.quads.end(), [&](const Quad& u) {
            for (int shift = 0; shift < 4; ++shift) {
                bool same = true;
                for (int k = 0; k < 4 && same; ++k)
                    same = (at(u[static_cast<size_t>((k + shift) % 4)]) - want[static_cast<size_t>(k)]).norm() <= tol;
                if (same) return true;
            }
            return false;
        });
        if (!found) ++unmatched;
    }
    return unmatched;
}

// A regular-ish octagon (exact decimal corners) listed counter-clockwise from
// its top corner, on the plane of symmetry.
Eigen::MatrixX2d octagon_from_top() {
    return xy_points({{0.0, 0.04}, {-0.028, 0.028}, {-0.04, 0.0}, {-0.028, -0.028}, {0.0, -0.04}, {0.028, -0.028},
                   {0.04, 0.0}, {0.028, 0.028}, {0.0, 0.04}});
}

// The same octagon listed clockwise from a point 0.3 of the way along its
// upper right edge (neither on the plane nor half a ring step off it).
Eigen::MatrixX2d octagon_from_edge() {
    const double px = 0.028 * 0.7, py = 0.028 + 0.3 * 0.012;
    return xy_points({{px, py}, {0.028, 0.028}, {0.04, 0.0}, {0.028, -0.028}, {0.0, -0.04}, {-0.028, -0.028},
                   {-0.04, 0.0}, {-0.028, 0.028}, {0.0, 0.04}, {px, py}});
}

TEST(SymmetricSectionRings, SkinOfAMirrorSymmetricOutlineIsItsOwnMirrorImage) {
    struct Case {
        const char* name;
        Eigen::MatrixX2d outline;
        bool ends_only;  // at the first and last stations, or at every other one
    };
    const std::vector<Case> cases{
        {"default sections only", Eigen::MatrixX2d(), false},
        {"octagon from the plane, at the ends", octagon_from_top(), true},
        {"octagon from the plane, every other station", octagon_from_top(), false},
        {"octagon from an edge, every other station", octagon_from_edge(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AircraftSpec spec = glider_airframe();
        std::vector<FuselageSection> rows = seed_fuselage_stations(spec);
        ASSERT_GE(rows.size(), 3u);
        for (size_t k = 0; k < rows.size(); ++k) {
            const bool end = k == 0 || k + 1 == rows.size();
            if (c.outline.rows() > 0 && (c.ends_only ? end : k % 2 == 0)) rows[k].outline = c.outline;
        }
        spec.set_fuselage_stations(rows);
        ASSERT_EQ(spec.fuselage_stations().size(), rows.size());
        const Mesh body = build_fuselage(spec);
        ASSERT_FALSE(body.quads.empty());
        EXPECT_EQ(unmirrored_quads(body), 0) << "of " << body.quads.size();
    }
}

// The square boom, at the body's 22 points round and at the panel loft's
// finer counts, and the pod that ends in its square: each skin its own
// mirror image, each boom ring the whole square of half-side r (its corners
// on the ring; sampled from a corner, two of them were cut, 0.8 % of the
// area at 22 points).
TEST(SymmetricSectionRings, ASquareBoomIsItsOwnMirrorImageAndHoldsTheWholeSquare) {
    AircraftSpec spec = glider_airframe();
    spec.boom_shape = "square";
    const double r = spec.boom_radius_m;
    for (const int n : {22, 10, 46}) {
        SCOPED_TRACE(n);
        const Mesh boom = build_tail_boom(spec, n);
        ASSERT_EQ(boom.vertices.rows(), 6 * n + 2);
        EXPECT_EQ(unmirrored_quads(boom), 0) << "of " << boom.quads.size();
        double twice_area = 0.0;
        for (int j = 0; j < n; ++j) {
            const int i = (j + 1) % n;
            twice_area += boom.vertices(j, 0) * boom.vertices(i, 1) - boom.vertices(i, 0) * boom.vertices(j, 1);
        }
        EXPECT_NEAR(0.5 * std::fabs(twice_area), 4.0 * r * r, 1e-12 * r * r);
    }
    const Mesh pod = build_fuselage(spec);
    EXPECT_EQ(unmirrored_quads(pod), 0) << "of " << pod.quads.size();
}

}  // namespace
