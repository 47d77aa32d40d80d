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

// The geometry of the extended lifting-line tab's linear run: wing_geometry
// with every section at the sections' zero-lift angle
// aircraft::sections_zero_lift_deg (slope 2π; the built-in section's
// thin-airfoil angle, or the wing airfoil's own), the angle that the other
// span-loading tabs start their zero-lift boxes with; not flight_alpha0_deg,
// the whole wing's angle of the flight model.
// A cambered wing lifts at a root angle of 0°: on the default glider at 3°
// this run meets the linear Weissinger tab to within 3 %, where flat-plate
// sections gave CL 0.180.
// Throws InvalidValue(ANGLES_NOT_FINITE) for a zero-lift angle or twist that
// is not finite.
WingGeometry linear_run_geometry(const aircraft::AircraftSpec& airframe);

}  // namespace halvane::wing
