// GCC 12 at -O2 under the sanitizers takes the copy of an empty
// std::optional<Eigen::VectorXd> (the absent tangential loads of a case) for a
// read of uninitialised storage; nothing of ours is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "structure/structural_cases.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "aircraft/aircraft_spec.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/interval_peak.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "structure/swept_spar.h"

namespace halvane::structure {

namespace {

constexpr double G = 9.80665;  // m/s²

// A method's lift over the whole span as a piecewise-linear line through
// its points (sorted by y, within ±half). Where its outermost points lie
// short of the tips, the line runs on from them linearly to zero at the
// tips: a method that stops short of the tip has not found the lift there to
// be nothing, and dropping it would unload the outer elements.
struct LiftLine {
    std::vector<double> y, lift;
};

LiftLine lift_line(const VectorXd& ys, const VectorXd& lift, double half) {
    LiftLine out;
    out.y.reserve(static_cast<size_t>(ys.size()) + 2);
    out.lift.reserve(out.y.capacity());
    if (ys[0] > -half) out.y.push_back(-half), out.lift.push_back(0.0);
    for (Eigen::Index i = 0; i < ys.size(); ++i) out.y.push_back(ys[i]), out.lift.push_back(lift[i]);
    if (ys[ys.size() - 1] < half) out.y.push_back(half), out.lift.push_back(0.0);
    return out;
}

// The exact integrals over [a, b] of the line's lift l and of l·(x − m) for
// the element's centre m = (a + b)/2: its force and its first moment about
// its centre, toward +y.
std::pair<double, double> element_lift(const LiftLine& line, double a, double b) {
    const double m = 0.5 * (a + b);
    double force = 0.0, first = 0.0;
    const size_t count = line.y.size();
    size_t i = static_cast<size_t>(std::upper_bound(line.y.begin(), line.y.end(), a) - line.y.begin());
    i = i > 0 ? i - 1 : 0;
    for (; i + 1 < count && line.y[i] < b; ++i) {
        const double p = line.y[i], q = line.y[i + 1];
        const double u = std::max(a, p), v = std::min(b, q);
        if (!(v > u) || !(q > p)) continue;
        const double slope = (line.lift[i + 1] - line.lift[i]) / (q - p);
        const double lu = line.lift[i] + slope * (u - p), lv = line.lift[i] + slope * (v - p);
        const double du = u - m, dv = v - m, w = v - u;
        force += 0.5 * w * (lu + lv);
        first += w / 6.0 * (lu * (2.0 * du + dv) + lv * (du + 2.0 * dv));
    }
    return {force, first};
}

// The moment of the line's lift between a and b about the point p, one of
// the two ends: ∫ l(x)·|x − p| dx.
double lift_moment_about_end(const LiftLine& line, double a, double b, double p) {
    if (!(b > a)) return 0.0;
    const auto [force, first] = element_lift(line, a, b);
    const double m = 0.5 * (a + b);
    return p <= a ? first + force * (m - p) : force * (p - m) - first;
}

}  // namespace

WingStructure structural_model(const aircraft::AircraftSpec& airframe, const StructuralSettings& settings) {
    const double half = std::max(0.5 * airframe.span_m, 1e-06);
    const int n = settings.stations_half;
    const VectorXd y = linspace(0.0, half, n);
    const VectorXd eta = y / half;
    const double inner = radians(airframe.dihedral_deg);
    const double outer = radians(airframe.dihedral_outer_deg);
    const double eta_break = airframe.dihedral_break;

    VectorXd z = VectorXd::Zero(y.size());
    for (Eigen::Index i = 0; i + 1 < y.size(); ++i) {
        const double middle = 0.5 * (eta[i] + eta[i + 1]);
        z[i + 1] = z[i] + (y[i + 1] - y[i]) * std::tan(middle <= eta_break ? inner : outer);
    }
    const VectorXd ends = (VectorXd(2) << 0.0, 1.0).finished();
    auto log_linear = [&](double root, double tip) -> VectorXd {
        const VectorXd logs = (VectorXd(2) << std::log(root), std::log(tip)).finished();
        return interp(eta, ends, logs).array().exp();
    };
    return WingStructure::from_half_wing(y, log_linear(settings.ei_root, settings.ei_tip),
                                         log_linear(settings.gj_root, settings.gj_tip), z);
}

std::pair<VectorXd, VectorXd> symmetric_distribution(const std::string& label, const VectorXd& y,
                                                     const VectorXd& lift_per_length, double half_span) {
    std::vector<std::pair<double, double>> points;
    const Eigen::Index count = std::min(y.size(), lift_per_length.size());
    for (Eigen::Index i = 0; i < count; ++i)
        if (std::isfinite(y[i]) && std::isfinite(lift_per_length[i])) points.emplace_back(y[i], lift_per_length[i]);
    if (points.size() < 2) throw InvalidValue(label + ": 揚力分布点が不足しています");
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::pair<double, double>> full;
    if (points.front().first >= -1e-08) {
        // The right half only: mirror it, without doubling a root point.
        const size_t skip = std::fabs(points.front().first) < 1e-08 ? 1 : 0;
        for (size_t k = points.size(); k-- > skip;) full.emplace_back(-points[k].first, points[k].second);
        full.insert(full.end(), points.begin(), points.end());
    } else {
        full = std::move(points);
    }
    VectorXd out_y(static_cast<Eigen::Index>(full.size())), out_lift(out_y.size());
    for (size_t k = 0; k < full.size(); ++k) {
        out_y[static_cast<Eigen::Index>(k)] = std::clamp(full[k].first, -half_span, half_span);
        out_lift[static_cast<Eigen::Index>(k)] = full[k].second;
    }
    return {out_y, out_lift};
}

LoadCaseSetup::LoadCaseSetup(const aircraft::AircraftSpec& airframe, const StructuralSettings& settings)
    : structure_(structural_model(airframe, settings)) {
    const VectorXd& y = structure_.y;
    const Eigen::Index elements = y.size() - 1;
    mid_ = structure_.y_cp();
    width_ = y.tail(elements) - y.head(elements);
    half_ = 0.5 * airframe.span_m;
    load_factor_ = settings.load_factor;
    elastic_axis_ = settings.elastic_axis;

    // A modulus or a spar depth of nothing gives no stress, and an allowable
    // that is no finite positive number no safety factor: either would read
    // as a spar that holds. (A modulus that is no number fails the case as
    // its stress does.)
    if (settings.young_gpa <= 0.0 || !(settings.allowable_mpa > 0.0 && std::isfinite(settings.allowable_mpa)) ||
        !(settings.spar_depth_ratio > 0.0 && std::isfinite(settings.spar_depth_ratio)))
        throw InvalidValue("桁のヤング率・許容曲げ応力・桁高さは正の値にしてください");
    const double young = settings.young_gpa * 1e9;
    allowable_pa_ = settings.allowable_mpa * 1e6;
    // The spar's depth comes from the section's thickness: a wing without
    // one has no bending stress to give, and none is made up for it.
    const double thickness = airframe.thickness;
    if (!(thickness > 0.0 && std::isfinite(thickness)))
        throw InvalidValue("主翼の翼厚比が正の値でないので、桁の曲げ応力を出せません");
    const double span_floor = std::max(half_, 1e-09);
    const auto half_depth = [&](double at) {
        return 0.5 * settings.spar_depth_ratio * thickness * airframe.chord_at(std::fabs(at) / span_floor);
    };
    half_height_.resize(y.size());
    for (Eigen::Index j = 0; j < y.size(); ++j) half_height_[j] = half_depth(y[j]);
    std::vector<double> knots(y.data() + structure_.root(), y.data() + y.size());
    for (const aircraft::PlanformSection& section : airframe.planform_sections())
        if (section.s > 0.0 && section.s < 1.0) knots.push_back(section.s * half_);
    std::sort(knots.begin(), knots.end());
    knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
    depth_y_ = Eigen::Map<const VectorXd>(knots.data(), static_cast<Eigen::Index>(knots.size()));
    depth_half_ = depth_y_.unaryExpr(half_depth);
    inertia_ = structure_.EI / young;
    chord_mid_.resize(elements);
    for (Eigen::Index k = 0; k < elements; ++k) chord_mid_[k] = airframe.chord_at(std::fabs(mid_[k]) / span_floor);
    // The wing's weight, times the load factor, in proportion to the area
    // each element covers, at that area's centroid: spread evenly over the
    // span it would sit too far out on a tapered wing and relieve the root
    // by more than the wing does (2 % of the root moment at taper 0.4 and a
    // wing a tenth of the lift).
    const std::vector<aircraft::PlanformSection> sections = airframe.planform_sections();
    VectorXd area(elements), first(elements);
    for (Eigen::Index k = 0; k < elements; ++k) {
        const aircraft::ChordIntegrals c = aircraft::chord_integrals(
            sections, std::fabs(y[k]) / span_floor, std::fabs(y[k + 1]) / span_floor, std::fabs(mid_[k]) / span_floor);
        area[k] = c.area, first[k] = c.moment * span_floor;
    }
    const double whole = area.sum();
    const double wing_weight = settings.wing_mass * G * load_factor_;
    if (whole > 0.0 && std::isfinite(whole)) {
        weight_ = wing_weight * area / whole;
        weight_offset_ = -wing_weight * first / whole;
    } else {
        weight_ = wing_weight * width_ / std::max(airframe.span_m, 1e-09);
        weight_offset_ = VectorXd::Zero(elements);
    }
    // A method's lift per metre of span is vertical; the element's force is
    // normal to the element, so it is larger by 1/cos of the dihedral.
    normal_scale_ = (structure_.dihedral_deg() * RAD).array().cos().inverse().matrix();
    q_ = 0.5 * settings.rho * settings.speed * settings.speed;
    cm0_ = settings.cm0;
    // The quarter-chord line, where the lift acts, is straight on every
    // planform (leading_edge_setback). Its forces, at spanwise levers Δy
    // from a station on it, lie Δy/cos Λ from that station along it: the
    // moment normal to a spar along it is the beam's over cos Λ (a hang
    // glider's 39° carries 29 % more than the beam's moment says).
    sweep_scale_ = spar_length_ratio(airframe.sweep_deg);
    // The torque about the beam, nose-up positive, bends such a spar as
    // well: normal to it the moment is the beam's over cos Λ less the torque
    // times sin Λ (a nose-down wing swept aft bends further up).
    couple_share_ = spar_couple_share(airframe.sweep_deg);
}

StructuralCase LoadCaseSetup::solve(const std::string& key, const std::string& label, const VectorXd& y,
                                    const VectorXd& lift_per_length) const {
    const auto [ys, lift] = symmetric_distribution(label, y, lift_per_length, half_);
    const LiftLine line = lift_line(ys, lift, half_);
    const Eigen::Index elements = mid_.size();
    const VectorXd& station_y = structure_.y;
    VectorXd normal(elements), offset(elements), moment(elements);
    for (Eigen::Index k = 0; k < elements; ++k) {
        // Each element carries the integral of the lift over it, at the
        // lift's own centroid: the force's moment about the element's centre
        // (outboard positive: toward −y on the left half). Along the element
        // the offset is 1/cos of the dihedral longer than along y, and the
        // normal force larger by as much.
        const auto [force, first] = element_lift(line, station_y[k], station_y[k + 1]);
        const double outboard = k >= structure_.root() ? first : -first;
        normal[k] = force * normal_scale_[k] * load_factor_;
        offset[k] = outboard * normal_scale_[k] * normal_scale_[k] * load_factor_;
        // Lift at the quarter chord about the elastic axis, plus the section's
        // own moment (which does not scale with the load factor).
        const double c = chord_mid_[k];
        moment[k] = normal[k] * (elastic_axis_ - 0.25) * c + q_ * c * c * width_[k] * cm0_;
    }
    StructuralCase out;
    out.key = key;
    out.label = label;
    // The weight's centroid off the element's centre moves the moment at
    // the stations by its offset moment; the lift's own spread, below, is
    // taken out of the moment by the lift's offset alone.
    const DistributedLoads loads(normal, std::nullopt, moment, weight_, VectorXd(offset + weight_offset_));
    out.result = solve_structure(structure_, loads);
    double largest = 0.0;
    // A stress that is no number comes only from loads or a section that are
    // none; it fails the case rather than being passed over.
    const auto take = [&](double stress) {
        if (std::isnan(stress)) throw InvalidValue(label + ": 荷重か断面に数でない値があるので、曲げ応力を出せません");
        largest = std::max(largest, stress);
    };
    const VectorXd& bending = out.result.bending_moment;
    const VectorXd& torque = out.result.torque;
    // The moment normal to the spar along the swept quarter-chord line.
    const auto spar_moment = [&](double beam_moment, double beam_torque) {
        return beam_moment * sweep_scale_ - couple_share_ * beam_torque;
    };
    for (Eigen::Index j = 0; j < bending.size(); ++j)
        take(std::fabs(spar_moment(bending[j], torque[j])) * half_height_[j] / inertia_[j]);
    // The root entry holds the left half's moment; the right half's own root
    // moment is the larger one under a loading heavier on the right.
    const Eigen::Index root = structure_.root();
    take(std::fabs(spar_moment(out.result.root_bending_moment_right, out.result.root_torque_right)) *
         half_height_[root] / inertia_[root]);
    // Between two stations the moment and the section both change, and the
    // stress can peak inside the element: EI runs log-linearly from station
    // to station (as the beam's stiffness is laid out), the spar depth as
    // the chord does.
    //
    // The beam spreads an element's lift linearly along it, with the lift's
    // own resultant and centroid: right at the stations, but where the lift
    // line bends inside the element (a method's points lie between the
    // stations) the moment between them is that of the lift itself. Along
    // the element the lever is 1/cos of the dihedral longer than along y and
    // the normal force larger by as much.
    const BendingAlongBeam along(structure_, loads);
    for (Eigen::Index k = 0; k < elements; ++k) {
        const bool right = k >= structure_.root();
        const Eigen::Index inner = right ? k : k + 1, outer = right ? k + 1 : k;
        const double log_inner = std::log(inertia_[inner]), log_outer = std::log(inertia_[outer]);
        const double length = width_[k] * normal_scale_[k];
        const double lift_scale = load_factor_ * normal_scale_[k] * normal_scale_[k];
        // The element's pitching moment is spread evenly along it, so the
        // torque runs linearly between its stations (the right half's own
        // at the root).
        const double torque_inner = right && inner == root ? out.result.root_torque_right : torque[inner];
        const double torque_outer = torque[outer];
        const double peak = interval_peak([&](double t) {
            const double py = station_y[inner] + t * (station_y[outer] - station_y[inner]);
            const double share = 1.0 - t;
            const double spread = share * share * (0.5 * normal[k] * length + offset[k] * (3.0 - 2.0 * share));
            const double own = lift_scale * (right ? lift_moment_about_end(line, py, station_y[outer], py)
                                                   : lift_moment_about_end(line, station_y[outer], py, py));
            const double inertia = std::exp(log_inner + t * (log_outer - log_inner));
            const double beam_torque = torque_inner + t * (torque_outer - torque_inner);
            return std::fabs(spar_moment(along.at(k, t) - spread + own, beam_torque)) *
                   interp(std::fabs(py), depth_y_, depth_half_) / inertia;
        });
        take(peak);
    }
    out.max_stress_pa = largest;
    out.safety_factor =
        out.max_stress_pa > 1e-12 ? allowable_pa_ / out.max_stress_pa : std::numeric_limits<double>::infinity();
    return out;
}

wing::SweepSettings sweep_settings(const StructuralSettings& settings) {
    wing::SweepSettings out;
    out.alpha_deg = settings.alpha_deg;
    out.speed_mps = settings.speed;
    out.rho = settings.rho;
    out.samples = settings.samples;
    out.zero_lift_deg = settings.zero_lift_deg;
    out.slope_per_rad = settings.slope_per_rad;
    out.keys = settings.keys;
    return out;
}

std::pair<WingStructure, std::vector<StructuralCase>> calculate_cases(const aircraft::AircraftSpec& airframe,
                                                                      const wing::SweepResult& sweep,
                                                                      const StructuralSettings& settings) {
    const LoadCaseSetup setup(airframe, settings);
    std::vector<StructuralCase> cases;
    for (const wing::MethodResult& method : sweep.succeeded())
        cases.push_back(setup.solve(method.key, method.label, method.y, method.lift_per_length));
    return {setup.structure(), std::move(cases)};
}

TrimResult trim_alpha_deg(const aircraft::AircraftSpec& airframe, const StructuralSettings& settings,
                          double load_factor, const std::string& key, const std::vector<wing::MethodEntry>* table) {
    const double speed = std::max(settings.speed, 1e-06);
    const double rho = std::max(settings.rho, 1e-09);
    const double area = std::max(airframe.wing_area(), 1e-09);
    const double weight = airframe.flight_mass_kg * G;
    if (!(weight > 0.0)) throw InvalidValue("機体の飛行質量が入っていないので、つり合う迎角を出せません");
    const double required = weight * load_factor / (0.5 * rho * speed * speed * area);

    wing::SweepSettings run;
    run.speed_mps = speed;
    run.rho = rho;
    run.samples = std::min(settings.samples, 121);
    run.zero_lift_deg = settings.zero_lift_deg;
    run.slope_per_rad = settings.slope_per_rad;
    run.keys = std::vector<std::string>{key};
    auto cl_at = [&](double alpha) {
        run.alpha_deg = alpha;
        const std::vector<wing::MethodResult> succeeded = wing::run_sweep(airframe, run, {}, {}, table).succeeded();
        if (succeeded.empty()) throw InvalidValue("揚力線理論の計算に失敗しました");
        return succeeded.front().cl;
    };
    const double cl0 = cl_at(0.0);
    const double slope = (cl_at(8.0) - cl0) / 8.0;
    if (!(std::fabs(slope) >= 1e-09)) throw InvalidValue("揚力傾斜が求まりません");
    return {(required - cl0) / slope, required};
}

void write_structural_csv(const std::filesystem::path& path, const std::vector<StructuralCase>& cases) {
    CsvWriter csv(path);
    csv.write_record({"LLT手法", "y[m]", "せん断力[N]", "曲げモーメント[Nm]", "ねじりモーメント[Nm]", "たわみ[m]", "曲げ角[deg]",
                      "ねじり角[deg]", "最大曲げ応力[MPa]", "安全率"});
    for (const StructuralCase& c : cases) {
        const StructureResult& r = c.result;
        const std::string stress = format_repr(c.max_stress_pa / 1e6);
        const std::string safety = format_repr(c.safety_factor);
        for (Eigen::Index i = 0; i < r.y.size(); ++i)
            csv.write_record({c.label, format_repr(r.y[i]), format_repr(r.shear[i]), format_repr(r.bending_moment[i]),
                              format_repr(r.torque[i]), format_repr(r.deflection[i]), format_repr(r.bend_angle_deg[i]),
                              format_repr(r.twist_deg[i]), stress, safety});
    }
    csv.close();
}

}  // namespace halvane::structure
