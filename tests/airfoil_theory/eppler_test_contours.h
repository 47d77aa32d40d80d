// Contours shared by the tests of the Eppler program.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "airfoil_theory/eppler_state.h"

namespace eppler_test {

namespace ep = halvane::eppler;

// One-based array holding v, with room for at least `capacity` elements.
inline ep::RealArray arr(const std::vector<double>& v, long long capacity = 0) {
    ep::RealArray a = ep::z(std::max<long long>(capacity, static_cast<long long>(v.size())));
    for (size_t i = 0; i < v.size(); ++i) a(static_cast<long long>(i + 1)) = v[i];
    return a;
}

// Elliptic section of chord 1 and thickness t in the program's order:
// x = (1 + cos th)/2, y = t/2 sin th, th = 2 pi k/(n - 1).
inline void ellipse(ep::State& st, int n, double t = 0.12) {
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; ++k) {
        const double th = 2.0 * M_PI * k / (n - 1);
        x[k] = 0.5 * (1.0 + std::cos(th));
        y[k] = 0.5 * t * std::sin(th);
    }
    st.set_coords(x, y);
}

}  // namespace eppler_test
