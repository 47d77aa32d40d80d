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
    std::vector<double> x(static_cast<size_t>(n)), z(static_cast<size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index j = 2 * n - 1 - i;
        x[static_cast<size_t>(i)] = 0.5 * (loop(i, 0) + loop(j, 0));
        z[static_cast<size_t>(i)] = 0.5 * (loop(i, 1) + loop(j, 1));
    }
    const double x0 = x.front(), chord = x.back() - x.front();
    if (!(chord > 0.0) || !std::isfinite(chord)) return std::numeric_limits<double>::quiet_NaN();
    // Against the chord line from the leading to the trailing edge.
    const double chord_slope = (z.back() - z.front()) / chord;
    auto theta = [&](double xi) { return std::acos(std::clamp(1.0 - 2.0 * (xi - x0) / chord, -1.0, 1.0)); };
    auto primitive = [](double t) { return std::sin(t) - t; };  // of cos(theta) - 1
    double integral = 0.0;
    for (size_t i = 0; i + 1 < x.size(); ++i) {
        const double dx = x[i + 1] - x[i];
        if (!(dx > 0.0)) continue;
        const double slope = (z[i + 1] - z[i]) / dx - chord_slope;
        integral += slope * (primitive(theta(x[i + 1])) - primitive(theta(x[i])));
    }
    return -integral / std::numbers::pi * 180.0 / std::numbers::pi;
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
