// A pod-and-boom glider is its own mirror image across its plane of
// symmetry whatever its boom: at zero sideslip both panel methods give it no
// side force and no rolling or yawing moment. A square boom's ring sampled
// from the corner (r, r) was not its own mirror image (SUSCAP CY 6.6e-6,
// Katz 2.2e-5 with the tails at CL 0.69); the pod's twisted last panels, cut
// into triangles along diagonals that were no mirror images of each other,
// trimmed the boom's two sides unlike (8e-5); and a boom lofted again at an
// odd count round for a fine loft (47 points at 34 along the chord) was a
// circle from +X, lopsided too (SUSCAP CY 1.5e-5, Cn -1.1e-5).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "panel/katz_panel.h"
#include "panel/panel_method.h"

namespace halvane::panel_method {
namespace {

TEST(SymmetricBooms, NoSideForceRollOrYawWithoutSideslip) {
    struct Case {
        const char* name;
        const char* boom_shape;
        int chord_points;  // 32: 44 points round the lofted boom, 34: 47, made even
    };
    const std::vector<Case> cases{{"square boom", "square", 32}, {"round boom, an odd count round", "round", 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        spec.boom_shape = c.boom_shape;
        const PartMeshMap parts = aircraft::build_aircraft(spec);

        PanelAnalysisSettings s;
        s.alpha_deg = 5.0;
        s.parts = PartSwitches{true, true, false, false};
        s.loft = PanelLoft{c.chord_points, 8};
        const suscap::Result r = analyze(parts, spec, s).result;
        ASSERT_GT(std::fabs(r.CL), 0.1);
        for (const double v : {r.CY, r.cm[0], r.cm[2]}) EXPECT_LT(std::fabs(v), 1e-7 * std::fabs(r.CL)) << "SUSCAP";

        katz::KatzSettings k;
        k.alpha_deg = 5.0;
        k.include_fin = false;
        k.loft = s.loft;
        const katz::KatzPanelResult kr = katz::analyze(parts, spec, k).result;
        ASSERT_GT(std::fabs(kr.CL), 0.1);
        for (const double v : {kr.CY, kr.Cl, kr.Cn}) EXPECT_LT(std::fabs(v), 1e-7 * std::fabs(kr.CL)) << "Katz";
    }
}

}  // namespace
}  // namespace halvane::panel_method
