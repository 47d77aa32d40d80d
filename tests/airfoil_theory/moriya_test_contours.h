// Test contours of the Moriya engine's checks.
#pragma once

#include <utility>

#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "airfoil_theory/naca4.h"

namespace halvane::moriya_airfoil::test_contours {

// A NACA section (with t = 0 its mean line traced twice) as one contour from
// the trailing edge over the upper surface to the leading edge and back along
// the lower surface; a closed trailing edge repeats the first point at the end.
inline std::pair<Array, Array> naca_contour(double m, double p, double t, int n) {
    const auto s = naca4::surfaces({m, p, t}, n);
    Array x(2 * n - 1), y(2 * n - 1);
    for (int i = 0; i < n; ++i) x[i] = s.xu[n - 1 - i], y[i] = s.yu[n - 1 - i];
    for (int i = 1; i < n; ++i) x[n - 1 + i] = s.xl[i], y[n - 1 + i] = s.yl[i];
    return {x, y};
}

}  // namespace halvane::moriya_airfoil::test_contours
