// The main wing of an airframe as the extended lifting line's planform
// (morphing_wing_ll.h): what the extended lifting-line tab and the
// all-methods comparison solve with analyze_wing.
#pragma once

#include "aircraft/aircraft_spec.h"
#include "wing/morphing_wing_ll.h"

namespace halvane::wing {

// A new geometry of the airframe's main wing, even in eta (both halves
// alike):
//   y0            = span_m / 2, 0.1 m for a span that is not positive;
//   chord(η)      = chord_at(|η|) of the airframe, evaluated per element;
//   quarter_chord = |η| y0 tan(sweep_deg): the quarter-chord line swept from
//                   the root (continuing linearly past the tips);
//   twist(η)      = twist_deg |η| in radians (continuing past the tips);
//   cl_alpha, alpha0L, cd_profile and quarter_chord_slope at their defaults.
// The functions hold their own copy of the airframe, so a later change of
// the caller's record leaves the geometry as it was, and the caller may
// replace any field of the result without touching another geometry.
WingGeometry wing_geometry(const aircraft::AircraftSpec& airframe);

}  // namespace halvane::wing
