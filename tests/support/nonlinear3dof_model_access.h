// The tests' way to the glide model's ground effect and kinematics.
#pragma once

#include "optimisation/nonlinear3dof.h"

namespace halvane::optimisation {

struct Nonlinear3DOFModelTestAccess {
    using M = Nonlinear3DOFModel;
    static double apply_ground_effect(M& m, double altitude_m) { return m._apply_ground_effect(altitude_m); }
    static Triple velocities(const Triple& position, const Triple& velocity) {
        return M::_velocities(position, velocity);
    }
};

}  // namespace halvane::optimisation
