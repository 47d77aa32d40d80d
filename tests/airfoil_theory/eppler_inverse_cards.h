// Design cards shared by the tests of the inverse design.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "airfoil_theory/eppler_state.h"

namespace eppler_test {

struct Cards {
    std::vector<std::pair<double, double>> nu_alpha;  // TRA1 pairs; nu = 0 marks the boundary
    std::array<double, 5> upper, lower;                // lambda*, lambda, ifr, p3, p4
    double itmod = 0.0, target = 0.0, tol = 0.0;
};

// Fills the state as the design card does (card factor 1, report level 1).
inline void load(halvane::eppler::State& st, const Cards& c) {
    st.FCT1 = 1.0;
    st.IZZ = 1;
    st.AGAM(2) = 1.0;
    st.ANI.fill(0.0);
    st.ALFR.fill(0.0);
    st.JAB = static_cast<int>(c.nu_alpha.size());
    for (int i = 1; i <= st.JAB; ++i) {
        st.ANI(i) = c.nu_alpha[i - 1].first;
        st.ALFR(i) = c.nu_alpha[i - 1].second;
        if (c.nu_alpha[i - 1].first == 0.0) st.JST = i;
    }
    for (int k = 0; k < 5; ++k) {
        st.PURES(k + 1) = c.upper[k];
        st.PURES(k + 6) = c.lower[k];
    }
    st.PURES(11) = c.itmod;
    st.PURES(12) = c.target;
    st.PURES(13) = c.tol;
    st.ITP = 0;
}

// Sixty divisions: three upper segments (the third ends at the boundary),
// two lower ones; recovery towards a velocity ratio on both surfaces.
inline Cards cambered() {
    return {{{12, 10.0}, {24, 8.0}, {0, 6.0}, {44, -1.0}, {60, -3.0}},
            {10, 15, 2, 2.0, 0.7},
            {10, 10, 2, 2.0, 0.8}};
}

// Mirror-image cards: the lower surface repeats the upper one with the
// opposite design angles.
inline Cards symmetric() {
    return {{{15, 4.0}, {0, 2.0}, {45, -2.0}, {60, -4.0}}, {8, 12, 2, 2.0, 0.75}, {8, 12, 2, 2.0, 0.75}};
}

// The same cards on f times the division.
inline Cards refined(Cards c, double f) {
    for (auto& p : c.nu_alpha) p.first *= f;
    for (int k : {0, 1}) {
        c.upper[k] *= f;
        c.lower[k] *= f;
    }
    return c;
}

}  // namespace eppler_test
