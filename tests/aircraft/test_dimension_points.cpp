// Wing points of the dimension editors, against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/dimension_points.h"

namespace halvane::aircraft {
namespace {

AircraftSpec conventional() {
    AircraftSpec spec = glider_airframe();
    spec.span_m = 13.4;
    spec.sweep_deg = 2.0;
    spec.wing_z_m = -0.3;
    spec.fuselage_radius_m = 0.4;
    spec.planform_json.clear();
    spec.root_chord_m = 0.9;
    spec.tip_chord_m = 0.55;
    spec.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
    return spec;
}

TEST(DimensionPoints, PlanOutlineRunsAlongTheSweptQuarterChord) {
    const AircraftSpec spec = conventional();
    const auto [leading, trailing] = wing_points(spec, 1.0);
    EXPECT_NEAR(leading.x(), 6.7, 1e-12);
    EXPECT_NEAR(leading.y(), 0.22, 1e-12);
    EXPECT_NEAR(leading.z(), -0.3 + 6.7 * std::tan(2.0 * M_PI / 180.0) - 0.1375, 1e-12);
    EXPECT_NEAR(leading.z(), -0.20353, 1e-5);
    EXPECT_NEAR(trailing.z(), 0.34647, 1e-5);
    EXPECT_EXACT(trailing.x(), leading.x());

    const auto [left_leading, left_trailing] = wing_points(spec, -1.0);
    EXPECT_EXACT(left_leading, Eigen::Vector3d(-leading.x(), leading.y(), leading.z()));
    EXPECT_EXACT(left_trailing.z(), trailing.z());
    const auto [root, root_te] = wing_points(spec, 0.0);
    EXPECT_EXACT(root.x(), 0.0);
    EXPECT_NEAR(root_te.z() - root.z(), 0.9, 1e-12);

    AircraftSpec forward = spec;
    forward.sweep_deg = -5.0;
    EXPECT_LT(wing_points(forward, 1.0).first.z(), leading.z());
}

TEST(DimensionPoints, HangGliderOutlineFollowsTheSailLeadingEdge) {
    AircraftSpec spec = conventional();
    spec.model_style = "hang_glider";
    spec.span_m = 10.0;
    spec.sweep_deg = 30.0;
    const auto [leading, trailing] = wing_points(spec, 1.0);
    // The quarter-chord line swept by 30°, the tip's leading edge a quarter
    // of the chord lost (0.9 m to 0.55 m) behind it.
    EXPECT_NEAR(leading.z(), -2.2 + 5.0 * std::tan(M_PI / 6.0) + (0.9 - 0.55) / 4.0, 1e-12);
    EXPECT_NEAR(leading.z(), 0.77425, 1e-5);
    EXPECT_NEAR(leading.y(), 0.055, 1e-12);
    EXPECT_NEAR(trailing.z() - leading.z(), spec.chord_at(1.0), 1e-12);
    EXPECT_EXACT(wing_points(spec, -1.0).first.z(), leading.z());
}

TEST(DimensionPoints, FrontPointRisesWithBothDihedralStages) {
    AircraftSpec spec = conventional();
    spec.dihedral_deg = 3.0;
    spec.dihedral_outer_deg = 10.0;
    spec.dihedral_break = 0.55;
    const Eigen::Vector3d tip = wing_front(spec, 1.0);
    const double rise = 3.685 * std::tan(3.0 * M_PI / 180.0) + (6.7 - 3.685) * std::tan(10.0 * M_PI / 180.0);
    EXPECT_NEAR(rise, 0.72475, 1e-5);
    EXPECT_NEAR(tip.y(), 0.22 + rise, 1e-12);
    EXPECT_EXACT(tip.x(), 6.7);
    EXPECT_EXACT(tip.z(), -0.3);
    EXPECT_EXACT(wing_front(spec, -1.0).y(), tip.y());
    EXPECT_NEAR(wing_front(spec, 0.0).y(), 0.22, 1e-12);
}

// A wing raised on its seat by wing_y_offset_m on a spine shifted by
// (0.03, 0.1) m: the loft's root sits at x 0.03 m, y 0.55 R + 0.1 + 0.12 =
// 0.44 m, and the plan and front points hang on it.
TEST(DimensionPoints, PointsFollowTheLoftsRoot) {
    AircraftSpec spec = conventional();
    spec.wing_y_offset_m = 0.12;
    spec.set_fuselage_spine_stations({{0.0, 0.03, 0.1}, {1.0, 0.03, 0.1}});
    spec.dihedral_deg = 3.0;
    spec.dihedral_outer_deg = 3.0;
    const double rise = 6.7 * std::tan(3.0 * M_PI / 180.0);
    const Eigen::Vector3d root = wing_front(spec, 0.0);
    EXPECT_NEAR(root.x(), 0.03, 1e-12);
    EXPECT_NEAR(root.y(), 0.44, 1e-12);
    EXPECT_NEAR(wing_front(spec, 1.0).y(), 0.44 + rise, 1e-12);
    EXPECT_NEAR(wing_front(spec, -1.0).x(), 0.03 - 6.7, 1e-12);
    const auto [leading, trailing] = wing_points(spec, 1.0);
    EXPECT_NEAR(leading.x(), 6.73, 1e-12);
    EXPECT_NEAR(leading.y(), 0.44, 1e-12);
    EXPECT_NEAR(trailing.y(), 0.44, 1e-12);
    EXPECT_NEAR(wing_points(spec, 0.0).first.y(), 0.44, 1e-12);
    EXPECT_NEAR((root - wing_station_point(spec, 0.0).point).norm(), 0.0, 1e-12);
}

}  // namespace
}  // namespace halvane::aircraft
