// A glide of two seconds and three samples that ends at `distance` metres:
// enough for the glide results' store to keep a run.
#pragma once

#include "optimisation/nonlinear3dof.h"

namespace halvane::testing {

inline optimisation::Nonlinear3DOFResult short_glide(double distance) {
    optimisation::Nonlinear3DOFResult r;
    r.time_s = {0.0, 1.0, 2.0};
    r.x_m = {0.0, distance / 2, distance};
    r.z_m = r.pitch_deg = r.speed_mps = r.wing_cl = {1.0, 1.0, 1.0};
    r.distance_m = distance;
    r.duration_s = 2.0;
    r.touchdown = true;
    return r;
}

}  // namespace halvane::testing
