#include "structure/vortex_ring_lattice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "aircraft/aircraft_geometry.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "structure/angles.h"

namespace halvane::structure {

namespace {

constexpr double kPi = std::numbers::pi;

double deg(double d) { return d * RAD; }

double eta_of(const VLMGeometry& g, double y) { return 2.0 * std::abs(y) / g.span; }

}  // namespace

double VLMGeometry::chord(double y) const { return chord_root + (chord_tip - chord_root) * eta_of(*this, y); }

double VLMGeometry::xle(double y) const { return std::tan(deg(sweep_deg)) * std::abs(y); }

double VLMGeometry::twist(double y) const {
    return deg(twist_root_deg + (twist_tip_deg - twist_root_deg) * eta_of(*this, y));
}

double VLMGeometry::rise(double y) const {
    return aircraft::dihedral_rise(std::abs(y), span / 2.0, dihedral_deg, dihedral_outer_deg,
                                   std::clamp(dihedral_break, 0.0, 1.0));
}

Vector3d finite_vortex_velocity(const Vector3d& p, const Vector3d& a, const Vector3d& b, double core) {
    const Vector3d r1 = p - a;
    const Vector3d r2 = p - b;
    const Vector3d r0 = b - a;
    const Vector3d c = r1.cross(r2);
    const double c2 = c.squaredNorm();
    const double n1 = r1.norm();
    const double n2 = r2.norm();
    if (c2 < core * core || n1 < core || n2 < core) return Vector3d::Zero();
    return c / (4.0 * kPi * c2) * r0.dot(r1 / n1 - r2 / n2);
}

Vector3d ring_velocity(const Vector3d& p, const RingCorners& ring) {
    Vector3d v = Vector3d::Zero();
    for (int k = 0; k < 4; ++k) v += finite_vortex_velocity(p, ring[k], ring[(k + 1) % 4]);
    return v;
}

Vector3d horseshoe_wake_velocity(const Vector3d& p, const Vector3d& a, const Vector3d& b, const Vector3d& wake_dir,
                                 double wake_length) {
    return ring_velocity(p, {a, b, b + wake_dir * wake_length, a + wake_dir * wake_length});
}

SteadyVortexRingVLM::SteadyVortexRingVLM(const VLMGeometry& geom, double rho, double velocity, double alpha_deg,
                                         double beta_deg, double wake_lengths)
    : geom_(geom), rho_(rho), velocity_(velocity), alpha_(deg(alpha_deg)), beta_(deg(beta_deg)),
      wake_lengths_(wake_lengths) {
    if (geom_.nx < 1 || geom_.ny_half < 1) throw InvalidValue("格子の分割数は1以上にしてください");
    if (!(geom_.span > 0.0)) throw InvalidValue("翼幅は正の値にしてください");
    const int nx = geom_.nx;
    const int ns = 2 * geom_.ny_half;
    xc_.resize(nx + 1);
    ys_.resize(ns + 1);
    for (int i = 0; i <= nx; ++i) xc_[i] = 0.5 * (1.0 - std::cos(kPi * i / nx));
    // Cosine stations, exactly mirrored, the middle one on the plane.
    for (int j = 0; j < geom_.ny_half; ++j) {
        ys_[j] = -(geom_.span / 2.0) * std::cos(kPi * j / ns);
        ys_[ns - j] = -ys_[j];
    }
    ys_[geom_.ny_half] = 0.0;
    reference_.resize((ns + 1) * (nx + 1), 3);
    for (int j = 0; j <= ns; ++j)
        for (int i = 0; i <= nx; ++i) reference_.row(j * (nx + 1) + i) = surface_point(xc_[i], ys_[j]).transpose();
    vertices_ = reference_;
}

Vector3d SteadyVortexRingVLM::freestream() const {
    return velocity_ * Vector3d(std::cos(alpha_) * std::cos(beta_), std::sin(beta_), std::sin(alpha_) * std::cos(beta_));
}

Vector3d SteadyVortexRingVLM::surface_point(double xsi, double y) const {
    const double c = geom_.chord(y);
    const double x_le = geom_.xle(y);
    const double x = x_le + xsi * c;
    double z = -(x - (x_le + 0.25 * c)) * std::tan(geom_.twist(y));
    z += geom_.rise(y);
    return {x, y, z};
}

void SteadyVortexRingVLM::set_vertices_from_flat_points(const Rows3& pts) {
    if (pts.rows() != vertices_.rows()) {
        throw InvalidValue("Expected VLM vertices shape (" + std::to_string(vertices_.rows()) + ", 3), got (" +
                           std::to_string(pts.rows()) + ", 3)");
    }
    if (!pts.allFinite()) throw InvalidValue("VLM vertices must be finite numbers");
    vertices_ = pts;
}

std::vector<LatticePanel> SteadyVortexRingVLM::panels() const {
    const int nx = geom_.nx;
    const int ns = 2 * geom_.ny_half;
    std::vector<LatticePanel> out;
    out.reserve(static_cast<size_t>(ns) * nx);
    for (int j = 0; j < ns; ++j) {
        for (int i = 0; i < nx; ++i) {
            LatticePanel p{j, i, {}};
            p.corners.row(0) = vertex(j, i).transpose();
            p.corners.row(1) = vertex(j + 1, i).transpose();
            p.corners.row(2) = vertex(j + 1, i + 1).transpose();
            p.corners.row(3) = vertex(j, i + 1).transpose();
            out.push_back(p);
        }
    }
    return out;
}

Vector3d SteadyVortexRingVLM::normal(const PanelCorners& c) {
    // Cross product of the diagonals: the mean normal of a warped (twisted)
    // panel, the same for a panel and its mirror image.
    const Vector3d n = (c.row(2) - c.row(0)).transpose().cross((c.row(3) - c.row(1)).transpose());
    return n / n.norm();
}

Vector3d SteadyVortexRingVLM::collocation(const PanelCorners& c) {
    const Vector3d f = 0.5 * (c.row(0) + c.row(1)).transpose();
    const Vector3d a = 0.5 * (c.row(3) + c.row(2)).transpose();
    return f + 0.75 * (a - f);
}

Vector3d SteadyVortexRingVLM::shifted_vertex(int j, int i) const {
    const int nx = geom_.nx;
    if (i < nx) return vertex(j, i) + 0.25 * (vertex(j, i + 1) - vertex(j, i));
    return vertex(j, nx) + 0.25 * (vertex(j, nx) - vertex(j, nx - 1));
}

VortexRingResult SteadyVortexRingVLM::solve() const {
    const int nx = geom_.nx;
    VortexRingResult r;
    r.panel_data = panels();
    const int N = static_cast<int>(r.panel_data.size());
    const Vector3d vinf = freestream();
    const Vector3d e_w = vinf / vinf.norm();
    const double L_w = wake_lengths_ * geom_.span;

    r.control_points.resize(N, 3);
    r.normals.resize(N, 3);
    r.force_points.resize(N, 3);
    std::vector<RingCorners> rings(N);
    std::vector<bool> trailing(N, false);
    for (int k = 0; k < N; ++k) {
        const auto& p = r.panel_data[k];
        r.control_points.row(k) = collocation(p.corners).transpose();
        r.normals.row(k) = normal(p.corners).transpose();
        rings[k] = {shifted_vertex(p.j, p.i), shifted_vertex(p.j + 1, p.i), shifted_vertex(p.j + 1, p.i + 1),
                    shifted_vertex(p.j, p.i + 1)};
        r.force_points.row(k) = (0.5 * (rings[k][0] + rings[k][1])).transpose();
        trailing[k] = p.i == nx - 1;
    }

    // Velocity of ring b (with its wake ring on the trailing edge) at point a.
    Eigen::MatrixXd vx(N, N), vy(N, N), vz(N, N);
    for (int a = 0; a < N; ++a) {
        const Vector3d pa = r.control_points.row(a).transpose();
        for (int b = 0; b < N; ++b) {
            Vector3d v = ring_velocity(pa, rings[b]);
            if (trailing[b]) v += horseshoe_wake_velocity(pa, rings[b][3], rings[b][2], e_w, L_w);
            vx(a, b) = v.x();
            vy(a, b) = v.y();
            vz(a, b) = v.z();
        }
    }
    Eigen::MatrixXd A(N, N);
    Eigen::VectorXd rhs(N);
    for (int a = 0; a < N; ++a) {
        const Vector3d n = r.normals.row(a).transpose();
        A.row(a) = n.x() * vx.row(a) + n.y() * vy.row(a) + n.z() * vz.row(a);
        rhs(a) = -n.dot(vinf);
    }
    r.gamma = lu_solve(A, rhs);

    r.induced_velocity.resize(N, 3);
    r.induced_velocity.col(0) = vx * r.gamma;
    r.induced_velocity.col(1) = vy * r.gamma;
    r.induced_velocity.col(2) = vz * r.gamma;

    r.forces.resize(N, 3);
    r.moments.resize(N, 3);
    for (int k = 0; k < N; ++k) {
        const auto& p = r.panel_data[k];
        const double dgamma = p.i > 0 ? r.gamma(k) - r.gamma(k - 1) : r.gamma(k);
        const Vector3d d = rings[k][1] - rings[k][0];
        const Vector3d vloc = vinf + r.induced_velocity.row(k).transpose();
        const Vector3d F = rho_ * dgamma * vloc.cross(d);
        r.forces.row(k) = F.transpose();
        r.moments.row(k) = r.force_points.row(k).cross(F.transpose());
        r.force_total += F;
    }
    // The velocity at a control point has no normal part, so the pressure
    // loads above stand normal to the panels and their drag is CL·tan α, not
    // the induced drag: the suction along the leading edge is missing. The
    // near-field drag takes the velocity on each bound segment instead, where
    // the bound vortices' own normal wash cancels and the trailing vortices'
    // downwash is left.
    r.bound_forces.resize(N, 3);
    Vector3d bound_total = Vector3d::Zero();
    for (int k = 0; k < N; ++k) {
        const auto& p = r.panel_data[k];
        const Vector3d pk = r.force_points.row(k).transpose();
        Vector3d w = Vector3d::Zero();
        for (int b = 0; b < N; ++b) {
            Vector3d v = ring_velocity(pk, rings[b]);
            if (trailing[b]) v += horseshoe_wake_velocity(pk, rings[b][3], rings[b][2], e_w, L_w);
            w += r.gamma(b) * v;
        }
        const double dgamma = p.i > 0 ? r.gamma(k) - r.gamma(k - 1) : r.gamma(k);
        const Vector3d F = rho_ * dgamma * (vinf + w).cross(rings[k][1] - rings[k][0]);
        r.bound_forces.row(k) = F.transpose();
        bound_total += F;
    }
    const double q = 0.5 * rho_ * velocity_ * velocity_;
    const double S = geom_.span * (geom_.chord_root + geom_.chord_tip) / 2.0;
    const Vector3d e_D = e_w;
    const Vector3d e_L = e_D.cross(Vector3d::UnitY()).normalized();
    r.CL = r.force_total.dot(e_L) / (q * S);
    r.CDi = bound_total.dot(e_D) / (q * S);
    return r;
}

}  // namespace halvane::structure
