// What the fairing window's distribution figure works out without painting:
// the side-view outlines of the wing root, the horizontal tail and the fin
// laid over the fuselage profile, the three lettered stations, the limits of
// a coefficient dragged in the figure, and the value range of a graph.
//
// Positions x are metres from the fuselage nose, heights z metres up in the
// airframe's vertical axis.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/surface_fairing.h"

namespace halvane::fairing {

// One airframe part in the side view: its untranslated name ("主翼断面",
// "水平尾翼" or "垂直尾翼") and N x 2 points (x, z).
struct AirframeOutline {
    std::string name;
    Ring points;
};

// Appends to `out`, in the order wing root section, horizontal tail, fin,
// the outlines the airframe has: nothing for a hang glider; the wing only
// with a span and a root chord, the tail with a span and a chord, the fin
// with a height and a chord. Each stands where the loft puts it: the wing on
// wing_origin, the tails on h_tail_planform and fin_planform. Heights are in
// the frame of the fitted stations, whose sections lie around the fuselage
// spine: each part is lowered whole by the spine's height at its root
// quarter chord, so that it stands on the drawn body where the loft seats it
// on the lofted one.
// Failures of the airframe's operations pass to the caller with the outlines
// appended so far left in `out`.
void append_airframe_outlines(const aircraft::AircraftSpec& spec, std::vector<AirframeOutline>& out);

// The indices of the lettered stations (at most three, distinct, ascending):
// every station up to three; otherwise the station nearest 8 % of the length
// in front of the widest interior one, the widest, and the one nearest 94 %
// behind it. `picked` (letter slot 0..2 -> station index) overrides a slot;
// an index outside the list is ignored.
std::vector<size_t> representatives(const std::vector<FairingStation>& stations, double length,
                                    const std::map<int, int>& picked);

// The value a drag of coefficient `key` of station `row` may give: exponents
// within M_RANGE / N_RANGE, x between the neighbours with 1 % of the length
// kept clear (never turned inside out, never past a neighbour), a, bu and bl
// within 0.0001 .. length, anything else (z0) within -length .. length.
double limit_edited_value(std::string_view key, double value, size_t row, const std::vector<FairingStation>& stations,
                          double length);

// The coefficient `key` of a station's map ("x" is not one).
double param_value(const SectionParams& params, std::string_view key);
// The member of SectionParams named `key`, or null.
double SectionParams::*param_member(std::string_view key);

// Bottom and top values of a distribution graph.
struct GraphRange {
    double lo = 0.0;
    double hi = 1.0;
    // Decimals of the range texts: 3 below a range of 0.25, else 2.
    int digits() const { return hi - lo < 0.25 ? 3 : 2; }
};
// The range of `values` (0 .. 1 without any) widened to the graph's least
// span (0.1 when `first_key` is nu, nl or z0, else 0.5) about its middle, then
// by 18 % at both ends.
GraphRange graph_range(const std::vector<double>& values, std::string_view first_key);

}  // namespace halvane::fairing
