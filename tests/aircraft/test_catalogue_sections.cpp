// Blades and wings take their sections from the airfoil catalogue when they
// name a catalogue airfoil, and keep the built-in section otherwise.
#include <gtest/gtest.h>

#include "aircraft/aircraft_geometry.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "propeller/geometry.h"

using namespace halvane;
using halvane::testing::ScopedCatalogue;

TEST(CatalogueSections, BladesAndWingsUseTheCatalogueAirfoil) {
    ScopedCatalogue cat;
    const Eigen::MatrixX2d naca4412 = halvane::testing::naca4(4, 4, 12, 40);
    const int64_t id = cat.add_airfoil("NACA 4412", naca4412);

    // The catalogue section has the stations of the built-in one.
    const geometry::SectionLoop built_in = geometry::airfoil_section(0.05, 18, 0.12, 0.04);
    const geometry::SectionLoop own = geometry::section_for(geometry::AirfoilRef(static_cast<int>(id), false), 0.05, 18);
    EXPECT_TRUE(own.col(0).isApprox(built_in.col(0), 1e-15));
    EXPECT_TRUE(own.isApprox(airfoil_source::section_from_points(naca4412, 0.05, 18), 1e-15));
    // With the scale flag the section takes the requested thickness and camber.
    const geometry::SectionLoop scaled =
        geometry::section_for(geometry::AirfoilRef(static_cast<int>(id), true), 0.05, 18, 0.09, 0.02);
    EXPECT_TRUE(scaled.isApprox(*airfoil_source::section(id, 0.05, 18, 0.09, 0.02), 1e-15));

    geometry::PropellerSpec prop;
    prop.airfoil_id = static_cast<int>(id);
    prop.airfoil_scale = false;
    EXPECT_TRUE(geometry::blade_section_at(prop)(0.5, 0.05, 18, 0.12, 0.04).isApprox(own, 1e-15));

    aircraft::AircraftSpec plane;
    const auto plain = aircraft::build_wing(plane);
    plane.wing_airfoil_id = static_cast<int>(id);
    EXPECT_TRUE(aircraft::wing_section_at(plane)(0.3, 1.0, 16, 0.12, 0.02)
                    .isApprox(airfoil_source::section_from_points(naca4412, 1.0, 16), 1e-15));
    const auto cambered = aircraft::build_wing(plane);
    ASSERT_EQ(cambered.vertices.rows(), plain.vertices.rows());
    EXPECT_FALSE(cambered.vertices.isApprox(plain.vertices));

    // An airfoil the catalogue does not hold keeps the built-in section.
    plane.wing_airfoil_id = static_cast<int>(id) + 1;
    EXPECT_TRUE(aircraft::build_wing(plane).vertices.isApprox(plain.vertices));
}
