// The main wing's two solvers, the local momentum theory (in both of its
// forms) and the local circulation method, at the ends of the range a
// designer reaches, on planar wings of flat-plate sections (a0 = 2π, α = 4°):
//   - elliptic wings of aspect ratio 1.5 to 1000 against the closed form
//     CLα = 2πA/(A + 2), e = 1 (the momentum theory is a lifting line);
//   - the local circulation method, which holds its sections to flow
//     tangency behind the quarter chord (a lifting surface), against the
//     same closed form where the two agree, at very large aspect ratio (the
//     strip limit), and against the converged vortex-ring lattice of the
//     same wing below an aspect ratio of 2;
//   - rectangular wings of aspect ratio 1 and 1.5, a pointed tip (taper 0)
//     and a wing whose only incidence is its washout, the momentum theory
//     against Glauert's series and the local circulation method against the
//     lattice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "validation/glauert_series.h"
#include "validation/validation.h"
#include "validation/vortex_ring_lattice.h"
#include "validation/wing_methods.h"
#include "wing/main_wing_analysis.h"
#include "wing/span_loading_fixtures.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using halvane::aircraft::AircraftSpec;
using halvane::testing::flat;

namespace {

using namespace halvane::validation::wing_cases;

const std::string CLOSED_FORM = "elliptic loading: closed form 2πA/(A+2)";
const std::string MUNK = "elliptic planform, untwisted: Munk's e = 1";
const std::string LATTICE_SOURCE = hv::CONVERGED_LATTICE_SOURCE;
const std::string SERIES_SOURCE = "Glauert's series, 200 odd terms (here)";

// An elliptic planform of root chord 1 m and the given aspect ratio (span
// πA/4), its tips resolved by stations spaced by cos θ; the chords held at
// the planform table's smallest only in the last hundredth of the span.
AircraftSpec elliptic(double aspect_ratio, int segments = 120) {
    const double span = PI * aspect_ratio / 4.0;
    AircraftSpec a = halvane::testing::tapered_wing(span, 1.0, halvane::aircraft::MIN_STATION_CHORD_M);
    std::vector<halvane::aircraft::PlanformStation> stations;
    for (int k = 0; k <= segments; ++k) {
        const double eta = std::sin(0.5 * PI * k / segments);
        stations.push_back({eta, std::max(std::sqrt(std::max(1.0 - eta * eta, 0.0)), halvane::aircraft::MIN_STATION_CHORD_M), 0});
    }
    a.set_planform_sections(stations);
    return flat(a);
}

struct Coefficients {
    double cl = NaN, cdi = NaN;
};

// The main-wing window's momentum theory at its 50 divisions.
Coefficients momentum(const AircraftSpec& a, bool upwash, double alpha_deg = ALPHA_DEG) {
    wing::WingConditions c;
    c.alpha_deg = alpha_deg;
    c.slope = 2.0 * PI;
    c.upwash = upwash;
    c.use_twist = true;
    const wing::WingRun r = wing::run_momentum_theory(a, c);
    return {r.lift_coefficient, r.induced_drag_coefficient.value_or(NaN)};
}

// The main-wing window's local circulation method at its basis count.
double circulation_cl(const AircraftSpec& a, double alpha = ALPHA) {
    return wing::run_local_circulation(a, 12.0, alpha, a.twist_deg * PI / 180.0, 1.225, 2.0 * PI,
                                       wing::lcm_basis_count(wing::WingConditions{}.divisions))
        .lift_coefficient;
}

// Glauert's series of the airframe's planar wing, section slope 2π, section
// incidence α + twist·|η|.
Coefficients series(const AircraftSpec& a, double alpha_deg) {
    const double s = 0.5 * a.span_m, aspect = a.span_m * a.span_m / a.wing_area();
    const hv::GlauertSeries g = hv::glauert_series(
        s, [&](double y) { return a.chord_at(std::abs(y) / s); },
        [&](double y) { return (alpha_deg + a.twist_deg * std::abs(y) / s) * (PI / 180.0); }, 2.0 * PI, 0.0, 200);
    return {g.cl(aspect), g.cdi(aspect)};
}

double span_efficiency(const Coefficients& f, const AircraftSpec& a) { return f.cl * f.cl / (PI * a.aspect_ratio() * f.cdi); }

}  // namespace

TEST(WingMomentumCirculationLimits, EllipticWingsFromAspectRatioOneAndAHalfToAThousand) {
    for (const double ar : {1.5, 3.0, 30.0, 100.0, 1000.0}) {
        const AircraftSpec w = elliptic(ar);
        const double aspect = w.aspect_ratio();
        const double closed = 2.0 * PI * aspect / (aspect + 2.0);
        const std::string name = "elliptic, aspect ratio " + halvane::format_g(ar, 4);
        for (const bool upwash : {true, false}) {
            const Coefficients f = momentum(w, upwash);
            const hv::Case c{"wing", upwash ? "local momentum theory (with upwash)" : "local momentum theory (no upwash)",
                             name};
            VALIDATE_RELATIVE(c, "CLα [1/rad]", f.cl / ALPHA, hv::ref(closed, CLOSED_FORM), 0.005);
            VALIDATE_RELATIVE(c, "e", span_efficiency(f, w), hv::ref(1.0, MUNK), 0.01);
        }
        // A lifting surface meets the lifting line as the chord shrinks
        // against the span; at 1.5 the lattice is its reference.
        const hv::Case c{"wing", "local circulation method", name};
        if (ar >= 100.0) {
            VALIDATE_RELATIVE(c, "CLα [1/rad]", circulation_cl(w) / ALPHA,
                              hv::ref(closed, CLOSED_FORM + ", the strip limit 2π as A grows"), 0.01);
        } else if (ar < 2.0) {
            VALIDATE_RELATIVE(c, "CLα [1/rad]", circulation_cl(w) / ALPHA,
                              hv::ref(hv::converged_lattice(w).cl_alpha, LATTICE_SOURCE), 0.03);
        }
    }
}

TEST(WingMomentumCirculationLimits, RectangularWingsBelowAnAspectRatioOfTwo) {
    for (const double ar : {1.0, 1.5}) {
        const AircraftSpec w = flat(halvane::testing::rectangular_wing(ar));
        const std::string name = "rectangular, aspect ratio " + halvane::format_g(ar, 3);
        const Coefficients reference = series(w, ALPHA_DEG);
        const Coefficients f = momentum(w, true);
        const hv::Case lmt{"wing", "local momentum theory (with upwash)", name};
        VALIDATE_RELATIVE(lmt, "CLα [1/rad]", f.cl / ALPHA, hv::ref(reference.cl / ALPHA, SERIES_SOURCE), 0.005);
        VALIDATE_RELATIVE(lmt, "e", span_efficiency(f, w), hv::ref(span_efficiency(reference, w), SERIES_SOURCE), 0.01);
        const hv::Case lcm{"wing", "local circulation method", name};
        VALIDATE_RELATIVE(lcm, "CLα [1/rad]", circulation_cl(w) / ALPHA,
                          hv::ref(hv::converged_lattice(w).cl_alpha, LATTICE_SOURCE), 0.03);
    }
}

// Taper 0, aspect ratio 8: the momentum theory on the pointed tip itself; the
// lattice has no panel of zero chord, so the local circulation method meets
// it on the same wing with a tip of 1 % of the root chord.
TEST(WingMomentumCirculationLimits, PointedTip) {
    const AircraftSpec pointed = flat(halvane::testing::tapered_wing(8.0, 2.0, 0.0));
    const Coefficients reference = series(pointed, ALPHA_DEG);
    const Coefficients f = momentum(pointed, true);
    const hv::Case lmt{"wing", "local momentum theory (with upwash)", "pointed tip (taper 0), aspect ratio 8"};
    VALIDATE_RELATIVE(lmt, "CLα [1/rad]", f.cl / ALPHA, hv::ref(reference.cl / ALPHA, SERIES_SOURCE), 0.005);
    VALIDATE_RELATIVE(lmt, "e", span_efficiency(f, pointed), hv::ref(span_efficiency(reference, pointed), SERIES_SOURCE),
                      0.01);

    const AircraftSpec sharp = flat(halvane::testing::tapered_wing(8.0, 2.0, 0.02));
    const hv::Case lcm{"wing", "local circulation method", "tip chord 1 % of the root, aspect ratio 8"};
    VALIDATE_RELATIVE(lcm, "CLα [1/rad]", circulation_cl(sharp) / ALPHA,
                      hv::ref(hv::converged_lattice(sharp).cl_alpha, LATTICE_SOURCE), 0.03);
}

// α = 0 with a washout of 4° at the tips: all the lift is the twist's, and
// negative.
TEST(WingMomentumCirculationLimits, TwistAlone) {
    for (const bool tapered : {false, true}) {
        AircraftSpec w = flat(tapered ? halvane::testing::tapered_wing(10.0, 1.4, 0.6) : halvane::testing::rectangular_wing(6.0));
        w.twist_deg = -4.0;
        const std::string name = std::string(tapered ? "taper 0.43, aspect ratio 10" : "rectangular, aspect ratio 6") +
                                 ", α = 0, washout 4°";
        const Coefficients reference = series(w, 0.0);
        const Coefficients f = momentum(w, true, 0.0);
        const hv::Case lmt{"wing", "local momentum theory (with upwash)", name};
        VALIDATE_RELATIVE(lmt, "CL", f.cl, hv::ref(reference.cl, SERIES_SOURCE), 0.01);
        VALIDATE_RELATIVE(lmt, "CDi", f.cdi, hv::ref(reference.cdi, SERIES_SOURCE), 0.02);
        const hv::Case lcm{"wing", "local circulation method", name};
        VALIDATE_RELATIVE(lcm, "CL", circulation_cl(w, 0.0), hv::ref(hv::converged_loading(w, 0.0).cl, LATTICE_SOURCE),
                          0.03);
    }
}
