#include "airfoil_theory/theodorsen_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "airfoil_theory/theodorsen_geometry.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::theodorsen {

namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

void issue(const WarningFn& warn, const std::string& text) {
    if (warn) warn(text);
}

// A point of the contour on the segment [-2a, +2a] itself has both roots of
// eq. (5) on the circle |z'| = a, one above the real axis and one below
// (z' and a^2/z' lie on opposite sides of it): the larger of two equal
// moduli is a toss-up of rounding, and a point a rounding error to one side
// of the segment takes that side whatever the contour does there. The base
// of a trailing edge closed flat lies along the segment, its forward end on
// the segment (GIII BL86: 1.4e-5 of the chord, FX 66-17AII-182: 3.6e-4 and
// 7e-8 below it once the chord was turned onto x); that end took the root
// on the far side of the tail from its own surface, the curve B folded back
// there, and the zero-lift angle moved with the side the rounding took:
// +0.2797 degrees on GIII BL86 as filed, -0.2729 mirrored. Such a point is
// on the side of the segment its fluid is on, by the contour's outward
// normal there, and takes the root on that side. A point counts as on the
// segment when it lies closer to it than a hundredth of its distance to
// either neighbour along the contour: the contour does not resolve its side.
// Returns the points over the segment that lie clear of it on the side away
// from their fluid: there the segment runs outside the contour (Eppler 340's
// spline, its lower surface rising above the trailing edge's height over the
// last 0.35 % of the chord, mapped to 0.544 at 4 degrees against 0.489 of
// XFOIL on the same contour, as converged).
int take_the_fluid_side_on_the_segment(const ComplexSamples& zeta, double a, ComplexSamples& zp) {
    const Eigen::Index n = zeta.size();
    if (n < 3) return 0;
    double area = 0.0;
    for (Eigen::Index k = 0; k < n; ++k) {
        const cd p = zeta[k], q = zeta[(k + 1) % n];
        area += p.real() * q.imag() - q.real() * p.imag();
    }
    if (!(area != 0.0)) return 0;
    // The points on the wrong side of the segment: those on it are turned
    // over to their fluid's side, unless others lie clear across it (the
    // contour does not enclose the segment, and no root helps).
    std::vector<Eigen::Index> on;
    int across = 0;
    for (Eigen::Index k = 0; k < n; ++k) {
        const cd z = zeta[k];
        if (!(std::fabs(z.real()) < 2.0 * a)) continue;
        const cd before = zeta[(k - 1 + n) % n], after = zeta[(k + 1) % n];
        // The outward normal of a counter-clockwise contour is the tangent
        // turned clockwise; its part across the real axis says where the
        // fluid is.
        const double fluid = (area > 0.0 ? -1.0 : 1.0) * (after - before).real();
        if (fluid == 0.0 || (zp[k].imag() > 0.0) == (fluid > 0.0)) continue;
        const double spacing = std::min(std::abs(z - before), std::abs(after - z));
        if (std::fabs(z.imag()) <= 0.01 * spacing) on.push_back(k);
        else ++across;
    }
    if (across == 0)
        for (const Eigen::Index k : on) zp[k] = a * a / zp[k];
    return across;
}

}  // namespace

double solve_beta(const Samples& /*phi*/, const Samples& theta, const Samples& eps) {
    return epsilon_at_theta(theta, eps, kPi);
}

WingSection solve_from_psi_bar(const Samples& theta_in, const Samples& psi_in,
                               const PsiBarOptions& o) {
    if (theta_in.size() != psi_in.size())
        throw InvalidValue("theta と psi の長さが違います");
    if (theta_in.size() == 0) throw InvalidValue("psi_bar(theta) の標本がありません");
    if (o.n < 1) throw InvalidValue("n は 1 以上にしてください");
    const Eigen::Index m = theta_in.size();
    Samples theta_k(m);
    for (Eigen::Index k = 0; k < m; ++k) theta_k[k] = reduce_angle(theta_in[k]);
    const PeriodicSpline S(theta_k, psi_in, 2.0 * kPi);

    std::optional<int> nh = o.n_harmonics;
    if (nh) {
        const long long half_m = m / 2;
        const long long half_n = o.n / 2;
        nh = static_cast<int>(std::max<long long>(4, std::min({static_cast<long long>(*nh), half_m, half_n})));
    }

    const Eigen::Index n = o.n;
    const Samples phi = circle_grid(o.n);
    Samples eps = Samples::Zero(n);
    double residual = std::numeric_limits<double>::quiet_NaN();
    int iterations = 0;
    ConvergenceRecord record(SolverControl{o.max_iter, o.tol});

    for (int k = 1; k <= o.max_iter; ++k) {
        if (o.before_iteration) o.before_iteration(k - 1);
        const Samples psi_k = lowpass(S(phi - eps), nh);
        const Samples eps_new = conjugate(psi_k);
        residual = nan_max((eps_new - eps).abs());
        eps = eps_new;
        iterations = k;
        if (record.add(residual) || !std::isfinite(residual)) break;
    }

    const Samples psi = lowpass(S(phi - eps), nh);
    const double psi0 = psi.mean();
    const double R = o.a * std::exp(psi0);

    const double max_slope = nan_max(spectral_derivative(eps));
    if (max_slope > 1.000001) {
        issue(o.warn, "max d(eps)/d(phi) = " + cformat("%.3f", max_slope) +
                          " > 1 -- 式(22) の一対一条件を満たしません。原点/軸の取り方が不適切か, "
                          "翼型が特異です。");
    }

    const Samples theta = phi - eps;
    const double beta = solve_beta(phi, theta, eps);

    const FourierCoefficients fc = fourier_coefficients(psi);
    auto coeff = [](const Samples& v, Eigen::Index i) { return i < v.size() ? v[i] : 0.0; };
    const cd c1 = R * cd(coeff(fc.a, 0), coeff(fc.b, 0));
    const cd a1 = R * R * cd(coeff(fc.a, 1), coeff(fc.b, 1)) + c1 * c1 / 2.0 + o.a * o.a;

    double chord = 0.0;
    if (o.chord) {
        chord = *o.chord;
    } else {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        for (Eigen::Index j = 0; j < n; ++j) {
            const double X = (2.0 * o.a * std::cosh(cd(psi[j], theta[j]))).real();
            lo = std::min(lo, X);
            hi = std::max(hi, X);
        }
        chord = hi - lo;
    }

    WingSection section(o.a, phi, psi, eps, psi0, beta, c1, a1, chord, o.x0, iterations, residual);
    section.convergence = std::move(record);
    section.y0 = o.y0;
    return section;
}

WingSection solve_airfoil(const Samples& x_in, const Samples& y_in, const SolveOptions& o) {
    if (x_in.size() != y_in.size()) throw InvalidValue("x と y の長さが違います");
    if (x_in.size() == 0) throw InvalidValue("輪郭の点がありません");
    Samples x = x_in;
    Samples y = y_in;
    const Eigen::Index last = x.size() - 1;
    if (last > 0 && std::fabs(x[0] - x[last]) < 1e-12 && std::fabs(y[0] - y[last]) < 1e-12) {
        x = x.head(last).eval();
        y = y.head(last).eval();
    }
    const double chord = o.chord ? *o.chord : x.maxCoeff() - x.minCoeff();

    double a = 0.0;
    double x0 = 0.0;
    if (!o.a || !o.x0) {
        const auto [ca, cx0] = choose_axes(x, y, o.axis, o.le_radius);
        a = o.a ? *o.a : ca;
        x0 = o.x0 ? *o.x0 : cx0;
    } else {
        a = *o.a;
        x0 = *o.x0;
    }

    const Eigen::Index count = x.size();
    ComplexSamples zeta(count);
    for (Eigen::Index k = 0; k < count; ++k) zeta[k] = cd(x0 - x[k], y[k] - o.y0);
    ComplexSamples zp = zprime_from_zeta(zeta, a, o.branch);
    const int across = o.branch == "outer" ? take_the_fluid_side_on_the_segment(zeta, a, zp) : 0;

    Samples psi_bar(count), theta(count);
    for (Eigen::Index k = 0; k < count; ++k) {
        psi_bar[k] = std::log(std::abs(zp[k]) / a);
        theta[k] = reduce_angle(std::arg(zp[k]));
    }

    double w = 0.0;
    for (Eigen::Index k = 0; k + 1 < count; ++k) {
        double step = theta[k + 1] - theta[k];
        if (step > kPi) step -= 2.0 * kPi;
        else if (step < -kPi) step += 2.0 * kPi;
        w += step;
    }
    if (std::fabs(w) < 5.0) {
        issue(o.warn,
              "z' 平面での巻き数が " + cformat("%.3f", w / (2.0 * kPi)) +
                  " 回しかありません。翼型が線分 [-2a, +2a] を囲んでおらず, 式(5) "
                  "の逆変換が一意に定まりません (カスプ後縁の Joukowsky 翼などで起こる)。"
                  "軸の取り方を変えるか, solve_from_psi_bar に psi_bar(theta) を直接与えてください。");
    }

    if (across > 0) {
        issue(o.warn, std::to_string(across) +
                          " 点の輪郭点が式(5) の線分の流れの側にあります。線分が輪郭の外を通っており, "
                          "外側の根では曲線 B が折り返します (後縁の手前で下面が後縁より上がる翼型などで起こる)。");
    }

    PsiBarOptions p;
    p.a = a;
    p.chord = chord;
    p.x0 = x0;
    p.y0 = o.y0;
    p.n = o.n;
    p.max_iter = o.max_iter;
    p.tol = o.tol;
    p.n_harmonics = o.n_harmonics;
    p.warn = o.warn;
    p.before_iteration = o.before_iteration;
    WingSection section = solve_from_psi_bar(theta, psi_bar, p);
    section.points_across_the_segment = across;
    return section;
}

}  // namespace halvane::theodorsen
