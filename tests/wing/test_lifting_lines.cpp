// The lifting-line methods (Prandtl, Multhopp, Lotz, Tani) against the
// classical results: the elliptic wing (CL_alpha = a0 / (1 + a0 / (pi AR)),
// e = 1) and the rectangular wing of aspect ratio 6 (CL_alpha 4.530 per
// radian, e 0.954 for a0 = 2 pi); refinement of the collocation; the
// symmetry and the bookkeeping each method promises; coefficients that do
// not depend on the wing's size; bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/numeric.h"
#include "support/test_support.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/lotz_lifting_line.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/mutterperl_lifting_line.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/schrenk_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/span_loading_fixtures.h"
#include "wing/tani_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::elliptic_wing;
using halvane::testing::error_message;
using halvane::testing::rectangular_wing;
using halvane::testing::tapered_wing;
using std::numbers::pi;

namespace {

constexpr double A0 = 2.0 * pi;

// Lift slope per radian and span efficiency of one method at 4 degrees.
struct Figures {
    double slope, efficiency;
};

Figures figures(double cl, double cdi, double aspect_ratio) {
    return {cl / radians(4.0), cl * cl / (pi * aspect_ratio * cdi)};
}

Figures prandtl(const aircraft::AircraftSpec& a, int terms = 31) {
    PrandtlSettings s;
    s.alpha_deg = 4.0;
    s.fallback_zero_lift_deg = 0.0;
    s.term_count = terms;
    const PrandtlResult r = analyze_prandtl(a, s);
    return figures(r.cl, r.cdi, r.aspect_ratio);
}

Figures multhopp(const aircraft::AircraftSpec& a, int stations = 31) {
    MulthoppSettings s;
    s.alpha_deg = 4.0;
    s.zero_lift_deg = 0.0;
    s.station_count = stations;
    const MulthoppResult r = analyze_multhopp(a, s);
    return figures(r.cl, r.cdi, r.aspect_ratio);
}

Figures lotz(const aircraft::AircraftSpec& a) {
    LotzSettings s;
    s.alpha_deg = 4.0;
    const LotzResult r = analyze_lotz(a, s);
    return figures(r.cl, r.cdi, r.aspect_ratio);
}

Figures tani(const aircraft::AircraftSpec& a) {
    TaniSettings s;
    s.alpha_deg = 4.0;
    s.sigma = 1.0;
    s.tolerance = 1e-12;
    s.max_iterations = 500;
    const TaniResult r = analyze_tani(a, s);
    EXPECT_TRUE(r.convergence.converged());
    return figures(r.cl, r.cdi, r.aspect_ratio);
}

struct Method {
    const char* name;
    std::function<Figures(const aircraft::AircraftSpec&)> run;
    double rectangular_tolerance;  // relative, on the slope and on e
};

const std::vector<Method>& methods() {
    static const std::vector<Method> all{
        {"Prandtl", [](const aircraft::AircraftSpec& a) { return prandtl(a); }, 0.002},
        {"Multhopp", [](const aircraft::AircraftSpec& a) { return multhopp(a); }, 0.002},
        {"Lotz", [](const aircraft::AircraftSpec& a) { return lotz(a); }, 0.002},
        {"Tani", [](const aircraft::AircraftSpec& a) { return tani(a); }, 0.01},
    };
    return all;
}

struct Coefficients {
    double cl, cdi;
};

template <class Result>
Coefficients coefficients_of(const Result& r) {
    return {r.cl, r.cdi};
}

}  // namespace

TEST(LiftingLines, EllipticWingHasTheClassicalSlopeAndUnitEfficiency) {
    const aircraft::AircraftSpec wing = elliptic_wing(8.0);
    const double AR = wing.aspect_ratio();
    const double expected = A0 / (1.0 + A0 / (pi * AR));
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.name);
        const Figures f = m.run(wing);
        EXPECT_NEAR(f.slope, expected, 0.002 * expected);
        EXPECT_NEAR(f.efficiency, 1.0, 1e-3);
    }
}

TEST(LiftingLines, RectangularWingOfAspectRatioSix) {
    const aircraft::AircraftSpec wing = rectangular_wing(6.0);
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.name);
        const Figures f = m.run(wing);
        EXPECT_NEAR(f.slope, 4.530, m.rectangular_tolerance * 4.530);
        EXPECT_NEAR(f.efficiency, 0.954, m.rectangular_tolerance * 0.954);
    }
}

TEST(LiftingLines, RefiningTheCollocationChangesTheLiftLittle) {
    // CL at 4 degrees with 31 and 63 terms or stations. The chord's kink at
    // the root of a tapered wing slows Multhopp's collocation to 1/m^2 (a
    // change of 3e-4 on the glider), so it is refined on smooth loadings.
    auto cl = [](Figures f) { return f.slope * radians(4.0); };
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    EXPECT_NEAR(cl(prandtl(glider, 31)), cl(prandtl(glider, 63)), 1e-4);
    EXPECT_NEAR(cl(prandtl(tapered_wing(12.0, 1.2, 0.5), 31)), cl(prandtl(tapered_wing(12.0, 1.2, 0.5), 63)), 1e-4);
    for (const aircraft::AircraftSpec& wing : {rectangular_wing(6.0), elliptic_wing(8.0)}) {
        EXPECT_NEAR(cl(multhopp(wing, 31)), cl(multhopp(wing, 63)), 1e-4);
    }
}

// The coefficients of a wing depend on its shape alone: scaled from a
// 10 m span down to 1 mm and 0.1 mm, each method gives the same CL and CDi.
// Floors in metres once changed them at 1 mm: Lippisch raised every chord
// to 0.1 mm and the area to 1e-9 m² (CL +12 %), Mutterperl read the aspect
// ratio of an area raised to 1e-6 m² (AR 1, CL -71 %), and Falkner's vortex
// segments dropped the wash closer than a fixed length (a negative CL).
TEST(LiftingLines, AWingScaledDownKeepsItsCoefficients) {
    struct Case {
        const char* name;
        std::function<Coefficients(const aircraft::AircraftSpec&)> run;
    };
    using Wing = aircraft::AircraftSpec;
    const std::vector<Case> cases = {
        {"Multhopp", [](const Wing& a) { return coefficients_of(analyze_multhopp(a)); }},
        {"Lotz", [](const Wing& a) { return coefficients_of(analyze_lotz(a)); }},
        {"Tani", [](const Wing& a) { return coefficients_of(analyze_tani(a)); }},
        {"Schrenk", [](const Wing& a) { return Coefficients{analyze_schrenk(a).cl, 0.0}; }},
        {"Mutterperl", [](const Wing& a) { return coefficients_of(analyze_mutterperl(a)); }},
        {"Lippisch", [](const Wing& a) { return coefficients_of(analyze_lippisch(a)); }},
        {"Falkner", [](const Wing& a) { return coefficients_of(analyze_falkner(a)); }},
    };
    // A swept, washed-out taper, and a pointed tip (where a chord floor in
    // metres widened the tip: Multhopp +0.6 % at 0.1 mm).
    auto swept = [](double span) {
        const double k = span / 10.0;
        aircraft::AircraftSpec a = tapered_wing(span, 1.0 * k, 0.5 * k, 10.0);
        a.twist_deg = -2.0;
        return a;
    };
    auto pointed = [](double span) { return tapered_wing(span, 0.1 * span, 0.0); };
    const std::pair<const char*, std::function<Wing(double)>> wings[] = {{"swept taper", swept}, {"pointed", pointed}};
    for (const Case& c : cases) {
        for (const auto& [wing_name, wing] : wings) {
            SCOPED_TRACE(std::string(c.name) + ", " + wing_name);
            const Coefficients full = c.run(wing(10.0));
            ASSERT_GT(full.cl, 0.1);
            for (const double span : {1e-3, 1e-4}) {
                const Coefficients small = c.run(wing(span));
                EXPECT_NEAR(small.cl, full.cl, 1e-6 * full.cl) << span << " m";
                EXPECT_NEAR(small.cdi, full.cdi, 1e-6 * full.cdi) << span << " m";
            }
        }
    }
}

TEST(LiftingLines, NonPositiveSpanSpeedOrDensityIsRefusedWithAClearMessage) {
    aircraft::AircraftSpec no_span = rectangular_wing(6.0);
    no_span.span_m = 0.0;
    const aircraft::AircraftSpec wing = rectangular_wing(6.0);
    EXPECT_EQ(error_message([&] { analyze_prandtl(no_span); }), SPAN_AREA_SPEED_MESSAGE);
    EXPECT_EQ(error_message([&] { analyze_multhopp(no_span); }), SPAN_AREA_SPEED_MESSAGE);
    LotzSettings still;
    still.speed_mps = 0.0;
    EXPECT_EQ(error_message([&] { analyze_lotz(wing, still); }), SPAN_AREA_SPEED_MESSAGE);
    TaniSettings thin;
    thin.rho = -1.0;
    EXPECT_EQ(error_message([&] { analyze_tani(wing, thin); }), DENSITY_VISCOSITY_MESSAGE);
    PrandtlSettings both;
    both.speed_mps = 0.0;
    both.rho = 0.0;
    EXPECT_EQ(error_message([&] { analyze_prandtl(wing, both); }), SPAN_AREA_SPEED_MESSAGE);
    // Lippisch's method once raised such values to a floor (1e-6 m/s,
    // 1e-9 kg/m^3), reporting a lift of almost nothing, and ran a NaN
    // through to its results.
    for (const double speed : {0.0, -12.0, std::numeric_limits<double>::quiet_NaN()}) {
        LippischSettings s;
        s.speed_mps = speed;
        EXPECT_EQ(error_message([&] { analyze_lippisch(wing, s); }), SPAN_AREA_SPEED_MESSAGE) << speed;
    }
    EXPECT_EQ(error_message([&] { analyze_lippisch(no_span); }), SPAN_AREA_SPEED_MESSAGE);
    for (const double rho : {0.0, -1.225, std::numeric_limits<double>::quiet_NaN()}) {
        LippischSettings s;
        s.rho = rho;
        EXPECT_EQ(error_message([&] { analyze_lippisch(wing, s); }), DENSITY_VISCOSITY_MESSAGE) << rho;
    }
}

TEST(LiftingLines, AnAngleOrSlopeThatIsNotFiniteIsRefused) {
    // Each would come out as a NaN loading reported as a result (Tani's
    // iteration reports such a loading as diverged).
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const aircraft::AircraftSpec wing = rectangular_wing(6.0);
    aircraft::AircraftSpec twisted = wing;
    twisted.twist_deg = nan;
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"Prandtl alpha", [&] { PrandtlSettings s; s.alpha_deg = nan; analyze_prandtl(wing, s); }},
        {"Prandtl zero lift", [&] { PrandtlSettings s; s.fallback_zero_lift_deg = inf; analyze_prandtl(wing, s); }},
        {"Prandtl slope", [&] { PrandtlSettings s; s.fallback_lift_slope = nan; analyze_prandtl(wing, s); }},
        {"Prandtl twist", [&] { analyze_prandtl(twisted); }},
        {"Multhopp alpha", [&] { MulthoppSettings s; s.alpha_deg = -inf; analyze_multhopp(wing, s); }},
        {"Multhopp slope", [&] { MulthoppSettings s; s.lift_curve_slope = inf; analyze_multhopp(wing, s); }},
        {"Multhopp twist", [&] { analyze_multhopp(twisted); }},
        {"Lotz alpha", [&] { LotzSettings s; s.alpha_deg = nan; analyze_lotz(wing, s); }},
        {"Lotz differential", [&] { LotzSettings s; s.differential_alpha_deg = inf; analyze_lotz(wing, s); }},
        {"Schrenk alpha", [&] { SchrenkSettings s; s.alpha_deg = nan; analyze_schrenk(wing, s); }},
        {"Schrenk kappa", [&] { SchrenkSettings s; s.kappa = nan; analyze_schrenk(wing, s); }},
        {"Schrenk twist station", [&] { SchrenkSettings s; s.twist_stations = {{0.5, nan}}; analyze_schrenk(wing, s); }},
        {"Mutterperl alpha", [&] { MutterperlSettings s; s.alpha_deg = inf; analyze_mutterperl(wing, s); }},
        {"Lippisch alpha", [&] { LippischSettings s; s.alpha_deg = nan; analyze_lippisch(wing, s); }},
        {"Lippisch slope", [&] { LippischSettings s; s.lift_slope_per_rad = inf; analyze_lippisch(wing, s); }},
        {"Lippisch twist", [&] { analyze_lippisch(twisted); }},
    };
    for (const Case& c : cases) EXPECT_EQ(error_message(c.run), ANGLES_NOT_FINITE) << c.name;
}
