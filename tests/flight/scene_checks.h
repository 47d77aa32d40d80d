// Geometric checks of scene meshes shared by the scene tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

#include "flight/scene_mesh.h"

namespace halvane::lake_scene::testing {

using Key = std::array<float, 3>;

inline Vec3 vertex(const std::vector<float>& a, std::uint32_t i) {
    return Vec3(a[3 * i], a[3 * i + 1], a[3 * i + 2]);
}

// Triangles [first, last) of a part.
struct TriRange {
    std::size_t first = 0;
    std::size_t last = static_cast<std::size_t>(-1);
};

// Every index of the part names an existing vertex; the four arrays agree in size.
inline ::testing::AssertionResult indices_in_range(const Part& p) {
    if (p.verts.size() % 3 != 0 || p.norms.size() != p.verts.size() || p.cols.size() != p.verts.size())
        return ::testing::AssertionFailure() << p.name << ": array sizes differ";
    if (p.indices.size() % 3 != 0) return ::testing::AssertionFailure() << p.name << ": index count not 3k";
    const std::size_t n = p.n_verts();
    for (std::uint32_t i : p.indices)
        if (i >= n) return ::testing::AssertionFailure() << p.name << ": index " << i << " >= " << n;
    return ::testing::AssertionSuccess();
}

// Every edge between two positions is walked once in each direction: the
// triangles form closed, consistently wound surfaces.
inline ::testing::AssertionResult closed_surface(const Part& p, TriRange r = {}) {
    std::map<std::pair<Key, Key>, int> edges;
    const std::size_t last = std::min(r.last, p.n_tris());
    for (std::size_t t = r.first; t < last; ++t) {
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = p.indices[3 * t + e], b = p.indices[3 * t + (e + 1) % 3];
            const Key ka{p.verts[3 * a], p.verts[3 * a + 1], p.verts[3 * a + 2]};
            const Key kb{p.verts[3 * b], p.verts[3 * b + 1], p.verts[3 * b + 2]};
            if (ka == kb) continue;  // collapsed edge (a pole)
            if (ka < kb) ++edges[{ka, kb}];
            else --edges[{kb, ka}];
        }
    }
    for (const auto& [edge, balance] : edges)
        if (balance != 0)
            return ::testing::AssertionFailure()
                   << p.name << ": open edge (" << edge.first[0] << "," << edge.first[1] << "," << edge.first[2]
                   << ")-(" << edge.second[0] << "," << edge.second[1] << "," << edge.second[2] << ")";
    return ::testing::AssertionSuccess();
}

// Sum over triangles of centroid . n . area with each triangle's stored
// normal: three times the enclosed volume for a closed surface with
// outward normals, minus three times it with inward ones.
inline double flux_sum(const Part& p, TriRange r = {}) {
    double sum = 0.0;
    const std::size_t last = std::min(r.last, p.n_tris());
    for (std::size_t t = r.first; t < last; ++t) {
        const std::uint32_t i0 = p.indices[3 * t], i1 = p.indices[3 * t + 1], i2 = p.indices[3 * t + 2];
        const Vec3 a = vertex(p.verts, i0), b = vertex(p.verts, i1), c = vertex(p.verts, i2);
        const double area = 0.5 * (b - a).cross(c - a).norm();
        const Vec3 n = vertex(p.norms, i0);
        sum += ((a + b + c) / 3.0).dot(n) * area;
    }
    return sum;
}

// Each stored normal of a flat triangle is the unit normal of its corners by
// the right-hand rule (degenerate triangles are skipped).
inline ::testing::AssertionResult normals_follow_winding(const Part& p, double tol = 1e-5, TriRange r = {}) {
    for (std::size_t t = r.first; t < std::min(r.last, p.n_tris()); ++t) {
        const std::uint32_t i0 = p.indices[3 * t], i1 = p.indices[3 * t + 1], i2 = p.indices[3 * t + 2];
        const Vec3 a = vertex(p.verts, i0), b = vertex(p.verts, i1), c = vertex(p.verts, i2);
        const Vec3 cr = (b - a).cross(c - a);
        if (cr.norm() < 1e-9) continue;
        const Vec3 n = vertex(p.norms, i0);
        if ((cr.normalized() - n).norm() > tol)
            return ::testing::AssertionFailure() << p.name << ": triangle " << t << " normal does not follow winding";
    }
    return ::testing::AssertionSuccess();
}

// Vertex v of the part has exactly the colour c (as stored in single precision).
inline bool same_colour(const Part& p, std::uint32_t v, const Vec3& c) {
    for (int i = 0; i < 3; ++i)
        if (p.cols[3 * v + i] != static_cast<float>(c[i])) return false;
    return true;
}

// The number of vertices of the part that have the colour c.
inline std::size_t count_colour(const Part& p, const Vec3& c) {
    std::size_t n = 0;
    for (std::uint32_t v = 0; v < p.n_verts(); ++v)
        if (same_colour(p, v, c)) ++n;
    return n;
}

// Triangles [r.first, r.last) are boxes and beams, 12 triangles each: every
// one closed and facing out of its solid.
inline ::testing::AssertionResult closed_blocks(const Part& p, TriRange r) {
    if ((r.last - r.first) % 12 != 0) return ::testing::AssertionFailure() << p.name << ": not whole solids";
    for (std::size_t t = r.first; t < r.last; t += 12) {
        const TriRange b{t, t + 12};
        if (auto c = closed_surface(p, b); !c) return c << " (solid at triangle " << t << ")";
        if (!(flux_sum(p, b) > 0.0))
            return ::testing::AssertionFailure() << p.name << ": solid at triangle " << t << " faces inward";
    }
    return ::testing::AssertionSuccess();
}

// The towers are made of 24-vertex solids only (beams and boxes): each one
// closed, consistently wound and fully indexed.
inline void expect_solids_of_24(const Part& p) {
    ASSERT_EQ(p.n_verts() % 24, 0u);
    ASSERT_EQ(p.n_tris(), p.n_verts() / 2);
    EXPECT_TRUE(indices_in_range(p));
    // Thin faces far from the origin: float corners limit the agreement.
    EXPECT_TRUE(normals_follow_winding(p, 1e-3));
    for (size_t g = 0; g < p.n_verts() / 24; ++g) {
        const TriRange r{12 * g, 12 * g + 12};
        ASSERT_TRUE(closed_surface(p, r)) << "solid " << g;
        ASSERT_NE(flux_sum(p, r), 0.0) << "solid " << g;
    }
}

// Least and greatest corner of solid g.
inline std::pair<Vec3, Vec3> bounds_of_solid(const Part& p, size_t g) {
    Vec3 lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (std::uint32_t k = 0; k < 24; ++k) {
        lo = lo.cwiseMin(vertex(p.verts, static_cast<std::uint32_t>(24 * g) + k));
        hi = hi.cwiseMax(vertex(p.verts, static_cast<std::uint32_t>(24 * g) + k));
    }
    return {lo, hi};
}

// The two ends of the beam that is solid g (its end caps).
inline Vec3 beam_start(const Part& p, size_t g) {
    Vec3 s(0, 0, 0);
    for (std::uint32_t k = 16; k < 20; ++k) s += vertex(p.verts, static_cast<std::uint32_t>(24 * g) + k);
    return s / 4.0;
}
inline Vec3 beam_end(const Part& p, size_t g) {
    Vec3 s(0, 0, 0);
    for (std::uint32_t k = 20; k < 24; ++k) s += vertex(p.verts, static_cast<std::uint32_t>(24 * g) + k);
    return s / 4.0;
}

// Slope of the sloping merivon deck, tan 3.5 degrees.
inline const double kTan35 = std::tan(3.5 * std::numbers::pi / 180.0);

inline Part part_of(const Mesh& m) { return Part("test", m); }

// A default configuration switched to a platform style.
inline SceneConfig with_style(const char* style) {
    SceneConfig cfg;
    cfg.apply_platform_style(style);
    return cfg;
}

}  // namespace halvane::lake_scene::testing
