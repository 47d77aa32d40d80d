// The pilot search's step case, shared by its tests: a pilot of the
// human-powered airframe loaded with 0.5 kg whose unsteered reference holds at
// 0.02 s, while this pilot's flight falls apart there and reaches about 90 m,
// where 0.005 s and 0.00125 s agree on about 59 m.
#pragma once

#include "aircraft/aircraft_spec.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"

namespace halvane::pilot_ga {

inline const Genome STEP_PILOT{0,     -3.258, 0,     8.13,  11.796, 6.095, -20.211, -0.042, 9.107, 0.829, 0.102,
                               0.644, 0.32,   0.471, 0.844, 0.516,  0.739, 0.273,   0.059,  0,     0};

inline FlightCondition light_airframe(double dt) {
    flight::GliderSpec spec = flight::glider_spec();
    spec.mass_kg = 0.5;
    return FlightCondition::from_airframe(aircraft::human_powered_airframe(), spec, {.time_max_s = 60.0, .dt = dt});
}

}  // namespace halvane::pilot_ga
