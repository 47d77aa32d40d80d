// An independent vortex-ring lattice of a straight-tapered wing with sweep
// and one dihedral angle, written for the known-answer cases of the wing
// coefficient table: it shares no code with the methods it checks.
//
// Body axes (x forward, y towards the right tip, z down), lengths in
// projected half spans, speeds in units of the flight speed. The quarter-
// chord line is straight and swept; each half wing is a plane raised by the
// dihedral. Rings of m equal chordwise panels by n spanwise strips per half
// (edges y = ±sin(π/2·t), t even over [0, 1], so that the root is an edge and
// the tips are resolved), each ring's leading segment at the quarter of its
// panel and its control point at three quarters, midway across the strip;
// the last row sheds legs 2000 half spans long along −x (the wake along the
// body axis, as the table lays it). The normal of each panel is that of its
// own quadrilateral, so the boundary condition is met on the raised panels.
// Forces are ρΓ·V × l on every bound segment with the full local velocity
// (onset, rotation and every vortex but the segment's own line), so the
// in-plane forces of swept and raised bound vortices on one another are
// kept. The onset is −(cos α cos β, cos α sin β, sin α) plus the rotation
// (p, 0, r) about the root quarter chord, the point the moments are taken
// about. Coefficients: forces over q S, moments over q S b, S the developed
// area of the panels.
//
// The sums converge as the first power of the panel size; a quantity is
// taken at (4, 8), (8, 16) and (16, 32) panels and extrapolated to zero
// panel size by Aitken's rule (Richardson's first-order rule when the three
// do not converge monotonically). On the flat rectangle of aspect ratio 6
// at α = 4° the three levels give Cnp −0.0550, −0.0529, −0.0519 and CLα
// 4.338, 4.267, 4.229, extrapolated −0.0507 and 4.187, within 0.3 % of the
// planar lattice of ring_lattice_reference.h (see the cases).
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace halvane::validation::nonplanar_lattice {

using Eigen::Vector3d;

// Chords in projected half spans; sweep of the quarter-chord line and
// dihedral in degrees.
struct Wing {
    double root_chord = 0.0, tip_chord = 0.0, sweep_deg = 0.0, dihedral_deg = 0.0;
    double chord(double y) const { return root_chord + (tip_chord - root_chord) * std::abs(y); }
    // The leading edge's x (forward positive).
    double leading_edge(double y) const {
        return -std::tan(sweep_deg * std::numbers::pi / 180.0) * std::abs(y) + 0.25 * chord(y);
    }
    double z(double y) const { return -std::abs(y) * std::tan(dihedral_deg * std::numbers::pi / 180.0); }
};

struct Condition {
    double alpha = 0.0, beta = 0.0, p = 0.0, r = 0.0;  // rad; rates non-dimensional
};

struct Loads {
    Vector3d force = Vector3d::Zero();   // coefficients, body axes
    Vector3d moment = Vector3d::Zero();  // coefficients about the root quarter chord
};

class Lattice {
public:
    Lattice(const Wing& wing, int m, int n) {
        const double pi = std::numbers::pi;
        std::vector<double> ys;
        for (int j = -n; j <= n; ++j) {
            const double t = double(j) / n;
            ys.push_back((t < 0 ? -1.0 : 1.0) * std::sin(0.5 * pi * std::abs(t)));
        }
        const auto point = [&](double y, double s) {  // s: chordwise fraction from the leading edge
            return Vector3d(wing.leading_edge(y) - s * wing.chord(y), y, wing.z(y));
        };
        origin_ = Vector3d(wing.leading_edge(0.0) - 0.25 * wing.chord(0.0), 0.0, 0.0);
        double area = 0.0;
        for (int j = 0; j < 2 * n; ++j) {
            const double ya = ys[j], yb = ys[j + 1];
            area += 0.5 * (point(yb, 1.0) - point(ya, 0.0)).cross(point(ya, 1.0) - point(yb, 0.0)).norm();
            for (int k = 0; k < m; ++k) {
                const int ring = j * m + k;
                const double s0 = (k + 0.25) / m, s1 = (k + 1.25) / m, sc = (k + 0.75) / m;
                const Vector3d a0 = point(ya, s0), b0 = point(yb, s0), a1 = point(ya, s1), b1 = point(yb, s1);
                const Vector3d p0 = point(ya, double(k) / m), p1 = point(yb, double(k) / m),
                               p2 = point(yb, double(k + 1) / m), p3 = point(ya, double(k + 1) / m);
                control_.push_back(0.5 * (point(ya, sc) + point(yb, sc)));
                normal_.push_back((p2 - p0).cross(p3 - p1).normalized());
                segments_.push_back({a0, b0, ring, true});
                segments_.push_back({b0, b1, ring, true});
                if (k + 1 < m) {
                    segments_.push_back({b1, a1, ring, true});
                } else {
                    const Vector3d far = 2000.0 * Vector3d::UnitX();
                    segments_.push_back({b1, b1 - far, ring, false});
                    segments_.push_back({a1 - far, a1, ring, false});
                }
                segments_.push_back({a1, a0, ring, true});
            }
        }
        area_ = area;
        const Eigen::Index count = static_cast<Eigen::Index>(control_.size());
        Eigen::MatrixXd influence = Eigen::MatrixXd::Zero(count, count);
        for (Eigen::Index i = 0; i < count; ++i)
            for (const Segment& s : segments_)
                influence(i, s.ring) += segment_velocity(control_[i], s.a, s.b).dot(normal_[i]);
        solver_.compute(influence);
    }

    double area() const { return area_; }

    Loads loads(const Condition& c) const {
        const Eigen::Index count = static_cast<Eigen::Index>(control_.size());
        Eigen::VectorXd rhs(count);
        for (Eigen::Index i = 0; i < count; ++i) rhs[i] = -onset(control_[i], c).dot(normal_[i]);
        const Eigen::VectorXd gamma = solver_.solve(rhs);
        Loads out;
        for (const Segment& s : segments_) {
            if (!s.bound) continue;
            const Vector3d middle = 0.5 * (s.a + s.b);
            Vector3d v = onset(middle, c);
            for (const Segment& t : segments_) v += gamma[t.ring] * segment_velocity(middle, t.a, t.b);
            const Vector3d f = gamma[s.ring] * v.cross(s.b - s.a);
            out.force += f;
            out.moment += (middle - origin_).cross(f);
        }
        // q = 1/2, b = 2 in these units.
        out.force /= 0.5 * area_;
        out.moment /= area_;
        return out;
    }

private:
    struct Segment {
        Vector3d a, b;
        int ring;
        bool bound;
    };

    static Vector3d segment_velocity(const Vector3d& p, const Vector3d& a, const Vector3d& b) {
        const Vector3d r1 = p - a, r2 = p - b, r0 = b - a;
        const Vector3d c = r1.cross(r2);
        const double c2 = c.squaredNorm(), n1 = r1.norm(), n2 = r2.norm();
        if (c2 < 1e-20 * r0.squaredNorm() * std::max(1.0, r0.squaredNorm()) || n1 < 1e-12 || n2 < 1e-12)
            return Vector3d::Zero();
        return c / (4.0 * std::numbers::pi * c2) * r0.dot(r1 / n1 - r2 / n2);
    }

    Vector3d onset(const Vector3d& x, const Condition& c) const {
        const Vector3d free(-std::cos(c.alpha) * std::cos(c.beta), -std::cos(c.alpha) * std::sin(c.beta),
                            -std::sin(c.alpha));
        return free + (x - origin_).cross(Vector3d(c.p, 0.0, c.r));
    }

    std::vector<Vector3d> control_, normal_;
    std::vector<Segment> segments_;
    Eigen::PartialPivLU<Eigen::MatrixXd> solver_;
    Vector3d origin_;
    double area_ = 0.0;
};

// A quantity of the lattice at three resolutions, extrapolated to zero panel
// size.
inline double extrapolated(const Wing& wing, const std::function<double(const Lattice&)>& quantity) {
    const double x0 = quantity(Lattice(wing, 4, 8)), x1 = quantity(Lattice(wing, 8, 16)),
                 x2 = quantity(Lattice(wing, 16, 32));
    const double d1 = x1 - x0, d2 = x2 - x1;
    if (d1 * d2 > 0.0 && std::abs(d2) < std::abs(d1)) return x2 - d2 * d2 / (d2 - d1);
    return 2.0 * x2 - x1;
}

}  // namespace halvane::validation::nonplanar_lattice
