// Small polar libraries for the automatic-search tests: synthetic section
// polars (lift linear in the angle, parabolic drag) at two Reynolds numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "optimisation/autocalc_search.h"

namespace halvane::autocalc::testing {

inline wing::XfoilPolar linear_xfoil_polar(int64_t id, const std::string& name, double reynolds, double slope) {
    wing::XfoilPolar p;
    p.airfoil_id = id;
    p.name = name;
    p.reynolds = reynolds;
    const int n = 19;
    p.alpha_deg.resize(n);
    p.cl.resize(n);
    p.cd.resize(n);
    for (int i = 0; i < n; ++i) {
        const double a = -6.0 + i;
        p.alpha_deg[i] = a;
        p.cl[i] = slope * (a + 3.0);
        p.cd[i] = 0.009 + 0.01 * p.cl[i] * p.cl[i];
    }
    return p;
}

inline optimisation::MultiRePolar multi_polar(int64_t id, const std::string& name) {
    return optimisation::MultiRePolar::from_polars(
        {linear_xfoil_polar(id, name, 2e5, 0.095), linear_xfoil_polar(id, name, 8e5, 0.105)});
}

// A library of the given airfoils, each named "AF<id>".
inline PolarLibrary library_of(const std::vector<int64_t>& ids) {
    PolarLibrary library;
    for (const int64_t id : ids) {
        const std::string name = "AF" + std::to_string(id);
        library.polars.insert_or_assign(id, multi_polar(id, name));
        library.names[id] = name;
        library.thickness[id] = 0.12;
    }
    return library;
}

// A short, coarse glide: cheap enough for many flights in a test.
inline SearchSpec quick_spec() {
    SearchSpec spec;
    spec.max_time_s = 4.0;
    spec.dt = 0.05;
    spec.strips = 8;
    return spec;
}

inline Genome example_genome() {
    return Genome{{12, 12, 30, 7}, {1.42, 1.2, 0.95, 0.8, 0.6}, 5.3, -1.5, 2.8, 8.0, 0.6};
}

}  // namespace halvane::autocalc::testing
