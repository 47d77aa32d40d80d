// Prandtl's tip factor of the propeller designs against Goldstein's
// circulation of the optimum propeller, and the thrust that the vortex
// lifting line and Moriya's method find on a design's blade against that of
// the same blade in Goldstein's rigid helical wake (both references in
// validation/propeller_references.h), and the thrust of the dock's quick
// local-circulation analysis on such a blade against the same reference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/geometry.h"
#include "propeller/larrabee.h"
#include "propeller/moriya_propeller.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"
#include "propeller/section_model.h"
#include "validation/propeller_references.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace ref = halvane::reference;
namespace larrabee = halvane::larrabee;
namespace quorvel = halvane::quorvel;
using halvane::format_fixed;
using halvane::format_g;

// Two blades of the Larrabee dialog's design under light loading (Tc 0.02)
// and without drag: its circulation as K = B Gamma Omega / (2 pi V^2 zeta)
// against Goldstein's at the pitch of the undisplaced helix. Prandtl's factor
// holds at λ 0.1 and falls behind as λ grows: the rows past it are misses of
// the model, which the designs state beside their figures.
TEST(PropellerTipFactor, TwoBladeCirculationAgainstGoldsteins) {
    const larrabee::ConstantAirfoil frictionless(0.0, 4.0);
    for (const double lambda : {0.1, 0.2, 0.34, 0.5}) {
        larrabee::DesignCondition c;
        c.n_blades = 2;
        c.velocity_ms = lambda * c.omega() * c.radius_m();
        c.thrust_n = 0.01 * c.rho * c.velocity_ms * c.velocity_ms * ref::PI * c.radius_m() * c.radius_m();
        const larrabee::DesignResult d = larrabee::design(c, &frictionless);
        const double scale = c.n_blades * c.omega() / (2.0 * ref::PI * c.velocity_ms * c.velocity_ms * d.zeta);
        const auto k_design = [&](double xi) { return scale * halvane::interp(xi * c.radius_m(), d.r, d.gamma); };

        const ref::GoldsteinCirculation goldstein = ref::goldstein_circulation(2, lambda, 80);
        const ref::GoldsteinCirculation coarse = ref::goldstein_circulation(2, lambda, 40);
        const hv::Case k{"propeller", "Prandtl's tip factor (Larrabee design, 100 stations)",
                         "2 blades, λ " + format_g(lambda, 2) + ", light loading (Tc 0.02), no drag"};
        const std::string source = "Goldstein's circulation: rigid helicoidal sheets under Betz's condition, "
                                   "lifting line of 80 panels";
        const std::string miss = lambda > 0.15 ? "Prandtl's approximation of Goldstein's circulation for two blades "
                                                 "past λ 0.1 (the designs say so beside their figures)"
                                               : "";
        for (const double xi : {0.5, 0.7, 0.9}) {
            // The reference has settled in its panel count.
            EXPECT_NEAR(coarse.at(xi), goldstein.at(xi), 2e-3 * goldstein.at(xi)) << lambda << ", r/R " << xi;
            VALIDATE_RELATIVE(k, "K at r/R " + format_g(xi, 2), k_design(xi), hv::ref(goldstein.at(xi), source), 0.03,
                              miss);
        }
        // The thrust of the lightly loaded blade goes with the integral of K ξ.
        const double hub = d.xi[0];
        double design_integral = 0.0, goldstein_integral = 0.0;
        const int cells = 2000;
        for (int i = 0; i < cells; ++i) {
            const double xi = hub + (1.0 - hub) * (i + 0.5) / cells;
            design_integral += k_design(xi) * xi * (1.0 - hub) / cells;
            goldstein_integral += goldstein.at(xi) * xi * (1.0 - hub) / cells;
        }
        VALIDATE_RELATIVE(k, "∫K ξ dξ from the root station", design_integral,
                          hv::ref(goldstein_integral, source + ", midpoint sum of 2000 cells"), 0.03, miss);
    }
}

namespace {

// The default section with its Reynolds-number exponent set to 0, so that
// every method takes one polar, for the engine and for the references.
struct SamePolar {
    quorvel::SectionAirfoil section;
    ref::Section reference;
    halvane::section_model::SectionPolar moriya;

    SamePolar() { share(); }
    // The given polar instead of the default section.
    explicit SamePolar(const halvane::section_model::SectionPolar& p) {
        section.dcl_dalpha = p.lift_slope;
        section.zero_lift_deg = p.zero_lift * 180.0 / ref::PI;
        section.max_cl = p.cl_max;
        section.min_cl = p.cl_min;
        section.min_cd = p.cd_min;
        section.cl_at_min_cd = p.cl_at_cd_min;
        section.dcd_dcl2 = p.dcd_dcl2;
        share();
    }
    void share() {
        section.re_exp = 0.0;
        reference.lift_slope = moriya.lift_slope = section.dcl_dalpha;
        reference.zero_lift = moriya.zero_lift = section.zero_lift_deg * ref::PI / 180.0;
        reference.cl_max = moriya.cl_max = section.max_cl;
        reference.cl_min = moriya.cl_min = section.min_cl;
        reference.cd_min = moriya.cd_min = section.min_cd;
        reference.cl_at_cd_min = moriya.cl_at_cd_min = section.cl_at_min_cd;
        reference.dcd_dcl2 = moriya.dcd_dcl2 = section.dcd_dcl2;
    }
    std::vector<quorvel::SectionAirfoil> sections() const {
        quorvel::SectionAirfoil tip = section;
        tip.position = 1.0;
        return {section, tip};
    }
};

ref::Blade blade_of(const quorvel::QuorvelResult& design, const ref::Section& section) {
    const quorvel::QuorvelCondition& c = design.condition;
    ref::Blade blade;
    blade.blades = c.n_blades;
    blade.hub = c.radius_in;
    blade.radius = c.radius;
    const Eigen::VectorXd r = design.r, chord = design.chord, theta = design.theta;
    blade.chord = [r, chord](double at) { return halvane::interp(at, r, chord); };
    blade.beta = [r, theta](double at) { return halvane::interp(at, r, theta); };
    blade.section = [section](double) { return section; };
    return blade;
}

// The human-powered point: D 3.0 m, 140 rpm, 250 W.
quorvel::QuorvelCondition human_powered(int blades, double speed) {
    quorvel::QuorvelCondition c;
    c.n_blades = blades;
    c.radius = 1.5;
    c.radius_in = 0.1;
    c.rpm = 140.0;
    c.uinf = speed;
    c.power = 250.0;
    return c;
}

const std::string GOLDSTEIN_WAKE = "the blade in Goldstein's rigid helical wake (lifting line of 60 panels)";

}  // namespace

// The blade of the three-method engine's Larrabee design (one and two
// blades, light loading, power given) analysed at its design point by the
// vortex lifting line and by Moriya's method, against the same blade in
// Goldstein's rigid wake: the analyses agree with it, and the shortfall of
// their thrust from the design's is Prandtl's factor's.
TEST(PropellerTipFactor, AnalysesOfALightlyLoadedLarrabeeBladeAgainstGoldsteinsWake) {
    const SamePolar polar;
    for (const int blades : {1, 2}) {
        for (const double lambda : {0.34, 0.5}) {
            quorvel::QuorvelCondition c = human_powered(blades, 0.0);
            c.uinf = lambda * c.omega() * c.radius;
            c.power = 0.016 * c.rho * c.uinf * c.uinf * c.uinf * ref::PI * c.radius * c.radius;
            const quorvel::QuorvelProp prop(c, polar.sections());
            const quorvel::QuorvelResult design = prop.design_larrabee("power");
            const quorvel::QuorvelResult vortex = prop.analyze(design);

            const int n = 24;
            const Eigen::VectorXd rr = halvane::moriya::blade_points(n, c.radius_in / c.radius);
            Eigen::VectorXd chord(n), beta(n);
            for (int i = 0; i < n; ++i) {
                chord[i] = halvane::interp(rr[i] * c.radius, design.r, design.chord) / c.radius;
                beta[i] = halvane::interp(rr[i] * c.radius, design.r, design.theta);
            }
            const halvane::moriya::MoriyaResult moriya =
                halvane::moriya::solve_moriya_distribution(rr, chord, beta, ref::PI * lambda, c.radius_in / c.radius,
                                                           blades, halvane::section_model::uniform(polar.moriya), 1e6);
            const double revs = c.rpm / 60.0;
            const double moriya_thrust = moriya.thrust_coefficient * c.rho * revs * revs * std::pow(2.0 * c.radius, 4);

            const ref::Loads wake = ref::rigid_wake_analysis(blade_of(design, polar.reference), c.uinf, c.omega(), c.rho);
            const std::string name = std::to_string(blades) + (blades == 1 ? " blade" : " blades") + ", λ " +
                                     format_g(lambda, 2) + ", power 0.016 ρV³πR², the Larrabee design's blade at its point";
            VALIDATE_RELATIVE((hv::Case{"propeller", "vortex-method analysis", name}), "thrust [N]", vortex.thrust,
                              hv::ref(wake.thrust, GOLDSTEIN_WAKE), 0.01);
            VALIDATE_RELATIVE((hv::Case{"propeller", "Moriya lifting line", name}), "thrust [N]", moriya_thrust,
                              hv::ref(wake.thrust, GOLDSTEIN_WAKE), 0.01);
        }
    }
}

// At the human-powered point (7.5 m/s, λ 0.34) the designs' thrust against
// their blades in Goldstein's wake: Larrabee's design, on Prandtl's factor,
// reports more than its blade gives with one and two blades (and says so);
// the vortex-method design, whose gap to the blade-element analysis with
// Prandtl's factor on two blades is that factor's, meets it. (The reference
// moves by 0.4 % from 30 to 60 panels with one blade, 0.1 % with two.)
TEST(PropellerTipFactor, DesignsAtTheHumanPoweredPointAgainstGoldsteinsWake) {
    const SamePolar polar;
    for (const int blades : {1, 2, 4}) {
        const quorvel::QuorvelCondition c = human_powered(blades, 7.5);
        const quorvel::QuorvelProp prop(c, polar.sections());
        const std::string name = std::to_string(blades) + (blades == 1 ? " blade" : " blades") +
                                 ", human-powered, D 3.0 m, 140 rpm, 7.5 m/s, 250 W, the design's blade at its point";
        const quorvel::QuorvelResult larrabee = prop.design_larrabee("power");
        const ref::Loads larrabee_wake = ref::rigid_wake_analysis(blade_of(larrabee, polar.reference), c.uinf, c.omega(), c.rho);
        VALIDATE_RELATIVE((hv::Case{"propeller", "Larrabee (three-method engine)", name}), "thrust [N]", larrabee.thrust,
                          hv::ref(larrabee_wake.thrust, GOLDSTEIN_WAKE), 0.03,
                          blades <= 2 ? "Prandtl's tip factor overstates the circulation of one and two blades: the "
                                        "design says so beside its figures"
                                      : "");
        const quorvel::QuorvelResult analysed = prop.analyze(larrabee);
        VALIDATE_RELATIVE((hv::Case{"propeller", "vortex-method analysis", name + " (Larrabee)"}), "thrust [N]",
                          analysed.thrust, hv::ref(larrabee_wake.thrust, GOLDSTEIN_WAKE), 0.01);
        const quorvel::QuorvelResult vortex = prop.design_harada({}, 60, 1);
        const ref::Loads vortex_wake = ref::rigid_wake_analysis(blade_of(vortex, polar.reference), c.uinf, c.omega(), c.rho);
        VALIDATE_RELATIVE((hv::Case{"propeller", "vortex-method design (Harada)", name}), "thrust [N]", vortex.thrust,
                          hv::ref(vortex_wake.thrust, GOLDSTEIN_WAKE), 0.01);
        VALIDATE_RELATIVE((hv::Case{"propeller", "vortex-method design (Harada)", name}), "power [W]", vortex.power,
                          hv::ref(vortex_wake.power, GOLDSTEIN_WAKE), 0.01);
    }
}

// The dock's quick local-circulation analysis (blade-element momentum with
// Prandtl's tip loss) of the blade of the three-method engine's Larrabee
// design, taken into the propeller, against the same blade in Goldstein's
// rigid wake: with one and two blades Prandtl's factor makes the analysis
// find more thrust than the blade gives, with three and four blades heavy
// loading does, and the result says so wherever it misses by more than 2 %.
TEST(PropellerTipFactor, QuickLocalCirculationOfALarrabeeBladeAgainstGoldsteinsWake) {
    namespace geometry = halvane::geometry;
    namespace pa = halvane::propeller_analysis;
    geometry::PropellerSpec spec;
    spec.diameter_mm = 3000.0;
    spec.camber_root = spec.camber_tip = 0.04;
    // The propeller's built-in section of 4 % camber, in the design and the
    // reference alike.
    const SamePolar polar(halvane::section_model::blade_section(spec)(0.5, 1e6));
    for (const int blades : {1, 2, 3, 4}) {
        for (const double lambda : {0.2, 0.34, 0.5}) for (const double load : {0.016, 0.3}) {
            quorvel::QuorvelCondition c = human_powered(blades, 0.0);
            c.uinf = lambda * c.omega() * c.radius;
            c.power = load * c.rho * c.uinf * c.uinf * c.uinf * ref::PI * c.radius * c.radius;
            const quorvel::QuorvelProp prop(c, polar.sections());
            const quorvel::QuorvelResult design = prop.design_larrabee("power");
            spec.n_blades = blades;
            geometry::BladeDesign blade;
            blade.r_m = design.r;
            blade.chord_m = design.chord;
            blade.beta_rad = design.theta;
            spec.design = blade;
            const pa::QuickResult quick = pa::local_circulation(spec, c);

            ref::Blade b;
            b.blades = blades;
            b.hub = geometry::blade_root_radius_m(spec);
            b.radius = spec.radius_mm() / 1000.0;
            const double r0 = b.hub, radius = b.radius;
            b.chord = [&spec, r0, radius](double r) { return geometry::blade_stations(spec, (r - r0) / (radius - r0)).chord; };
            b.beta = [&spec, r0, radius](double r) { return geometry::blade_stations(spec, (r - r0) / (radius - r0)).beta; };
            b.section = [&polar](double) { return polar.reference; };
            const ref::Loads wake = ref::rigid_wake_analysis(b, c.uinf, c.omega(), c.rho);
            const bool light = load < 0.1;
            const std::string name = std::to_string(blades) + (blades == 1 ? " blade" : " blades") + ", λ " +
                                     format_g(lambda, 2) + ", power " + format_g(load, 2) +
                                     " ρV³πR² (ζ " + format_fixed(design.zeta, 2) + "), the Larrabee design's blade at its point";
            // Past 2 %: one blade from λ 0.34 and two at λ 0.5 under light
            // loading, both under heavy loading, three and four from λ 0.34.
            const bool out = light ? (blades == 1 && lambda > 0.3) || (blades == 2 && lambda > 0.4)
                                   : blades <= 2 || lambda > 0.3;
            const std::string miss = !out ? ""
                                     : blades <= 2 ? "Prandtl's tip factor overstates Goldstein's circulation of one "
                                                     "and two blades (the analysis says so beside its figures)"
                                                   : "momentum theory with Prandtl's tip factor under heavy loading "
                                                     "against the rigid wake (the analysis says so beside its figures)";
            const hv::Case k{"propeller", "local-circulation analysis (dock)", name};
            VALIDATE_RELATIVE(k, "thrust [N]", quick.thrust, hv::ref(wake.thrust, GOLDSTEIN_WAKE), 0.02, miss);
            VALIDATE_AT_LEAST(k, "tip-loss note (1 shown, 0 not)", quick.note.empty() ? 0.0 : 1.0,
                              hv::ref(std::abs(quick.thrust / wake.thrust - 1.0) > 0.02 ? 1.0 : 0.0,
                                      "shown wherever the thrust misses " + GOLDSTEIN_WAKE + " by more than 2 %"));
        }
    }
}

// Two to six blades of the three-method engine's closed-form designs
// (Larrabee's, Adkins & Liebeck's) under moderate and heavy loading, their
// blades set in Goldstein's rigid wake at their design points: the designs
// report more thrust than their blades give, by a share that grows with the
// loading and with λ, and falls with the blade count. Wherever a design
// misses by more than 3 % it says so beside its figures (Larrabee's beyond the
// light-loading theory, Adkins & Liebeck's under heavy loading, either with
// two blades the blade-count note). The points where each design misses by
// more than 3 % are stated in the table, as measured; the misses nearest the
// line are Adkins & Liebeck's +3.8 % at 4 blades, λ 0.34, 0.3 ρV³πR² (Larrabee's
// +2.4 % there) and the passes nearest it +2.4 % and +2.6 % at 3 blades,
// λ 0.34, 0.1 ρV³πR².
TEST(PropellerTipFactor, HeavilyLoadedDesignsOfTwoToSixBladesAgainstGoldsteinsWake) {
    const SamePolar polar;
    struct LoadedPoint {
        int blades;
        double lambda;
        double load;  // power on ρV³πR²
        bool larrabee_misses;
        bool adkins_liebeck_misses;
    };
    const LoadedPoint points[] = {
        {2, 0.34, 0.1, true, true},   {2, 0.34, 0.3, true, true},   {2, 0.5, 0.1, true, true},
        {2, 0.5, 0.3, true, true},    {3, 0.34, 0.1, false, false}, {3, 0.34, 0.3, true, true},
        {3, 0.5, 0.1, true, true},    {3, 0.5, 0.3, true, true},    {4, 0.34, 0.1, false, false},
        {4, 0.34, 0.3, false, true},  {4, 0.5, 0.1, true, true},    {4, 0.5, 0.3, true, true},
        {6, 0.34, 0.1, false, false}, {6, 0.34, 0.3, false, false}, {6, 0.5, 0.1, false, false},
        {6, 0.5, 0.3, true, true},
    };
    for (const LoadedPoint& p : points) {
        const int blades = p.blades;
        const double lambda = p.lambda, load = p.load;
        quorvel::QuorvelCondition c = human_powered(blades, 0.0);
        c.uinf = lambda * c.omega() * c.radius;
        c.power = load * c.rho * c.uinf * c.uinf * c.uinf * ref::PI * c.radius * c.radius;
        const quorvel::QuorvelProp prop(c, polar.sections());
        const std::string point = std::to_string(blades) + " blades, λ " + format_g(lambda, 2) + ", power " +
                                  format_g(load, 2) + " ρV³πR²";
        const quorvel::QuorvelResult larrabee_design = prop.design_larrabee("power");
        const quorvel::QuorvelResult adkins_liebeck = prop.design_bem();
        for (const quorvel::QuorvelResult* design : {&larrabee_design, &adkins_liebeck}) {
            const bool is_larrabee = design == &larrabee_design;
            const ref::Loads wake = ref::rigid_wake_analysis(blade_of(*design, polar.reference), c.uinf, c.omega(), c.rho);
            const double tc = 2.0 * design->thrust / (c.rho * c.uinf * c.uinf * ref::PI * c.radius * c.radius);
            const hv::Case k{"propeller", is_larrabee ? "Larrabee (three-method engine)" : "Adkins & Liebeck (three-method engine)",
                             point + " (ζ " + format_fixed(design->zeta, 2) + ", Tc·λ² " +
                                 format_fixed(tc * lambda * lambda, 3) + "), the design's blade at its point"};
            const bool known_miss = is_larrabee ? p.larrabee_misses : p.adkins_liebeck_misses;
            const std::string miss =
                !known_miss ? ""
                : blades == 2
                    ? "Prandtl's tip factor overstates Goldstein's circulation of two blades, and momentum theory "
                      "with it the loaded blade's, against the rigid wake: the design shows the blade-count note "
                      "beside its figures"
                : is_larrabee
                    ? "momentum theory with Prandtl's tip factor under heavy loading against the rigid wake: the "
                      "design says it is beyond the light-loading theory, with these shares"
                    : "momentum theory with Prandtl's tip factor under heavy loading against the rigid wake: the "
                      "design says so beside its figures, with these shares";
            VALIDATE_RELATIVE(k, "thrust [N]", design->thrust, hv::ref(wake.thrust, GOLDSTEIN_WAKE), 0.03, miss);
            const bool noted = design->few_blades || (is_larrabee ? design->beyond_light_loading : design->heavy_loading);
            const bool misses = design->thrust / wake.thrust - 1.0 > 0.03;
            VALIDATE_AT_LEAST(k, "loading or blade-count note (1 shown, 0 not)", noted ? 1.0 : 0.0,
                              hv::ref(misses ? 1.0 : 0.0,
                                      "shown wherever the thrust misses " + GOLDSTEIN_WAKE + " by more than 3 %"));
        }
    }
}
