// The notes with which the aeroelastic loops end their record past
// torsional divergence, and short of a balance that exists.
#pragma once

#include <string>

#include "common/number_text.h"

namespace halvane::structure {

// `q_ratio` is the dynamic pressure over the divergence pressure (at or above 1).
inline std::string torsional_divergence_note(double q_ratio) {
    return "ねじれ発散: 動圧が発散動圧を超えています (q/q_D ≈ " + format_fixed(q_ratio, 2) + ")";
}

// The relaxed fixed point x ← x + d·(T(x) − x) about a linear twist map T
// scales the error along an eigenvector of eigenvalue λ by 1 − d·(1 − λ):
// below divergence (every λ < 1) it settles only while d < 2/(1 − λ) for the
// most negative λ, and swings ever wider beyond. A spar ahead of the
// aerodynamic centre makes λ negative, large at high dynamic pressure, and a
// balance the structure has is then never reached; d = 1/(1 − λ) takes that
// mode in one step. `suggested` is that d.
inline std::string relaxation_too_large_note(double suggested) {
    return "緩和係数が大きすぎて、ねじれの反復が振動しながら広がりました。緩和係数をおよそ次の値に下げてください: " +
           format_g(suggested, 2);
}

}  // namespace halvane::structure
