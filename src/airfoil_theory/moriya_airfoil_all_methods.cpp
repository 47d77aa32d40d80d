#include "airfoil_theory/moriya_airfoil_all_methods.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

#include "airfoil_theory/theory_adapter.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::moriya_airfoil {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The indices from start forward (wrapping) to stop, both included.
std::vector<int> path_forward(int start, int stop, int n) {
    std::vector<int> out{start};
    int k = start;
    while (k != stop) {
        k = (k + 1) % n;
        out.push_back(k);
    }
    return out;
}

Array take(const Array& v, const std::vector<int>& idx) {
    Array out(static_cast<Eigen::Index>(idx.size()));
    for (size_t i = 0; i < idx.size(); ++i) out[static_cast<Eigen::Index>(i)] = v[idx[i]];
    return out;
}

double mean_over_grid(const Array& ax, const Array& ay) {
    const Eigen::VectorXd grid = linspace(-0.49, 0.49, 101);
    return interp(grid, ax.matrix(), ay.matrix()).mean();
}

double weighted_mode_sum(const Array& c) {
    double s = 0.0;
    for (Eigen::Index n = 1; n < c.size(); ++n) s += static_cast<double>(n) * c[n];
    return s;
}

// The mode arrays A, B of a mapping from the Fourier pair (a, b) of eta and
// A_-1, B_-1, B_0: B_n / R^n = a_n, A_n / R^n = -b_n, the first mode carrying
// the C_-1 terms; A[0] is NaN and B[0] repeats B_0.
void fill_mapping_modes(MappingCoefficients& c, int n_modes, double R) {
    c.A = Array::Constant(n_modes + 1, kNaN);
    c.B = Array::Zero(n_modes + 1);
    c.B[0] = c.B0;
    if (n_modes >= 1) {
        c.B[1] = R * (c.a[1] - R * c.B_minus1);
        c.A[1] = R * (R * c.A_minus1 - c.b[1]);
    }
    for (int n = 2; n <= n_modes; ++n) {
        c.B[n] = c.a[n] * std::pow(R, n);
        c.A[n] = -c.b[n] * std::pow(R, n);
    }
}

// Element n (n >= 1) of a coefficient array, 0 when the array is shorter.
double first_mode(const Array& c) { return c.size() >= 2 ? c[1] : 0.0; }

}  // namespace

// ---------------------------------------------------------------------------
// Normalisation

namespace detail {

std::pair<int, int> farthest_pair(const Eigen::MatrixX2d& points) {
    const Eigen::Index n = points.rows();
    if (n < 2) throw InvalidValue("翼型点は2点以上必要です。");
    int best_i = 0, best_j = 1;
    double best_d2 = -1.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            const double dx = points(i, 0) - points(j, 0);
            const double dy = points(i, 1) - points(j, 1);
            const double d2 = dx * dx + dy * dy;
            if (d2 > best_d2) {
                best_d2 = d2;
                best_i = static_cast<int>(i);
                best_j = static_cast<int>(j);
            }
        }
    }
    return {best_i, best_j};
}

std::pair<Array, Array> unique_interp_branch(const Array& x, const Array& y) {
    const Eigen::Index n = x.size();
    std::vector<Eigen::Index> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return x[a] < x[b]; });
    std::vector<double> keys, sums;
    std::vector<int> counts;
    for (Eigen::Index i : order) {
        const double r = std::nearbyint(x[i] * 1e14) / 1e14;
        if (keys.empty() || r != keys.back()) {
            keys.push_back(r);
            sums.push_back(0.0);
            counts.push_back(0);
        }
        sums.back() += y[i];
        ++counts.back();
    }
    Array ax(static_cast<Eigen::Index>(keys.size())), ay(ax.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        ax[static_cast<Eigen::Index>(k)] = keys[k];
        ay[static_cast<Eigen::Index>(k)] = sums[k] / counts[k];
    }
    return {ax, ay};
}

}  // namespace detail

AirfoilGeometry prepare_airfoil(const Array& x, const Array& y, const std::string& chord_mode) {
    if (x.size() != y.size()) throw InvalidValue("x, y は同じ長さの1次元配列にしてください。");
    if (x.size() < 8) throw InvalidValue("翼型輪郭には少なくとも8点程度必要です。");
    Eigen::Index n = x.size();
    if (std::hypot(x[0] - x[n - 1], y[0] - y[n - 1]) < 1e-12) --n;
    Eigen::MatrixX2d P(n, 2);
    P.col(0) = x.head(n).matrix();
    P.col(1) = y.head(n).matrix();

    int i0 = 0, i1 = 0;
    if (chord_mode == "farthest") {
        std::tie(i0, i1) = detail::farthest_pair(P);
    } else if (chord_mode == "x") {
        Eigen::Index lo = 0, hi = 0;
        P.col(0).minCoeff(&lo);
        P.col(0).maxCoeff(&hi);
        i0 = static_cast<int>(lo);
        i1 = static_cast<int>(hi);
    } else {
        throw InvalidValue("chord_mode は 'farthest' または 'x'。");
    }
    const int ite = P(i0, 0) >= P(i1, 0) ? i0 : i1;
    const int ile = ite == i0 ? i1 : i0;
    const Eigen::Vector2d te = P.row(ite).transpose();
    const theory_adapter::LeadingEdge nose =
        chord_mode == "x" ? theory_adapter::leading_edge(P, ile)
                          : theory_adapter::LeadingEdge{P.row(ile).transpose(), ile, 0};
    const Eigen::Vector2d le = nose.point;
    const Eigen::Vector2d chord_vec = te - le;
    const double chord = chord_vec.norm();
    if (!(chord > 0.0)) throw InvalidValue("弦長が0です。");

    AirfoilGeometry g;
    g.chord = chord;
    g.ex = chord_vec / chord;
    g.ey = Eigen::Vector2d(-g.ex[1], g.ex[0]);
    g.origin = 0.5 * (te + le);
    g.x.resize(n);
    g.y.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector2d rel = (P.row(i).transpose() - g.origin) / chord;
        g.x[i] = rel.dot(g.ex);
        g.y[i] = rel.dot(g.ey);
    }

    // The two branches meet at the leading edge: on point ile, or between it
    // and its neighbour on the side of the nose.
    const int nn = static_cast<int>(n);
    const std::vector<int> b1 = path_forward(ite, nose.after < 0 ? (ile + nn - 1) % nn : ile, nn);
    std::vector<int> b2 = path_forward(nose.after > 0 ? (ile + 1) % nn : ile, ite, nn);
    std::reverse(b2.begin(), b2.end());
    // Both surfaces start at the leading edge (-1/2, 0) of the chord line.
    const auto with_nose = [](Array v, double nose) {
        v.conservativeResize(v.size() + 1);
        v[v.size() - 1] = nose;
        return v;
    };
    auto [x1, y1] = detail::unique_interp_branch(with_nose(take(g.x, b1), -0.5), with_nose(take(g.y, b1), 0.0));
    auto [x2, y2] = detail::unique_interp_branch(with_nose(take(g.x, b2), -0.5), with_nose(take(g.y, b2), 0.0));
    if (mean_over_grid(x1, y1) >= mean_over_grid(x2, y2)) {
        g.upper_x = x1, g.upper_y = y1, g.lower_x = x2, g.lower_y = y2;
    } else {
        g.upper_x = x2, g.upper_y = y2, g.lower_x = x1, g.lower_y = y1;
    }
    return g;
}

Array AirfoilGeometry::eta(const Array& xi, const Array& theta) const {
    Array out(xi.size());
    for (Eigen::Index i = 0; i < xi.size(); ++i) {
        const double c = std::max(-0.5, std::min(0.5, xi[i]));
        const double yu = interp(c, upper_x.matrix(), upper_y.matrix());
        const double yl = interp(c, lower_x.matrix(), lower_y.matrix());
        const double s = std::sin(theta[i]);
        out[i] = std::abs(s) < 1e-13 ? 0.5 * (yu + yl) : (s >= 0.0 ? yu : yl);
    }
    return out;
}

std::pair<Array, Array> AirfoilGeometry::to_physical(const Array& xi, const Array& eta) const {
    const Array X = origin[0] + chord * (xi * ex[0] + eta * ey[0]);
    const Array Y = origin[1] + chord * (xi * ex[1] + eta * ey[1]);
    return {X, Y};
}

// ---------------------------------------------------------------------------
// Series

Array circle_grid(int n) {
    Array t(n);
    for (int k = 0; k < n; ++k) t[k] = 2.0 * kPi * k / n;
    return t;
}

std::pair<Array, Array> fourier_coefficients(const Array& f, const Array& theta, int n_modes) {
    if (f.size() != theta.size()) throw InvalidValue("f と theta の長さが一致しません。");
    const double N = static_cast<double>(theta.size());
    Array a = Array::Zero(n_modes + 1), b = Array::Zero(n_modes + 1);
    a[0] = f.sum() / N;
    for (int n = 1; n <= n_modes; ++n) {
        a[n] = 2.0 / N * (f * (n * theta).cos()).sum();
        b[n] = 2.0 / N * (f * (n * theta).sin()).sum();
    }
    return {a, b};
}

Array conjugate_from_fourier(const Array& a, const Array& b, const Array& theta) {
    Array out = Array::Zero(theta.size());
    for (Eigen::Index n = 1; n < a.size(); ++n) {
        const double nn = static_cast<double>(n);
        out += b[n] * (nn * theta).cos() - a[n] * (nn * theta).sin();
    }
    return out;
}

MappingCoefficients coefficients_from_iteration(const Array& xi, const Array& eta, const Array& theta, int n_modes,
                                                double R) {
    MappingCoefficients c;
    std::tie(c.a, c.b) = fourier_coefficients(eta, theta, n_modes);
    const Array g = xi + conjugate_from_fourier(c.a, c.b, theta);
    const auto [ga, gb] = fourier_coefficients(g, theta, 1);
    c.A0 = ga[0];
    c.A_minus1 = ga[1] / (2.0 * R);
    c.B_minus1 = -gb[1] / (2.0 * R);
    c.B0 = c.a[0];
    fill_mapping_modes(c, n_modes, R);
    return c;
}

std::pair<Array, Array> mapping_coordinates(const Array& theta, double A_minus1, double B_minus1, double A0, double B0,
                                            const Array& A, const Array& B, double R) {
    const Array c = theta.cos(), s = theta.sin();
    Array xi = R * (A_minus1 * c - B_minus1 * s) + A0;
    Array eta = R * (B_minus1 * c + A_minus1 * s) + B0;
    for (Eigen::Index n = 1; n < A.size(); ++n) {
        const double nn = static_cast<double>(n);
        const double Rn = std::pow(R, nn);
        const Array cn = (nn * theta).cos(), sn = (nn * theta).sin();
        xi += (A[n] / Rn) * cn + (B[n] / Rn) * sn;
        eta += (B[n] / Rn) * cn - (A[n] / Rn) * sn;
    }
    return {xi, eta};
}

// ---------------------------------------------------------------------------
// 1941 mapping result

double MoriyaResult::k() const { return std::hypot(A_minus1, B_minus1); }
double MoriyaResult::kappa() const { return std::atan2(B_minus1, A_minus1); }
double MoriyaResult::alpha_zero_lift_deg() const { return kappa() * 180.0 / kPi; }

namespace {
double lift_sine(const MoriyaResult& r, double alpha_deg) {
    const double a = alpha_deg * kPi / 180.0;
    return r.A_minus1 * std::sin(a) - r.B_minus1 * std::cos(a);
}
}  // namespace

double MoriyaResult::circulation(double alpha_deg, double V0) const {
    return 2.0 * kPi * V0 * lift_sine(*this, alpha_deg);
}
double MoriyaResult::cl(double alpha_deg) const { return 4.0 * kPi * lift_sine(*this, alpha_deg); }
double MoriyaResult::lift_per_span(double alpha_deg, double rho, double V0) const {
    return 2.0 * kPi * rho * V0 * V0 * lift_sine(*this, alpha_deg);
}
double MoriyaResult::cl_slope_at_zero() const { return 4.0 * kPi * A_minus1; }

std::pair<Array, Array> MoriyaResult::mapped_coordinates() const {
    return mapping_coordinates(theta, A_minus1, B_minus1, A0, B0, A, B, R);
}

Array MoriyaResult::metric() const {
    const Array c = theta.cos(), s = theta.sin();
    Array dxi = -R * A_minus1 * s - R * B_minus1 * c;
    Array deta = -R * B_minus1 * s + R * A_minus1 * c;
    for (Eigen::Index n = 1; n < A.size(); ++n) {
        const double nn = static_cast<double>(n);
        const double Rn = std::pow(R, nn);
        const Array cn = (nn * theta).cos(), sn = (nn * theta).sin();
        dxi += -(nn * A[n] / Rn) * sn + (nn * B[n] / Rn) * cn;
        deta += -(nn * B[n] / Rn) * sn - (nn * A[n] / Rn) * cn;
    }
    return dxi.binaryExpr(deta, [](double a, double b) { return std::hypot(a, b); });
}

Array MoriyaResult::speed_numerator(double alpha_deg) const {
    const double ak = alpha_deg * kPi / 180.0 - kappa();
    return k() * ((ak - theta).sin() - std::sin(ak));
}

Array MoriyaResult::velocity_ratio(double alpha_deg) const {
    const Array num = speed_numerator(alpha_deg), m = metric();
    Array out = Array::Constant(theta.size(), kNaN);
    for (Eigen::Index j = 0; j < theta.size(); ++j)
        if (m[j] > 1e-12) out[j] = std::abs(num[j]) / m[j];
    return out;
}

Array MoriyaResult::cp(double alpha_deg) const { return 1.0 - velocity_ratio(alpha_deg).square(); }

std::pair<double, double> MoriyaResult::aerodynamic_center() const {
    return {A0 - 2.0 * first_mode(A), B0 - 2.0 * first_mode(B)};
}

double MoriyaResult::cm_about(double xi0, double eta0, double alpha_deg) const {
    const double A1 = first_mode(A), B1 = first_mode(B);
    const double a = alpha_deg * kPi / 180.0;
    const double P = A_minus1 * (A0 - 2.0 * A1 - xi0) - B_minus1 * (B0 - 2.0 * B1 - eta0);
    const double Q = B_minus1 * (2.0 * A1 - A0 + xi0) + A_minus1 * (2.0 * B1 - B0 + eta0);
    const double U = A_minus1 * (B0 - eta0) - B_minus1 * (A0 - xi0);
    return 2.0 * kPi * (P * std::sin(2.0 * a) + Q * std::cos(2.0 * a) + U);
}

double MoriyaResult::cm_aerodynamic_center() const {
    return 4.0 * kPi * (A_minus1 * first_mode(B) - first_mode(A) * B_minus1);
}

Array pressure_coefficient_mapping_1941(const MoriyaResult& result, double alpha_deg) {
    return result.cp(alpha_deg);
}

int turning_points(const Array& v) {
    const Eigen::Index n = v.size();
    std::vector<int> signs;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double d = v[(i + 1) % n] - v[i];
        if (d != 0.0) signs.push_back(d > 0.0 ? 1 : -1);
    }
    int count = 0;
    for (size_t i = 0; i < signs.size(); ++i) count += signs[i] != signs[(i + 1) % signs.size()];
    return count;
}

// ---------------------------------------------------------------------------
// 1941 successive-mapping solver

MappingCoefficients mapping_coefficients_from_slopes(const Array& xi, const Array& eta, const Array& theta,
                                                     int n_modes, double R) {
    MappingCoefficients c;
    std::tie(c.a, c.b) = fourier_coefficients(eta, theta, n_modes);
    const auto [ax, bx] = fourier_coefficients(xi, theta, n_modes);
    const Array X = xi + conjugate_from_fourier(c.a, c.b, theta);
    const Array Y = eta - conjugate_from_fourier(ax, bx, theta);
    const auto [aX, bX] = fourier_coefficients(X, theta, n_modes);
    const auto [aY, bY] = fourier_coefficients(Y, theta, n_modes);
    c.A_minus1 = weighted_mode_sum(bY);
    c.B_minus1 = -weighted_mode_sum(bX);
    c.A0 = aX[0];
    c.B0 = aY[0];
    fill_mapping_modes(c, n_modes, R);
    return c;
}

// The contour ordinate at the abscissae xi of a pass, each point read on the
// surface it lies on: the upper one from the trailing edge (theta = 0) to the
// leading edge, the lower one after it. The leading edge is where xi is
// least, between the grid angles: the vertex of the parabola through the
// least sample and its two neighbours. It sits at theta = pi only on a
// symmetric section; reading the surfaces by the sign of sin theta would pin
// it there, and the passes would then seek a mapping that is not conformal.
Array eta_on_surfaces(const AirfoilGeometry& g, const Array& xi) {
    const Eigen::Index n = xi.size();
    Eigen::Index k_min = 0;
    const double at = xi.minCoeff(&k_min);
    const double before = xi[(k_min + n - 1) % n], after = xi[(k_min + 1) % n];
    const double curvature = before - 2.0 * at + after;
    const bool vertex_after = curvature > 0.0 && before > after;
    const Eigen::Index first_lower = vertex_after ? k_min + 1 : k_min;
    Array side(n);
    for (Eigen::Index k = 0; k < n; ++k) side[k] = k == 0 ? 0.0 : (k < first_lower ? 0.5 * kPi : 1.5 * kPi);
    return g.eta(xi, side);
}

namespace {
// The passes begin with few modes and take more each time the mapping has
// settled, up to the modes asked for. Started from the flat plate with 30 or
// more modes, the first passes put wiggles into the abscissa at the round
// nose, where the ordinate read at it is steepest; the least abscissa (the
// leading edge of the pass) then jumps between two dips a tenth of the
// circle apart and the passes never settle, however strongly relaxed. From
// the mapping of fewer modes the same passes settle on the mapping of all.
constexpr int FIRST_MODES = 10;
constexpr double SETTLED = 1e-6;

int more_modes(int modes, int wanted) { return std::min(wanted, modes < 20 ? modes + 5 : modes + 10); }

// With many modes the passes may swing back and forth about the mapping
// instead of closing in on it (each step turned back on the one before
// while the change shrinks by less than half); the weight of the new
// abscissa is then lowered for the passes that follow. The mapping the
// passes settle on does not depend on the weight.
constexpr double SWING = -0.5;
constexpr double CALMER = 0.7;

bool swings(const Array& step, const Array& last_step, double residual, double last_residual) {
    const double norms = std::sqrt(step.square().sum() * last_step.square().sum());
    if (!(norms > 0.0)) return false;
    return (step * last_step).sum() / norms < SWING && !(residual < 0.5 * last_residual);
}
}  // namespace

MoriyaResult solve_moriya(const Array& x, const Array& y, const MoriyaOptions& o, const MappingProgress& progress) {
    if (o.n_theta < 4 * o.n_modes) throw InvalidValue("n_theta は少なくとも 4*n_modes 程度を推奨します。");
    if (!(o.relaxation > 0.0 && o.relaxation <= 1.0)) throw InvalidValue("relaxation は 0 < relaxation <= 1。");
    if (o.n_modes < 0) throw InvalidValue("n_modes は0以上にしてください。");
    if (o.R != R_DEFAULT) throw InvalidValue("写像円の半径 R は 0.5 にしてください。");
    MoriyaResult r;
    r.geometry = prepare_airfoil(x, y, o.chord_mode);
    r.theta = circle_grid(o.n_theta);
    r.R = o.R;
    Array xi = o.R * r.theta.cos();
    r.residual = std::numeric_limits<double>::infinity();
    r.convergence = ConvergenceRecord(SolverControl{o.max_iter, o.tol});
    int modes = std::min(o.n_modes, FIRST_MODES);
    bool all_modes = true;
    double weight = o.relaxation;
    Array last_step = Array::Zero(o.n_theta);
    double last_residual = kNaN;
    for (int pass = 1; pass <= o.max_iter; ++pass) {
        all_modes = modes == o.n_modes;
        const Array eta = eta_on_surfaces(r.geometry, xi);
        const MappingCoefficients c = mapping_coefficients_from_slopes(xi, eta, r.theta, modes, o.R);
        Array xm = mapping_coordinates(r.theta, c.A_minus1, c.B_minus1, c.A0, c.B0, c.A, c.B, o.R).first;
        const double lo = xm.minCoeff(), hi = xm.maxCoeff();
        if (hi - lo > 1e-9) xm = (xm - 0.5 * (lo + hi)) / (hi - lo);
        const Array step = weight * (xm - xi);
        const Array change = step.abs();
        r.residual = change.isNaN().any() ? kNaN : change.maxCoeff();
        xi += step;
        r.iterations = pass;
        if (progress && pass % 5 == 0)
            progress(pass, o.max_iter, cformat("逐次写像 %d 回目: 残差 %.3e", pass, r.residual));
        if ((r.convergence.add(r.residual) && all_modes) || !std::isfinite(r.residual)) break;
        if (swings(step, last_step, r.residual, last_residual)) weight *= CALMER;
        last_step = step;
        last_residual = r.residual;
        if (!all_modes && r.residual < std::max(o.tol, SETTLED)) {
            modes = more_modes(modes, o.n_modes);
            last_step.setZero();  // the first step with more modes is no swing
        }
    }
    // A last pass with fewer modes is no mapping of the modes asked for.
    if (!all_modes) r.convergence.mark_not_converged("反復上限に達しました");
    const Array eta = eta_on_surfaces(r.geometry, xi);
    static_cast<MappingCoefficients&>(r) = mapping_coefficients_from_slopes(xi, eta, r.theta, o.n_modes, o.R);
    std::tie(r.xi, r.eta) = mapping_coordinates(r.theta, r.A_minus1, r.B_minus1, r.A0, r.B0, r.A, r.B, r.R);
    // Passes can settle on an abscissa that runs back and forth at the nose:
    // the ordinate read there belongs to other chord stations, the mapped
    // contour leaves the section and its lift is another section's.
    if (r.convergence.reason().empty() && r.xi.allFinite()) {
        const int turns = turning_points(r.xi);
        if (turns > UNFOLDED_TURNING_POINTS)
            r.convergence.mark_not_converged(
                cformat("写像した輪廓が折り返しています（ξ(θ) の極値 %d 個、折り返しのない写像では %d 個）", turns,
                        UNFOLDED_TURNING_POINTS));
    }
    return r;
}

// ---------------------------------------------------------------------------
// 1938 Fourier method

double Fourier1938Result::sum_na() const { return weighted_mode_sum(a); }
double Fourier1938Result::sum_nb() const { return weighted_mode_sum(b); }
double Fourier1938Result::alpha_zero_lift_rad() const { return std::atan2(sum_na(), 0.5 + sum_nb()); }
double Fourier1938Result::alpha_zero_lift_deg() const { return alpha_zero_lift_rad() * 180.0 / kPi; }

double Fourier1938Result::circulation(double alpha_deg, double V) const {
    const double al = alpha_deg * kPi / 180.0;
    return 2.0 * kPi * V * ((0.5 + sum_nb()) * std::sin(al) - sum_na() * std::cos(al));
}

double Fourier1938Result::cl(double alpha_deg) const {
    const double al = alpha_deg * kPi / 180.0;
    return 4.0 * kPi * ((0.5 + sum_nb()) * std::sin(al) - sum_na() * std::cos(al));
}

double Fourier1938Result::cm_about(double x0, double alpha_deg) const {
    const double al = alpha_deg * kPi / 180.0;
    const double A = sum_na(), B = sum_nb();
    double S = 0.0;
    for (Eigen::Index n = 1; n < a.size(); ++n) {
        const double bn = n < b.size() ? b[n] : 0.0;
        S += static_cast<double>(n) * (a[n] * a[n] + bn * bn);
    }
    const double a0 = a.size() > 0 ? a[0] : 0.0;
    const double a1 = first_mode(a);
    const double C1 = -(0.25 + x0) + S + 2.0 * a0 * A - 2.0 * x0 * B;
    const double C2 = a0 + a1 + 2.0 * a0 * B + 2.0 * x0 * A;
    const double C3 = -a0 - 2.0 * a0 * B + 2.0 * x0 * A;
    return kPi * (C1 * std::sin(2.0 * al) + C2 * std::cos(2.0 * al) + C3);
}

Fourier1938Result::SeriesDerivatives Fourier1938Result::series_derivatives(const Array& th) const {
    const Eigen::Index M = th.size();
    Array Ca = Array::Zero(M), Sa = Array::Zero(M), Cb = Array::Zero(M), Sb = Array::Zero(M);
    for (Eigen::Index n = 1; n < a.size(); ++n) {
        const double nn = static_cast<double>(n);
        const Array cn = (nn * th).cos(), sn = (nn * th).sin();
        Ca += nn * a[n] * cn;
        Sa += nn * a[n] * sn;
        Cb += nn * b[n] * cn;
        Sb += nn * b[n] * sn;
    }
    SeriesDerivatives d;
    d.dX = -0.5 * th.sin() - Ca - Sb;
    d.dY = 0.5 * th.cos() - Sa + Cb;
    d.dX0 = -sum_na();
    d.dY0 = 0.5 + sum_nb();
    d.dx = -0.5 * th.sin();
    d.dy = -Sa + Cb;
    return d;
}

namespace {
// 1 - q^2/D where D > 1e-14, NaN elsewhere.
Array cp_from_squares(const Array& q2, const Array& D) {
    Array cp = Array::Constant(D.size(), kNaN);
    for (Eigen::Index i = 0; i < D.size(); ++i)
        if (D[i] > 1e-14) cp[i] = 1.0 - q2[i] / D[i];
    return cp;
}
}  // namespace

Array Fourier1938Result::speed_numerator(double alpha_deg, const Array& th) const {
    const SeriesDerivatives d = series_derivatives(th);
    const double al = alpha_deg * kPi / 180.0;
    return std::sin(al) * (d.dY - d.dY0) + std::cos(al) * (d.dX - d.dX0);
}

Array Fourier1938Result::pressure_coefficient_corrected(double alpha_deg, const Array& th) const {
    const SeriesDerivatives d = series_derivatives(th);
    return cp_from_squares(speed_numerator(alpha_deg, th).square(), d.dx.square() + d.dy.square());
}

Array Fourier1938Result::pressure_coefficient_legacy_mixed(double alpha_deg) const {
    const SeriesDerivatives d = series_derivatives(theta);
    const double A = sum_na(), B = sum_nb();
    const double K2 = A * A + (0.5 + B) * (0.5 + B);
    const double beta = std::atan2(A, 0.5 + B);
    const double ab = alpha_deg * kPi / 180.0 - beta;
    const Array q2 = K2 * ((ab - theta).sin() - std::sin(ab)).square();
    return cp_from_squares(q2, d.dx.square() + d.dy.square());
}

Array Fourier1938Result::velocity_ratio_corrected(double alpha_deg) const {
    const Array cp = pressure_coefficient_corrected(alpha_deg);
    Array v(cp.size());
    for (Eigen::Index i = 0; i < cp.size(); ++i) v[i] = std::isnan(cp[i]) ? kNaN : std::sqrt(std::max(0.0, 1.0 - cp[i]));
    return v;
}

Eigen::ArrayXcd Fourier1938Result::complex_potential(const Eigen::ArrayXcd& zeta, double alpha_deg, double V) const {
    const double al = alpha_deg * kPi / 180.0;
    Eigen::ArrayXcd W = 0.5 * (zeta - al).cos();
    for (Eigen::Index n = 1; n < a.size(); ++n) {
        const Eigen::ArrayXcd arg = static_cast<double>(n) * zeta - al;
        W -= a[n] * arg.sin();
        W += b[n] * arg.cos();
    }
    return V * W - (circulation(alpha_deg, V) / (2.0 * kPi)) * zeta;
}

Fourier1938Result solve_moriya_1938(const Array& x, const Array& y, const Fourier1938Options& options) {
    if (options.n_theta < 4 * options.n_modes) throw InvalidValue("n_theta は少なくとも 4*n_modes 程度を推奨します。");
    if (options.n_modes < 0) throw InvalidValue("n_modes は0以上にしてください。");
    Fourier1938Result r;
    r.geometry = prepare_airfoil(x, y, options.chord_mode);
    r.theta = circle_grid(options.n_theta);
    r.eta = r.geometry.eta(0.5 * r.theta.cos(), r.theta);
    std::tie(r.a, r.b) = fourier_coefficients(r.eta, r.theta, options.n_modes);
    return r;
}

}  // namespace halvane::moriya_airfoil
