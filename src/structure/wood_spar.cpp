#include "structure/wood_spar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>

#include "aircraft/dihedral_range.h"
#include "airfoil/airfoil_source.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/gauss_legendre.h"
#include "common/interval_peak.h"
#include "common/numeric.h"
#include "structure/swept_spar.h"

namespace halvane::structure {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Linear over ascending xp, the end values held outside, NaN for NaN.
double clamped_interp(double x, const std::vector<double>& xp, const std::vector<double>& fp) {
    if (xp.empty()) return NaN;
    return interp(x, eigen_view(xp), eigen_view(fp));
}

ArrayXd floor_at(const ArrayXd& a, double low) { return a.max(low); }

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

double section_depth_ratio(const Eigen::MatrixX2d& points, double x) {
    if (points.rows() < 4 || !points.allFinite() || !(x >= 0.0 && x <= 1.0)) return NaN;
    const auto [upper, lower] = airfoil_source::split_surfaces(airfoil_source::normalized(points));
    if (upper.rows() < 2 || lower.rows() < 2) return NaN;
    const double depth = interp(x, upper.col(0), upper.col(1)) - interp(x, lower.col(0), lower.col(1));
    return std::isfinite(depth) ? depth : NaN;
}

double plywood_weight(double thickness_mm) {
    std::vector<double> t, w;
    for (const auto& g : PLYWOOD_GRADES) {
        t.push_back(g.thickness_mm);
        w.push_back(g.weight_g_m2);
    }
    // A web thicker than the thickest grade (the sizing thickens the spar
    // web to its flows) is laminated from that grade: its weight grows with
    // its thickness, not held at the grade's, which would weigh it light.
    if (thickness_mm > t.back()) return w.back() * thickness_mm / t.back();
    return clamped_interp(thickness_mm, t, w);
}

namespace {

// The spar web adopted for a need of `need_mm`: plywood is bought by the
// grade, so the thinnest grade that carries the need, whose thickness and
// weight are then those of a board one can buy; past the thickest grade, the
// need itself, laminated from that grade (as plywood_weight weighs it).
double stocked_web(double need_mm) {
    for (const PlywoodGrade& g : PLYWOOD_GRADES)
        if (g.thickness_mm >= need_mm) return g.thickness_mm;
    return need_mm * (1.0 + 1e-9);
}

}  // namespace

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
    double vs, va, vd, vc;
};

EnvelopeSpeeds envelope_speeds(double mass_kg, double area_m2, double cl_max, double n1, double speed_dive,
                               double speed_cruise = 0.0) {
    const double vs = stall_speed(mass_kg, area_m2, cl_max);
    const double va = vs * std::sqrt(std::max(n1, 0.0));
    const double vd = speed_dive != 0.0 ? speed_dive : 1.87 * vs;
    const double vc = speed_cruise != 0.0 ? speed_cruise : 1.47 * vs;
    return {vs, va, vd, vc};
}

}  // namespace

const char* envelope_speed_problem(double mass_kg, double area_m2, double cl_max, double n1, double speed_dive,
                                   double speed_cruise) {
    const auto [vs, va, vd, vc] = envelope_speeds(mass_kg, area_m2, cl_max, n1, speed_dive, speed_cruise);
    if (vc < vs) return "巡航速度 VC が失速速度 Vs より低くなっています。運動包囲線図には Vs ≤ VC ≤ VD の速度が要ります。";
    if (vd < vc) return "設計急降下速度 VD が巡航速度 VC より低くなっています。運動包囲線図には Vs ≤ VC ≤ VD の速度が要ります。";
    if (vd < va)
        return "設計急降下速度 VD が運動速度 VA (= Vs·√n1) より低くなっています。運動包囲線図には VA ≤ VD の速度が要ります。";
    return nullptr;
}

std::vector<LoadCase> flight_envelope(double mass_kg, double area_m2, double cl_max, double n1, double n2,
                                      double speed_dive, double speed_cruise) {
    const auto [vs, va, vd, vc] = envelope_speeds(mass_kg, area_m2, cl_max, n1, speed_dive, speed_cruise);
    std::vector<LoadCase> cases = {
        LoadCase("A", "A (VA, n1)", va, n1),      LoadCase("D", "D (VD, n2)", vd, n2),
        LoadCase("Do", "Do (VD, 0G)", vd, 0.0),   LoadCase("C", "C (VC, 1G)", vc, 1.0),
        LoadCase("Vs1G", "1G (Vs)", vs, 1.0),     LoadCase("Vd1G", "1G (VD)", vd, 1.0),
        LoadCase("Dn1", "Dn1 (VD, n1)", vd, n1),
    };
    for (auto& c : cases) {
        const double v = std::max(c.speed, 1e-6);
        c.cl = LIFT_CONSTANT * c.load_factor * mass_kg / (v * v * std::max(area_m2, 1e-9));
    }
    return cases;
}

std::pair<Outline, Outline> envelope_outline(double mass_kg, double area_m2, double cl_max, double n1,
                                             double n2, double speed_dive, double points) {
    const auto [vs, va, vd, vc] = envelope_speeds(mass_kg, area_m2, cl_max, n1, speed_dive);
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

std::pair<ArrayXd, ArrayXd> panel_values(const ArrayXd& station_mm, const ArrayXd& chord_mm) {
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

ArrayXd cumulative_from_tip(const ArrayXd& values, const ArrayXd& station_mm) {
    const Eigen::Index n = station_mm.size();
    ArrayXd out = ArrayXd::Zero(n);
    for (Eigen::Index i = n - 2; i >= 0; --i) out[i] = out[i + 1] + values[i];
    return out;
}

ArrayXd moment_from_panel_loads(const ArrayXd& panel_load, const ArrayXd& station_mm, const ArrayXd& chord_mm) {
    const Eigen::Index n = station_mm.size();
    ArrayXd out = ArrayXd::Zero(n);
    double outboard = 0.0;  // the shear just outboard of the panel
    for (Eigen::Index i = n - 2; i >= 0; --i) {
        const double width = (station_mm[i + 1] - station_mm[i]) / 1000.0;
        const double c1 = chord_mm[i], c2 = chord_mm[i + 1];
        // The centroid of a load spread as the chord: past the middle of a
        // panel whose chord grows outboard, where the trapezoidal rule on the
        // shear would put it and understate the moment.
        const double arm = c1 + c2 > 0.0 ? (c1 + 2.0 * c2) / (3.0 * (c1 + c2)) : 0.5;
        out[i] = out[i + 1] + outboard * width + panel_load[i] * arm * width;
        outboard += panel_load[i];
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
const char* const W5 =
    "フランジで桁高さを埋めても縁応力が許容応力を超えるため、フランジ幅を広げた断面があります。";
const char* const W6 = "上フランジとウェブの接着面が不足する断面があります(剪断流 ÷ 許容剪断応力 より薄い)。";
const char* const W7 =
    "全機 CLmax を超える揚力係数の荷重ケースがあります (負の荷重倍数 n2 に対して VD が低すぎます)。その揚力は CLmax の迎角で桁の軸に分けました。";

const char* const W8 =
    "フランジ幅がボックスの内幅 (ボックス幅 − 桁ウェブ t1 − 後ろのウェブ t2) より広く、ボックスに収まらない断面があります。フランジ幅を狭めるかボックス幅を広げてください。";

// Why a spar whose strengthening rounds ran out is no sized spar.
const char* const PANEL_OVER = "ステーション間で許容応力を超えるパネルが残っています";
// Rounds of strengthening the stations of panels over their allowables.
constexpr int STRENGTHENING_ROUNDS = 50;
// Rounds of thickening the spar web and sizing the box again round it.
constexpr int WEB_SIZING_ROUNDS = 50;
// Passes over the panels widening the box where one is over its allowable.
constexpr int BOX_PASSES = 20;
// Gauss points of the integrals over each panel between two stations.
constexpr int BAY_POINTS = 6;

// The chart ends at a strength ratio of 0.24.
constexpr double CHART_LIMIT = 0.24;

bool positive(double v) { return std::isfinite(v) && v > 0.0; }
bool at_least(double v, double low) { return std::isfinite(v) && v >= low; }

void require(bool ok, const char* message) {
    if (!ok) throw InvalidValue(message);
}

// The section's thickness ratio at station i.
double section_ratio(const SparInputs& in, Eigen::Index i) {
    return in.station_thickness_ratios.empty() ? in.thickness_ratio
                                               : in.station_thickness_ratios[static_cast<size_t>(i)];
}

// The depth over the chord of station i's section at the rear web of a box
// b wide, whose back face stands at ζ + b/c: the section's own depth there
// where it is known, never more than at the spar (a box as deep at its rear
// as at the spar is the most it is taken for), the spar's depth where it is
// not known. NaN past the trailing edge or where the section gives no depth.
double rear_ratio(const SparInputs& in, Eigen::Index i, double chord, double b) {
    const double spar = section_ratio(in, i);
    if (in.station_depth_profiles.empty()) return spar;
    const double x = in.axis_position + b / chord;
    const double depth = x <= 1.0 ? in.station_depth_profiles[static_cast<size_t>(i)](x) : NaN;
    return std::isfinite(depth) ? std::min(depth, spar) : NaN;
}

// Refuses inputs that make no spar, each with the field's own message,
// before anything is computed from them.
void check_inputs(const SparInputs& in, const ArrayXd& station, const ArrayXd& chord) {
    for (Eigen::Index i = 0; i < station.size(); ++i) {
        if (!std::isfinite(station[i]) || !std::isfinite(chord[i]))
            throw InvalidValue("ステーションの値が数ではありません");
        if (i > 0 && !(station[i] > station[i - 1]))
            throw InvalidValue("ステーションは翼根から翼端へ増える順に並べてください");
        if (!(chord[i] > 0.0)) throw InvalidValue("コードは正の値にしてください");
    }
    require(std::isfinite(in.sweep_deg) && std::fabs(in.sweep_deg) < 90.0,
            "後退角は -90° と 90° の間の値にしてください");
    require(std::isfinite(in.dihedral_deg) && aircraft::dihedral_in_range(in.dihedral_deg) &&
                std::isfinite(in.dihedral_outer_deg) && aircraft::dihedral_in_range(in.dihedral_outer_deg) &&
                std::isfinite(in.dihedral_break),
            aircraft::DIHEDRAL_RANGE_MESSAGE);
    require(positive(in.mass_kg), "全備重量 W は正の値にしてください");
    require(positive(in.area_m2), "主翼面積 S は正の値にしてください");
    require(positive(in.cl_max), "全機 CLmax は正の値にしてください");
    require(at_least(in.wing_mass_kg, 0.0), "片翼の構造重量は 0 以上の値にしてください");
    require(positive(in.n1), "制限荷重倍数 n1 は正の値にしてください");
    require(std::isfinite(in.n2), "負の荷重倍数 n2 が数ではありません");
    require(at_least(in.speed_dive, 0.0), "設計急降下速度 VD は 0 以上の値にしてください");
    require(at_least(in.speed_cruise, 0.0), "巡航速度 VC は 0 以上の値にしてください");
    if (const char* problem =
            envelope_speed_problem(in.mass_kg, in.area_m2, in.cl_max, in.n1, in.speed_dive, in.speed_cruise))
        throw InvalidValue(problem);
    require(at_least(in.safety_factor, 1.0), "安全率 (終極/制限) は 1 以上にしてください");
    require(std::isfinite(in.deflection_load_factor), "たわみ評価荷重が数ではありません");
    require(std::isfinite(in.cm_ac), "空力中心の Cm,a.c. が数ではありません");
    require(std::isfinite(in.axis_position) && in.axis_position >= 0.0 && in.axis_position <= 1.0,
            "構造主軸 ζ は 0 から 1 の間にしてください");
    require(std::isfinite(in.axis_angle_deg), "コードと構造軸の角 θ が数ではありません");
    require(positive(in.thickness_ratio), "翼厚比は正の値にしてください");
    require(in.station_thickness_ratios.empty() || in.station_thickness_ratios.size() == in.stations.size(),
            "ステーションごとの翼厚比の数がステーションの数と合いません");
    for (const double ratio : in.station_thickness_ratios) require(positive(ratio), "翼厚比は正の値にしてください");
    require(in.station_depth_profiles.empty() || in.station_depth_profiles.size() == in.stations.size(),
            "ステーションごとの翼型の厚み分布の数がステーションの数と合いません");
    for (const DepthProfile& profile : in.station_depth_profiles)
        require(static_cast<bool>(profile), "ステーションごとの翼型の厚み分布の数がステーションの数と合いません");
    require(at_least(in.spar_height_margin_mm, 0.0), "桁高さの控えは 0 以上の値にしてください");
    require(positive(in.flange_width_root_mm), "フランジ幅 (翼根) は正の値にしてください");
    require(positive(in.flange_width_tip_mm), "フランジ幅 (翼端) は正の値にしてください");
    require(at_least(in.flange_margin, 1.0), "フランジ厚みの余裕は 1 以上にしてください");
    require(positive(in.flange_min_mm), "最小フランジ厚みは正の値にしてください");
    require(positive(in.web_thickness_mm), "桁ウェブ板厚 t1 は正の値にしてください");
    require(positive(in.box_web_thickness_mm), "ボックスウェブ板厚 t2 は正の値にしてください");
    require(positive(in.box_width_root_mm) && positive(in.box_width_tip_mm), "ボックス幅は正の値にしてください");
    const WoodMaterial& m = in.flange_material;
    require(positive(m.gravity) && positive(m.tensile) && positive(m.compress) && positive(m.shear) &&
                positive(m.young),
            "フランジ材の比重・許容応力・ヤング率は正の値にしてください");
    require(positive(in.web_shear_allowable), "ベニヤ許容剪断応力は正の値にしてください");
    require(positive(in.web_shear_modulus) && positive(in.box_shear_modulus), "ベニヤ剪断剛性 G は正の値にしてください");
    // The box webs are straight between the two ends, so the ends decide.
    const double webs = in.web_thickness_mm + in.box_web_thickness_mm;
    require(in.box_width_root_mm > webs && in.box_width_tip_mm > webs,
            "ボックス幅が桁ウェブ板厚 t1 とボックスウェブ板厚 t2 の和より狭い断面があります");
    // Room for the two thinnest flanges with a gap between them, and never
    // less than 5 mm: a spar taller than the section would be stronger on
    // paper than in the wing.
    const double least_height = std::max(5.0, 2.0 * in.flange_min_mm);
    for (Eigen::Index i = 0; i < chord.size(); ++i)
        require(section_ratio(in, i) * chord[i] - in.spar_height_margin_mm > least_height,
                "桁高さ (翼厚比 × コード − 桁高さの控え) が足りない断面があります。5 mm 以上で、最小フランジ厚みの 2 倍より高くしてください。");
    // The box webs lie inside the spar height H, one at the top and one at
    // the bottom, so the box has room for its cell only where H > 2·t2.
    for (Eigen::Index i = 0; i < chord.size(); ++i)
        require(section_ratio(in, i) * chord[i] - in.spar_height_margin_mm > 2.0 * in.box_web_thickness_mm,
                "桁高さがボックスウェブ板厚 t2 の 2 倍より低い断面があります");
    // The planned box's rear web stands aft of the spar, where the section
    // may be shallower: it too needs room for the box webs at its top and
    // bottom, and must stand within the section.
    const auto planned_box = [&](Eigen::Index i) {
        return in.box_width_root_mm +
               (in.box_width_tip_mm - in.box_width_root_mm) * (station[i] / station[station.size() - 1]);
    };
    for (Eigen::Index i = 0; i < chord.size(); ++i)
        require(in.station_depth_profiles.empty() || in.axis_position + planned_box(i) / chord[i] <= 1.0,
                "ボックスの後ろのウェブが後縁より後ろに出る断面があります。ボックス幅を狭めてください");
    for (Eigen::Index i = 0; i < chord.size(); ++i)
        require(rear_ratio(in, i, chord[i], planned_box(i)) * chord[i] - in.spar_height_margin_mm >
                    2.0 * in.box_web_thickness_mm,
                "ボックスの後ろのウェブの位置で桁高さがボックスウェブ板厚 t2 の 2 倍より低い断面があります");
    // The flanges lie between those two box webs, in H − 2·t2, which must
    // hold the two thinnest flanges.
    for (Eigen::Index i = 0; i < chord.size(); ++i)
        require(section_ratio(in, i) * chord[i] - in.spar_height_margin_mm - 2.0 * in.box_web_thickness_mm >
                    2.0 * in.flange_min_mm,
                "ボックスウェブを上下に除いた桁高さ (H − 2·t2) が最小フランジ厚みの 2 倍より低い断面があります");
}

// The shares of a panel's load that lie outboard of the fraction f of it
// (0 at its inboard station), the chord running linearly across it: of a
// load spread as the chord (the lift, the weight), and of one spread as the
// chord squared (the torque, q·Cm·∫c² ds).
struct OutboardShares {
    double load, torque;
};
OutboardShares outboard_shares(double inboard_chord, double outboard_chord, double f) {
    const double ca = inboard_chord, cb = outboard_chord, cy = ca + f * (cb - ca);
    return {(cy + cb) * (1.0 - f) / (ca + cb), (cy * cy + cy * cb + cb * cb) * (1.0 - f) / (ca * ca + ca * cb + cb * cb)};
}

struct SizedSection {
    double width, upper, lower;
};

// The cosine of the dihedral of each panel between two stations (the tip
// element 1), the stations at the fractions `fraction` of the semi-span: the
// inner angle up to the break, the outer one beyond it, and a panel the break
// crosses at the steeper of the two, which gives it the larger normal load
// and the longer spar.
ArrayXd panel_dihedral_cosines(const SparInputs& in, const ArrayXd& fraction) {
    const bool two_stages = in.dihedral_break < 1.0;
    ArrayXd out = ArrayXd::Ones(fraction.size());
    for (Eigen::Index i = 0; i + 1 < fraction.size(); ++i) {
        double steepest = 0.0;
        if (!two_stages || fraction[i] < in.dihedral_break) steepest = std::fabs(in.dihedral_deg);
        if (two_stages && fraction[i + 1] > in.dihedral_break)
            steepest = std::max(steepest, std::fabs(in.dihedral_outer_deg));
        out[i] = std::cos(steepest * std::numbers::pi / 180.0);
    }
    return out;
}

// Schrenk's span loading: the air load per unit span in proportion to the
// mean of the chord c and the elliptic chord of the same semi-span s and area
// A, c_e(y) = 4A/(π·s)·√(1 − (y/s)²). On a strongly tapered wing it lies
// further outboard than the chord does, and the spar is sized for both.
class SchrenkShape {
public:
    SchrenkShape(const ArrayXd& station, const ArrayXd& chord)
        : _station(station), _chord(chord), _semi(station[station.size() - 1]) {
        double area = 0.0;  // mm²
        for (Eigen::Index i = 0; i + 1 < station.size(); ++i)
            area += 0.5 * (chord[i] + chord[i + 1]) * (station[i + 1] - station[i]);
        _root = 4.0 * area / (std::numbers::pi * _semi);
    }
    // ∫ g dy over panel i outboard of its fraction f, g = (c + c_e)/2 [mm²],
    // and ∫ g·(y − y_f) dy over the same [mm³].
    std::pair<double, double> outboard(Eigen::Index i, double f) const {
        const double a = _station[i], b = _station[i + 1], y = a + f * (b - a), length = b - y;
        const double cy = _chord[i] + f * (_chord[i + 1] - _chord[i]), cb = _chord[i + 1];
        const double xf = y / _semi, xb = b / _semi;
        const double ellipse = _root * _semi * (area_to(xb) - area_to(xf));
        const double ellipse_moment =
            _root * _semi * _semi * (moment_to(xb) - moment_to(xf) - xf * (area_to(xb) - area_to(xf)));
        return {0.5 * ((cy + cb) * length / 2.0 + ellipse),
                0.5 * (length * length * (cy + 2.0 * cb) / 6.0 + ellipse_moment)};
    }
    // Of panel i's load, the share outboard of its fraction f, and that
    // share's first moment about f over the whole load times the panel's width.
    std::pair<double, double> spread(Eigen::Index i, double f) const {
        const double whole = outboard(i, 0.0).first;
        const auto [part, moment] = outboard(i, f);
        return {part / whole, moment / (whole * (_station[i + 1] - _station[i]))};
    }

private:
    // ∫₀ˣ √(1 − t²) dt, and ∫ t·√(1 − t²) dt up to a constant, for x in [0, 1].
    static double area_to(double x) {
        x = std::clamp(x, 0.0, 1.0);
        return 0.5 * (x * std::sqrt(1.0 - x * x) + std::asin(x));
    }
    static double moment_to(double x) {
        x = std::clamp(x, 0.0, 1.0);
        const double rest = 1.0 - x * x;
        return -rest * std::sqrt(rest) / 3.0;
    }
    const ArrayXd& _station;
    const ArrayXd& _chord;
    double _semi, _root;
};

// The value of the larger magnitude; the first on a tie.
double larger(double a, double b) { return std::fabs(b) > std::fabs(a) ? b : a; }
ArrayXd larger(const ArrayXd& a, const ArrayXd& b) { return (b.abs() > a.abs()).select(b, a); }

// One case under one span loading: its loads at the stations and its panels'
// air loads, weights (times the load factor) and net loads [kgf].
struct Loading {
    CaseLoads loads;
    ArrayXd air, weight, net;
    bool schrenk;  // spread as Schrenk's loading, else as the chord
};

// How far a section falls short of its needs: the larger of need/(I/y) at
// the two fibres, at most 1 where both fibres hold.
double shortfall(double B, double H, double hu, double hl, double need_top, double need_bottom) {
    const FlangeSection s = flange_section(B, H, hu, hl);
    return std::max(need_top * s.top / s.inertia, need_bottom * s.bottom / s.inertia);
}

// Samples of a thickness range. The section moduli are smooth in the
// thicknesses with few turns.
constexpr int SAMPLES = 64;

// The least upper thickness in [low, high] at which both fibres hold with the
// lower flange hl, or NaN when none does. The modulus of the top fibre is not
// monotone in the upper flange's thickness (a thick upper flange draws the
// neutral axis towards the top fibre and the modulus passes a maximum), so
// the range is walked from its low end. Where the top fibre's shortfall
// falls as the bottom fibre's rises, the thicknesses at which both hold can
// be a window narrower than one sample: a dip of the shortfall between the
// samples is searched for its least value before the walk goes on. The first
// crossing found is bisected towards the safe end.
double least_upper(double B, double H, double hl, double low, double high, double need_top, double need_bottom) {
    const auto miss = [&](double hu) { return shortfall(B, H, hu, hl, need_top, need_bottom); };
    const auto at = [&](int k) { return k == SAMPLES ? high : low + (high - low) * k / SAMPLES; };
    const auto edge = [&](double a, double b) {  // a fails, b holds
        for (int j = 0; j < 80 && b - a > 1e-12 * H; ++j) {
            const double mid = 0.5 * (a + b);
            (miss(mid) <= 1.0 ? b : a) = mid;
        }
        return b;  // the safe end
    };
    double before = NaN, last = miss(low);
    if (last <= 1.0) return low;
    for (int k = 1; k <= SAMPLES; ++k) {
        const double hu = at(k);
        const double now = miss(hu);
        if (now <= 1.0) return edge(at(k - 1), hu);
        if (k >= 2 && last < before && last < now) {
            // The dip around sample k - 1, searched until a thickness holds.
            double holding = NaN;
            golden_section(at(k - 2), hu, 80, 1e-12 * H, miss, [&](double x, double fx) {
                if (fx <= 1.0) holding = x;
                return fx <= 1.0;
            });
            if (!std::isnan(holding)) return edge(at(k - 2), holding);
        }
        before = last;
        last = now;
    }
    return NaN;
}

// The lightest pair of flanges, each at least its first guess and both within
// the spar height, whose extreme fibres carry their moments: the top fibre
// needs I/y ≥ need_top, the bottom I/y ≥ need_bottom [mm³]. The lower flange
// is walked over its range, each with its least upper flange, and the
// lightest pair refined between its neighbours. Where even flanges filling
// the height fall short, the height is split as the fibres need it least and
// the flanges are widened: at fixed thicknesses every stress falls as 1/B.
SizedSection size_section(double B, double H, double upper, double lower, double need_top, double need_bottom) {
    lower = std::min(lower, H);
    upper = std::min(upper, H - lower);
    const double top = H - upper;  // the thickest lower flange that leaves room for the upper one
    const auto total = [&](double hl) {
        const double hu = least_upper(B, H, hl, upper, H - hl, need_top, need_bottom);
        return std::isnan(hu) ? std::numeric_limits<double>::infinity() : hu + hl;
    };
    const auto at = [&](int k) { return k == SAMPLES ? top : lower + (top - lower) * k / SAMPLES; };
    int best = -1;
    double best_total = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= SAMPLES; ++k) {
        const double t = total(at(k));
        if (t < best_total) {
            best_total = t;
            best = k;
        }
    }
    if (best >= 0) {
        // Golden-section search between the neighbouring samples; the best
        // sample stands unless a lighter pair is found.
        double best_lower = at(best);
        golden_section(at(std::max(best - 1, 0)), at(std::min(best + 1, SAMPLES)), 60, 1e-10 * H, total,
                       [&](double x, double fx) {
                           if (fx < best_total) best_total = fx, best_lower = x;
                           return false;
                       });
        const double hu = least_upper(B, H, best_lower, upper, H - best_lower, need_top, need_bottom);
        return {B, hu, best_lower};
    }
    // No pair holds at this width. Flanges filling the height make one solid
    // block however the height is split, so it is split in the proportion of
    // the first guesses, and the flanges are widened by the shortfall.
    const double split = H * lower / std::max(upper + lower, 1e-300);
    const double factor = shortfall(B, H, H - split, split, need_top, need_bottom);
    return {B * factor * (1.0 + 1e-12), H - split, split};
}

}  // namespace

FlangeSection flange_section(double B, double H, double hu, double hl) {
    const double au = B * hu, al = B * hl;
    const double area = std::max(au + al, 1e-12);
    // Neutral axis above the bottom face.
    const double bottom = (au * (H - 0.5 * hu) + al * 0.5 * hl) / area;
    const double du = H - 0.5 * hu - bottom, dl = bottom - 0.5 * hl;
    const double inertia = B * (hu * hu * hu + hl * hl * hl) / 12.0 + au * du * du + al * dl * dl;
    return {inertia, H - bottom, bottom};
}

namespace {

// The largest extreme-fibre stress of a section over its allowable under a
// moment `up` that compresses the top and one `down` that compresses the
// bottom (kgf·mm, neither negative); NaN for a section that is no number,
// which is never within its allowables.
double fibre_ratio(const FlangeSection& s, const WoodMaterial& m, double up, double down) {
    double worst = 0.0;
    for (const double ratio : {up * s.top / (s.inertia * m.compress), up * s.bottom / (s.inertia * m.tensile),
                               down * s.top / (s.inertia * m.tensile), down * s.bottom / (s.inertia * m.compress)}) {
        if (std::isnan(ratio)) return NaN;
        worst = std::max(worst, ratio);
    }
    return worst;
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
    check_inputs(in, station, chord);

    // 2–4. Geometry; the checks leave every spar at least 5 mm high.
    const ArrayXd fraction = station / station[n - 1];
    ArrayXd depth_ratio(n);
    for (Eigen::Index i = 0; i < n; ++i) depth_ratio[i] = section_ratio(in, i);
    const ArrayXd height = depth_ratio * chord - in.spar_height_margin_mm;
    // The box plywood t2 closes the box across its top and bottom, inside
    // the spar height and over the flanges, so the flanges have the depth
    // between its inner faces: they are sized, and bend, within H − 2·t2.
    // The plywood's own share of the bending is left out, on the safe side.
    const ArrayXd flange_depth = height - 2.0 * in.box_web_thickness_mm;
    ArrayXd flange_width = in.flange_width_root_mm + (in.flange_width_tip_mm - in.flange_width_root_mm) * fraction;
    ArrayXd box_width = in.box_width_root_mm + (in.box_width_tip_mm - in.box_width_root_mm) * fraction;

    // 5–7. Panels and the wing half's own weight. The panels cover the
    // wing's area between spanwise stations; a swept spar runs 1/cos Λ
    // farther between them, one with dihedral 1/cos Γ farther still, and its
    // levers, its bending and its length are measured along it (`spar`).
    //
    // A panel with dihedral lifts normal to itself, so to give its upward
    // lift its air load is 1/cos Γ of it (its couple alike, on a wing 1/cos Γ
    // longer), and it bends the spar at levers along the spar. The weight
    // bends the spar by its share normal to it, cos Γ, at the same levers:
    // on one stage the lever along the spar is 1/cos Γ of the spanwise one,
    // so the two give the beam's moments exactly. Where the dihedral
    // changes, the lever along the kinked spar is at least the true one,
    // which only adds to the air load's moment; the weight, which relieves
    // it, is taken at the cosine of the wing's steepest panel, so that its
    // moment and its shear along the spar are never more than their true
    // values. (The air load of a panel past the break also presses along
    // the spar inboard of it, sin ΔΓ of it; that axial force is left out.)
    const ArrayXd dihedral_cos = panel_dihedral_cosines(in, fraction);
    const double steepest_cos = dihedral_cos.minCoeff();
    ArrayXd spar = ArrayXd::Zero(n);
    for (Eigen::Index i = 0; i + 1 < n; ++i)
        spar[i + 1] = spar[i] + (station[i + 1] - station[i]) * spar_length_ratio(in.sweep_deg) / dihedral_cos[i];
    // The share of each case's torque that bends a swept spar (sin Λ).
    const double couple_share = spar_couple_share(in.sweep_deg);
    const auto [area, mac] = panel_values(station, chord);
    const double half_area = std::max(area.sum(), 1e-12);
    const ArrayXd weight_share = area / half_area;
    const ArrayXd panel_weight = in.wing_mass_kg * steepest_cos * weight_share;
    const ArrayXd weight_shear = cumulative_from_tip(panel_weight, station);
    const ArrayXd weight_moment = moment_from_panel_loads(panel_weight, spar, chord);

    // 8.
    SparResult r;
    r.station_mm = station;
    r.chord_mm = chord;
    r.height_mm = height;
    r.flange_depth_mm = flange_depth;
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

    // 11. Spanwise loads of every case, under each of two span loadings: the
    // chord's (the same lift coefficient on every panel) and Schrenk's, which
    // lies further outboard on a strongly tapered wing; both carry the case's
    // whole load. The loadings are kept in the cases' order, the chord's
    // first, and every check at and between the stations is made under both:
    // each case's loads in r.cases are the larger in magnitude of the two at
    // each station. Of a panel's couple the lift's moment about the axis goes
    // with its air load, the section's own couple stays as under the chord's
    // loading, and the panel's torque is spread across it as the chord
    // squared under either loading; the weight is spread as the chord. Where
    // the chord's loading is the larger everywhere, the spar is the one it
    // alone gives.
    const SchrenkShape schrenk(station, chord);
    ArrayXd schrenk_area = ArrayXd::Zero(n);  // m²: the panels' shares of the half's area under Schrenk's loading
    for (Eigen::Index i = 0; i + 1 < n; ++i) schrenk_area[i] = schrenk.outboard(i, 0.0).first / 1000000.0;
    // Bending moment at each station of panel loads spread as Schrenk's loading.
    const auto schrenk_moment = [&](const ArrayXd& panel_load) {
        ArrayXd out = ArrayXd::Zero(n);
        double outboard = 0.0;
        for (Eigen::Index i = n - 2; i >= 0; --i) {
            const double width = (spar[i + 1] - spar[i]) / 1000.0;
            out[i] = out[i + 1] + outboard * width + panel_load[i] * schrenk.spread(i, 0.0).second * width;
            outboard += panel_load[i];
        }
        return out;
    };
    std::vector<std::array<Loading, 2>> loadings;
    bool past_stall = false;
    for (auto& c : cases) {
        // A case asking for more lift than CLmax, up or down (with the
        // speeds in order, case D: a dive speed too low for n2), lies past
        // the stall.
        // There the polar's angle (the simple polar's straight line runs on
        // to any angle) would turn most of the lift away from the spar's
        // normal axis, and the spar would be sized for a fraction of the
        // case's load factor. Its lift is resolved at the angle and drag of
        // ±CLmax instead, so that the spar carries the load factor asked for.
        // No negative stall is given; CLmax in the negative sense bounds the
        // angle without narrowing any angle the wing can reach.
        past_stall = past_stall || std::fabs(c.cl) > in.cl_max * (1.0 + 1e-9);
        const double resolved = std::clamp(c.cl, -in.cl_max, in.cl_max);
        const double alpha = alpha_of(resolved), cd = drag_of(resolved);
        require(std::isfinite(alpha) && std::isfinite(cd), "翼型の極曲線が数でない値を返しました");
        resolve_axes(c, alpha, cd, in.cm_ac, in.axis_position, in.axis_angle_deg);
        // The stations give the wing's shape, S its size: the panels' loads
        // are those of a wing of area S, so that the wing half carries n·W/2
        // however far the stations' own area lies from S.
        const double pressure = c.speed * c.speed / LIFT_CONSTANT * in.area_m2 / (2.0 * half_area);
        const auto loading = [&](const ArrayXd& panel_area, bool as_schrenk) {
            const ArrayXd delta_n = pressure * c.cn * panel_area / dihedral_cos;
            const ArrayXd delta_t = pressure * c.ct * panel_area / dihedral_cos;
            // The couple about the axis, Cmζ = Cm,ac + (ζ − ¼)·CL, is the
            // section's own couple and the lift's moment about the axis. Only
            // the lift's moment moves with the air load: the section's own
            // couple is q·c²·Cm,ac under either loading (at zero lift the two
            // loadings twist the wing alike).
            ArrayXd delta_q = pressure * (mac / 1000.0) * c.cm_axis * panel_area / dihedral_cos;
            if (as_schrenk)
                delta_q = pressure * (mac / 1000.0) * (in.cm_ac * area + (c.cm_axis - in.cm_ac) * panel_area) /
                          dihedral_cos;
            const auto moment = [&](const ArrayXd& panel_load) {
                return as_schrenk ? schrenk_moment(panel_load) : moment_from_panel_loads(panel_load, spar, chord);
            };
            Loading l{CaseLoads{c, {}, {}, {}, {}, {}, {}, {}}, delta_n, c.load_factor * panel_weight, {}, as_schrenk};
            CaseLoads& loads = l.loads;
            loads.shear_n = cumulative_from_tip(delta_n, station);
            loads.shear_t = cumulative_from_tip(delta_t, station);
            loads.torque = cumulative_from_tip(delta_q, station);
            // On a swept spar the torque's couple bends it too: normal to the
            // spar the moment is the spanwise one over cos Λ less T·sin Λ.
            loads.moment_n = moment(delta_n) - couple_share * loads.torque;
            loads.moment_t = moment(delta_t);
            loads.net_shear = loads.shear_n - c.load_factor * weight_shear;
            l.net = delta_n - l.weight;
            loads.net_moment = (as_schrenk ? schrenk_moment(delta_n) - c.load_factor * weight_moment
                                           : moment_from_panel_loads(l.net, spar, chord)) -
                               couple_share * loads.torque;
            return l;
        };
        const std::array<Loading, 2> both{loading(area, false), loading(schrenk_area, true)};
        const CaseLoads &by_chord = both[0].loads, &by_schrenk = both[1].loads;
        CaseLoads loads{c, {}, {}, {}, {}, {}, {}, {}};
        loads.shear_n = larger(by_chord.shear_n, by_schrenk.shear_n);
        loads.moment_n = larger(by_chord.moment_n, by_schrenk.moment_n);
        loads.shear_t = larger(by_chord.shear_t, by_schrenk.shear_t);
        loads.moment_t = larger(by_chord.moment_t, by_schrenk.moment_t);
        loads.torque = larger(by_chord.torque, by_schrenk.torque);
        loads.net_shear = larger(by_chord.net_shear, by_schrenk.net_shear);
        loads.net_moment = larger(by_chord.net_moment, by_schrenk.net_moment);
        loadings.push_back(both);
        r.cases.insert_or_assign(c.key, std::move(loads));
    }
    if (past_stall) r.warnings.emplace_back(W7);

    // 12. Design case: the largest absolute net root moment, the first on a tie.
    const CaseLoads* design = nullptr;
    for (const auto& [key, loads] : r.cases)
        if (!design || std::fabs(loads.net_moment[0]) > std::fabs(design->net_moment[0])) design = &loads;
    r.design_case = design->load_case.key;

    // 13–14. Ultimate loads of the design case, the limit torque envelope,
    // and the ultimate bending envelope of every case in both senses
    // (positive bends the tip up and compresses the upper flange).
    const double sf = in.safety_factor;
    r.ultimate_moment = design->net_moment.abs() * sf;
    r.ultimate_shear = design->net_shear.abs() * sf;
    r.max_torque = ArrayXd::Zero(n);
    ArrayXd moment_up = ArrayXd::Zero(n), moment_down = ArrayXd::Zero(n);
    for (const auto& both : loadings)
        for (const Loading& l : both) {
            r.max_torque = r.max_torque.max(l.loads.torque.abs());
            moment_up = moment_up.max(l.loads.net_moment * sf);
            moment_down = moment_down.max(-l.loads.net_moment * sf);
        }

    // 15–16. Bending strength ratio and the chart's least flange thicknesses.
    const WoodMaterial& material = in.flange_material;
    r.strength_ratio = r.ultimate_moment * 1000.0 / (material.compress * flange_width * flange_depth.square());
    const auto [upper_ratio, lower_ratio] = flange_ratio(r.strength_ratio);
    if (any_nan(upper_ratio)) r.warnings.emplace_back(W1);
    // The chart is drawn for σt/σc = 2. A wood with a weaker tension side
    // (hinoki, Yezo spruce) needs a lower flange of at least Hu·σc/σt so that
    // the tension flange stays within σt at the compression flange's σc.
    // Past the chart its end is the guess.
    const double tension_share = material.compress / material.tensile;
    const auto [end_upper, end_lower] = flange_ratio(CHART_LIMIT);
    const ArrayXd chart_upper = upper_ratio.isNaN().select(end_upper, upper_ratio) * flange_depth;
    const ArrayXd chart_lower =
        (lower_ratio.isNaN().select(end_lower, lower_ratio) * flange_depth).max(chart_upper * tension_share);

    // 17. The chart balances flange forces M/h on thin flanges; thick flanges
    // need more. The least flanges are the lightest pair, each at least the
    // chart's, whose extreme fibres keep the stress M·y/I within the
    // allowable of that side in every case; the margin and the smallest
    // thickness then apply, and the check is made once more on the adopted
    // flanges. The lightest pair changes smoothly with the moment, so the
    // thicknesses do not jump between neighbouring stations.
    r.flange_upper_min = ArrayXd(n);
    r.flange_lower_min = ArrayXd(n);
    r.flange_upper = ArrayXd(n);
    r.flange_lower = ArrayXd(n);
    r.flange_stress_ratio = ArrayXd(n);
    r.upper_sized_by.resize(static_cast<size_t>(n));
    r.lower_sized_by.resize(static_cast<size_t>(n));
    ArrayXd need_top(n), need_bottom(n), start_upper(n), start_lower(n), least_width(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double H = flange_depth[i];
        const double up = moment_up[i] * 1000.0, down = moment_down[i] * 1000.0;  // kgf·mm
        // A hair above the need, so that rounding never leaves a fibre over.
        need_top[i] = std::max(up / material.compress, down / material.tensile) * (1.0 + 1e-12);
        need_bottom[i] = std::max(up / material.tensile, down / material.compress) * (1.0 + 1e-12);
        const SizedSection least =
            size_section(flange_width[i], H, chart_upper[i], chart_lower[i], need_top[i], need_bottom[i]);
        start_upper[i] = std::max(least.upper * in.flange_margin, in.flange_min_mm);
        start_lower[i] = std::max(least.lower * in.flange_margin, in.flange_min_mm);
        // Where the margin does not fit in the height, each flange gets the
        // same share of the room that is left.
        // (With no margin to share, flanges that fill the height to the last
        // bit are the least ones as they stand.)
        const double extra = start_upper[i] - least.upper + start_lower[i] - least.lower;
        if (extra > 0.0 && least.upper + least.lower + extra > H) {
            const double share = std::max(H - least.upper - least.lower, 0.0) / extra;
            start_upper[i] = least.upper + (start_upper[i] - least.upper) * share;
            start_lower[i] = least.lower + (start_lower[i] - least.lower) * share;
        }
        least_width[i] = least.width;
        r.flange_upper_min[i] = least.upper;
        r.flange_lower_min[i] = least.lower;
    }
    // The adopted flanges of station i for its needs times `factor`. They
    // grow from the start thicknesses and never fall below them: where the
    // flanges fill the height, splitting it again can round a hair off one.
    const auto adopt = [&](Eigen::Index i, double factor) {
        const SizedSection adopted = size_section(least_width[i], flange_depth[i], start_upper[i], start_lower[i],
                                                  need_top[i] * factor, need_bottom[i] * factor);
        flange_width[i] = adopted.width;
        r.flange_upper[i] = std::max(adopted.upper, start_upper[i]);
        r.flange_lower[i] = std::max(adopted.lower, start_lower[i]);
    };
    for (Eigen::Index i = 0; i < n; ++i) adopt(i, 1.0);

    // Between the stations the chord, the flange width and the flange
    // thicknesses run linearly, and the moment grows faster towards the root
    // than the section does: a spar that holds at its stations can be over
    // its allowables between them. The largest extreme-fibre stress inside
    // each panel, every case at ultimate load, is found (samples, then the
    // largest refined), and where it is over, both stations of the panel
    // are made stronger in that proportion until every panel holds.
    // The net moment of a case under one loading (kgf·m) at the fraction f of
    // panel i, its air load spread as the loading is and its weight as the chord.
    const auto moment_in_panel = [&](const Loading& l, Eigen::Index i, double f) {
        const CaseLoads& loads = l.loads;
        const double a = spar[i], b = spar[i + 1], y = a + f * (b - a);
        const double ca = chord[i], cb = chord[i + 1];
        const auto c_at = [&](double s) { return ca + (cb - ca) * (s - a) / (b - a); };
        // ∫ c(s)·(s − y) ds over [y, b], a quadratic: two Gauss points are exact.
        const double half = 0.5 * (b - y), mid = 0.5 * (b + y), g = half / std::sqrt(3.0);
        const double first_moment = half * (c_at(mid - g) * (mid - g - y) + c_at(mid + g) * (mid + g - y));
        const double spread = 0.5 * (ca + cb) * (b - a);  // the panel's ∫ c ds
        // The torque's share of the bending of a swept spar: net_moment[i + 1]
        // holds it at the outboard station, the panel's own torque, spread as
        // the chord squared, adds its part outboard of f.
        const double own_torque =
            outboard_shares(ca, cb, f).torque * (loads.torque[i] - loads.torque[i + 1]);
        const double own_load = l.schrenk ? l.air[i] * schrenk.spread(i, f).second * (b - a) / 1000.0 -
                                                l.weight[i] * first_moment / (spread * 1000.0)
                                          : l.net[i] * first_moment / (spread * 1000.0);
        return loads.net_moment[i + 1] + loads.net_shear[i + 1] * (b - y) / 1000.0 + own_load -
               couple_share * own_torque;
    };
    // The net shear of a case under one loading (kgf) at the fraction f of
    // panel i, and its torque there, spread across the panel as the chord squared.
    const auto shear_in_panel = [&](const Loading& l, Eigen::Index i, double f) {
        const ArrayXd& shear = l.loads.net_shear;
        const double chord_share = outboard_shares(chord[i], chord[i + 1], f).load;
        return l.schrenk ? shear[i + 1] + schrenk.spread(i, f).first * l.air[i] - chord_share * l.weight[i]
                         : shear[i + 1] + chord_share * (shear[i] - shear[i + 1]);
    };
    const auto torque_in_panel = [&](const Loading& l, Eigen::Index i, double f) {
        const ArrayXd& torque = l.loads.torque;
        return torque[i + 1] + outboard_shares(chord[i], chord[i + 1], f).torque * (torque[i] - torque[i + 1]);
    };
    const auto panel_ratio = [&](Eigen::Index i, double f) {
        const auto along = [&](const ArrayXd& v) { return v[i] + f * (v[i + 1] - v[i]); };
        const FlangeSection s = flange_section(along(flange_width), along(flange_depth), along(r.flange_upper),
                                               along(r.flange_lower));
        double worst = 0.0;
        for (const auto& both : loadings)
            for (const Loading& l : both) {
                const double m = sf * moment_in_panel(l, i, f) * 1000.0;  // kgf·mm, positive compresses the top
                const double ratio = fibre_ratio(s, material, std::max(m, 0.0), std::max(-m, 0.0));
                if (std::isnan(ratio)) return NaN;
                worst = std::max(worst, ratio);
            }
        return worst;
    };
    // Each round's residual is the largest excess of a panel's ratio over 1
    // that the round met; a round that meets none changed nothing, so the
    // spar holds. After the last strengthening round one more round only
    // checks, and a panel it finds over is reported, never passed as sized.
    r.convergence = ConvergenceRecord(SolverControl{STRENGTHENING_ROUNDS + 1, 0.0});
    for (int round = 0;; ++round) {
        const bool strengthen = round < STRENGTHENING_ROUNDS;
        double excess = 0.0;
        for (Eigen::Index i = 0; i + 1 < n; ++i) {
            const double worst = interval_peak([&](double f) { return panel_ratio(i, f); });
            if (std::isnan(worst)) excess = NaN;
            if (!(worst > 1.0)) continue;
            excess = std::max(excess, worst - 1.0);
            if (!strengthen) continue;
            // Each end is made to hold its own needs at `worst` times what its
            // flanges carry now.
            for (const Eigen::Index j : {i, i + 1}) {
                const double used = shortfall(flange_width[j], flange_depth[j], r.flange_upper[j], r.flange_lower[j],
                                              need_top[j], need_bottom[j]);
                if (used > 0.0) adopt(j, worst * (1.0 + 1e-9) / used);
            }
        }
        if (r.convergence.add(excess) || r.convergence.state() == ConvergenceState::diverged || !strengthen) break;
    }
    if (r.convergence.state() == ConvergenceState::not_converged) r.convergence.mark_not_converged(PANEL_OVER);

    for (Eigen::Index i = 0; i < n; ++i) {
        const double H = flange_depth[i];
        const double up = moment_up[i] * 1000.0, down = moment_down[i] * 1000.0;  // kgf·mm
        const bool widened = flange_width[i] > r.flange_width_mm[i];
        // A flange grown past its start was grown by the fibre check, here or
        // between the stations.
        const auto sized_by = [&](double least_value, double chart_value, double start, double adopted) {
            if (widened) return FlangeCheck::widened;
            if (adopted > start * (1.0 + 1e-9)) return FlangeCheck::extreme_fibre;
            if (start > least_value * in.flange_margin) return FlangeCheck::minimum;
            return least_value > chart_value ? FlangeCheck::extreme_fibre : FlangeCheck::chart;
        };
        r.upper_sized_by[static_cast<size_t>(i)] =
            sized_by(r.flange_upper_min[i], chart_upper[i], start_upper[i], r.flange_upper[i]);
        r.lower_sized_by[static_cast<size_t>(i)] =
            sized_by(r.flange_lower_min[i], chart_lower[i], start_lower[i], r.flange_lower[i]);
        const FlangeSection s = flange_section(flange_width[i], H, r.flange_upper[i], r.flange_lower[i]);
        r.flange_stress_ratio[i] = fibre_ratio(s, material, up, down);
    }
    if ((flange_width > r.flange_width_mm).any()) r.warnings.emplace_back(W5);
    r.flange_width_mm = flange_width;
    const ArrayXd& upper = r.flange_upper;
    const ArrayXd& lower = r.flange_lower;

    // 18. Lever arm of the flange forces, between the flange centroids, the
    // flanges lying within the box plywood.
    const ArrayXd centroid_gap = flange_depth - 0.5 * (upper + lower);

    // 19–20. The torsion box and the spar web, every case at its ultimate
    // load. The box's outline is the spar height H by the box width b: b runs
    // from the front face of the spar web (t1) to the back face of the rear
    // web (t2), and the two box webs (t2) lie inside H at its top and bottom.
    // Bredt–Batho's q = T/(2A) and the wall lengths of the twist are those of
    // the walls' mid-line, (H − t2) deep and b − (t1 + t2)/2 wide, not of the
    // outline, whose larger area would understate the flows; so the
    // mid-line narrows as the spar web thickens. The spar web is sized like
    // the flanges and the box: the input's t1 is the least it may be, raised
    // where the flows of the spar need more, and the box is then sized again
    // round the thicker web, until the web holds the flows of the box it
    // stands in (the mid-line narrows by half of each increase, a small share
    // of its width, so a few rounds settle it).
    //
    // The box width b runs along the chord, as the rib sees it: the rear web
    // stands b aft of the spar on the streamwise section (ζ + b/c). The box
    // lies along the spar, so on a swept wing its section normal to the spar
    // is b·cos Λ wide, and the torque it carries about the spar is cos Λ of
    // the cases' spanwise torque (the couples' other share, sin Λ, bends the
    // spar: spar_couple_share). Its walls, their flows and the twist are those
    // of that section. A box taken b wide across the spar under the spanwise
    // torque would come out (t1 + t2)·(1/cos Λ − 1)/2 too narrow, its box
    // webs over their allowable, most where the box is narrow.
    const double across = 1.0 / spar_length_ratio(in.sweep_deg);  // cos Λ
    const double tau_allow = in.web_shear_allowable;
    const ArrayXd planned_box_width = box_width;
    double web_thickness = in.web_thickness_mm;
    double half_webs = 0.5 * (web_thickness + in.box_web_thickness_mm);
    // Between the stations the height and the width of the box run
    // linearly, and the torque, spread along the span as the chord squared
    // (each panel's torque is q·Cm·∫c² ds), grows towards the root faster
    // than the mid-line area may: a box that holds at its stations can be
    // over the allowable between them. Where a panel's largest ratio is
    // over, the mid-line widths of both its stations grow in that
    // proportion, which brings the whole panel within it and only eases the
    // panels beside it.
    //
    // The rear web stands b aft of the spar, where the section can be
    // shallower than at the spar: the mid-line runs from the spar web,
    // H − t2 deep, to the rear web, H2 − t2 deep, and encloses the
    // trapezoid between them (the box webs are straight from one to the
    // other, inside the section's curved surfaces, so the trapezoid is the
    // smaller area and the flows are not understated). A wider box reaches
    // further aft into a shallower section, so its rear height follows its
    // width.
    const double t2 = in.box_web_thickness_mm;
    const auto rear_height_at = [&](Eigen::Index i, double b) {
        return rear_ratio(in, i, chord[i], b) * chord[i] - in.spar_height_margin_mm;
    };
    // The mid-line area [mm²] normal to the spar of a box of outline depths
    // `front` and `rear` and outline width `width` along the chord.
    const auto mid_area = [&](double front, double rear, double width) {
        return (width * across - half_webs) * (0.5 * ((front - t2) + (rear - t2)));
    };
    ArrayXd rear_height(n);
    const auto place_rear_webs = [&] {
        for (Eigen::Index i = 0; i < n; ++i) rear_height[i] = rear_height_at(i, box_width[i]);
    };
    // The rear web's outline depth at the fraction f of panel i. Between two
    // stations the wing is lofted from their sections at equal chord
    // fractions, so where the sections' depths are known the rear web, at
    // ζ + b/c of the chord there, is as deep as that loft (never deeper than
    // the spar) less the margin. Its chord fraction moves as b/c changes, so
    // even on one section this depth is no straight line between the
    // stations' rear webs, and on a hollow section it falls below that line:
    // a box sized on the line would be over its allowable there.
    const auto rear_height_in = [&](Eigen::Index i, double f) {
        const auto along = [&](const ArrayXd& v) { return v[i] + f * (v[i + 1] - v[i]); };
        if (in.station_depth_profiles.empty()) return along(rear_height);
        const double x = in.axis_position + along(box_width) / along(chord);
        if (!(x <= 1.0)) return NaN;
        const auto& profiles = in.station_depth_profiles;
        const double loft = (1.0 - f) * chord[i] * profiles[static_cast<size_t>(i)](x) +
                            f * chord[i + 1] * profiles[static_cast<size_t>(i + 1)](x);
        return std::isfinite(loft) ? std::min(loft - in.spar_height_margin_mm, along(height)) : NaN;
    };
    // The least outline width, from `from` on, whose mid-line encloses
    // `need` [mm²] at station i. The area need not grow with the width all
    // the way (towards the trailing edge the rear web falls faster than the
    // box widens), so the widths are walked aft from `from` and the first
    // that holds is bisected towards the safe end; where none does, or the
    // rear web would leave the section or have no room for the box webs,
    // the width of the largest area walked, which the box web's check then
    // finds short (W4).
    const auto least_box_width = [&](Eigen::Index i, double need, double from) {
        const auto area_at = [&](double b) {
            const double rear = rear_height_at(i, b);
            return rear > 2.0 * t2 ? mid_area(height[i], rear, b) : NaN;
        };
        const double end = (1.0 - in.axis_position) * chord[i];  // the rear web at the trailing edge
        double best = from, best_area = area_at(from);
        if (best_area >= need || !(end > from)) return from;
        constexpr int STEPS = 64;
        double last = from;
        for (int k = 1; k <= STEPS; ++k) {
            const double b = k == STEPS ? end : from + (end - from) * k / STEPS;
            const double a = area_at(b);
            if (std::isnan(a)) break;  // past the section: further aft is shallower still
            if (a >= need) {
                double fails = last, holds = b;
                for (int j = 0; j < 80 && holds - fails > 1e-12 * chord[i]; ++j) {
                    const double mid = 0.5 * (fails + holds);
                    (area_at(mid) >= need ? holds : fails) = mid;
                }
                return holds;
            }
            if (!(a <= best_area)) best = b, best_area = a;
            last = b;
        }
        return best;
    };
    const auto box_ratio = [&](Eigen::Index i, double f) {
        const auto along = [&](const ArrayXd& v) { return v[i] + f * (v[i + 1] - v[i]); };
        const double area = mid_area(along(height), rear_height_in(i, f), along(box_width));
        double torque = 0.0;
        for (const auto& both : loadings)
            for (const Loading& l : both) torque = std::max(torque, std::fabs(torque_in_panel(l, i, f)));
        return sf * torque * across * 1000.0 / (2.0 * area * t2 * tau_allow);
    };
    // The spar web's largest |qF + qT| over the cases at the fraction f of
    // panel i, the flanges, the height and the box running linearly and the
    // shear and the torque spread as the chord and as the chord squared.
    const auto panel_web_flow = [&](Eigen::Index i, double f) {
        const auto along = [&](const ArrayXd& v) { return v[i] + f * (v[i + 1] - v[i]); };
        const double gap = along(flange_depth) - 0.5 * (along(upper) + along(lower));
        const double area = mid_area(along(height), rear_height_in(i, f), along(box_width));
        const auto flow_of = [&](double shear, double torque) {
            return sf * std::fabs(shear / gap + torque * across * 1000.0 / (2.0 * area));
        };
        double flow = 0.0;
        for (const auto& [by_chord, by_schrenk] : loadings) {
            const double shear[] = {shear_in_panel(by_chord, i, f), shear_in_panel(by_schrenk, i, f)};
            const double torque[] = {torque_in_panel(by_chord, i, f), torque_in_panel(by_schrenk, i, f)};
            flow = std::max({flow, flow_of(shear[0], torque[0]), flow_of(shear[1], torque[1]),
                             flow_of(larger(shear[0], shear[1]), larger(torque[0], torque[1]))});
        }
        return flow;
    };
    ArrayXd web_flow = ArrayXd::Zero(n);  // largest |qF + qT| of the spar web, kgf/mm
    for (int round = 0; round < WEB_SIZING_ROUNDS; ++round) {
        half_webs = 0.5 * (web_thickness + in.box_web_thickness_mm);
        // 19. Least box width for the ultimate torque; the box is widened to
        // it. The box web's flow qT = T·cos Λ/(2A) over t2 reaches the
        // allowable where the mid-line's width across the spar is
        // T·cos Λ/(2·t2·τ·(H − t2)); the outline is wider by half of each
        // vertical web, and along the chord 1/cos Λ wider still.
        // Where the rear web is shallower, the trapezoid of the least area
        // T·cos Λ/(2·t2·τ) sets the width.
        const double webs = (web_thickness + t2) / across;  // along the chord
        if (in.station_depth_profiles.empty()) {
            r.box_width_min =
                (sf * r.max_torque * across * 1000.0 / (2.0 * t2 * tau_allow * (height - t2)) + half_webs) / across;
        } else {
            r.box_width_min = ArrayXd(n);
            for (Eigen::Index i = 0; i < n; ++i)
                r.box_width_min[i] =
                    least_box_width(i, sf * r.max_torque[i] * across * 1000.0 / (2.0 * t2 * tau_allow), webs);
        }
        // A spar web thickened past what the planned box holds besides its
        // rear web widens the box's outline to hold both walls; the flanges
        // that then find no room inside are warned of below (W8).
        box_width = planned_box_width.max(r.box_width_min).max(webs);
        place_rear_webs();
        // Where the rear web's depth follows the width, the area inside a
        // panel is no longer in proportion to the widths at its ends, so the
        // panels are gone over again until none is over.
        for (int pass = 0; pass < BOX_PASSES; ++pass) {
            bool widened = false;
            for (Eigen::Index i = 0; i + 1 < n; ++i) {
                const double worst = interval_peak([&](double f) { return box_ratio(i, f); });
                if (!(worst > 1.0)) continue;
                widened = true;
                for (const Eigen::Index j : {i, i + 1}) {
                    if (in.station_depth_profiles.empty()) {
                        box_width[j] = ((box_width[j] * across - half_webs) * worst * (1.0 + 1e-9) + half_webs) / across;
                    } else {
                        const double need = mid_area(height[j], rear_height[j], box_width[j]) * worst * (1.0 + 1e-9);
                        box_width[j] = least_box_width(j, need, box_width[j]);
                        rear_height[j] = rear_height_at(j, box_width[j]);
                    }
                    r.box_width_min[j] = std::max(r.box_width_min[j], box_width[j]);
                }
            }
            if (!widened) break;
        }

        // 20. Shear flows and web thicknesses. The spar web is the front wall
        // of the box (the box webs run aft from it to the rear web) and alone
        // carries the shear, qF = V/h. The torque about it, nose-up positive,
        // runs round the box as qT = T·cos Λ/(2A); a nose-up couple lifts the
        // front wall, so in the spar web qT has the sense of an upward shear's
        // qF and the two add: the spar web carries qF + qT, the box walls qT.
        // The twist below combines them alike.
        ArrayXd enclosed(n);
        for (Eigen::Index i = 0; i < n; ++i) enclosed[i] = mid_area(height[i], rear_height[i], box_width[i]);
        web_flow = ArrayXd::Zero(n);
        r.box_web_thickness_min = ArrayXd::Zero(n);
        r.web_case.assign(static_cast<size_t>(n), design->load_case.key);
        r.box_case.assign(static_cast<size_t>(n), design->load_case.key);
        // The flows of each loading, and those of the case's envelope of
        // shears and torques.
        auto envelope = r.cases.begin();
        for (const auto& [by_chord, by_schrenk] : loadings) {
            const CaseLoads& envelope_loads = (envelope++)->second;
            for (const CaseLoads* each : {&by_chord.loads, &by_schrenk.loads, &envelope_loads}) {
                const CaseLoads& loads = *each;
                const ArrayXd flow_torque = sf * loads.torque * across * 1000.0 / (2.0 * enclosed);
                const ArrayXd flow_shear = sf * loads.net_shear / floor_at(centroid_gap, 1e-9);
                const ArrayXd web = (flow_torque + flow_shear).abs();
                const ArrayXd box = flow_torque.abs() / tau_allow;
                for (Eigen::Index i = 0; i < n; ++i) {
                    if (web[i] > web_flow[i]) {
                        web_flow[i] = web[i];
                        r.web_case[static_cast<size_t>(i)] = loads.load_case.key;
                    }
                    if (box[i] > r.box_web_thickness_min[i]) {
                        r.box_web_thickness_min[i] = box[i];
                        r.box_case[static_cast<size_t>(i)] = loads.load_case.key;
                    }
                }
            }
        }
        r.web_thickness_min = web_flow / tau_allow;
        // The spar web is one plywood thickness t1 along the span, and its
        // flow can go on rising past a station into the panel beyond it
        // (where the flanges thin faster than the height falls, or the box
        // narrows faster than the torque falls): it must carry the largest
        // flow at the stations and inside the panels.
        double need = r.web_thickness_min.allFinite() ? r.web_thickness_min.maxCoeff() : NaN;
        for (Eigen::Index i = 0; i + 1 < n && std::isfinite(need); ++i) {
            const double peak = interval_peak([&](double f) { return panel_web_flow(i, f) / tau_allow; });
            need = std::isfinite(peak) ? std::max(need, peak) : NaN;
        }
        // A web that holds, or flows that are no number, or the rounds run
        // out: the web stays as it is, and the check below tells of any
        // shortfall. A web too thin is raised to the thinnest plywood grade
        // that carries the need; the box is then sized round it again, and a
        // grade its narrower box overloads gives way to the next.
        if (!(need > web_thickness) || round + 1 == WEB_SIZING_ROUNDS) break;
        web_thickness = stocked_web(need);
    }
    r.box_width_mm = box_width;
    r.rear_height_mm = rear_height;
    r.web_thickness_mm = web_thickness;

    // Glue joints between the flanges and the web. Each flange is a corner
    // of the cell: the whole flow of the spar web, qF + qT of its worst case,
    // passes through the glue line on its side, so the thinner flange has
    // the weaker joint. Between the stations the flanges thin linearly while
    // the flows need not (the torsion flow grows where the box narrows
    // faster than the torque falls), so both lines are checked inside every
    // panel too.
    r.glue_shear = web_flow / lower;
    r.glue_required_mm = web_flow / material.shear;
    const auto glue_ratio = [&](Eigen::Index i, double f, const ArrayXd& flange) {
        const double thickness = flange[i] + f * (flange[i + 1] - flange[i]);
        return panel_web_flow(i, f) / (thickness * material.shear);
    };
    const auto glue_short = [&](const ArrayXd& flange) {
        if ((flange < r.glue_required_mm - 1e-9).any()) return true;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            if (interval_peak([&](double f) { return glue_ratio(i, f, flange); }) > 1.0 + 1e-9) return true;
        return false;
    };
    // W2 and W6 keep their places before the widened-flange warning W5 of step 17.
    for (const auto& [flange, warning] : {std::pair{&lower, W2}, std::pair{&upper, W6}})
        if (glue_short(*flange))
            r.warnings.insert(std::find(r.warnings.begin(), r.warnings.end(), std::string(W5)), warning);
    // The spar web is one plywood thickness t1 along the span, and its flow
    // can go on rising past a station into the panel beyond it (where the
    // flanges thin faster than the height falls, or the box narrows faster
    // than the torque falls): a web that holds at every station is checked
    // inside every panel too.
    const auto web_short = [&] {
        // Flows that are no number never hold.
        if (!r.web_thickness_min.allFinite() || (r.web_thickness_min > web_thickness + 1e-9).any()) return true;
        const double carried = web_thickness * tau_allow;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            if (!(interval_peak([&](double f) { return panel_web_flow(i, f) / carried; }) <= 1.0 + 1e-9)) return true;
        return false;
    };
    if (web_short()) r.warnings.emplace_back(W3);
    // Inside a panel the box web holds by its sizing, except where no width
    // gave the rear web's shallower trapezoid the area the torque needs.
    const auto box_short = [&] {
        if ((r.box_web_thickness_min > in.box_web_thickness_mm + 1e-9).any()) return true;
        if (in.station_depth_profiles.empty()) return false;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            if (!(interval_peak([&](double f) { return box_ratio(i, f); }) <= 1.0 + 1e-9)) return true;
        return false;
    };
    if (box_short()) r.warnings.emplace_back(W4);
    // The flanges lie inside the box, between the spar web t1 at its front
    // and the rear web t2 at its back, so a flange (its width B is across the
    // spar, as it bends) wider than b·cos Λ − t1 − t2 is a part that cannot
    // be built: its sizing holds on paper only. Both widths run linearly
    // between the stations, so the stations decide.
    const double webs = web_thickness + in.box_web_thickness_mm;
    if ((flange_width > box_width * across - webs + 1e-9).any()) r.warnings.emplace_back(W8);

    // 21. Second moment of area of the flange pair.
    r.inertia_mm4 = ArrayXd(n);
    for (Eigen::Index i = 0; i < n; ++i)
        r.inertia_mm4[i] = flange_section(flange_width[i], flange_depth[i], upper[i], lower[i]).inertia;

    // 22. Deflection at the deflection load factor, root clamped, along the
    // spar (on a swept wing its moments and its length both exceed the
    // span's, and the tip deflection grows as 1/cos³ Λ). The design
    // case's net moment is scaled from its own load factor, sign included: a
    // negative design case (n2 beyond n1) bends the wing down, and its
    // moment divided by its negative load factor is the upward moment per G.
    // A design case of no load factor (Do, bent by the wing's pitching
    // moment alone) has no moment per G: the case of the largest root moment
    // among those with a load factor is scaled instead.
    const CaseLoads* bent = design;
    if (!(std::fabs(design->load_case.load_factor) > 1e-9)) {
        bent = nullptr;
        for (const auto& [key, loads] : r.cases) {
            if (!(std::fabs(loads.load_case.load_factor) > 1e-9)) continue;
            if (!bent || std::fabs(loads.net_moment[0]) > std::fabs(bent->net_moment[0])) bent = &loads;
        }
        if (!bent) bent = design;
    }
    const double bent_factor = bent->load_case.load_factor;
    const double ratio = std::fabs(bent_factor) > 1e-9 ? in.deflection_load_factor / bent_factor : 0.0;
    // The curvature M/(E·I) is integrated over each panel at Gauss points,
    // the moment of the load spread as the loading spreads it and the
    // flanges running linearly between the stations: the slope gains ∫κ ds
    // over the panel and the deflection θ·Δs + ∫(b − s)·κ ds.
    // The deflection and the twist are worked out under both loadings and
    // reported as the spar is sized, the larger in magnitude at each station
    // (the chord's on a tie): on a strongly tapered wing Schrenk's loading,
    // further outboard, bends and twists the sized spar further than the
    // chord's, and a figure below the loading the spar is sized for would
    // flatter it. Where the chord's loading is the larger everywhere, its
    // figures stand as they are.
    std::size_t bent_index = 0;
    for (const auto& [key, loads] : r.cases) {
        if (&loads == bent) break;
        ++bent_index;
    }
    const GaussLegendre bay_rule = gauss_legendre(BAY_POINTS);
    const auto deflection_under = [&](const Loading& bent_loading) {
        const auto curvature = [&](Eigen::Index i, double f) {
            const auto along = [&](const ArrayXd& v) { return v[i] + f * (v[i + 1] - v[i]); };
            const double inertia =
                flange_section(along(flange_width), along(flange_depth), along(upper), along(lower)).inertia;
            return moment_in_panel(bent_loading, i, f) * ratio * 1000.0 / (material.young * inertia);
        };
        ArrayXd angle = ArrayXd::Zero(n), deflection = ArrayXd::Zero(n);
        for (Eigen::Index i = 0; i + 1 < n; ++i) {
            const double step = spar[i + 1] - spar[i];
            double turn = 0.0, lever = 0.0;
            for (Eigen::Index g = 0; g < bay_rule.nodes.size(); ++g) {
                const double f = 0.5 * (1.0 + bay_rule.nodes[g]), w = 0.5 * bay_rule.weights[g] * step;
                const double k = curvature(i, f);
                turn += w * k;
                lever += w * (1.0 - f) * step * k;
            }
            angle[i + 1] = angle[i] + turn;
            deflection[i + 1] = deflection[i] + angle[i] * step + lever;
        }
        return deflection;
    };
    const auto& [bent_by_chord, bent_by_schrenk] = loadings[bent_index];
    r.deflection_mm = larger(deflection_under(bent_by_chord), deflection_under(bent_by_schrenk));

    // 23. Twist of every case at its limit load under each loading, the
    // larger at each station reported (see 22), Bredt–Batho round the
    // mid-line of the box wall normal to the spar, along the spar: the spar
    // web (H − t2 of it) carries qT + qF; the rest, two box webs and the
    // rear web (2·(b·cos Λ − (t1 + t2)/2) + H − t2), carries qT. The rate of
    // twist peaks towards the tip, where the box is small, and is far from
    // linear across a panel: it is integrated over each panel at Gauss
    // points, the box's height and width and the flanges running linearly
    // between the stations (the rear web as deep as the loft of the sections
    // there, where they are known), the torque and the shear spread as the
    // chord squared and as the chord, so that a few stations give the twist
    // of the tapered box and do not understate it.
    const double web_stiffness = in.web_shear_modulus * web_thickness;
    const double box_stiffness = in.box_shear_modulus * in.box_web_thickness_mm;
    const auto twist_under = [&](const Loading& l) {
        const auto rate = [&](Eigen::Index i, double f) {
            const auto along = [&](const ArrayXd& v) { return v[i] + f * (v[i + 1] - v[i]); };
            const double rear_outline = rear_height_in(i, f);
            const double depth = along(height) - t2, rear = rear_outline - t2;
            const double width = along(box_width) * across - half_webs;
            const double area = mid_area(along(height), rear_outline, along(box_width));
            // The box webs run straight from the spar web down or up to the
            // rear web.
            const double box_webs = 2.0 * std::hypot(width, 0.5 * (depth - rear));
            const double gap = std::max(along(flange_depth) - 0.5 * (along(upper) + along(lower)), 1e-9);
            const double torque = torque_in_panel(l, i, f), shear = shear_in_panel(l, i, f);
            const double torque_flow = torque * across * 1000.0 / (2.0 * area), shear_flow = shear / gap;
            return ((torque_flow + shear_flow) * depth / web_stiffness +
                    torque_flow * (box_webs + rear) / box_stiffness) /
                   (2.0 * area);
        };
        ArrayXd twist = ArrayXd::Zero(n);
        for (Eigen::Index i = 0; i + 1 < n; ++i) {
            double bay = 0.0;
            for (Eigen::Index g = 0; g < bay_rule.nodes.size(); ++g)
                bay += 0.5 * bay_rule.weights[g] * rate(i, 0.5 * (1.0 + bay_rule.nodes[g]));
            twist[i + 1] = twist[i] + bay * (spar[i + 1] - spar[i]);
        }
        return twist;
    };
    for (const auto& [by_chord, by_schrenk] : loadings)
        r.twist_deg.insert_or_assign(by_chord.loads.load_case.key,
                                     larger(twist_under(by_chord), twist_under(by_schrenk)) * (180.0 / std::numbers::pi));

    // 24. Masses of the wing half. Between the stations the flange width and
    // the flange depth hu + hl both run linearly (as the stresses above take
    // them), so the section B·(hu + hl) is a quadratic in the span and its
    // volume is Simpson's, exactly; the mean of the end sections would be
    // off by Δs·ΔB·Δh/6 a panel, light where the width and the depth change
    // in opposite senses (a widened station beside a thinner one).
    const ArrayXd depth = upper + lower;
    double flange_volume = 0.0, web_area = 0.0, box_area = 0.0;
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        const double step = spar[i + 1] - spar[i];
        const double ba = flange_width[i], bb = flange_width[i + 1], ha = depth[i], hb = depth[i + 1];
        flange_volume += step * (2.0 * ba * ha + 2.0 * bb * hb + ba * hb + bb * ha) / 6000.0;
        web_area += step * (height[i] + height[i + 1]) / 2000000.0;
        // The box plywood: two covers b·cos Λ across the spar and the rear web.
        box_area += step * (2.0 * across * (box_width[i] + box_width[i + 1]) + rear_height[i] + rear_height[i + 1]) /
                    2000000.0;
    }
    r.flange_mass_kg = material.gravity * flange_volume / 1000.0;
    r.web_mass_kg = web_area * plywood_weight(web_thickness) / 1000.0;
    r.box_mass_kg = box_area * plywood_weight(in.box_web_thickness_mm) / 1000.0;
    return r;
}

}  // namespace halvane::structure
