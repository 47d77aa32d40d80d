#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "structure/ui/wood_spar_view.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"
#include "support/ui/scripted_prompts.h"

using namespace halvane;
using namespace halvane::structure;

// The spar's height runs linearly between the panel's stations. A planform
// whose chord narrows faster inboard of a break than outboard of it lies
// below that line at the break: a spar drawn straight past the break is
// taller there than the wing's section, and its flanges, sized for that
// height, are over their allowable in the wing (σ = M·y/I of the same
// flanges at the wing's own height, 18 % over at 18 stations). Each break is
// a station, the count asked for kept while the breaks fall on different
// stations, and then the spar fits the wing everywhere: at 64 points of every
// panel its height is at most the section's depth less the margin,
// t/c · c(η) − margin, with c(η) the planform's own chord.
TEST(WoodSparPanelStations, PlanformBreaksAreStationsAndTheSparFitsInsideTheWing) {
    struct Case {
        const char* name;
        std::vector<aircraft::PlanformStation> planform;
        int stations;
        std::size_t rows;  // stations of the table
    };
    const std::vector<Case> cases = {
        {"one break at a tenth, 18 stations", {{0.0, 1.2, 0}, {0.1, 0.7, 0}, {1.0, 0.45, 0}}, 18, 18},
        {"one break at a tenth, 5 stations", {{0.0, 1.2, 0}, {0.1, 0.7, 0}, {1.0, 0.45, 0}}, 5, 5},
        {"two breaks nearest one station", {{0.0, 1.3, 0}, {0.1, 0.8, 0}, {0.12, 0.72, 0}, {1.0, 0.45, 0}}, 18, 19},
    };
    for (const Case& c : cases) {
        WoodSparPanel w;
        halvane::testing::ScriptedPrompts prompts;
        w.prompts = &prompts;
        aircraft::AircraftSpec spec;
        spec.span_m = 17.0;
        spec.thickness = 0.15;
        spec.flight_launch_speed_mps = 12.0;  // VC 17.4 m/s, VD 22.2 m/s: past VA on this smaller wing
        spec.set_planform_sections(c.planform);
        w.set_target(std::make_shared<wing::AirframeTarget>(spec));
        w.stations->setValue(c.stations);
        const SparInputs in = w.settings();
        EXPECT_EQ(in.stations.size(), c.rows) << c.name;
        const double half = 8500.0;  // mm
        EXPECT_NEAR(in.stations.front().first, 0.0, 1e-9) << c.name;
        EXPECT_NEAR(in.stations.back().first, half, 1e-9) << c.name;
        for (std::size_t k = 1; k + 1 < c.planform.size(); ++k) {
            const double at = c.planform[k].s * half;
            const auto hit = std::find_if(in.stations.begin(), in.stations.end(),
                                          [&](const auto& st) { return std::fabs(st.first - at) < 1e-6; });
            if (hit == in.stations.end()) {
                ADD_FAILURE() << c.name << ": no station at the break " << at << " mm";
                continue;
            }
            EXPECT_NEAR(hit->second, c.planform[k].chord_m * 1000.0, 1e-6) << c.name;
        }
        const SparResult r = solve_spar(in);
        double worst = 0.0;  // largest spar height over the wing's depth less the margin
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            for (int q = 0; q <= 64; ++q) {
                const double f = q / 64.0;
                const double y = r.station_mm[i] + f * (r.station_mm[i + 1] - r.station_mm[i]);
                const double H = r.height_mm[i] + f * (r.height_mm[i + 1] - r.height_mm[i]);
                const double depth = in.thickness_ratio * spec.chord_at(y / half) * 1000.0 - in.spar_height_margin_mm;
                worst = std::max(worst, H / depth);
            }
        EXPECT_LE(worst, 1.0 + 1e-9) << c.name;
    }
}
