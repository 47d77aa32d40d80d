// Airframes with the wings of the classical span-loading checks: a plain
// rectangular or tapered wing, and an elliptic planform of many segments.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane::testing {

// A wing of the given span and root and tip chords; no twist, no sweep, a
// zero-lift angle of 0 unless set afterwards.
inline aircraft::AircraftSpec tapered_wing(double span_m, double root_chord_m, double tip_chord_m,
                                           double sweep_deg = 0.0) {
    aircraft::AircraftSpec a;
    a.label = "試験翼";
    a.span_m = span_m;
    a.root_chord_m = root_chord_m;
    a.tip_chord_m = tip_chord_m;
    a.planform_json.clear();
    a.twist_deg = 0.0;
    a.sweep_deg = sweep_deg;
    a.flight_alpha0_deg = 0.0;
    a.wing_airfoil_id = 0;
    return a;
}

// A rectangular wing of unit chord and the given aspect ratio.
inline aircraft::AircraftSpec rectangular_wing(double aspect_ratio, double sweep_deg = 0.0) {
    return tapered_wing(aspect_ratio, 1.0, 1.0, sweep_deg);
}

// An elliptic planform of `segments` straight segments between stations
// spaced by cos(theta), so that the tips are resolved; aspect ratio close to
// `aspect_ratio` for a span of 10 m.
inline aircraft::AircraftSpec elliptic_wing(double aspect_ratio, int segments = 120) {
    const double span = 10.0;
    const double root = 4.0 * span / (std::numbers::pi * aspect_ratio);
    aircraft::AircraftSpec a = tapered_wing(span, root, 0.02);
    std::vector<aircraft::PlanformStation> stations;
    for (int k = 0; k <= segments; ++k) {
        const double eta = std::sin(0.5 * std::numbers::pi * k / segments);
        stations.push_back({eta, std::max(root * std::sqrt(std::max(1.0 - eta * eta, 0.0)), 0.02), 0});
    }
    a.set_planform_sections(stations);
    return a;
}

// The airframe with both dihedral angles 0: a planar wing.
inline aircraft::AircraftSpec flat(aircraft::AircraftSpec a) {
    a.dihedral_deg = 0.0;
    a.dihedral_outer_deg = 0.0;
    return a;
}

}  // namespace halvane::testing
