// The section data of the propeller analyses: the lift line between its
// limits, the built-in cambered section against thin-airfoil theory, and a
// blade's own section from its catalogue airfoils at each station's
// Reynolds number.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "propeller/actuator_disc.h"
#include "propeller/geometry.h"
#include "propeller/propeller_analysis.h"
#include "propeller/rotor_analysis.h"
#include "propeller/section_model.h"

namespace halvane::section_model {
namespace {

constexpr double PI = std::numbers::pi;

TEST(SectionModel, LiftLineBetweenItsLimitsAndTheDragPolar) {
    SectionPolar p;
    p.zero_lift = -0.05;
    p.cl_max = 1.2;
    p.cl_min = -0.5;
    p.cd_min = 0.01;
    p.cl_at_cd_min = 0.4;
    p.dcd_dcl2 = 0.02;
    EXPECT_NEAR(p.cl(0.05), 2 * PI * 0.1, 1e-15);
    EXPECT_EXACT(p.cl(0.5), 1.2);
    EXPECT_EXACT(p.cl(-0.5), -0.5);
    EXPECT_TRUE(p.linear(0.05));
    EXPECT_FALSE(p.linear(0.5));
    EXPECT_NEAR(p.cd(0.9), 0.01 + 0.02 * 0.25, 1e-15);
}

// The parabolic camber line 4 f x (1 - x): zero lift at -2 f (thin-airfoil
// theory, α0 = -(1/π) ∫ z'(θ) (cos θ - 1) dθ with z' = 4 f cos θ).
TEST(SectionModel, BuiltInSectionAndTheBladesCamber) {
    const SectionPolar s = builtin_section(0.04);
    EXPECT_NEAR(s.zero_lift, -0.08, 1e-15);
    EXPECT_NEAR(s.lift_slope, 2 * PI, 1e-15);
    geometry::PropellerSpec spec;  // camber 0.05 at the root to 0.022 at the tip
    const SectionAt at = blade_section(spec);
    EXPECT_NEAR(at(spec.blade_root_rr(), 5e4).zero_lift, -0.1, 1e-15);
    EXPECT_NEAR(at(1.0, 5e4).zero_lift, -0.044, 1e-15);
}

TEST(SectionModel, CatalogueAirfoilsAtEachStationsReynoldsNumber) {
    testing::ScopedCatalogue cat;
    const int64_t a = cat.add_airfoil("A", testing::naca4(2, 4, 12, 20));
    const int64_t b = cat.add_airfoil("B", testing::naca4(4, 4, 9, 20));
    cat.add_run(a, 5e4, testing::linear_polar(-6, 10, 0.1, -2.0, 0.016));
    cat.add_run(a, 2e5, testing::linear_polar(-6, 12, 0.1, -3.0, 0.010));
    cat.add_run(b, 1e5, testing::linear_polar(-6, 10, 0.1, -4.0, 0.012));
    geometry::PropellerSpec spec;
    spec.airfoil_id = a;
    // The propeller's airfoil everywhere, at the Reynolds number asked: half
    // way between its polars in ln Re, the lift limit of its polars.
    const SectionPolar mid = blade_section(spec)(0.5, 1e5);
    EXPECT_NEAR(mid.zero_lift * 180 / PI, -2.5, 1e-9);
    EXPECT_NEAR(mid.cd_min, 0.013, 1e-9);
    EXPECT_NEAR(mid.cl_max, 0.5 * (0.1 * (10.0 + 2.0) + 0.1 * (12.0 + 3.0)), 1e-9);
    // Stations of a table: linear in r/R between their airfoils.
    spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 30.0, int(a)}, {0.6, 18.0, 20.0, int(b)}, {1.0, 10.0, 12.0, 0}});
    const SectionAt table = blade_section(spec);
    EXPECT_NEAR(table(0.4, 5e4).zero_lift * 180 / PI, 0.5 * (-2.0 - 4.0), 1e-9);
    EXPECT_NEAR(table(0.9, 5e4).zero_lift * 180 / PI, -4.0, 1e-9);
    EXPECT_NEAR(table(0.1, 2e5).zero_lift * 180 / PI, -3.0, 1e-9);
}

// A stored polar whose drag falls below zero (an archive that says so) gave
// the blade elements their thrust for less power than momentum theory
// allows: the local circulation analysis of the default propeller at 15 m/s
// found an efficiency of 131 % (1.89 N for 21.7 W, where the actuator disc
// needs 30.2 W). Drag is held at zero at the least.
TEST(SectionModel, StoredDragBelowZeroIsHeldAtZero) {
    struct Case {
        const char* what;
        std::vector<testing::PolarRow> rows;
    };
    const std::vector<Case> cases = {
        {"every point below zero", {{0.0, 0.2, -0.01}, {2.0, 0.4, -0.012}, {4.0, 0.6, -0.015}}},
        {"the last point below zero", {{0.0, 0.2, 0.01}, {2.0, 0.4, 0.012}, {4.0, 0.6, -0.001}}},
    };
    for (const Case& c : cases) {
        testing::ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("A", testing::naca4(2, 4, 12, 20));
        cat.add_run(id, 1e5, c.rows);
        geometry::PropellerSpec spec;
        spec.airfoil_id = id;
        const SectionPolar p = blade_section(spec)(0.7, 1e5);
        EXPECT_GE(p.cd_min, 0.0) << c.what;
        EXPECT_GE(p.cd(p.cl_at_cd_min), 0.0) << c.what;
        const auto curve = rotor_analysis::foil_curve(spec, 7000.0 * PI / 30.0);
        ASSERT_TRUE(curve) << c.what;
        EXPECT_GE(curve->drag(Eigen::VectorXd::Constant(1, 0.7))[0], 0.0) << c.what;

        const double speed = 15.0, rho = 1.225, radius = spec.radius_mm() * geometry::MM;
        const propeller_analysis::Conditions at{speed, 7000.0, 300.0, rho};
        const auto r = propeller_analysis::calculate_method("local_circulation", spec, at);
        ASSERT_GT(r.thrust, 0.0) << c.what;
        EXPECT_GT(r.power, propeller::actuator_disc_power(r.thrust, speed, rho, PI * radius * radius)) << c.what;
        EXPECT_LT(r.efficiency, 100.0) << c.what;
    }
}

}  // namespace
}  // namespace halvane::section_model
