// The Prandtl lifting line's own rules: clamped counts, the section data
// taken from the catalogue at each station's Reynolds number and blended
// across the joints, the descriptions, the tips and the zero-lift wing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/numeric.h"
#include "aircraft/builtin_section.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::ScopedCatalogue;
using halvane::testing::tapered_wing;
using std::numbers::pi;

TEST(Prandtl, CountsAreClampedAndTheTipsCarryNothing) {
    const aircraft::AircraftSpec wing = tapered_wing(10.0, 1.0, 0.5);
    PrandtlSettings s;
    s.term_count = 1;
    s.samples = 10;
    PrandtlResult r = analyze_prandtl(wing, s);
    EXPECT_EQ(r.term_count, 2);
    EXPECT_EQ(r.y.size(), 81);
    s.term_count = 1000;
    s.samples = 361;
    r = analyze_prandtl(wing, s);
    EXPECT_EQ(r.term_count, 127);
    ASSERT_EQ(r.harmonic_n.size(), 127u);
    EXPECT_EQ(r.harmonic_n.back(), 253);
    EXPECT_NEAR(r.y[180], 0.0, 1e-12);
    EXPECT_TRUE(r.eta.isApprox(r.eta.reverse()));
    EXPECT_NEAR(r.circulation[0], 0.0, 1e-12);
    EXPECT_NEAR(r.lift_per_length[360], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.induced_angle_deg[0], r.induced_angle_deg[1]);
    // Stations without catalogue data use the fallbacks: when none is given,
    // the zero-lift angle of the section flown, the built-in one's -2f, not
    // the wing's flight_alpha0_deg (0 here).
    EXPECT_NEAR(r.zero_lift_deg[7], aircraft::builtin_section_zero_lift_deg(wing.camber), 1e-12);
    EXPECT_NEAR(r.zero_lift_deg[7], -2.8647889756541165, 1e-12);
    EXPECT_DOUBLE_EQ(r.lift_slope_per_rad[7], 2.0 * pi);
    EXPECT_EQ(r.airfoil_summary, "内蔵翼型 (既定値)");
    EXPECT_EQ(r.segment_count, 1);

    s.fallback_lift_slope = -1.0;
    EXPECT_DOUBLE_EQ(analyze_prandtl(wing, s).lift_slope_per_rad[3], 0.1);
}

TEST(Prandtl, UntwistedWingAtItsZeroLiftAngleCarriesNothing) {
    aircraft::AircraftSpec wing = tapered_wing(10.0, 1.0, 0.5);
    PrandtlSettings s;
    s.alpha_deg = -2.0;
    s.fallback_zero_lift_deg = -2.0;
    const PrandtlResult r = analyze_prandtl(wing, s);
    EXPECT_EXACT(r.cl, 0.0);
    EXPECT_EXACT(r.cdi, 0.0);
    EXPECT_EXACT(r.efficiency, 1.0);
    EXPECT_TRUE(std::isinf(r.lift_to_induced_drag));
}

TEST(Prandtl, SectionDataComeFromTheCatalogueAndBlendAcrossJoints) {
    ScopedCatalogue catalogue;
    // Airfoil A has polars (slope 0.1 per degree, zero lift at -2 degrees);
    // airfoil B has none.
    const int64_t a = catalogue.add_airfoil("NACA 2412", halvane::testing::naca4(2, 4, 12));
    const int64_t b = catalogue.add_airfoil("bare", halvane::testing::naca4(0, 0, 12));
    for (double re : {2e5, 5e5, 1e6}) catalogue.add_run(a, re, halvane::testing::linear_polar(-4.0, 8.0));

    aircraft::AircraftSpec wing = tapered_wing(10.0, 1.0, 0.5);
    wing.set_planform_sections({{0.0, 1.0, static_cast<int>(a)}, {0.5, 0.75, static_cast<int>(b)}, {1.0, 0.5, 0}});
    wing.airfoil_blend_m = 0.5;  // 0.1 of the semispan

    const StationAirfoils root = section_airfoil_ids(wing, 0.2);
    EXPECT_EQ(root.inner, a);
    EXPECT_EQ(root.outer, a);
    const StationAirfoils blend = section_airfoil_ids(wing, 0.55);
    EXPECT_EQ(blend.inner, a);
    EXPECT_EQ(blend.outer, b);
    EXPECT_NEAR(blend.weight, 0.5, 1e-12);
    EXPECT_EQ(section_airfoil_ids(wing, 0.7).inner, b);

    Eigen::VectorXd ratios(3);
    ratios << 0.2, 0.55, 0.8;
    const SectionProperties p = section_properties(wing, ratios, 12.0, 1.5e-5, 6.0, -1.0);
    EXPECT_NEAR(p.lift_slope[0], 0.1 * 180.0 / pi, 1e-6);
    EXPECT_NEAR(p.zero_lift_deg[0], -2.0, 1e-6);
    EXPECT_NEAR(p.lift_slope[1], 0.5 * (0.1 * 180.0 / pi + 6.0), 1e-6);
    EXPECT_DOUBLE_EQ(p.lift_slope[2], 6.0);
    EXPECT_DOUBLE_EQ(p.reynolds[0], 12.0 * wing.chord_at(0.2) / 1.5e-5);
    EXPECT_EQ(p.descriptions[0], "NACA 2412 (XFOIL)");
    EXPECT_EQ(p.descriptions[1], "NACA 2412→bare 混合 (一部既定値)");
    EXPECT_EQ(p.descriptions[2], "bare (既定値)");

    const PrandtlResult r = analyze_prandtl(wing);
    EXPECT_EQ(r.segment_count, 2);
    // The outermost segment's description comes first.
    EXPECT_EQ(r.airfoil_summary.rfind("bare (既定値) / ", 0), 0u) << r.airfoil_summary;
}
