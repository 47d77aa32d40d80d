// Model points of the wing that the dimension editors hang their lines and
// boxes on, in the frame of the view's meshes (X span, Y up, Z aft).
#pragma once

#include <Eigen/Core>

#include <utility>

namespace halvane::aircraft {

struct AircraftSpec;

// Leading and trailing edge of the wing at semispan ratio s (-1 to 1, the
// sign picks the wing) as the plan view sees it. A conventional wing: the
// quarter-chord line from the loft's root (wing_origin) aft with the sweep,
// at the root's height, without dihedral or twist. A hang glider: the sail's
// leading edge and one chord behind it.
std::pair<Eigen::Vector3d, Eigen::Vector3d> wing_points(const AircraftSpec& spec, double s);
// The wing at s as the front view sees it: the loft's root (wing_origin)
// raised by the one- or two-stage dihedral.
Eigen::Vector3d wing_front(const AircraftSpec& spec, double s);

}  // namespace halvane::aircraft
