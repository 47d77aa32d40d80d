#include "airfoil_theory/theodorsen_synthesis.h"

#include <cmath>

#include "airfoil_theory/theodorsen_solver.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::theodorsen {

namespace {

using cd = std::complex<double>;

WingSection section_from_mean_free_eps(const Samples& phi, Samples eps, double psi0, double a) {
    eps -= eps.mean();
    const Samples psi = psi0 + inverse_conjugate(eps);
    const Samples theta = phi - eps;
    const double R = a * std::exp(psi0);
    const double beta = solve_beta(phi, theta, eps);
    const FourierCoefficients fc = fourier_coefficients(psi);
    auto coeff = [](const Samples& v, Eigen::Index i) { return i < v.size() ? v[i] : 0.0; };
    const cd c1 = cd(coeff(fc.a, 0), coeff(fc.b, 0)) * R;
    const cd a1 = cd(coeff(fc.a, 1), coeff(fc.b, 1)) * R * R + 0.5 * c1 * c1 + a * a;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (Eigen::Index j = 0; j < phi.size(); ++j) {
        const double X = (2.0 * a * std::cosh(cd(psi[j], theta[j]))).real();
        lo = std::min(lo, X);
        hi = std::max(hi, X);
    }
    return WingSection(a, phi, psi, eps, psi0, beta, c1, a1, hi - lo, hi, 0, 0.0);
}

}  // namespace

WingSection airfoil_from_epsilon(const Samples& epsilon, double psi0, double a, int n) {
    if (n < 1) throw InvalidValue("n は 1 以上にしてください");
    const Samples phi = circle_grid(n);
    if (epsilon.size() != n) throw InvalidValue("epsilon の長さが n と違います");
    return section_from_mean_free_eps(phi, epsilon, psi0, a);
}

WingSection airfoil_from_epsilon_function(const std::function<Samples(const Samples&)>& epsilon,
                                          double psi0, double a, int n) {
    if (n < 1) throw InvalidValue("n は 1 以上にしてください");
    const Samples phi = circle_grid(n);
    Samples eps = epsilon(phi);
    if (eps.size() != n) throw InvalidValue("epsilon の長さが n と違います");
    return section_from_mean_free_eps(phi, std::move(eps), psi0, a);
}

WingSection airfoil_from_harmonics(const std::vector<Harmonic>& harmonics, double psi0, double a,
                                   int n) {
    if (n < 1) throw InvalidValue("n は 1 以上にしてください");
    const Samples phi = circle_grid(n);
    Samples eps = Samples::Zero(n);
    for (const Harmonic& hm : harmonics)
        eps += hm.amplitude * (static_cast<double>(hm.k) * phi - hm.phase).sin();
    return airfoil_from_epsilon(eps, psi0, a, n);
}

std::pair<double, WingSection> tune_constant_cp(const ConstantCpOptions& o) {
    auto f = [&](double A2) {
        WingSection sec = airfoil_from_harmonics({{1, o.A1, o.delta1}, {2, A2, o.delta2}}, o.psi0, o.a, o.n);
        const double diff = sec.beta - sec.gamma();
        return std::pair<double, WingSection>(diff, std::move(sec));
    };
    double lo = o.a2_range.first;
    double hi = o.a2_range.second;
    double flo = f(lo).first;
    const double fhi = f(hi).first;
    if (flo * fhi > 0.0) {
        throw InvalidValue("a2_range=(" + format_repr(lo) + ", " + format_repr(hi) +
                           ") で beta-gamma の符号が変わりません (" + cformat("%+.3f", degrees(flo)) +
                           " deg, " + cformat("%+.3f", degrees(fhi)) +
                           " deg). delta2 か範囲を変えてください。");
    }
    std::optional<std::pair<double, WingSection>> last;
    for (int pass = 0; pass < 200; ++pass) {
        const double mid = 0.5 * (lo + hi);
        auto [fmid, sec] = f(mid);
        if (std::fabs(fmid) < o.tol || hi - lo < o.tol) return {mid, std::move(sec)};
        if (flo * fmid <= 0.0) {
            hi = mid;
        } else {
            lo = mid;
            flo = fmid;
        }
        last.emplace(mid, std::move(sec));
    }
    return std::move(*last);
}

FramedContour to_user_frame(const ComplexSamples& zeta, double a) {
    FramedContour out;
    out.a = a;
    out.x0 = zeta.size() > 0 ? zeta.real().maxCoeff() : 0.0;
    out.x = out.x0 - zeta.real();
    out.y = zeta.imag();
    return out;
}

FramedContour flat_plate(double a, int n) {
    const Samples t = circle_grid(n);
    ComplexSamples zeta(n);
    for (int j = 0; j < n; ++j) zeta[j] = cd(2.0 * a * std::cos(t[j]), 0.0);
    return to_user_frame(zeta, a);
}

FramedContour ellipse(double a, double psi, int n) {
    const Samples t = circle_grid(n);
    ComplexSamples zeta(n);
    for (int j = 0; j < n; ++j) zeta[j] = 2.0 * a * std::cosh(cd(psi, t[j]));
    return to_user_frame(zeta, a);
}

FramedContour circular_arc(double a, double s, int n) {
    const Samples t = circle_grid(n);
    ComplexSamples zeta(n);
    for (int j = 0; j < n; ++j) {
        const double psi = std::asinh((s / a) * std::sin(t[j]));
        zeta[j] = 2.0 * a * std::cosh(cd(psi, t[j]));
    }
    return to_user_frame(zeta, a);
}

cd joukowsky_center(double a, double s, double d) {
    const double beta = std::atan2(s, a);
    return cd(0.0, s) + d * std::exp(cd(0.0, beta));
}

FramedContour joukowsky(double a, double s, double d, int n, std::optional<cd> m_given) {
    const cd m = m_given ? *m_given : joukowsky_center(a, s, d);
    if (m.real() <= 0.0) throw InvalidValue("z=+a を内部に含むには Re(m) > 0 が必要です (p.279)");
    const double R = std::abs(-a - m);
    const Samples t = circle_grid(n);
    ComplexSamples zeta(n);
    for (int j = 0; j < n; ++j) {
        const cd z = m + R * std::exp(cd(0.0, t[j]));
        zeta[j] = z + a * a / z;
    }
    return to_user_frame(zeta, a);
}

Samples joukowsky_psi_bar(const Samples& theta, double a, cd m) {
    const double R = std::abs(-a - m);
    const double rho_m = std::abs(m);
    const double delta = std::arg(m);
    Samples out(theta.size());
    for (Eigen::Index k = 0; k < theta.size(); ++k) {
        const double t = theta[k] - delta;
        const double st = std::sin(t);
        const double r = rho_m * std::cos(t) + std::sqrt(R * R - rho_m * rho_m * st * st);
        out[k] = std::log(r / a);
    }
    return out;
}

PsiEpsilon joukowsky_exact_psi_epsilon(const Samples& phi, double a, cd m) {
    const double R = std::abs(-a - m);
    const double psi0 = std::log(R / a);
    const double rho = std::abs(m) / R;
    const double delta = std::arg(m);
    PsiEpsilon out{Samples(phi.size()), Samples(phi.size())};
    for (Eigen::Index k = 0; k < phi.size(); ++k) {
        const double t = phi[k] - delta;
        out.psi[k] = psi0 + 0.5 * std::log(1.0 + 2.0 * rho * std::cos(t) + rho * rho);
        out.epsilon[k] = std::atan2(rho * std::sin(t), 1.0 + rho * std::cos(t));
    }
    return out;
}

}  // namespace halvane::theodorsen
