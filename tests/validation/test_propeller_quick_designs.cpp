// The propeller dock's quick designs ("larrabee", "bem", "harada") of its
// default propeller at the dock's default condition and at a lighter and a
// heavier loading: each designed blade analysed by an independent
// blade-element momentum analysis with Prandtl's tip loss on the same polar
// (validation/propeller_references.h), Larrabee's loading against Betz's
// optimum in Larrabee's closed form, the lossless lightly loaded Larrabee
// design against the ideal efficiency of the lossless helix, and the three
// blades side by side on one polar against the Adkins & Liebeck optimum at
// the power each one takes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/geometry.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"
#include "validation/propeller_design_cases.h"
#include "validation/propeller_references.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace ref = halvane::reference;
namespace pa = halvane::propeller_analysis;
namespace quorvel = halvane::quorvel;
using halvane::format_fixed;
using halvane::format_g;
using quorvel::QuorvelCondition;
using quorvel::QuorvelProp;
using quorvel::QuorvelResult;

namespace {

constexpr double SPEED = 15.0;  // m/s
constexpr double RPM = 7000.0;
constexpr double RHO = 1.225;  // kg/m^3

struct Loading {
    std::string name;
    double power;  // W
};

// The dock's default condition (300 W) and a lighter and a heavier loading of
// its default propeller (2 blades, D 0.254 m).
std::vector<Loading> loadings() {
    const std::string at = "default 10×5 propeller, 15 m/s, 7000 rpm, ";
    return {{at + "60 W (lighter)", 60.0}, {at + "300 W (the dock's default)", 300.0}, {at + "600 W (heavier)", 600.0}};
}

QuorvelCondition dock_condition(double power) {
    return pa::design_condition(halvane::geometry::default_propeller_spec(), {SPEED, RPM, power, RHO});
}

const char* const KEYS[] = {"larrabee", "bem", "harada"};

// The design that the dock's engine of `key` makes (its calls, on the
// dock's default sections), held against the dock's own figures.
QuorvelResult quick_design(const std::string& key, const Loading& load) {
    quorvel::register_quick_engines();
    const QuorvelProp prop{dock_condition(load.power)};
    const QuorvelResult d = key == "larrabee" ? prop.design_larrabee("power")
                            : key == "bem"    ? prop.design_bem()
                                              : prop.design_harada({}, 24, 1);
    const pa::QuickResult q =
        pa::calculate_method(key, halvane::geometry::default_propeller_spec(), {SPEED, RPM, load.power, RHO});
    EXPECT_NEAR(q.thrust, d.thrust, 1e-9 * d.thrust) << key << ", " << load.name;
    EXPECT_NEAR(q.power, d.power, 1e-9 * d.power) << key << ", " << load.name;
    return d;
}

// The default section's polar with its drag at Reynolds number `re`.
ref::Section default_section(double re) {
    const quorvel::SectionAirfoil s;
    const double scale = std::pow(std::max(re, 1.0) / s.re_ref, s.re_exp);
    ref::Section out;
    out.lift_slope = s.dcl_dalpha;
    out.zero_lift = s.zero_lift_deg * ref::PI / 180.0;
    out.cl_max = s.max_cl;
    out.cl_min = s.min_cl;
    out.cd_min = s.min_cd * scale;
    out.cl_at_cd_min = s.cl_at_min_cd;
    out.dcd_dcl2 = s.dcd_dcl2 * scale;
    return out;
}

using hv::default_eps;

// The designed blade (chord and blade angle linear between its stations,
// tip at its last station) at the dock's speed, rpm and density (the
// settings, not the design's condition), by blade-element momentum theory
// with Prandtl's tip loss on 400 cells. `own_reynolds`: the drag at each station's design
// Reynolds number (the polar of the vortex design); otherwise at Re 100000
// (that of the closed-form designs).
ref::Loads bem_of(const QuorvelResult& d, bool own_reynolds) {
    ref::Blade blade;
    blade.blades = halvane::geometry::default_propeller_spec().n_blades;
    blade.hub = d.r[0];
    blade.radius = d.r[d.r.size() - 1];
    const Eigen::VectorXd r = d.r, chord = d.chord, theta = d.theta, re = d.reynolds;
    blade.chord = [r, chord](double at) { return halvane::interp(at, r, chord); };
    blade.beta = [r, theta](double at) { return halvane::interp(at, r, theta); };
    blade.section = [r, re, own_reynolds](double at) {
        return default_section(own_reynolds ? halvane::interp(at, r, re) : 1e5);
    };
    return ref::bem_analysis(blade, SPEED, RPM * ref::PI / 30.0, RHO, 400);
}

using hv::lambda_of;

// Larrabee's displacement velocity ratio for power `power`: the positive root
// of Pc = J1 ζ + J2 ζ² of the reference integrals.
double larrabee_zeta(const QuorvelCondition& c, double power, double eps) {
    const ref::LarrabeeIntegrals in =
        ref::larrabee_integrals(c.n_blades, lambda_of(c), c.radius_in / c.radius, [&](double) { return eps; });
    const double pc = 2.0 * power / (c.rho * std::pow(c.uinf, 3) * ref::PI * c.radius * c.radius);
    return ref::larrabee_zeta_for_power(in, pc);
}

}  // namespace

// Each quick design's blade at its own point, by blade-element momentum
// theory on the polar the design took. The tolerance of 3 % covers the
// blade's 20 stations (chord and angle linear between them) and the
// different tip factor of the designs (Prandtl's on the tip's helix angle
// against the reference's local one): the Adkins & Liebeck blade, the
// reference's own theory, comes back within 0.6 % of its thrust and 0.8 % of
// its power at all three loadings.
TEST(PropellerQuickDesigns, DesignedBladesAtTheirPointByBladeElementMomentum) {
    for (const Loading& load : loadings()) {
        for (const std::string key : KEYS) {
            const QuorvelResult d = quick_design(key, load);
            const bool vortex = key == "harada";
            const ref::Loads l = bem_of(d, vortex);
            const hv::Case k{"propeller", "the dock's quick design \"" + key + "\"",
                             load.name + ", the designed blade at its point"};
            const std::string source = std::string("BEM with Prandtl's tip loss of the designed blade, same polar (") +
                                       (vortex ? "drag at each station's Reynolds number" : "drag at Re 100000") +
                                       ", 400 cells)";
            std::string thrust_miss, power_miss;
            if (key == "larrabee" && d.zeta > 1.0) {
                thrust_miss =
                    "Larrabee's light-loading relations past their range (ζ " + format_fixed(d.zeta, 2) +
                    ", the displacement velocity above the flight speed): Tc = I1 ζ − I2 ζ² of a wake carried at "
                    "the flight speed states 9.5 % (300 W) and 13.9 % (600 W) less thrust than the blade gives, "
                    "while the blade takes the design power within 0.4 %; the dock shows the "
                    "beyond-light-loading note beside the figures";
            } else if (vortex && load.power > 100.0) {
                thrust_miss = "two blades under heavy loading: the vortex design's wake, carried by its own induced "
                              "speed, and the reference's annuli with Prandtl's factor part (at 300 W the gap changes "
                              "sign with the blade count: −3.1 % at 2, +1.2 % at 4, +2.4 % at 8 blades on the vortex "
                              "design of 50 stations), growing with the loading (thrust −3.2 % at 300 W, −5.5 % and "
                              "power −4.1 % at 600 W)";
                if (load.power > 400.0) power_miss = thrust_miss;
            }
            VALIDATE_RELATIVE(k, "thrust [N]", d.thrust, hv::ref(l.thrust, source), 0.03, thrust_miss);
            VALIDATE_RELATIVE(k, "power [W]", d.power, hv::ref(l.power, source), 0.03, power_miss);
            VALIDATE_RELATIVE(k, "η", d.efficiency / 100.0, hv::ref(l.efficiency() * SPEED, source), 0.03,
                              key == "larrabee" ? thrust_miss : "");
        }
    }
}

// Larrabee's quick design carries Betz's optimum loading: the circulation
// Γ = 2π V² ζ / (B Ω) · F x² / (1 + x²), x = Ω r / V, with Prandtl's
// F = (2/π) arccos(exp(−(B/2)(1 − r/R) √(1 + λ²) / λ)) on the undisplaced
// helix and ζ from the reference's Larrabee integrals at the power its
// theory was asked (Larrabee 1979). Held at the stations nearest r/R 0.5, 0.75 and 0.9 to
// 0.2 % (the design integrates on 1000 points by the trapezoidal rule, the
// reference by Simpson's rule on 4000 cells; 0.1 % on ζ).
TEST(PropellerQuickDesigns, LarrabeeLoadingIsBetzsOptimum) {
    const double eps = default_eps();
    for (const Loading& load : loadings()) {
        const QuorvelResult d = quick_design("larrabee", load);
        const QuorvelCondition& c = d.condition;
        // On the dock propeller's hub the blade takes the design power with
        // its hub loss, its theory asked the more: ζ is the integrals' for
        // what the theory was asked.
        const double zeta = larrabee_zeta(c, d.theory ? d.theory->power : d.power, eps);
        const hv::Case k{"propeller", "the dock's quick design \"larrabee\"", load.name + ", Betz's optimum loading"};
        VALIDATE_RELATIVE(k, "ζ", d.zeta, hv::ref(zeta, "Larrabee's integrals J1, J2 (Simpson, 4000 cells)"), 1e-3);
        const double lambda = lambda_of(c), omega = c.omega(), blades = c.n_blades;
        for (const double at : {0.5, 0.75, 0.9}) {
            Eigen::Index i = 0;
            (d.r / c.radius - Eigen::VectorXd::Constant(d.r.size(), at)).cwiseAbs().minCoeff(&i);
            const double xi = d.r[i] / c.radius, x = omega * d.r[i] / c.uinf;
            const double f = 0.5 * blades * (1.0 - xi) * std::sqrt(1.0 + lambda * lambda) / lambda;
            const double big_f = 2.0 / ref::PI * std::acos(std::exp(-f));
            const double gamma = 2.0 * ref::PI * c.uinf * c.uinf * zeta / (blades * omega) * big_f * x * x / (1.0 + x * x);
            VALIDATE_RELATIVE(k, "Γ at r/R " + format_fixed(xi, 3) + " [m²/s]", d.gamma[i],
                              hv::ref(gamma, "Betz's optimum, Larrabee's closed form 2πV²ζ/(BΩ)·Fx²/(1+x²)"), 2e-3);
        }
    }
}

// Without drag and under light loading (3 W, Tc about 0.04) the Larrabee
// design turns its power into thrust at the ideal efficiency of the lossless
// helix, P = T (V + v'/2) (Betz; Larrabee 1979): η = 1/(1 + ζ/2), ζ of the
// reference integrals with ε = 0 at that power. Larrabee's relations differ
// from it by about (I2/I1) ζ²/2 (below 1e-5 here); held to 0.1 %.
TEST(PropellerQuickDesigns, LosslessLightlyLoadedLarrabeeAtTheIdealEfficiency) {
    QuorvelCondition c = dock_condition(3.0);
    quorvel::SectionAirfoil root;
    root.min_cd = 0.0;
    root.dcd_dcl2 = 0.0;
    quorvel::SectionAirfoil tip = root;
    tip.position = 1.0;
    const QuorvelProp prop(c, std::vector<quorvel::SectionAirfoil>{root, tip});
    const QuorvelResult d = prop.design_larrabee("power");
    const double zeta = larrabee_zeta(c, c.power, 0.0);
    const hv::Case k{"propeller", "the dock's quick design \"larrabee\"",
                     "default 10×5 propeller, 15 m/s, 7000 rpm, 3 W, no drag"};
    VALIDATE_RELATIVE(k, "η", d.efficiency / 100.0,
                      hv::ref(1.0 / (1.0 + zeta / 2.0),
                              "ideal η 1/(1+ζ/2) of the lossless helix, ζ from Larrabee's integrals with ε = 0"),
                      1e-3);
    VALIDATE_AT_MOST(k, "η, bound", d.efficiency / 100.0,
                     hv::ref(ref::actuator_disc_efficiency(d.thrust, c.uinf, c.radius, c.rho),
                             "actuator disc 2/(1+√(1+Tc))"));
}

// The three quick designs like for like: each blade analysed on one polar
// (drag at Re 100000, on which the closed-form designs size their blades) at
// the dock's speed and rpm. The power each takes is held to 3 % of the
// dock's design power (a wrong power, speed or rpm in the dock's condition
// or a chord or pitch slip would show here), and its thrust and η to 1 % of
// those of the Adkins & Liebeck optimum (Adkins & Liebeck 1994, the
// reference design on the same polar) at the power the blade takes: a
// minimum-induced-loss blade should lie within its 20 stations' 0.6 % of
// that optimum.
TEST(PropellerQuickDesigns, TheThreeDesignsOnOnePolar) {
    const double eps = default_eps();
    for (const Loading& load : loadings()) {
        for (const std::string key : KEYS) {
            const QuorvelResult d = quick_design(key, load);
            const QuorvelCondition& c = d.condition;
            const ref::Loads l = bem_of(d, false);
            const ref::AdkinsLiebeckDesign optimum = ref::adkins_liebeck(
                halvane::geometry::default_propeller_spec().n_blades, SPEED, RPM * ref::PI / 30.0,
                halvane::geometry::default_propeller_spec().radius_mm() * 1e-3, c.radius_in, l.power, RHO,
                [](double) { return quorvel::SectionAirfoil{}.cl; }, [&](double) { return eps; });
            const hv::Case k{"propeller", "the dock's quick design \"" + key + "\"",
                             load.name + ", the blade by BEM on the closed-form designs' polar"};
            const std::string bem = "BEM with Prandtl's tip loss, drag at Re 100000, 400 cells";
            std::string power_miss, optimum_miss;
            if (key == "harada" && load.power > 100.0) {
                power_miss = "the vortex design's power is matched in its own helical wake, which under heavy "
                             "loading finds less power for its blade than the reference's annuli with Prandtl's "
                             "factor (2.2 % more at 300 W, 4.3 % at 600 W on its own Reynolds-number polar, see the "
                             "blade at its point), and on this polar its drag is the one at Re 100000 (1.4 % and "
                             "1.7 % more power)";
            }
            // Above the optimum, not below: the reference analysis (Prandtl's
            // factor on each annulus's own inflow angle) is not the theory of
            // the Adkins & Liebeck optimum (the factor on the tip's displaced
            // helix angle), whose own quick blade it finds 0.5 % above its
            // stated thrust at 600 W.
            if (key == "larrabee" && load.power > 400.0) {
                optimum_miss = "above the optimum (the blade gives more than Adkins & Liebeck's optimum at its "
                               "power): under heavy loading the reference analysis, Prandtl's factor on each "
                               "annulus's inflow angle, is not the optimum's theory (the factor on the tip's "
                               "displaced helix), and finds the quick Adkins & Liebeck blade itself 0.5 % above its "
                               "stated thrust";
            }
            VALIDATE_RELATIVE(k, "power by BEM [W]", l.power, hv::ref(load.power, "the dock's design power"), 0.03,
                              power_miss);
            const std::string source = "Adkins & Liebeck optimum on the same polar at the power by " + bem;
            VALIDATE_RELATIVE(k, "thrust by BEM [N]", l.thrust, hv::ref(optimum.thrust, source), 0.01, optimum_miss);
            VALIDATE_RELATIVE(k, "η by BEM", l.efficiency() * SPEED,
                              hv::ref(optimum.thrust * SPEED / optimum.power, source), 0.01, optimum_miss);
        }
    }
}
