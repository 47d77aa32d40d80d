#include "airfoil/airfoil_source.h"

namespace halvane::airfoil_source {

std::optional<Eigen::MatrixX2d> section(int /*airfoil_id*/, double /*chord*/, int /*n_pts*/,
                                        std::optional<double> /*thickness*/, std::optional<double> /*camber*/) {
    return std::nullopt;
}

std::string name_of(int /*airfoil_id*/, const std::string& default_name) { return default_name; }

}  // namespace halvane::airfoil_source
