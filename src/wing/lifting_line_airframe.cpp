#include "wing/lifting_line_airframe.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "aircraft/section_zero_lift.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

WingGeometry wing_geometry(const aircraft::AircraftSpec& airframe) {
    // The floor stands in for a span that is none (0 or less; one that is no
    // number stays so and is refused by the solver); a wing of any span keeps
    // its own, or a 1 cm model would be solved 20 cm wide (its lift
    // coefficient 31 % high, its span efficiency 17.6).
    const double half = 0.5 * airframe.span_m;
    const double semispan = half > 0.0 || std::isnan(half) ? half : 0.1;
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

WingGeometry linear_run_geometry(const aircraft::AircraftSpec& airframe) {
    const double sections = aircraft::sections_zero_lift_deg(airframe);
    require_finite_angles(airframe, {sections});
    WingGeometry g = wing_geometry(airframe);
    const double zero_lift = radians(sections);
    g.alpha0L = [zero_lift](const Eigen::ArrayXd& eta) -> Eigen::ArrayXd {
        return Eigen::ArrayXd::Constant(eta.size(), zero_lift);
    };
    return g;
}

}  // namespace halvane::wing
