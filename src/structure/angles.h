// The angle conversions of the structural solvers.
#pragma once

#include <numbers>

namespace halvane::structure {

inline constexpr double RAD = std::numbers::pi / 180.0;  // degrees to radians
inline constexpr double DEG = 180.0 / std::numbers::pi;  // radians to degrees

}  // namespace halvane::structure
