// The flanges' volume of a solved wooden spar, summed on fine slices: the
// flange width and depth run linearly between the stations, as the spar's
// stresses take them, so the section is their product along each panel.
#pragma once

#include <Eigen/Core>

#include "structure/wood_spar.h"

namespace halvane::testing {

// mm³ of both flanges of the wing half, by the midpoint rule on `slices`
// slices a panel.
inline double sliced_flange_volume_mm3(const structure::SparResult& r, int slices = 4000) {
    double volume = 0.0;
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
        const double step = (r.station_mm[i + 1] - r.station_mm[i]) / slices;
        for (int k = 0; k < slices; ++k) {
            const double f = (k + 0.5) / slices;
            const auto along = [&](const Eigen::ArrayXd& a) { return a[i] + f * (a[i + 1] - a[i]); };
            volume += along(r.flange_width_mm) * (along(r.flange_upper) + along(r.flange_lower)) * step;
        }
    }
    return volume;
}

}  // namespace halvane::testing
