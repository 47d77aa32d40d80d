#include "wing/multhopp_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/section_zero_lift.h"
#include "common/dense_solver.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::VectorXd;
using std::numbers::pi;

namespace {

// The sine series through the stations, Multhopp's own interpolation:
// gamma(theta) = sum_mu c_mu sin(mu theta) with c_mu = (2 / (m + 1))
// sum_nu gamma_nu sin(mu theta_nu), exact at the stations and zero at both
// tips.
VectorXd series_coefficients(const VectorXd& theta, const VectorXd& gamma) {
    const Eigen::Index m = theta.size();
    VectorXd coefficient = VectorXd::Zero(m);
    for (Eigen::Index mu = 1; mu <= m; ++mu) {
        for (Eigen::Index nu = 0; nu < m; ++nu) {
            coefficient[mu - 1] += gamma[nu] * std::sin(static_cast<double>(mu) * theta[nu]);
        }
    }
    return coefficient * (2.0 / static_cast<double>(m + 1));
}

// The circulation and the induced angle of the series at `at` (y / s). The
// induced angle of the loading sum_mu c_mu sin(mu theta) is
// sum_mu (mu c_mu / 2) sin(mu theta) / sin(theta), the same that Multhopp's
// coefficients give at the stations; sin(mu theta) / sin(theta) is the
// Chebyshev polynomial U_(mu-1)(y / s), finite at the tips. So the drag per
// length shown integrates to the wing's CDi, which is the exact integral of
// the same series.
std::pair<VectorXd, VectorXd> series_at(const VectorXd& coefficient, const VectorXd& at) {
    const Eigen::Index m = coefficient.size();
    VectorXd gamma(at.size()), induced(at.size());
    for (Eigen::Index i = 0; i < at.size(); ++i) {
        const double x = std::clamp(at[i], -1.0, 1.0);
        const double t = std::acos(x);
        double g = 0.0, w = 0.0;
        double u_before = 0.0, u = 1.0;  // U_(mu-2), U_(mu-1)
        for (Eigen::Index mu = 1; mu <= m; ++mu) {
            const double c = coefficient[mu - 1];
            g += c * std::sin(static_cast<double>(mu) * t);
            w += 0.5 * static_cast<double>(mu) * c * u;
            const double next = 2.0 * x * u - u_before;
            u_before = u;
            u = next;
        }
        gamma[i] = g;
        induced[i] = w;
    }
    return {gamma, induced};
}

int segment_count(const aircraft::AircraftSpec& airframe) {
    std::set<double> ratios;
    for (const aircraft::PlanformSection& section : airframe.planform_sections()) {
        ratios.insert(round_decimals(section.s, 9));
    }
    const double d = std::clamp(airframe.dihedral_break, 0.0, 1.0);
    if (d > 0.0 && d < 1.0) ratios.insert(round_decimals(d, 9));
    return std::max(static_cast<int>(ratios.size()) - 1, 1);
}

}  // namespace

std::pair<VectorXd, Eigen::MatrixXd> multhopp_coefficients(const VectorXd& theta) {
    const Eigen::Index m = theta.size();
    VectorXd diagonal(m);
    Eigen::MatrixXd coupling = Eigen::MatrixXd::Zero(m, m);
    for (Eigen::Index nu = 0; nu < m; ++nu) {
        diagonal[nu] = (m + 1) / (4.0 * std::sin(theta[nu]));
        for (Eigen::Index k = 0; k < m; ++k) {
            if ((k - nu) % 2 == 0) continue;
            const double d = std::cos(theta[k]) - std::cos(theta[nu]);
            coupling(nu, k) = std::sin(theta[k]) / ((m + 1) * d * d);
        }
    }
    return {diagonal, coupling};
}

int multhopp_sample_count(int samples) { return std::max(samples, 81); }

MulthoppResult analyze_multhopp(const aircraft::AircraftSpec& airframe, const MulthoppSettings& settings) {
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho);
    const double alpha0 =
        settings.zero_lift_deg.has_value() ? *settings.zero_lift_deg : aircraft::sections_zero_lift_deg(airframe);
    require_finite_angles(airframe, {settings.alpha_deg, settings.lift_curve_slope, alpha0});
    const double b = f.span, S = f.area, s = f.semispan, V = f.speed, rho = f.rho, AR = f.aspect_ratio();
    const double a = std::max(settings.lift_curve_slope, 0.1);
    int m = std::max(settings.station_count, 3);
    if (m % 2 == 0) ++m;

    // A ten-millionth of the span (1 µm on a 10 m wing): a floor in metres
    // would widen the pointed tip of a wing of a few millimetres.
    const double chord_floor = 1e-7 * b;
    MulthoppResult r;
    VectorXd theta(m), signed_ratio(m), chord(m), alpha(m);
    for (int nu = 0; nu < m; ++nu) {
        theta[nu] = (nu + 1) * pi / (m + 1);
        signed_ratio[nu] = std::cos(theta[nu]);
        const double eta = std::abs(signed_ratio[nu]);
        chord[nu] = std::max(airframe.chord_at(eta), chord_floor);
        alpha[nu] = radians(settings.alpha_deg - alpha0 + airframe.twist_deg * eta);
    }
    r.station_y = s * signed_ratio;
    const auto [diagonal, coupling] = multhopp_coefficients(theta);
    Eigen::MatrixXd M = -coupling;
    for (int nu = 0; nu < m; ++nu) M(nu, nu) = diagonal[nu] + 2.0 * b / (a * chord[nu]);
    r.condition_number = condition_number(M);
    Eigen::MatrixXd factors = M;
    r.station_gamma_over_bv = lu_solve(factors, alpha);
    const VectorXd& gamma = r.station_gamma_over_bv;
    const VectorXd induced = diagonal.cwiseProduct(gamma) - coupling * gamma;
    r.station_induced_angle_deg = induced * (180.0 / pi);

    const VectorXd sin_theta = theta.array().sin().matrix();
    const double factor = pi * AR / (m + 1);
    r.cl = factor * gamma.dot(sin_theta);
    r.cdi = factor * gamma.cwiseProduct(induced).dot(sin_theta);
    r.rolling_moment_coefficient =
        pi * AR / (4.0 * (m + 1)) * gamma.dot((2.0 * theta).array().sin().matrix());

    const int n = multhopp_sample_count(settings.samples);
    r.y = linspace(-s, s, n);
    r.eta = r.y.cwiseAbs() / s;
    r.chord.resize(n);
    for (int i = 0; i < n; ++i) r.chord[i] = std::max(airframe.chord_at(r.eta[i]), chord_floor);
    const VectorXd at = r.y / s;
    auto [gamma_display, induced_display] = series_at(series_coefficients(theta, gamma), at);
    r.gamma_over_bv = std::move(gamma_display);
    r.gamma_over_bv[0] = 0.0;
    r.gamma_over_bv[n - 1] = 0.0;
    r.circulation = b * V * r.gamma_over_bv;
    r.lift_per_length = rho * V * r.circulation;
    r.induced_drag_per_length = r.lift_per_length.cwiseProduct(induced_display);
    r.local_cl = (2.0 * r.circulation.array() / (V * r.chord.array())).matrix();
    r.alpha_geometric_deg = ((settings.alpha_deg - alpha0) + airframe.twist_deg * r.eta.array()).matrix();
    r.induced_angle_deg = induced_display * (180.0 / pi);
    r.alpha_effective_deg = r.alpha_geometric_deg - r.induced_angle_deg;

    r.lift_n = f.q * S * r.cl;
    r.induced_drag_n = f.q * S * r.cdi;
    r.lift_to_induced_drag = lift_to_drag(r.cl, r.cdi);
    r.area_m2 = S;
    r.aspect_ratio = AR;
    r.station_count = m;
    r.segment_count = segment_count(airframe);
    return r;
}

}  // namespace halvane::wing
