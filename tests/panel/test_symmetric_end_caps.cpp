// A mirror-symmetric airframe whose fuselage ends in a concave section (a U)
// that no point sees whole: the end caps are body panels of both
// panel methods, and at zero sideslip the airframe has no side force and no
// rolling or yawing moment. Ears clipped one at a time from one side gave
// the U's caps unlike sides: SUSCAP CY 1.0e-5, Katz Cn 1.5e-5 at CL 0.64
// (2e-9 with mirror caps, as the default body's). An end outline listed from
// a point on the plane of symmetry was sampled with ring points on it, and
// the skin between it and the default rings leaned to one side (SUSCAP CY
// -6.7e-6 with octagon ends).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "panel/katz_panel.h"
#include "panel/panel_method.h"
#include "support/test_support.h"

namespace halvane::panel_method {
namespace {

using halvane::testing::xy_points;

struct EndSection {
    const char* name;
    Eigen::MatrixX2d outline;  // mirror-symmetric about X = 0
};

std::vector<EndSection> end_sections() {
    // At the body's 22 points half a step off the plane of symmetry, as the
    // default sections lie, so that the skin joins mirror points.
    // An outline listed from a point on the plane (the octagon from its top
    // corner, exact decimal corners) is sampled half a step off it as well.
    return {
        {"U", xy_points({{0.01, -0.035}, {0.05, -0.035}, {0.05, 0.035}, {0.03, 0.035}, {0.03, -0.015}, {-0.03, -0.015},
                      {-0.03, 0.035}, {-0.05, 0.035}, {-0.05, -0.035}})},
        {"octagon from a point on the plane",
         xy_points({{0.0, 0.04}, {-0.028, 0.028}, {-0.04, 0.0}, {-0.028, -0.028}, {0.0, -0.04}, {0.028, -0.028},
                 {0.04, 0.0}, {0.028, 0.028}, {0.0, 0.04}})},
    };
}

TEST(SymmetricEndCaps, NoSideForceRollOrYawWithoutSideslip) {
    for (const EndSection& end : end_sections()) {
        SCOPED_TRACE(end.name);
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        std::vector<aircraft::FuselageSection> rows = aircraft::seed_fuselage_stations(spec);
        rows.front().outline = end.outline;
        rows.back().outline = end.outline;
        spec.set_fuselage_stations(rows);
        const PartMeshMap parts = aircraft::build_aircraft(spec);

        PanelAnalysisSettings s;
        s.alpha_deg = 5.0;
        s.parts = PartSwitches{true, false, false, false};
        s.loft = PanelLoft{20, 8};
        const suscap::Result r = analyze(parts, spec, s).result;
        ASSERT_GT(std::fabs(r.CL), 0.1);
        for (const double v : {r.CY, r.cm[0], r.cm[2]}) EXPECT_LT(std::fabs(v), 1e-7 * std::fabs(r.CL)) << "SUSCAP";

        katz::KatzSettings k;
        k.alpha_deg = 5.0;
        k.include_tail = k.include_fin = false;
        k.loft = s.loft;
        const katz::KatzPanelResult kr = katz::analyze(parts, spec, k).result;
        ASSERT_GT(std::fabs(kr.CL), 0.1);
        for (const double v : {kr.CY, kr.Cl, kr.Cn}) EXPECT_LT(std::fabs(v), 1e-7 * std::fabs(kr.CL)) << "Katz";
    }
}

}  // namespace
}  // namespace halvane::panel_method
