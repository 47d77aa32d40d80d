#include "airfoil_theory/lighthill_inverse.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "airfoil_theory/theodorsen_spectral.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::lighthill_inverse {

namespace {

constexpr double kPi = std::numbers::pi;
using cd = std::complex<double>;

void require_samples(const Samples& v) {
    if (v.size() == 0) throw InvalidValue("標本が1つ以上必要です");
}

double periodic_integral(const Samples& theta, const Samples& f) {
    if (theta.size() != f.size()) throw InvalidValue("theta と f は同じ長さの1次元配列でなければなりません");
    if (theta.size() < 2) return 0.0;
    const double dtheta = (2.0 * kPi) / static_cast<double>(theta.size());
    return dtheta * f.sum();
}

Eigen::ArrayXcd cumtrap_periodic(const Eigen::ArrayXcd& d) {
    const Eigen::Index n = d.size();
    Eigen::ArrayXcd out = Eigen::ArrayXcd::Zero(n);
    const double dt = (2.0 * kPi) / static_cast<double>(n);
    cd sum = 0.0;
    for (Eigen::Index j = 0; j + 1 < n; ++j) {
        sum += (0.5 * (d[j] + d[j + 1])) * dt;
        out[j + 1] = sum;
    }
    return out;
}

double orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

}  // namespace

double ClosureMoments::max_abs() const { return std::max({std::fabs(mean), std::fabs(cos1), std::fabs(sin1)}); }

Samples theta_grid(int n, bool midpoint) {
    if (n < 16) throw InvalidValue("n は 16 以上でなければなりません");
    const double h = (2.0 * kPi) / n;
    Samples t(n);
    for (int k = 0; k < n; ++k) t[k] = midpoint ? (k + 0.5) * h : k * h;
    return t;
}

Samples principal_angle(const Samples& theta) {
    Samples out(theta.size());
    for (Eigen::Index k = 0; k < theta.size(); ++k) {
        double r = std::fmod(theta[k] + kPi, 2.0 * kPi);
        if (r < 0) r += 2.0 * kPi;
        if (r >= 2.0 * kPi) r -= 2.0 * kPi;
        out[k] = r - kPi;
    }
    return out;
}

Samples periodic_hilbert(const Samples& values) {
    require_samples(values);
    return theodorsen::conjugate(values);
}

ClosureMoments closure_conditions(const Samples& theta, const Samples& log_q0) {
    if (theta.size() != log_q0.size()) throw InvalidValue("theta と f は同じ長さの1次元配列でなければなりません");
    return {periodic_integral(theta, log_q0), periodic_integral(theta, log_q0 * theta.cos()),
            periodic_integral(theta, log_q0 * theta.sin())};
}

Samples enforce_lighthill_closure(const Samples& theta, const Samples& log_q0) {
    if (theta.size() != log_q0.size()) throw InvalidValue("theta と log_q0 は同じ形でなければなりません");
    require_samples(theta);
    const double a0 = log_q0.mean();
    const double a1 = 2.0 * (log_q0 * theta.cos()).mean();
    const double b1 = 2.0 * (log_q0 * theta.sin()).mean();
    return log_q0 - (a0 + a1 * theta.cos() + b1 * theta.sin());
}

Samples conjugate_direction(const Samples& log_q0) { return periodic_hilbert(log_q0); }

Reconstruction reconstruct_aerofoil(const Samples& theta, const Samples& q0, const Samples& chi, bool normalize) {
    if (theta.size() != q0.size() || theta.size() != chi.size())
        throw InvalidValue("theta、q0、chi は同じ形でなければなりません");
    require_samples(theta);
    for (Eigen::Index k = 0; k < q0.size(); ++k)
        if (!std::isfinite(q0[k]) || q0[k] <= 0.0)
            throw InvalidValue("q0 はすべての標本点で有限かつ正でなければなりません");
    const Eigen::Index n = theta.size();
    Eigen::ArrayXcd d(n);
    for (Eigen::Index k = 0; k < n; ++k) d[k] = -(2.0 * std::sin(theta[k]) / q0[k]) * std::exp(cd(0.0, chi[k]));
    const Eigen::ArrayXcd z = cumtrap_periodic(d);
    const double dt = (2.0 * kPi) / static_cast<double>(n);
    Reconstruction r;
    r.closure = z[n - 1] + (0.5 * (d[n - 1] + d[0])) * dt;
    // A log q0 near the overflow limit of the exponential leaves every q0
    // finite and still carries the integration past the largest double.
    if (!z.allFinite() || !std::isfinite(std::abs(r.closure)))
        throw InvalidValue("計算した輪郭が有限になりません");
    r.x_raw = z.real();
    r.y_raw = z.imag();
    const double lo = r.x_raw.minCoeff();
    r.chord = r.x_raw.maxCoeff() - lo;
    if (!(r.chord > 0.0)) throw InvalidValue("計算した翼弦長が正になりません");
    if (normalize) {
        r.x = (r.x_raw - lo) / r.chord;
        r.y = r.y_raw / r.chord;
        if (r.x[0] < 0.5) r.x = 1.0 - r.x;
    } else {
        r.x = r.x_raw;
        r.y = r.y_raw;
    }
    return r;
}

AerofoilResult design_from_logq0(const Samples& log_q0, const std::optional<Samples>& theta,
                                 const DesignOptions& options) {
    Samples lq = log_q0;
    const Samples th = theta ? *theta : theta_grid(static_cast<int>(lq.size()));
    if (th.size() != lq.size()) throw InvalidValue("theta と log_q0 は同じ形でなければなりません");
    if (options.enforce_closure) lq = enforce_lighthill_closure(th, lq);
    AerofoilResult r;
    r.theta = th;
    r.q0 = lq.exp();
    r.chi = conjugate_direction(lq);
    Reconstruction c = reconstruct_aerofoil(th, r.q0, r.chi, options.normalize);
    r.x_raw = std::move(c.x_raw);
    r.y_raw = std::move(c.y_raw);
    r.x = std::move(c.x);
    r.y = std::move(c.y);
    r.chord = c.chord;
    r.closure_error_complex = c.closure;
    r.closure_moments = closure_conditions(th, lq);
    r.log_q0 = std::move(lq);
    return r;
}

AerofoilResult design_from_q0(const Samples& q0, const std::optional<Samples>& theta, const DesignOptions& options) {
    Samples q = q0;
    if ((q <= 0.0).any()) {
        if (options.floor <= 0.0) throw InvalidValue("q0 に 0 以下の値があります");
        q = q.max(options.floor);
    }
    return design_from_logq0(q.log(), theta, options);
}

Samples AerofoilResult::velocity(double alpha) const { return velocity_at_incidence(theta, q0, alpha); }
double AerofoilResult::cl(double alpha) const { return lift_coefficient(chord, alpha); }
double AerofoilResult::cm0() const { return moment_coefficient_zero_lift(theta, log_q0, chord); }

Samples velocity_at_incidence(const Samples& theta, const Samples& q0, double alpha, double eps) {
    if (theta.size() != q0.size()) throw InvalidValue("theta と q0 は同じ形でなければなりません");
    Samples out = Samples::Constant(theta.size(), std::nan(""));
    for (Eigen::Index k = 0; k < theta.size(); ++k) {
        const double den = std::cos(0.5 * theta[k]);
        if (std::fabs(den) > eps) out[k] = q0[k] * std::cos(0.5 * theta[k] - alpha) / den;
    }
    return out;
}

Samples logq0_from_direct_incidence(const Samples& theta, double alpha, const SpeedLaw& S,
                                    const IncidenceOptions& options) {
    Samples s;
    if (const auto* f = std::get_if<std::function<Samples(const Samples&)>>(&S))
        s = (*f)(theta);
    else if (const auto* v = std::get_if<double>(&S))
        s = Samples::Constant(theta.size(), *v);
    else
        s = std::get<Samples>(S);
    if (s.size() == 1 && theta.size() != 1) s = Samples::Constant(theta.size(), s[0]);
    if (s.size() != theta.size()) throw InvalidValue("S は theta と同じ形でなければなりません");
    if ((s <= 0.0).any() || s.isNaN().any()) throw InvalidValue("S は正でなければなりません");
    Samples ratio = (0.5 * theta).cos() / (0.5 * theta - alpha).cos();
    if (options.abs_ratio) ratio = ratio.abs();
    if ((ratio <= 0.0).any())
        throw InvalidValue("余弦の比が正になりません。abs_ratio=True を使うか、設計区間を変えてください");
    return ratio.max(options.floor).log() + s.log();
}

double lift_coefficient(double chord, double alpha) {
    if (!(chord > 0.0)) throw InvalidValue("翼弦長は正でなければなりません");
    return 8.0 * kPi * std::sin(alpha) / chord;
}

double moment_coefficient_zero_lift(const Samples& theta, const Samples& log_q0, double chord) {
    if (!(chord > 0.0)) throw InvalidValue("翼弦長は正でなければなりません");
    if (theta.size() != log_q0.size()) throw InvalidValue("theta と f は同じ長さの1次元配列でなければなりません");
    const double I = periodic_integral(theta, log_q0 * (2.0 * theta).sin());
    return -4.0 * I / (chord * chord);
}

std::pair<Samples, Samples> fourier_coefficients(const Samples& theta, const Samples& values, int nmax) {
    if (theta.size() != values.size()) throw InvalidValue("theta と values は同じ形でなければなりません");
    if (nmax < 0) throw InvalidValue("nmax は負であってはなりません");
    require_samples(theta);
    Samples a(nmax + 1), b(nmax + 1);
    a[0] = values.mean();
    b[0] = 0.0;
    for (int n = 1; n <= nmax; ++n) {
        a[n] = 2.0 * (values * (n * theta).cos()).mean();
        b[n] = 2.0 * (values * (n * theta).sin()).mean();
    }
    return {a, b};
}

ChannelResult channel_from_q(const Samples& theta, const Samples& q, double h, const std::optional<Samples>& chi) {
    if (theta.size() != q.size()) throw InvalidValue("theta と q は同じ長さの1次元配列でなければなりません");
    if ((theta <= 0.0).any() || (theta >= kPi).any() || theta.isNaN().any())
        throw InvalidValue("流路の theta は 0 < theta < pi でなければなりません");
    if ((q <= 0.0).any() || q.isNaN().any()) throw InvalidValue("q は正でなければなりません");
    if (!(h > 0.0)) throw InvalidValue("h は正でなければなりません");
    const Eigen::Index n = theta.size();
    Samples c;
    if (chi) {
        if (chi->size() != n) throw InvalidValue("chi と theta は同じ形でなければなりません");
        c = *chi;
    } else {
        if (n == 0) throw InvalidValue("標本が1つ以上必要です");
        for (Eigen::Index i = 1; i < n; ++i)
            if (!(theta[i] > theta[i - 1])) throw InvalidValue("chi を省くときは theta が増加していなければなりません");
        Samples phi(n), ell(2 * n);
        const Samples lnq = q.log();
        for (Eigen::Index k = 0; k < n; ++k) phi[k] = (k + 0.5) * kPi / static_cast<double>(n);
        const Samples half = interp(phi.matrix(), theta.matrix(), lnq.matrix()).array();
        for (Eigen::Index k = 0; k < n; ++k) {
            ell[k] = half[k];
            ell[2 * n - 1 - k] = half[k];
        }
        const Samples full = periodic_hilbert(ell);
        c = interp(theta.matrix(), phi.matrix(), full.head(n).matrix()).array();
    }
    ChannelResult r{theta, q, c, Samples::Zero(n), Samples::Zero(n)};
    Samples dx(n), dy(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double F = (2.0 * h / kPi) / (q[i] * std::sin(theta[i]));
        dx[i] = -F * std::cos(c[i]);
        dy[i] = F * std::sin(c[i]);
    }
    for (Eigen::Index i = 1; i < n; ++i) {
        r.x[i] = r.x[i - 1] + 0.5 * (dx[i - 1] + dx[i]) * (theta[i] - theta[i - 1]);
        r.y[i] = r.y[i - 1] + 0.5 * (dy[i - 1] + dy[i]) * (theta[i] - theta[i - 1]);
    }
    return r;
}

std::pair<Samples, Samples> short_contraction_distribution(const Samples& theta, double velocity_ratio) {
    if (!(velocity_ratio > 0.0)) throw InvalidValue("velocity_ratio は正でなければなりません");
    const double A = 0.5 * std::log(velocity_ratio);
    const Samples logq = A * (1.0 + 2.0 * theta.cos() - (2.0 * theta).cos());
    const Samples chi = A * (2.0 * theta.sin() - (2.0 * theta).sin());
    return {logq.exp(), chi};
}

Samples demo_distribution(const Samples& theta) {
    return -0.1 * (2.0 * theta).cos() - 0.025 * (3.0 * theta).sin() + 0.015 * (4.0 * theta).cos();
}

void save_result_csv(const AerofoilResult& result, const std::filesystem::path& filename, std::optional<double> alpha) {
    std::vector<const Samples*> columns{&result.theta, &result.x, &result.y, &result.q0, &result.chi};
    std::string text = "theta_rad,x_over_c,y_over_c,q0,chi_rad";
    Samples q_alpha;
    if (alpha) {
        q_alpha = result.velocity(*alpha);
        columns.push_back(&q_alpha);
        text += ",q_alpha";
    }
    text += "\n";
    for (Eigen::Index i = 0; i < result.theta.size(); ++i) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const double v = (*columns[c])[i];
            text += (c ? "," : "") + cformat("%.18e", std::isnan(v) ? std::fabs(v) : v);
        }
        text += "\n";
    }
    save_file(filename, text);
}

std::optional<std::string> contour_problem(const Samples& x_in, const Samples& y_in) {
    const Eigen::Index n = x_in.size();
    if (n < 3 || y_in.size() != n) return std::nullopt;
    if (!x_in.allFinite() || !y_in.allFinite()) return std::string("輪郭が有限ではありません");
    // Measured on the contour scaled to its largest coordinate: the area and
    // the crossing tests multiply coordinates, which for a contour of raw
    // extent beyond about 1e154 would overflow and pass any contour.
    const double size = std::max(x_in.abs().maxCoeff(), y_in.abs().maxCoeff());
    const Samples x = size > 0.0 ? Samples(x_in / size) : x_in;
    const Samples y = size > 0.0 ? Samples(y_in / size) : y_in;
    double area = 0.0, extent = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index j = (i + 1) % n;
        area += x[i] * y[j] - x[j] * y[i];
    }
    extent = std::max(x.maxCoeff() - x.minCoeff(), y.maxCoeff() - y.minCoeff());
    if (0.5 * area < -1e-9 * extent * extent) return std::string("輪郭が時計回りです: 写像が単葉ではありません");

    // Proper crossings of non-adjacent edges, found through a grid of cells.
    const double x0 = x.minCoeff(), y0 = y.minCoeff();
    const int cells = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
    const double wx = std::max(x.maxCoeff() - x0, 1e-300) / cells, wy = std::max(y.maxCoeff() - y0, 1e-300) / cells;
    std::vector<std::vector<Eigen::Index>> grid(static_cast<size_t>(cells) * static_cast<size_t>(cells));
    const auto cell = [&](double v, double lo, double w) { return std::clamp(static_cast<int>((v - lo) / w), 0, cells - 1); };
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index j = (i + 1) % n;
        const int cx0 = cell(std::min(x[i], x[j]), x0, wx), cx1 = cell(std::max(x[i], x[j]), x0, wx);
        const int cy0 = cell(std::min(y[i], y[j]), y0, wy), cy1 = cell(std::max(y[i], y[j]), y0, wy);
        for (int cx = cx0; cx <= cx1; ++cx)
            for (int cy = cy0; cy <= cy1; ++cy) grid[static_cast<size_t>(cx) * cells + cy].push_back(i);
    }
    for (const auto& members : grid) {
        for (size_t a = 0; a < members.size(); ++a) {
            for (size_t b = a + 1; b < members.size(); ++b) {
                const Eigen::Index i = members[a], k = members[b];
                if ((i + 1) % n == k || (k + 1) % n == i || i == k) continue;
                const Eigen::Index j = (i + 1) % n, l = (k + 1) % n;
                const double o1 = orient(x[i], y[i], x[j], y[j], x[k], y[k]);
                const double o2 = orient(x[i], y[i], x[j], y[j], x[l], y[l]);
                const double o3 = orient(x[k], y[k], x[l], y[l], x[i], y[i]);
                const double o4 = orient(x[k], y[k], x[l], y[l], x[j], y[j]);
                if (o1 * o2 < 0.0 && o3 * o4 < 0.0) return std::string("輪郭が自己交差します: 写像が単葉ではありません");
            }
        }
    }
    return std::nullopt;
}

}  // namespace halvane::lighthill_inverse
