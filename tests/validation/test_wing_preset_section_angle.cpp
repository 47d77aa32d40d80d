// The span-loading lifting lines on the human-powered aircraft preset at their
// defaults, which fly the preset's sections at the sections' own zero-lift
// angle: the built-in section of camber f = 0.045, whose parabolic mean line
// has the thin-airfoil angle −2f = −5.157° (XFOIL on the section as built:
// −5.16 to −5.20° at Re 0.4 to 1.5 million). The preset's flight_alpha0_deg,
// −3°, is the whole wing's angle of the point-mass flight model; flown as the
// sections' angle it gave CL 0.48 at 3° where the sections give 0.70.
//
// Reference: Glauert's series of the same straight tapered wing (80 odd
// terms), written for the tests, with the section's thin-airfoil angle, the
// washout linear to the tip and the section slope 2π.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "validation/glauert_series.h"
#include "validation/validation.h"
#include "wing/lifting_line_airframe.h"
#include "wing/morphing_wing_ll.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/prandtl_lifting_line.h"

namespace hv = halvane::validation;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;

// Glauert's series of the airframe's single-taper wing at the root angle
// `alpha_deg`, every section at `zero_lift_deg`, slope 2π; its C_L.
double glauert_cl(const AircraftSpec& a, double alpha_deg, double zero_lift_deg) {
    const double s = 0.5 * a.span_m;
    const auto chord = [&](double y) { return a.root_chord_m + (a.tip_chord_m - a.root_chord_m) * y / s; };
    const auto alpha = [&](double y) { return (alpha_deg + a.twist_deg * y / s) * DEG; };
    const hv::GlauertSeries g = hv::glauert_series(s, chord, alpha, 2.0 * PI, zero_lift_deg * DEG, 80);
    const double area = s * (a.root_chord_m + a.tip_chord_m);
    return g.cl(a.span_m * a.span_m / area);
}

}  // namespace

TEST(WingPresetSectionAngle, HumanPoweredPresetLiftsFromItsSectionsZeroLiftAngle) {
    const AircraftSpec hpa = halvane::aircraft::human_powered_airframe();
    ASSERT_TRUE(hpa.planform_json.empty());  // one taper, as the reference has it
    ASSERT_EQ(hpa.wing_airfoil_id, 0);       // the built-in section
    const double sections = -2.0 * hpa.camber / DEG;
    const double reference = glauert_cl(hpa, 3.0, sections);
    const hv::Reference ref =
        hv::ref(reference, "Glauert series, 80 odd terms, sections at the thin-airfoil −2f = −5.157°, slope 2π");
    const std::string name = "human-powered aircraft preset (28.3 m, chords 1.3/0.58 m, washout 3°, built-in "
                             "section f = 0.045), root at 3°, the method's defaults";

    halvane::wing::PrandtlSettings p;
    p.alpha_deg = 3.0;
    VALIDATE_RELATIVE((hv::Case{"wing", "Prandtl lifting line", name}), "CL at 3°",
                      halvane::wing::analyze_prandtl(hpa, p).cl, ref, 0.01);

    halvane::wing::MulthoppSettings m;
    m.alpha_deg = 3.0;
    VALIDATE_RELATIVE((hv::Case{"wing", "Multhopp lifting line", name}), "CL at 3°",
                      halvane::wing::analyze_multhopp(hpa, m).cl, ref, 0.01);

    const halvane::wing::WingLoads run =
        halvane::wing::analyze_wing(halvane::wing::linear_run_geometry(hpa), 3.0, 12.0, 1.225, 101, 101, 303);
    VALIDATE_RELATIVE((hv::Case{"wing", "extended lifting line, linear run", name}), "CL at 3°", run.CL, ref, 0.02);
}
