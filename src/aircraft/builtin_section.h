// The built-in section: the wing section an airframe flies where it names no
// airfoil, of the airframe's thickness and camber f, whose mean line is the
// parabola 4 f x (1 - x).
#pragma once

#include <numbers>

namespace halvane::aircraft {

// Its moment coefficient about the quarter chord: the thin-airfoil moment
// -pi/4 (A1 - A2) of the camber slope 4 f cos(theta), A1 = 4 f and A2 = 0
// (the same line's zero-lift angle is -2 f).
inline constexpr double builtin_section_cm_quarter(double camber) { return -std::numbers::pi * camber; }

// Its zero-lift angle against the chord line, degrees: the thin-airfoil
// angle -2 f of the same mean line. XFOIL on the section as built agrees to
// about 0.1 deg at f = 0.025 to 0.045 (Re 0.4 to 1.5 million).
inline constexpr double builtin_section_zero_lift_deg(double camber) {
    return -2.0 * camber * 180.0 / std::numbers::pi;
}

}  // namespace halvane::aircraft
