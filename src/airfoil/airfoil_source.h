// Read-only access to the airfoil catalogue for the modelling side: blade and
// wing sections, and airfoil names for trees and labels. Airfoil id 0 is the
// built-in section and has no catalogue entry.
//
// The catalogue itself is not part of this build yet: every lookup answers as
// for an absent catalogue file (no section, the default name).
#pragma once

#include <Eigen/Core>
#include <optional>
#include <string>

namespace halvane::airfoil_source {

// The catalogue airfoil's section loop of 2 * n_pts rows (u, v), in the form
// of the built-in propeller section, scaled by chord; with thickness or camber
// given, the maximum thickness or the largest camber is scaled to that value.
// Empty when there is no catalogue, the id is 0, or fewer than four points are
// stored for it.
std::optional<Eigen::MatrixX2d> section(int airfoil_id, double chord, int n_pts = 20,
                                        std::optional<double> thickness = std::nullopt,
                                        std::optional<double> camber = std::nullopt);

// The catalogue name of the airfoil, or default_name when the id is 0, there
// is no catalogue or no such airfoil.
std::string name_of(int airfoil_id, const std::string& default_name);

}  // namespace halvane::airfoil_source
