// Airframes with the wings of the classical span-loading checks: a plain
// rectangular or tapered wing, and an elliptic planform of many segments.
#pragma once

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane::testing {

// A wing of the given span and root and tip chords; no twist, no sweep, the
// wing's zero-lift angle flight_alpha0_deg 0 unless set afterwards (its
// sections', which a method takes when given none, is the built-in section's
// of the default camber).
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

// The default wing with a planform station at 0.55 of the semispan and its
// dihedral break there (`one`), and the same wing with stations a hair
// apart: the break a few micrometres outboard of the station, a second
// station of the same chord 0.67 mm outboard, a station 0.67 mm inboard of
// the tip. A lattice that lays a strip as narrow as such a gap is not
// converged there.
struct HairApartWings {
    struct Case {
        const char* name;
        aircraft::AircraftSpec wing;
    };
    aircraft::AircraftSpec one;
    std::vector<Case> cases;
};
inline HairApartWings hair_apart_wings() {
    HairApartWings out;
    out.one.set_planform_sections({{0.0, 1.35, 0}, {0.55, 1.0, 0}, {1.0, 0.55, 0}});
    out.one.dihedral_break = 0.55;
    const std::pair<double, const char*> breaks[] = {
        {1e-5, "break 67 µm outboard"}, {2e-6, "break 13 µm outboard"}, {2e-7, "break 1.3 µm outboard"}};
    for (const auto& [shift, name] : breaks) {
        aircraft::AircraftSpec a = out.one;
        a.dihedral_break = 0.55 + shift;
        out.cases.push_back({name, a});
    }
    aircraft::AircraftSpec pair = out.one;
    pair.set_planform_sections({{0.0, 1.35, 0}, {0.55, 1.0, 0}, {0.5501, 1.0, 0}, {1.0, 0.55, 0}});
    out.cases.push_back({"a second station 0.67 mm outboard", pair});
    aircraft::AircraftSpec tip = out.one;
    tip.set_planform_sections(
        {{0.0, 1.35, 0}, {0.55, 1.0, 0}, {0.9999, out.one.chord_at(0.9999), 0}, {1.0, 0.55, 0}});
    out.cases.push_back({"a station 0.67 mm inboard of the tip", tip});
    return out;
}

// A planar wing of 0.045 camber whose chord falls from 2.00 m to 0.84 m at
// 90 % of the half span and jumps to 2.76 m at 93 % (1.35 m at the tip): with
// washout, the trailing edges of the two chords beside the jump stand apart
// by the washout over a strip of a few millimetres.
inline aircraft::AircraftSpec chord_step_wing(double span_m, double sweep_deg, double twist_deg) {
    aircraft::AircraftSpec spec;
    spec.span_m = span_m;
    spec.sweep_deg = sweep_deg;
    spec.twist_deg = twist_deg;
    spec.camber = 0.045;
    spec.dihedral_deg = spec.dihedral_outer_deg = 0.0;
    spec.set_planform_sections({{0.0, 1.9973, 0}, {0.9003, 0.8363, 0}, {0.9328, 2.7638, 0}, {1.0, 1.3484, 0}});
    return spec;
}

}  // namespace halvane::testing
