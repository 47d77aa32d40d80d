#include "airfoil_theory/imai_airfoil.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

#include "airfoil_theory/naca4.h"
#include "airfoil_theory/theodorsen_spectral.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::imai {

namespace {

constexpr double kPi = std::numbers::pi;
using cd = std::complex<double>;

// Grid evaluations cost n*M terms by table look-up below this size and one
// inverse FFT of n samples above it.
constexpr long long kDirectGridLimit = 1 << 18;

// The successive approximation's safeguard: the smallest relaxation it steps
// down to (the settings dialog's smallest), and the passes of falling change
// after which a lowered relaxation is raised again.
constexpr double kSmallestRelax = 0.05;
constexpr int kFallsBeforeRecovery = 5;

// Sorts one surface by ascending x (stable) and carries y along.
void sorted_surface(const Samples& x, const Samples& y, Samples& xs, Samples& ys) {
    if (x.size() != y.size()) throw InvalidValue("翼面の x と y の長さが違います");
    std::vector<Eigen::Index> order(static_cast<size_t>(x.size()));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index l, Eigen::Index r) { return x[l] < x[r]; });
    xs.resize(x.size());
    ys.resize(x.size());
    for (size_t i = 0; i < order.size(); ++i) {
        xs[Eigen::Index(i)] = x[order[i]];
        ys[Eigen::Index(i)] = y[order[i]];
    }
}

Samples surface_at(const Samples& xs, const Samples& ys, const Samples& x) {
    if (xs.size() == 0) throw InvalidValue("翼面の座標がありません");
    return interp(x.matrix(), xs.matrix(), ys.matrix()).array();
}

double max_abs_change(const Samples& a, const Samples& b) { return (a - b).abs().maxCoeff(); }

// One four-digit code's digits; InvalidValue when a needed character is no digit.
int code_digits(const std::string& code, size_t first, size_t count) {
    if (code.size() < first + count) throw InvalidValue("NACA 4 桁の番号として読めません: " + code);
    const std::optional<long long> v = parse_int(code.substr(first, count));
    if (!v || *v < 0) throw InvalidValue("NACA 4 桁の番号として読めません: " + code);
    return static_cast<int>(*v);
}

naca4::Digits camber_digits(const std::string& code) {
    return {code_digits(code, 0, 1) / 100.0, code_digits(code, 1, 1) / 10.0, 0.0};
}

}  // namespace

ImaiAirfoil::ImaiAirfoil(const Samples& x_upper, const Samples& y_upper, const Samples& x_lower,
                         const Samples& y_lower, int n_points, std::optional<int> n_harmonics) {
    sorted_surface(x_upper, y_upper, _xu, _yu);
    sorted_surface(x_lower, y_lower, _xl, _yl);
    N = n_points;
    const int half = static_cast<int>(floor_div(N, 2));
    M = n_harmonics ? *n_harmonics : half - 1;
    if (!(1 <= M && M <= half)) throw InvalidValue("n_harmonics は 1 以上 n_points//2 以下でなければならない");
    _theta = theodorsen::circle_grid(N);
    A = Samples::Zero(M + 1);
    B = Samples::Zero(M + 1);
}

Samples ImaiAirfoil::_y_upper(const Samples& x) const { return surface_at(_xu, _yu, x); }
Samples ImaiAirfoil::_y_lower(const Samples& x) const { return surface_at(_xl, _yl, x); }
double ImaiAirfoil::_y_upper(double x) const { return _y_upper(Samples::Constant(1, x))[0]; }
double ImaiAirfoil::_y_lower(double x) const { return _y_lower(Samples::Constant(1, x))[0]; }

Samples ImaiAirfoil::_sample_y(const Samples& x_theta, double split_delta) const {
    if (x_theta.size() != N) throw InvalidValue("x_theta は格子の角度ごとに一つの値でなければならない");
    const Samples yu = _y_upper(x_theta);
    const Samples yl = _y_lower(x_theta);
    // Grid angle k stands for the cell theta_k +- h/2; the one cell the
    // split cuts takes both surfaces in the shares of it that lie on either
    // side. A rounded nose parts its surfaces there like the root of x, so a
    // hard switch at a grid angle would move the samples by a jump whenever
    // the split crosses one.
    const double split = kPi + split_delta;
    const double h = 2.0 * kPi / N;
    Samples y(N);
    for (Eigen::Index k = 0; k < N; ++k) {
        const double upper_share = std::clamp((split - (_theta[k] - 0.5 * h)) / h, 0.0, 1.0);
        y[k] = upper_share * yu[k] + (1.0 - upper_share) * yl[k];
    }
    return y;
}

ImaiAirfoil::Fourier ImaiAirfoil::_fourier(const Samples& y) const {
    theodorsen::FourierCoefficients f = theodorsen::fourier_coefficients(y, M);
    return Fourier{f.a0, std::move(f.a), std::move(f.b)};
}

// z(theta) = 1/2 + A_0 + i B_0 + sum_{n>=2} (A_n + i B_n) e^(-in theta) plus
// the first harmonic, which is added in real form as (2.8) and (2.9) write
// it: x1 = (1/2 + (A(-1) + A_1)) cos - (B(-1) - B_1) sin and
// y1 = (B(-1) + B_1) cos + (A(-1) - A_1) sin, so that sums that vanish
// (a plate's first harmonic) vanish exactly. The derivative multiplies the
// term of e^(ik theta) by ik.
namespace {

struct FirstHarmonic {
    double xc, xs, yc, ys;  // x1 = xc cos + xs sin, y1 = yc cos + ys sin
};

FirstHarmonic first_harmonic(const ImaiAirfoil& f) {
    return {0.5 + (f.A_m1 + f.A[1]), -(f.B_m1 - f.B[1]), f.B_m1 + f.B[1], f.A_m1 - f.A[1]};
}

// The first harmonic's value (or derivative) at an angle with cos c, sin s.
cd first_term(const FirstHarmonic& h, double c, double s, bool derivative) {
    if (derivative) return {-h.xc * s + h.xs * c, -h.yc * s + h.ys * c};
    return {h.xc * c + h.xs * s, h.yc * c + h.ys * s};
}

}  // namespace

Eigen::ArrayXcd ImaiAirfoil::series_on_grid(int n, bool derivative) const {
    Eigen::ArrayXcd z(std::max(n, 0));
    if (n <= 0) return z;
    const FirstHarmonic h = first_harmonic(*this);
    // d[0] = the constant, d[m - 1] = the coefficient of e^(-im theta), m >= 2.
    std::vector<cd> d(static_cast<size_t>(std::max(M, 1)));
    d[0] = derivative ? cd(0.0, 0.0) : cd(0.5 + A[0], B[0]);
    for (int m = 2; m <= M; ++m)
        d[static_cast<size_t>(m) - 1] = cd(A[m], B[m]) * (derivative ? cd(0.0, -static_cast<double>(m)) : cd(1.0));
    std::vector<cd> unit(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) unit[static_cast<size_t>(r)] = std::polar(1.0, (2.0 * kPi * r) / n);
    if (static_cast<long long>(n) * M <= kDirectGridLimit) {
        // e^(-im theta_j) = e^(2 pi i r/n) with r = -mj mod n, read from the
        // table; r steps down by j from one harmonic to the next.
        for (int j = 0; j < n; ++j) {
            cd s = d[0];
            long long r = (static_cast<long long>(n) - (2LL * j) % n) % n;
            for (int m = 2; m <= M; ++m) {
                s += d[static_cast<size_t>(m) - 1] * unit[static_cast<size_t>(r)];
                r -= j;
                if (r < 0) r += n;
            }
            z[j] = s;
        }
    } else {
        // Fold every term onto bin (-m mod n), exact on the grid, and transform.
        std::vector<cd> bins(static_cast<size_t>(n), cd(0.0, 0.0));
        bins[0] += d[0];
        for (int m = 2; m <= M; ++m) {
            const long long k = ((-static_cast<long long>(m)) % n + n) % n;
            bins[static_cast<size_t>(k)] += d[static_cast<size_t>(m) - 1];
        }
        const std::vector<cd> t = theodorsen::complex_fft(bins, true);
        for (int j = 0; j < n; ++j) z[j] = t[static_cast<size_t>(j)];
    }
    for (int j = 0; j < n; ++j) {
        const cd e = unit[static_cast<size_t>(j)];
        z[j] += first_term(h, e.real(), e.imag(), derivative);
    }
    return z;
}

Eigen::ArrayXcd ImaiAirfoil::series_at(const Samples& theta, bool derivative) const {
    const FirstHarmonic h = first_harmonic(*this);
    Eigen::ArrayXcd z(theta.size());
    for (Eigen::Index j = 0; j < theta.size(); ++j) {
        const cd e = std::polar(1.0, theta[j]);
        const cd w = std::conj(e);
        cd s = derivative ? cd(0.0, 0.0) : cd(0.5 + A[0], B[0]);
        cd p = w;
        for (int m = 2; m <= M; ++m) {
            p *= w;
            const cd dm(A[m], B[m]);
            s += (derivative ? cd(0.0, -static_cast<double>(m)) * dm : dm) * p;
        }
        z[j] = s + first_term(h, e.real(), e.imag(), derivative);
    }
    return z;
}

Samples ImaiAirfoil::_x_theta(const std::optional<Samples>& theta) const {
    return (theta ? series_at(*theta, false) : series_on_grid(N, false)).real();
}

Samples ImaiAirfoil::_y_theta_mapped(const std::optional<Samples>& theta) const {
    return (theta ? series_at(*theta, false) : series_on_grid(N, false)).imag();
}

ImaiAirfoil::Shape ImaiAirfoil::mapped_shape(int n_theta) const {
    const Eigen::ArrayXcd z = series_on_grid(n_theta, false);
    return Shape{theodorsen::circle_grid(n_theta), z.real(), z.imag()};
}

double ImaiAirfoil::shape_error(int n_theta) const {
    const Shape s = mapped_shape(n_theta);
    if (s.theta.size() == 0) return 0.0;
    const Samples gu = _y_upper(s.x);
    const Samples gl = _y_lower(s.x);
    double worst = 0.0;
    bool nan = false;
    for (Eigen::Index j = 0; j < s.theta.size(); ++j) {
        const double g = s.theta[j] <= kPi + delta ? gu[j] : gl[j];
        const double e = std::fabs(s.y[j] - g);
        nan = nan || std::isnan(e);
        worst = std::max(worst, e);
    }
    return nan ? std::nan("") : worst;
}

ImaiAirfoil::Step ImaiAirfoil::_step(double delta_prev) const {
    const Samples x = _x_theta();
    const Samples y = _sample_y(x, delta_prev);
    const Fourier f = _fourier(y);
    const auto a = [&](int n) { return f.a[n - 1]; };
    const auto b = [&](int n) { return f.b[n - 1]; };

    Step s{Samples::Zero(M + 1), Samples::Zero(M + 1)};
    for (int n = 2; n <= M; ++n) {
        s.A[n] = -b(n);
        s.B[n] = a(n);
    }
    const double B0 = f.a0;
    double sum_n_an = 0.0;
    for (int n = 2; n <= M; ++n) sum_n_an += n * a(n);
    s.B_m1 = 0.5 * (a(1) + sum_n_an);
    const double B1 = 0.5 * (a(1) - sum_n_an);

    // (2.13) for sin(delta), with A(-1) + A_1 of the previous approximation.
    const double denom = 0.5 + A_m1 + A[1];
    double s1 = 0.0;
    for (int n = 2; n <= M; ++n) {
        const double sign = n % 2 == 0 ? 1.0 : -1.0;
        s1 += sign * n * (s.A[n] * std::sin(n * delta_prev) - s.B[n] * std::cos(n * delta_prev));
    }
    const double rhs = -(s.B_m1 - B1) * std::cos(delta_prev) + s1;
    double sin_delta = std::fabs(denom) > 1e-14 ? rhs / denom : 0.0;
    sin_delta = std::clamp(sin_delta, -1.0, 1.0);
    s.delta_new = std::asin(sin_delta);
    // The harmonics of (2.13) taken at delta_prev feed delta back so strongly
    // on a blunt nose (a long series) that the approximations swing between
    // two angles about the answer. (2.13) is therefore solved for delta with
    // its harmonics at delta itself, by Newton from delta_prev; the value
    // above stays when that does not settle within a radian.
    if (std::fabs(denom) > 1e-14) {
        const double bm = s.B_m1 - B1;
        double d = delta_prev;
        for (int i = 0; i < 30; ++i) {
            double sum = 0.0, dsum = 0.0;
            for (int n = 2; n <= M; ++n) {
                const double sign = n % 2 == 0 ? 1.0 : -1.0;
                const double c = std::cos(n * d), sn = std::sin(n * d);
                sum += sign * n * (s.A[n] * sn - s.B[n] * c);
                dsum += sign * n * n * (s.A[n] * c + s.B[n] * sn);
            }
            const double residual = std::sin(d) - (-bm * std::cos(d) + sum) / denom;
            const double slope = std::cos(d) - (bm * std::sin(d) + dsum) / denom;
            if (!(std::fabs(slope) > 1e-12)) break;
            const double step = std::clamp(residual / slope, -0.05, 0.05);
            d -= step;
            if (std::fabs(step) < 1e-13) {
                if (std::fabs(d) < 1.0) s.delta_new = d;
                break;
            }
        }
    }

    // (2.10) and (2.12) together at the new delta.
    double s2 = 0.0, sumA = 0.0;
    for (int n = 2; n <= M; ++n) {
        const double sign = n % 2 == 0 ? 1.0 : -1.0;
        s2 += sign * (s.A[n] * std::cos(n * s.delta_new) + s.B[n] * std::sin(n * s.delta_new));
        sumA += s.A[n];
    }
    const double rhs2 = -sumA + 0.5 * (1.0 - std::cos(s.delta_new)) + (s.B_m1 - B1) * std::sin(s.delta_new) + s2;
    const double den2 = 1.0 + std::cos(s.delta_new);
    const double am1_plus_a1 = std::fabs(den2) > 1e-14 ? rhs2 / den2 : 0.0;
    const double b1 = b(1);
    s.A_m1 = 0.5 * (am1_plus_a1 + b1);
    const double A1 = 0.5 * (am1_plus_a1 - b1);
    double sum_bn = 0.0;
    for (int n = 2; n <= M; ++n) sum_bn += b(n);
    s.A[0] = sum_bn - am1_plus_a1;
    s.A[1] = A1;
    s.B[0] = B0;
    s.B[1] = B1;
    return s;
}

ImaiAirfoil& ImaiAirfoil::solve(int n_iter, double tol, bool verbose, double relax, const LineFn& print,
                                const std::function<void(int)>& before_step) {
    double delta_prev = delta;
    convergence = ConvergenceRecord(SolverControl{n_iter, tol});
    // The relaxation of this pass: the caller's, halved while the change
    // grows and doubled back once it falls again.
    double step_relax = relax;
    smallest_relax = relax;
    const double floor_relax = std::min(relax, kSmallestRelax);
    double previous_change = 0.0;
    int rises = 0, falls = 0;
    // The leading-edge angle's own bound on its relaxation, from the slope of
    // its proposal against the angle it started from over the last two
    // passes.
    double delta_relax_cap = 1.0;
    double last_start = delta_prev, last_proposal = 0.0;
    for (int it = 1; it <= n_iter; ++it) {
        if (before_step) before_step(it - 1);
        const Step s = _step(delta_prev);
        // Largest change the step proposes for any value; a NaN anywhere
        // makes the measure NaN.
        const double changes[] = {max_abs_change(s.A, A), max_abs_change(s.B, B), std::fabs(s.A_m1 - A_m1),
                                  std::fabs(s.B_m1 - B_m1), std::fabs(s.delta_new - delta_prev)};
        double proposed = 0.0;
        for (const double c : changes)
            proposed = std::isnan(c) || std::isnan(proposed) ? std::nan("") : std::max(proposed, c);
        // Past some 80 harmonics the step feeds back so strongly (the nose's
        // harmonics in the leading-edge angle) that a fixed relaxation of 0.3
        // swings ever wider and never settles. A change that grows over two
        // passes in a row halves the relaxation, down to kSmallestRelax; five
        // falling passes in a row double it again, up to the caller's. Where
        // a fixed relaxation settles the change rarely grows twice running,
        // so it keeps that relaxation and its passes.
        if (it > 1 && proposed > previous_change) {
            ++rises;
            falls = 0;
        } else if (it > 1) {
            rises = 0;
            ++falls;
        }
        if (rises >= 2 && step_relax > floor_relax) {
            step_relax = std::max(floor_relax, 0.5 * step_relax);
            rises = 0;
        } else if (falls >= kFallsBeforeRecovery && step_relax < relax) {
            step_relax = std::min(relax, 2.0 * step_relax);
            falls = 0;
        }
        previous_change = proposed;
        smallest_relax = std::min(smallest_relax, step_relax);
        A += step_relax * (s.A - A);
        B += step_relax * (s.B - B);
        A_m1 += step_relax * (s.A_m1 - A_m1);
        B_m1 += step_relax * (s.B_m1 - B_m1);
        // The surfaces switch at the leading edge's image, so the angle a
        // pass starts from moves the nose's harmonics, and (2.13) answers a
        // higher start with a lower angle: the proposal falls against the
        // start with a slope s that grows with the square of the harmonics
        // (about -16 on NACA 2412 at 160). At any relaxation above
        // 2/(1 - s), 0.11 there, the angle swings ever wider about its
        // answer, its change reversing every pass, whatever the coefficients
        // do. On a pass that reverses the last one's change the angle's
        // relaxation is held to 1/(1 - s), which takes a straight line of
        // that slope to its crossing in one pass (not below the smallest
        // relaxation). A change that keeps its sense, as while the angle
        // grows from the flat plate, keeps the pass's relaxation. The fixed
        // point is the same.
        const double delta_change = s.delta_new - delta_prev;
        if (it > 1 && std::fabs(delta_prev - last_start) > 1e-12) {
            const double slope = (s.delta_new - last_proposal) / (delta_prev - last_start);
            delta_relax_cap = slope < 0.0 ? std::max(floor_relax, 1.0 / (1.0 - slope)) : 1.0;
        }
        const bool reverses = it > 1 && (delta_change > 0.0) != (last_proposal - last_start > 0.0);
        last_start = delta_prev;
        last_proposal = s.delta_new;
        delta = delta_prev + (reverses ? std::min(step_relax, delta_relax_cap) : step_relax) * delta_change;
        delta_prev = delta;
        // The change a pass at the caller's relaxation makes: a pass whose
        // relaxation was lowered is not taken for settled by its shorter step.
        const double diff = relax * proposed;
        const bool done = convergence.add(diff);
        if (verbose) {
            const std::string line = cformat("  iter %2d: max|Δcoef| = %.3e", it, diff);
            if (print)
                print(line);
            else
                log_message(LogLevel::info, "imai", line);
        }
        if (done || std::isnan(diff)) break;
    }
    return *this;
}

ValueMap ImaiAirfoil::constraint_residuals() const {
    double sumA = 0.0, sum_nB = 0.0, s12 = 0.0, s13 = 0.0;
    for (int n = 2; n <= M; ++n) {
        const double sign = n % 2 == 0 ? 1.0 : -1.0;
        sumA += A[n];
        sum_nB += n * B[n];
        s12 += sign * (A[n] * std::cos(n * delta) + B[n] * std::sin(n * delta));
        s13 += sign * n * (-A[n] * std::sin(n * delta) + B[n] * std::cos(n * delta));
    }
    const double ap = A_m1 + A[1];
    const double bm = B_m1 - B[1];
    ValueMap r;
    r["eq2.10"] = A[0] + ap + sumA;
    r["eq2.11"] = bm - sum_nB;
    r["eq2.12"] = 0.5 * (1.0 - std::cos(delta)) + A[0] - ap * std::cos(delta) + bm * std::sin(delta) + s12;
    r["eq2.13"] = 0.5 * std::sin(delta) + ap * std::sin(delta) + bm * std::cos(delta) + s13;
    return r;
}

std::pair<Samples, Samples> ImaiAirfoil::surface_derivatives(const Samples& theta) const {
    const Eigen::ArrayXcd dz = series_at(theta, true);
    return {dz.real(), dz.imag()};
}

std::pair<double, double> ImaiAirfoil::surface_derivatives(double theta) const {
    const auto [dx, dy] = surface_derivatives(Samples::Constant(1, theta));
    return {dx[0], dy[0]};
}

ImaiAirfoil::SurfaceGrid ImaiAirfoil::surface_grid(int n_theta) const {
    const Eigen::ArrayXcd z = series_on_grid(n_theta, false);
    const Eigen::ArrayXcd dz = series_on_grid(n_theta, true);
    return SurfaceGrid{theodorsen::circle_grid(n_theta), z.real(), z.imag(), dz.real(), dz.imag()};
}

Samples ImaiAirfoil::velocity_ratio(const SurfaceGrid& g, double alpha_deg) const {
    const double alpha = radians(alpha_deg);
    const double b = std::hypot(0.25 + A_m1, B_m1);
    const double beta = std::atan2(B_m1, 0.25 + A_m1);
    Samples v = Samples::Zero(g.theta.size());
    for (Eigen::Index k = 0; k < g.theta.size(); ++k) {
        const double s = std::sin(g.theta[k] - alpha + beta) + std::sin(alpha - beta);
        const double num = 4.0 * b * b * s * s;
        const double den = g.dxdt[k] * g.dxdt[k] + g.dydt[k] * g.dydt[k];
        if (den > 1e-12) v[k] = std::sqrt(num / den);
    }
    return v;
}

ImaiAirfoil::Velocity ImaiAirfoil::surface_velocity(double alpha_deg, int n_theta) const {
    SurfaceGrid g = surface_grid(n_theta);
    Samples v = velocity_ratio(g, alpha_deg);
    return Velocity{std::move(g.theta), std::move(g.x), std::move(v)};
}

ValueMap ImaiAirfoil::aerodynamic_coefficients(double alpha_deg) const {
    const double alpha = radians(alpha_deg);
    const double b = std::hypot(0.25 + A_m1, B_m1);
    const double beta = std::atan2(B_m1, 0.25 + A_m1);
    ValueMap c;
    c["alpha_deg"] = alpha_deg;
    c["CL"] = 2.0 * kPi * ((1.0 + 4.0 * A_m1) * std::sin(alpha) - 4.0 * B_m1 * std::cos(alpha));
    c["alpha0_deg"] = degrees(std::atan2(4.0 * B_m1, 1.0 + 4.0 * A_m1));
    c["alpha_ideal_deg"] = degrees(delta / 2.0 + beta);
    c["xF"] = 0.25 + A[0] - A[1];
    c["yF"] = B[0] - B[1];
    c["CmF"] = kPi * ((1.0 + 4.0 * A_m1) * B[1] - (1.0 + 4.0 * A[1]) * B_m1);
    c["b"] = b;
    c["beta_deg"] = degrees(beta);
    c["delta_deg"] = degrees(delta);
    return c;
}

// ---------------------------------------------------------------------------

ValueMap quick_first_approximation(const Samples& x_upper, const Samples& y_upper, const Samples& x_lower,
                                   const Samples& y_lower, int n_points, std::optional<int> n_harmonics,
                                   double alpha_deg) {
    const ImaiAirfoil f(x_upper, y_upper, x_lower, y_lower, n_points, n_harmonics);
    const Samples x = f._x_theta();
    const Samples y = f._sample_y(x);
    const ImaiAirfoil::Fourier c = f._fourier(y);
    const int M = f.M;
    const auto a = [&](int k) { return c.a[k - 1]; };
    const auto b = [&](int k) { return c.b[k - 1]; };
    double S_bodd = 0.0, S_beven = 0.0, S_ka = 0.0, S_aeven = 0.0, S_aodd = 0.0;
    for (int k = 1; k <= M; ++k) {
        (k % 2 == 1 ? S_bodd : S_beven) += b(k);
        S_ka += k * a(k);
        if (k % 2 == 0)
            S_aeven += (k / 2) * a(k);
        else
            S_aodd += k * a(k);
    }
    const double S_bodd3 = S_bodd - b(1);
    const double S_ka2 = S_ka - a(1);
    const double alpha = radians(alpha_deg);
    const double alpha0 = std::atan2(2.0 * S_ka, 1.0 + 2.0 * S_bodd);
    ValueMap m;
    m["alpha_deg"] = alpha_deg;
    m["CL"] = 2.0 * kPi * ((1.0 + 2.0 * S_bodd) * std::sin(alpha) - 2.0 * S_ka * std::cos(alpha));
    m["alpha0_deg"] = degrees(alpha0);
    m["alpha_ideal_deg"] = degrees(alpha0 - 0.5 * std::asin(std::clamp(8.0 * S_aeven, -1.0, 1.0)));
    m["alpha_ideal_deg_approx"] = degrees(2.0 * S_aodd);
    m["xF"] = 0.25 + S_beven + 0.5 * b(1) - 0.5 * S_bodd3;
    m["yF"] = c.a0 - 0.5 * a(1) + 0.5 * S_ka2;
    m["CmF"] = kPi * (2.0 * a(1) * b(1) - (1.0 + 2.0 * S_bodd3) * S_ka2);
    return m;
}

std::pair<Samples, Samples> naca4_camber(const std::string& code, const Samples& x) {
    naca4::MeanLine c = naca4::mean_line(camber_digits(code), x);
    return {std::move(c.yc), std::move(c.slope)};
}

std::tuple<Samples, Samples, Samples, Samples> naca4_surfaces(const std::string& code, int n, bool closed_te) {
    naca4::Digits d = camber_digits(code);
    d.t = code_digits(code, 2, 2) / 100.0;
    naca4::Surfaces s = naca4::surfaces(d, n, closed_te);
    return {std::move(s.xu), std::move(s.yu), std::move(s.xl), std::move(s.yl)};
}

}  // namespace halvane::imai
