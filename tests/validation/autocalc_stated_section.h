// The stated section of the automatic-search validation cases: one airfoil
// whose lift is linear in the angle, cl = SLOPE_PER_DEG (α − ALPHA0_DEG), at a
// drag of SECTION_CD, given at two Reynolds numbers, so that the cases' hand
// references know the section exactly.
#pragma once

#include <cstdint>

#include "optimisation/autocalc_search.h"
#include "optimisation/multi_re_polar.h"

namespace halvane::validation::stated_section {

inline constexpr double SLOPE_PER_DEG = 0.1;
inline constexpr double ALPHA0_DEG = -3.0;
inline constexpr double SECTION_CD = 0.010;
inline constexpr int64_t AIRFOIL = 5;

inline wing::XfoilPolar stated_polar(double reynolds) {
    wing::XfoilPolar p;
    p.airfoil_id = AIRFOIL;
    p.name = "LIN";
    p.reynolds = reynolds;
    const int n = 31;
    p.alpha_deg.resize(n);
    p.cl.resize(n);
    p.cd.resize(n);
    for (int i = 0; i < n; ++i) {
        const double a = -12.0 + i;
        p.alpha_deg[i] = a;
        p.cl[i] = SLOPE_PER_DEG * (a - ALPHA0_DEG);
        p.cd[i] = SECTION_CD;
    }
    return p;
}

inline autocalc::PolarLibrary stated_library() {
    autocalc::PolarLibrary library;
    library.polars[AIRFOIL] = optimisation::MultiRePolar::from_polars({stated_polar(1e5), stated_polar(2e6)});
    library.names[AIRFOIL] = "LIN";
    library.thickness[AIRFOIL] = 0.12;
    return library;
}

}  // namespace halvane::validation::stated_section
