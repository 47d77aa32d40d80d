// A vortex-ring lattice on the mean surfaces of an airframe's lofted wing,
// horizontal tail and fin in sideslip, written for the validation cases as an
// independent reference for the side force the panel methods give the fin of
// a whole glider. It shares no aerodynamic code with them and takes from the
// program only the loft, through the mean lines of lofted_surface_lattice.h.
//
// Rings lie on the mean surfaces as in that lattice (m even chordwise panels
// by the loft's strips, each ring's front segment at the quarter of its
// panel, its control point at three quarters of the strip's middle with the
// mean surface's normal there, the last row's rear corners a quarter panel
// behind the trailing edge, from where semi-infinite legs run downstream
// along the body axis, as the panel methods' straight wakes do). The fin
// stands on the horizontal tail, whose surface at its root is the end plate
// of its loading, and the wing's wake passes it: both are in the lattice.
// Where the wing's root legs cross the fin, the fin has a station, so that
// no control point lies beside a leg. The bodies are not modelled.
//
// Solver axes: x aft, y to the right, z up; a unit stream
// (cos α cos β, sin β, sin α cos β).
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "validation/lofted_surface_lattice.h"

namespace halvane::validation::fin_lattice {

using Eigen::Vector3d;
using lofted_lattice::MeanLine;

class Lattice {
public:
    // m chordwise panels; `strips` strips on each wing half, the tail halves
    // as many in proportion to their span (at least four), the fin
    // `fin_strips` cosine-spaced from its root.
    Lattice(const aircraft::AircraftSpec& spec, int m, int strips, int fin_strips) : m_(m) {
        constexpr int detail = 61;  // loft points along each surface of a section
        const int tail_strips =
            std::max(4, static_cast<int>(std::ceil(strips * spec.tail_span_m / spec.span_m - 1e-9)));
        aircraft::LoftResolution wing, tail, fin;
        wing.n_chord = tail.n_chord = fin.n_chord = detail;
        wing.n_span = strips + 1;
        tail.n_span = tail_strips + 1;
        fin.n_span = fin_strips + 1;
        std::vector<MeanLine> wing_root;
        for (const double side : {-1.0, 1.0}) {
            const auto stations = lofted_lattice::stations_of(aircraft::build_wing(spec, side, wing), detail);
            wing_root.push_back(stations.front());
            add(stations, 0);
            add(lofted_lattice::stations_of(aircraft::build_h_tail(spec, side, tail), detail), 1);
        }
        // The wing's root legs leave a quarter panel behind its root trailing edge.
        const aircraft::TailPlanform planform = aircraft::fin_planform(spec);
        const double leg = wing_root.front().at(1.0 + 0.25 / m).z();
        const double ratio = (leg - planform.root_quarter_chord.y()) / planform.span_m;
        if (ratio > 0.0 && ratio < 1.0) fin.stations.push_back(ratio);
        const auto fin_stations = lofted_lattice::stations_of(aircraft::build_fin(spec, fin), detail);
        fin_height_ = std::abs(fin_stations.back().at(0.0).z() - fin_stations.front().at(0.0).z());
        fin_area_ = 0.0;
        for (std::size_t j = 0; j + 1 < fin_stations.size(); ++j) {
            fin_area_ += 0.5 * (fin_stations[j].chord() + fin_stations[j + 1].chord()) *
                         std::abs(fin_stations[j + 1].at(0.0).z() - fin_stations[j].at(0.0).z());
        }
        fin_thickness_ = fin_stations.front().thickness();
        add(fin_stations, 2);
        const auto n = static_cast<Eigen::Index>(rings_.size());
        Eigen::MatrixXd a(n, n);
        for (Eigen::Index p = 0; p < n; ++p)
            for (Eigen::Index q = 0; q < n; ++q) a(p, q) = velocity(control_[p], q).dot(normal_[p]);
        lu_.compute(a);
        area_ = spec.wing_area();
    }

    // The fin's side force (along y) over q S, S the wing area, at α and β (rad).
    double fin_side_force(double alpha, double beta) const {
        const Vector3d stream(std::cos(alpha) * std::cos(beta), std::sin(beta), std::sin(alpha) * std::cos(beta));
        const auto n = static_cast<Eigen::Index>(rings_.size());
        Eigen::VectorXd rhs(n);
        for (Eigen::Index p = 0; p < n; ++p) rhs[p] = -stream.dot(normal_[p]);
        const Eigen::VectorXd gamma = lu_.solve(rhs);
        double side = 0.0;
        for (Eigen::Index q = 0; q < n; ++q) {
            const Ring& r = rings_[static_cast<std::size_t>(q)];
            if (r.surface != 2) continue;
            for (int k = 0; k < 4; ++k) {
                if (r.last && k == 2) continue;  // the trailing pair's rear is the wake's
                const Vector3d mid = 0.5 * (r.corner[k] + r.corner[(k + 1) % 4]);
                Vector3d local = stream;
                for (Eigen::Index s = 0; s < n; ++s) local += gamma[s] * velocity(mid, s);
                const Vector3d l = r.corner[(k + 1) % 4] - r.corner[k];
                side += gamma[q] * local.cross(l).y();
            }
        }
        return side / (0.5 * area_);
    }

    // The fin as lofted: its height, its area and the thickness of its root
    // section over its chord.
    double fin_height() const { return fin_height_; }
    double fin_area() const { return fin_area_; }
    double fin_thickness() const { return fin_thickness_; }

private:
    struct Ring {
        std::array<Vector3d, 4> corner;  // front inner, front outer, rear outer, rear inner
        bool last = false;
        int surface = 0;  // 0 wing, 1 tail, 2 fin
    };

    void add(const std::vector<MeanLine>& stations, int surface) {
        for (std::size_t j = 0; j + 1 < stations.size(); ++j) {
            const MeanLine &inner = stations[j], &outer = stations[j + 1];
            for (int i = 0; i < m_; ++i) {
                const double f0 = (i + 0.25) / m_, f1 = (i + 1.25) / m_;
                rings_.push_back(Ring{{inner.at(f0), outer.at(f0), outer.at(f1), inner.at(f1)}, i + 1 == m_, surface});
                const double fc = (i + 0.75) / m_;
                control_.push_back(0.5 * (inner.at(fc) + outer.at(fc)));
                // The normal of the mean surface at the control point; its
                // sign does not enter the tangency condition.
                const double d = 0.01 / m_;
                const Vector3d along = inner.at(fc + d) + outer.at(fc + d) - inner.at(fc - d) - outer.at(fc - d);
                normal_.push_back(along.cross(outer.at(fc) - inner.at(fc)).normalized());
            }
        }
    }

    // The velocity at p of ring q at unit strength, with its legs if it sheds.
    Vector3d velocity(const Vector3d& p, Eigen::Index q) const {
        const Ring& r = rings_[static_cast<std::size_t>(q)];
        const auto& c = r.corner;
        Vector3d v = lattice_detail::segment(p, c[0], c[1]) + lattice_detail::segment(p, c[3], c[0]) +
                     lattice_detail::segment(p, c[1], c[2]);
        if (!r.last) return v + lattice_detail::segment(p, c[2], c[3]);
        const Vector3d far(1e4, 0.0, 0.0);
        return v + lattice_detail::segment(p, c[2], c[2] + far) + lattice_detail::segment(p, c[3] + far, c[3]);
    }

    int m_;
    std::vector<Ring> rings_;
    std::vector<Vector3d> control_, normal_;
    Eigen::PartialPivLU<Eigen::MatrixXd> lu_;
    double area_ = 1.0, fin_height_ = 0.0, fin_area_ = 0.0, fin_thickness_ = 0.0;
};

}  // namespace halvane::validation::fin_lattice
