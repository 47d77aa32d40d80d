// The zero-lift angle of the sections an airframe flies: the built-in
// section's thin-airfoil angle, a catalogue airfoil's stored polars or its
// outline's mean line, and never the whole wing's flight_alpha0_deg.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "aircraft/builtin_section.h"
#include "aircraft/section_zero_lift.h"
#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "propeller/geometry.h"
#include "support/floating_compare.h"

using namespace halvane;
using aircraft::AircraftSpec;
using aircraft::SectionZeroLiftSource;

namespace {

constexpr double DEG = 180.0 / std::numbers::pi;

// Thin-airfoil zero-lift angle of the NACA four-digit mean line of camber m at
// p, in degrees: -1/pi * integral over theta of dz/dx (cos theta - 1), by the
// midpoint rule on the analytic slope (the integrand is smooth on each side of
// x = p, which the rule straddles in one interval only).
double naca_mean_line_zero_lift_deg(double m, double p) {
    constexpr int N = 200000;
    double sum = 0.0;
    for (int i = 0; i < N; ++i) {
        const double theta = (i + 0.5) * std::numbers::pi / N;
        const double x = 0.5 * (1.0 - std::cos(theta));
        const double slope = x < p ? 2.0 * m / (p * p) * (p - x) : 2.0 * m / ((1.0 - p) * (1.0 - p)) * (p - x);
        sum += slope * (std::cos(theta) - 1.0);
    }
    return -sum * (std::numbers::pi / N) / std::numbers::pi * DEG;
}

}  // namespace

// Without a catalogue airfoil the sections are the built-in one, whose
// parabolic mean line 4 f x (1 - x) has the thin-airfoil angle -2 f; the
// wing's flight_alpha0_deg (set apart on purpose) plays no part.
TEST(SectionZeroLift, TheBuiltInSectionTakesItsThinAirfoilAngle) {
    for (const double camber : {0.0, 0.025, 0.035, 0.045, 0.055, -0.02}) {
        AircraftSpec a;
        a.camber = camber;
        a.flight_alpha0_deg = 4.0;
        const aircraft::SectionZeroLift z = aircraft::section_zero_lift(a);
        EXPECT_NEAR(z.deg, -2.0 * camber * DEG, 1e-12) << camber;
        EXPECT_EQ(z.source, SectionZeroLiftSource::builtin_section);
        EXPECT_EQ(z.airfoil_id, 0);
        EXPECT_EXACT(aircraft::sections_zero_lift_deg(a), z.deg);
        // The same angle integrated over the built-in section's own outline.
        const Eigen::MatrixX2d loop = geometry::airfoil_section(1.0, 120, a.thickness, camber);
        EXPECT_NEAR(aircraft::thin_airfoil_zero_lift_deg(loop), -2.0 * camber * DEG, 2e-3) << camber;
    }
    // The presets' sections (the human-powered aircraft's -5.16°, far from
    // its flight_alpha0_deg of -3°).
    EXPECT_NEAR(aircraft::sections_zero_lift_deg(aircraft::human_powered_airframe()), -5.1566, 1e-4);
    EXPECT_NEAR(aircraft::sections_zero_lift_deg(aircraft::tessaro_glider_airframe()), -4.0107, 1e-4);
    EXPECT_NEAR(aircraft::sections_zero_lift_deg(aircraft::hang_glider_airframe()), -6.3025, 1e-4);
    EXPECT_TRUE(std::isnan(aircraft::thin_airfoil_zero_lift_deg(Eigen::MatrixX2d(2, 2))));
}

// A catalogue airfoil: its stored polars' fit where it has any, else the
// mean line of its outline as the wing flies it (stretched to the airframe's
// camber with airfoil_scale), the root panel's own airfoil before the wing's.
TEST(SectionZeroLift, ACatalogueAirfoilTakesItsOwnAngle) {
    halvane::testing::ScopedCatalogue catalogue;
    const int64_t naca2412 = catalogue.add_airfoil("NACA 2412", halvane::testing::naca4(2, 4, 12, 120));
    const int64_t naca0012 = catalogue.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12, 120));
    airfoil_polar::clear_cache();
    // Anderson's thin-airfoil figure for NACA 2412 is -2.077°.
    const double thin = naca_mean_line_zero_lift_deg(0.02, 0.4);
    ASSERT_NEAR(thin, -2.077, 2e-3);

    AircraftSpec a;
    a.flight_alpha0_deg = 4.0;
    a.wing_airfoil_id = static_cast<int>(naca2412);
    aircraft::SectionZeroLift z = aircraft::section_zero_lift(a);
    EXPECT_EQ(z.source, SectionZeroLiftSource::outline);
    EXPECT_EQ(z.airfoil_id, naca2412);
    // The outline's mean line is the mean of the surfaces at each x, not the
    // drawn camber line about which NACA lays the thickness normal to it
    // (-2.050° on 4,000 points a side), and its nose is read between 120
    // stored points a side (-2.00 to -2.01 by hand): within 0.08° of the
    // camber line's angle, where the wing's flight_alpha0_deg is 4°.
    EXPECT_NEAR(z.deg, thin, 0.08);

    // Stretched to 4 % camber: the mean line and its angle twice as large.
    a.airfoil_scale = true;
    a.camber = 0.04;
    EXPECT_NEAR(aircraft::sections_zero_lift_deg(a), 2.0 * thin, 0.16);
    a.airfoil_scale = false;

    // The root panel's own airfoil comes first: the symmetric section.
    AircraftSpec b = a;
    b.set_planform_sections({{0.0, 1.3, static_cast<int>(naca0012)}, {1.0, 0.5, 0}});
    EXPECT_NEAR(aircraft::sections_zero_lift_deg(b), 0.0, 1e-6);

    // Stored polars: the angle of their fit.
    catalogue.add_run(naca2412, 400000, halvane::testing::linear_polar(-6.0, 8.0, 0.1, -2.3));
    airfoil_polar::clear_cache();
    airfoil_source::clear_airfoil_caches(naca2412);
    z = aircraft::section_zero_lift(a);
    EXPECT_EQ(z.source, SectionZeroLiftSource::stored_polars);
    EXPECT_NEAR(z.deg, -2.3, 1e-9);
    // ... which are not those of a section stretched to another camber.
    a.airfoil_scale = true;
    EXPECT_EQ(aircraft::section_zero_lift(a).source, SectionZeroLiftSource::outline);

    // An airfoil the catalogue does not hold: the built-in section.
    AircraftSpec c;
    c.wing_airfoil_id = 987654;
    z = aircraft::section_zero_lift(c);
    EXPECT_EQ(z.source, SectionZeroLiftSource::builtin_section);
    EXPECT_NEAR(z.deg, aircraft::builtin_section_zero_lift_deg(c.camber), 1e-12);
}
