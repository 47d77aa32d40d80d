// The tests' way to Imai's surface tables, grid and successive steps.
#pragma once

#include <optional>

#include "airfoil_theory/imai_airfoil.h"

namespace halvane::imai {

struct ImaiAirfoilTestAccess {
    using A = ImaiAirfoil;
    static const Samples& theta(const A& a) { return a._theta; }
    static const Samples& x_upper_table(const A& a) { return a._xu; }
    static const Samples& y_upper_table(const A& a) { return a._yu; }
    static double y_upper(const A& a, double x) { return a._y_upper(x); }
    static double y_lower(const A& a, double x) { return a._y_lower(x); }
    static Samples sample_y(const A& a, const Samples& x_theta, double split_delta) {
        return a._sample_y(x_theta, split_delta);
    }
    static A::Fourier fourier(const A& a, const Samples& y) { return a._fourier(y); }
    static Samples x_theta(const A& a, const std::optional<Samples>& theta = std::nullopt) { return a._x_theta(theta); }
    static Samples y_theta_mapped(const A& a, const std::optional<Samples>& theta = std::nullopt) {
        return a._y_theta_mapped(theta);
    }
};

}  // namespace halvane::imai
