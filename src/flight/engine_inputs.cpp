#include "flight/engine_inputs.h"

#include <numbers>

namespace halvane::flight {

double lift_slope_per_deg(double aspect_ratio) {
    constexpr double pi = std::numbers::pi;
    return 2.0 * pi * aspect_ratio / (aspect_ratio + 2.0) * pi / 180.0;
}

double EngineFlightSpec::cl_alpha_per_deg() const { return lift_slope_per_deg(aspect_ratio); }

double EngineFlightSpec::alpha_trim_deg() const { return alpha0_deg + cl_trim / cl_alpha_per_deg(); }

}  // namespace halvane::flight
