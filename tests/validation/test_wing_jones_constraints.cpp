// Jones's least-drag loading under a given lift and spar weight, checked for
// what it claims to be rather than against its own formulas:
//   - the loading carries the lift and meets the weight constraint: the lift
//     ρV∫Γ dy and k·∫₀ˢ ℓ·y² dy (the weight, proportional to the bending
//     moment integrated along the span) integrated here on the loading's own
//     stations at spans about the elliptic one;
//   - at the elliptic span it is Prandtl's elliptic loading: Γ0·√(1 − η²)
//     with Γ0 = 2L/(πρVs) and the uniform downwash Γ0/(4s), tips included;
//   - the sampled loading of the analysis converges on the lift under
//     refinement of its stations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "optimisation/jones.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace jones = halvane::jones;

namespace {

constexpr double PI = std::numbers::pi;

// ∫_{−s}^{s} f(y) dy for y = s·cos θ by the midpoint rule in θ, which
// integrates the loading's trigonometric polynomials to rounding.
template <class F>
double over_span(double s, F&& f) {
    const int n = 4000;
    Eigen::ArrayXd y(n), w(n);
    for (int i = 0; i < n; ++i) {
        const double t = PI * (i + 0.5) / n;
        y[i] = s * std::cos(t);
        w[i] = s * std::sin(t) * PI / n;
    }
    const Eigen::ArrayXd values = f(y);
    return (values * w).sum();
}

jones::JonesCase reference_case(double span_factor) {
    const double lift = 980.0, weight = 15.0, s_ell = 15.0;
    const double k = jones::calibrate_k_from_elliptical_reference(lift, weight, s_ell);
    return jones::JonesCase{lift, weight, span_factor * s_ell, k, jones::FlightCondition{}};
}

double trapezoid(const Eigen::ArrayXd& y, const Eigen::ArrayXd& f) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i + 1 < y.size(); ++i) sum += 0.5 * (f[i] + f[i + 1]) * (y[i + 1] - y[i]);
    return sum;
}

}  // namespace

TEST(JonesConstraints, LoadingCarriesTheLiftAndMeetsTheSparWeight) {
    for (double f : {0.9, 1.1, std::sqrt(1.5), 1.4}) {
        const jones::JonesCase c = reference_case(f);
        const hv::Case row{"wing", "Jones optimum span loading",
                           "lift 980 N, spar weight 15 N, span " + halvane::format_g(f, 4) + " × elliptic"};
        const double lift = over_span(c.semi_span, [&](const Eigen::ArrayXd& y) -> Eigen::ArrayXd { return jones::lift_per_span(y, c); });
        VALIDATE_RELATIVE(row, "lift ∫ℓ dy [N]", lift, hv::ref(c.lift, "the given lift"), 1e-9);
        // Both halves: k·∫₀ˢ ℓ y² dy = (k/2)·∫_{−s}^{s} ℓ y² dy.
        const double weight = 0.5 * c.k * over_span(c.semi_span, [&](const Eigen::ArrayXd& y) -> Eigen::ArrayXd {
                                  return jones::lift_per_span(y, c) * y.square();
                              });
        VALIDATE_RELATIVE(row, "spar weight k·∫₀ˢ ℓ·y² dy [N]", weight,
                          hv::ref(c.wing_weight, "the given weight (bending moment integrated along the span)"), 1e-9);
    }
}

TEST(JonesConstraints, EllipticSpanGivesPrandtlsEllipticLoading) {
    const jones::JonesCase c = reference_case(1.0);
    const double s = c.semi_span, rho = c.flight.rho, V = c.flight.velocity;
    const double gamma0 = 2.0 * c.lift / (PI * rho * V * s);
    Eigen::ArrayXd y(201);
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] = -s + 2.0 * s * static_cast<double>(i) / 200.0;
    const Eigen::ArrayXd eta = y / s;
    const Eigen::ArrayXd ellipse = gamma0 * (1.0 - eta.square()).max(0.0).sqrt();
    const hv::Case row{"wing", "Jones optimum span loading", "at the elliptic span, 201 stations tip to tip"};
    VALIDATE_AT_MOST(row, "largest |Γ − Γ0√(1 − η²)| / Γ0",
                     (jones::circulation(y, c) - ellipse).abs().maxCoeff() / gamma0,
                     hv::ref(1e-12, "Prandtl's elliptic loading, Γ0 = 2L/(πρVs)"));
    VALIDATE_AT_MOST(row, "largest |w − Γ0/(4s)| / (Γ0/(4s)), tips included",
                     (jones::downwash(y, c) / (gamma0 / (4.0 * s)) - 1.0).abs().maxCoeff(),
                     hv::ref(1e-12, "elliptic loading: uniform downwash Γ0/(2b)"));
}

TEST(JonesConstraints, SampledLiftConvergesUnderRefinement) {
    // The analysis samples Γ at evenly spaced stations from tip to tip; the
    // lift summed over them approaches the given one as the stations are
    // refined (the square-root tips make the trapezoid's error fall as n^−1.5).
    halvane::aircraft::AircraftSpec airframe;
    jones::JonesSettings settings{{"lift_kgf", 95.0},      {"wing_weight_kgf", 15.0}, {"k_reference_m", 6.7},
                                  {"semi_span_m", 7.3},    {"speed_mps", 8.0},        {"rho", 1.225}};
    double errors[3];
    const int counts[3] = {101, 401, 1601};
    for (int i = 0; i < 3; ++i) {
        settings["points"] = static_cast<double>(counts[i]);
        const jones::JonesResult r = jones::run_jones(airframe, settings);
        errors[i] = std::fabs(trapezoid(r.y, r.lift_per_span) / r.lift - 1.0);
        const hv::Case row{"wing", "Jones optimum span loading",
                           "95 kgf, 15 kgf spar, semispan 7.3 m, " + std::to_string(counts[i]) + " stations"};
        VALIDATE_RELATIVE(row, "lift summed over the stations [N]", trapezoid(r.y, r.lift_per_span),
                          hv::ref(95.0 * jones::GRAVITY, "the given lift"), 2e-3);
    }
    const hv::Case row{"wing", "Jones optimum span loading", "95 kgf, 15 kgf spar, semispan 7.3 m, 101 → 401 → 1601"};
    VALIDATE_AT_MOST(row, "lift error at 1601 over that at 401", errors[2] / errors[1],
                     hv::ref(0.25, "convergence under refinement, order one or better per doubling"));
}
