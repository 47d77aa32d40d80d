// Propeller design methods at a human-powered and a model-airplane point,
// against Larrabee's integrals, an Adkins & Liebeck design and the
// actuator-disc bound written for the test (validation/propeller_references.h),
// and the Larrabee, Adkins & Liebeck and vortex-method blades analysed at
// their design points by blade-element momentum theory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/geometry.h"
#include "propeller/larrabee.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"
#include "validation/propeller_design_cases.h"
#include "validation/propeller_references.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace ref = halvane::reference;
namespace quorvel = halvane::quorvel;
using halvane::format_g;
using quorvel::QuorvelCondition;
using quorvel::QuorvelProp;
using quorvel::QuorvelResult;

namespace {

struct DesignPoint {
    std::string name;
    QuorvelCondition condition;
};

// 2 blades, D 3.0 m, 140 rpm, 7.5 m/s, 25 N / 250 W; and D 0.254 m, 7000
// rpm, 15 m/s, 3 N / 80 W. The default sections (design lift coefficient
// 0.6, drag 0.01404 at Re 100000).
DesignPoint human_powered() {
    QuorvelCondition c;
    c.radius = 1.5;
    c.radius_in = 0.1;
    c.rpm = 140.0;
    c.uinf = 7.5;
    c.thrust = 25.0;
    c.power = 250.0;
    return {"human-powered, D 3.0 m, 140 rpm, 7.5 m/s", c};
}

DesignPoint model_airplane() {
    QuorvelCondition c;
    c.radius = 0.127;
    c.radius_in = 0.012;
    c.rpm = 7000.0;
    c.uinf = 15.0;
    c.thrust = 3.0;
    c.power = 80.0;
    return {"model airplane, D 0.254 m, 7000 rpm, 15 m/s", c};
}

using hv::default_eps;
using hv::lambda_of;

// The design theory's own figures: those kept beside a design on a hub, the
// result's on no hub.
QuorvelResult::TheoryFigures theory_of(const QuorvelResult& r) {
    return r.theory ? *r.theory : QuorvelResult::TheoryFigures{r.thrust, r.power, r.efficiency};
}

// The reference's section of the design's own section polar.
ref::Section reference_section_of(const quorvel::SectionAirfoil& section) {
    ref::Section out;
    out.lift_slope = section.dcl_dalpha;
    out.zero_lift = section.zero_lift_deg * ref::PI / 180.0;
    out.cl_max = section.max_cl;
    out.cl_min = section.min_cl;
    out.cd_min = section.min_cd;
    out.cl_at_cd_min = section.cl_at_min_cd;
    out.dcd_dcl2 = section.dcd_dcl2;
    return out;
}

}  // namespace

TEST(PropellerDesign, LarrabeeAgainstItsIntegrals) {
    for (const DesignPoint& point : {human_powered(), model_airplane()}) {
        const QuorvelCondition& c = point.condition;
        const double eps = default_eps();
        const ref::LarrabeeIntegrals in =
            ref::larrabee_integrals(c.n_blades, lambda_of(c), c.radius_in / c.radius, [&](double) { return eps; });
        const double q = 0.5 * c.rho * c.uinf * c.uinf * ref::PI * c.radius * c.radius;
        const QuorvelProp prop{c};
        const QuorvelResult by_power = prop.design_larrabee("power");
        const QuorvelResult by_thrust = prop.design_larrabee("thrust");
        // Power specified: Pc = J1 z + J2 z^2; thrust specified: Tc = I1 z -
        // I2 z^2. On its hub the blade meets the condition's power or thrust
        // with its hub loss, and the theory is asked the more
        // (DesignsOnALargeHubAgainstHubAndTipLoss): its figures are the
        // integrals' for what it was asked. These rows hold the relations
        // themselves, so the integrals take the power or thrust the theory
        // states; at the condition's own figure they would read the hub's
        // share instead (model airplane: the theory asked 80.30 W, and ζ at
        // 80 W is 0.33 % lower, η 0.14 % above the blade's).
        const std::string at_power = ", at the power the design theory states (on a hub above the condition's)";
        const std::string at_thrust = ", at the thrust the design theory states (on a hub above the condition's)";
        const double pc = theory_of(by_power).power / (q * c.uinf);
        const double zeta_p = ref::larrabee_zeta_for_power(in, pc);
        const double eta_p = (in.i1 * zeta_p - in.i2 * zeta_p * zeta_p) / pc;
        const double tc = theory_of(by_thrust).thrust / q;
        const double zeta_t = ref::larrabee_zeta_for_thrust(in, tc);

        const hv::Case engine{"propeller", "Larrabee (three-method engine, 50 stations)", point.name};
        VALIDATE_RELATIVE(engine, "ζ at " + format_g(c.power, 3) + " W", by_power.zeta,
                          hv::ref(zeta_p, "Larrabee's integrals J1, J2 (Simpson, 4000 cells)" + at_power), 1e-3);
        // The theory's own figures (its blade's, with the hub loss counted,
        // are DesignsOnALargeHubAgainstHubAndTipLoss's).
        VALIDATE_RELATIVE(engine, "design theory's η at " + format_g(c.power, 3) + " W",
                          theory_of(by_power).efficiency / 100.0,
                          hv::ref(eta_p, "Larrabee's integrals: Tc / Pc" + at_power), 1e-3);
        VALIDATE_RELATIVE(engine, "ζ at " + format_g(c.thrust, 3) + " N", by_thrust.zeta,
                          hv::ref(zeta_t, "Larrabee's integrals I1, I2 (Simpson, 4000 cells)" + at_thrust), 1e-3);
        VALIDATE_AT_MOST(engine, "η at " + format_g(c.power, 3) + " W, bound", by_power.efficiency / 100.0,
                         hv::ref(ref::actuator_disc_efficiency(by_power.thrust, c.uinf, c.radius, c.rho),
                                 "actuator disc 2/(1+√(1+Tc))"));

        // The Larrabee dialog's engine: thrust specified, 100 stations.
        halvane::larrabee::DesignCondition d;
        d.n_blades = c.n_blades;
        d.diameter_m = 2.0 * c.radius;
        d.r_start_m = c.radius_in;
        d.rpm = c.rpm;
        d.velocity_ms = c.uinf;
        d.thrust_n = c.thrust;
        d.rho = c.rho;
        d.cl_root = d.cl_tip = 0.6;
        const halvane::larrabee::ConstantAirfoil airfoil(0.6 * eps, 4.0);
        const halvane::larrabee::DesignResult l = halvane::larrabee::design(d, &airfoil);
        const hv::Case dialog{"propeller", "Larrabee (Larrabee design, 100 stations)", point.name};
        const auto theory_thrust = [](const halvane::larrabee::DesignResult& r) {
            return r.theory ? r.theory->thrust : r.thrust;
        };
        VALIDATE_RELATIVE(dialog, "ζ at " + format_g(c.thrust, 3) + " N", l.zeta,
                          hv::ref(ref::larrabee_zeta_for_thrust(in, theory_thrust(l) / q),
                                  "Larrabee's integrals I1, I2 (Simpson, 4000 cells)" + at_thrust),
                          0.005);
        VALIDATE_AT_MOST(dialog, "η at " + format_g(c.thrust, 3) + " N", l.efficiency,
                         hv::ref(ref::actuator_disc_efficiency(c.thrust, c.uinf, c.radius, c.rho),
                                 "actuator disc 2/(1+√(1+Tc))"));
        // Without drag the displacement velocity of the thrust comes from the
        // integrals with ε = 0, and the lossless helix turns it into
        // η = 1/(1 + ζ/2); the 100 stations' ζ (held to 0.5 % above) moves η
        // by ζ/(2 + ζ) of its own error.
        const halvane::larrabee::ConstantAirfoil frictionless(0.0, 4.0);
        const halvane::larrabee::DesignResult ideal = halvane::larrabee::design(d, &frictionless);
        const double tc_lossless = theory_thrust(ideal) / q;
        const ref::LarrabeeIntegrals lossless =
            ref::larrabee_integrals(c.n_blades, lambda_of(c), c.radius_in / c.radius, [](double) { return 0.0; });
        const double zeta_lossless =
            (lossless.i1 - std::sqrt(lossless.i1 * lossless.i1 - 4.0 * lossless.i2 * tc_lossless)) / (2.0 * lossless.i2);
        VALIDATE_RELATIVE(dialog, "η without drag", ideal.theory ? ideal.theory->efficiency : ideal.efficiency,
                          hv::ref(1.0 / (1.0 + zeta_lossless / 2.0),
                                  "1/(1+ζ/2) of the lossless helix, ζ from Larrabee's integrals I1, I2 with ε = 0" +
                                      at_thrust),
                          1e-3);
    }
}

TEST(PropellerDesign, AdkinsLiebeckAgainstAnIndependentDesign) {
    for (const DesignPoint& point : {human_powered(), model_airplane()}) {
        const QuorvelCondition& c = point.condition;
        const double eps = default_eps();
        QuorvelCondition fine = c;
        fine.n_div = 200;
        const QuorvelProp prop{fine};
        const QuorvelResult r = prop.design_bem();
        // The design for the power its theory was asked: on a hub more than
        // the condition's, which the blade takes with its hub loss. The rows
        // hold the design's relations, the fixed point, Tc and the chord and
        // inflow angle the theory gives; at the condition's own power they
        // would read the hub's share instead (model airplane: the theory
        // asked 80.27 W; at 80 W ζ is 0.28 % lower, the thrust 0.13 % above
        // the blade's, the chord 0.3 % shorter).
        const std::string at_power = ", at the power the design theory states (on a hub above the condition's)";
        const ref::AdkinsLiebeckDesign a = ref::adkins_liebeck(
            c.n_blades, c.uinf, c.omega(), c.radius, c.radius_in, theory_of(r).power, c.rho, [](double) { return 0.6; },
            [&](double) { return eps; });
        const hv::Case k{"propeller", "Adkins & Liebeck (three-method engine)", point.name};
        VALIDATE_RELATIVE(k, "ζ", r.zeta, hv::ref(a.zeta, "Adkins & Liebeck (1994), fixed point to 1e-13" + at_power),
                          1e-3);
        VALIDATE_RELATIVE(k, "design theory's thrust [N]", theory_of(r).thrust,
                          hv::ref(a.thrust, "Adkins & Liebeck: Tc = I1 ζ − I2 ζ²" + at_power), 1e-3);
        for (const double xi : {0.5, 0.75, 0.9}) {
            const double at = xi * c.radius;
            VALIDATE_RELATIVE(k, "chord at r/R " + format_g(xi, 2) + " [m]", halvane::interp(at, r.r, r.chord),
                              hv::ref(a.chord(xi), "Adkins & Liebeck: Wc = 4πλGVRζ/(ClB), G = Fx cosφ sinφ" + at_power),
                              1e-3);
            VALIDATE_ABSOLUTE(k, "inflow angle at r/R " + format_g(xi, 2) + " [deg]",
                              halvane::interp(at, r.r, r.phi) * 180.0 / ref::PI,
                              hv::ref(a.phi(xi) * 180.0 / ref::PI, "Adkins & Liebeck: tan φ = λ(1+ζ/2)/ξ" + at_power),
                              0.01);
        }
        VALIDATE_AT_MOST(k, "η", r.efficiency / 100.0,
                         hv::ref(ref::actuator_disc_efficiency(r.thrust, c.uinf, c.radius, c.rho),
                                 "actuator disc 2/(1+√(1+Tc))"));
    }
}

// The design condition of Adkins & Liebeck's own example (D 1.75 m, 2400 rpm,
// 49.1 m/s, 100 kW; no hub here), with one, two and six blades: a section of
// design lift coefficient 0.7 and drag-lift ratio 0.01 (and of no drag, where
// the actuator disc bounds the efficiency most closely). The design against
// the independent Adkins & Liebeck design of the same section, and its blade
// analysed at its point by blade-element momentum theory.
TEST(PropellerDesign, AdkinsLiebeckAtTheirExamplesCondition) {
    QuorvelCondition c;
    c.radius = 0.875;
    c.rpm = 2400.0;
    c.uinf = 49.1;
    c.power = 100000.0;
    c.n_div = 100;
    for (const int blades : {1, 2, 6}) {
        c.n_blades = blades;
        for (const double drag : {0.007, 0.0}) {
            quorvel::SectionAirfoil section;
            section.cl = 0.7;
            section.cl_at_min_cd = 0.7;
            section.min_cd = drag;
            section.dcd_dcl2 = 0.0;
            section.re_exp = 0.0;
            quorvel::SectionAirfoil tip = section;
            tip.position = 1.0;
            const QuorvelResult r = QuorvelProp(c, std::vector{section, tip}).design_bem();
            const std::string name = "Adkins & Liebeck's example condition, D 1.75 m, 2400 rpm, 49.1 m/s, 100 kW, " +
                                     std::to_string(blades) + (blades == 1 ? " blade" : " blades") +
                                     (drag > 0.0 ? ", ε 0.01" : ", no drag");
            const hv::Case k{"propeller", "Adkins & Liebeck (three-method engine, 100 stations)", name};
            VALIDATE_AT_MOST(k, "η", r.efficiency / 100.0,
                             hv::ref(ref::actuator_disc_efficiency(r.thrust, c.uinf, c.radius, c.rho),
                                     "actuator disc 2/(1+√(1+Tc))"));
            if (drag == 0.0) continue;
            const double eps = drag / section.cl;
            const ref::AdkinsLiebeckDesign a = ref::adkins_liebeck(
                blades, c.uinf, c.omega(), c.radius, 0.0, c.power, c.rho, [](double) { return 0.7; },
                [&](double) { return eps; });
            VALIDATE_RELATIVE(k, "ζ", r.zeta, hv::ref(a.zeta, "Adkins & Liebeck (1994), fixed point to 1e-13"), 1e-3);
            VALIDATE_RELATIVE(k, "thrust [N]", r.thrust, hv::ref(a.thrust, "Adkins & Liebeck: Tc = I1 ζ − I2 ζ²"), 1e-3);
            for (const double xi : {0.5, 0.75, 0.9}) {
                VALIDATE_RELATIVE(k, "chord at r/R " + format_g(xi, 2) + " [m]", halvane::interp(xi * c.radius, r.r, r.chord),
                                  hv::ref(a.chord(xi), "Adkins & Liebeck: Wc = 4πλGVRζ/(ClB), G = Fx cosφ sinφ"), 1e-3);
            }
            VALIDATE_ABSOLUTE(k, "inflow angle at r/R 0.75 [deg]", halvane::interp(0.75 * c.radius, r.r, r.phi) * 180.0 / ref::PI,
                              hv::ref(a.phi(0.75) * 180.0 / ref::PI, "Adkins & Liebeck: tan φ = λ(1+ζ/2)/ξ"), 0.01);
            // The designed blade at its point.
            ref::Blade blade;
            blade.blades = blades;
            blade.radius = c.radius;
            const Eigen::VectorXd rr = r.r, chord = r.chord, theta = r.theta;
            blade.chord = [rr, chord](double at) { return halvane::interp(at, rr, chord); };
            blade.beta = [rr, theta](double at) { return halvane::interp(at, rr, theta); };
            const ref::Section polar = reference_section_of(section);
            blade.section = [polar](double) { return polar; };
            const ref::Loads loads = ref::bem_analysis(blade, c.uinf, c.omega(), c.rho, 1000);
            const std::string source = "BEM with Prandtl's tip loss of the designed blade, same polar (1000 cells)";
            VALIDATE_RELATIVE(k, "thrust of its blade at its point [N]", r.thrust, hv::ref(loads.thrust, source), 0.01);
            VALIDATE_RELATIVE(k, "power of its blade at its point [W]", r.power, hv::ref(loads.power, source), 0.01);
        }
    }
}

TEST(PropellerDesign, VortexDesignBetweenTheBoundsAndBackAtItsPoint) {
    for (const DesignPoint& point : {human_powered(), model_airplane()}) {
        const QuorvelCondition& c = point.condition;
        const QuorvelProp prop{c};
        const QuorvelResult vortex = prop.design_harada({}, 60, 1);
        const double eps = default_eps();
        const ref::LarrabeeIntegrals in =
            ref::larrabee_integrals(c.n_blades, lambda_of(c), c.radius_in / c.radius, [&](double) { return eps; });
        const double q = 0.5 * c.rho * c.uinf * c.uinf * ref::PI * c.radius * c.radius;
        const double pc = vortex.power / (q * c.uinf);
        const double zeta = ref::larrabee_zeta_for_power(in, pc);
        const double larrabee_eta = (in.i1 * zeta - in.i2 * zeta * zeta) / pc;
        const ref::AdkinsLiebeckDesign al = ref::adkins_liebeck(
            c.n_blades, c.uinf, c.omega(), c.radius, c.radius_in, vortex.power, c.rho, [](double) { return 0.6; },
            [&](double) { return eps; });

        const hv::Case k{"propeller", "vortex-method design (Harada)", point.name};
        const double eta = vortex.efficiency / 100.0;
        VALIDATE_AT_MOST(k, "η, bound", eta,
                         hv::ref(ref::actuator_disc_efficiency(vortex.thrust, c.uinf, c.radius, c.rho),
                                 "actuator disc 2/(1+√(1+Tc))"));
        VALIDATE_RELATIVE(k, "η against Larrabee", eta, hv::ref(larrabee_eta, "Larrabee's integrals at the same power"), 0.03);
        VALIDATE_RELATIVE(k, "η against Adkins & Liebeck", eta, hv::ref(al.power > 0 ? al.thrust * c.uinf / al.power : 0.0,
                                               "Adkins & Liebeck at the same power"),
                          0.03);

        // Analysed at its own point the blade gives back the design's loads: a
        // consistency of the two halves of the vortex method (they share the
        // wake), not a reference; the blade-element check of both is
        // DesignedBladesDeliverTheirThrustAtTheirPoint.
        const QuorvelResult back = prop.analyze(vortex);
        EXPECT_NEAR(back.thrust, vortex.thrust, 0.01 * vortex.thrust) << point.name;
        EXPECT_NEAR(back.power, vortex.power, 0.01 * vortex.power) << point.name;
    }
}

TEST(PropellerDesign, HeavyHumanPoweredAnalysisConvergesOrSaysSo) {
    DesignPoint point = human_powered();
    point.condition.power = 1800.0;
    const QuorvelProp prop{point.condition};
    const QuorvelResult design = prop.design_larrabee();
    const hv::Case k{"propeller", "vortex-method analysis", "human-powered at 1800 W, the Larrabee design"};
    try {
        const QuorvelResult r = prop.analyze(design);
        VALIDATE_ABSOLUTE(k, "converged (1 yes, 0 no)", r.convergence.converged() ? 1.0 : 0.0,
                          hv::ref(1.0, "a result only from a converged solve"), 0.0);
        VALIDATE_AT_MOST(k, "η", r.efficiency / 100.0,
                         hv::ref(ref::actuator_disc_efficiency(r.thrust, point.condition.uinf, point.condition.radius,
                                                               point.condition.rho),
                                 "actuator disc 2/(1+√(1+Tc))"));
    } catch (const quorvel::QuorvelError& e) {
        hv::record_withheld(k, "thrust [N]", hv::ref(0.0, "none: a converged answer or a plain refusal"), e.what());
    }
}

TEST(PropellerDesign, TheDocksQuickDesignsOfItsDefaultPropeller) {
    namespace pa = halvane::propeller_analysis;
    quorvel::register_quick_engines();
    const halvane::geometry::PropellerSpec spec = halvane::geometry::default_propeller_spec();
    const pa::Conditions settings{15.0, 7000.0, 300.0, 1.225};
    for (const char* key : {"larrabee", "bem", "harada"}) {
        const pa::QuickResult q = pa::calculate_method(key, spec, settings);
        const hv::Case k{"propeller", std::string("the dock's quick design \"") + key + "\"",
                         "default 10×5 propeller, 15 m/s, 7000 rpm, 300 W"};
        VALIDATE_AT_MOST(k, "η, bound", q.efficiency / 100.0,
                         hv::ref(ref::actuator_disc_efficiency(q.thrust, 15.0, 0.127, 1.225),
                                 "actuator disc 2/(1+√(1+Tc))"));
    }
}

// A designed blade analysed at its own design point by blade-element
// momentum theory with Prandtl's tip loss and the design's own section (the
// Reynolds-number exponent set to 0, so that both take one polar): the design
// must deliver the thrust and take the power it reports.
TEST(PropellerDesign, DesignedBladesDeliverTheirThrustAtTheirPoint) {
    namespace pa = halvane::propeller_analysis;
    quorvel::SectionAirfoil section;
    section.re_exp = 0.0;
    quorvel::SectionAirfoil tip = section;
    tip.position = 1.0;
    const halvane::geometry::PropellerSpec spec = halvane::geometry::default_propeller_spec();
    std::vector<DesignPoint> points = {human_powered(), model_airplane()};
    points.push_back({"the dock's default 10×5 propeller, 15 m/s, 7000 rpm, 300 W",
                      pa::design_condition(spec, {15.0, 7000.0, 300.0, 1.225})});
    const ref::Section reference_section = reference_section_of(section);
    enum class Design { larrabee, adkins_liebeck, vortex };
    for (const DesignPoint& point : points) {
        const QuorvelProp prop(point.condition, std::vector<quorvel::SectionAirfoil>{section, tip});
        for (const Design method : {Design::larrabee, Design::adkins_liebeck, Design::vortex}) {
            const bool larrabee = method == Design::larrabee;
            const QuorvelResult design = larrabee                           ? prop.design_larrabee("power")
                                         : method == Design::adkins_liebeck ? prop.design_bem()
                                                                            : prop.design_harada({}, 60, 1);
            ref::Blade blade;
            blade.blades = point.condition.n_blades;
            blade.hub = point.condition.radius_in;
            blade.radius = point.condition.radius;
            // The closed-form designs report their blade with the root
            // vortex of its hub counted.
            blade.hub_loss = method != Design::vortex;
            const Eigen::VectorXd r = design.r, chord = design.chord, theta = design.theta;
            blade.chord = [r, chord](double at) { return halvane::interp(at, r, chord); };
            blade.beta = [r, theta](double at) { return halvane::interp(at, r, theta); };
            blade.section = [reference_section](double) { return reference_section; };
            const ref::Loads loads =
                ref::bem_analysis(blade, point.condition.uinf, point.condition.omega(), point.condition.rho, 1000);
            const char* const name = larrabee                           ? "Larrabee (three-method engine)"
                                     : method == Design::adkins_liebeck ? "Adkins & Liebeck (three-method engine)"
                                                                        : "vortex-method design (Harada)";
            const hv::Case k{"propeller", name, point.name + ", the design's blade at its point"};
            const std::string source = blade.hub_loss
                                           ? "BEM with Prandtl's hub and tip loss of the designed blade, same polar (1000 cells)"
                                           : "BEM with Prandtl's tip loss of the designed blade, same polar (1000 cells)";
            // Past light loading the design's relations no longer give its
            // own blade's thrust, and the design says so.
            std::string miss =
                larrabee && design.zeta > 1.0
                    ? "Larrabee's light-loading relations with the displacement velocity above the flight speed (ζ " +
                          halvane::format_fixed(design.zeta, 2) +
                          "): the design reports less thrust than its blade gives, and says it is beyond the "
                          "light-loading theory"
                    : "";
            if (larrabee) {
                const bool misses = std::fabs(design.thrust / loads.thrust - 1.0) > 0.03;
                VALIDATE_AT_LEAST(k, "beyond-light-loading note (1 shown, 0 not)", design.beyond_light_loading ? 1.0 : 0.0,
                                  hv::ref(misses ? 1.0 : 0.0, "shown wherever the thrust misses " + source + " by more than 3 %"));
            }
            // With two blades at the human-powered point and under the dock's
            // heavy loading the vortex method gives 3 to 4 % less thrust than
            // the blade-element analysis of its blade (its design and its
            // analysis agree, and both are converged in the station count).
            if (method == Design::vortex && point.name == human_powered().name)
                miss = "two blades at λ 0.34, where Prandtl's tip factor of the reference and the vortex method's "
                       "helical wake part: converged in the station count (29.365, 29.340, 29.326, 29.319 N at 25, "
                       "50, 100, 200 stations); on the Adkins & Liebeck blade of this point the gap of the vortex "
                       "analysis to the blade-element one closes as blades are added (−4.0 % at 2, −0.9 % at 4, "
                       "−0.1 % at 8, +0.1 % at 16 blades), and at 1 % of the power (2.5 W) it is 0.06 %; the blade in "
                       "Goldstein's rigid helical wake gives within 1 % of the vortex method's thrust, so the gap is "
                       "Prandtl's factor's";
            else if (method == Design::vortex && point.name != model_airplane().name)
                miss = "two blades under heavy loading (ζ 1.18 by Larrabee): the vortex wake, carried by its own "
                       "induced speed, and the blade-element annuli part: the gap changes sign with the blade count "
                       "(the vortex design −3.1 % at 2, +1.2 % at 4, +2.4 % at 8 blades)";
            VALIDATE_RELATIVE(k, "thrust [N]", design.thrust, hv::ref(loads.thrust, source), 0.03, miss);
            VALIDATE_RELATIVE(k, "power [W]", design.power, hv::ref(loads.power, source), 0.03);
            if (method == Design::vortex) {
                // The vortex method's own analysis of its blade, at the same point.
                const QuorvelResult back = prop.analyze(design);
                const hv::Case a{"propeller", "vortex-method analysis", point.name + ", the vortex design at its point"};
                VALIDATE_RELATIVE(a, "thrust [N]", back.thrust, hv::ref(loads.thrust, source), 0.03, miss);
                VALIDATE_RELATIVE(a, "power [W]", back.power, hv::ref(loads.power, source), 0.03);
            }
        }
    }
}


// Larrabee's and Adkins & Liebeck's designs lay Betz's loading out with
// Prandtl's tip factor alone, so a blade that begins on a large hub sheds a
// root vortex their theory leaves out; they size the blade so that, with it
// counted, the blade takes the power asked, report its figures and keep the
// theory's own (for the larger power) beside them. The reference is
// the designed blade analysed by blade-element momentum theory with Prandtl's
// hub factor as well as his tip factor, at the default condition (2 blades,
// R 1.6 m, 8 m/s, 250 W) at λ 0.40 (120 rpm), 0.16 (300 rpm) and 0.80
// (60 rpm), and the design's own section; it is held converged in its cells.
TEST(PropellerDesign, DesignsOnALargeHubAgainstHubAndTipLoss) {
    quorvel::SectionAirfoil section;
    section.re_exp = 0.0;
    quorvel::SectionAirfoil tip = section;
    tip.position = 1.0;
    const ref::Section reference_section = reference_section_of(section);
    const std::string reason = "no hub-loss factor in the design theory";
    // Where each design theory's own thrust misses the blade's by more than
    // 3 %, as measured (Adkins & Liebeck's on the hub of 0.5 R at λ 0.16 by
    // +3.15 %). Larrabee's there lies on the line, +2.98 %: it keeps the
    // reason, with its figure.
    struct HubCase {
        double rpm;
        double hub_ratio;
        std::string larrabee_theory_misses;  // the reason, or empty
        std::string adkins_liebeck_theory_misses;
    };
    const std::string on_the_line = reason + ", +2.98 % here, on the 3 % line";
    const HubCase cases[] = {
        {120.0, 0.1, "", ""},
        {120.0, 0.5, reason, reason},
        {120.0, 0.875, reason, reason},
        {300.0, 0.5, on_the_line, reason},
        {300.0, 0.75, reason, reason},
        {60.0, 0.5, reason, reason},
    };
    for (const HubCase& h : cases) {
        QuorvelCondition c;
        c.rpm = h.rpm;
        c.radius_in = h.hub_ratio * c.radius;
        const QuorvelProp prop(c, std::vector<quorvel::SectionAirfoil>{section, tip});
        for (const bool larrabee : {true, false}) {
            const QuorvelResult design = larrabee ? prop.design_larrabee("power") : prop.design_bem();
            ref::Blade blade;
            blade.blades = c.n_blades;
            blade.hub = c.radius_in;
            blade.radius = c.radius;
            blade.hub_loss = true;
            const Eigen::VectorXd r = design.r, chord = design.chord, theta = design.theta;
            blade.chord = [r, chord](double at) { return halvane::interp(at, r, chord); };
            blade.beta = [r, theta](double at) { return halvane::interp(at, r, theta); };
            blade.section = [reference_section](double) { return reference_section; };
            const ref::Loads coarse = ref::bem_analysis(blade, c.uinf, c.omega(), c.rho, 1000);
            const ref::Loads loads = ref::bem_analysis(blade, c.uinf, c.omega(), c.rho, 4000);
            const std::string name =
                larrabee ? "Larrabee (three-method engine)" : "Adkins & Liebeck (three-method engine)";
            EXPECT_NEAR(coarse.thrust, loads.thrust, 0.002 * loads.thrust) << name << " hub ratio " << h.hub_ratio;
            const hv::Case k{"propeller", name,
                             "2 blades, R 1.6 m, " + format_g(h.rpm, 3) + " rpm (λ " + format_g(lambda_of(c), 2) +
                                 "), 8 m/s, 250 W, hub at r/R " + format_g(h.hub_ratio, 3) +
                                 ", the design's blade at its point"};
            const std::string source = "BEM with Prandtl's hub and tip loss of the designed blade, same polar (4000 cells)";
            // The theory is asked the power that its blade, with the hub
            // loss, takes as the condition's: on the hub of 0.875 R 2.7
            // times it, at ζ 1.26, where Larrabee's own figures stray 6 %
            // from the balance of its blade. The design's figures are those
            // of the balance with the hub factor, at the theory's agreement
            // for the condition's power.
            VALIDATE_RELATIVE(k, "thrust [N]", design.thrust, hv::ref(loads.thrust, source), 0.03);
            VALIDATE_RELATIVE(k, "power [W]", design.power, hv::ref(loads.power, source), 0.03);
            // The blade is sized for the power asked of it with its hub loss:
            // analysed on its own it takes that power.
            VALIDATE_RELATIVE(k, "power of the designed blade, analysed [W]", loads.power,
                              hv::ref(c.power, "the design condition's power"), 0.03);
            VALIDATE_RELATIVE(k, "design theory's thrust [N]", theory_of(design).thrust, hv::ref(loads.thrust, source),
                              0.03, larrabee ? h.larrabee_theory_misses : h.adkins_liebeck_theory_misses);
            VALIDATE_AT_MOST(k, "thrust at its power, bound [N]", design.thrust,
                             hv::ref(ref::actuator_disc_thrust(design.power, c.uinf, c.radius, c.rho),
                                     "actuator disc of the tip radius at the same power"));
        }
    }
}
