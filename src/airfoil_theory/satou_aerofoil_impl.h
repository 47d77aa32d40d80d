// Member definitions of SatouAerofoilT; included only by the units that
// instantiate it for an engine.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil_theory/satou_aerofoil.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::satou {

namespace detail {

inline const char* const kNoSolution = "先に solve() または design() を実行してください。";

inline bool all_finite(const Array& a) { return a.isFinite().all(); }

inline bool solution_finite(const SatouSolution& s) {
    return std::isfinite(s.A) && std::isfinite(s.B) && std::isfinite(s.tau_over_pi) && std::isfinite(s.m) &&
           all_finite(s.g) && all_finite(s.chi0) && all_finite(s.x_up) && all_finite(s.y_up) &&
           all_finite(s.s_up) && all_finite(s.x_lo) && all_finite(s.y_lo) && all_finite(s.s_lo);
}

// "% .6f" with the sign rule spelt out: a minus sign for negative values
// (negative zero included), a space otherwise; nan and inf follow the rule.
inline std::string dat_number(double v) {
    std::string text = std::isfinite(v) ? cformat("%.6f", v) : format_real(v, 6);
    if (text[0] != '-') text.insert(text.begin(), ' ');
    return text;
}

}  // namespace detail

template <class Policy>
SatouAerofoilT<Policy>::SatouAerofoilT(double N) {
    if (!(N >= 4)) throw InvalidValue("N はある程度大きく取ってください（論文の実例では N=60）。");
    if (N > 1e6) throw InvalidValue("N が大きすぎます（" + format_repr(N) + "）。");
    N_ = static_cast<int>(N);  // toward zero
    h_ = std::numbers::pi / N_;
    theta_full_.resize(2 * N_);
    for (int j = 0; j < 2 * N_; ++j) theta_full_[j] = -std::numbers::pi + j * h_;
    theta_half_.resize(N_ + 1);
    theta_half_.head(N_) = theta_full_.segment(N_, N_);
    theta_half_[N_] = std::numbers::pi;
}

template <class Policy>
const SatouSolution& SatouAerofoilT<Policy>::solution() const {
    if (!solution_) throw Error(detail::kNoSolution);
    return *solution_;
}

template <class Policy>
void SatouAerofoilT<Policy>::check_g(const Array& g) const {
    if (g.size() != 2 * N_) {
        throw InvalidValue("g の値の数が格子点数 2N=" + std::to_string(2 * N_) + " と一致しません（" +
                           std::to_string(g.size()) + " 個）。");
    }
    for (double v : g) {
        if (!(v > 0.0) || !std::isfinite(v)) {
            throw InvalidValue("g(θ) は正の有限値である必要があります（g=" + format_repr(v) + "）。");
        }
    }
}

template <class Policy>
SatouSolution SatouAerofoilT<Policy>::compute_solution(const Array& g, const Closure& c) const {
    const int n = N_;
    SatouSolution s;
    s.g = g;
    s.A = c.A;
    s.B = c.B;
    s.tau_over_pi = c.tau_over_pi;
    s.m = c.m;
    s.chi0 = Policy::chi0(theta_full_, g.log(), c.tau_over_pi, c.B);
    // Half contours from the trailing edge (entry N): the upper one ends at
    // theta = pi, the value at -pi with the slope turned by pi; the lower one
    // runs back to entry 0.
    Array g_up(n + 1), chi_up(n + 1), g_lo(n + 1), chi_lo(n + 1);
    g_up.head(n) = g.segment(n, n);
    g_up[n] = g[0];
    chi_up.head(n) = s.chi0.segment(n, n);
    chi_up[n] = s.chi0[0] + std::numbers::pi;
    g_lo = g.head(n + 1).reverse();
    chi_lo = s.chi0.head(n + 1).reverse();
    SurfacePair p = Policy::integrate_coordinates(theta_half_, chi_up, chi_lo, g_up, g_lo, c.A, c.B,
                                                  c.tau_over_pi, h_);
    s.x_up = std::move(p.upper.x);
    s.y_up = std::move(p.upper.y);
    s.s_up = std::move(p.upper.s);
    s.x_lo = std::move(p.lower.x);
    s.y_lo = std::move(p.lower.y);
    s.s_lo = std::move(p.lower.s);
    return s;
}

template <class Policy>
void SatouAerofoilT<Policy>::finalize(const Array& g, double A, double B, double tau_over_pi, double m) {
    check_g(g);
    SatouSolution s = compute_solution(g, Closure{A, B, tau_over_pi, m});
    if (!detail::solution_finite(s)) {
        // Computed constants, rounded as shown elsewhere (tau/pi to four decimals).
        throw InvalidValue("解が有限になりません（A=" + format_g(A, 6) + ", B=" + format_g(B, 6) +
                           ", tau/pi=" + format_fixed(tau_over_pi, 4) + "）。前の結果を保持します。");
    }
    solution_ = std::move(s);
}

template <class Policy>
SatouAerofoilT<Policy>& SatouAerofoilT<Policy>::solve(const Array& g) {
    check_g(g);
    const Closure c = Policy::closure_coefficients(theta_full_, g.log(), h_);
    finalize(g, c.A, c.B, c.tau_over_pi, c.m);
    return *this;
}

template <class Policy>
SatouAerofoilT<Policy>& SatouAerofoilT<Policy>::solve(const GFunction& g) {
    return solve(g(theta_full_));
}

template <class Policy>
DesignReport SatouAerofoilT<Policy>::design(const SpeedTarget& q_target, const AngleOfAttack& alpha,
                                            const DesignOptions& options) {
    if (options.max_iter < 1) {
        throw InvalidValue("max_iter は 1 以上である必要があります（" + std::to_string(options.max_iter) + "）。");
    }
    const Array& theta = theta_full_;
    const Eigen::Index n2 = theta.size();
    const Array q_t = q_target.evaluate(theta);
    if (q_t.size() != n2) {
        throw InvalidValue("目標速度の値の数が格子点数 2N=" + std::to_string(n2) + " と一致しません（" +
                           std::to_string(q_t.size()) + " 個）。");
    }
    if (!detail::all_finite(q_t)) throw InvalidValue("目標速度に有限でない値があります。");
    alpha.check_length(n2, "design");
    const double q_scale = q_t.abs().maxCoeff();
    if (!(q_scale > 0.0)) throw InvalidValue("目標速度がすべて 0 です。");

    // First g from (2-19) with A = B = 0 and tau/pi = tau0.
    const double tau0 = options.tau_over_pi_init;
    Array d(n2);
    for (Eigen::Index j = 0; j < n2; ++j) {
        d[j] = 2.0 * std::abs(std::cos(theta[j] / 2.0 - alpha.at(j))) *
               std::pow(std::abs(2.0 * std::sin(theta[j] / 2.0)), tau0);
    }
    Array g = Policy::safe_divide_and_fill(q_t, d, theta);

    DesignReport report;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    report.delta_A = report.delta_B = report.delta_tau_over_pi = nan;
    // The angle-only factors of the speed and the closure integrals, once.
    const GridFactors grid(theta, alpha);
    Closure c;
    bool have_coefficients = false;
    auto update_coefficients = [&] {
        const Closure next = closure_coefficients(grid, g.log(), h_);
        if (have_coefficients) {
            report.delta_A = next.A - c.A;
            report.delta_B = next.B - c.B;
            report.delta_tau_over_pi = next.tau_over_pi - c.tau_over_pi;
        }
        c = next;
        have_coefficients = true;
    };
    const LineSink& say = options.verbose;
    for (int k = 0; k < options.max_iter; ++k) {
        update_coefficients();
        const Array q_c = satou::q_alpha(grid, c.tau_over_pi, c.A, c.B, g);
        report.passes = k + 1;
        if (q_c.isNaN().any()) {  // g is lost; more passes cannot bring it back
            report.epsilon = nan;
            break;
        }
        // The error counts only where g is determined: the stagnation points
        // (a speed the division cannot use) are filled from their neighbours.
        const std::vector<bool> repaired = unusable_points(q_c);
        double worst = 0.0;
        for (Eigen::Index j = 0; j < n2; ++j) {
            if (!repaired[static_cast<std::size_t>(j)]) worst = std::max(worst, std::abs(q_c[j] - q_t[j]));
        }
        report.epsilon = worst / q_scale;
        if (say && (k < 5 || k % 20 == 0)) {
            say(cformat("  iter %3d:  A=%+.5f  B=%+.5f  tau/pi=%.5f  rel.err=%.3e", k, c.A, c.B, c.tau_over_pi,
                        report.epsilon));
        }
        if (report.epsilon < options.tol) {
            report.converged = true;
            if (say) say(cformat("  収束: iter %d, rel.err=%.3e", k, report.epsilon));
            break;
        }
        const Array r = Policy::safe_divide_and_fill(q_t, q_c, theta);
        g = g * r.pow(options.relax);
    }
    if (!report.converged) {
        if (say) {
            say(cformat("  警告: max_iter=%d に到達（rel.err=%.3e）。tau_over_pi_init や relax を調整するか "
                        "max_iter を増やしてください。",
                        options.max_iter, report.epsilon));
        }
        // The last correction changed g: its own constants close the contour.
        if (g.isFinite().all() && (g > 0.0).all()) update_coefficients();
    }
    if (!(g.isFinite().all() && (g > 0.0).all())) return report;
    SatouSolution s = compute_solution(g, c);
    if (!detail::solution_finite(s)) return report;
    solution_ = std::move(s);
    report.stored = true;
    return report;
}

template <class Policy>
ClosedContour SatouAerofoilT<Policy>::full_contour() const {
    const SatouSolution& s = solution();
    const int n = N_;
    ClosedContour c;
    c.theta.resize(2 * n + 1);
    c.x.resize(2 * n + 1);
    c.y.resize(2 * n + 1);
    c.theta.head(n + 1) = -theta_half_.reverse();
    c.x.head(n + 1) = s.x_lo.reverse();
    c.y.head(n + 1) = s.y_lo.reverse();
    c.theta.tail(n) = theta_half_.tail(n);
    c.x.tail(n) = s.x_up.tail(n);
    c.y.tail(n) = s.y_up.tail(n);
    return c;
}

template <class Policy>
double SatouAerofoilT<Policy>::chord_length() const {
    const ClosedContour c = full_contour();
    return ((c.x - Policy::trailing_edge_x).square() + c.y.square()).sqrt().maxCoeff();
}

template <class Policy>
double SatouAerofoilT<Policy>::CL(double alpha, std::optional<double> chord) const {
    const double c = chord ? *chord : chord_length();
    return ((8.0 * std::numbers::pi) / c) * std::sin(alpha);
}

template <class Policy>
Array SatouAerofoilT<Policy>::CL(const Array& alpha, std::optional<double> chord) const {
    const double c = chord ? *chord : chord_length();
    return ((8.0 * std::numbers::pi) / c) * alpha.sin();
}

template <class Policy>
double SatouAerofoilT<Policy>::Cm0(std::optional<double> chord) const {
    if (!solution_) throw Error(detail::kNoSolution);
    const double c = chord ? *chord : chord_length();
    return (-4.0 * solution_->m) / (c * c);
}

template <class Policy>
Array SatouAerofoilT<Policy>::q_alpha(const AngleOfAttack& alpha) const {
    const SatouSolution& s = solution();
    return Policy::q_alpha(theta_full_, alpha, s.tau_over_pi, s.A, s.B, s.g);
}

template <class Policy>
Array SatouAerofoilT<Policy>::q_alpha(const AngleOfAttack& alpha, const Array& theta) const {
    const SatouSolution& s = solution();
    // The table is not periodic here: beyond pi - h the last sample holds.
    const Array g = interp(theta.matrix(), theta_full_.matrix(), s.g.matrix()).array();
    return Policy::q_alpha(theta, alpha, s.tau_over_pi, s.A, s.B, g);
}

template <class Policy>
double SatouAerofoilT<Policy>::theta_star() const
    requires Policy::has_theta_star
{
    double t = theta_full_[argmax(solution().g.matrix())];  // the first of equal peaks
    if (t < 0.0) t += 2.0 * std::numbers::pi;
    return t;
}

template <class Policy>
void SatouAerofoilT<Policy>::save_dat(const std::filesystem::path& path, const std::string& name,
                                      bool normalize) const {
    ClosedContour c = full_contour();
    if (!detail::all_finite(c.x) || !detail::all_finite(c.y)) {
        throw InvalidValue("輪郭に有限でない座標があるため保存できません。");
    }
    if (normalize) {
        const double chord = chord_length();
        c.x = (c.x - Policy::trailing_edge_x) / chord;
        c.y = c.y / chord;
    }
    std::string text = name + "\n";
    for (Eigen::Index i = 0; i < c.x.size(); ++i) {
        text += detail::dat_number(c.x[i]) + " " + detail::dat_number(c.y[i]) + "\n";
    }
    save_file(path, text);
}

}  // namespace halvane::satou
