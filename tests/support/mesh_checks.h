// Checks of mesh topology and orientation shared by the mesh tests: closed
// surfaces, consistent winding, enclosed volume, closing an open surface's
// boundary so that its orientation can be checked the same way, and the
// planform area of a lofted surface.
#pragma once

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "geometry3d/part_mesh.h"

namespace halvane::testing {

// Directed edges (from, to) over all faces with their counts.
inline std::map<std::pair<int, int>, int> directed_edges(const Mesh& m) {
    std::map<std::pair<int, int>, int> edges;
    auto add = [&](const int* idx, int n) {
        for (int k = 0; k < n; ++k) ++edges[{idx[k], idx[(k + 1) % n]}];
    };
    for (const Quad& q : m.quads) add(q.data(), 4);
    for (const Tri& t : m.tris) add(t.data(), 3);
    return edges;
}

// Every edge belongs to exactly two faces that run along it in opposite
// directions: the surface is closed and consistently wound.
inline ::testing::AssertionResult closed_and_consistent(const Mesh& m) {
    auto edges = directed_edges(m);
    for (const auto& [edge, count] : edges) {
        if (count != 1)
            return ::testing::AssertionFailure() << "edge " << edge.first << "->" << edge.second << " used " << count
                                                 << " times in one direction";
        if (!edges.count({edge.second, edge.first}))
            return ::testing::AssertionFailure() << "edge " << edge.first << "->" << edge.second << " has no twin";
    }
    return ::testing::AssertionSuccess();
}

// Enclosed volume by the divergence theorem (quads split along their first
// diagonal), computed here independently of the library: positive when a
// closed surface faces outward.
inline double enclosed_volume(const Mesh& m) {
    auto v = [&](int i) { return Eigen::Vector3d(m.vertices.row(i).transpose()); };
    double sum = 0.0;
    auto tri = [&](int a, int b, int c) { sum += v(a).dot(v(b).cross(v(c))) / 6.0; };
    for (const Quad& q : m.quads) {
        tri(q[0], q[1], q[2]);
        tri(q[0], q[2], q[3]);
    }
    for (const Tri& t : m.tris) tri(t[0], t[1], t[2]);
    return sum;
}

// The surface with its open boundary closed by a fan to the boundary's mean
// point, wound like the surface (for a surface with one boundary loop).
inline Mesh closed_over_boundary(const Mesh& m) {
    auto edges = directed_edges(m);
    std::vector<std::pair<int, int>> boundary;
    for (const auto& [edge, count] : edges) {
        if (!edges.count({edge.second, edge.first})) boundary.push_back(edge);
    }
    Mesh out = m;
    if (boundary.empty()) return out;
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const auto& e : boundary) mean += m.vertices.row(e.first).transpose();
    mean /= static_cast<double>(boundary.size());
    const int c = static_cast<int>(m.vertices.rows());
    out.vertices.conservativeResize(c + 1, 3);
    out.vertices.row(c) = mean.transpose();
    for (const auto& e : boundary) out.tris.push_back({e.second, e.first, c});
    return out;
}

// Planform area of a lofted surface whose stations are rings of `ring`
// points, root first, lying across `span_axis` with the chord along Z: each
// ring's extent along Z integrated over the span by the trapezoid rule (exact
// for a straight taper). Points after the last whole ring (caps) are left out.
inline double lofted_planform_area(const Mesh& m, Eigen::Index ring, int span_axis) {
    const Eigen::Index stations = m.vertices.rows() / ring;
    auto chord = [&](Eigen::Index k) {
        const auto z = m.vertices.middleRows(k * ring, ring).col(2);
        return z.maxCoeff() - z.minCoeff();
    };
    auto station = [&](Eigen::Index k) { return m.vertices.middleRows(k * ring, ring).col(span_axis).mean(); };
    double area = 0.0;
    for (Eigen::Index k = 1; k < stations; ++k)
        area += 0.5 * (chord(k - 1) + chord(k)) * std::abs(station(k) - station(k - 1));
    return area;
}

// Distance from the root station of such a lofted surface to its area
// centroid along the span: each strip between neighbouring rings a trapezoid
// of its rings' extents along Z, whose centroid is (c0 + 2 c1) / (3 (c0 + c1))
// of the strip out from its inner ring.
inline double lofted_planform_centroid(const Mesh& m, Eigen::Index ring, int span_axis) {
    const Eigen::Index stations = m.vertices.rows() / ring;
    auto chord = [&](Eigen::Index k) {
        const auto z = m.vertices.middleRows(k * ring, ring).col(2);
        return z.maxCoeff() - z.minCoeff();
    };
    auto station = [&](Eigen::Index k) {
        return std::abs(m.vertices.middleRows(k * ring, ring).col(span_axis).mean() -
                        m.vertices.topRows(ring).col(span_axis).mean());
    };
    double area = 0.0, moment = 0.0;
    for (Eigen::Index k = 1; k < stations; ++k) {
        const double c0 = chord(k - 1), c1 = chord(k), width = station(k) - station(k - 1);
        const double strip = 0.5 * (c0 + c1) * width;
        area += strip;
        moment += strip * (station(k - 1) + width * (c0 + 2.0 * c1) / (3.0 * (c0 + c1)));
    }
    return moment / area;
}

}  // namespace halvane::testing
