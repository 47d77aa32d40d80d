// The spar of a swept wing: how much longer it runs than the span it covers.
#pragma once

#include <cmath>

#include "structure/angles.h"

namespace halvane::structure {

// A spar along the wing's quarter-chord line, swept by `sweep_deg` (aft
// positive, forward negative alike), is 1/cos Λ longer than the span it
// covers: a load at a spanwise lever Δy from a station on that line lies
// Δy/cos Λ from it along the spar, and the moment normal to the spar is the
// spanwise moment over cos Λ (6.4 % more at 20°, 29 % at 39°). A sweep whose
// cosine is not positive (no number, ±90° or beyond) is no wing to scale,
// and gives 1.
inline double spar_length_ratio(double sweep_deg) {
    const double cos_sweep = std::cos(sweep_deg * RAD);
    return cos_sweep > 0.0 && std::isfinite(cos_sweep) ? 1.0 / cos_sweep : 1.0;
}

// A couple about the spanwise axis bends a swept spar as well as twisting
// it. The outboard wing's moment about a station on the spar has the
// spanwise component T (the torque of its pitching couples and of its lift
// ahead of the spar, nose-up positive) and the streamwise one Mx of its
// loads' spanwise levers; normal to the spar, in the wing's plane, it is
// Mx/cos Λ − T·sin Λ, aft sweep positive (along the spar, T·cos Λ). A
// nose-down wing swept aft is bent up further by its pitching moment, one
// swept forward down further at negative load factors (flanges sized without
// it: 0.3 % over their allowable on a 35° human-powered wing, 16 % on a 300 kg
// glider swept 30° at 60 m/s, 75 % on that glider swept forward).
// This returns sin Λ, the share of T that bends the spar; 0 for a sweep
// that is no wing (see spar_length_ratio).
inline double spar_couple_share(double sweep_deg) {
    const double cos_sweep = std::cos(sweep_deg * RAD);
    return cos_sweep > 0.0 && std::isfinite(cos_sweep) ? std::sin(sweep_deg * RAD) : 0.0;
}

}  // namespace halvane::structure
