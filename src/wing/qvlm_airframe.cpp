#include "wing/qvlm_airframe.h"

#include <algorithm>
#include <cmath>

#include "airfoil/airfoil_source.h"
#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::wing::qvlm {

namespace {

constexpr int CAMBER_INTERVALS = 240;

long long airfoil_or(long long id, long long fallback) { return id != 0 ? id : fallback; }

}  // namespace

Planform planform_from_airframe(const aircraft::AircraftSpec& airframe, double total_strips) {
    const std::vector<aircraft::PlanformStation> stations = airframe.planform_stations();
    const std::size_t sections = stations.size() - 1;
    const double half = 0.5 * airframe.span_m;
    const double tan_sweep = std::tan(radians(airframe.sweep_deg));
    const double root_chord = stations.front().chord_m;
    // The quarter-chord line is swept by sweep_deg from the root.
    auto x_le = [&](double y, double chord) { return y * tan_sweep + 0.25 * (root_chord - chord); };
    Planform pf;
    pf.name = airframe.label;
    pf.strips = std::max(static_cast<int>(std::trunc(total_strips)), 1);
    for (std::size_t i = 0; i < sections; ++i) {
        const auto& inner = stations[i];
        const auto& outer = stations[i + 1];
        // Two stations at one ratio (two columns of the wing table) leave a
        // section of no width; the other lattices refuse them in these words.
        if (!(outer.s > inner.s)) throw InvalidValue("平面形の折れ点は翼幅方向に増加している必要があります");
        Section sec;
        sec.y0 = half * inner.s;
        sec.y1 = half * outer.s;
        sec.c0 = inner.chord_m;
        sec.c1 = outer.chord_m;
        sec.xle0 = x_le(sec.y0, sec.c0);
        sec.xle1 = x_le(sec.y1, sec.c1);
        pf.sections.push_back(sec);
    }
    return pf;
}

CamberCurve camber_curve(long long airfoil_id, const aircraft::AircraftSpec& airframe) {
    const int n = CAMBER_INTERVALS + 1;
    const double h = 1.0 / CAMBER_INTERVALS;
    CamberCurve curve;
    curve.x = linspace(0.0, 1.0, n);
    Eigen::VectorXd z;
    const auto points = airfoil_source::coordinates(airfoil_id);
    if (!points) {
        z = (4.0 * airframe.camber * curve.x.array() * (1.0 - curve.x.array())).matrix();
    } else {
        const auto [upper, lower] = airfoil_source::split_surfaces(airfoil_source::normalized(*points));
        const Eigen::VectorXd zu = interp(curve.x, upper.col(0), upper.col(1));
        const Eigen::VectorXd zl = interp(curve.x, lower.col(0), lower.col(1));
        z = 0.5 * (zu + zl);
        if (airframe.airfoil_scale) {
            const double peak = z.cwiseAbs().maxCoeff();
            if (peak > 1e-9) z *= airframe.camber / peak;
        }
    }
    curve.slope.resize(n);
    for (int j = 1; j < n - 1; ++j) curve.slope[j] = (z[j + 1] - z[j - 1]) / (2.0 * h);
    curve.slope[0] = (z[1] - z[0]) / h;
    curve.slope[n - 1] = (z[n - 1] - z[n - 2]) / h;
    return curve;
}

AirframeCamberSlope::AirframeCamberSlope(const aircraft::AircraftSpec& airframe, const Planform& planform)
    : stations_(airframe.planform_stations()), sections_(planform.sections) {
    const long long base = airframe.wing_airfoil_id;
    for (std::size_t i = 0; i + 1 < stations_.size(); ++i) {
        const long long id = airfoil_or(stations_[i].airfoil_id, base);
        curves_.push_back(camber_curve(id, airframe));
        fallback_ = fallback_ || airfoil_source::outline_missing(id);
    }
    half_span_ = std::max(0.5 * airframe.span_m, 1e-9);
    blend_ = std::max(airframe.airfoil_blend_m / half_span_, 0.0);
    tip_twist_ = radians(airframe.twist_deg);
}

std::size_t AirframeCamberSlope::section_index(double eta) const {
    const std::size_t last = stations_.size() - 2;
    for (std::size_t i = 0; i < last; ++i)
        if (eta <= stations_[i + 1].s) return i;
    return last;
}

Eigen::VectorXd AirframeCamberSlope::operator()(const Eigen::VectorXd& x, double y) const {
    const double eta = std::clamp(std::abs(y) / half_span_, 0.0, 1.0);
    const std::size_t k = section_index(eta);
    const Section& sec = sections_[k];
    const double chord = std::max(sec.chord(y), 1e-9);
    const Eigen::VectorXd xi = ((x.array() - sec.xle(y)) / chord).cwiseMax(0.0).cwiseMin(1.0).matrix();
    Eigen::VectorXd s = interp(xi, curves_[k].x, curves_[k].slope);
    if (k > 0 && blend_ > 0.0) {
        const double eta_b = stations_[k].s;
        const double width = std::min(blend_, std::max(stations_[k + 1].s - eta_b, 1e-9));
        if (eta < eta_b + width) {
            const double t = std::clamp((eta - eta_b) / width, 0.0, 1.0);
            s = (1.0 - t) * interp(xi, curves_[k - 1].x, curves_[k - 1].slope) + t * s;
        }
    }
    return (s.array() - tip_twist_ * eta).matrix();
}

AirframeCamberSlope camber_slope_from_airframe(const aircraft::AircraftSpec& airframe, const Planform& planform) {
    return AirframeCamberSlope(airframe, planform);
}

}  // namespace halvane::wing::qvlm
