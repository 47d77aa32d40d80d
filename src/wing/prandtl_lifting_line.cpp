#include "wing/prandtl_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "aircraft/section_zero_lift.h"
#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"
#include "common/dense_solver.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::VectorXd;
using std::numbers::pi;

namespace {

constexpr const char* BUILTIN = "内蔵翼型";

struct PolarValues {
    double lift_slope = 0.0;
    double zero_lift_deg = 0.0;
    std::string name;
    bool from_catalogue = false;
};

PolarValues polar_values(int64_t airfoil_id, double reynolds, double fallback_slope, double fallback_zero_lift) {
    if (airfoil_id != 0) {
        if (std::shared_ptr<const airfoil_polar::SectionParams> p = airfoil_polar::section_params(airfoil_id, reynolds)) {
            std::string name = p->name.empty() ? airfoil_source::name_of(airfoil_id, "翼型") : p->name;
            return {p->dcl_dalpha, p->zero_lift_deg, std::move(name), true};
        }
        return {fallback_slope, fallback_zero_lift, airfoil_source::name_of(airfoil_id, BUILTIN), false};
    }
    return {fallback_slope, fallback_zero_lift, BUILTIN, false};
}

}  // namespace

StationAirfoils section_airfoil_ids(const aircraft::AircraftSpec& airframe, double ratio) {
    const std::vector<aircraft::PlanformStation> stations = airframe.planform_stations();
    const int64_t fallback = airframe.wing_airfoil_id;
    auto airfoil = [&](size_t i) { return stations[i].airfoil_id != 0 ? int64_t{stations[i].airfoil_id} : fallback; };
    const size_t last = stations.size() - 2;
    size_t j = 0;
    while (j < last && ratio > stations[j + 1].s) ++j;
    const int64_t outer = airfoil(j);
    if (j == 0) return {outer, outer, 1.0};
    const double boundary = stations[j].s;
    const double width = std::max(airframe.airfoil_blend_m, 0.0) / std::max(0.5 * airframe.span_m, 1e-9);
    if (width <= 1e-9 || ratio >= boundary + width) return {outer, outer, 1.0};
    return {airfoil(j - 1), outer, std::clamp((ratio - boundary) / width, 0.0, 1.0)};
}

SectionProperties section_properties(const aircraft::AircraftSpec& airframe, const VectorXd& ratios, double speed_mps,
                                     double kinematic_viscosity, double fallback_lift_slope,
                                     double fallback_zero_lift_deg, bool catalogue) {
    const Eigen::Index n = ratios.size();
    SectionProperties out;
    out.chord.resize(n);
    out.reynolds.resize(n);
    out.lift_slope.resize(n);
    out.zero_lift_deg.resize(n);
    out.descriptions.reserve(static_cast<size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const double chord = airframe.chord_at(ratios[i]);
        const double reynolds = speed_mps * chord / kinematic_viscosity;
        const StationAirfoils ids = catalogue ? section_airfoil_ids(airframe, ratios[i]) : StationAirfoils{};
        const PolarValues inner = polar_values(ids.inner, reynolds, fallback_lift_slope, fallback_zero_lift_deg);
        const PolarValues outer = polar_values(ids.outer, reynolds, fallback_lift_slope, fallback_zero_lift_deg);
        out.chord[i] = chord;
        out.reynolds[i] = reynolds;
        out.lift_slope[i] = inner.lift_slope + (outer.lift_slope - inner.lift_slope) * ids.weight;
        out.zero_lift_deg[i] = inner.zero_lift_deg + (outer.zero_lift_deg - inner.zero_lift_deg) * ids.weight;
        if (ids.inner == ids.outer) {
            out.descriptions.push_back(inner.name + " (" + (inner.from_catalogue ? "XFOIL" : "既定値") + ")");
        } else {
            const bool both = inner.from_catalogue && outer.from_catalogue;
            out.descriptions.push_back(inner.name + "→" + outer.name + " 混合 (" + (both ? "XFOIL" : "一部既定値") + ")");
        }
    }
    return out;
}

PrandtlResult analyze_prandtl(const aircraft::AircraftSpec& airframe, const PrandtlSettings& settings) {
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho, settings.kinematic_viscosity);
    const double fallback_zero_lift = settings.fallback_zero_lift_deg.has_value()
                                          ? *settings.fallback_zero_lift_deg
                                          : aircraft::sections_zero_lift_deg(airframe);
    require_finite_angles(airframe, {settings.alpha_deg, settings.fallback_lift_slope, fallback_zero_lift});
    const double b = f.span, S = f.area, s = f.semispan, V = f.speed, rho = f.rho;
    const int N = std::clamp(settings.term_count, 2, 127);
    const int samples = std::max(settings.samples, 81);
    const double fallback_slope = std::max(settings.fallback_lift_slope, 0.1);

    PrandtlResult r;
    r.harmonic_n.resize(static_cast<size_t>(N));
    VectorXd harmonics(N);
    for (int j = 0; j < N; ++j) {
        r.harmonic_n[static_cast<size_t>(j)] = 2 * j + 1;
        harmonics[j] = 2 * j + 1;
    }

    // Collocation on one half of the span.
    VectorXd theta_k(N);
    for (int k = 0; k < N; ++k) theta_k[k] = (k + 1) * pi / (2.0 * N);
    r.collocation_eta = theta_k.array().cos().matrix();
    r.collocation_y = s * r.collocation_eta;
    const SectionProperties colloc =
        section_properties(airframe, r.collocation_eta, V, settings.kinematic_viscosity, fallback_slope, fallback_zero_lift,
                           settings.catalogue_sections);
    Eigen::MatrixXd M(N, N);
    VectorXd rhs(N);
    for (int k = 0; k < N; ++k) {
        const double twist = airframe.twist_deg * r.collocation_eta[k];
        const double alpha = radians(settings.alpha_deg + twist - colloc.zero_lift_deg[k]);
        const double mu = colloc.lift_slope[k] * colloc.chord[k] / (4.0 * b);
        const double sin_theta = std::sin(theta_k[k]);
        for (int j = 0; j < N; ++j) M(k, j) = std::sin(harmonics[j] * theta_k[k]) * (mu * harmonics[j] + sin_theta);
        rhs[k] = mu * alpha * sin_theta;
    }
    r.condition_number = condition_number(M);
    Eigen::MatrixXd factors = M;
    r.fourier_a = lu_solve(factors, rhs);
    r.collocation_chord = colloc.chord;
    r.collocation_reynolds = colloc.reynolds;
    r.collocation_lift_slope = colloc.lift_slope;
    r.collocation_zero_lift_deg = colloc.zero_lift_deg;

    // The series at the display stations.
    r.y = linspace(-s, s, samples);
    const Eigen::Index n = r.y.size();
    VectorXd theta(n);
    r.eta.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double xi = std::clamp(r.y[i] / s, -1.0, 1.0);
        r.eta[i] = std::abs(xi);
        theta[i] = std::acos(std::clamp(-xi, -1.0, 1.0));
    }
    const SectionProperties display =
        section_properties(airframe, r.eta, V, settings.kinematic_viscosity, fallback_slope, fallback_zero_lift,
                           settings.catalogue_sections);
    r.chord = display.chord;
    r.reynolds = display.reynolds;
    r.lift_slope_per_rad = display.lift_slope;
    r.zero_lift_deg = display.zero_lift_deg;
    r.twist_deg = airframe.twist_deg * r.eta;
    r.alpha_geometric_deg = (settings.alpha_deg + r.twist_deg.array()).matrix();

    Eigen::MatrixXd sines(n, N);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (int j = 0; j < N; ++j) sines(i, j) = std::sin(harmonics[j] * theta[i]);
    }
    r.gamma_over_2b_v = sines * r.fourier_a;
    VectorXd induced = sines * harmonics.cwiseProduct(r.fourier_a);
    for (Eigen::Index i = 0; i < n; ++i) induced[i] /= std::max(std::sin(theta[i]), 1e-10);
    induced[0] = induced[1];
    induced[n - 1] = induced[n - 2];
    r.induced_angle_deg = induced * (180.0 / pi);
    r.alpha_effective_deg = r.alpha_geometric_deg - r.zero_lift_deg - r.induced_angle_deg;
    r.circulation = 2.0 * b * V * r.gamma_over_2b_v;
    r.lift_per_length = rho * V * r.circulation;
    r.induced_drag_per_length = r.lift_per_length.cwiseProduct(induced);
    r.local_cl.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        r.local_cl[i] = r.chord[i] > 1e-9 ? 2.0 * r.circulation[i] / (V * r.chord[i]) : 0.0;
    }

    // Whole-wing figures from the coefficients.
    const double AR = f.aspect_ratio();
    const VectorXd& A = r.fourier_a;
    r.cl = pi * AR * A[0];
    r.cdi = pi * AR * harmonics.dot(A.cwiseAbs2());
    if (std::abs(A[0]) > 1e-14) {
        r.delta = harmonics.tail(N - 1).dot(A.tail(N - 1).cwiseAbs2()) / (A[0] * A[0]);
        r.tau = A.tail(N - 1).sum() / A[0];
    }
    r.efficiency = 1.0 / std::max(1.0 + r.delta, 1e-12);
    r.lift_n = f.q * S * r.cl;
    r.induced_drag_n = f.q * S * r.cdi;
    r.average_induced_angle_deg = degrees(A[0] * (1.0 + r.tau));
    r.lift_to_induced_drag = lift_to_drag(r.cl, r.cdi, 1e-14);
    r.area_m2 = S;
    r.aspect_ratio = AR;
    r.term_count = N;
    r.segment_count = std::max(static_cast<int>(airframe.planform_stations().size()) - 1, 1);

    std::vector<std::string> seen;
    for (const auto* list : {&colloc.descriptions, &display.descriptions}) {
        for (const std::string& text : *list) {
            if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
        }
    }
    for (size_t i = 0; i < seen.size(); ++i) r.airfoil_summary += (i ? " / " : "") + seen[i];
    return r;
}

}  // namespace halvane::wing
