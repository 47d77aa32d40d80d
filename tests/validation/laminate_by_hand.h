// Classical lamination theory and the Tsai–Wu index, written out for the
// thin-walled bounds of the CFRP structure cases so that a bound does not
// lean on the laminate code of the shell it holds: the plane-stress reduced
// stiffness Q of the lamina, Q̄ of a ply turned by θ (Jones, Mechanics of
// Composite Materials, 2.82), the membrane stiffness A = Σ Q̄ₖ tₖ, and a
// ply's stresses in its material axes, σ₁ = c²σx + s²σy + 2cs τxy,
// σ₂ = s²σx + c²σy − 2cs τxy, τ₁₂ = cs(σy − σx) + (c² − s²) τxy.
// Only the layup (angles and thicknesses) and the lamina's constants are read
// from the laminate.
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "structure/composite_laminate.h"

namespace halvane::validation::laminate_by_hand {

inline Eigen::Matrix3d reduced_stiffness(const structure::OrthotropicLamina& m) {
    const double nu21 = m.nu12 * m.E2 / m.E1, den = 1.0 - m.nu12 * nu21;
    Eigen::Matrix3d q = Eigen::Matrix3d::Zero();
    q(0, 0) = m.E1 / den;
    q(1, 1) = m.E2 / den;
    q(0, 1) = q(1, 0) = m.nu12 * m.E2 / den;
    q(2, 2) = m.G12;
    return q;
}

// Q̄ of a ply at angle_deg from the laminate's x axis.
inline Eigen::Matrix3d turned_stiffness(const structure::OrthotropicLamina& m, double angle_deg) {
    const Eigen::Matrix3d q = reduced_stiffness(m);
    const double a = angle_deg * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    const double c2 = c * c, s2 = s * s;
    const double q11 = q(0, 0), q22 = q(1, 1), q12 = q(0, 1), q66 = q(2, 2);
    Eigen::Matrix3d r;
    r(0, 0) = q11 * c2 * c2 + 2.0 * (q12 + 2.0 * q66) * c2 * s2 + q22 * s2 * s2;
    r(1, 1) = q11 * s2 * s2 + 2.0 * (q12 + 2.0 * q66) * c2 * s2 + q22 * c2 * c2;
    r(0, 1) = r(1, 0) = (q11 + q22 - 4.0 * q66) * c2 * s2 + q12 * (c2 * c2 + s2 * s2);
    r(2, 2) = (q11 + q22 - 2.0 * q12 - 2.0 * q66) * c2 * s2 + q66 * (c2 * c2 + s2 * s2);
    r(0, 2) = r(2, 0) = (q11 - q12 - 2.0 * q66) * c2 * c * s + (q12 - q22 + 2.0 * q66) * c * s2 * s;
    r(1, 2) = r(2, 1) = (q11 - q12 - 2.0 * q66) * c * s2 * s + (q12 - q22 + 2.0 * q66) * c2 * c * s;
    return r;
}

// A = Σ Q̄ₖ tₖ of the laminate's plies, each of the lamina `m`.
inline Eigen::Matrix3d membrane_stiffness(const structure::OrthotropicLamina& m, const structure::Laminate& lam) {
    Eigen::Matrix3d a = Eigen::Matrix3d::Zero();
    for (const structure::Ply& ply : lam.plies) a += turned_stiffness(m, ply.angle_deg) * ply.thickness;
    return a;
}

// The stresses (σ₁, σ₂, τ₁₂) in the material axes of a ply at angle_deg
// under the mid-surface strain (εx, εy, γxy).
inline Eigen::Vector3d ply_stress(const structure::OrthotropicLamina& m, double angle_deg,
                                  const Eigen::Vector3d& strain) {
    const Eigen::Vector3d g = turned_stiffness(m, angle_deg) * strain;
    const double a = angle_deg * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    return {c * c * g[0] + s * s * g[1] + 2.0 * c * s * g[2], s * s * g[0] + c * c * g[1] - 2.0 * c * s * g[2],
            c * s * (g[1] - g[0]) + (c * c - s * s) * g[2]};
}

// Tsai–Wu, F12 = −½√(F11·F22), on material-axis stresses.
inline double tsai_wu(const structure::OrthotropicLamina& m, const Eigen::Vector3d& t) {
    const double f1 = 1 / m.Xt - 1 / m.Xc, f2 = 1 / m.Yt - 1 / m.Yc, f11 = 1 / (m.Xt * m.Xc), f22 = 1 / (m.Yt * m.Yc),
                 f66 = 1 / (m.S12 * m.S12), f12 = -0.5 * std::sqrt(f11 * f22);
    return f1 * t[0] + f2 * t[1] + f11 * t[0] * t[0] + f22 * t[1] * t[1] + 2 * f12 * t[0] * t[1] + f66 * t[2] * t[2];
}

// The largest Tsai–Wu index over the laminate's plies under a running load
// N along x alone (N/m): the membrane strain A⁻¹ (N, 0, 0).
inline double worst_tsai_wu(const structure::OrthotropicLamina& m, const structure::Laminate& lam, double n) {
    const Eigen::Vector3d strain = membrane_stiffness(m, lam).inverse() * Eigen::Vector3d(n, 0.0, 0.0);
    double worst = 0.0;
    for (const structure::Ply& ply : lam.plies) worst = std::max(worst, tsai_wu(m, ply_stress(m, ply.angle_deg, strain)));
    return worst;
}

// The membrane modulus-thickness 1/(A⁻¹)₁₁ of the laminate along x, N/m.
inline double axial_stiffness(const structure::OrthotropicLamina& m, const structure::Laminate& lam) {
    return 1.0 / membrane_stiffness(m, lam).inverse()(0, 0);
}

}  // namespace halvane::validation::laminate_by_hand
