// The steady best glide of a gradient-restoration glider written out from its
// figures alone, for the references of the glide tests (independent of the
// glider's own derived members).
#pragma once

#include <cmath>
#include <numbers>

#include "optimisation/glider.h"

namespace halvane::validation {

// The rectangular wing's aspect ratio b/c, the polar C_D = C_D0 + C_L²/(πAe),
// whose ratio C_L/C_D is greatest at C_L* = √(C_D0·πAe); trimmed there on the
// path tan γ* = C_D*/C_L* (lift mg·cos γ*, drag mg·sin γ*) at the speed
// V* = √(2mg·cos γ*/(ρS·C_L*)), it comes down from h after h·C_L*/C_D* in
// h/(V*·sin γ*).
struct SteadyBestGlide {
    double cl = 0.0, range = 0.0, time = 0.0;
};

inline SteadyBestGlide steady_best_glide(const scgra::GliderSpec& s) {
    const double pae = std::numbers::pi * (s.span / s.chord) * s.oswald;
    const double cl = std::sqrt(s.CD0 * pae), cd = s.CD0 + cl * cl / pae;
    const double gamma = std::atan(cd / cl);
    const double speed =
        std::sqrt(2.0 * (s.m_pilot + s.m_airframe) * s.g * std::cos(gamma) / (s.rho * s.span * s.chord * cl));
    return {cl, s.h0 * cl / cd, s.h0 / (speed * std::sin(gamma))};
}

}  // namespace halvane::validation
