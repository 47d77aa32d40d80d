#include "propeller/section_model.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "airfoil/airfoil_polar.h"
#include "propeller/geometry.h"

namespace halvane::section_model {

namespace {

constexpr double PI = std::numbers::pi;

SectionPolar polar_of(const airfoil_polar::SectionParams& p) {
    SectionPolar s;
    s.lift_slope = p.dcl_dalpha;
    s.zero_lift = p.zero_lift_deg * PI / 180.0;
    s.cl_max = p.max_cl;
    s.cl_min = p.min_cl;
    // A stored polar whose drag falls below zero (an archive that says so)
    // would let the blade elements give thrust for less power than their
    // lift needs: efficiencies past the actuator disc's, figures of merit
    // above 1. No section drag is below zero.
    s.cd_min = std::max(p.min_cd, 0.0);
    s.cl_at_cd_min = p.cl_at_min_cd;
    s.dcd_dcl2 = std::max(p.dcd_dcl2, 0.0);
    return s;
}

}  // namespace

double SectionPolar::cl(double alpha) const { return std::clamp(lift_slope * (alpha - zero_lift), cl_min, cl_max); }

bool SectionPolar::linear(double alpha) const {
    const double straight = lift_slope * (alpha - zero_lift);
    return straight > cl_min && straight < cl_max;
}

double SectionPolar::cd(double lift) const {
    const double d = lift - cl_at_cd_min;
    return cd_min + dcd_dcl2 * d * d;
}

SectionAt uniform(const SectionPolar& polar) {
    return [polar](double, double) { return polar; };
}

SectionPolar builtin_section(double camber) {
    SectionPolar s;
    s.lift_slope = 2.0 * PI;
    s.zero_lift = -2.0 * camber;
    s.cl_max = 1.25;
    s.cl_min = -0.6;
    s.cd_min = 0.012;
    s.cl_at_cd_min = 4.0 * PI * camber;
    s.dcd_dcl2 = 0.02;
    return s;
}

std::vector<std::pair<double, int64_t>> foil_stations(const geometry::PropellerSpec& spec) {
    std::vector<std::pair<double, int64_t>> stations;
    const geometry::BladeTable table = spec.blade_table();
    int64_t last = spec.airfoil_id;
    for (const geometry::BladeRow& row : table) {
        if (row.airfoil_id != 0) last = row.airfoil_id;
        if (last != 0 && airfoil_polar::has_polar(last)) stations.emplace_back(row.rr, last);
    }
    if (table.empty() && spec.airfoil_id != 0 && airfoil_polar::has_polar(spec.airfoil_id)) {
        stations.emplace_back(1.0, spec.airfoil_id);
    }
    return stations;
}

SectionAt blade_section(const geometry::PropellerSpec& spec) {
    const std::vector<std::pair<double, int64_t>> stations = foil_stations(spec);
    if (stations.empty()) {
        const double root = spec.blade_root_rr();
        const double root_camber = spec.camber_root, tip_camber = spec.camber_tip;
        return [root, root_camber, tip_camber](double rr, double) {
            const double s = std::clamp((rr - root) / std::max(1.0 - root, 1e-9), 0.0, 1.0);
            return builtin_section(root_camber + (tip_camber - root_camber) * s);
        };
    }
    return [stations](double rr, double re) {
        auto at = [re](int64_t id) { return *airfoil_polar::section_params_at(id, re); };
        if (rr <= stations.front().first) return polar_of(at(stations.front().second));
        for (size_t k = 1; k < stations.size(); ++k) {
            const auto& [x1, id1] = stations[k];
            if (rr > x1) continue;
            const auto& [x0, id0] = stations[k - 1];
            if (id0 == id1 || x1 <= x0) return polar_of(at(id1));
            return polar_of(airfoil_polar::blend(at(id0), at(id1), (rr - x0) / (x1 - x0)));
        }
        return polar_of(at(stations.back().second));
    };
}

}  // namespace halvane::section_model
