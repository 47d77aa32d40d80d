// A vortex-ring lattice on the mean surfaces of an airframe's lofted lifting
// parts, written for the validation cases as an independent reference for the
// panel methods on a whole glider: it shares no aerodynamic code with them
// and takes from the program only the loft (the surfaces as the airframe
// builds them).
//
// Each half of the wing and of the horizontal tail is lofted at its stations;
// the mean surface is the middle of each upper and lower point pair (the
// sections pair them at the same chord fraction), so camber, twist, dihedral,
// sweep, the tail's place and its incidence all come from the loft. Rings lie
// on that surface: m even chordwise panels by the loft's strips, each ring's
// front segment at the quarter of its panel, its control point on the mean
// surface at three quarters of the strip's middle (its normal the surface's
// there), the last row's rear
// corners a quarter panel behind the trailing edge, from where semi-infinite
// legs run downstream along the body axis (the wakes the panel methods shed).
// Flow tangency is exact on every panel's normal; forces are ρΓ V × l on
// every ring segment on the surfaces with the full local velocity, lift
// normal to the stream. The body is not modelled: each wing half runs to the
// plane of symmetry through the fuselage.
//
// Solver axes: x aft, y to the right, z up; a unit stream (cos α, 0, sin α).
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "validation/vortex_ring_lattice.h"

namespace halvane::validation::lofted_lattice {

using Eigen::Vector3d;

// Chord fraction f of the mean line of one loft station, in solver axes;
// beyond the trailing edge along the chord line.
class MeanLine {
public:
    MeanLine(const Eigen::MatrixX3d& ring) {
        const Eigen::Index n = ring.rows() / 2;
        for (Eigen::Index k = 0; k < n; ++k) {
            const Eigen::RowVector3d m = 0.5 * (ring.row(k) + ring.row(2 * n - 1 - k));
            points_.emplace_back(m(2), m(0), m(1));
        }
        const Vector3d le = points_.front(), te = points_.back();
        const Vector3d chord = te - le;
        for (const Vector3d& p : points_) fraction_.push_back((p - le).dot(chord) / chord.squaredNorm());
        half_thickness_ = 0.0;
        for (Eigen::Index k = 0; k < n; ++k)
            half_thickness_ = std::max(half_thickness_, 0.5 * (ring.row(k) - ring.row(2 * n - 1 - k)).norm());
        chord_ = chord.norm();
    }
    Vector3d at(double f) const {
        if (f >= 1.0) return points_.back() + (f - 1.0) * (points_.back() - points_.front());
        std::size_t k = 1;
        while (k + 1 < points_.size() && fraction_[k] < f) ++k;
        const double t = (f - fraction_[k - 1]) / (fraction_[k] - fraction_[k - 1]);
        return (1.0 - t) * points_[k - 1] + t * points_[k];
    }
    double thickness() const { return 2.0 * half_thickness_ / chord_; }
    double chord() const { return chord_; }
    double y() const { return points_.front().y(); }

private:
    std::vector<Vector3d> points_;
    std::vector<double> fraction_;
    double half_thickness_ = 0.0, chord_ = 1.0;
};

// The stations of a lofted half (rings of 2·n_chord points, root first; the
// tip's centre point and caps after them are not stations).
inline std::vector<MeanLine> stations_of(const Mesh& mesh, int n_chord) {
    const Eigen::Index ring = 2 * n_chord;
    std::vector<MeanLine> out;
    for (Eigen::Index r = 0; (r + 1) * ring <= mesh.vertices.rows(); ++r) out.emplace_back(mesh.vertices.middleRows(r * ring, ring));
    return out;
}

struct Surfaces {
    double wing = 0.0, tail = 0.0;  // lift coefficients on the wing area
};

class Lattice {
public:
    // m chordwise panels; the wing halves lofted with `strips` strips, the
    // tail halves (unless left out) with as many in proportion to their span,
    // at least four.
    Lattice(const aircraft::AircraftSpec& spec, int m, int strips, bool with_tail = true) : m_(m) {
        constexpr int detail = 61;  // loft points along each surface of a section
        const int tail_strips =
            std::max(4, static_cast<int>(std::ceil(strips * spec.tail_span_m / spec.span_m - 1e-9)));
        aircraft::LoftResolution wing, tail;
        wing.n_chord = tail.n_chord = detail;
        wing.n_span = strips + 1;
        tail.n_span = tail_strips + 1;
        for (const double side : {-1.0, 1.0}) {
            add(stations_of(aircraft::build_wing(spec, side, wing), detail), 0);
            if (with_tail) add(stations_of(aircraft::build_h_tail(spec, side, tail), detail), 1);
        }
        const auto n = static_cast<Eigen::Index>(rings_.size());
        Eigen::MatrixXd a(n, n);
        for (Eigen::Index p = 0; p < n; ++p)
            for (Eigen::Index q = 0; q < n; ++q) a(p, q) = velocity(control_[p], q).dot(normal_[p]);
        lu_.compute(a);
        const auto segments = static_cast<Eigen::Index>(4 * n);
        induced_.resize(3 * segments, n);
        for (Eigen::Index s = 0; s < segments; ++s) {
            const Vector3d mid = midpoint(s);
            for (Eigen::Index q = 0; q < n; ++q) induced_.block<3, 1>(3 * s, q) = velocity(mid, q);
        }
        area_ = spec.wing_area();
    }

    Surfaces lift(double alpha) const {
        const Vector3d stream(std::cos(alpha), 0.0, std::sin(alpha));
        const auto n = static_cast<Eigen::Index>(rings_.size());
        Eigen::VectorXd rhs(n);
        for (Eigen::Index p = 0; p < n; ++p) rhs[p] = -stream.dot(normal_[p]);
        const Eigen::VectorXd gamma = lu_.solve(rhs);
        const Eigen::VectorXd induced = induced_ * gamma;
        const Vector3d up(-std::sin(alpha), 0.0, std::cos(alpha));
        Surfaces out;
        for (Eigen::Index q = 0; q < n; ++q) {
            const Ring& r = rings_[static_cast<std::size_t>(q)];
            for (int k = 0; k < 4; ++k) {
                if (r.last && k == 2) continue;  // the trailing pair's rear is the wake's
                const Eigen::Index s = 4 * q + k;
                const Vector3d local = stream + induced.segment<3>(3 * s);
                const Vector3d l = r.corner[(k + 1) % 4] - r.corner[k];
                (r.surface == 0 ? out.wing : out.tail) += gamma[q] * local.cross(l).dot(up);
            }
        }
        out.wing /= 0.5 * area_;
        out.tail /= 0.5 * area_;
        return out;
    }

    // Thickness of the root section of each surface (0 the wing, 1 the
    // tail), over its chord; its aspect ratio by its lofted strips.
    double thickness(int surface) const { return thickness_[static_cast<std::size_t>(surface)]; }
    double aspect_ratio(int surface) const {
        const auto k = static_cast<std::size_t>(surface);
        return 4.0 * half_span_[k] * half_span_[k] / (2.0 * half_area_[k]);
    }
    Eigen::Index size() const { return static_cast<Eigen::Index>(rings_.size()); }

private:
    struct Ring {
        std::array<Vector3d, 4> corner;  // front left, front right, rear right, rear left (in station order)
        bool last = false;
        int surface = 0;
    };

    void add(const std::vector<MeanLine>& stations, int surface) {
        const auto k = static_cast<std::size_t>(surface);
        thickness_[k] = stations.front().thickness();
        half_span_[k] = std::abs(stations.back().y() - stations.front().y());
        half_area_[k] = 0.0;
        for (std::size_t j = 0; j + 1 < stations.size(); ++j) {
            const MeanLine &inner = stations[j], &outer = stations[j + 1];
            half_area_[k] += 0.5 * (inner.chord() + outer.chord()) * std::abs(outer.y() - inner.y());
            for (int i = 0; i < m_; ++i) {
                const double f0 = (i + 0.25) / m_, f1 = (i + 1.25) / m_;
                Ring r{{inner.at(f0), outer.at(f0), outer.at(f1), inner.at(f1)}, i + 1 == m_, surface};
                rings_.push_back(r);
                const double fc = (i + 0.75) / m_;
                control_.push_back(0.5 * (inner.at(fc) + outer.at(fc)));
                // The normal of the mean surface at the control point (the
                // lumped-vortex rule takes the camber's slope there).
                const double d = 0.01 / m_;
                const Vector3d along = inner.at(fc + d) + outer.at(fc + d) - inner.at(fc - d) - outer.at(fc - d);
                const Vector3d across = outer.at(fc) - inner.at(fc);
                Vector3d n = along.cross(across).normalized();
                if (n.z() < 0.0) n = -n;
                normal_.push_back(n);
            }
        }
    }

    // The velocity at p of ring q at unit strength, with its legs if it sheds.
    Vector3d velocity(const Vector3d& p, Eigen::Index q) const {
        const Ring& r = rings_[static_cast<std::size_t>(q)];
        const auto& c = r.corner;
        Vector3d v = lattice_detail::segment(p, c[0], c[1]) + lattice_detail::segment(p, c[3], c[0]);
        if (!r.last) return v + lattice_detail::segment(p, c[1], c[2]) + lattice_detail::segment(p, c[2], c[3]);
        const Vector3d far(1e4, 0.0, 0.0);
        return v + lattice_detail::segment(p, c[1], c[2]) + lattice_detail::segment(p, c[2], c[2] + far) +
               lattice_detail::segment(p, c[3] + far, c[3]);
    }

    Vector3d midpoint(Eigen::Index s) const {
        const Ring& r = rings_[static_cast<std::size_t>(s / 4)];
        const int k = static_cast<int>(s % 4);
        return 0.5 * (r.corner[k] + r.corner[(k + 1) % 4]);
    }

    int m_;
    std::vector<Ring> rings_;
    std::vector<Vector3d> control_, normal_;
    std::array<double, 2> thickness_{}, half_span_{}, half_area_{};
    Eigen::PartialPivLU<Eigen::MatrixXd> lu_;
    Eigen::MatrixXd induced_;  // 3 rows per segment × rings
    double area_ = 1.0;
};

}  // namespace halvane::validation::lofted_lattice
