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

}  // namespace halvane::structure
