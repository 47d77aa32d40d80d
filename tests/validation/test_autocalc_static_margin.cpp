// The neutral point of the automatic search's designs against the textbook
// stick-fixed neutral point (Etkin & Reid, Dynamics of Flight, §2.3):
//
//   h_n = h_ac + V̄'_H (a_t/a)(1 − dε/dα),   a = a_w (1 + (a_t/a_w)(S_t/S)(1 − dε/dα)),
//
// with V̄'_H = S_t l'_t/(S c̄) on the tail arm l'_t from the wing's aerodynamic
// centre, a_w the wing's lift slope from Glauert's series solution of
// Prandtl's lifting line for the rectangular wing on a section of lift slope
// a0 = 0.1/deg, a_t the tail's stated slope 5.5/(1 + 5.5/(πA_t)) and the
// stated downwash dε/dα = 2a_w/(πA). The c.g. is where the glider preset puts
// it for every design, 0.3 m behind the wing's aerodynamic centre, so the
// margin h_n − h_cg falls through zero as the chord widens.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "optimisation/autocalc_search.h"
#include "optimisation/multi_re_polar.h"
#include "validation/glauert_series.h"
#include "validation/autocalc_stated_section.h"
#include "validation/validation.h"

using namespace halvane;
using namespace halvane::autocalc;
using halvane::validation::Case;
using halvane::validation::ref;
using namespace halvane::validation::stated_section;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double D2R = PI / 180.0;

Genome rectangular(double chord) {
    return Genome{{AIRFOIL, AIRFOIL, AIRFOIL, AIRFOIL}, std::vector<double>(5, chord), 6.0, 1.0, 0.0, 0.0, 0.5};
}

// Lift slope per radian of the rectangular wing of span b and chord c (the
// washout shifts the lift, not its slope).
double glauert_slope(double span, double chord) {
    const double s = 0.5 * span;
    const auto series = [&](double alpha) {
        return validation::glauert_series(
            s, [chord](double) { return chord; }, [alpha](double) { return alpha; }, SLOPE_PER_DEG / D2R,
            ALPHA0_DEG * D2R);
    };
    const double aspect = span / chord;
    return series(1.0).cl(aspect) - series(0.0).cl(aspect);
}

}  // namespace

TEST(AutocalcStaticMargin, NeutralPointAgainstTheTextbook) {
    const PolarLibrary library = stated_library();
    SearchSpec spec;
    spec.strips = 40;
    for (const double chord : {0.6, 0.9, 1.2, 1.3, 1.45, 1.6}) {
        SCOPED_TRACE(chord);
        const Genome genome = rectangular(chord);
        const aircraft::AircraftSpec airframe = build_airframe(spec, genome);
        const auto cases = section_cases_from_library(spec, airframe, library);
        LightFlightSpec light;
        light.mass_kg = spec.total_mass_kg();
        const flight::ZephrimParams p = design_params(spec, genome, airframe, light.engine_spec());
        const StaticStability s = static_stability(spec, p, airframe, cases);

        const double area = p.warea(), tail_area = p.tarea(), cbar = p.wchord;
        const double a_w = glauert_slope(spec.span_m, chord);
        const double a_t = 5.5 / (1.0 + 5.5 / (PI * p.taspect()));
        const double downwash = 2.0 * a_w / (PI * p.waspect());
        const double a = a_w * (1.0 + (a_t / a_w) * (tail_area / area) * (1.0 - downwash));
        const double arm = -p.ltdash();  // tail behind the wing's aerodynamic centre
        const double volume = tail_area * arm / (area * cbar);
        const double h_n = p.hnw + volume * (a_t / a) * (1.0 - downwash);
        const double h_cg = p.lhg / cbar;

        const Case c{"glide", "Automatic calculation: static stability of a design",
                     "rectangular " + format_g(spec.span_m, 3) + " × " + format_g(chord, 3) +
                         " m, preset c.g. 0.3 m behind the wing's a.c."};
        const char* const source = "Etkin & Reid §2.3 stick-fixed neutral point, Glauert lifting-line wing slope";
        // The c.g. is exact by construction; the margin carries the whole
        // error of the neutral point.
        EXPECT_NEAR(s.cg, h_cg, 1e-12);
        VALIDATE_ABSOLUTE(c, "static margin h_n − h_cg [mean chords]", s.margin(), ref(h_n - h_cg, source), 0.005);
    }
}
