// The speed-to-fly record in still air against the closed forms of the
// parabolic polar C_D = C_D0 + k·C_L² with k = 1/(πAe):
//   C_L* = √(C_D0·πAe), (L/D)max = ½·√(πAe/C_D0), V* = √(2W/(ρS·C_L*)),
//   range h·(L/D)max and flight time h / (V*·C_D*/C_L*);
// and with C_L bounded below C_L*, the glide at the bound, C_L/(C_D0 + k·C_L²).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "common/number_text.h"
#include "optimisation/vizizi_glide.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace vizizi = halvane::vizizi;

namespace {

constexpr double PI = std::numbers::pi;

struct Glider {
    std::string what;
    double aspect_ratio, oswald, cd0, weight, rho, area;
};

}  // namespace

TEST(BestGlideClosedForm, StillAirSpeedToFly) {
    // A weight in N with ρ in kg/m³ gives the speed in m/s, as kgf with kgf·s²/m⁴ does.
    const Glider gliders[] = {
        {"open-class sailplane, A 16, e 0.9, C_D0 0.0078, 350 kgf, ρ 0.125 kgf·s²/m⁴, 14.1 m²", 16.0, 0.9, 0.0078,
         350.0, 0.125, 14.1},
        {"hand-launch model, A 8, e 0.85, C_D0 0.02, 2.5 N, ρ 1.225 kg/m³, 0.125 m²", 8.0, 0.85, 0.02, 2.5, 1.225,
         0.125},
        {"human-powered wing, A 38, e 0.95, C_D0 0.012, 95 kgf in N, ρ 1.225 kg/m³, 26 m²", 38.0, 0.95, 0.012,
         95.0 * 9.80665, 1.225, 26.0},
    };
    const double h0 = 250.0;
    for (const Glider& g : gliders) {
        const double pae = PI * g.aspect_ratio * g.oswald;
        const vizizi::Aircraft a{g.weight, g.rho, g.area, g.cd0, 1.0 / pae};
        const vizizi::AnalyticGlide r = vizizi::analytic_range(h0, 0.0, 0.0, 0.05, 1.6, a);
        const double cl = std::sqrt(g.cd0 * pae), ld = 0.5 * std::sqrt(pae / g.cd0);
        const double v = std::sqrt(2.0 * g.weight / (g.rho * g.area * cl));
        const hv::Case row{"glide", "Speed-to-fly reference", g.what + ", still air from 250 m"};
        VALIDATE_RELATIVE(row, "best C_L", r.C_L, hv::ref(cl, "closed form √(C_D0·πAe)"), 1e-6);
        VALIDATE_RELATIVE(row, "glide ratio", r.glide_ratio, hv::ref(ld, "closed form (L/D)max = ½√(πAe/C_D0)"), 1e-9);
        VALIDATE_RELATIVE(row, "airspeed [m/s]", r.V, hv::ref(v, "closed form √(2W/(ρS·C_L*))"), 1e-6);
        VALIDATE_RELATIVE(row, "range [m]", r.range, hv::ref(h0 * ld, "closed form h·(L/D)max"), 1e-9);
        VALIDATE_RELATIVE(row, "flight time [s]", r.duration, hv::ref(h0 * ld / v, "h over the sink V*/(L/D)max"), 1e-6);
    }
}

TEST(BestGlideClosedForm, LiftBoundBelowTheBestGlide) {
    // C_L limited below C_L*: the ratio C_L/(C_D0 + k C_L²) rises up to C_L*,
    // so the best glide left is at the bound.
    const vizizi::Aircraft a{};
    for (double cl_max : {0.2, 0.45}) {
        const vizizi::AnalyticGlide r = vizizi::analytic_range(10.0, 0.0, 0.0, vizizi::CL_MIN, cl_max, a);
        const hv::Case row{"glide", "Speed-to-fly reference",
                           "reference glider, still air, C_L ≤ " + halvane::format_g(cl_max, 3)};
        VALIDATE_RELATIVE(row, "glide ratio", r.glide_ratio,
                          hv::ref(cl_max / (a.cd0 + a.k * cl_max * cl_max), "the polar at the bound, C_L/(C_D0 + k·C_L²)"),
                          1e-8);
    }
}
