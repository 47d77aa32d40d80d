// The classical linearised longitudinal model of a rigid wing-and-tail
// aircraft in a steady glide, from closed-form stability derivatives: the
// small perturbations u, w, q, θ in stability axes about the glide at the
// path angle γ₀ (negative descending), no thrust, no compressibility
// (C_Lu = C_Du = C_mu = 0). The derivatives are the textbook ones of a wing
// and a tail whose lift acts at their aerodynamic centres:
//   C_Lα  = a_w + η a_t (S_t/S)(1 − dε/dα)
//   C_mα  = a_w x_w/c̄ − η a_t V_H (1 − dε/dα),      V_H = S_t l_t/(S c̄)
//   C_mq  = −2 η a_t V_H l_t/c̄,                       C_Lq = 2 η a_t V_H
//   C_mα̇ = −2 η a_t V_H (l_ε/c̄) dε/dα,              C_Lα̇ = 2 η a_t (S_t/S)(l_ε/c̄) dε/dα
//   C_Dα  = 2 C_L C_Lα/(π A e) (or the slope of a drag polar stated in α)
// (rates made dimensionless by c̄/2V; l_ε the distance over which the
// downwash is carried from the wing to the tail), and the dimensional
// derivatives of the stability-axis equations
//   u̇ = X_u u + X_w w − g cos γ₀ θ
//   ẇ = Z_u u + Z_w w + Z_ẇ ẇ + (V + Z_q) q − g sin γ₀ θ
//   q̇ = M_w w + M_ẇ ẇ + M_q q,   θ̇ = q.
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace halvane::validation {

struct LongitudinalAircraft {
    double mass = 0.0;               // kg
    double iyy = 0.0;                // kg m²
    double rho = 1.225;              // kg/m³
    double g = 9.81;                 // m/s²
    double speed = 0.0;              // m/s, the glide's airspeed
    double wing_area = 0.0;          // m²
    double chord = 0.0;              // mean chord c̄, m
    double aspect = 0.0;             // wing aspect ratio
    double oswald = 1.0;             // span efficiency of the induced drag
    double wing_slope = 0.0;         // finite-wing lift slope a_w per radian
    double tail_slope = 0.0;         // finite-tail lift slope a_t per radian
    double tail_area = 0.0;          // m²
    double tail_arm = 0.0;           // centre of gravity to the tail's aerodynamic centre, m (behind)
    double wing_arm = 0.0;           // wing aerodynamic centre ahead of the centre of gravity, m
    double downwash_gradient = 0.0;  // dε/dα
    double downwash_length = 0.0;    // l_ε, m
    double tail_efficiency = 1.0;    // η, dynamic pressure ratio at the tail
    double lift_to_drag = 20.0;      // the glide's ratio E: C_D = C_L/E, tan γ₀ = −1/E
    // dC_D/dα of a drag polar stated against the angle of attack; when not
    // finite, the induced drag's 2 C_L C_Lα/(π A e).
    double drag_slope = std::numeric_limits<double>::quiet_NaN();
};

struct LongitudinalMode {
    // Period (s), damping ratio and natural frequency (rad/s) of a pair of
    // complex roots; for two real roots the period and damping are NaN and
    // ω_n is the geometric mean of their magnitudes.
    double period = std::numeric_limits<double>::quiet_NaN();
    double damping = std::numeric_limits<double>::quiet_NaN();
    double omega_n = std::numeric_limits<double>::quiet_NaN();
    std::complex<double> root;
};

struct LongitudinalModes {
    LongitudinalMode phugoid, short_period;
    Eigen::Matrix4d a;  // the state matrix of (u, w, q, θ)
    double k_inverse_density = 0.0;  // ρ S l_t/(2m)
};

inline LongitudinalModes longitudinal_modes(const LongitudinalAircraft& p) {
    const double v = p.speed, s = p.wing_area, c = p.chord, m = p.mass;
    const double gamma0 = -std::atan(1.0 / p.lift_to_drag);
    const double qbar = 0.5 * p.rho * v * v;
    const double cl = m * p.g * std::cos(gamma0) / (qbar * s);
    const double cd = cl / p.lift_to_drag;
    const double eta = p.tail_efficiency, at = p.tail_slope, aw = p.wing_slope;
    const double st_s = p.tail_area / s;
    const double vh = p.tail_area * p.tail_arm / (s * c);
    const double deda = p.downwash_gradient;
    const double cl_alpha = aw + eta * at * st_s * (1.0 - deda);
    const double cm_alpha = aw * p.wing_arm / c - eta * at * vh * (1.0 - deda);
    const double cm_q = -2.0 * eta * at * vh * p.tail_arm / c;
    const double cl_q = 2.0 * eta * at * vh;
    const double cm_alpha_dot = -2.0 * eta * at * vh * (p.downwash_length / c) * deda;
    const double cl_alpha_dot = 2.0 * eta * at * st_s * (p.downwash_length / c) * deda;
    const double cd_alpha = std::isfinite(p.drag_slope)
                                ? p.drag_slope
                                : 2.0 * cl * cl_alpha / (std::numbers::pi * p.aspect * p.oswald);

    const double f = qbar * s / (m * v);
    const double xu = -2.0 * f * cd, xw = f * (cl - cd_alpha);
    const double zu = -2.0 * f * cl, zw = -f * (cl_alpha + cd);
    const double zwd = -f * c / (2.0 * v) * cl_alpha_dot;
    const double zq = -f * c / 2.0 * cl_q;
    const double fm = qbar * s * c / p.iyy;
    const double mw = fm * cm_alpha / v;
    const double mwd = fm * c / (2.0 * v * v) * cm_alpha_dot;
    const double mq = fm * c / (2.0 * v) * cm_q;

    // (1 − Z_ẇ) ẇ = Z_u u + Z_w w + (V + Z_q) q − g sin γ₀ θ; q̇ takes M_ẇ ẇ.
    const double dz = 1.0 - zwd;
    const Eigen::RowVector4d wdot(zu / dz, zw / dz, (v + zq) / dz, -p.g * std::sin(gamma0) / dz);
    Eigen::Matrix4d a;
    a.row(0) << xu, xw, 0.0, -p.g * std::cos(gamma0);
    a.row(1) = wdot;
    a.row(2) = Eigen::RowVector4d(0.0, mw, mq, 0.0) + mwd * wdot;
    a.row(3) << 0.0, 0.0, 1.0, 0.0;

    LongitudinalModes out;
    out.a = a;
    out.k_inverse_density = p.rho * s * p.tail_arm / (2.0 * m);
    const Eigen::Vector4cd roots = a.eigenvalues();
    std::vector<std::complex<double>> complex_roots, real_roots;
    for (int i = 0; i < 4; ++i) {
        if (roots[i].imag() > 1e-9) complex_roots.push_back(roots[i]);
        if (std::abs(roots[i].imag()) <= 1e-9) real_roots.push_back(roots[i]);
    }
    std::sort(complex_roots.begin(), complex_roots.end(),
              [](auto x, auto y) { return std::abs(x) < std::abs(y); });
    const auto mode_of = [](std::complex<double> r) {
        LongitudinalMode mode;
        mode.root = r;
        mode.omega_n = std::abs(r);
        mode.damping = -r.real() / mode.omega_n;
        mode.period = 2.0 * std::numbers::pi / std::abs(r.imag());
        return mode;
    };
    if (complex_roots.size() == 2) {
        out.phugoid = mode_of(complex_roots[0]);
        out.short_period = mode_of(complex_roots[1]);
    } else if (complex_roots.size() == 1 && real_roots.size() == 2) {
        // One oscillatory pair and two subsidences: the pair is the phugoid
        // when the subsidences are the faster (the short period split in
        // two), the short period otherwise.
        LongitudinalMode pair = mode_of(complex_roots[0]), split;
        split.root = std::abs(real_roots[0]) < std::abs(real_roots[1]) ? real_roots[0] : real_roots[1];
        split.omega_n = std::sqrt(std::abs(real_roots[0] * real_roots[1]));
        if (split.omega_n > pair.omega_n) {
            out.phugoid = pair;
            out.short_period = split;
        } else {
            out.phugoid = split;
            out.short_period = pair;
        }
    }
    return out;
}

}  // namespace halvane::validation
