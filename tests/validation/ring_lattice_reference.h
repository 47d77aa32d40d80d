// An independent vortex-ring lattice of a planar wing, written for the
// known-answer cases of the lattice methods and the coefficient table: it
// shares no code with the methods it checks.
//
// The wing lies in z = 0 of body axes (x forward, y towards the right tip,
// z down), lengths in half spans, speeds in units of the flight speed. Rings
// of nx equal chordwise panels by ny spanwise panels (edges y = −cos θ, θ
// even over [0, π], control stations at the middle θ of each strip, which
// keeps the tip loading smooth), each ring's leading segment at the quarter
// of its panel and its control point at three quarters, midway between the
// ring's own front and rear segments at the strip's station (so inside the
// ring however fast the chord changes); the last row sheds semi-infinite
// legs from a quarter panel behind the trailing edge, along −x (the chord)
// or, where a wake sideslip is given, along the trace of that sideslip's
// stream on the wing's plane, (−cos β, −sin β, 0): a skewed wake that stays
// in the plane (it is not inclined by α). Forces are
// ρΓ·V × l on every segment on the wing with the full local velocity (onset,
// rotation and every vortex but the segment's own line), so the near-field
// drag, the side force and all moments come out of one sum. The onset is
// −(cos α cos β, cos α sin β, sin α) plus the rotation (p, 0, r) about the
// root quarter chord, the point the moments are taken about. A cambered wing
// keeps its lattice in the plane and takes its mean line in the boundary
// condition alone (thin-wing theory): the normal at a control point tilts by
// the mean line's slope at the control point's chord fraction on the ring's
// interpolated chord, (i + 3/4)/nx.
//
// Coefficients: forces over q S, rolling and yawing moments over q S b,
// pitching over q S c̄ (the mean aerodynamic chord); rates non-dimensional
// (rate · b / 2V, i.e. the rate itself in these units).
//
// The near-field sums converge as the first power of the panel size, so a
// quantity is taken from two lattices, (4, 32) and (8, 64), extrapolated to
// zero panel size; with the wake along the chord the two-level estimate
// agrees with a (8, 64)/(16, 128) one within 0.4 % for every derivative used
// here. The skewed wake's derivatives converge more slowly: between the two
// estimates CYβ moves by up to 0.7 %, Cnβ by 2 to 5 % and Clβ by 1 to 5 %
// on the rectangular, elliptic and 30° swept wings of aspect ratio 6. On a
// circular wing the lattice reproduces Kinner's CLα = 1.790 (see the cases).
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <algorithm>
#include <functional>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane::validation::ring_lattice {

using Eigen::Vector3d;

// A planar wing: chord and leading edge (positive aft) in half spans at the
// span station η = |y| ∈ [0, 1].
struct PlanarWing {
    std::function<double(double)> chord;
    std::function<double(double)> leading_edge;
    // The slope d(z/c)/dξ of the mean line, its height z up over the chord
    // at span station η and chord fraction ξ (0 at the leading edge); none:
    // a flat plate.
    std::function<double(double, double)> camber_slope = {};
};

// The planar wing of an airframe: chord linear between its planform stations,
// the quarter-chord line swept by sweep_deg; in half spans.
inline PlanarWing wing_of(const aircraft::AircraftSpec& spec) {
    const auto stations = spec.planform_sections();
    const double half = 0.5 * spec.span_m;
    auto chord = [stations, half](double eta) {
        for (std::size_t k = 1; k < stations.size(); ++k)
            if (eta <= stations[k].s || k + 1 == stations.size()) {
                const double t = (eta - stations[k - 1].s) / (stations[k].s - stations[k - 1].s);
                return (stations[k - 1].chord_m + t * (stations[k].chord_m - stations[k - 1].chord_m)) / half;
            }
        return stations.back().chord_m / half;
    };
    const double root = chord(0.0), slope = std::tan(spec.sweep_deg * std::numbers::pi / 180.0);
    return {chord, [chord, root, slope](double eta) { return eta * slope + 0.25 * (root - chord(eta)); }};
}

struct Condition {
    double alpha = 0.0;  // rad
    double beta = 0.0;   // rad
    double p = 0.0;      // non-dimensional roll rate
    double r = 0.0;      // non-dimensional yaw rate
};

struct Loads {
    Vector3d force = Vector3d::Zero();   // body axes
    Vector3d moment = Vector3d::Zero();  // about the root quarter chord
    double lift = 0.0;                   // normal to the onset in the x–z plane, up positive
    double drag = 0.0;                   // along the onset
    // Normal to the onset in the wing's plane, (−sin β, cos β, 0): towards
    // the right tip without sideslip.
    double side = 0.0;
};

class Lattice {
public:
    // wake_sideslip (rad): the sideslip whose stream the legs follow in the
    // wing's plane; 0 lays them along the chord.
    Lattice(const PlanarWing& wing, int nx, int ny, double wake_sideslip = 0.0)
        : nx_(nx), ny_(ny), wake_(std::cos(wake_sideslip), std::sin(wake_sideslip), 0.0) {
        const double pi = std::numbers::pi;
        std::vector<double> y(ny + 1);
        for (int j = 0; j <= ny; ++j) y[j] = -std::cos(pi * j / ny);
        if (ny % 2 == 0) y[ny / 2] = 0.0;
        origin_ = Vector3d(-(wing.leading_edge(0.0) + 0.25 * wing.chord(0.0)), 0.0, 0.0);
        // Lattice vertices: row i at the quarter of panel i (row nx a quarter
        // panel behind the trailing edge), column j at the edge y_j.
        auto vertex = [&](int i, int j) {
            const double eta = std::abs(y[j]);
            const double c = wing.chord(eta);
            return Vector3d(-(wing.leading_edge(eta) + c * (i + 0.25) / nx), y[j], 0.0);
        };
        vertices_.resize((nx + 1) * (ny + 1));
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j) vertices_[i * (ny + 1) + j] = vertex(i, j);
        // Control points: three quarters of each panel at the strip's middle;
        // the area and the mean chord take the true chord there.
        control_.resize(nx * ny);
        slope_.assign(nx * ny, 0.0);
        double area = 0.0, chord2 = 0.0;
        for (int j = 0; j < ny; ++j) {
            const double ym = -std::cos(pi * (j + 0.5) / ny);
            const double c = wing.chord(std::abs(ym));
            const double dy = y[j + 1] - y[j];
            area += c * dy;
            chord2 += c * c * dy;
            // Midway between the ring's own front and rear segments at the
            // control station: on a curved tip the true chord there is far
            // from the straight ring sides, and a point placed on it can land
            // on another row's segment.
            const double t = (ym - y[j]) / dy;
            for (int i = 0; i < nx; ++i) {
                const Vector3d front = (1.0 - t) * v(i, j) + t * v(i, j + 1);
                const Vector3d rear = (1.0 - t) * v(i + 1, j) + t * v(i + 1, j + 1);
                control_[i * ny + j] = 0.5 * (front + rear);
                if (wing.camber_slope) slope_[i * ny + j] = wing.camber_slope(std::abs(ym), (i + 0.75) / nx);
            }
        }
        area_ = area;
        mac_ = chord2 / area;
        // Bound segments on the wing, each with the ring it belongs to and its
        // sign: ring (i, j) runs front-left → front-right → rear-right →
        // rear-left → front-left; the last row's rear segment is replaced by
        // the two semi-infinite legs.
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                const int k = i * ny + j;
                const Vector3d fl = v(i, j), fr = v(i, j + 1), rr = v(i + 1, j + 1), rl = v(i + 1, j);
                segments_.push_back({fl, fr, k});
                segments_.push_back({fr, rr, k});
                if (i + 1 < nx) segments_.push_back({rr, rl, k});
                segments_.push_back({rl, fl, k});
            }
        const int n = nx * ny;
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
        for (int m = 0; m < n; ++m) {
            for (const Segment& s : segments_) a(m, s.ring) += segment(control_[m], s.a, s.b).z();
            for (int j = 0; j < ny; ++j) {
                const int k = (nx - 1) * ny + j;
                // Legs: from far downstream into the left rear corner, out of the right one.
                a(m, k) += leg(control_[m], v(nx, j)).z() - leg(control_[m], v(nx, j + 1)).z();
            }
        }
        lu_.compute(a);
        // Induced velocity of every ring at every segment's midpoint: along z
        // only, since every vortex lies in the wing's plane.
        midpoints_.resize(segments_.size());
        for (std::size_t q = 0; q < segments_.size(); ++q) midpoints_[q] = 0.5 * (segments_[q].a + segments_[q].b);
        induced_ = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(segments_.size()), n);
        for (std::size_t q = 0; q < segments_.size(); ++q) {
            const auto row = static_cast<Eigen::Index>(q);
            for (const Segment& s : segments_) induced_(row, s.ring) += segment(midpoints_[q], s.a, s.b).z();
            for (int j = 0; j < ny; ++j)
                induced_(row, (nx - 1) * ny + j) +=
                    leg(midpoints_[q], v(nx, j)).z() - leg(midpoints_[q], v(nx, j + 1)).z();
        }
    }

    double area() const { return area_; }
    double mac() const { return mac_; }
    double aspect_ratio() const { return 4.0 / area_; }

    // Force and moment coefficients at a condition.
    Loads loads(const Condition& c) const {
        const int n = nx_ * ny_;
        Eigen::VectorXd rhs(n);
        // No flow through the mean surface z = −c g(ξ), ξ = (x_le − x)/c,
        // whose slope dz/dx is g′(ξ) = s and normal (−s, 0, 1); the planar
        // lattice induces only w on its plane.
        for (int m = 0; m < n; ++m) {
            const Vector3d air = onset(control_[m], c);
            rhs[m] = slope_[m] * air.x() - air.z();
        }
        const Eigen::VectorXd gamma = lu_.solve(rhs);
        const Eigen::VectorXd induced = induced_ * gamma;
        Vector3d force = Vector3d::Zero(), moment = Vector3d::Zero();
        for (std::size_t q = 0; q < segments_.size(); ++q) {
            const Segment& s = segments_[q];
            const Vector3d local = onset(midpoints_[q], c) + Vector3d(0.0, 0.0, induced[static_cast<Eigen::Index>(q)]);
            const Vector3d f = gamma[s.ring] * local.cross(s.b - s.a);
            force += f;
            moment += (midpoints_[q] - origin_).cross(f);
        }
        // q = 1/2 with unit density and speed.
        Loads out;
        out.force = force / (0.5 * area_);
        out.moment = moment / (0.5 * area_);
        out.moment.x() /= 2.0;
        out.moment.z() /= 2.0;
        out.moment.y() /= mac_;
        // Lift up (−z) normal to the onset in the x–z plane; drag along the air's motion past the wing.
        const Vector3d past = onset(origin_, Condition{c.alpha, c.beta, 0.0, 0.0}).normalized();
        out.lift = out.force.dot(Vector3d(std::sin(c.alpha), 0.0, -std::cos(c.alpha)));
        out.drag = out.force.dot(past);
        out.side = out.force.dot(Vector3d(-std::sin(c.beta), std::cos(c.beta), 0.0));
        return out;
    }

private:
    struct Segment {
        Vector3d a, b;
        int ring;
    };

    Vector3d v(int i, int j) const { return vertices_[i * (ny_ + 1) + j]; }

    // Air velocity past the wing at a point: the onset minus the rotation's
    // velocity about the moment point.
    Vector3d onset(const Vector3d& point, const Condition& c) const {
        const Vector3d stream(-std::cos(c.alpha) * std::cos(c.beta), -std::cos(c.alpha) * std::sin(c.beta),
                              -std::sin(c.alpha));
        return stream - Vector3d(c.p, 0.0, c.r).cross(point - origin_);
    }

    // Unit vortex segment a → b (Biot–Savart); nothing on its line.
    static Vector3d segment(const Vector3d& x, const Vector3d& a, const Vector3d& b) {
        const Vector3d r1 = x - a, r2 = x - b, r0 = b - a;
        const Vector3d cross = r1.cross(r2);
        const double c2 = cross.squaredNorm();
        if (c2 < 1e-20 * r0.squaredNorm() * r0.squaredNorm()) return Vector3d::Zero();
        const double k = r0.dot(r1.normalized() - r2.normalized()) / (4.0 * std::numbers::pi * c2);
        return k * cross;
    }

    // Unit semi-infinite vortex from far downstream (along −wake_) into the point a.
    Vector3d leg(const Vector3d& x, const Vector3d& a) const {
        const Vector3d& d = wake_;  // direction of the vortex: from far downstream towards a
        const Vector3d r = x - a;
        const Vector3d perp = r - r.dot(d) * d;
        const double h2 = perp.squaredNorm();
        if (h2 < 1e-20) return Vector3d::Zero();
        // ∫ from −∞ to a of the segment kernel: (1 + cos of the angle at a) / (4π h).
        const double cos_end = -r.dot(d) / r.norm();
        return (1.0 + cos_end) / (4.0 * std::numbers::pi * h2) * d.cross(perp);
    }

    int nx_, ny_;
    Vector3d wake_;  // unit, against the legs' run downstream
    std::vector<Vector3d> vertices_, control_, midpoints_;
    std::vector<double> slope_;  // the mean line's slope s at each control point
    std::vector<Segment> segments_;
    Vector3d origin_;
    double area_ = 0.0, mac_ = 0.0;
    Eigen::PartialPivLU<Eigen::MatrixXd> lu_;
    Eigen::MatrixXd induced_;  // segments × rings
};

// Quantities of a wing extrapolated to zero panel size from (4, 32) and
// (8, 64) panels, the error taken as proportional to the panel size; the
// wake as the lattices lay it for wake_sideslip.
class Extrapolation {
public:
    explicit Extrapolation(const PlanarWing& wing, double wake_sideslip = 0.0)
        : coarse_(wing, 4, 32, wake_sideslip), fine_(wing, 8, 64, wake_sideslip) {}
    double operator()(const std::function<double(const Lattice&)>& quantity) const {
        return 2.0 * quantity(fine_) - quantity(coarse_);
    }
    const Lattice& fine() const { return fine_; }

private:
    Lattice coarse_, fine_;
};

}  // namespace halvane::validation::ring_lattice
