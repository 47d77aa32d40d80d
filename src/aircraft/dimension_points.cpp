#include "aircraft/dimension_points.h"

#include <cmath>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/numeric.h"

namespace halvane::aircraft {

std::pair<Eigen::Vector3d, Eigen::Vector3d> wing_points(const AircraftSpec& spec, double s) {
    const double d = spec.span_m * 0.5 * s;
    const double chord = spec.chord_at(std::abs(s));
    if (spec.is_hang_glider()) {
        const Eigen::Vector3d leading = hang_sail_leading_edge(spec, s, chord);
        return {leading, leading + Eigen::Vector3d(0.0, 0.0, chord)};
    }
    const Eigen::Vector3d root = wing_origin(spec);
    const double x = root.x() + d;
    const double z0 = root.z() + std::abs(d) * std::tan(radians(spec.sweep_deg)) - 0.25 * chord;
    return {Eigen::Vector3d(x, root.y(), z0), Eigen::Vector3d(x, root.y(), z0 + chord)};
}

Eigen::Vector3d wing_front(const AircraftSpec& spec, double s) {
    const double half = spec.span_m * 0.5;
    const double d = half * s;
    const double rise =
        dihedral_rise(std::abs(d), half, spec.dihedral_deg, spec.dihedral_outer_deg, spec.dihedral_break);
    return wing_origin(spec) + Eigen::Vector3d(d, rise, 0.0);
}

}  // namespace halvane::aircraft
