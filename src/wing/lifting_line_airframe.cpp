#include "wing/lifting_line_airframe.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/numeric.h"

namespace halvane::wing {

WingGeometry wing_geometry(const aircraft::AircraftSpec& airframe) {
    const double semispan = std::max(0.5 * airframe.span_m, 0.1);
    const double tan_sweep = std::tan(radians(airframe.sweep_deg));
    const double tip_twist = radians(airframe.twist_deg);
    auto held = std::make_shared<const aircraft::AircraftSpec>(airframe);

    WingGeometry g;
    g.y0 = semispan;
    g.chord = [held](const Eigen::ArrayXd& eta) {
        Eigen::ArrayXd c(eta.size());
        for (Eigen::Index i = 0; i < eta.size(); ++i) c[i] = held->chord_at(std::abs(eta[i]));
        return c;
    };
    g.quarter_chord = [semispan, tan_sweep](const Eigen::ArrayXd& eta) -> Eigen::ArrayXd {
        return eta.abs() * semispan * tan_sweep;
    };
    g.twist = [tip_twist](const Eigen::ArrayXd& eta) -> Eigen::ArrayXd { return tip_twist * eta.abs(); };
    return g;
}

}  // namespace halvane::wing
