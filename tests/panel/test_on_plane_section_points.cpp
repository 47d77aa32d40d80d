// A mirror-symmetric airframe whose fuselage sections are outlines listed
// from a point on the plane of symmetry, between default sections whose
// points lie either side of it: at zero sideslip both panel methods give no
// side force and no rolling or yawing moment (zero by symmetry).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "panel/katz_panel.h"
#include "panel/panel_method.h"

namespace halvane::panel_method {
namespace {

Eigen::MatrixX2d points(std::initializer_list<std::pair<double, double>> xy) {
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(xy.size()), 2);
    Eigen::Index k = 0;
    for (const auto& [x, y] : xy) m.row(k++) << x, y;
    return m;
}

TEST(OnPlaneSectionPoints, NoSideForceRollOrYawWithoutSideslip) {
    // An octagon (exact decimal corners) from its top corner, on the plane.
    const Eigen::MatrixX2d octagon = points({{0.0, 0.04}, {-0.028, 0.028}, {-0.04, 0.0}, {-0.028, -0.028},
                                             {0.0, -0.04}, {0.028, -0.028}, {0.04, 0.0}, {0.028, 0.028}, {0.0, 0.04}});
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    std::vector<aircraft::FuselageSection> rows = aircraft::seed_fuselage_stations(spec);
    rows.front().outline = octagon;
    rows.back().outline = octagon;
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
    for (const double v : {kr.CY, kr.Cl, kr.Cn}) EXPECT_LT(std::fabs(v), 1e-5 * std::fabs(kr.CL)) << "Katz";
}

}  // namespace
}  // namespace halvane::panel_method
