// Analysis overlays for view and tree tests.
#pragma once

#include <Eigen/Core>

#include "wing/analysis_overlay.h"

namespace halvane::testing {

// Gives the overlay `panels` lattice panels, every field of them zero: the
// layers of a lattice result appear without drawing anything in particular.
inline void give_zero_lattice_panels(wing::AnalysisOverlay& overlay, Eigen::Index panels) {
    overlay.panel_points = wing::Points3::Zero(panels, 3);
    overlay.panel_corners = wing::CornerArray::Zero(panels, 12);
    overlay.panel_forces = wing::Points3::Zero(panels, 3);
    overlay.panel_lift = Eigen::VectorXd::Zero(panels);
    overlay.panel_gamma = Eigen::VectorXd::Zero(panels);
    overlay.panel_dcp = Eigen::VectorXd::Zero(panels);
}

}  // namespace halvane::testing
