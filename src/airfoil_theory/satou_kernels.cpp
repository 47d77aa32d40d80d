#include "airfoil_theory/satou_kernels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "airfoil_theory/theodorsen_spectral.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::satou {

namespace {

constexpr double kPi = std::numbers::pi;

void check_same_length(Eigen::Index a, Eigen::Index b, const char* what) {
    if (a != b) {
        throw InvalidValue(std::string(what) + ": 配列の長さが一致しません（" + std::to_string(a) + " と " +
                           std::to_string(b) + "）。");
    }
}

// |2 sin(theta/2)|^p with 0^0 = 1 and 0^(negative) = inf, as pow does.
double sine_power(double theta, double p) { return std::pow(std::abs(2.0 * std::sin(theta / 2.0)), p); }

SurfaceXYS integrate_surface(const Array& theta, const Array& chi0, const Array& g, double A, double B,
                             double tau_over_pi, double h, double trailing_edge_x) {
    const Eigen::Index n = theta.size();
    Array f(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        f[k] = sine_power(theta[k], 1.0 - tau_over_pi) / (std::exp(B * std::sin(theta[k])) * g[k]);
    }
    const double scale = std::exp(-A);
    SurfaceXYS out;
    out.x = -scale * cumulative_simpson(f * chi0.cos(), h);
    // Only a real shift is added, so that the English frame keeps the -0.0
    // of the integral's start.
    if (trailing_edge_x != 0.0) out.x += trailing_edge_x;
    out.y = -scale * cumulative_simpson(f * chi0.sin(), h);
    out.s = scale * cumulative_simpson(f, h);
    return out;
}

}  // namespace

void AngleOfAttack::check_length(Eigen::Index n, const char* what) const {
    if (is_array_) check_same_length(values_.size(), n, what);
}

Array cumulative_simpson(const Array& y, double h) {
    const Eigen::Index n = y.size();
    Array F = Array::Zero(n);
    if (n < 3) {
        for (Eigen::Index k = 1; k < n; ++k) F[k] = F[k - 1] + 0.5 * h * (y[k - 1] + y[k]);
        return F;
    }
    Eigen::Index k = 0;
    for (; k + 2 <= n - 1; k += 2) {
        F[k + 1] = F[k] + (h / 12.0) * (5.0 * y[k] + 8.0 * y[k + 1] - y[k + 2]);
        F[k + 2] = F[k] + (h / 3.0) * (y[k] + 4.0 * y[k + 1] + y[k + 2]);
    }
    if (k + 1 == n - 1) F[n - 1] = F[n - 2] + 0.5 * h * (y[n - 2] + y[n - 1]);
    return F;
}

double periodic_simpson_integral(const Array& y, double h) {
    const Eigen::Index m = y.size();
    if (m == 0) return 0.0;
    // Y_0..Y_M with Y_M = Y_0: the ends weigh 1, odd entries 4, inner even ones 2.
    double odd = 0.0;
    double even = 0.0;
    for (Eigen::Index i = 1; i < m; ++i) (i % 2 == 1 ? odd : even) += y[i];
    return (h / 3.0) * (y[0] + y[0] + 4.0 * odd + 2.0 * even);
}

Array watson_conjugate(const Array& values) {
    if (values.size() % 2 != 0) {
        throw InvalidValue("watson_conjugate: 格子点数 2N は偶数である必要があります。");
    }
    if (values.size() < 4) return Array::Zero(values.size());  // no odd offset p < N
    // Watson's sum -(1/N) sum_{odd p<N} cot(p pi/2N) (v_{j+p} - v_{j-p}) is the
    // conjugate of the trigonometric interpolant on an even grid; the
    // spectral conjugate gives the same numbers in O(N log N).
    return theodorsen::conjugate(values);
}

std::vector<bool> unusable_points(const Array& denominator) {
    // The scale comes from the finite entries only, so that one infinite
    // entry does not make every other one look negligible.
    double largest = 0.0;
    for (double d : denominator) {
        if (std::isfinite(d)) largest = std::max(largest, std::abs(d));
    }
    const double limit = 1e-09 * (largest + 1.0);
    std::vector<bool> bad(static_cast<std::size_t>(denominator.size()));
    for (Eigen::Index k = 0; k < denominator.size(); ++k) {
        const double d = std::abs(denominator[k]);
        bad[static_cast<std::size_t>(k)] = !std::isfinite(d) || d < limit;
    }
    return bad;
}

Array safe_divide_and_fill(const Array& numerator, const Array& denominator, const Array& theta) {
    check_same_length(numerator.size(), denominator.size(), "_safe_divide_and_fill");
    check_same_length(theta.size(), denominator.size(), "_safe_divide_and_fill");
    const std::vector<bool> bad = unusable_points(denominator);
    const Eigen::Index n = denominator.size();
    Eigen::VectorXd good_theta(n);
    Eigen::VectorXd good_value(n);
    Eigen::Index used = 0;
    Array out(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        if (bad[static_cast<std::size_t>(k)]) continue;
        out[k] = numerator[k] / denominator[k];
        good_theta[used] = theta[k];
        good_value[used] = out[k];
        ++used;
    }
    if (used == n) return out;
    if (used == 0) throw InvalidValue("_safe_divide_and_fill: 分母がすべて 0 に近く、補間できる点がありません。");
    for (Eigen::Index k = 0; k < n; ++k) {
        if (bad[static_cast<std::size_t>(k)]) out[k] = interp(theta[k], good_theta.head(used), good_value.head(used));
    }
    return out;
}

GridFactors::GridFactors(const Array& theta, const AngleOfAttack& alpha) {
    alpha.check_length(theta.size(), "q_alpha");
    const Eigen::Index n = theta.size();
    stagnation.resize(n);
    for (Eigen::Index j = 0; j < n; ++j) stagnation[j] = 2.0 * std::abs(std::cos(theta[j] / 2.0 - alpha.at(j)));
    trailing = (2.0 * (theta / 2.0).sin()).abs();
    log_trailing = trailing.log();
    sin = theta.sin();
    cos = theta.cos();
    sin2 = (2.0 * theta).sin();
}

Array q_alpha(const GridFactors& f, double tau_over_pi, double A, double B, const Array& g) {
    check_same_length(g.size(), f.sin.size(), "q_alpha");
    Array q(g.size());
    for (Eigen::Index j = 0; j < g.size(); ++j) {
        // |2 sin(theta/2)|^(tau/pi) with 0^0 = 1, 0^(+) = 0 and 0^(-) = inf.
        const double power = tau_over_pi == 0.0 ? 1.0 : std::exp(tau_over_pi * f.log_trailing[j]);
        q[j] = f.stagnation[j] * power * std::exp(A + B * f.sin[j]) * g[j];
    }
    return q;
}

Array q_alpha(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi, double A, double B,
              const Array& g) {
    check_same_length(g.size(), theta.size(), "q_alpha");
    return q_alpha(GridFactors(theta, alpha), tau_over_pi, A, B, g);
}

Array q_alpha(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi, double A, double B,
              const GFunction& g) {
    return q_alpha(theta, alpha, tau_over_pi, A, B, g(theta));
}

Array pressure_coefficient(const Array& q) { return 1.0 - q.square(); }

Closure closure_coefficients(const Array& theta, const Array& log_g, double h) {
    check_same_length(log_g.size(), theta.size(), "_closure_coefficients");
    return closure_coefficients(GridFactors(theta, 0.0), log_g, h);
}

Closure closure_coefficients(const GridFactors& f, const Array& log_g, double h) {
    check_same_length(log_g.size(), f.sin.size(), "_closure_coefficients");
    Closure c;
    c.A = (-1.0 / (2.0 * kPi)) * periodic_simpson_integral(log_g, h);
    c.B = (-1.0 / kPi) * periodic_simpson_integral(log_g * f.sin, h);
    c.tau_over_pi = 1.0 + (1.0 / kPi) * periodic_simpson_integral(log_g * f.cos, h);
    c.m = periodic_simpson_integral(log_g * f.sin2, h);
    return c;
}

Array chi0(const Array& theta, const Array& log_g, double tau_over_pi, double B) {
    check_same_length(log_g.size(), theta.size(), "_chi0");
    const Array conj = watson_conjugate(log_g);
    Array chi(theta.size());
    for (Eigen::Index j = 0; j < theta.size(); ++j) {
        const double t = theta[j];
        const double phi = t >= 0.0 ? (kPi - t) / 2.0 : (kPi - t) / 2.0 - kPi;
        chi[j] = t / 2.0 - tau_over_pi * phi - B * std::cos(t) + conj[j];
    }
    return chi;
}

SurfacePair integrate_coordinates(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                  const Array& g_up, const Array& g_lo, double A, double B,
                                  double tau_over_pi, double h, double trailing_edge_x) {
    const Eigen::Index n = theta_half.size();
    check_same_length(chi0_up.size(), n, "_integrate_coordinates");
    check_same_length(chi0_lo.size(), n, "_integrate_coordinates");
    check_same_length(g_up.size(), n, "_integrate_coordinates");
    check_same_length(g_lo.size(), n, "_integrate_coordinates");
    SurfacePair out;
    out.upper = integrate_surface(theta_half, chi0_up, g_up, A, B, tau_over_pi, h, trailing_edge_x);
    out.lower = integrate_surface(-theta_half, chi0_lo, g_lo, A, B, tau_over_pi, h, trailing_edge_x);
    return out;
}

void validate_joukowski(double c, double beta) {
    if (!(c > 0)) throw InvalidValue("c > 0 である必要があります。");
    const std::complex<double> m = c - std::polar(1.0, -beta);
    if (!(std::abs(m + c) < 1.0)) {
        throw InvalidValue("c=" + format_repr(c) + ", beta=" + cformat("%.4f", beta) +
                           " rad は無効な組み合わせです（|m+c|>=1 となり翼型が自己交差します）。"
                           "beta=0近傍では概ね 0<c<1 の範囲を使ってください。");
    }
}

}  // namespace halvane::satou
