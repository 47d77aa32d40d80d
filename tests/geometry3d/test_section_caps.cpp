// The end cap of a lofted surface whose section ring is not laid out as an
// upper and a lower surface on the same chord stations (an odd point count):
// it covers the ring once, every triangle facing the ring's way.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry3d/part_geometry.h"

using namespace halvane;

namespace {

// A ring in the plane z = 0 from (x, y) pairs.
Mesh ring_mesh(const std::vector<Eigen::Vector2d>& ring) {
    Mesh m;
    const int n = static_cast<int>(ring.size());
    m.vertices = MeshVertices::Zero(n + 1, 3);
    for (int i = 0; i < n; ++i) m.vertices.row(i) << ring[static_cast<size_t>(i)].x(), ring[static_cast<size_t>(i)].y(), 0.0;
    return m;
}

double shoelace(const std::vector<Eigen::Vector2d>& ring) {
    double twice = 0.0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const Eigen::Vector2d& a = ring[k];
        const Eigen::Vector2d& b = ring[(k + 1) % ring.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return 0.5 * twice;
}

// A thin arc bent round a circle of radius 1 over 120°: the upper (outer)
// side from one end to the other at `upper` points, the lower (inner) side
// back at `lower` points; its mean lies off the section.
std::vector<Eigen::Vector2d> bent_section(int upper, int lower) {
    std::vector<Eigen::Vector2d> ring;
    const double from = std::numbers::pi / 6.0, span = 2.0 * std::numbers::pi / 3.0;
    for (int k = 0; k < upper; ++k) {
        const double a = from + span * double(k) / (upper - 1);
        ring.emplace_back(1.03 * std::cos(a), 1.03 * std::sin(a));
    }
    for (int k = 0; k < lower; ++k) {
        const double a = from + span * (1.0 - (0.5 + k) / lower);
        ring.emplace_back(0.97 * std::cos(a), 0.97 * std::sin(a));
    }
    return ring;
}

TEST(SectionCaps, ARingOfAnOddCountIsCoveredOnceFacingItsWay) {
    struct Case {
        std::string name;
        std::vector<Eigen::Vector2d> ring;
    };
    const std::vector<Case> cases{
        {"bent 9 + 8", bent_section(9, 8)},
        {"bent 12 + 11", bent_section(12, 11)},
        {"C of 9", {{0, 0}, {0.2, 0}, {0.2, 0.03}, {0.03, 0.03}, {0.03, 0.1}, {0.03, 0.17}, {0.2, 0.17}, {0.2, 0.2},
                    {0, 0.2}}},
    };
    for (const Case& c : cases) {
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(c.name + (flip ? ", flipped" : ""));
            const double area = shoelace(c.ring);
            ASSERT_GT(area, 0.0);
            const int n = static_cast<int>(c.ring.size());
            ASSERT_NE(n % 2, 0);
            Mesh m = ring_mesh(c.ring);
            cap_end_section(m, 0, n, n, flip);
            ASSERT_EQ(m.tris.size(), static_cast<size_t>(n));
            double covered = 0.0, net = 0.0;
            int against = 0;
            for (const Tri& t : m.tris) {
                const Eigen::Vector3d a = m.vertices.row(t[0]).transpose();
                const Eigen::Vector3d b = m.vertices.row(t[1]).transpose();
                const Eigen::Vector3d d = m.vertices.row(t[2]).transpose();
                const double along = 0.5 * (b - a).cross(d - a).z() * (flip ? -1.0 : 1.0);
                if (!(along > 0.0)) ++against;
                covered += std::fabs(along);
                net += along;
            }
            EXPECT_EQ(against, 0);
            EXPECT_NEAR(covered, area, 1e-9 * area);
            EXPECT_NEAR(net, area, 1e-9 * area);
            EXPECT_NEAR(m.vertices(n, 2), 0.0, 1e-12);
        }
    }
}

}  // namespace
