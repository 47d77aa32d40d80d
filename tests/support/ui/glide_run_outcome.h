// A finished glide of two samples, as a glide window's worker hands it over:
// for tests that stand in for the glide's run.
#pragma once

#include <memory>
#include <vector>

#include "optimisation/ui/nonlinear3dof_dialog.h"

namespace halvane::testing {

inline optimisation::ui::GlideRunOutcome two_sample_glide(const optimisation::ui::GlideRunWorker& w) {
    auto result = std::make_shared<optimisation::Nonlinear3DOFResult>();
    result->time_s = {0.0, 1.0};
    result->x_m = {0.0, 8.0};
    result->z_m = result->altitude_m = {-10.0, -9.0};
    result->pitch_deg = {-5.0, -4.0};
    result->speed_mps = result->wing_cl = result->wing_cd = {8.0, 8.5};
    result->distance_m = 8.0;
    result->duration_s = 1.0;
    wing::SectionCase c;
    c.airfoil_name = "NACA 0012";
    c.chord_m = 0.9;
    auto params = std::make_shared<flight::ZephrimParams>();
    params->vel0 = w.settings.launch_speed;
    return {result, std::make_shared<std::vector<wing::SectionCase>>(1, c), params, w.settings, nullptr};
}

}  // namespace halvane::testing
