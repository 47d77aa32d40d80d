// The glide tests' and benchmark's section cases: one case per planform panel
// of the airframe, every one with the synthetic glider section polar of the
// flight-engine fixtures.
#pragma once

#include <memory>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::optimisation::testing {

inline std::vector<wing::SectionCase> glider_cases(const aircraft::AircraftSpec& airframe) {
    const flight::StripPolar strip = flight::testing::glider_polar();
    auto polar = std::make_shared<wing::XfoilPolar>();
    polar->alpha_deg = strip.alpha_deg.array();
    polar->cl = strip.cl.array();
    polar->cd = strip.cd.array();
    std::vector<wing::SectionCase> cases;
    const auto stations = airframe.planform_sections();
    for (size_t i = 1; i < stations.size(); ++i) {
        wing::SectionCase c;
        c.panel = static_cast<int>(i);
        c.eta_start = stations[i - 1].s;
        c.eta_end = stations[i].s;
        c.polar = polar;
        cases.push_back(c);
    }
    return cases;
}

}  // namespace halvane::optimisation::testing
