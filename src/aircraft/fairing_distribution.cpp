#include "aircraft/fairing_distribution.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "aircraft/aircraft_geometry.h"
#include "common/numeric.h"

namespace halvane::fairing {

namespace {

// Sampling of the wing and tail sections drawn in the side view.
constexpr int OUTLINE_SAMPLES = 81;

Ring shifted(const geometry::SectionLoop& section, double dx, double dz) {
    Ring out(section.rows(), 2);
    out.col(0) = section.col(0).array() + dx;
    out.col(1) = section.col(1).array() + dz;
    return out;
}

// The index in [first, last] whose x lies nearest to `target`; the lowest on ties.
size_t nearest_x(const std::vector<FairingStation>& stations, size_t first, size_t last, double target) {
    size_t best = first;
    for (size_t i = first + 1; i <= last; ++i)
        if (std::abs(stations[i].x - target) < std::abs(stations[best].x - target)) best = i;
    return best;
}

// An outline lowered into the frame of the fitted stations: their sections
// lie around the spine, which the loft adds back under every part. A part is
// one rigid piece, moved down by the spine's height at its root quarter
// chord (x from the nose), where the loft seats it on the spine.
Ring below_spine(Ring points, double root_x, const aircraft::AircraftSpec& spec,
                 const std::vector<aircraft::SpinePoint>& spine) {
    const double length = std::max(spec.fuselage_len_m, 1e-9);
    points.col(1).array() -= aircraft::spine_offset_at(spine, root_x / length).second;
    return points;
}

}  // namespace

void append_airframe_outlines(const aircraft::AircraftSpec& spec, std::vector<AirframeOutline>& out) {
    if (spec.is_hang_glider()) return;
    const double nose = spec.nose_z();
    const std::vector<aircraft::SpinePoint> spine = spec.fuselage_spine_stations();
    if (spec.span_m > 0 && spec.chord_at(0.0) > 0) {
        const double c = spec.chord_at(0.0);
        const geometry::SectionLoop sec = aircraft::wing_section_at(spec)(0.0, c, OUTLINE_SAMPLES, spec.thickness,
                                                                         spec.camber);
        const Eigen::Vector3d origin = aircraft::wing_origin(spec);
        const Ring points = shifted(sec, origin.z() - nose - 0.25 * c, origin.y());
        out.push_back({"主翼断面", below_spine(points, origin.z() - nose, spec, spine)});
    }
    if (spec.tail_span_m > 0 && spec.tail_chord_m > 0) {
        // The root section of the planform the airframe lofts, on its quarter chord.
        const aircraft::TailPlanform planform = aircraft::h_tail_planform(spec);
        const double ct = planform.root_chord_m;
        const Eigen::Vector3d root = planform.root_quarter_chord;
        const geometry::SectionLoop sec =
            geometry::section_for(aircraft::tail_airfoil(spec), ct, OUTLINE_SAMPLES, 0.09, 0.0);
        const Ring points = shifted(sec, root.z() - nose - 0.25 * ct, root.y());
        out.push_back({"水平尾翼", below_spine(points, root.z() - nose, spec, spine)});
    }
    if (spec.fin_height_m > 0 && spec.fin_chord_m > 0) {
        // The fin's side: root and tip chords on its swept quarter-chord line.
        const aircraft::TailPlanform planform = aircraft::fin_planform(spec);
        const double cf = planform.root_chord_m;
        const double h = planform.span_m;
        const double zb = planform.root_quarter_chord.y();
        const double xr = planform.root_quarter_chord.z() - nose;
        const double xt = xr + h * std::tan(radians(planform.sweep_deg));
        const double ctip = planform.tip_chord_m;
        Ring fin(5, 2);
        fin << xr - 0.25 * cf, zb, xt - 0.25 * ctip, zb + h, xt + 0.75 * ctip, zb + h, xr + 0.75 * cf, zb,
            xr - 0.25 * cf, zb;
        out.push_back({"垂直尾翼", below_spine(std::move(fin), xr, spec, spine)});
    }
}

std::vector<size_t> representatives(const std::vector<FairingStation>& stations, double length,
                                    const std::map<int, int>& picked) {
    const size_t n = stations.size();
    std::vector<size_t> slots;
    if (n <= 3) {
        for (size_t i = 0; i < n; ++i) slots.push_back(i);
    } else {
        size_t widest = 1;
        for (size_t i = 2; i + 1 < n; ++i)
            if (stations[i].params.a > stations[widest].params.a) widest = i;
        slots = {nearest_x(stations, 0, widest - 1, 0.08 * length), widest,
                 nearest_x(stations, widest + 1, n - 1, 0.94 * length)};
    }
    std::vector<size_t> result;
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        size_t index = slots[slot];
        const auto pick = picked.find(static_cast<int>(slot));
        if (pick != picked.end() && pick->second >= 0 && static_cast<size_t>(pick->second) < n) index = pick->second;
        if (std::find(result.begin(), result.end(), index) == result.end()) result.push_back(index);
    }
    std::sort(result.begin(), result.end());
    return result;
}

double limit_edited_value(std::string_view key, double value, size_t row, const std::vector<FairingStation>& stations,
                          double length) {
    if (key == "mu" || key == "ml") return std::clamp(value, M_RANGE.first, M_RANGE.second);
    if (key == "nu" || key == "nl") return std::clamp(value, N_RANGE.first, N_RANGE.second);
    if (key == "x") {
        const double gap = 0.01 * length;
        const bool previous = row > 0 && row - 1 < stations.size(), next = row + 1 < stations.size();
        const double lo = previous ? stations[row - 1].x + gap : 0.0;
        const double hi = next ? stations[row + 1].x - gap : length;
        double x = std::clamp(value, std::min(lo, hi), std::max(lo, hi));
        // Neighbours closer together than the gap leave a range that reaches
        // past them: a station never passes its neighbour.
        if (previous) x = std::max(x, stations[row - 1].x);
        if (next) x = std::min(x, stations[row + 1].x);
        return x;
    }
    if (key == "a" || key == "bu" || key == "bl") return std::max(std::min(value, length), 0.0001);
    return std::clamp(value, -length, length);
}

double SectionParams::*param_member(std::string_view key) {
    for (size_t i = 0; i < PARAM_KEYS.size(); ++i)
        if (PARAM_KEYS[i] == key) return PARAM_MEMBERS[i];
    return nullptr;
}

double param_value(const SectionParams& params, std::string_view key) {
    if (key == "rms") return params.rms;
    double SectionParams::*member = param_member(key);
    return member ? params.*member : std::numeric_limits<double>::quiet_NaN();
}

GraphRange graph_range(const std::vector<double>& values, std::string_view first_key) {
    GraphRange range;
    if (!values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        range = {*lo, *hi};
    }
    const double least = first_key == "nu" || first_key == "nl" || first_key == "z0" ? 0.1 : 0.5;
    if (range.hi - range.lo < least) {
        const double middle = (range.hi + range.lo) / 2;
        range = {middle - least / 2, middle + least / 2};
    }
    const double pad = 0.18 * (range.hi - range.lo);
    return {range.lo - pad, range.hi + pad};
}

}  // namespace halvane::fairing
