// What the propeller design cases take from the design engines' defaults: the
// default section's drag-lift ratio and a condition's advance ratio.
#pragma once

#include "propeller/quorvel.h"

namespace halvane::validation {

// The drag-lift ratio of the default section at its design lift coefficient
// and Re 100000 (its reference Reynolds number), which the closed-form
// designs take.
inline double default_eps() {
    const quorvel::SectionAirfoil s;
    const double d = s.cl - s.cl_at_min_cd;
    return (s.dcd_dcl2 * d * d + s.min_cd) / s.cl;
}

// λ = V / (Ω R).
inline double lambda_of(const quorvel::QuorvelCondition& c) { return c.uinf / (c.omega() * c.radius); }

}  // namespace halvane::validation
