#include "airfoil_theory/moriguchi1938.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "airfoil_theory/eppler_ftn.h"
#include "airfoil_theory/theodorsen_spectral.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::moriguchi {

// The arithmetic failures share the error kinds and the checked division of
// the Eppler primitives.
using eppler::DivisionByZero;
using eppler::IndexOutOfRange;
constexpr auto divide = &eppler::fdiv;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using cd = std::complex<double>;

// Largest element as a dynamic language takes it: the first one unless a
// later one compares greater (so a leading NaN stays).
double first_max(const Samples& v) {
    double best = v[0];
    for (Eigen::Index i = 1; i < v.size(); ++i)
        if (v[i] > best) best = v[i];
    return best;
}

// Whether the correspondence t(zeta) runs once round the contour in the
// direction of zeta: every step between neighbouring grid points (the last
// back to the first included) moves on, and the steps make one turn.
bool runs_once_round(const Samples& t) {
    const Eigen::Index n = t.size();
    double turn = 0.0;
    for (Eigen::Index r = 0; r < n; ++r) {
        const double step = detail::wrap(t[(r + 1) % n] - t[r]);
        if (!(step > 0.0)) return false;
        turn += step;
    }
    return turn < 3.0 * kPi;
}

double first_min(const Samples& v) {
    double best = v[0];
    for (Eigen::Index i = 1; i < v.size(); ++i)
        if (v[i] < best) best = v[i];
    return best;
}

// The derivative samples a conjugate formula uses: the given ones (at least
// N of them) or the spectral derivative.
Samples derivative_or(const Samples& y, const std::optional<Samples>& dy) {
    if (!dy) return derivative_spectral(y);
    if (dy->size() < y.size()) throw IndexOutOfRange(dy->size(), dy->size() - 1);
    return dy->head(y.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Conjugate Fourier integral

double lambda_coeff(int n, int m) {
    if (m == 0) throw DivisionByZero();
    return divide(0.5, std::tan((n * kPi) / (2 * m)));
}

WeightMap lambda_coeffs(int m) {
    WeightMap w;
    for (int n = 1; n <= m - 1; ++n) w.emplace(n, lambda_coeff(n, m));
    return w;
}

double lambda_pi_over_m(int n, int m) { return (lambda_coeff(n, m) * kPi) / m; }

FourierCoefficients fourier_coefficients(const Samples& y) {
    FourierCoefficients c;
    const Eigen::Index n = y.size();
    if (n == 0) return c;
    const int K = static_cast<int>(n % 2 == 0 ? n / 2 - 1 : (n - 1) / 2);
    const theodorsen::ComplexSamples F = theodorsen::real_fft(y);
    const double nd = static_cast<double>(n);
    for (int k = -K; k <= K; ++k) {
        const cd f = F[std::abs(k)] / nd;
        c.emplace(k, k < 0 ? std::conj(f) : f);
    }
    return c;
}

double evaluate_series(const FourierCoefficients& coeffs, double zeta) {
    cd total(0.0, 0.0);
    for (const auto& [k, c] : coeffs) total += c * std::polar(1.0, k * zeta);
    return total.real();
}

// The transform's conjugate turns cos into +sin: this one is its negative.
Samples conjugate_exact(const Samples& y) { return -theodorsen::conjugate(y); }

Samples derivative_spectral(const Samples& y) { return theodorsen::spectral_derivative(y); }

double phi(const std::function<double(double)>& y_at, double zeta, double t, std::optional<double> dy_at_zeta) {
    if (t == 0.0) {
        if (!dy_at_zeta) throw InvalidValue("t=0 では dy_at_zeta が必要 (φ(0)=dy/dζ)");
        return *dy_at_zeta;
    }
    if (std::fabs(t - kPi) < 1e-15) return 0.0;
    const double plus = y_at(zeta + t);
    const double minus = y_at(zeta - t);
    const double q = (plus - minus) / (2.0 * t);
    return (q * (t / 2.0)) * (1.0 / std::tan(t / 2.0));
}

Samples conjugate_quadrature(const Samples& y, const std::optional<Samples>& dy) {
    const Eigen::Index N = y.size();
    if (N % 2 != 0) throw InvalidValue("標本数は偶数 (=2m) でなければならない");
    const Eigen::Index m = N / 2;
    const Samples d = derivative_or(y, dy);
    std::vector<double> lambda(static_cast<size_t>(std::max<Eigen::Index>(m, 1)), 0.0);
    for (const auto& [n, w] : lambda_coeffs(static_cast<int>(m))) lambda[static_cast<size_t>(n)] = w;
    Samples out(N);
    for (Eigen::Index r = 0; r < N; ++r) {
        double acc = d[r];
        Eigen::Index plus = r, minus = r;
        for (Eigen::Index n = 1; n <= m - 1; ++n) {
            if (++plus == N) plus = 0;
            if (--minus < 0) minus = N - 1;
            acc += lambda[static_cast<size_t>(n)] * (y[plus] - y[minus]);
        }
        out[r] = acc / static_cast<double>(m);
    }
    return out;
}

Samples conjugate_trapezoid(const Samples& y, const std::optional<Samples>& dy) {
    const Eigen::Index N = y.size();
    const Eigen::Index m = N / 2;
    const Samples d = derivative_or(y, dy);
    Samples out(N);
    for (Eigen::Index r = 0; r < N; ++r) {
        double acc = d[r];
        for (Eigen::Index n = 1; n <= m - 1; ++n) {
            const double t = (n * kPi) / static_cast<double>(m);
            const double q = (y[(r + n) % N] - y[static_cast<Eigen::Index>(floor_mod(static_cast<long long>(r - n), static_cast<long long>(N)))]) / (2.0 * t);
            acc += ((2.0 * q) * (t / 2.0)) / std::tan(t / 2.0);
        }
        out[r] = divide(acc, static_cast<double>(m));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Contour re-parameterisation

namespace detail {

double wrap(double d) {
    const double r = floor_mod(d, kTwoPi);
    return r > kPi ? r - kTwoPi : r;
}

Samples unwrap(const Samples& seq) {
    if (seq.size() == 0) throw IndexOutOfRange(0, -1);
    Samples out(seq.size());
    out[0] = seq[0];
    for (Eigen::Index i = 1; i < seq.size(); ++i) out[i] = out[i - 1] + wrap(seq[i] - out[i - 1]);
    return out;
}

Samples reparameterize(const Samples& zp, const Samples& t, const Samples& grid) {
    const Samples zu = unwrap(zp);
    const Samples tu = unwrap(t);
    const Samples delta = tu - zu;
    const Samples d = interp_periodic(zu, delta, grid);
    Samples out(grid.size());
    for (Eigen::Index i = 0; i < grid.size(); ++i) out[i] = floor_mod(grid[i] + d[i], kTwoPi);
    return out;
}

Samples interp_periodic(const Samples& xs, const Samples& ys, const Samples& grid) {
    const Eigen::Index n = xs.size();
    if (n < 3) throw IndexOutOfRange(2, n - 1);
    const Eigen::Index ne = n + 5;
    Samples xe(ne), ye(ne);
    xe[0] = xs[n - 2] - kTwoPi;
    xe[1] = xs[n - 1] - kTwoPi;
    ye[0] = ys[n - 2];
    ye[1] = ys[n - 1];
    xe.segment(2, n) = xs;
    ye.segment(2, n) = ys;
    for (Eigen::Index k = 0; k < 3; ++k) {
        xe[n + 2 + k] = xs[k] + kTwoPi;
        ye[n + 2 + k] = ys[k];
    }
    const double first = xe[0], last = xe[ne - 1];
    Samples out(grid.size());
    for (Eigen::Index g = 0; g < grid.size(); ++g) {
        double gg = grid[g];
        while (gg < first) gg += kTwoPi;
        while (gg > last) gg -= kTwoPi;
        Eigen::Index i = (std::upper_bound(xe.data(), xe.data() + ne, gg) - xe.data()) - 1;
        i = std::min(std::max<Eigen::Index>(i, 1), ne - 3);
        double acc = 0.0;
        for (Eigen::Index j = i - 1; j <= i + 2; ++j) {
            double lag = 1.0;
            for (Eigen::Index k = i - 1; k <= i + 2; ++k) {
                if (k == j) continue;
                lag = lag * divide(gg - xe[k], xe[j] - xe[k]);
            }
            acc = acc + ye[j] * lag;
        }
        out[g] = acc;
    }
    return out;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Test sections

Airfoil::Airfoil(std::string name, double max_camber, double camber_pos, double thickness, bool closed_te)
    : name_(std::move(name)),
      max_camber_(max_camber),
      camber_pos_(camber_pos),
      thickness_(thickness),
      closed_te_(closed_te) {}

double Airfoil::camber(double xh) const {
    xh = std::min(std::max(xh, 0.0), 1.0);
    const double m = max_camber_, p = camber_pos_;
    if (m == 0.0) return 0.0;
    if (xh < p) return divide(m, p * p) * xh * (2 * p - xh);
    return divide(m, (1 - p) * (1 - p)) * (1 - xh) * (xh + 1 - 2 * p);
}

double Airfoil::camber_slope(double xh) const {
    xh = std::min(std::max(xh, 0.0), 1.0);
    const double m = max_camber_, p = camber_pos_;
    if (m == 0.0) return 0.0;
    if (xh < p) return divide(2 * m, p * p) * (p - xh);
    return divide(2 * m, (1 - p) * (1 - p)) * (p - xh);
}

double Airfoil::half_thickness(double xh) const {
    xh = std::min(std::max(xh, 0.0), 1.0);
    const double a4 = closed_te_ ? -0.1036 : -0.1015;
    return 5 * thickness_ *
           (0.2969 * std::sqrt(xh) - 0.126 * xh - 0.3516 * (xh * xh) + 0.2843 * (xh * xh * xh) +
            a4 * (xh * xh * xh * xh));
}

double Airfoil::surface(double xh, bool upper) const {
    const double yc = camber(xh), yt = half_thickness(xh);
    return upper ? yc + yt : yc - yt;
}

double Airfoil::y_of_zeta(double zeta, double x, double k0) const {
    const double xh = divide(x, 2 * k0) + 0.5;
    return surface(xh, std::sin(zeta) >= 0.0);
}

ContourPoint Airfoil::contour(double t, double k0) const {
    const double x = k0 * std::cos(t);
    const double xh = 0.5 * (1 + std::cos(t));
    return {x, surface(xh, std::sin(t) >= 0.0)};
}

Joukowski::Joukowski(std::string name, double a, double eps, double kappa)
    : name_(std::move(name)), a_(a), eps_(eps), kappa_(kappa) {}

std::complex<double> Joukowski::center() const { return {-a_ * eps_, a_ * kappa_}; }

double Joukowski::radius() const { return std::abs(cd(a_, 0.0) - center()); }

double Joukowski::theta_te() const { return std::arg(cd(a_, 0.0) - center()); }

Circle Joukowski::exact() const {
    const cd zc = center();
    return {zc.real(), zc.imag(), 2 * radius(), theta_te()};
}

ContourPoint Joukowski::contour(double t, double /*k0*/) const {
    const cd zc = center();
    const cd s = zc + radius() * std::exp(cd(0.0, t + theta_te()));
    const cd z = s + (a_ * a_) / s;
    return {z.real(), z.imag()};
}

const Airfoil NACA4412("NACA 4412", 0.04, 0.4, 0.12, true);
const Airfoil NACA0012("NACA 0012", 0.0, 0.4, 0.12, true);
const Joukowski JOUKOWSKI_TEST("Joukowski (test)", 0.25, 0.09, 0.05);

namespace detail {

Airfoil parabolic_camber(double h) {
    return Airfoil("parabolic camber h=" + format_repr(h), h, 0.5, 0.0);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Successive mapping and circle fit

Json MappingResult::to_dict(bool with_arrays) const {
    const auto list = [](const Samples& values) { return to_vector(values.matrix()); };
    Json d = Json::object();
    d["airfoil"] = airfoil_name;
    d["m"] = m;
    d["iterations"] = iterations;
    d["A"] = A;
    d["B"] = B;
    d["K"] = K;
    d["beta_rad"] = beta;
    d["beta_deg"] = beta_deg();
    d["residual_X"] = residual_X;
    d["residual_Y"] = residual_Y;
    d["residual_history"] = residual_history;
    if (with_arrays) {
        d["zeta"] = list(zeta);
        d["x"] = list(x);
        d["y"] = list(y);
        d["I"] = list(I);
        d["J"] = list(J);
        d["X"] = list(X);
        d["Y"] = list(Y);
    }
    return d;
}

Circle fit_circle(const Samples& X, const Samples& Y, const std::string& fit) {
    const Eigen::Index n = X.size();
    if (n == 0 || Y.size() != n) throw InvalidValue("円の当てはめには同数の X, Y の標本が必要です");
    Circle c;
    if (fit == "fourier") {
        cd c0(0.0, 0.0), c1(0.0, 0.0);
        for (Eigen::Index k = 0; k < n; ++k) {
            const cd z(X[k], Y[k]);
            c0 += z;
            c1 += z * std::polar(1.0, -kTwoPi * static_cast<double>(k) / static_cast<double>(n));
        }
        c0 /= static_cast<double>(n);
        c1 /= static_cast<double>(n);
        c.A = c0.real();
        c.B = c0.imag();
        c.K = std::abs(c1);
    } else if (fit == "paper") {
        const double xmax = first_max(X), xmin = first_min(X);
        c.A = 0.5 * (xmax + xmin);
        c.K = 0.5 * (xmax - xmin);
        c.B = 0.5 * (first_max(Y) + first_min(Y));
    } else {
        throw InvalidValue("fit は 'paper' か 'fourier'");
    }
    c.beta = std::atan2(Y[0] - c.B, X[0] - c.A);
    return c;
}

MappingResult solve_airfoil(const SectionContour& airfoil, const MappingOptions& o) {
    if (o.m < 1) throw InvalidValue("m は正の整数でなければならない");
    const Eigen::Index n = 2 * static_cast<Eigen::Index>(o.m);
    Samples zeta(n);
    for (Eigen::Index r = 0; r < n; ++r) zeta[r] = (kTwoPi * static_cast<double>(r)) / static_cast<double>(n);
    Samples t = zeta;
    const auto conjugate = [&o](const Samples& v) {
        return o.use_quadrature ? conjugate_quadrature(v) : conjugate_exact(v);
    };

    const int passes = std::max(1, o.iterations);
    MappingResult res;
    res.convergence = ConvergenceRecord(SolverControl{passes, o.tolerance});
    Samples x(n), y(n), I, J, X, Y;
    Circle c;
    for (int pass = 0; pass < passes; ++pass) {
        if (o.before_pass) o.before_pass(pass);
        for (Eigen::Index r = 0; r < n; ++r) {
            const ContourPoint p = airfoil.contour(t[r], o.k0);
            x[r] = p.x;
            y[r] = p.y;
        }
        I = conjugate(y);
        J = conjugate(x);
        X = x + I;
        Y = y - J;
        c = fit_circle(X, Y, o.fit);
        Samples dev(n);
        for (Eigen::Index r = 0; r < n; ++r) dev[r] = std::fabs(X[r] - (c.A + c.K * std::cos(zeta[r] + c.beta)));
        res.residual_history.push_back(first_max(dev));
        if (!(std::isfinite(c.A) && std::isfinite(c.B) && std::isfinite(c.K) && std::isfinite(c.beta) &&
              X.allFinite() && Y.allFinite())) {
            res.convergence.add(std::numeric_limits<double>::quiet_NaN());
            break;
        }
        // The correspondence needs at least three nodes to be moved.
        if (n < 3) break;

        Samples zp(n);
        for (Eigen::Index r = 0; r < n; ++r)
            zp[r] = floor_mod(std::atan2(Y[r] - c.B, X[r] - c.A) - c.beta, kTwoPi);
        const Samples moved = detail::reparameterize(zp, t, zeta);
        Samples correction(n);
        for (Eigen::Index r = 0; r < n; ++r) correction[r] = detail::wrap(moved[r] - t[r]);
        // A NaN anywhere makes the measure NaN.
        const double largest = correction.isNaN().any() ? std::numeric_limits<double>::quiet_NaN()
                                                        : correction.abs().maxCoeff();
        if (res.convergence.add(largest) || !std::isfinite(largest) || pass + 1 == passes) break;
        if (o.relax == 1.0) {
            t = moved;
        } else {
            for (Eigen::Index r = 0; r < n; ++r) t[r] = floor_mod(t[r] + o.relax * correction[r], kTwoPi);
        }
    }
    // A conformal map takes the circle once round the contour, so the
    // correspondence of the last pass rises through one turn. Passes may
    // settle on one that doubles back (fx79w470a with its 11 % base closed,
    // on 720 grid points): its circle fits to 6e-6, but beta is -18.2 deg
    // where coarser grids give 2.2 to 2.4 deg.
    if (n >= 3 && res.convergence.converged() && !runs_once_round(t))
        res.convergence.mark_not_converged("写像の対応が輪郭を一周せず折り返しています");
    Samples dev(n);
    for (Eigen::Index r = 0; r < n; ++r) dev[r] = std::fabs(Y[r] - (c.B + c.K * std::sin(zeta[r] + c.beta)));

    res.airfoil_name = airfoil.name();
    res.m = o.m;
    res.iterations = static_cast<int>(res.residual_history.size());
    res.zeta = std::move(zeta);
    res.x = std::move(x);
    res.y = std::move(y);
    res.I = std::move(I);
    res.J = std::move(J);
    res.X = std::move(X);
    res.Y = std::move(Y);
    res.A = c.A;
    res.B = c.B;
    res.K = c.K;
    res.beta = c.beta;
    res.residual_X = res.residual_history.back();
    res.residual_Y = first_max(dev);
    return res;
}

// ---------------------------------------------------------------------------
// Surface velocity, lift and zero-lift formulas

double circulation(double alpha, double K, double beta, double V) {
    return 2.0 * kPi * K * V * std::sin(alpha - beta);
}

double lift_coefficient(double alpha, double K, double beta, double chord) {
    return divide(4.0 * kPi * K, chord) * std::sin(alpha - beta);
}

double velocity_ratio(double zeta, double alpha, double K, double beta, double dzdzeta) {
    const double D = std::fabs(dzdzeta);
    return divide(-(K * std::sin(zeta - alpha + beta) + K * std::sin(alpha - beta)), D);
}

Fghk fghk(double zeta, double K, double beta, double dzdzeta) {
    const double D = std::fabs(dzdzeta);
    if (D == 0.0) throw DivisionByZero();
    return {K * std::sin(zeta) / D, K * (1.0 - std::cos(zeta)) / D,
            (K * std::sin(zeta + beta) - K * std::sin(beta)) / D,
            (-K * std::cos(zeta + beta) + K * std::cos(beta)) / D};
}

double le_slope(double r, double k0) {
    const double v = r * k0;
    if (v < 0.0) throw InvalidValue("平方根の引数が負です");
    return std::sqrt(v);
}

double te_slope() { return 0.0; }

namespace detail {

Samples contour_derivative(const MappingResult& res) {
    const Samples dx = derivative_spectral(res.x);
    const Samples dy = derivative_spectral(res.y);
    const Eigen::Index n = std::min(dx.size(), dy.size());
    Samples d(n);
    for (Eigen::Index r = 0; r < n; ++r) {
        const double h = std::hypot(dx[r], dy[r]);
        d[r] = h == 0.0 ? 1e-12 : h;
    }
    return d;
}

}  // namespace detail

Json MoriyaResult::to_json() const {
    Json j = Json::object();
    j["X0p0"] = X0p0;
    j["Y0p0"] = Y0p0;
    j["I0p0"] = I0p0;
    j["tan_beta"] = tan_beta;
    j["beta_rad"] = beta_rad;
    j["beta_deg"] = beta_deg;
    j["tan_beta_reduced"] = tan_beta_reduced;
    j["beta_reduced_deg"] = beta_reduced_deg;
    return j;
}

MoriyaResult tan_beta_moriya(const Airfoil& airfoil, int m, double k0) {
    if (m < 1) throw InvalidValue("m は正の整数でなければならない");
    const Eigen::Index n = 2 * static_cast<Eigen::Index>(m);
    Samples x(n), y(n);
    for (Eigen::Index r = 0; r < n; ++r) {
        const double z = (kTwoPi * static_cast<double>(r)) / static_cast<double>(n);
        x[r] = k0 * std::cos(z);
        y[r] = airfoil.y_of_zeta(z, x[r], k0);
    }
    const Samples I = conjugate_exact(y);
    const Samples J = conjugate_exact(x);
    const Samples X = x + I, Y = y - J;
    MoriyaResult res;
    res.X0p0 = derivative_spectral(X)[0];
    res.Y0p0 = derivative_spectral(Y)[0];
    res.I0p0 = derivative_spectral(I)[0];
    res.tan_beta = divide(-res.X0p0, res.Y0p0);
    res.beta_rad = std::atan(res.tan_beta);
    res.beta_deg = degrees(std::atan(res.tan_beta));
    res.tan_beta_reduced = divide(-res.I0p0, k0);
    res.beta_reduced_deg = degrees(std::atan(res.tan_beta_reduced));
    return res;
}

double thin_airfoil_tan_beta(const Airfoil& airfoil, int n) {
    const double h = divide(kPi, n);
    double total = 0.0;
    for (int k = 0; k < n; ++k) {
        const double zp = (k + 0.5) * h;
        const double c = std::cos(zp / 2.0);
        const double s = std::sin(zp / 2.0);
        total += airfoil.camber(c * c) / (s * s);
    }
    return -total * h / kPi;
}

double thin_airfoil_beta(const Airfoil& airfoil, int n) { return std::atan(thin_airfoil_tan_beta(airfoil, n)); }

}  // namespace halvane::moriguchi
