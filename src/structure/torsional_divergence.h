// The note with which the aeroelastic loops diverge their record past
// torsional divergence.
#pragma once

#include <string>

#include "common/number_text.h"

namespace halvane::structure {

// `q_ratio` is the dynamic pressure over the divergence pressure (at or above 1).
inline std::string torsional_divergence_note(double q_ratio) {
    return "ねじれ発散: 動圧が発散動圧を超えています (q/q_D ≈ " + format_fixed(q_ratio, 2) + ")";
}

}  // namespace halvane::structure
