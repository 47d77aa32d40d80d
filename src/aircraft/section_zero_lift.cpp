#include "aircraft/section_zero_lift.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/builtin_section.h"
#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"

namespace halvane::aircraft {

namespace {

// Stations per surface of the outline whose mean line is integrated: the
// piecewise-straight mean line of cosine-spaced stations puts the angle of a
// parabolic one within 1e-4 deg.
constexpr int OUTLINE_STATIONS = 120;

}  // namespace

double thin_airfoil_zero_lift_deg(const Eigen::MatrixX2d& loop) {
    const Eigen::Index n = loop.rows() / 2;
    if (n < 2 || loop.rows() != 2 * n) return std::numeric_limits<double>::quiet_NaN();
    // Upper surface i and lower surface 2n - 1 - i share station i.
    const Eigen::MatrixX2d upper = loop.topRows(n);
    const Eigen::MatrixX2d lower = loop.bottomRows(n).colwise().reverse();
    const double chord = upper(n - 1, 0) - upper(0, 0);
    if (!(chord > 0.0) || !std::isfinite(chord)) return std::numeric_limits<double>::quiet_NaN();
    // The integral gives the angle from the x axis; the chord line from the
    // leading to the trailing edge of the mean line lies at its slope s above
    // it, and a mean line tilted by s has its zero-lift angle moved by s.
    const double slope = (0.5 * (upper(n - 1, 1) + lower(n - 1, 1)) - 0.5 * (upper(0, 1) + lower(0, 1))) / chord;
    return (airfoil_source::thin_airfoil_zero_lift(upper, lower) - slope) * 180.0 / std::numbers::pi;
}

SectionZeroLift airfoil_zero_lift(const AircraftSpec& airframe, int64_t id) {
    if (id > 0) {
        if (!airframe.airfoil_scale) {
            if (const auto line = airfoil_polar::lift_line(id); line && std::isfinite(line->second)) {
                return {line->second, SectionZeroLiftSource::stored_polars, id};
            }
        }
        std::optional<double> thickness, camber;
        if (airframe.airfoil_scale) {
            thickness = airframe.thickness;
            camber = airframe.camber;
        }
        if (const auto loop = airfoil_source::section(id, 1.0, OUTLINE_STATIONS, thickness, camber)) {
            const double deg = thin_airfoil_zero_lift_deg(*loop);
            if (std::isfinite(deg)) return {deg, SectionZeroLiftSource::outline, id};
        }
    }
    return {builtin_section_zero_lift_deg(airframe.camber), SectionZeroLiftSource::builtin_section, 0};
}

SectionZeroLift section_zero_lift(const AircraftSpec& airframe) {
    const std::vector<PlanformStation> stations = airframe.planform_stations();
    const int64_t own = stations.empty() ? 0 : stations.front().airfoil_id;
    return airfoil_zero_lift(airframe, own != 0 ? own : airframe.wing_airfoil_id);
}

}  // namespace halvane::aircraft
