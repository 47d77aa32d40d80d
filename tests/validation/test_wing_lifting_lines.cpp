// The lifting-line and span-loading methods on planar wings of flat-plate
// sections (a0 = 2π, no twist, α = 4°), e = CL²/(πA·CDi):
//   - elliptic wings of aspect ratio 6 and 12 against the closed form
//     CLα = 2πA/(A + 2), e = 1;
//   - the rectangular wing of aspect ratio 6 at coarse, default and fine
//     resolution against a converged Glauert series written here;
//   - e ≤ 1.005 on every planar wing, the swept one included (these methods
//     leave the sweep out);
//   - the rectangle at 1 cm and 1 km of span and the elliptic wing at 1 km
//     against the references of their own rows.
#include <gtest/gtest.h>

#include <Eigen/Core>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/dense_solver.h"
#include "common/number_text.h"
#include "validation/glauert_series.h"
#include "validation/validation.h"
#include "validation/wing_methods.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/lifting_line_airframe.h"
#include "wing/local_momentum_theory.h"
#include "wing/lotz_lifting_line.h"
#include "wing/main_wing_analysis.h"
#include "wing/morphing_wing_ll.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/nonlinear_lifting_line.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/schrenk_lifting_line.h"
#include "wing/sivells_lifting_line.h"
#include "wing/span_loading_fixtures.h"
#include "wing/tani_lifting_line.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using halvane::aircraft::AircraftSpec;
using halvane::testing::elliptic_wing;
using halvane::testing::flat;
using halvane::testing::rectangular_wing;

namespace {

using namespace halvane::validation::wing_cases;

std::vector<Method> methods() {
    return {
        {"Prandtl lifting line", "terms", {15, 31, 63},
         [](const AircraftSpec& a, int n) {
             wing::PrandtlSettings s;
             s.alpha_deg = ALPHA_DEG;
             s.catalogue_sections = false;
             s.fallback_zero_lift_deg = 0.0;
             if (n) s.term_count = n;
             const auto r = wing::analyze_prandtl(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
        {"Multhopp", "stations", {15, 31, 63},
         [](const AircraftSpec& a, int n) {
             wing::MulthoppSettings s;
             s.alpha_deg = ALPHA_DEG;
             s.zero_lift_deg = 0.0;
             if (n) s.station_count = n;
             const auto r = wing::analyze_multhopp(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
        {"Schrenk", "", {},
         [](const AircraftSpec& a, int) {
             wing::SchrenkSettings s;
             s.alpha_deg = ALPHA_DEG;
             const auto r = wing::analyze_schrenk(a, s);
             return Figures{r.cl, NaN, r.aspect_ratio};
         }},
        {"Lotz", "terms", {7, 15, 31},
         [](const AircraftSpec& a, int n) {
             wing::LotzSettings s;
             s.alpha_deg = ALPHA_DEG;
             if (n) s.terms = n;
             const auto r = wing::analyze_lotz(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
        {"Tani mean-value method", "", {},
         [](const AircraftSpec& a, int) {
             wing::TaniSettings s;
             s.alpha_deg = ALPHA_DEG;
             s.sigma = 1.0;
             const auto r = wing::analyze_tani(a, s);
             EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
        {"Sivells–Neely", "stations per half", {10, 20, 40},
         [](const AircraftSpec& a, int n) {
             wing::SivellsSettings s;
             s.alpha_deg = ALPHA_DEG;
             s.zero_lift_deg = 0.0;
             s.lift_curve_slope = 2.0 * PI;
             if (n) s.station_count = n;
             const auto r = wing::analyze_sivells(a, s);
             EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
        {"Lippisch", "stages", {2, 4, 8},
         [](const AircraftSpec& a, int n) {
             wing::LippischSettings s;
             s.alpha_deg = ALPHA_DEG;
             s.lift_slope_per_rad = 2.0 * PI;
             if (n) s.stages = n;
             const auto r = wing::analyze_lippisch(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
        {"local momentum theory (with upwash)", "divisions", {25, 50, 100},
         [](const AircraftSpec& a, int n) {
             wing::WingConditions c;
             c.alpha_deg = ALPHA_DEG;
             c.slope = 2.0 * PI;
             c.use_twist = true;
             if (n) c.divisions = n;
             const auto r = wing::run_momentum_theory(a, c);
             return Figures{r.lift_coefficient, r.induced_drag_coefficient.value_or(NaN), a.aspect_ratio()};
         }},
    };
}

std::string ar_text(double ar) { return halvane::format_g(ar, 3); }

// Glauert's series (glauert_series.h) for a planar wing of the airframe's
// chord, section slope 2π and its linear twist (tip value twist_deg, section
// incidence α + twist·|η|).
struct LoadingAnswer {
    double cl, cdi;
};
LoadingAnswer glauert_loading(const AircraftSpec& a, double alpha_deg, int odd_terms) {
    const double s = 0.5 * a.span_m, aspect = a.span_m * a.span_m / a.wing_area();
    const hv::GlauertSeries g = hv::glauert_series(
        s, [&](double y) { return a.chord_at(std::abs(y) / s); },
        [&](double y) { return (alpha_deg + a.twist_deg * std::abs(y) / s) * (PI / 180.0); }, 2.0 * PI, 0.0, odd_terms);
    return {g.cl(aspect), g.cdi(aspect)};
}

// The untwisted planform's lift slope and e = CL² / (πA CDi) from the same
// series.
struct SeriesAnswer {
    double slope, e;
};
SeriesAnswer glauert_series(AircraftSpec a, int odd_terms) {
    a.twist_deg = 0.0;
    const LoadingAnswer l = glauert_loading(a, ALPHA_DEG, odd_terms);
    const double aspect = a.span_m * a.span_m / a.wing_area();
    return {l.cl / ALPHA, l.cl * l.cl / (PI * aspect * l.cdi)};
}

}  // namespace

TEST(WingLiftingLines, EllipticWings) {
    for (const Method& m : methods()) {
        for (double ar : {6.0, 12.0}) {
            const Figures r = m.run(flat(elliptic_wing(ar)), 0);
            const hv::Case c{"wing", m.name, "elliptic, aspect ratio " + ar_text(ar)};
            const double a = r.aspect_ratio;
            VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(), hv::ref(2 * PI * a / (a + 2), "closed form 2πA/(A+2)"),
                              0.005);
            if (!std::isnan(r.cdi)) VALIDATE_ABSOLUTE(c, "e", r.e(), hv::ref(1.0, "elliptic loading: e = 1"), 0.005);
        }
    }
}

TEST(WingLiftingLines, RectangularWingUnderRefinement) {
    const AircraftSpec wing = flat(rectangular_wing(6.0));
    const SeriesAnswer reference = glauert_series(wing, 400);
    const std::string source = "Glauert's series, 400 odd terms (here)";
    for (const Method& m : methods()) {
        for (int n : m.levels()) {
            const Figures r = m.run(wing, n);
            const hv::Case c{"wing", m.name, "rectangular, aspect ratio 6" + m.at(n)};
            VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(), hv::ref(reference.slope, source), 0.005);
            if (!std::isnan(r.cdi)) VALIDATE_ABSOLUTE(c, "e", r.e(), hv::ref(reference.e, source), 0.005);
        }
    }
}

// The same shapes at 1 cm and 1 km of span: the coefficients are the
// shape's, so each row holds the reference and tolerance of the shape's own
// row (the closed form on the airframe's aspect ratio).
TEST(WingLiftingLines, WingsOfOneCentimetreAndOneKilometre) {
    const SeriesAnswer series = glauert_series(flat(rectangular_wing(6.0)), 400);
    const std::string source = "Glauert's series, 400 odd terms (here)";
    for (const SizedWing& w : sized_wings()) {
        const AircraftSpec wing = w.drawn();
        const bool elliptic = w.shape.starts_with("elliptic");
        const double a = wing.aspect_ratio();
        const hv::Reference slope =
            elliptic ? hv::ref(2 * PI * a / (a + 2), "closed form 2πA/(A+2)") : hv::ref(series.slope, source);
        const hv::Reference e = elliptic ? hv::ref(1.0, "elliptic loading: e = 1") : hv::ref(series.e, source);
        for (const Method& m : methods()) {
            const Figures r = m.run(wing, 0);
            const hv::Case c{"wing", m.name, w.name()};
            VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(), slope, 0.005);
            if (!std::isnan(r.cdi)) VALIDATE_ABSOLUTE(c, "e", r.e(), e, 0.005);
        }
    }
}

TEST(WingLiftingLines, SpanEfficiencyOfPlanarWingsIsAtMostOne) {
    const std::vector<std::pair<std::string, AircraftSpec>> wings{
        {"elliptic, aspect ratio 12", elliptic_wing(12.0)},
        {"rectangular, aspect ratio 6", rectangular_wing(6.0)},
        {"rectangular, aspect ratio 5, swept 45°", rectangular_wing(5.0, 45.0)},
    };
    for (const Method& m : methods()) {
        for (const auto& [name, airframe] : wings) {
            const Figures r = m.run(flat(airframe), 0);
            if (std::isnan(r.cdi)) continue;
            VALIDATE_AT_MOST((hv::Case{"wing", m.name, name}), "e, upper bound", r.e(), hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
        }
    }
}

// A V-wing of constant dihedral Γ and projected aspect ratio 2000, where the
// induced angle is a tenth of a percent: each panel, 1/cos Γ times the
// projected span, meets the stream at α cos Γ in its own plane and carries
// the vertical lift a0·α·cos Γ per projected area (the strip limit). Sivells'
// method takes the dihedral; its lift over that of the planar wing of the
// same projection is cos Γ.
TEST(WingLiftingLines, VWingsOfVeryLargeAspectRatio) {
    const AircraftSpec planar = flat(rectangular_wing(2000.0));
    wing::SivellsSettings s;
    s.alpha_deg = ALPHA_DEG;
    s.zero_lift_deg = 0.0;
    s.lift_curve_slope = 2.0 * PI;
    s.station_count = 40;
    const double flat_cl = wing::analyze_sivells(planar, s).cl;
    for (const double dihedral : {10.0, 30.0, 50.0}) {
        AircraftSpec v = planar;
        v.dihedral_deg = v.dihedral_outer_deg = dihedral;
        const auto r = wing::analyze_sivells(v, s);
        EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
        const hv::Case c{"wing", "Sivells–Neely",
                         "rectangular V-wing, projected aspect ratio 2000, dihedral " + halvane::format_g(dihedral) +
                             "°, 40 stations per half"};
        VALIDATE_RELATIVE(c, "CL over the planar wing's", r.cl / flat_cl,
                          hv::ref(std::cos(dihedral * PI / 180.0), "strip limit of a V-wing: cos Γ"), 0.005);
    }
}

// Slender elliptic wings in the extended lifting line at the tab's counts:
// Helmbold's lift slope a0·A/(√(A² + (a0/π)²) + a0/π), 2πA/(2 + √(A² + 4))
// for a 2π section; a section of 5.5 /rad lifts through its own slope, the
// induced angle growing with it.
TEST(WingLiftingLines, ExtendedLiftingLineOnSlenderWings) {
    const double pi = std::numbers::pi;
    for (double a0 : {2 * pi, 5.5}) {
        for (double AR : {20.0, 40.0, 80.0}) {
            wing::WingGeometry g = wing::straight_wing_geometry(1.0, 8.0 / (pi * AR));
            g.cl_alpha = [a0](const Eigen::ArrayXd& eta) { return Eigen::ArrayXd(Eigen::ArrayXd::Constant(eta.size(), a0)); };
            const double cl = wing::analyze_wing(g, 5.0, 10.0, 1.225, 51, 51).CL;
            const std::string section = a0 == 5.5 ? ", section slope 5.5 /rad" : "";
            const hv::Case k{"wing", "extended lifting line",
                             "elliptic, aspect ratio " + std::to_string(static_cast<int>(AR)) + section +
                                 ", 51 terms and grid"};
            const double helmbold = a0 * AR / (std::sqrt(AR * AR + a0 * a0 / (pi * pi)) + a0 / pi);
            VALIDATE_RELATIVE(k, "CL at 5°", cl,
                              hv::ref(helmbold * 5 * pi / 180,
                                      a0 == 5.5 ? "Helmbold a0·A/(√(A² + (a0/π)²) + a0/π)" : "Helmbold 2πA/(2 + √(A² + 4))"),
                              0.012);
        }
    }
    // On wings of moderate span the section slope's share shows most: the
    // lift of a 5.5 /rad section over that of a 2π one.
    for (double AR : {6.0, 12.0}) {
        wing::WingGeometry g = wing::straight_wing_geometry(1.0, 8.0 / (pi * AR));
        const double thin = wing::analyze_wing(g, 5.0, 10.0, 1.225, 51, 51).CL;
        g.cl_alpha = [](const Eigen::ArrayXd& eta) { return Eigen::ArrayXd(Eigen::ArrayXd::Constant(eta.size(), 5.5)); };
        const double cl = wing::analyze_wing(g, 5.0, 10.0, 1.225, 51, 51).CL;
        const auto helmbold = [&](double a0) { return a0 * AR / (std::sqrt(AR * AR + a0 * a0 / (pi * pi)) + a0 / pi); };
        const hv::Case k{"wing", "extended lifting line",
                         "elliptic, aspect ratio " + std::to_string(static_cast<int>(AR)) + ", 51 terms and grid"};
        VALIDATE_RELATIVE(k, "CL of a 5.5 /rad section / CL of a 2π section", cl / thin,
                          hv::ref(helmbold(5.5) / helmbold(2 * pi), "Helmbold's lift slopes, a0 = 5.5 over 2π"), 0.015);
    }
}

// The extended lifting-line tab's linear run on slender elliptic wings of
// cambered sections (the built-in section's zero-lift angle −3°, no twist), at the
// tab's 101 terms: Prandtl's lifting line gives CL = a(α − α0), Helmbold's
// a = 2πA/(2 + √(A² + 4)) tending to 2πA/(A + 2) as the span grows, and
// no lift at all at the root angle α0.
TEST(WingLiftingLines, ExtendedLiftingLineRunOnCamberedEllipticWings) {
    const double pi = std::numbers::pi;
    const double alpha0_deg = -3.0;
    for (double AR : {20.0, 40.0}) {
        AircraftSpec a = flat(elliptic_wing(AR));
        a.camber = -alpha0_deg * pi / 360.0;  // the built-in section's -2f: sections at α0
        const wing::WingGeometry g = wing::linear_run_geometry(a);
        const hv::Case k{"wing", "extended lifting line, linear run",
                         "elliptic, aspect ratio " + std::to_string(static_cast<int>(AR)) +
                             ", cambered sections α0 −3°, 101 terms"};
        const wing::WingLoads at3 = wing::analyze_wing(g, 3.0, 12.0, 1.225, 101, 101, 303);
        const double A = at3.AR;
        VALIDATE_RELATIVE(k, "CL at 3°", at3.CL,
                          hv::ref(2 * pi * A / (2 + std::sqrt(A * A + 4)) * (3.0 - alpha0_deg) * pi / 180,
                                  "Helmbold 2πA/(2 + √(A² + 4))·(α − α0)"),
                          0.012);
        VALIDATE_RELATIVE(k, "CL at 3° / Prandtl's", at3.CL / (2 * pi * A / (A + 2) * (3.0 - alpha0_deg) * pi / 180),
                          hv::ref(1.0, "Prandtl's lifting line 2πA/(A + 2)·(α − α0), slender limit"), 0.015);
        const wing::WingLoads at_zero_lift = wing::analyze_wing(g, alpha0_deg, 12.0, 1.225, 101, 101, 303);
        VALIDATE_ABSOLUTE(k, "CL at α = α0", at_zero_lift.CL, hv::ref(0.0, "zero-lift angle: no load"), 1e-9);
    }
}

// Slender elliptic wings iterated on a section polar that is a straight line,
// cl = a0 (α − α0) with α0 = −2° over the whole sweep, at the tab's defaults:
// the iteration has nothing to change and lifts as Helmbold's closed form
// a0·A/(√(A² + (a0/π)²) + a0/π) times α − α0, which tends to Prandtl's
// a0/(1 + a0/(πA)) as the span grows.
TEST(WingLiftingLines, NonlinearLiftingLineOnStraightLinePolars) {
    const double pi = std::numbers::pi;
    const double alpha0_deg = -2.0, alpha_deg = 5.0;
    for (double a0 : {5.5, 6.8}) {
        auto polar = std::make_shared<wing::XfoilPolar>();
        polar->alpha_deg = Eigen::ArrayXd::LinSpaced(41, -15.0, 25.0);
        polar->cl = a0 * (polar->alpha_deg - alpha0_deg) * pi / 180.0;
        polar->cd = Eigen::ArrayXd::Zero(41);
        wing::SectionCase all;
        all.polar = polar;
        for (double AR : {20.0, 40.0, 80.0}) {
            const wing::WingGeometry g = wing::straight_wing_geometry(1.0, 8.0 / (pi * AR));
            const wing::NonlinearLoads nl = wing::analyze_nonlinear(g, AircraftSpec{}, {all}, alpha_deg, 10.0, 1.225);
            EXPECT_TRUE(nl.convergence.converged()) << nl.convergence.message();
            const hv::Case k{"wing", "nonlinear lifting line, straight-line polar",
                             "elliptic, aspect ratio " + std::to_string(static_cast<int>(AR)) + ", section slope " +
                                 halvane::format_g(a0, 2) + " /rad, α0 −2°"};
            const double helmbold = a0 * AR / (std::sqrt(AR * AR + a0 * a0 / (pi * pi)) + a0 / pi);
            VALIDATE_RELATIVE(k, "CL at 5°", nl.CL,
                              hv::ref(helmbold * (alpha_deg - alpha0_deg) * pi / 180,
                                      "Helmbold a0·A/(√(A² + (a0/π)²) + a0/π)·(α − α0)"),
                              0.012);
        }
    }
}

// A twist θ1·η, antisymmetric, on a slender elliptic wing of 2π sections
// (linear, and iterated on a 2π polar): Prandtl's lifting line decouples into
// the one mode A2 = θ1 / (A + 4), rolling moment Cl = πA·A2/4, positive with
// the right wing lifting more, and no lift.
TEST(WingLiftingLines, ExtendedLiftingLineRollOfAnAntisymmetricTwist) {
    const double pi = std::numbers::pi;
    const double theta = 2.0 * pi / 180.0;
    auto polar = std::make_shared<wing::XfoilPolar>();
    polar->alpha_deg = Eigen::ArrayXd::LinSpaced(41, -20.0, 20.0);
    polar->cl = 2.0 * pi * polar->alpha_deg * pi / 180.0;
    polar->cd = Eigen::ArrayXd::Zero(41);
    wing::SectionCase all;
    all.polar = polar;
    for (double AR : {40.0, 80.0, 160.0}) {
        wing::WingGeometry g = wing::straight_wing_geometry(1.0, 8.0 / (pi * AR));
        g.twist = [theta](const Eigen::ArrayXd& eta) { return Eigen::ArrayXd(theta * eta); };
        const wing::WingLoads linear = wing::analyze_wing(g, 0.0, 10.0, 1.225, 51, 51);
        const wing::NonlinearLoads iterated = wing::analyze_nonlinear(g, AircraftSpec{}, {all}, 0.0, 10.0, 1.225);
        ASSERT_TRUE(iterated.convergence.converged());
        const hv::Reference prandtl =
            hv::ref(pi * AR * theta / (4.0 * (AR + 4.0)), "Prandtl, elliptic wing: Cl = πA θ1 / (4 (A + 4))");
        const std::string name = "elliptic, aspect ratio " + std::to_string(static_cast<int>(AR)) + ", twist 2°·η";
        for (const auto& [method, loads] : {std::pair<const char*, const wing::WingLoads*>{"extended lifting line", &linear},
                                            {"nonlinear lifting line, flat-plate polar", &iterated}}) {
            const hv::Case k{"wing", method, name};
            VALIDATE_RELATIVE(k, "rolling moment Cl", loads->CL_roll, prandtl, 0.012);
            EXPECT_NEAR(loads->CL, 0.0, 1e-12) << method;
        }
    }
}

namespace {

const char* const SCHRENK =
    "Schrenk's approximation gives the twist's lift as the corrected lift slope times the mean aerodynamic twist "
    "of its equation (1), the chord-weighted mean over the span, where the lifting line loads the washed-out tips "
    "less: 9.6 % over the series on the rectangle, 1.6 % on taper 0.4, within 1 % on the elliptic wing";
const char* const TANI =
    "Tani's loading is √(1 − η²) times an even polynomial in η collocated at five stations, smooth at the root, "
    "where the linear twist has a kink |η|: the lift the twist takes is 3.8 to 4.3 % short and CDi 3 to 13 % high "
    "(the untwisted rows within 0.2 %)";
const char* const SIVELLS =
    "at its default 10 stations per half the root kink of the linear twist is resolved to about 1 %: the lift the "
    "twist takes is 1.0 % short and CDi at −8° 2.1 to 3.4 % high; at 20 stations 0.25 % and 0.5 to 0.8 %, at 40 "
    "0.06 % and 0.15 to 0.22 %";

// The washed-out wings' rows out of a method's reach.
const std::vector<WashoutMiss> WASHOUT_MISSES{
    {"Schrenk", "rectangular", 0.0, TWIST_TAKES, SCHRENK},
    {"Schrenk", "taper", 0.0, TWIST_TAKES, SCHRENK},
    {"Tani", "", 0.0, TWIST_TAKES, TANI},
    {"Tani", "", 0.0, "CDi", TANI},
    {"Sivells", "elliptic", 0.0, TWIST_TAKES, SIVELLS},
    {"Sivells", "taper", 0.0, TWIST_TAKES, SIVELLS},
    {"Sivells", "", -8.0, "CDi", SIVELLS},
};

}  // namespace

// The washed-out wings against the series with the twist in its right-hand
// side.
TEST(WingLiftingLines, WashedOutWings) {
    validate_washed_out_wings(
        methods(),
        [](const AircraftSpec& a) {
            const LoadingAnswer l = glauert_loading(a, ALPHA_DEG, 400);
            return Figures{l.cl, l.cdi, a.aspect_ratio()};
        },
        "Glauert's series with the twist, 400 odd terms (here)", 0.01, 0.02, WASHOUT_MISSES);
}

namespace {

// Glauert's series of an untwisted wing at ALPHA_DEG, sections of slope 2π:
// the local lift coefficient 2Γ/(Vc) = 2s·(Γ/sV)/c at η.
double glauert_local_cl(const AircraftSpec& a, const hv::GlauertSeries& g, double eta) {
    return 2.0 * g.s * g.G(eta * g.s) / a.chord_at(eta);
}
hv::GlauertSeries untwisted_series(const AircraftSpec& a, int odd_terms) {
    const double s = 0.5 * a.span_m;
    return hv::glauert_series(
        s, [&](double y) { return a.chord_at(std::abs(y) / s); }, [](double) { return ALPHA; }, 2.0 * PI, 0.0,
        odd_terms);
}

// The station of a method's table nearest η.
Eigen::Index nearest_station(const Eigen::VectorXd& etas, double eta) {
    Eigen::Index best = 0;
    (etas.array() - eta).abs().minCoeff(&best);
    return best;
}

const char* const POINTED_TIP_MISS =
    "the method's loading carries the elliptic factor √(1 − η²) of its built-in shape while the chord of a pointed "
    "tip falls linearly to zero, so its cl = loading/chord grows as 1/√(1 − η) toward the tip (taper 0.1 and above "
    "stay within 4 % of the lifting line)";

}  // namespace

// A pointed tip, taper exactly 0 (span 8 m, root chord 2 m, aspect ratio 8):
// the local cl one station from the tip, η ≈ 0.994, against Glauert's series
// of 300 odd terms, converged (150 terms agree within 0.1 %); the series' own
// section law cl = 2π(α − αi) holds there. Tani's and Schrenk's loadings are
// elliptic at the tip and their cl runs away there, about 3.7 and 3.4 times
// the series'; the wing's CL stays within 1.3 % of the series'.
TEST(WingLiftingLines, PointedTipLocalLift) {
    const AircraftSpec wing = flat(halvane::testing::tapered_wing(8.0, 2.0, 0.0));
    const hv::GlauertSeries fine = untwisted_series(wing, 300), coarse = untwisted_series(wing, 150);
    const double aspect = wing.span_m * wing.span_m / wing.wing_area();
    const std::string source = "Glauert's series, 300 odd terms (here)";
    wing::TaniSettings ts;
    ts.alpha_deg = ALPHA_DEG;
    ts.sigma = 1.0;
    const wing::TaniResult tani = wing::analyze_tani(wing, ts);
    EXPECT_TRUE(tani.convergence.converged()) << tani.convergence.message();
    wing::SchrenkSettings ss;
    ss.alpha_deg = ALPHA_DEG;
    const wing::SchrenkResult schrenk = wing::analyze_schrenk(wing, ss);
    struct Shown {
        const char* method;
        const Eigen::VectorXd &eta, &local_cl;
        double cl;
    };
    for (const Shown& m : {Shown{"Tani mean-value method", tani.eta, tani.local_cl, tani.cl},
                           Shown{"Schrenk", schrenk.eta, schrenk.local_cl, schrenk.cl}}) {
        const Eigen::Index k = nearest_station(m.eta, 0.9944);
        const double eta = m.eta[k];
        const double reference = glauert_local_cl(wing, fine, eta);
        EXPECT_NEAR(glauert_local_cl(wing, coarse, eta), reference, 1e-3 * reference) << "series not converged";
        const double theta = std::acos(eta);
        double induced = 0.0;
        for (Eigen::Index j = 0; j < fine.A.size(); ++j)
            induced += double(2 * j + 1) * fine.A[j] * std::sin(double(2 * j + 1) * theta) / std::sin(theta);
        EXPECT_NEAR(2.0 * PI * (ALPHA - induced), reference, 1e-3 * reference) << "series off its section law";
        const hv::Case c{"wing", m.method, "pointed tip (taper 0), aspect ratio 8, α = 4°"};
        VALIDATE_RELATIVE(c, "local cl at η = " + halvane::format_fixed(eta, 4), m.local_cl[k], hv::ref(reference, source),
                          0.05, POINTED_TIP_MISS);
        VALIDATE_RELATIVE(c, "CL", m.cl, hv::ref(fine.cl(aspect), source), 0.015);
    }
}
