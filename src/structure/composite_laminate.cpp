#include "structure/composite_laminate.h"

#include <cmath>
#include <string>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::structure {

Matrix3 OrthotropicLamina::Q() const {
    const double d = 1.0 - nu12 * nu21();
    Matrix3 q;
    q << E1 / d, nu12 * E2 / d, 0.0,
         nu12 * E2 / d, E2 / d, 0.0,
         0.0, 0.0, G12;
    return q;
}

std::pair<double, double> OrthotropicLamina::shear_moduli() const {
    return {G13.value_or(G12), G23.value_or(G12)};
}

Matrix3 transformed_Q(const OrthotropicLamina& mat, double angle_deg) {
    const Matrix3 q = mat.Q();
    const double Q11 = q(0, 0), Q12 = q(0, 1), Q22 = q(1, 1), Q66 = q(2, 2);
    const double t = radians(angle_deg);
    const double c = std::cos(t), s = std::sin(t);
    const double c2 = c * c, s2 = s * s, c4 = c2 * c2, s4 = s2 * s2;
    const double q11 = Q11 * c4 + 2.0 * (Q12 + 2.0 * Q66) * c2 * s2 + Q22 * s4;
    const double q22 = Q11 * s4 + 2.0 * (Q12 + 2.0 * Q66) * c2 * s2 + Q22 * c4;
    const double q12 = (Q11 + Q22 - 4.0 * Q66) * c2 * s2 + Q12 * (c4 + s4);
    const double q16 = (Q11 - Q12 - 2.0 * Q66) * c2 * c * s - (Q22 - Q12 - 2.0 * Q66) * c * s2 * s;
    const double q26 = (Q11 - Q12 - 2.0 * Q66) * c * s2 * s - (Q22 - Q12 - 2.0 * Q66) * c2 * c * s;
    const double q66 = (Q11 + Q22 - 2.0 * Q12 - 2.0 * Q66) * c2 * s2 + Q66 * (c4 + s4);
    Matrix3 r;
    r << q11, q12, q16, q12, q22, q26, q16, q26, q66;
    return r;
}

Laminate::Laminate(std::vector<Ply> plies_in, double shear_correction)
    : plies(std::move(plies_in)), ks(shear_correction) {
    if (plies.empty()) throw InvalidValue("Laminate requires at least one ply.");
    for (std::size_t k = 0; k < plies.size(); ++k) {
        const Ply& p = plies[k];
        const OrthotropicLamina& m = p.material;
        const std::string ply = "Ply " + std::to_string(k + 1);
        const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
        const auto [g13, g23] = m.shear_moduli();
        if (!positive(m.E1) || !positive(m.E2) || !positive(m.G12) || !positive(g13) || !positive(g23))
            throw InvalidValue(ply + ": the moduli must be positive finite numbers.");
        // 1 − ν12·ν21 > 0, i.e. ν12² < E1/E2: otherwise the reduced
        // stiffness is not positive definite and the model has no meaning
        // (the shell solver would only report a free rigid-body motion).
        if (!std::isfinite(m.nu12) || !(m.nu12 * m.nu12 < m.E1 / m.E2))
            throw InvalidValue(ply + ": Poisson's ratio must satisfy nu12^2 < E1/E2.");
        if (!positive(p.thickness)) throw InvalidValue(ply + ": the thickness must be a positive finite number.");
        if (!std::isfinite(p.angle_deg)) throw InvalidValue(ply + ": the angle must be a finite number.");
    }
    for (const Ply& p : plies) h += p.thickness;
    z.reserve(plies.size() + 1);
    z.push_back(-h / 2.0);
    for (const Ply& p : plies) z.push_back(z.back() + p.thickness);
}

LaminateMatrices Laminate::matrices() const {
    LaminateMatrices m{Matrix3::Zero(), Matrix3::Zero(), Matrix3::Zero(), Matrix2::Zero()};
    for (std::size_t k = 0; k < plies.size(); ++k) {
        const double zb = z[k], zt = z[k + 1];
        const Matrix3 qb = transformed_Q(plies[k].material, plies[k].angle_deg);
        m.A += qb * (zt - zb);
        m.B += 0.5 * qb * (zt * zt - zb * zb);
        m.D += (qb / 3.0) * (zt * zt * zt - zb * zb * zb);
        const auto [g13, g23] = plies[k].material.shear_moduli();
        const double t = radians(plies[k].angle_deg);
        const double c = std::cos(t), s = std::sin(t);
        Matrix2 g;
        g << g13 * c * c + g23 * s * s, (g13 - g23) * s * c,
             (g13 - g23) * s * c, g13 * s * s + g23 * c * c;
        m.As += ks * g * (zt - zb);
    }
    return m;
}

Laminate ply_stack(const OrthotropicLamina& mat, const std::vector<double>& angles_deg, double t) {
    std::vector<Ply> plies;
    for (double a : angles_deg) plies.push_back(Ply{mat, a, t});
    return Laminate(std::move(plies));
}

std::pair<Q8Values, Q8Values> q8_derivatives(double xi, double eta) {
    const double a = 1.0 - eta, b = 1.0 + eta, c = 1.0 - xi, d = 1.0 + xi;
    const Q8Values dxi = {0.25 * a * (2 * xi + eta), -xi * a, 0.25 * a * (2 * xi - eta), 0.5 * (1 - eta * eta),
                          0.25 * b * (2 * xi + eta), -xi * b, 0.25 * b * (2 * xi - eta), -0.5 * (1 - eta * eta)};
    const Q8Values deta = {0.25 * c * (xi + 2 * eta), -0.5 * (1 - xi * xi), 0.25 * d * (2 * eta - xi), -d * eta,
                           0.25 * d * (xi + 2 * eta), 0.5 * (1 - xi * xi), 0.25 * c * (2 * eta - xi), -c * eta};
    return {dxi, deta};
}

}  // namespace halvane::structure
