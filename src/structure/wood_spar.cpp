#include "structure/wood_spar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::structure {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Linear over ascending xp, the end values held outside, NaN for NaN.
double clamped_interp(double x, const std::vector<double>& xp, const std::vector<double>& fp) {
    if (xp.empty()) return NaN;
    const auto map = [](const std::vector<double>& v) {
        return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
    };
    return interp(x, map(xp), map(fp));
}

ArrayXd floor_at(const ArrayXd& a, double low) { return a.max(low); }

ArrayXd nan_to_zero(const ArrayXd& a) { return a.isNaN().select(ArrayXd::Zero(a.size()), a); }

bool any_nan(const ArrayXd& a) { return a.isNaN().any(); }

}  // namespace

const std::vector<WoodMaterial> FLANGE_MATERIALS = {
    {"シトカスプルース (含水15%)", 0.41, 6.61, 3.3, 0.7, 970, "ANC-18。米国内での運用に適合"},
    {"レッドスプルース (含水15%)", 0.41, 6.54, 3.45, 0.63, 928, "ANC-18"},
    {"ホワイトスプルース (含水15%)", 0.45, 6.12, 3.09, 0.6, 809, "ANC-18"},
    {"シトカスプルース (含水20%)", 0.41, 5.41, 2.6, 0.6, 893, "ANC-18。熱帯地域での運用に適合"},
    {"檜 (ひのき)", 0.4, 3.8, 3.2, 0.6, 900, "日本産材の許容応力表より(曲げ強さを引張に充当)"},
    {"えぞ松", 0.4, 5.0, 3.2, 0.6, 880, "同上"},
};

const std::vector<PlywoodGrade> PLYWOOD_GRADES = {
    {0.5, 1.2, 540}, {1.0, 1.2, 900}, {1.5, 1.2, 1300}, {2.0, 1.2, 1700}, {2.5, 1.2, 2100},
};

double plywood_weight(double thickness_mm) {
    std::vector<double> t, w;
    for (const auto& g : PLYWOOD_GRADES) {
        t.push_back(g.thickness_mm);
        w.push_back(g.weight_g_m2);
    }
    return clamped_interp(thickness_mm, t, w);
}

LoadCase::LoadCase(std::string key_, std::string label_, double speed_, double load_factor_)
    : key(std::move(key_)),
      label(std::move(label_)),
      speed(speed_),
      load_factor(load_factor_),
      alpha_deg(NaN),
      center_of_pressure(NaN) {}

// ---- Envelope -------------------------------------------------------------

double stall_speed(double mass_kg, double area_m2, double cl_max) {
    return std::sqrt(LIFT_CONSTANT * std::max(mass_kg, 0.0) / std::max(area_m2 * cl_max, 1e-9));
}

namespace {

struct EnvelopeSpeeds {
    double vs, va, vd;
};

EnvelopeSpeeds envelope_speeds(double mass_kg, double area_m2, double cl_max, double n1, double speed_dive) {
    const double vs = stall_speed(mass_kg, area_m2, cl_max);
    const double va = vs * std::sqrt(std::max(n1, 0.0));
    const double vd = speed_dive != 0.0 ? speed_dive : 1.87 * vs;
    return {vs, va, vd};
}

}  // namespace

std::vector<LoadCase> flight_envelope(double mass_kg, double area_m2, double cl_max, double n1, double n2,
                                      double speed_dive, double speed_cruise) {
    const auto [vs, va, vd] = envelope_speeds(mass_kg, area_m2, cl_max, n1, speed_dive);
    const double vc = speed_cruise != 0.0 ? speed_cruise : 1.47 * vs;
    std::vector<LoadCase> cases = {
        LoadCase("A", "A (VA, n1)", va, n1),      LoadCase("D", "D (VD, n2)", vd, n2),
        LoadCase("Do", "Do (VD, 0G)", vd, 0.0),   LoadCase("C", "C (VC, 1G)", vc, 1.0),
        LoadCase("Vs1G", "1G (Vs)", vs, 1.0),     LoadCase("Vd1G", "1G (VD)", vd, 1.0),
    };
    for (auto& c : cases) {
        const double v = std::max(c.speed, 1e-6);
        c.cl = LIFT_CONSTANT * c.load_factor * mass_kg / (v * v * std::max(area_m2, 1e-9));
    }
    return cases;
}

std::pair<Outline, Outline> envelope_outline(double mass_kg, double area_m2, double cl_max, double n1,
                                             double n2, double speed_dive, double points) {
    const auto [vs, va, vd] = envelope_speeds(mass_kg, area_m2, cl_max, n1, speed_dive);
    const long count = std::max(static_cast<long>(std::trunc(points)), 2L);
    Outline upper;
    upper.reserve(static_cast<size_t>(count) + 2);
    for (long i = 0; i < count; ++i) {
        const double v = i == count - 1 ? va : va * static_cast<double>(i) / static_cast<double>(count - 1);
        upper.emplace_back(v, v * v * cl_max * area_m2 / (LIFT_CONSTANT * std::max(mass_kg, 1e-9)));
    }
    upper.emplace_back(vd, n1);
    upper.emplace_back(vd, 0.0);
    Outline lower;
    if (n2 < 0.0)
        lower = {{vs, 0.0}, {vd, n2}, {vd, 0.0}};
    else
        lower = {{vs, 0.0}, {vd, 0.0}};
    return {upper, lower};
}

// ---- Section polar and axes -------------------------------------------------

SectionPolar polar_from_table(const std::vector<double>& alpha_deg, const std::vector<double>& cl,
                              const std::vector<double>& cd) {
    struct Row {
        double alpha, cl, cd;
    };
    std::vector<Row> rows;
    const size_t n = std::min({alpha_deg.size(), cl.size(), cd.size()});
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(alpha_deg[i]) && std::isfinite(cl[i]) && std::isfinite(cd[i]))
            rows.push_back({alpha_deg[i], cl[i], cd[i]});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.alpha < b.alpha; });
    // A run past stall turns back in CL: keep the attached branch between the
    // angles of least and greatest CL, so that CL rises with the angle.
    if (!rows.empty()) {
        size_t lo = 0, hi = 0;
        for (size_t i = 1; i < rows.size(); ++i) {
            if (rows[i].cl < rows[lo].cl) lo = i;
            if (rows[i].cl > rows[hi].cl) hi = i;
        }
        const size_t first = std::min(lo, hi), last = std::max(lo, hi);
        rows = std::vector<Row>(rows.begin() + static_cast<long>(first), rows.begin() + static_cast<long>(last) + 1);
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.cl < b.cl; });
    }
    auto xp = std::make_shared<std::vector<double>>();
    auto alpha = std::make_shared<std::vector<double>>();
    auto drag = std::make_shared<std::vector<double>>();
    for (const auto& r : rows) {
        xp->push_back(r.cl);
        alpha->push_back(r.alpha);
        drag->push_back(r.cd);
    }
    return {[xp, alpha](double x) { return clamped_interp(x, *xp, *alpha); },
            [xp, drag](double x) { return clamped_interp(x, *xp, *drag); }};
}

SectionPolar simple_polar(double zero_lift_deg, double slope_per_rad, double cd_min, double cd_factor,
                          double cl_at_cd_min) {
    const double slope = std::max(slope_per_rad, 1e-9);
    return {[=](double cl) { return zero_lift_deg + degrees(cl / slope); },
            [=](double cl) { return cd_min + cd_factor * (cl - cl_at_cd_min) * (cl - cl_at_cd_min); }};
}

LoadCase& resolve_axes(LoadCase& c, double alpha_deg, double cd, double cm_ac, double axis_position,
                       double axis_angle_deg) {
    const double phi = radians(alpha_deg - axis_angle_deg);
    const double cl = c.cl;
    c.alpha_deg = alpha_deg;
    c.cn = cl * std::cos(phi) + cd * std::sin(phi);
    c.ct = -cl * std::sin(phi) + cd * std::cos(phi);
    c.cm_axis = cm_ac + (axis_position - 0.25) * cl;
    c.center_of_pressure = std::fabs(cl) > 1e-9 ? 0.25 - cm_ac / cl : NaN;
    return c;
}

// ---- Sizing chain -----------------------------------------------------------

std::pair<ArrayXd, ArrayXd> _panel_values(const ArrayXd& station_mm, const ArrayXd& chord_mm) {
    const Eigen::Index n = station_mm.size();
    ArrayXd area = ArrayXd::Zero(n), mac = ArrayXd::Zero(n);
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        const double width = station_mm[i + 1] - station_mm[i];
        const double c1 = chord_mm[i], c2 = chord_mm[i + 1];
        area[i] = (c1 + c2) * width / 2.0 / 1000000.0;
        const double total = c1 + c2;
        mac[i] = total > 0 ? 0.6666666666666666 * (total - c1 * c2 / total) : 0.0;
    }
    return {area, mac};
}

ArrayXd _cumulative_from_tip(const ArrayXd& values, const ArrayXd& station_mm) {
    const Eigen::Index n = station_mm.size();
    ArrayXd out = ArrayXd::Zero(n);
    for (Eigen::Index i = n - 2; i >= 0; --i) out[i] = out[i + 1] + values[i];
    return out;
}

ArrayXd _moment_from_shear(const ArrayXd& shear, const ArrayXd& station_mm) {
    const Eigen::Index n = station_mm.size();
    ArrayXd out = ArrayXd::Zero(n);
    for (Eigen::Index i = n - 2; i >= 0; --i) {
        const double width = (station_mm[i + 1] - station_mm[i]) / 1000.0;
        out[i] = out[i + 1] + 0.5 * (shear[i] + shear[i + 1]) * width;
    }
    return out;
}

std::pair<double, double> flange_ratio(double x) {
    if (!(x <= 0.24)) return {NaN, NaN};  // beyond the chart, or NaN
    return {4.3906 * x * x * x + 0.30825 * x * x + 1.0197 * x, 9.9041 * x * x * x - 1.261 * x * x + 0.58307 * x};
}

std::pair<ArrayXd, ArrayXd> flange_ratio(const ArrayXd& strength) {
    ArrayXd upper(strength.size()), lower(strength.size());
    for (Eigen::Index i = 0; i < strength.size(); ++i) std::tie(upper[i], lower[i]) = flange_ratio(strength[i]);
    return {upper, lower};
}

namespace {

const char* const W1 = "曲げ強度 M/(σc·B·H²) が 0.24 を超える断面があります。フランジ幅か桁高さを増やしてください。";
const char* const W2 = "下フランジとウェブの接着面が不足する断面があります(剪断流 ÷ 許容剪断応力 より薄い)。";
const char* const W3 = "桁ウェブの板厚が足りない断面があります。";
const char* const W4 = "ボックスウェブの板厚が足りない断面があります。";

// The chart ends at a strength ratio of 0.24.
constexpr double CHART_LIMIT = 0.24;

void check_stations(const ArrayXd& station, const ArrayXd& chord, const SparInputs& in) {
    for (Eigen::Index i = 0; i < station.size(); ++i) {
        if (!std::isfinite(station[i]) || !std::isfinite(chord[i]))
            throw InvalidValue("ステーションの値が数ではありません");
        if (i > 0 && !(station[i] > station[i - 1]))
            throw InvalidValue("ステーションは翼根から翼端へ増える順に並べてください");
        if (!(chord[i] > 0.0)) throw InvalidValue("コードは正の値にしてください");
    }
    if (!(in.box_width_root_mm > 0.0) || !(in.box_width_tip_mm > 0.0))
        throw InvalidValue("ボックス幅は正の値にしてください");
}

}  // namespace

SparResult solve_spar(const SparInputs& in) {
    // 1. Stations.
    const Eigen::Index n = static_cast<Eigen::Index>(in.stations.size());
    if (n < 3) throw InvalidValue("ステーションは 3 点以上必要です");
    ArrayXd station(n), chord(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        station[i] = in.stations[static_cast<size_t>(i)].first;
        chord[i] = in.stations[static_cast<size_t>(i)].second;
    }
    // Refused here rather than giving meaningless loads: stations that do
    // not increase, and sections without chord or box width.
    check_stations(station, chord, in);

    // 2–4. Geometry.
    const ArrayXd fraction = station / std::max(station[n - 1], 1e-9);
    const ArrayXd height = floor_at(in.thickness_ratio * chord - in.spar_height_margin_mm, 5.0);
    const ArrayXd flange_width =
        in.flange_width_root_mm + (in.flange_width_tip_mm - in.flange_width_root_mm) * fraction;
    ArrayXd box_width = in.box_width_root_mm + (in.box_width_tip_mm - in.box_width_root_mm) * fraction;

    // 5–7. Panels and the wing half's own weight.
    const auto [area, mac] = _panel_values(station, chord);
    const ArrayXd weight_share = area / std::max(area.sum(), 1e-12);
    const ArrayXd panel_weight = in.wing_mass_kg * weight_share;
    const ArrayXd weight_shear = _cumulative_from_tip(panel_weight, station);
    const ArrayXd weight_moment = _moment_from_shear(weight_shear, station);

    // 8.
    SparResult r;
    r.station_mm = station;
    r.chord_mm = chord;
    r.height_mm = height;
    r.flange_width_mm = flange_width;
    r.box_width_mm = box_width;
    r.weight_shear = weight_shear;
    r.weight_moment = weight_moment;

    // 9–10. Cases and section polar.
    auto cases = flight_envelope(in.mass_kg, in.area_m2, in.cl_max, in.n1, in.n2, in.speed_dive, in.speed_cruise);
    const PolarFunction alpha_of =
        in.alpha_of_cl ? in.alpha_of_cl : PolarFunction([](double cl) { return degrees(cl / (2.0 * std::numbers::pi)); });
    const PolarFunction drag_of =
        in.cd_of_cl ? in.cd_of_cl : PolarFunction([](double cl) { return 0.012 + 0.02 * cl * cl; });

    // 11. Spanwise loads of every case.
    for (auto& c : cases) {
        resolve_axes(c, alpha_of(c.cl), drag_of(c.cl), in.cm_ac, in.axis_position, in.axis_angle_deg);
        const double pressure = c.speed * c.speed / LIFT_CONSTANT;
        const ArrayXd delta_n = pressure * c.cn * area;
        const ArrayXd delta_t = pressure * c.ct * area;
        const ArrayXd delta_q = pressure * (mac / 1000.0) * c.cm_axis * area;
        CaseLoads loads{c, {}, {}, {}, {}, {}, {}, {}};
        loads.shear_n = _cumulative_from_tip(delta_n, station);
        loads.shear_t = _cumulative_from_tip(delta_t, station);
        loads.torque = _cumulative_from_tip(delta_q, station);
        loads.moment_n = _moment_from_shear(loads.shear_n, station);
        loads.moment_t = _moment_from_shear(loads.shear_t, station);
        loads.net_shear = loads.shear_n - c.load_factor * weight_shear;
        loads.net_moment = _moment_from_shear(loads.net_shear, station);
        r.cases.insert_or_assign(c.key, std::move(loads));
    }

    // 12. Design case: the largest absolute net root moment, the first on a tie.
    const CaseLoads* design = nullptr;
    for (const auto& [key, loads] : r.cases)
        if (!design || std::fabs(loads.net_moment[0]) > std::fabs(design->net_moment[0])) design = &loads;
    r.design_case = design->load_case.key;

    // 13–14. Ultimate loads and the (limit) torque envelope.
    r.ultimate_moment = design->net_moment.abs() * in.safety_factor;
    r.ultimate_shear = design->net_shear.abs() * in.safety_factor;
    r.max_torque = ArrayXd::Zero(n);
    for (const auto& [key, loads] : r.cases) r.max_torque = r.max_torque.max(loads.torque.abs());

    // 15–16. Bending strength ratio and least flange thicknesses.
    const WoodMaterial& material = in.flange_material;
    r.strength_ratio = r.ultimate_moment * 1000.0 / floor_at(material.compress * flange_width * height.square(), 1e-9);
    const auto [upper_ratio, lower_ratio] = flange_ratio(r.strength_ratio);
    // The chart is drawn for σt/σc = 2. A wood with a weaker tension side
    // (hinoki, Yezo spruce) needs a lower flange of at least Hu·σc/σt so that
    // the tension flange stays within σt at the compression flange's σc.
    const double tension_share = material.compress / std::max(material.tensile, 1e-9);
    r.flange_upper_min = upper_ratio * height;
    r.flange_lower_min = (lower_ratio * height).max(r.flange_upper_min * tension_share);
    r.flange_lower_min = upper_ratio.isNaN().select(NaN, r.flange_lower_min);
    if (any_nan(upper_ratio)) r.warnings.emplace_back(W1);

    // 17. Adopted flanges. Past the chart the least thickness is unknown; the
    // chart's end thickness is adopted there (the moment is largest exactly
    // at such sections), the least thickness showing as missing.
    const auto [end_upper, end_lower_chart] = flange_ratio(CHART_LIMIT);
    const double end_lower = std::max(end_lower_chart, end_upper * tension_share);
    const ArrayXd upper_least = upper_ratio.isNaN().select(end_upper * height, r.flange_upper_min);
    const ArrayXd lower_least = upper_ratio.isNaN().select(end_lower * height, nan_to_zero(r.flange_lower_min));
    const ArrayXd upper = floor_at(nan_to_zero(upper_least) * in.flange_margin, in.flange_min_mm);
    const ArrayXd lower = floor_at(lower_least * in.flange_margin, in.flange_min_mm);
    r.flange_upper = upper;
    r.flange_lower = lower;

    // 18. Glue joint between the lower flange and the web.
    const ArrayXd centroid_gap = height - 0.5 * (upper + lower);
    const ArrayXd shear_flow = r.ultimate_shear / floor_at(centroid_gap, 1e-9);
    r.glue_shear = shear_flow / floor_at(lower, 1e-9);
    r.glue_required_mm = shear_flow / std::max(material.shear, 1e-9);
    if ((lower < r.glue_required_mm - 1e-9).any()) r.warnings.emplace_back(W2);

    // 19. Least box width for the torque; the box is widened to it.
    const double tau_allow = std::max(in.web_shear_allowable, 1e-9);
    r.box_width_min = r.max_torque * 1000.0 / floor_at(2.0 * in.box_web_thickness_mm * tau_allow * height, 1e-9);
    box_width = box_width.max(r.box_width_min);
    r.box_width_mm = box_width;

    // 20. Shear flows and web thicknesses.
    const ArrayXd enclosed = height * box_width;
    const ArrayXd flow_torque = r.max_torque * 1000.0 / floor_at(2.0 * enclosed, 1e-9);
    const ArrayXd flow_shear = r.ultimate_shear / floor_at(centroid_gap, 1e-9);
    r.web_thickness_min = (flow_torque - flow_shear).abs() / tau_allow;
    r.box_web_thickness_min = flow_torque.abs() / tau_allow;
    if ((r.web_thickness_min > in.web_thickness_mm + 1e-9).any()) r.warnings.emplace_back(W3);
    if ((r.box_web_thickness_min > in.box_web_thickness_mm + 1e-9).any()) r.warnings.emplace_back(W4);

    // 21. Second moment of area of the flange pair.
    const ArrayXd total_flange = floor_at(upper + lower, 1e-9);
    const ArrayXd y_upper = ((2.0 * height - upper) * lower - lower.square()) / (2.0 * total_flange);
    const ArrayXd y_lower = ((2.0 * height - lower) * upper - upper.square()) / (2.0 * total_flange);
    r.inertia_mm4 = (flange_width / 12.0) *
                    (upper.cube() + lower.cube() + 12.0 * (y_upper.square() * upper + y_lower.square() * lower));

    // 22. Deflection at the deflection load factor, root clamped.
    const double ratio = in.deflection_load_factor / std::max(std::fabs(design->load_case.load_factor), 1e-9);
    const ArrayXd bending = design->net_moment * ratio;
    const ArrayXd curvature = bending * 1000.0 / floor_at(material.young * r.inertia_mm4, 1e-9);
    ArrayXd angle = ArrayXd::Zero(n), deflection = ArrayXd::Zero(n);
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        const double step = station[i + 1] - station[i];
        angle[i + 1] = angle[i] + 0.5 * (curvature[i] + curvature[i + 1]) * step;
        deflection[i + 1] = deflection[i] + 0.5 * (angle[i] + angle[i + 1]) * step;
    }
    r.deflection_mm = deflection;

    // 23. Twist of every case at its limit load. The spar web (height H)
    // carries qT − qF; the rest of the box wall, two box webs of width b and
    // the rear web of height H (2b + H, as the plywood area below), carries qT.
    for (const auto& [key, loads] : r.cases) {
        const ArrayXd torque_flow = loads.torque * 1000.0 / floor_at(2.0 * enclosed, 1e-9);
        const ArrayXd shear_flow_case = loads.net_shear / floor_at(centroid_gap, 1e-9);
        ArrayXd twist = ArrayXd::Zero(n);
        for (Eigen::Index i = 0; i + 1 < n; ++i) {
            const double step = station[i + 1] - station[i];
            const double delta =
                step / (2.0 * enclosed[i]) *
                ((torque_flow[i] - shear_flow_case[i]) * height[i] /
                     std::max(in.web_shear_modulus * in.web_thickness_mm, 1e-9) +
                 torque_flow[i] * (2.0 * box_width[i] + height[i]) /
                     std::max(in.box_shear_modulus * in.box_web_thickness_mm, 1e-9));
            twist[i + 1] = twist[i] + delta;
        }
        r.twist_deg.insert_or_assign(key, twist * (180.0 / std::numbers::pi));
    }

    // 24. Masses of the wing half.
    const ArrayXd section = flange_width * (upper + lower);
    double flange_volume = 0.0, web_area = 0.0, box_area = 0.0;
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        const double step = station[i + 1] - station[i];
        flange_volume += step * (section[i] + section[i + 1]) / 2000.0;
        web_area += step * (height[i] + height[i + 1]) / 2000000.0;
        box_area += step * (2.0 * (box_width[i] + box_width[i + 1]) + height[i] + height[i + 1]) / 2000000.0;
    }
    r.flange_mass_kg = material.gravity * flange_volume / 1000.0;
    r.web_mass_kg = web_area * plywood_weight(in.web_thickness_mm) / 1000.0;
    r.box_mass_kg = box_area * plywood_weight(in.box_web_thickness_mm) / 1000.0;
    return r;
}

}  // namespace halvane::structure
