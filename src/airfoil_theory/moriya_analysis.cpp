#include "airfoil_theory/moriya_analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_adapter.h"
#include "airfoil_theory/theory_engines.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::moriya_analysis {

namespace ta = halvane::theory_adapter;
namespace ma = halvane::moriya_airfoil;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* MAPPING_1941 = "mapping1941";
constexpr const char* FOURIER_1938 = "fourier1938";
constexpr const char* PRAGER_1937 = "prager1937";
// The 1937 lift is trusted when twice the contour points give it within 2 %
// (of 0.1 when the lift is smaller): the error of an answer shows against a
// finer solution, while a coarser one may miss a small nose radius on its
// own (NACA 0012's is half the step of 60 points).
constexpr double FINER_CL_DIFFERENCE = 0.02;
constexpr double FINER_CL_FLOOR = 0.1;
// The moment is held to the finer solution as well, within the same 2 % (of
// 0.15 when the moment is smaller: 0.003). The lift can agree with twice the
// points while the moment does not: MA 409 at 2 degrees, C_L 0.712 and
// 0.711, C_m -0.1118 and -0.1150, where the Theodorsen map gives -0.1149.
// On sections the points
// resolve, the two moments lie within 0.001 (Kármán–Trefftz 20 %, 18° edge:
// 0.0005 apart at 120 points, within 0.001 of the exact moment; NACA 0012:
// 0.0006); over the catalogue, where the moment settles steadily under
// doubling, half of them lie within 0.0005 and nine tenths within 0.0015.
constexpr double FINER_CM_FLOOR = 0.15;
// The most points the check solves (the dense solve grows as the cube: 2000
// points take a second or two, 4000 over ten). Above half of it the check
// takes half the points instead, 500 or more, which resolve a nose well.
constexpr int CHECK_POINTS_MAX = 2000;
// Whether `other` is within FINER_CL_DIFFERENCE of `value` (of
// `floor` when the value is smaller); never for a NaN.
bool within_check(double value, double other, double floor) {
    return std::abs(value - other) <= FINER_CL_DIFFERENCE * std::max(std::abs(value), floor);
}
const char* const VORTICITY_CHECK_NOTE =
    "循環の確認: 圧力分布を積分した C_L が渦の循環から求めた C_L（Kutta–Joukowski）と 2% 以上異なる迎角は"
    "未収束として扱います（翼型が輪廓離散点の間隔に比べて薄すぎます）。";
// Twice the points can agree with a 1937 sheet that is wrong for the
// section: on E 545 at its default 120 points the lift at 0 degrees was
// 0.344 with twice the points within 2 % of it, where the Theodorsen and
// Imai maps and the panel solution give 0.413; at 1000 and 2000 points
// 0.447 and 0.454, again in step. A 1937 point is shown only when its lift
// also lies within PRAGER_PANEL_CHECK_CL of the panel solution of the
// section's smooth contour (of a lift of 1 when that is smaller), as the
// mapping methods are held; the method's own accuracy, within 1 % on a
// Kármán–Trefftz section of 20 %, keeps within it.
constexpr double PRAGER_PANEL_CHECK_CL = 0.025;
// The 1938 series is a first approximation: its lift runs 8 to 15 % short of
// the section's on ordinary sections (a Kármán–Trefftz section of 20 %, 18°
// edge: 15 %) and about 25 % short at 40 % thickness (NACA 0040: 24 %). A
// 1938 point is shown when its lift lies within FOURIER_PANEL_CHECK_CL of the
// panel solution of the section's smooth contour (of a lift of 1 when that is
// smaller), the check of the 1937 sheet with that error allowed for. Over the
// catalogue the series never lifts more than 10 % above the panels but on
// FX 79-W-470A, where its 0.075, 0.652 and 1.225 at 0°, 4° and 8° stood
// against -0.313, 0.290 and 0.891 (XFOIL on the open section: -0.219, 0.398,
// 1.013).
constexpr double FOURIER_PANEL_CHECK_CL = 0.3;
// A 1941 point is shown when its lift passes the panel check
// (theory_adapter::lift_agrees_with_panels) and its suction peak lies within
// PANEL_CHECK_PEAK (plus 0.1) of the panel solution's.
constexpr double PANEL_CHECK_PEAK = 0.2;

std::string text_setting(const Json& settings, const char* key, const char* fallback) {
    if (!settings.is_object() || !settings.contains(key)) return fallback;
    const Json& v = settings.at(key);
    return v.is_string() ? v.get<std::string>() : dump_json(v, JsonStyle::compact());
}

double bounded(double lo, double hi, double v) { return std::max(lo, std::min(hi, v)); }

// Every step-th entry from the first.
Array thinned(const Array& v, int step) {
    Array out((v.size() + step - 1) / step);
    for (Eigen::Index i = 0; i < out.size(); ++i) out[i] = v[i * step];
    return out;
}

Table cp_rows(const Array& x, const Array& y, const Array& cp) {
    Table t(cp.size(), 3);
    t.col(0) = x.matrix();
    t.col(1) = y.matrix();
    t.col(2) = cp.matrix();
    return t;
}

void put_values(TheoryPoint& p, double alpha, double cl, double cdp, double cm) {
    p.values.insert_or_assign("alpha", alpha);
    p.values.insert_or_assign("CL", cl);
    p.values.insert_or_assign("CD", 0.0);
    p.values.insert_or_assign("CDp", cdp);
    p.values.insert_or_assign("CM", cm);
    p.values.insert_or_assign("Top_Xtr", std::nullopt);
    p.values.insert_or_assign("Bot_Xtr", std::nullopt);
}

std::string real_text(double v, int decimals, char conversion = 'f', bool sign = false) {
    return format_real(v, decimals, conversion, sign);
}

// What a run of a mapping method computes once, before its sweep.
struct MappingSolution {
    std::optional<ma::MoriyaResult> m1941;
    std::optional<ma::Fourier1938Result> f1938;
    int step = 1;
    Array theta;  // thinned circle angles (1938)
    Array x_c, y_c;
    // The chord's angle from the x axis of the coordinates, degrees: the
    // mapping's angles of attack are from the chord, the run's from the axis.
    double chord_angle = 0.0;
    double alpha0 = 0.0;
    Json extra = Json::object();
    std::vector<std::string> log;
};

MappingSolution solve_1941(const Array& x, const Array& y, const MoriyaConfig& c, const ProgressFn& progress) {
    MappingSolution s;
    const ma::MoriyaResult& r = s.m1941.emplace(ma::solve_moriya(
        x, y,
        {.n_theta = c.n_panel, .n_modes = c.n_modes, .max_iter = c.iter_limit, .tol = c.tol, .relaxation = c.relax,
         .chord_mode = c.chord_mode},
        progress));
    s.step = stride(static_cast<int>(r.theta.size()), c.cp_points);
    s.x_c = thinned(r.xi, s.step) + 0.5;
    s.y_c = thinned(r.eta, s.step);
    s.chord_angle = std::atan2(r.geometry.ex[1], r.geometry.ex[0]) * 180.0 / kPi;
    s.alpha0 = r.alpha_zero_lift_deg() + s.chord_angle;
    const auto [xac, yac] = r.aerodynamic_center();
    const double cmac = -r.cm_aerodynamic_center();
    s.extra["method"] = method_caption(MAPPING_1941);
    s.extra["A_-1"] = r.A_minus1;
    s.extra["B_-1"] = r.B_minus1;
    s.extra["A0"] = r.A0;
    s.extra["B0"] = r.B0;
    s.extra["k"] = r.k();
    s.extra["kappa_deg"] = r.kappa() * 180.0 / kPi;
    s.extra["alpha0_deg"] = s.alpha0;
    s.extra["cl_slope_per_rad"] = r.cl_slope_at_zero();
    s.extra["aerodynamic_center_x_over_c"] = xac + 0.5;
    s.extra["aerodynamic_center_y_over_c"] = yac;
    s.extra["Cm_aerodynamic_center"] = cmac;
    s.extra["iterations"] = r.iterations;
    s.extra["converged"] = r.converged();
    s.extra["mapping_residual"] = r.residual;
    s.log.push_back("写像係数: A₋₁=" + real_text(r.A_minus1, 8, 'f', true) + "  B₋₁=" +
                    real_text(r.B_minus1, 8, 'f', true) + "  A₀=" + real_text(r.A0, 8, 'f', true) + "  B₀=" +
                    real_text(r.B0, 8, 'f', true) + "  k=" + real_text(r.k(), 8) + "  κ=" +
                    real_text(r.kappa() * 180.0 / kPi, 6, 'f', true) + "°");
    s.log.push_back("逐次近似: " + std::to_string(r.iterations) + " 回 / " + (r.converged() ? "収束" : "未収束") +
                    " （残差 " + real_text(r.residual, 3, 'e') + "、判定 " + real_text(c.tol, 1, 'e') + "、緩和 " +
                    real_text(c.relax, 2) + "）");
    s.log.push_back("空力中心 (式43): x/c=" + real_text(xac + 0.5, 5) + ", y/c=" + real_text(yac, 5, 'f', true) +
                    " / C_mf (式45,48)=" + real_text(cmac, 6, 'f', true));
    return s;
}

MappingSolution solve_1938(const Array& x, const Array& y, const MoriyaConfig& c) {
    MappingSolution s;
    const ma::Fourier1938Result& r =
        s.f1938.emplace(ma::solve_moriya_1938(x, y, {.n_theta = c.n_panel, .n_modes = c.n_modes, .chord_mode = c.chord_mode}));
    s.step = stride(static_cast<int>(r.theta.size()), c.cp_points);
    s.theta = thinned(r.theta, s.step);
    s.x_c = 0.5 * s.theta.cos() + 0.5;
    s.y_c = thinned(r.eta, s.step);
    s.chord_angle = std::atan2(r.geometry.ex[1], r.geometry.ex[0]) * 180.0 / kPi;
    s.alpha0 = r.alpha_zero_lift_deg() + s.chord_angle;
    const double A = r.sum_na(), B = r.sum_nb();
    const double a0 = r.a[0], a1 = r.a.size() > 1 ? r.a[1] : 0.0, b1 = r.b.size() > 1 ? r.b[1] : 0.0;
    const double xac = b1 - 0.5 * (0.5 + B), yac = a0 - a1 + 0.5 * A;
    s.extra["method"] = method_caption(FOURIER_1938);
    s.extra["sum_na"] = A;
    s.extra["sum_nb"] = B;
    s.extra["a0"] = a0;
    s.extra["a1"] = a1;
    s.extra["b1"] = b1;
    s.extra["alpha0_deg"] = s.alpha0;
    s.extra["cl_slope_per_rad"] = 4.0 * kPi * (0.5 + B);
    s.extra["aerodynamic_center_x_over_c"] = xac + 0.5;
    s.extra["aerodynamic_center_y_over_c"] = yac;
    s.extra["n_modes"] = c.n_modes;
    s.log.push_back("Fourier係数 (式2): Σn·aₙ=" + real_text(A, 8, 'f', true) + "  Σn·bₙ=" + real_text(B, 8, 'f', true) +
                    "  a₀=" + real_text(a0, 8, 'f', true) + "  a₁=" + real_text(a1, 8, 'f', true) +
                    "  b₁=" + real_text(b1, 8, 'f', true) + "  （打切り次数 n=" + std::to_string(c.n_modes) + "）");
    s.log.push_back("空力中心 (式46): x/c=" + real_text(xac + 0.5, 5) + ", y/c=" + real_text(yac, 5, 'f', true));
    return s;
}

// A point that shows no result: its angle only.
void withhold(TheoryPoint& p) {
    p.converged = false;
    p.values.clear();
    p.values.insert_or_assign("alpha", p.request);
    p.cp.reset();
}

// The surfaces of a clean contour, chord 1 from the leading edge
// (theory_adapter::normalised_surfaces).
struct Surfaces {
    Eigen::MatrixX2d upper, lower;
};
Surfaces clean_surfaces(const CleanContour& c) {
    Eigen::MatrixX2d loop(c.x.size(), 2);
    loop.col(0) = c.x.matrix();
    loop.col(1) = c.y.matrix();
    auto [upper, lower] = ta::normalised_surfaces(loop, {8, "重複点を除くと座標が不足します"});
    return {std::move(upper), std::move(lower)};
}

// Whether the contour encloses an area (theory_adapter::has_no_thickness).
// A plate, given by one surface or traced twice, and a mean line traced
// twice have none: the panels find no solution for them, while the 1938
// series, whose first approximation misses only what thickness adds, is
// exact for them.
bool encloses_area(const CleanContour& c) {
    Eigen::MatrixX2d loop(c.x.size(), 2);
    loop.col(0) = c.x.matrix();
    loop.col(1) = c.y.matrix();
    return !ta::has_no_thickness(loop);
}

// The contour the mappings map: the surfaces read through the one smooth
// contour the Theodorsen and Imai mappings are drawn through
// (theory_adapter::mapping_contour). The passes read each surface's ordinate
// at their abscissae by straight lines in x; through the few points of an
// old section table (0.0125 of the chord apart round the nose) that is a
// polygon whose nose ends on the foremost point of the file, where the
// section those points describe rounds off ahead of it.
std::pair<Array, Array> smooth_mapping_contour(const Surfaces& s) {
    const Eigen::MatrixX2d smooth = ta::mapping_contour(s.upper, s.lower);
    return {smooth.col(0).array(), smooth.col(1).array()};
}

// The 1941 mapping, truncated at its modes, can miss the lift by some per
// cent and show a suction peak at the nose that the section does not have,
// which the spike test does not see. Each point is held against the panel
// solution of the section's smooth contour (theory_adapter::smooth_contour of
// the surfaces, parabolic ends, as the other mappings are held) and withheld
// when its lift or its suction peak disagrees. Spline the mapping's own
// surface tables instead and the nose they share, a point the dense contour
// passes a hair's breadth away, corners the reference: on a Kármán–Trefftz
// section of 200 points its suction peak at 8° was -14.7 where the flow's is
// -2.6. Returns the number of points withheld.
int check_against_panels(const ma::MoriyaResult& m, const Surfaces& section, double chord_angle,
                         TheoryResult& result) {
    const auto [px, py] = ta::smooth_contour(section.upper, section.lower, ta::PANEL_CHECK_STATIONS,
                                             SplineEnds::parabolic);
    // One factorisation of the contour's panel system serves every angle.
    // The surfaces keep the axes of the coordinates; the mapping's angles
    // are from its chord.
    std::vector<TheoryPoint*> shown;
    std::vector<double> angles;
    for (TheoryPoint& p : result.points) {
        if (!p.converged) continue;
        shown.push_back(&p);
        angles.push_back(p.request);
    }
    if (shown.empty()) return 0;
    const std::vector<qspec_panel::PanelFlow> flows = qspec_panel::solve_angles(px, py, angles);
    int withheld = 0;
    for (size_t k = 0; k < shown.size(); ++k) {
        TheoryPoint& p = *shown[k];
        const double a = angles[k] - chord_angle;
        const qspec_panel::PanelFlow& flow = flows[k];
        // The panel lift is per the x extent of the contour, the mapping's
        // per its chord: on a section tilted in its file the two differ by
        // the cosine of the tilt.
        const double cl = 2.0 * flow.circulation / m.geometry.chord, peak = flow.cp().minCoeff();
        const Array cp = mapping_pressure(m, a);
        double mapped_peak = 0.0;
        for (const double v : cp)
            if (std::isfinite(v)) mapped_peak = std::min(mapped_peak, v);
        const bool lift_ok = ta::lift_agrees_with_panels(p.values.at("CL").value(), cl);
        const bool peak_ok = std::abs(mapped_peak - peak) <= PANEL_CHECK_PEAK * std::abs(peak) + 0.1;
        if (lift_ok && peak_ok) continue;
        withhold(p);
        ++withheld;
    }
    return withheld;
}

// The sweep of a mapping method: one solution, evaluated at every angle.
void sweep_mapping(const MappingSolution& s, const MoriyaConfig& c, const std::vector<double>& alphas,
                   TheoryResult& result, std::vector<double>& spikes, const ProgressFn& progress,
                   const CancelFn& is_cancelled) {
    const int total = static_cast<int>(alphas.size());
    for (int i = 0; i < total; ++i) {
        if (is_cancelled && is_cancelled()) {
            result.aborted = true;
            break;
        }
        const double alpha = alphas[static_cast<size_t>(i)];
        if (progress) progress(i + 1, total + 1, "α=" + format_g(alpha) + "° の守屋理論を計算中…");
        TheoryPoint point(alpha);
        Array cp;
        Json extra = s.extra;
        const double a = alpha - s.chord_angle;
        if (s.m1941) {
            put_values(point, alpha, s.m1941->cl(a), 0.0, -s.m1941->cm_about(-0.25, 0.0, a));
            cp = thinned(mapping_pressure(*s.m1941, a), s.step);
            extra["circulation"] = s.m1941->circulation(a);
        } else {
            put_values(point, alpha, s.f1938->cl(a), 0.0, -s.f1938->cm_about(-0.25, a));
            cp = fourier_pressure(*s.f1938, a, s.theta);
            extra["circulation"] = s.f1938->circulation(a);
            if (c.want_legacy_cp) {
                const Array legacy = thinned(s.f1938->pressure_coefficient_legacy_mixed(a), s.step);
                double worst = -1.0;
                for (Eigen::Index k = 0; k < cp.size(); ++k)
                    if (std::isfinite(legacy[k]) && std::isfinite(cp[k])) worst = std::max(worst, std::abs(legacy[k] - cp[k]));
                extra["legacy_eq18_max_diff"] = worst >= 0.0 ? Json(worst) : Json(nullptr);
            }
        }
        spikes.push_back(cp_spike(cp));
        if (c.want_cp) point.cp = cp_rows(s.x_c, s.y_c, cp);
        point.extra = std::move(extra);
        result.points.push_back(std::move(point));
    }
}

// The 1937 sweep: the system of the contour (and of twice its points, or of
// half when twice would pass CHECK_POINTS_MAX, the check of the
// discretisation) is solved once and blended at every angle.
void sweep_1937(const Array& x, const Array& y, const MoriyaConfig& c, const std::vector<double>& alphas,
                TheoryResult& result, std::vector<double>& spikes, std::vector<std::string>& log,
                const ProgressFn& progress, const CancelFn& is_cancelled) {
    const int check_points = 2 * c.contour_points <= CHECK_POINTS_MAX ? 2 * c.contour_points : c.contour_points / 2;
    const ma::PragerMoriyaSystem full({ma::Contour{x, y}}, {.n_points = c.contour_points});
    const ma::PragerMoriyaSystem check({ma::Contour{x, y}}, {.n_points = check_points});
    const Eigen::MatrixX2d& points = full.contours().front().points;
    const Eigen::MatrixX2d& check_contour = check.contours().front().points;
    // Circulation in the sense of the points, turned lift-positive (clockwise
    // for a free stream from the left).
    const double lift_sense = ta::signed_area(points) > 0.0 ? -1.0 : 1.0;
    // The points stop half a step short of the trailing edge: forces are per
    // the section's own chord.
    Eigen::Index le = 0, te = 0;
    const double xmin = x.minCoeff(&le), chord = x.maxCoeff(&te) - xmin;
    // The moment is taken about the quarter-chord point of the chord line
    // (least x to greatest x), wherever the file puts the section: the
    // points are moved so that the point lies on y = 0, where the force
    // integral takes its reference. About y = 0 of the file instead, the C_m
    // of a section drawn 0.04 c above its axis (daytonwrightt1) came out
    // 0.008 too nose-down at 8°.
    const double y_quarter = y[le] + 0.25 * (y[te] - y[le]);
    const auto about_quarter_chord = [y_quarter](Eigen::MatrixX2d p) {
        p.col(1).array() -= y_quarter;
        return p;
    };
    const Eigen::MatrixX2d force_points = about_quarter_chord(points);
    const Eigen::MatrixX2d force_check_points = about_quarter_chord(check_contour);
    // A contour that encloses no area (a plate given by one surface) has no
    // inside for the sheet to hold still: its points lie on one line, the
    // kernel vanishes and the sheet carries the free stream with no
    // circulation, so both lifts agree at zero while the plate lifts.
    const bool no_inside = !(std::abs(ta::signed_area(points)) > 1e-9 * chord * chord);
    // Every angle's sheet blends the sheets of the free stream along the
    // chord and across it, so the check of the discretisation holds both
    // to twice the points: an angle where the two lifts meet by chance (a
    // cusp at zero incidence) says nothing of the others.
    const auto circulation = [&](const ma::PragerMoriyaSystem& s, double alpha) {
        return s.solve(alpha, 1.0).circulation_by_contour().front();
    };
    const auto agrees = [&](double alpha) {
        const double g = circulation(full, alpha), gf = circulation(check, alpha);
        return within_check(g, gf, 0.5 * FINER_CL_FLOOR * chord);
    };
    const bool sheets_resolved = agrees(0.0) && agrees(90.0);
    const int total = static_cast<int>(alphas.size());
    int unresolved = 0;
    int unresolved_moment = 0;
    int inconsistent = 0;
    for (int i = 0; i < total; ++i) {
        if (is_cancelled && is_cancelled()) {
            result.aborted = true;
            break;
        }
        const double alpha = alphas[static_cast<size_t>(i)];
        if (progress) progress(i, total, "α=" + format_g(alpha) + "° の渦面積分方程式を解いています…");
        const ma::PragerMoriyaResult sol = full.solve(alpha, 1.0);
        const PressureForce f = pressure_force(force_points, sol.cp, alpha, 0.25, xmin, chord);
        const PressureForce ff = pressure_force(force_check_points, check.solve(alpha, 1.0).cp, alpha, 0.25, xmin, chord);
        TheoryPoint point(alpha);
        put_values(point, alpha, f.cl, f.cdp, f.cm);
        if (sheets_resolved && !within_check(f.cl, ff.cl, FINER_CL_FLOOR)) {
            point.converged = false;
            ++unresolved;
        } else if (sheets_resolved && !within_check(f.cm, ff.cm, FINER_CM_FLOOR)) {
            point.converged = false;
            ++unresolved_moment;
        }
        if (!sheets_resolved) point.converged = false;
        // The lift of the integrated pressures must be the Kutta-Joukowski
        // lift of the sheet's circulation. A section thinner than the spacing
        // of its points breaks the two apart, while the solution with twice
        // the points is as wrong (a flat plate gives no lift at either).
        const double cl_circulation = 2.0 * lift_sense * sol.circulation_by_contour().front() / chord;
        if (no_inside || !within_check(f.cl, cl_circulation, FINER_CL_FLOOR)) {
            point.converged = false;
            ++inconsistent;
        }
        spikes.push_back(cp_spike(sol.cp));
        if (c.want_cp) {
            const int s = stride(static_cast<int>(sol.cp.size()), c.cp_points);
            point.cp = cp_rows(thinned(points.col(0).array(), s), thinned(points.col(1).array(), s), thinned(sol.cp, s));
        }
        Json extra = Json::object();
        extra["method"] = method_caption(PRAGER_1937);
        extra["circulation"] = lift_sense * sol.circulation_by_contour().front();
        extra["linear_residual"] = sol.residual_norm;
        extra["condition_number"] = sol.condition_number;
        extra["contour_points"] = c.contour_points;
        extra["note"] = "C_L・C_m は式(1)で求めた表面速度からのC_p分布を積分した値";
        point.extra = std::move(extra);
        result.points.push_back(std::move(point));
    }
    log.push_back("輪廓離散点数: " + std::to_string(c.contour_points) + "（後縁を両端の点の中点に置き、その両側の速さが等しい Kutta 条件 v₀ + v_{n−1} = 0 を各点の式と合わせて最小二乗で解く）");
    const std::string other_count = check_points > c.contour_points ? " 2 倍の点数 (" : "半分の点数 (";
    if (!sheets_resolved)
        log.push_back("離散化の確認: 翼弦方向と翼弦に直角な一様流の循環が" + other_count + std::to_string(check_points) +
                      " 点) の解と 2% 以上異なるため、全迎角を未収束として扱います（輪廓離散点数を増やしてください）。");
    if (unresolved > 0)
        log.push_back("離散化の確認: " + std::to_string(unresolved) + " 個の迎角で C_L が" + other_count +
                      std::to_string(check_points) +
                      " 点) の解と 2% 以上異なるため、未収束として扱います（輪廓離散点数を増やしてください）。");
    if (unresolved_moment > 0)
        log.push_back("離散化の確認: " + std::to_string(unresolved_moment) + " 個の迎角で C_m が" + other_count +
                      std::to_string(check_points) +
                      " 点) の解と 2% 以上（|C_m| が 0.15 未満では 0.003 以上）異なるため、未収束として扱います（輪廓離散点数を増やしてください）。");
    if (inconsistent > 0)
        log.push_back(VORTICITY_CHECK_NOTE);
}

}  // namespace

std::string engine_file() { return (executable_folder() / "moriya_airfoil_all_methods").string(); }

bool available() { return true; }

std::string method_caption(const std::string& method) {
    for (const auto& [key, caption] : theory_engines::MORIYA_METHODS)
        if (method == key) return caption;
    throw InvalidValue("未知の計算法です: " + method);
}

std::string method_citation(const std::string& method) {
    if (method == MAPPING_1941) return "守屋富次郎『任意翼型の一理論』日本航空學會誌 8(83), 昭和16年, p.1054";
    if (method == FOURIER_1938) return "守屋富次郎『任意の翼型の特性を求める一つの方法』同 5(33), 昭和13年, p.7";
    if (method == PRAGER_1937) return "守屋富次郎『任意の翼型の風壓分布を求める方法』同 4(23), 昭和12年, p.365";
    throw InvalidValue("未知の計算法です: " + method);
}

std::string invalid_mapping_note(double value, double limit) {
    return "この翼型では、翼型を円へ写す写像が前縁で成立していません（圧力分布の尖り具合 " + real_text(value, 1) +
           "、判定 " + real_text(limit, 1) +
           "）。\n"
           "前縁半径が小さい翼型では、写像の計量 |dζ/dθ| が前縁で潰れて輪廓が折り返し、θ 格子の隣どうしが別の枝に乗ります。"
           "その結果、前縁の数点だけ速度が発散して見えます（DAE-51 では C_p が -172 まで飛びます。XFOIL の非粘性は -3.6）。\n"
           "圧力分布だけでなく、それを積分して求める C_L・C_m も当てにならないため、この解析は結果を出さず未収束として扱います。\n"
           "同じ翼型は XFOIL・Epplerコード・今井コード で解析できます。";
}

std::vector<double> MoriyaConfig::sweep_values() const {
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step))
        throw InvalidValue("迎角の範囲と刻みは有限の数値にしてください。");
    theory_adapter::check_sweep_count(start, end, step, 0.0, MAX_ANGLES);
    return sweep_angles(start, end, step, 1e-09);
}

MoriyaConfig config_from_settings(const std::string& name, const Json& settings) {
    MoriyaConfig c;
    c.method = text_setting(settings, "method", MAPPING_1941);
    c.n_modes = ta::int_setting(settings, "n_modes", 15, 4, 200);
    const int n_theta = ta::int_setting(settings, "n_theta", 720, INT_MIN, INT_MAX);
    if (n_theta > MAX_N_THETA) throw InvalidValue(cformat("n_theta は %d 以下にしてください。", MAX_N_THETA));
    c.n_panel = std::max(4 * c.n_modes, n_theta);
    c.start = ta::real_setting(settings, "alpha_start", -4.0);
    c.end = ta::real_setting(settings, "alpha_end", 14.0);
    c.step = ta::real_setting(settings, "alpha_step", 1.0);
    c.iter_limit = ta::int_setting(settings, "max_iter", 300, 1, 2000);
    c.relax = bounded(0.05, 1.0, ta::real_setting(settings, "relax", 0.7));
    c.tol = ta::real_setting(settings, "tol", 1e-10);
    c.chord_mode = text_setting(settings, "chord_mode", "x");
    c.contour_points = ta::int_setting(settings, "contour_points", 120, 20, 2000);
    c.cp_points = ta::int_setting(settings, "cp_points", 361, 16, 4000);
    c.want_cp = ta::bool_setting(settings, "want_cp", true);
    c.want_legacy_cp = ta::bool_setting(settings, "want_legacy_cp", false);
    c.airfoil_label = name;
    if (c.method == PRAGER_1937) c.n_panel = c.contour_points;
    return c;
}

CleanContour clean_contour(const Eigen::MatrixXd& coordinates, bool close_trailing_edge) {
    if (coordinates.cols() != 2 || coordinates.rows() < 8)
        throw InvalidValue("翼型座標が不足しています（8点以上必要です）");
    std::vector<Eigen::RowVector2d> finite, rows;
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i)
        if (coordinates.row(i).allFinite()) finite.emplace_back(coordinates.row(i));
    for (size_t i = 0; i < finite.size(); ++i)
        if (i == 0 || (finite[i] - finite[i - 1]).norm() > 1e-12) rows.push_back(finite[i]);
    if (rows.size() < 8) throw InvalidValue("重複点を除くと座標が不足します");
    Eigen::MatrixX2d loop(static_cast<Eigen::Index>(rows.size()), 2);
    for (size_t i = 0; i < rows.size(); ++i) loop.row(static_cast<Eigen::Index>(i)) = rows[i];
    // A listing that crosses itself bounds no section, while the 1938 series
    // reads a lift from it all the same: NACA 0012 with its lower surface
    // raised to 0.1 of the chord over mid-chord gave C_L 0.70 at 0°. The rows
    // are held as given, before any smoothing: a spline through them may
    // overshoot across a thin trailing edge where the rows do not cross.
    ta::refuse_crossing_outline(loop);
    CleanContour out;
    if (close_trailing_edge) {
        // A loop listed from a point along a surface starts at its trailing
        // edge first, as the other theories take it: its two end rows are
        // neighbours on that surface, and closing the step between them
        // sheared the whole section (NACA 2412 from mid-chord of its upper
        // surface: a "gap" of 0.15 % closed, the lift 1.7 % low).
        loop = ta::trailing_edge_first(loop);
        const Eigen::Index last = loop.rows() - 1;
        out.gap = std::abs(loop(0, 1) - loop(last, 1));
        // Each surface is sheared onto the mean trailing-edge point; moving
        // the end points alone would notch the trailing edge.
        ta::close_loop_trailing_edge(loop);
        // Ends the closure leaves apart along the chord (a base along x,
        // which it does not close) meet at their midpoint. A row of a
        // surface that the midpoint leaves behind it, farther from it than
        // the ends lay apart, goes: kept, it hooked the surface round behind
        // its trailing edge. The lower end of FX 79-W-470A lies 0.0022 of the
        // chord behind the upper one; the row before it, behind the midpoint
        // and 0.0099 of the chord below it, was read by the 1937 sheet and its
        // panel check as the trailing edge: C_L 1.461 at 8° where XFOIL gives
        // 1.013 on the open section. (The last rows of a surface that the
        // shear of a base square to a cambered mean line lays along the base,
        // within the ends' distance, stay.)
        const double apart = (loop.row(0) - loop.row(last)).norm();
        const Eigen::RowVector2d te = 0.5 * (loop.row(0) + loop.row(last));
        loop.row(0) = te;
        loop.row(last) = te;
        Eigen::Index le = 0;
        loop.col(0).minCoeff(&le);
        const Eigen::RowVector2d chord = te - loop.row(le);
        const auto hooked = [&](Eigen::Index i) {
            return (loop.row(i) - loop.row(le)).dot(chord) > chord.squaredNorm() && (loop.row(i) - te).norm() > apart;
        };
        Eigen::Index first = 1, closing = last - 1;
        while (first < le && hooked(first)) ++first;
        while (closing > le && hooked(closing)) --closing;
        const Eigen::Index kept = closing - first + 3;
        if ((first > 1 || closing < last - 1) && kept >= 8) {
            Eigen::MatrixX2d shorter(kept, 2);
            shorter << te, loop.middleRows(first, closing - first + 1), te;
            loop = std::move(shorter);
        }
    }
    out.x = loop.col(0).array();
    out.y = loop.col(1).array();
    return out;
}

Array masked_cp(const Array& numerator, const Array& metric, double floor) {
    std::vector<double> finite;
    for (double m : metric)
        if (std::isfinite(m)) finite.push_back(m);
    Array cp = Array::Constant(metric.size(), kNaN);
    if (finite.empty()) return cp;
    std::sort(finite.begin(), finite.end());
    const size_t n = finite.size();
    const double median = n % 2 ? finite[n / 2] : 0.5 * (finite[n / 2 - 1] + finite[n / 2]);
    const double threshold = floor * std::max(median, 1e-12);
    for (Eigen::Index i = 0; i < metric.size(); ++i) {
        if (std::isfinite(metric[i]) && metric[i] > threshold) {
            const double v = std::abs(numerator[i]) / metric[i];
            cp[i] = 1.0 - v * v;
        }
    }
    return cp;
}

double cp_spike(const Array& cp) {
    std::vector<double> m;
    for (double v : cp)
        if (std::isfinite(v)) m.push_back(std::abs(v));
    if (m.size() < 20) return 0.0;
    std::sort(m.begin(), m.end());
    const double h = 0.99 * static_cast<double>(m.size() - 1);
    const size_t j = static_cast<size_t>(h);
    const double p = j + 1 < m.size() ? m[j] + (h - static_cast<double>(j)) * (m[j + 1] - m[j]) : m[j];
    return m.back() / std::max(p, 1e-9);
}

int stride(int count, int wanted) { return std::max(1, count / std::max(wanted, 8)); }

Array mapping_pressure(const ma::MoriyaResult& result, double alpha_deg) {
    return masked_cp(result.speed_numerator(alpha_deg), result.metric());
}

Array fourier_pressure(const ma::Fourier1938Result& result, double alpha_deg, const Array& theta) {
    const auto d = result.series_derivatives(theta);
    return masked_cp(result.speed_numerator(alpha_deg, theta),
                     d.dx.binaryExpr(d.dy, [](double a, double b) { return std::hypot(a, b); }));
}

PressureForce pressure_force(const Eigen::MatrixX2d& points, const Array& cp, double alpha_deg, double moment_x) {
    const double xmin = points.rows() > 0 ? points.col(0).minCoeff() : 0.0;
    const double xmax = points.rows() > 0 ? points.col(0).maxCoeff() : 0.0;
    return pressure_force(points, cp, alpha_deg, moment_x, xmin, xmax - xmin);
}

PressureForce pressure_force(const Eigen::MatrixX2d& points, const Array& cp, double alpha_deg, double moment_x,
                             double xmin, double chord) {
    const Eigen::Index n = points.rows();
    if (cp.size() != n) throw InvalidValue("圧力係数の数が輪郭点数と一致しません");
    if (!(chord > 1e-12)) throw InvalidValue("翼弦長が0です");
    const double s = ta::signed_area(points) > 0.0 ? 1.0 : -1.0;
    const double x_ref = xmin + moment_x * chord;
    double fx = 0.0, fy = 0.0, m = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::RowVector2d d = 0.5 * (points.row((i + 1) % n) - points.row((i + n - 1) % n));
        const double nx = s * d[1], ny = -s * d[0];
        fx += -cp[i] * nx;
        fy += -cp[i] * ny;
        m += -cp[i] * ((points(i, 0) - x_ref) * ny - points(i, 1) * nx);
    }
    fx /= chord;
    fy /= chord;
    const double a = alpha_deg * kPi / 180.0;
    return {fy * std::cos(a) - fx * std::sin(a), fx * std::cos(a) + fy * std::sin(a), -m / (chord * chord)};
}

MoriyaRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
              const ProgressFn& progress, const CancelFn& is_cancelled) {
    const std::string engine = engine_file();
    if (!available()) throw FileNotFound("守屋コードが見つかりません: " + engine);
    method_caption(text_setting(settings, "method", MAPPING_1941));
    MoriyaConfig cfg = config_from_settings(name, settings);
    const std::vector<double> alphas = cfg.sweep_values();
    const CleanContour contour = clean_contour(coordinates, true);
    const int total = static_cast<int>(alphas.size());
    const bool mapping = cfg.method != PRAGER_1937;
    // Both mappings read the section through its smooth contour: the 1938
    // series of the polygon of a sparse file lifts 4 to 8 % less than that of
    // the section (a Kármán–Trefftz section tabulated at 33 points 2 % less
    // than on 400).
    const std::optional<Surfaces> surfaces =
        mapping ? std::optional<Surfaces>(clean_surfaces(contour)) : std::nullopt;
    const std::pair<Array, Array> smooth = surfaces ? smooth_mapping_contour(*surfaces) : std::pair<Array, Array>{};

    TheoryResult result;
    std::vector<std::string> log;
    std::vector<double> spikes;
    int folds = 0;
    if (mapping) {
        if (progress) progress(0, total + 1, "守屋 " + method_caption(cfg.method) + " を準備しています…");
        // The 1941 passes ask the cancel test with their reports; a mapping
        // cut short gives no points and no log.
        const ProgressFn passes = [&](int i, int n, const std::string& text) {
            if (is_cancelled && is_cancelled()) throw CalculationCancelled();
            if (progress) progress(i, n, text);
        };
        std::optional<MappingSolution> solved;
        try {
            solved.emplace(cfg.method == MAPPING_1941 ? solve_1941(smooth.first, smooth.second, cfg, passes)
                                                      : solve_1938(smooth.first, smooth.second, cfg));
        } catch (const CalculationCancelled&) {
            result.aborted = true;
            return MoriyaRun{std::move(cfg), std::move(result), engine};
        }
        MappingSolution& s = *solved;
        sweep_mapping(s, cfg, alphas, result, spikes, progress, is_cancelled);
        if (s.m1941 && !s.m1941->converged()) {
            for (TheoryPoint& p : result.points) withhold(p);
            s.log.push_back("写像の逐次近似: " + s.m1941->convergence.message() + "。結果を出しません。");
        } else if (s.m1941) {
            if (const int withheld = check_against_panels(*s.m1941, *surfaces, s.chord_angle, result))
                s.log.push_back("パネル法の確認: " + std::to_string(withheld) +
                                " 個の迎角で C_L が 1.5% 以上、または前縁の負圧の山が 20% 以上パネル法の解と異なるため、"
                                "結果を出しません（写像の打切り次数が足りないか、前縁に偽の負圧の山があります）。");
        } else if (const int withheld = encloses_area(contour) ? ta::withhold_points_off_the_panel_lift(
                                                                       result.points, surfaces->upper, surfaces->lower,
                                                                       FOURIER_PANEL_CHECK_CL, 1.0)
                                                                 : 0) {
            s.log.push_back("パネル法の確認: " + std::to_string(withheld) +
                            " 個の迎角で C_L がパネル法の解と 30% 以上（|C_L| が 1 未満では 0.3 以上）異なるため、"
                            "未収束として扱います（第一次近似の誤差は通常 8〜15% 小さめ、厚さ 40% の翼型で約 25% 小さめ）。");
        }
        log = std::move(s.log);
        log.insert(log.begin(), "無揚力角 α₀ = " + real_text(s.alpha0, 4, 'f', true) + "°（" +
                                    (cfg.method == MAPPING_1941 ? "式27" : "式9") + "）");
        if (s.m1941) folds = ma::turning_points(s.m1941->xi);
    } else {
        sweep_1937(contour.x, contour.y, cfg, alphas, result, spikes, log, progress, is_cancelled);
        const Surfaces section = clean_surfaces(contour);
        if (const int withheld = ta::withhold_points_off_the_panel_lift(result.points, section.upper, section.lower,
                                                                        PRAGER_PANEL_CHECK_CL, 1.0))
            log.push_back("パネル法の確認: " + std::to_string(withheld) +
                          " 個の迎角で C_L がパネル法の解と 2.5% 以上（|C_L| が 1 未満では 0.025 以上）異なるため、"
                          "未収束として扱います。");
    }
    if (contour.gap > 1e-9) {
        const double chord = contour.x.maxCoeff() - contour.x.minCoeff();
        log.push_back("後縁の開き " + real_text(100.0 * contour.gap / chord, 3) +
                      "%弦 を各面の剪断で平均後縁点に寄せて閉じました（開いたままでは岐点条件が片面にしか課されず、"
                      "対称翼でも循環が残るため）。");
    }
    if (!mapping) log.push_back("C_L・C_m は圧力分布の積分値。C_m は前縁から1/4弦点まわり、頭上げが正。");

    std::vector<std::string> lines{
        method_citation(cfg.method),
        "1942『任意翼型理論の補遺』同 9(87), 昭和17年, p.447 の訂正により、第一次近似の圧力分布は式(16)を採用"
        "（式(18)は近似度の異なるθの混用のため不採用）。",
        "翼型: " + name,
        "計算法: " + method_caption(cfg.method),
        "入力点数: " + std::to_string(coordinates.rows()),
        mapping ? "円周分割 n_θ=" + std::to_string(cfg.n_panel) + " / Fourier打切り n=" + std::to_string(cfg.n_modes)
                : "輪廓離散点数: " + std::to_string(cfg.contour_points),
        cfg.chord_mode == "farthest"
            ? "弦は翼型上の最遠2点を結ぶ線（原論文の定義）。迎角と無揚力角は座標の x 軸から測る"
            : "弦は x 最小・最大点を結ぶ線（DATの弦線。原論文の最遠2点とはわずかに角度が異なる。1938年論文はNACA-4412で約11′と報告）。迎角と無揚力角は座標の x 軸から測る",
    };
    lines.insert(lines.end(), log.begin(), log.end());
    if (mapping)
        lines.push_back(
            "打切り次数について: 前縁が丸い翼型では中心線に√x項が入るため Σn·aₙ, Σn·bₙ は緩やかに発散し、n "
            "を大きくすると精度が落ちる。原論文も「Δξを10°(s=18)にとって4412について係数を求めると n=7 "
            "まで採ればよい様で、それ以上多くの項を採つても…無意味となる」としており、n=7〜20 が実用域（既定 15）。");
    lines.push_back("前提: 非粘性・非圧縮の二次元ポテンシャル流。C_D=0、Reynolds数は非適用。");
    lines.push_back("C_M は前縁から1/4弦点まわりの値。");
    for (size_t k = 0; k < lines.size(); ++k) result.log += (k ? "\n" : "") + lines[k];

    const double spike = spikes.empty() ? 0.0 : *std::max_element(spikes.begin(), spikes.end());
    const bool folded = folds > ma::UNFOLDED_TURNING_POINTS;
    // The suction peak at the leading edge of a section of no thickness is
    // the flow's own (its speed grows without bound there), not a map that
    // fails: the 1938 series takes its lift from the circulation and is
    // exact for such a section (a parabolic arc of 2 % camber: zero-lift
    // angle -2.291 degrees against thin-airfoil theory's -2.292).
    const bool edge_of_a_plate = cfg.method == FOURIER_1938 && !encloses_area(contour);
    if ((spike > MAX_CP_SPIKE && !edge_of_a_plate) || folded) {
        for (TheoryPoint& p : result.points) withhold(p);
        std::string note = invalid_mapping_note(spike);
        if (folded)
            note += "\n写像した輪廓 ξ(θ) が折り返しています（ξ の極値 " + std::to_string(folds) +
                    " 個。折り返しのない写像では後縁と前縁の 2 個）。";
        result.log = note + "\n\n" + result.log;
    }
    if (progress) progress(total, total, "守屋コード解析結果を整理しています…");
    return MoriyaRun{std::move(cfg), std::move(result), engine};
}

}  // namespace halvane::moriya_analysis
