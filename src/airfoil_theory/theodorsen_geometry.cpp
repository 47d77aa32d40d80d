#include "airfoil_theory/theodorsen_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::theodorsen {

namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n % 2 == 1) return v[n / 2];
    return 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Solves the cyclic tridiagonal system
//   lower[i] x[i-1] + diag[i] x[i] + upper[i] x[i+1] = rhs[i]   (indices mod n)
// for n >= 3 by the Sherman-Morrison correction of the plain Thomas sweep.
// The matrices here are strictly diagonally dominant, so no pivoting is needed.
Samples solve_cyclic_tridiagonal(const Samples& lower, const Samples& diag, const Samples& upper,
                                 const Samples& rhs) {
    const Eigen::Index n = diag.size();
    const double gamma = -diag[0];
    const double alpha = upper[n - 1];  // row n-1, column 0
    const double beta = lower[0];       // row 0, column n-1

    Samples b = diag;
    b[0] = diag[0] - gamma;
    b[n - 1] = diag[n - 1] - alpha * beta / gamma;

    auto thomas = [&](const Samples& r) {
        Samples cp(n), dp(n), x(n);
        cp[0] = upper[0] / b[0];
        dp[0] = r[0] / b[0];
        for (Eigen::Index i = 1; i < n; ++i) {
            const double denom = b[i] - lower[i] * cp[i - 1];
            cp[i] = i < n - 1 ? upper[i] / denom : 0.0;
            dp[i] = (r[i] - lower[i] * dp[i - 1]) / denom;
        }
        x[n - 1] = dp[n - 1];
        for (Eigen::Index i = n - 2; i >= 0; --i) x[i] = dp[i] - cp[i] * x[i + 1];
        return x;
    };

    const Samples x = thomas(rhs);
    Samples u = Samples::Zero(n);
    u[0] = gamma;
    u[n - 1] = alpha;
    const Samples z = thomas(u);
    const double factor = (x[0] + beta * x[n - 1] / gamma) / (1.0 + z[0] + beta * z[n - 1] / gamma);
    return x - factor * z;
}

}  // namespace

double reduce_angle(double angle) { return floor_mod(angle, kTwoPi); }

cd zeta_from_zprime(cd zprime, double a) { return zprime + a * a / zprime; }

ComplexSamples zprime_from_zeta(const ComplexSamples& zeta, double a, const std::string& branch) {
    const Eigen::Index n = zeta.size();
    ComplexSamples w1(n), w2(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const cd s = std::sqrt(zeta[k] * zeta[k] - 4.0 * a * a);
        w1[k] = 0.5 * (zeta[k] + s);
        w2[k] = 0.5 * (zeta[k] - s);
    }
    ComplexSamples out(n);
    if (branch == "outer") {
        for (Eigen::Index k = 0; k < n; ++k)
            out[k] = std::abs(w1[k]) >= std::abs(w2[k]) ? w1[k] : w2[k];
        return out;
    }
    if (branch == "continuous") {
        if (n == 0) throw InvalidValue("branch 'continuous' には輪郭の点が必要です");
        // The walk starts where the outer root lies farthest outside the
        // circle |z'| = a. The point of largest |zeta| can be a branch point
        // itself (a needle nose or a cusp at +-2a, as of Lighthill's sections),
        // where both roots lie on the circle: the walk then took the inner
        // root on from there, and the whole curve came out inside the circle
        // (Lighthill's default section as designed: c_l 0.417 at 4 degrees
        // against its 0.453, shown as converged).
        const auto outer_modulus = [&](Eigen::Index k) { return std::max(std::abs(w1[k]), std::abs(w2[k])); };
        Eigen::Index start = 0;
        for (Eigen::Index k = 1; k < n; ++k)
            if (outer_modulus(k) > outer_modulus(start)) start = k;
        out[start] = std::abs(w1[start]) >= std::abs(w2[start]) ? w1[start] : w2[start];
        for (Eigen::Index k = 1; k < n; ++k) {
            const Eigen::Index i = (start + k) % n;
            const cd p = out[(start + k - 1) % n];
            // Where the curve passes through a branch point (a sharp or cusped
            // trailing edge at +-2a), the root it continues with is the one on
            // the far side: the nearer root would fold it back. The straight
            // continuation of the last two points tells them apart.
            const cd ahead = k >= 2 ? 2.0 * p - out[(start + k - 2) % n] : p;
            out[i] = std::abs(w1[i] - ahead) <= std::abs(w2[i] - ahead) ? w1[i] : w2[i];
        }
        return out;
    }
    throw InvalidValue("branch は 'outer' か 'continuous'");
}

EllipticCoordinates elliptic_coordinates(const Samples& x, const Samples& y, double a) {
    const Eigen::Index n = x.size();
    EllipticCoordinates out{Samples(n), Samples(n)};
    for (Eigen::Index k = 0; k < n; ++k) {
        const double xa = x[k] / (2.0 * a);
        const double ya = y[k] / (2.0 * a);
        const double p = 1.0 - xa * xa - ya * ya;
        const double r = std::sqrt(p * p + (y[k] / a) * (y[k] / a));
        const double sin2 = std::clamp(0.5 * (p + r), 0.0, 1.0);
        const double sinh2 = std::max(0.5 * (-p + r), 0.0);
        const double psi = std::asinh(std::sqrt(sinh2));
        const double ch = std::cosh(psi);
        double c = ch > 0.0 ? x[k] / (2.0 * a * ch) : 0.0;
        c = std::clamp(c, -1.0, 1.0);
        double s = std::sqrt(sin2);
        if (y[k] < 0.0) s = -s;
        out.psi[k] = psi;
        out.theta[k] = reduce_angle(std::atan2(s, c));
    }
    return out;
}

PeriodicSpline::PeriodicSpline(const Samples& xk, const Samples& yk, double period) : P(period) {
    const Eigen::Index count = xk.size();
    std::vector<Eigen::Index> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](Eigen::Index l, Eigen::Index r) { return xk[l] < xk[r]; });
    std::vector<double> xs, ys;
    for (size_t i = 0; i < order.size(); ++i) {
        const double xi = xk[order[i]];
        if (i == 0 || xi - xk[order[i - 1]] > 1e-13) {
            xs.push_back(xi);
            ys.push_back(yk[order[i]]);
        }
    }
    const Eigen::Index n = static_cast<Eigen::Index>(xs.size());
    x = Eigen::Map<const Samples>(xs.data(), n);
    y = Eigen::Map<const Samples>(ys.data(), n);
    h.resize(n);
    for (Eigen::Index i = 0; i + 1 < n; ++i) h[i] = x[i + 1] - x[i];
    if (n > 0) h[n - 1] = x[0] + P - x[n - 1];
    m = Samples::Zero(n);
    if (n < 3) return;

    Samples lower(n), diag(n), upper(n), rhs(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index im = (i - 1 + n) % n;
        const Eigen::Index ip = (i + 1) % n;
        lower[i] = h[im];
        diag[i] = 2.0 * (h[im] + h[i]);
        upper[i] = h[i];
        rhs[i] = 6.0 * ((y[ip] - y[i]) / h[i] - (y[i] - y[im]) / h[im]);
    }
    m = solve_cyclic_tridiagonal(lower, diag, upper, rhs);
}

double PeriodicSpline::operator()(double xq) const {
    const Eigen::Index n = x.size();
    const double q = x[0] + floor_mod(xq - x[0], P);
    const double* begin = x.data();
    Eigen::Index i = static_cast<Eigen::Index>(std::upper_bound(begin, begin + n, q) - begin) - 1;
    i = std::clamp<Eigen::Index>(i, 0, n - 1);
    const double H = h[i];
    const double t = q - x[i];
    const double y0 = y[i];
    const double y1 = y[(i + 1) % n];
    const double m0 = m[i];
    const double m1 = m[(i + 1) % n];
    const double b = (y1 - y0) / H - H * (2.0 * m0 + m1) / 6.0;
    return y0 + b * t + 0.5 * m0 * t * t + (m1 - m0) / (6.0 * H) * t * t * t;
}

Samples PeriodicSpline::operator()(const Samples& xq) const {
    Samples out(xq.size());
    for (Eigen::Index k = 0; k < xq.size(); ++k) out[k] = (*this)(xq[k]);
    return out;
}

double estimate_le_radius(const Samples& x, const Samples& y, double frac) {
    if (x.size() == 0) return 0.0;
    // The nose parabola is measured from the foremost point, wherever the
    // contour lies: a section above or below y = 0 has the same radius.
    Eigen::Index le = 0;
    const double x_min = x.minCoeff(&le);
    const double y_le = y[le];
    const double c = x.maxCoeff() - x_min;
    std::vector<double> rho;
    for (Eigen::Index k = 0; k < x.size(); ++k) {
        const double s = (x[k] - x_min) / c;
        const double dy = y[k] - y_le;
        if (s > 0.0001 && s < frac && dy != 0.0) rho.push_back(dy * dy / (2.0 * (x[k] - x_min)));
    }
    if (rho.size() < 3) return 0.0;
    return median(std::move(rho));
}

std::pair<double, double> choose_axes(const Samples& x, const Samples& y, const std::string& mode,
                                      std::optional<double> le_radius) {
    if (x.size() == 0) throw InvalidValue("輪郭の点がありません");
    const double x_le = x.minCoeff();
    const double x_te = x.maxCoeff();
    double lo = 0.0;
    const double hi = x_te;
    if (mode == "chord") {
        lo = x_le;
    } else if (mode == "report") {
        const double rho = le_radius ? *le_radius : estimate_le_radius(x, y);
        lo = x_le + 0.5 * rho;
    } else {
        throw InvalidValue("mode は 'report' か 'chord'");
    }
    return {0.25 * (hi - lo), 0.5 * (lo + hi)};
}

}  // namespace halvane::theodorsen
