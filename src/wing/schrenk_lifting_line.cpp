#include "wing/schrenk_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::VectorXd;
using std::numbers::pi;

namespace {

template <size_t N>
VectorXd table(const std::array<double, N>& values) {
    return Eigen::Map<const VectorXd>(values.data(), static_cast<Eigen::Index>(N));
}

// Twist in degrees at each semispan ratio.
VectorXd twist_profile(const aircraft::AircraftSpec& airframe, const VectorXd& eta,
                       std::vector<std::pair<double, double>> stations) {
    if (stations.empty()) return airframe.twist_deg * eta;
    std::sort(stations.begin(), stations.end());
    VectorXd xs(static_cast<Eigen::Index>(stations.size())), fs(xs.size());
    for (size_t k = 0; k < stations.size(); ++k) {
        xs[static_cast<Eigen::Index>(k)] = stations[k].first;
        fs[static_cast<Eigen::Index>(k)] = stations[k].second;
    }
    return interp(eta, xs, fs);
}

// The taper ratio of the straight-tapered wing whose half-wing area has its
// spanwise centroid where the planform's has, from the chords at the break
// points (straight between them): the tip-to-root chord ratio for a
// straight-tapered wing, about 0.38 for an elliptic one. Figure 1 gives κ
// for straight-tapered wings; this reads it for any planform, where the
// tip-to-root ratio would give a nearly pointed ellipse the κ of a pointed
// wing. A trapezoid of taper λ has its centroid at (1 + 2λ) / (3 (1 + λ)) of
// the semispan. NaN when the planform has no area.
double equivalent_taper(const std::vector<aircraft::PlanformStation>& stations) {
    double area = 0.0, moment = 0.0;
    for (size_t i = 1; i < stations.size(); ++i) {
        const double e0 = stations[i - 1].s, e1 = stations[i].s;
        const double c0 = std::max(stations[i - 1].chord_m, 0.0), c1 = std::max(stations[i].chord_m, 0.0);
        const double width = e1 - e0;
        area += 0.5 * (c0 + c1) * width;
        moment += width / 6.0 * (c0 * (2.0 * e0 + e1) + c1 * (e0 + 2.0 * e1));
    }
    if (!(area > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double centroid = std::clamp(moment / area / std::max(stations.back().s, 1e-12), 1.0 / 3.0, 0.5);
    return std::clamp((3.0 * centroid - 1.0) / (2.0 - 3.0 * centroid), 0.0, 1.0);
}

}  // namespace

double kappa_for_taper(double taper_ratio) {
    return interp(std::clamp(taper_ratio, 0.0, 1.0), table(KAPPA_TAPER), table(KAPPA_VALUE));
}

SchrenkResult analyze_schrenk(const aircraft::AircraftSpec& airframe, const SchrenkSettings& settings) {
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho);
    require_finite_angles(airframe, {settings.alpha_deg, settings.zero_lift_deg, settings.slope_2d_per_rad,
                                     settings.kappa.value_or(0.0)});
    for (const auto& [ratio, twist] : settings.twist_stations) require_finite_angles(airframe, {ratio, twist});
    const double span = f.span, area = f.area, semispan = f.semispan, V = f.speed, rho = f.rho, q = f.q;
    const double mean_chord = area / span;

    SchrenkResult r;
    r.stations = airframe.planform_stations();
    // A ten-millionth of the span (1 µm on a 10 m wing), not a length: the
    // pointed tip of a wing of a few millimetres keeps its shape.
    const double chord_floor = 1e-7 * span;
    const double root_chord = std::max(r.stations.front().chord_m, chord_floor);
    const double tip_chord = std::max(r.stations.back().chord_m, 0.0);
    const double equivalent = equivalent_taper(r.stations);
    r.taper_ratio = std::isfinite(equivalent) ? equivalent : std::clamp(tip_chord / root_chord, 0.0, 1.0);
    r.kappa = settings.kappa.value_or(kappa_for_taper(r.taper_ratio));
    r.slope_2d_per_rad = std::max(settings.slope_2d_per_rad, 0.001);
    const double a_inf = r.slope_2d_per_rad;
    r.slope_3d_per_rad = a_inf / (1.0 + a_inf * area / (pi * span * span) * (1.0 + r.kappa));

    const int count = odd_sample_count(settings.samples);
    r.y = linspace(-semispan, semispan, count);
    r.eta = r.y.cwiseAbs() / semispan;
    r.chord.resize(count);
    for (int i = 0; i < count; ++i) r.chord[i] = std::max(airframe.chord_at(r.eta[i]), chord_floor);

    const VectorXd twist_raw = twist_profile(airframe, r.eta, settings.twist_stations);
    r.mean_twist_deg = trapezoid(twist_raw.cwiseProduct(r.chord), r.y) / std::max(trapezoid(r.chord, r.y), 1e-12);
    r.twist_deg = (twist_raw.array() - r.mean_twist_deg).matrix();
    r.alpha_deg = settings.alpha_deg - settings.zero_lift_deg + r.mean_twist_deg;
    const double alpha_rad = radians(r.alpha_deg);

    r.elliptic_chord.resize(count);
    for (int i = 0; i < count; ++i) {
        r.elliptic_chord[i] = 4.0 / pi * mean_chord * std::sqrt(std::clamp(1.0 - r.eta[i] * r.eta[i], 0.0, 1.0));
    }
    r.schrenk_chord = 0.5 * (r.chord + r.elliptic_chord);
    r.lift_additional = 0.5 * q * r.slope_3d_per_rad * alpha_rad * (r.chord + r.elliptic_chord);
    r.lift_basic = 0.5 * q * a_inf * (r.twist_deg * (pi / 180.0)).cwiseProduct(r.chord);
    r.lift_per_length = r.lift_additional + r.lift_basic;
    r.local_cl = (r.lift_per_length.array() / (q * r.chord.array()).max(1e-12)).matrix();
    r.circulation = r.lift_per_length / std::max(rho * V, 1e-12);
    r.lift_n = trapezoid(r.lift_per_length, r.y);
    r.cl = r.lift_n / std::max(q * area, 1e-12);
    r.area_m2 = area;
    r.aspect_ratio = f.aspect_ratio();
    r.mean_chord_m = mean_chord;
    r.panel_count = std::max(static_cast<int>(r.stations.size()) - 1, 1);
    return r;
}

}  // namespace halvane::wing
