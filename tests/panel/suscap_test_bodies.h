// Small panelled test bodies for the SUSCAP tests: a sphere, a box and a
// rectangular wing with its straight wake. Corners run counter-clockwise seen
// from outside, nodes are shared between neighbouring panels.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "panel/suscap_geometry.h"
#include "panel/suscap_solver.h"
#include "panel/suscap_wake.h"

namespace halvane::suscap::testing {

// One panel's corners under a name.
struct PanelShape {
    std::string name;
    std::array<Vec3, 4> corners;
};

// Flat, skewed, slender, tapered, triangular (a repeated last corner) and
// twisted panels of unit size: the shapes the far-field form is held to.
inline std::vector<PanelShape> far_field_shapes() {
    return {
        {"square", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)}},
        {"skewed", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1.8, 0.6, 0), Vec3(0.8, 0.6, 0)}},
        {"aspect 10", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0.1, 0), Vec3(0, 0.1, 0)}},
        {"tapered", {Vec3(0, 0, 0), Vec3(1, 0.2, 0), Vec3(1, 0.5, 0), Vec3(0, 1.0, 0)}},
        {"triangle", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.3, 0.9, 0), Vec3(0.3, 0.9, 0)}},
        {"twisted", {Vec3(0, 0, 0), Vec3(1, 0, 0.08), Vec3(1, 1, -0.05), Vec3(0, 1, 0.1)}},
    };
}

// Sphere of radius r about the origin: nt latitude bands and np longitudes;
// the two polar bands are triangles [pole, a, b, b] on one pole node. Every
// panel is a flat trapezoid or triangle, so the panels close the body exactly.
inline PanelSet sphere(int nt, int np, double r = 1.0) {
    const int rings = nt - 1;
    Points nodes(2 + rings * np, 3);
    nodes.row(0) << 0.0, 0.0, r;
    for (int i = 0; i < rings; ++i) {
        const double th = M_PI * (i + 1) / nt;
        for (int j = 0; j < np; ++j) {
            const double ph = 2.0 * M_PI * j / np;
            nodes.row(1 + i * np + j) << r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph),
                r * std::cos(th);
        }
    }
    const int south = 1 + rings * np;
    nodes.row(south) << 0.0, 0.0, -r;
    auto ring = [np](int i, int j) { return 1 + i * np + (j % np); };
    Quads q(nt * np, 4);
    int p = 0;
    for (int j = 0; j < np; ++j) q.row(p++) << 0, ring(0, j), ring(0, j + 1), ring(0, j + 1);
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j < np; ++j) q.row(p++) << ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1);
    }
    for (int j = 0; j < np; ++j) q.row(p++) << ring(rings - 1, j), south, ring(rings - 1, j + 1), ring(rings - 1, j + 1);
    return PanelSet(nodes, q);
}

// Closed box [0, a] × [0, b] × [0, c] with n × n panels on every face; each
// face has its own nodes (the faces are not welded).
inline PanelSet box(int n, double a, double b, double c) {
    std::vector<Vec3> pts;
    std::vector<std::array<std::int64_t, 4>> quads;
    // A face from its origin and two edge vectors whose cross product points out.
    auto face = [&](const Vec3& o, const Vec3& u, const Vec3& v) {
        const std::int64_t base = static_cast<std::int64_t>(pts.size());
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) pts.push_back(o + u * (double(i) / n) + v * (double(j) / n));
        }
        auto id = [&](int i, int j) { return base + i * (n + 1) + j; };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) quads.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    };
    face(Vec3(0, 0, 0), Vec3(0, b, 0), Vec3(a, 0, 0));  // z = 0, normal −z
    face(Vec3(0, 0, c), Vec3(a, 0, 0), Vec3(0, b, 0));  // z = c, normal +z
    face(Vec3(0, 0, 0), Vec3(a, 0, 0), Vec3(0, 0, c));  // y = 0, normal −y
    face(Vec3(0, b, 0), Vec3(0, 0, c), Vec3(a, 0, 0));  // y = b, normal +y
    face(Vec3(0, 0, 0), Vec3(0, 0, c), Vec3(0, b, 0));  // x = 0, normal −x
    face(Vec3(a, 0, 0), Vec3(0, b, 0), Vec3(0, 0, c));  // x = a, normal +x
    Points nodes(static_cast<Index>(pts.size()), 3);
    for (size_t i = 0; i < pts.size(); ++i) nodes.row(static_cast<Index>(i)) = pts[i].transpose();
    Quads q(static_cast<Index>(quads.size()), 4);
    for (size_t i = 0; i < quads.size(); ++i) {
        for (int k = 0; k < 4; ++k) q(static_cast<Index>(i), k) = quads[i][static_cast<size_t>(k)];
    }
    return PanelSet(nodes, q);
}

// A rectangular wing of chord 1 and span `span` with a symmetric four-digit
// section of thickness `t` (closed trailing edge), nc panels per side
// chordwise (cosine spacing), ns spanwise (cosine spacing), flat tip caps and
// a straight wake of `stations` stations leaving every trailing-edge node
// along +x, out to `wake_length` chords.
struct WingMesh {
    PanelSet surface;
    Wake wake;
    int nc;
    int ns;
};

inline WingMesh rectangular_wing(double span, int nc, int ns, double t = 0.12, int stations = 8,
                                 double wake_length = 30.0) {
    const int ring = 2 * nc;
    std::vector<double> xs(static_cast<size_t>(nc + 1)), zs(static_cast<size_t>(nc + 1));
    for (int k = 0; k <= nc; ++k) {
        const double x = 0.5 * (1.0 - std::cos(M_PI * k / nc));
        xs[static_cast<size_t>(k)] = x;
        zs[static_cast<size_t>(k)] =
            5.0 * t * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
    }
    zs[0] = 0.0;
    zs[static_cast<size_t>(nc)] = 0.0;
    std::vector<double> ys(static_cast<size_t>(ns + 1));
    for (int s = 0; s <= ns; ++s) ys[static_cast<size_t>(s)] = -0.5 * span * std::cos(M_PI * s / ns);
    // Ring index m: 0 the trailing edge, 1 … nc−1 the lower side towards the
    // leading edge (m = nc), then the upper side back to the trailing edge.
    Points nodes((ns + 1) * ring, 3);
    for (int s = 0; s <= ns; ++s) {
        for (int m = 0; m < ring; ++m) {
            const int k = m <= nc ? nc - m : m - nc;
            const double z = m <= nc ? -zs[static_cast<size_t>(k)] : zs[static_cast<size_t>(k)];
            nodes.row(s * ring + m) << xs[static_cast<size_t>(k)], ys[static_cast<size_t>(s)], z;
        }
    }
    auto node = [ring](int s, int m) { return static_cast<std::int64_t>(s * ring + (m % ring)); };
    std::vector<std::array<std::int64_t, 4>> quads;
    for (int s = 0; s < ns; ++s) {
        for (int m = 0; m < ring; ++m) quads.push_back({node(s, m), node(s, m + 1), node(s + 1, m + 1), node(s + 1, m)});
    }
    // Tip caps: lower node of chord station k is m = nc − k, upper m = nc + k.
    for (int side = 0; side < 2; ++side) {
        const int s = side == 0 ? 0 : ns;
        auto L = [&](int k) { return node(s, nc - k); };
        auto U = [&](int k) { return node(s, nc + k); };
        for (int k = 0; k < nc; ++k) {
            std::array<std::int64_t, 4> q;
            if (k == 0) {
                q = {L(0), L(1), U(1), U(1)};
            } else if (k == nc - 1) {
                q = {U(k), L(k), L(nc), L(nc)};
            } else {
                q = {L(k), L(k + 1), U(k + 1), U(k)};
            }
            // These face −y; the right tip turns them round.
            if (side == 1) q = {q[3], q[2], q[1], q[0]};
            quads.push_back(q);
        }
    }
    Quads q(static_cast<Index>(quads.size()), 4);
    for (size_t i = 0; i < quads.size(); ++i) {
        for (int k = 0; k < 4; ++k) q(static_cast<Index>(i), k) = quads[i][static_cast<size_t>(k)];
    }
    PanelSet surface(nodes, q);
    Points start(ns + 1, 3);
    for (int s = 0; s <= ns; ++s) start.row(s) << 1.0, ys[static_cast<size_t>(s)], 0.0;
    VectorXd xst(stations);
    for (int j = 0; j < stations; ++j) xst[j] = wake_length * std::pow(double(j + 1) / stations, 2.0);
    IndexArray upper(ns), lower(ns);
    for (int s = 0; s < ns; ++s) {
        upper[s] = s * ring + ring - 1;
        lower[s] = s * ring;
    }
    Wake wake = make_straight_wake(start, Vec3(1.0, 0.0, 0.0), xst, upper, lower);
    return WingMesh{std::move(surface), std::move(wake), nc, ns};
}

}  // namespace halvane::suscap::testing
