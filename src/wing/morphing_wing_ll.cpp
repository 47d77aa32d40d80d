#include "wing/morphing_wing_ll.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "wing/main_wing_analysis.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::ArrayXd;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;
using std::numbers::pi;

ArrayXd zero_fn(const ArrayXd& eta) { return ArrayXd::Zero(eta.size()); }
ArrayXd two_pi_fn(const ArrayXd& eta) { return ArrayXd::Constant(eta.size(), 2.0 * pi); }

ArrayXd WingGeometry::xi(const ArrayXd& eta) const { return quarter_chord(eta) / y0; }

ArrayXd WingGeometry::chat(const ArrayXd& eta) const { return chord(eta) / y0; }

ArrayXd WingGeometry::xi_prime(const ArrayXd& eta, double h) const {
    if (quarter_chord_slope) return quarter_chord_slope(eta);
    return (xi(eta + h) - xi(eta - h)) / (2.0 * h);
}

LengthFn elliptical_chord(double /*y0*/, double c_root) {
    return [c_root](const ArrayXd& eta) { return c_root * (1.0 - eta.square()).max(0.0).sqrt(); };
}

LengthFn gull_wing_quarter_chord(double y0, double a, double k) {
    return [y0, a, k](const ArrayXd& eta) {
        const ArrayXd s = eta / k;
        return ArrayXd(a * (s.pow(4) - s.square()) * y0);
    };
}

EtaFn gull_wing_quarter_chord_slope(double a, double k) {
    return [a, k](const ArrayXd& eta) {
        const ArrayXd s = eta / k;
        return ArrayXd(a * (4.0 * s.cube() - 2.0 * s) / k);
    };
}

AngleFn gull_wing_twist(double theta_max_deg, double k) {
    const double theta_max = radians(theta_max_deg);
    return [theta_max, k](const ArrayXd& eta) { return ArrayXd(theta_max * (eta.abs() / k).sqrt().sin()); };
}

WingGeometry straight_wing_geometry(double y0, double c_root) {
    WingGeometry g;
    g.y0 = y0;
    g.quarter_chord = zero_fn;
    g.chord = elliptical_chord(y0, c_root);
    g.quarter_chord_slope = zero_fn;
    return g;
}

WingGeometry gull_wing_geometry(double y0, double c_root, double a, double theta_max_deg) {
    WingGeometry g;
    g.y0 = y0;
    g.quarter_chord = gull_wing_quarter_chord(y0, a);
    g.chord = elliptical_chord(y0, c_root);
    if (theta_max_deg != 0.0) g.twist = gull_wing_twist(theta_max_deg);
    g.quarter_chord_slope = gull_wing_quarter_chord_slope(a);
    return g;
}

// ------------------------------------------------------------ collocation

ArrayXd multhopp_stations(int m) {
    ArrayXd phi(std::max(m, 0));
    for (int v = 1; v <= m; ++v) phi[v - 1] = v * pi / (m + 1);
    return phi;
}

VectorXd solve_dense(const MatrixXd& a, const VectorXd& b) {
    return solve_copy(a, b);
}

CollocationSystem collocation_system(const WingGeometry& geom, int m, int M) {
    CollocationSystem sys;
    sys.phi = multhopp_stations(m);
    sys.eta = sys.phi.cos();
    const ArrayXd k = ArrayXd::LinSpaced(m, 1.0, m);
    const ArrayXd sin_v = sys.phi.sin();

    MatrixXd first(m, m);
    for (Index v = 0; v < m; ++v) {
        first.row(v) = (0.5 * k * (k * sys.phi[v]).sin() / sin_v[v]).matrix().transpose();
    }

    // The correction kernels peak within half a chord of each station, a
    // width of (c / 2 y0) / sin φ in φ (about constant on an elliptic wing);
    // a grid coarser than half that width loses the peak and with it the lift
    // of slender wings (CL 16 % low at aspect ratio 40 with M = 51, half of
    // it at 80), so M is raised to resolve it, up to MAX_GRID.
    // On a quarter-chord line swept by Λ the three-quarter-chord point lies
    // (c/2) cos Λ from the bound vortex, and the kernel falls to half its peak
    // within (c/2) cos² Λ along η: a grid made for the unswept width lost the
    // peak from about 60° on (a wing of aspect ratio 8 swept 80° came out with
    // CL 8 times the converged one, 60° 1.4 % high), so the width takes that
    // factor at each station. A wing whose sweep asks for more than twice the
    // largest grid is refused rather than solved on a grid that misses the
    // peak; one whose chords alone ask for more keeps the largest grid.
    constexpr int MAX_GRID = 4000;
    const ArrayXd chat_stations = geom.chat(sys.eta);
    const ArrayXd slope_stations = geom.xi_prime(sys.eta);
    double width = std::numeric_limits<double>::infinity();
    double unswept_width = width;
    for (Index v = 0; v < m; ++v) {
        if (!(chat_stations[v] > 0.0)) continue;
        const double cos2_sweep = 1.0 / (1.0 + slope_stations[v] * slope_stations[v]);
        unswept_width = std::min(unswept_width, 0.5 * chat_stations[v] / sin_v[v]);
        width = std::min(width, 0.5 * chat_stations[v] * cos2_sweep / sin_v[v]);
    }
    if (std::isfinite(width) && width > 0.0) {
        const auto grid_for = [](double w) { return std::ceil(pi / (0.5 * w)) - 1.0; };
        const double wanted = grid_for(width);
        if (wanted > 2.0 * MAX_GRID && grid_for(unswept_width) <= MAX_GRID) throw InvalidValue(UNRESOLVED_SWEEP_MESSAGE);
        M = std::max(M, static_cast<int>(std::min(wanted, static_cast<double>(MAX_GRID))));
    }
    const Index n_grid = M + 2;
    ArrayXd phi_grid(n_grid);
    for (Index j = 0; j < n_grid; ++j) phi_grid[j] = static_cast<double>(j) * pi / (M + 1);
    const ArrayXd eta_grid = phi_grid.cos();
    const ArrayXd sin_grid = phi_grid.sin();
    MatrixXd cos_modes(m, n_grid), sin_modes(m, n_grid);
    for (Index i = 0; i < m; ++i) {
        cos_modes.row(i) = (k[i] * phi_grid).cos().matrix().transpose();
        sin_modes.row(i) = (k[i] * phi_grid).sin().matrix().transpose();
    }
    const ArrayXd slope_grid = geom.xi_prime(eta_grid);
    const ArrayXd xi_grid = geom.xi(eta_grid);
    const ArrayXd chat_v = geom.chat(sys.eta);
    const ArrayXd xi_v = geom.xi(sys.eta);

    // Trapezoidal weights over the grid angles.
    ArrayXd w = ArrayXd::Constant(n_grid, pi / (M + 1));
    w[0] *= 0.5;
    w[n_grid - 1] *= 0.5;

    MatrixXd P(m, n_grid), Q(m, n_grid);
    for (Index v = 0; v < m; ++v) {
        const ArrayXd delta = xi_v[v] - xi_grid + 0.5 * chat_v[v];
        const ArrayXd d = sys.eta[v] - eta_grid;
        const ArrayXd r2 = delta.square() + d.square();
        const ArrayXd r = r2.sqrt();
        for (Index j = 0; j < n_grid; ++j) {
            P(v, j) = std::fabs(d[j]) < 1e-13 ? 0.0 : (delta[j] / r[j] - 1.0) / d[j];
        }
        Q.row(v) = ((delta - slope_grid * d) / (r2 * r)).matrix().transpose();
    }
    const MatrixXd I2 = P * w.matrix().asDiagonal() * cos_modes.transpose();
    const MatrixXd I3 = Q * (w * sin_grid).matrix().asDiagonal() * sin_modes.transpose();
    const MatrixXd second = -(I2 * k.matrix().asDiagonal()) / (4.0 * pi);
    const MatrixXd third = I3 / (4.0 * pi);
    sys.matrix = first + second + third;
    return sys;
}

ArrayXd sine_series(const VectorXd& a, const ArrayXd& eta) {
    const ArrayXd phi = eta.max(-1.0).min(1.0).acos();
    ArrayXd g = ArrayXd::Zero(eta.size());
    for (Index i = 0; i < a.size(); ++i) g += a[i] * (static_cast<double>(i + 1) * phi).sin();
    return g;
}

ArrayXd bound_vortex_downwash(const VectorXd& a, const ArrayXd& eta) {
    const ArrayXd phi = eta.max(-1.0).min(1.0).acos();
    ArrayXd s = phi.sin();
    s = (s.abs() < 1e-12).select(1e-12, s);
    ArrayXd sum = ArrayXd::Zero(eta.size());
    for (Index i = 0; i < a.size(); ++i) {
        const double k = static_cast<double>(i + 1);
        sum += k * a[i] * (k * phi).sin();
    }
    return 0.25 * sum / s;
}

// ------------------------------------------------------------ linear solve

ArrayXd LiftingLineSolution::G(const ArrayXd& eta) const { return sine_series(a_k, eta); }

ArrayXd LiftingLineSolution::downwash_angle(const ArrayXd& eta) const { return bound_vortex_downwash(a_k, eta); }

ArrayXd LiftingLineSolution::circulation(const ArrayXd& eta, double U_inf) const { return geom.y0 * U_inf * G(eta); }

ArrayXd LiftingLineSolution::local_incidence(const ArrayXd& eta) const {
    return alpha0_rad + geom.twist(eta) - downwash_angle(eta);
}

LiftingLineSolution solve_circulation(const WingGeometry& geom, double alpha0_deg, int m, int M) {
    return solve_circulation(geom, alpha0_deg, collocation_system(geom, m, M), M);
}

LiftingLineSolution solve_circulation(const WingGeometry& geom, double alpha0_deg, const CollocationSystem& sys, int M) {
    const auto m = static_cast<int>(sys.phi.size());
    const double alpha0 = radians(alpha0_deg);
    // The three-quarter-chord condition holds for the thin-plate slope 2π.
    // A section of slope κ 2π carries c κ 2π (α_eff − α0L) with α_eff the
    // incidence less the three-dimensional wash plus the section's own
    // two-dimensional wash y0 G / (π c); per station
    //   κ (A a) + (1 − κ) y0 / (π c) G = κ (α0 + θ − α0L),
    // the fixed point of the nonlinear iteration on a linear polar. Scaling
    // only the right-hand side by κ would scale the whole circulation, and
    // with it the induced angle, by the section slope.
    const ArrayXd kappa = geom.cl_alpha(sys.eta) / (2.0 * pi);
    const ArrayXd c_v = geom.chord(sys.eta);
    const ArrayXd own = (c_v > 0.0).select((1.0 - kappa) * geom.y0 / (pi * c_v.max(std::numeric_limits<double>::min())), 0.0);
    MatrixXd system = kappa.matrix().asDiagonal() * sys.matrix;
    for (Index v = 0; v < m; ++v) {
        if (own[v] == 0.0) continue;
        for (Index k = 0; k < m; ++k) system(v, k) += own[v] * std::sin(static_cast<double>(k + 1) * sys.phi[v]);
    }
    const ArrayXd rhs = kappa * ((alpha0 + geom.twist(sys.eta)) - geom.alpha0L(sys.eta));
    LiftingLineSolution solution;
    solution.geom = geom;
    solution.alpha0_rad = alpha0;
    solution.m = m;
    solution.M = M;
    solution.a_k = solve_dense(system, rhs.matrix());
    return solution;
}

// ------------------------------------------------------------ loads

namespace detail {

ArrayXd output_stations(int n) {
    ArrayXd eta(std::max(n, 0));
    for (int i = 1; i <= n; ++i) eta[i - 1] = -1.0 + 2.0 * i / (n + 1);
    return eta;
}

ArrayXd closed_stations(const ArrayXd& eta) {
    ArrayXd closed(eta.size() + 2);
    closed << -1.0, eta, 1.0;
    return closed;
}

std::pair<double, double> tip_downwash(const VectorXd& a) {
    double left = 0.0, right = 0.0;
    for (Index i = 0; i < a.size(); ++i) {
        const double k = static_cast<double>(i + 1);
        right += k * k * a[i];
        left += (i % 2 == 0 ? 1.0 : -1.0) * k * k * a[i];
    }
    return {0.25 * left, 0.25 * right};
}

double trapezoid(const ArrayXd& f, const ArrayXd& x) {
    double sum = 0.0;
    for (Index i = 1; i < x.size(); ++i) sum += 0.5 * (f[i] + f[i - 1]) * (x[i] - x[i - 1]);
    return sum;
}

double wing_coefficient(const ArrayXd& s, const ArrayXd& c, const ArrayXd& eta, double y0, double S) {
    return trapezoid(s * (c / y0), eta) / (S / (y0 * y0));
}

// The strips between the outermost stations and the tips belong to the wing:
// without them a rectangular wing would lose 2 / (n + 1) of its area (1.1 %
// at 180 stations) and its CL would come out high by as much.
void fill_totals(WingLoads& loads, double y0, const ArrayXd& c, const ArrayXd& x, const ArrayXd& cl,
                 const ArrayXd& cd, double q, double cl_floor) {
    const ArrayXd eta = closed_stations(loads.eta);
    loads.S = y0 * trapezoid(c, eta);
    loads.b = 2.0 * y0;
    loads.AR = loads.b * loads.b / loads.S;
    loads.MAC = (y0 / loads.S) * trapezoid(c.square(), eta);
    const double S_hat = loads.S / (y0 * y0);
    loads.CL = wing_coefficient(cl, c, eta, y0, loads.S);
    loads.CD = wing_coefficient(cd, c, eta, y0, loads.S);
    loads.CY = 0.0;
    loads.CM = trapezoid(cl * (c / y0) * (x / y0), eta) / (S_hat * loads.MAC / y0);
    loads.CL_roll = trapezoid(cl * (c / y0) * eta, eta) / (2.0 * S_hat);
    loads.CN = trapezoid(cd * (c / y0) * eta, eta) / (2.0 * S_hat);
    loads.lift = q * loads.S * loads.CL;
    loads.drag = q * loads.S * loads.CD;
    loads.x_cp = std::fabs(loads.CL) > cl_floor ? (y0 / (loads.S * loads.CL)) * trapezoid(cl * c * x, eta)
                                                : std::numeric_limits<double>::quiet_NaN();
    loads.x_cg = trapezoid(x * c.square(), eta) / trapezoid(c.square(), eta);
}

}  // namespace detail

WingLoads wing_coefficients(const LiftingLineSolution& solution, double U_inf, double rho, int n_stations) {
    const WingGeometry& geom = solution.geom;
    const double y0 = geom.y0;
    WingLoads loads;
    loads.eta = detail::output_stations(n_stations);
    loads.y = loads.eta * y0;
    const double q = 0.5 * rho * U_inf * U_inf;
    // Everything on the stations and the two tips; the arrays of the record
    // are the stations alone.
    const Index n = loads.eta.size();
    const ArrayXd eta = detail::closed_stations(loads.eta);
    const ArrayXd G = solution.G(eta);
    ArrayXd eps = solution.downwash_angle(eta);
    std::tie(eps[0], eps[n + 1]) = detail::tip_downwash(solution.a_k);
    const ArrayXd alpha = solution.alpha0_rad + geom.twist(eta) - eps;
    const ArrayXd c = geom.chord(eta);
    const ArrayXd x = geom.quarter_chord(eta);

    // Kutta-Joukowski: Γ = ½ V c cl, so cl = 2 y0 G / c in the local wind axes.
    const ArrayXd cl_w = (c > 0.0).select(2.0 * y0 * G / c.max(std::numeric_limits<double>::min()), 0.0);
    const ArrayXd cd_w = geom.cd_profile ? geom.cd_profile(eta, alpha) : ArrayXd::Zero(eta.size());
    const ArrayXd cl = eps.cos() * cl_w - eps.sin() * cd_w;
    const ArrayXd cd = eps.sin() * cl_w + eps.cos() * cd_w;
    loads.circulation = y0 * U_inf * G.segment(1, n);
    loads.cl_local = cl.segment(1, n);
    loads.cd_local = cd.segment(1, n);
    loads.downwash_deg = eps.segment(1, n) * (180.0 / pi);
    loads.local_incidence_deg = alpha.segment(1, n) * (180.0 / pi);
    loads.lift_per_length = q * c.segment(1, n) * loads.cl_local;
    loads.drag_per_length = q * c.segment(1, n) * loads.cd_local;
    detail::fill_totals(loads, y0, c, x, cl, cd, q, 0.0);
    return loads;
}

WingLoads analyze_wing(const WingGeometry& geom, double alpha0_deg, double U_inf, double rho, int m, int M,
                       int n_stations) {
    if (!(geom.y0 > 0.0 && std::isfinite(geom.y0) && U_inf > 0.0 && std::isfinite(U_inf)))
        throw InvalidValue(SPAN_AREA_SPEED_MESSAGE);
    if (!(rho > 0.0 && std::isfinite(rho))) throw InvalidValue(DENSITY_VISCOSITY_MESSAGE);
    if (!std::isfinite(alpha0_deg)) throw InvalidValue(ANGLES_NOT_FINITE);
    WingLoads loads = wing_coefficients(solve_circulation(geom, alpha0_deg, m, M), U_inf, rho, n_stations);
    // A geometry that is not a number (a chord or twist of NaN) comes out as such loads.
    const bool finite = std::isfinite(loads.CL) && std::isfinite(loads.CD) && std::isfinite(loads.lift) &&
                        std::isfinite(loads.drag) && loads.circulation.allFinite() && loads.lift_per_length.allFinite() &&
                        loads.cl_local.allFinite() && loads.cd_local.allFinite();
    if (!finite) throw InvalidValue(NOT_FINITE_RESULT);
    return loads;
}

}  // namespace halvane::wing
