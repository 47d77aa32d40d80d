// A small vortex-ring lattice of a planar wing, written for the validation
// cases as an independent lifting-surface reference: rings on a cosine
// spanwise and even chordwise division, each ring's front segment on the
// quarter of its panel and its control point on the three quarters (the
// lumped-vortex rule), the last ring of each strip closed by a horseshoe
// trailing to infinity, lift by Kutta–Joukowski on the strips' shed
// circulations and induced drag in the Trefftz plane. It shares no code with
// the program's lattices.
//
// The wing is the airframe's planform as the span-loading methods read it:
// chord_at(|y|/s), the quarter-chord line swept by sweep_deg from the root,
// no dihedral; the twist, where asked for, is the airframe's linear one
// (twist_deg at the tip) in the flow-tangency condition of each strip.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cmath>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"

namespace halvane::validation {

struct LatticeAnswer {
    double cl_alpha = 0.0;  // per radian
    double e = 0.0;         // CL² / (π A CDi)
};

// Lift and induced-drag coefficients at one incidence, on the lattice's own
// area.
struct LatticeLoading {
    double cl = 0.0, cdi = 0.0;
    double area = 0.0;  // m²
};

namespace lattice_detail {

inline Eigen::Vector3d segment(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    const Eigen::Vector3d r1 = p - a, r2 = p - b, r0 = b - a;
    const Eigen::Vector3d c = r1.cross(r2);
    const double c2 = c.squaredNorm();
    if (c2 < 1e-24 * r0.squaredNorm() * r0.squaredNorm()) return Eigen::Vector3d::Zero();
    return c * (r0.dot(r1.normalized() - r2.normalized()) / (4.0 * std::numbers::pi * c2));
}

}  // namespace lattice_detail

// The lattice of `spanwise` strips (made even, so that an edge lies on the
// root kink) and `chordwise` rows at incidence alpha (rad) plus, on each
// strip, tip_twist (rad) times its |y|/s.
inline LatticeLoading vortex_ring_loading(const aircraft::AircraftSpec& wing, int spanwise, int chordwise, double alpha,
                                          double tip_twist) {
    using Eigen::Vector3d;
    constexpr double PI = std::numbers::pi;
    const int n = spanwise + spanwise % 2, m = chordwise;
    const double s = 0.5 * wing.span_m;
    const double tan_sweep = std::tan(wing.sweep_deg * PI / 180.0);
    Eigen::VectorXd edge(n + 1), centre(n);
    for (int k = 0; k <= n; ++k) edge[k] = -s * std::cos(PI * k / n);
    for (int k = 0; k < n; ++k) centre[k] = -s * std::cos(PI * (k + 0.5) / n);
    const double root = wing.chord_at(0.0);
    // A point at chord fraction f of station y with chord c.
    auto point = [&](double y, double c, double f) {
        return Vector3d(std::abs(y) * tan_sweep + 0.25 * (root - c) + f * c, y, 0.0);
    };
    Eigen::VectorXd edge_chord(n + 1);
    for (int k = 0; k <= n; ++k) edge_chord[k] = wing.chord_at(std::min(std::abs(edge[k]) / s, 1.0));

    // Ring (i, j) has its front segment on corners (i, j) and (i, j + 1), on
    // the quarter of panel i; the last row's rear corners lie a quarter
    // panel behind the trailing edge and shed the wake.
    const int count = n * m;
    std::vector<Vector3d> corner(static_cast<size_t>((m + 1) * (n + 1)));
    for (int i = 0; i <= m; ++i)
        for (int k = 0; k <= n; ++k) corner[i * (n + 1) + k] = point(edge[k], edge_chord[k], (i + 0.25) / m);
    auto at = [&](int i, int k) -> const Vector3d& { return corner[static_cast<size_t>(i * (n + 1) + k)]; };
    const Vector3d down(1e4 * wing.span_m, 0.0, 0.0);
    auto ring_velocity = [&](const Vector3d& p, int i, int j) {
        const Vector3d &a = at(i, j), &b = at(i, j + 1), &c = at(i + 1, j + 1), &d = at(i + 1, j);
        Vector3d v = lattice_detail::segment(p, a, b);
        if (i + 1 < m) {
            v += lattice_detail::segment(p, b, c) + lattice_detail::segment(p, c, d) + lattice_detail::segment(p, d, a);
        } else {
            v += lattice_detail::segment(p, b, b + down) + lattice_detail::segment(p, a + down, a);
        }
        return v;
    };
    Eigen::MatrixXd a(count, count);
    for (int ci = 0; ci < m; ++ci)
        for (int cj = 0; cj < n; ++cj) {
            // On the panel as its corners make it: between the two edge
            // stations' three-quarter points of the panel.
            const double f = (ci + 0.75) / m, t = (centre[cj] - edge[cj]) / (edge[cj + 1] - edge[cj]);
            const Vector3d p = (1.0 - t) * point(edge[cj], edge_chord[cj], f) + t * point(edge[cj + 1], edge_chord[cj + 1], f);
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < n; ++j) a(ci * n + cj, i * n + j) = ring_velocity(p, i, j).z();
        }
    // Unit speed, small-angle flow tangency: the onset (1, 0, α) meets the
    // normal of a section twisted by θ at α + θ.
    Eigen::VectorXd rhs(count);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            rhs[i * n + j] = -(alpha + tip_twist * std::abs(centre[j]) / s);
    const Eigen::VectorXd gamma = lu_solve(a, rhs);
    const Eigen::VectorXd shed = gamma.tail(n);  // each strip's circulation

    double lift = 0.0, area = 0.0;
    for (int j = 0; j < n; ++j) lift += shed[j] * (edge[j + 1] - edge[j]);
    // Wing area of the planform as the airframe states it.
    area = wing.wing_area();
    // Trefftz plane: trailing vortices of strength Γ_{k-1} − Γ_k at the
    // edges, the wash at the strip centres.
    double drag = 0.0;
    for (int j = 0; j < n; ++j) {
        double w = 0.0;
        for (int k = 0; k <= n; ++k) {
            const double before = k > 0 ? shed[k - 1] : 0.0, after = k < n ? shed[k] : 0.0;
            w += (before - after) / (2.0 * PI * (centre[j] - edge[k]));
        }
        drag -= 0.5 * shed[j] * w * (edge[j + 1] - edge[j]);
    }
    return {2.0 * lift / area, 2.0 * drag / area, area};
}

// The lift slope and e of the untwisted planform.
inline LatticeAnswer vortex_ring_lattice(const aircraft::AircraftSpec& wing, int spanwise, int chordwise) {
    const LatticeLoading l = vortex_ring_loading(wing, spanwise, chordwise, 1.0, 0.0);
    const double aspect = wing.span_m * wing.span_m / l.area;
    return {l.cl, l.cl * l.cl / (std::numbers::pi * aspect * l.cdi)};
}

// A quantity of three divisions, each twice as fine as the one before,
// extrapolated to zero panel size (Richardson, with the observed order of
// convergence); the finest itself when already converged or not monotone.
inline double richardson(double x1, double x2, double x4) {
    const double d1 = x2 - x1, d2 = x4 - x2;
    if (!(std::abs(d2) > 1e-14) || !(d1 / d2 > 1.0)) return x4;
    const double ratio = d1 / d2;  // 2^p
    return x4 + d2 / (ratio - 1.0);
}

// How a row names converged_lattice as its reference.
inline constexpr const char* CONVERGED_LATTICE_SOURCE = "vortex-ring lattice, 16×4 to 64×16 panels extrapolated (here)";

// The lattice extrapolated to zero panel size from three divisions doubled
// in both directions (Richardson, with the observed order of convergence).
inline LatticeAnswer converged_lattice(const aircraft::AircraftSpec& wing, int spanwise = 16, int chordwise = 4) {
    const LatticeAnswer a = vortex_ring_lattice(wing, spanwise, chordwise);
    const LatticeAnswer b = vortex_ring_lattice(wing, 2 * spanwise, 2 * chordwise);
    const LatticeAnswer c = vortex_ring_lattice(wing, 4 * spanwise, 4 * chordwise);
    return {richardson(a.cl_alpha, b.cl_alpha, c.cl_alpha), richardson(a.e, b.e, c.e)};
}

// The loading at incidence alpha (rad) with the airframe's twist,
// extrapolated in the same way.
inline LatticeLoading converged_loading(const aircraft::AircraftSpec& wing, double alpha, int spanwise = 16,
                                        int chordwise = 4) {
    const double twist = wing.twist_deg * std::numbers::pi / 180.0;
    const LatticeLoading a = vortex_ring_loading(wing, spanwise, chordwise, alpha, twist);
    const LatticeLoading b = vortex_ring_loading(wing, 2 * spanwise, 2 * chordwise, alpha, twist);
    const LatticeLoading c = vortex_ring_loading(wing, 4 * spanwise, 4 * chordwise, alpha, twist);
    return {richardson(a.cl, b.cl, c.cl), richardson(a.cdi, b.cdi, c.cdi), c.area};
}

}  // namespace halvane::validation
