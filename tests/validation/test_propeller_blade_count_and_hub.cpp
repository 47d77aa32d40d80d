// The propeller methods at two limits of the blade. Many narrow blades of one
// solidity, where Prandtl's tip factor tends to 1: the present-blade analyses
// against a blade-element momentum analysis with Prandtl's tip loss and the
// same section polars (validation/propeller_references.h), and Larrabee's
// design against the optimum propeller of infinitely many blades with its
// swirl. A hub shrinking to nothing, where the blade runs in to the axis: the
// dock's present-blade analyses against the same blade-element momentum
// analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "common/number_text.h"
#include "propeller/larrabee.h"
#include "propeller/moriya_propeller.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"
#include "propeller/section_model.h"
#include "validation/propeller_references.h"
#include "validation/propeller_blade_runs.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace ref = halvane::reference;
namespace geometry = halvane::geometry;
namespace pa = halvane::propeller_analysis;

namespace {

constexpr double PI = ref::PI;
constexpr double RPM = 5000.0;
constexpr double RHO = 1.225;
constexpr double DIAMETER = 0.254;

// The model propeller of the propeller-analysis cases (root at 15 % of the
// radius, chord 0.17 - 0.09 (r/R)^2 of the radius for two blades, geometric
// pitch 0.15 m, built-in section of 4 % camber) with `blades` blades of
// 2 / blades of its chord: the same solidity.
hv::ModelPropeller model(int blades, double root = 0.15) { return {blades, root, 2.0 / blades, 0.0}; }
geometry::PropellerSpec model_propeller(int blades, double root = 0.15) { return model(blades, root).spec(); }

// The reference: the model propeller's blade from its closed forms, any
// other as the stored propeller gives it.
ref::Loads bem(const hv::ModelPropeller& m, double speed, double rpm) {
    return halvane::validation::blade_bem(m, speed, rpm, RHO);
}
ref::Loads bem(const geometry::PropellerSpec& spec, double speed, double rpm) {
    return halvane::validation::blade_bem(spec, speed, rpm, RHO);
}

double speed_at(double j) { return j * RPM / 60.0 * DIAMETER; }

constexpr const char* BEM_SOURCE = "BEM with Prandtl's tip loss, same polars (400 cells)";

void check_loads(const hv::Case& k, double thrust, double power, double speed, const ref::Loads& reference) {
    VALIDATE_RELATIVE(k, "thrust [N]", thrust, hv::ref(reference.thrust, BEM_SOURCE), 0.05);
    VALIDATE_RELATIVE(k, "power [W]", power, hv::ref(reference.power, BEM_SOURCE), 0.05);
    VALIDATE_RELATIVE(k, "η", thrust * speed / power, hv::ref(reference.thrust * speed / reference.power, BEM_SOURCE),
                      0.03);
    VALIDATE_AT_MOST(k, "η, bound", thrust * speed / power,
                     hv::ref(ref::actuator_disc_efficiency(thrust, speed, DIAMETER / 2.0, RHO),
                             "actuator disc 2/(1+√(1+Tc))"));
}

// The optimum propeller of infinitely many blades and no drag, by the momentum
// of its annuli with their swirl (Glauert's optimum rotor, turned to
// propelling): the stream passes the disc at V (1 + a) and turns at a' Ω r;
// the element's force, normal to the relative wind, ties a'(1 − a') x² =
// a (1 + a), x = Ω r / V; thrust and power on ½ρV²πR² and ½ρV³πR² are
// ∫ 8 a (1 + a) ξ dξ and ∫ 8 a' (1 + a) x² ξ dξ, and each annulus takes the
// a that maximises its thrust less μ times its power. μ is found for the
// thrust coefficient tc by bisection; midpoint sums over `cells` annuli from
// the axis, golden-section search in each. Returns the efficiency T V / P.
double ideal_efficiency_with_swirl(double lambda, double tc, int cells = 2000) {
    const auto swirl = [](double a, double x) {
        return 0.5 * (1.0 - std::sqrt(std::max(1.0 - 4.0 * a * (1.0 + a) / (x * x), 0.0)));
    };
    const auto loads = [&](double mu) {
        double thrust = 0.0, power = 0.0;
        const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
        for (int k = 0; k < cells; ++k) {
            const double xi = (k + 0.5) / cells, x = xi / lambda;
            const auto gain = [&](double a) { return a * (1.0 + a) - mu * swirl(a, x) * (1.0 + a) * x * x; };
            double lo = 0.0, hi = std::min(2.0, 0.5 * (std::sqrt(1.0 + x * x) - 1.0) * (1.0 - 1e-9));
            for (int it = 0; it < 80; ++it) {
                const double c = hi - golden * (hi - lo), d = lo + golden * (hi - lo);
                if (gain(c) > gain(d)) {
                    hi = d;
                } else {
                    lo = c;
                }
            }
            const double a = 0.5 * (lo + hi), ap = swirl(a, x);
            thrust += 8.0 * a * (1.0 + a) * xi / cells;
            power += 8.0 * ap * (1.0 + a) * x * x * xi / cells;
        }
        return std::pair{thrust, power};
    };
    double lo = 0.3, hi = 1.0;  // μ: the thrust falls as it rises
    for (int it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        (loads(mid).first > tc ? lo : hi) = mid;
    }
    const auto [thrust, power] = loads(0.5 * (lo + hi));
    return thrust / power;
}

}  // namespace

// Four to 32 blades of the two-blade solidity: as the blades multiply, Prandtl's tip
// factor tends to 1 and the loads to those of the actuator disc with the
// blades' own sections. The vortex analysis takes any blade count; the dock's
// present-blade analyses take up to 12, the most a stored propeller has.
TEST(PropellerLimits, ManyBladesOfOneSolidity) {
    halvane::moriya::register_quick_engine();
    for (const int blades : {4, 8, 12, 16, 32}) {
        const geometry::PropellerSpec spec = model_propeller(blades);
        for (const double j : {0.3, 0.6}) {
            const double speed = speed_at(j);
            const ref::Loads reference = bem(model(blades), speed, RPM);
            const std::string name = "model propeller D 0.254 m, 5000 rpm, J " + halvane::format_fixed(j, 2) + ", " +
                                     std::to_string(blades) + " blades of 2/" + std::to_string(blades) +
                                     " of the chord";
            const halvane::quorvel::QuorvelResult vortex = halvane::validation::vortex_analysis(spec, speed, RPM);
            check_loads({"propeller", "vortex-method analysis (30 panels)", name}, vortex.thrust, vortex.power, speed,
                        reference);
            if (blades > 12) continue;
            const pa::Conditions settings{speed, RPM, 100.0, RHO};
            const pa::QuickResult moriya = pa::calculate_method("moriya", spec, settings);
            check_loads({"propeller", "Moriya lifting line (the dock's quick analysis)", name}, moriya.thrust,
                        moriya.power, speed, reference);
            const pa::QuickResult local = pa::calculate_method("local_circulation", spec, settings);
            check_loads({"propeller", "local circulation (the dock's quick analysis)", name}, local.thrust, local.power,
                        speed, reference);
        }
    }
}

// The default 10x5 propeller at 15 m/s and 7519 rpm (tip 100 m/s) on a hub
// shrinking from 15 mm to none: the blade runs in towards the axis, where it
// carries little, and both present-blade analyses follow the blade-element
// momentum analysis of the same blade. (Moriya's stations begin at 0.03 R
// whatever the blade; they once took the blade squeezed out to that radius,
// 7 % above the reference on no hub.)
TEST(PropellerLimits, AHubShrinkingToNothing) {
    halvane::moriya::register_quick_engine();
    const double speed = 15.0, rpm = 7519.0;
    for (const double hub_mm : {15.0, 2.5, 0.0}) {
        geometry::PropellerSpec spec;
        spec.hub_radius_mm = hub_mm;
        const ref::Loads reference = bem(spec, speed, rpm);
        const std::string name =
            "the default 10×5 propeller, 15 m/s, 7519 rpm, hub radius " + halvane::format_fixed(hub_mm, 1) + " mm";
        const pa::Conditions settings{speed, rpm, 100.0, RHO};
        for (const auto& [key, method] :
             {std::pair{"moriya", "Moriya lifting line (the dock's quick analysis)"},
              std::pair{"local_circulation", "local circulation (the dock's quick analysis)"}}) {
            const pa::QuickResult r = pa::calculate_method(key, spec, settings);
            check_loads({"propeller", method, name}, r.thrust, r.power, speed, reference);
        }
    }
}

// Larrabee's design for many blades and no drag at a light and a heavier
// loading: as Prandtl's tip factor tends to 1 it tends to the optimum
// propeller of infinitely many blades, whose efficiency lies below the actuator
// disc's by its swirl alone (0.01 % at λ 0.05, Tc 0.02; 1.7 % at λ 0.34,
// Tc 0.2). The light-loading theory leaves its loss a little high as the
// loading grows (0.27 % of the efficiency at Tc 0.2).
TEST(PropellerLimits, LarrabeeOnManyBladesMeetsTheIdealPropellerWithSwirl) {
    namespace lb = halvane::larrabee;
    const double radius = 1.6, speed = 7.0;
    for (const double lambda : {0.05, 0.1, 0.2, 0.34}) {
        for (const double tc : {0.02, 0.2}) {
            lb::DesignCondition c;
            c.n_blades = 512;
            c.diameter_m = 2.0 * radius;
            c.velocity_ms = speed;
            c.rpm = speed / (lambda * radius) / (2.0 * PI) * 60.0;
            c.r_start_m = 0.01 * radius;
            c.rho = RHO;
            c.thrust_n = tc * 0.5 * RHO * speed * speed * PI * radius * radius;
            const lb::ConstantAirfoil no_drag(0.0, 4.0);
            const lb::DesignResult d = lb::design(c, &no_drag);
            const hv::Case k{"propeller", "Larrabee (Larrabee design, 100 stations)",
                             "512 blades, no drag, λ " + halvane::format_fixed(lambda, 2) + ", Tc " +
                                 halvane::format_fixed(tc, 2) + ", root at 0.01 R"};
            const double ideal = ideal_efficiency_with_swirl(lambda, tc);
            const std::string source = "optimum propeller of infinitely many blades with swirl, annulus momentum";
            VALIDATE_RELATIVE(k, "η", d.efficiency, hv::ref(ideal, source), 0.005);
            VALIDATE_AT_MOST(k, "η, bound", d.efficiency, hv::ref(ideal, source));
        }
    }
}
