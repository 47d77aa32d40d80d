#include "wing/main_wing_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"
#include "wing/local_circulation.h"
#include "wing/local_momentum_theory.h"
#include "wing/span_loading.h"

namespace halvane::wing {

namespace {

constexpr int LCM_STATIONS = 401;

double half_span(const aircraft::AircraftSpec& airframe) { return std::max(0.5 * airframe.span_m, 1e-06); }

// A function of span stations y (m) as one of eta = y / h.
SpanFunction over_y(SpanFunction of_eta, double h) {
    return SpanFunction([f = std::move(of_eta), h](const Eigen::VectorXd& y) { return f.at(y / h); });
}

// The downwash of the superposed elliptic loadings on the lifting line at
// span stations y (m), half its Trefftz-plane value: each basis wing of full
// width W and peak circulation G induces G / (2 W) over its width and the
// upwash of an elliptic wing outside it (the nested wings of the momentum
// theory likewise). The velocity the solver reports at its tangency points
// is no downwash: it is the speed times the incidence there, bound vortex
// included (0.84 m/s on an untwisted wing at 12 m/s and 4° of any planform,
// where an elliptic wing of aspect ratio 6 has 0.19).
Eigen::VectorXd basis_downwash(const lcm::WingGeometry& g, const Eigen::VectorXd& gamma, const Eigen::VectorXd& y) {
    const int m = g.m();
    const double b = g.span();
    Eigen::VectorXd w = Eigen::VectorXd::Zero(y.size());
    auto add = [&](double width, double centre, double peak) {
        for (Eigen::Index k = 0; k < y.size(); ++k)
            w[k] += peak / (2.0 * width) * elliptical_induction(2.0 * (y[k] - centre) / width, true);
    };
    for (int j = 1; j <= m; ++j) {
        const double q = lcm::basis_inner_end(j, m), width = (1.0 - q) * b / 2.0, centre = (1.0 + q) * b / 4.0;
        add(width, -centre, gamma[j - 1]);
        add(width, centre, gamma[m + j - 1]);
    }
    add(b, 0.0, gamma[2 * m]);
    return w;
}

// A value that is not finite is no answer: the windows show the refusal
// instead of "nan" in the report, the labels, the plots and the CSV.
WingRun finite_or_refused(WingRun run) {
    const WingDistribution& d = run.dist;
    const bool finite = std::isfinite(run.lift) && std::isfinite(run.lift_coefficient) &&
                        (!run.induced_drag || std::isfinite(*run.induced_drag)) &&
                        (!run.induced_drag_coefficient || std::isfinite(*run.induced_drag_coefficient)) &&
                        d.y.allFinite() && d.lift.allFinite() && d.circulation.allFinite() && d.downwash.allFinite();
    if (!finite) throw InvalidValue(NOT_FINITE_RESULT);
    return run;
}

}  // namespace

SpanFunction planform_chord(const aircraft::AircraftSpec& airframe) {
    auto held = std::make_shared<const aircraft::AircraftSpec>(airframe);
    return SpanFunction([held](const Eigen::VectorXd& eta) {
        Eigen::VectorXd c(eta.size());
        for (Eigen::Index i = 0; i < eta.size(); ++i) c[i] = held->chord_at(std::min(std::abs(eta[i]), 1.0));
        return c;
    });
}

SpanFunction washout_incidence(double alpha, double tip_twist) {
    return SpanFunction([alpha, tip_twist](const Eigen::VectorXd& eta) -> Eigen::VectorXd {
        return (alpha + tip_twist * eta.array().abs()).matrix();
    });
}

WingRun run_momentum_theory(const aircraft::AircraftSpec& airframe, const WingConditions& c) {
    const double tip_twist = c.use_twist ? radians(airframe.twist_deg) : 0.0;
    SymmetricFixedWingLMT::Settings s;
    s.span = airframe.span_m;
    s.chord = planform_chord(airframe);
    s.incidence = washout_incidence(radians(c.alpha_deg), tip_twist);
    s.speed = c.speed;
    s.density = c.density;
    s.lift_curve_slope = c.slope;
    s.divisions = c.divisions;
    s.include_upwash = c.upwash;
    const FixedWingLMTResult r = SymmetricFixedWingLMT(std::move(s)).solve();

    WingRun run;
    run.dist = {r.eta * (airframe.span_m * 0.5), r.lift_per_span, r.circulation, r.downwash};
    run.lift = r.total_lift;
    run.lift_coefficient = r.lift_coefficient;
    run.induced_drag = r.induced_drag;
    run.induced_drag_coefficient = r.induced_drag_coefficient;
    run.condition_number = r.condition_number;
    run.note = "分割数 n = " + std::to_string(c.divisions) + "\n翼端外の吹上げ: " + (c.upwash ? "含める" : "含めない");
    const std::string left_out = left_out_sweep_text(airframe.sweep_deg);
    if (!left_out.empty()) run.note += "\n" + left_out;
    const double cl = r.lift_coefficient, cdi = r.induced_drag_coefficient;
    run.efficiency_above_one = cdi > 1e-9 && cl * cl / (std::numbers::pi * airframe.aspect_ratio() * cdi) > SPAN_EFFICIENCY_LIMIT;
    return finite_or_refused(std::move(run));
}

WingRun run_local_circulation(const aircraft::AircraftSpec& airframe, double speed, double alpha, double tip_twist,
                              double density, double slope, int basis_count) {
    const lcm::WingGeometry geometry(airframe.span_m, radians(airframe.sweep_deg), 0.0, basis_count);
    auto model = lcm::LocalCirculationModel::from_default_collocation(geometry);
    const double h = half_span(airframe);
    const lcm::LCMResult r = model.solve_section_boundary(speed, over_y(planform_chord(airframe), h),
                                                          over_y(washout_incidence(alpha, tip_twist), h), slope);

    WingRun run;
    WingDistribution& d = run.dist;
    d.y = linspace(-h, h, LCM_STATIONS);
    d.circulation = model.circulation_distribution(d.y, r.gamma);
    d.lift = model.lift_distribution(d.y, r.gamma, density, speed);

    // Taken at the control points, which stand clear of the basis wings'
    // ends and their inverse-square-root upwash peaks.
    const Eigen::VectorXd yc = model.physical_y();
    const Eigen::VectorXd wc = basis_downwash(geometry, r.gamma, yc);
    std::vector<Eigen::Index> order(yc.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return yc[a] < yc[b]; });
    Eigen::VectorXd ys(yc.size()), ws(yc.size());
    for (size_t i = 0; i < order.size(); ++i) {
        ys[i] = yc[order[i]];
        ws[i] = wc[order[i]];
    }
    d.downwash = interp(d.y, ys, ws);

    run.lift = trapz(d.lift, d.y);
    const double q = 0.5 * density * speed * speed;
    run.lift_coefficient = run.lift / std::max(q * airframe.wing_area(), 1e-9);
    run.condition_number = r.condition_number;

    const int unknowns = geometry.size();
    run.note = "未知循環数 = " + std::to_string(unknowns) + "\n制御点 = " + std::to_string(yc.size()) +
               " 点\n※ 局所循環法は簡易な制御点配置のため、CL と分布の形を\n"
               "   見るための計算です。誘導抗力は局所運動量理論の方を\n"
               "   使ってください。";
    const double k = run.condition_number;
    if (!std::isfinite(k) || k > 1000.0)
        run.note += "\n※ 連立の条件数が大きい(" + format_real(k, 1, 'e') +
                    ")ので、分布が\n   振動することがあります。分割数を減らすか、\n   局所運動量理論を使ってください。";
    return finite_or_refused(std::move(run));
}

WingRun run_main_wing(const aircraft::AircraftSpec& airframe, const std::string& method, const WingConditions& c) {
    return method == "lmt" ? run_momentum_theory(airframe, c)
                           : run_local_circulation(airframe, c.speed, radians(c.alpha_deg),
                                                   c.use_twist ? radians(airframe.twist_deg) : 0.0, c.density, c.slope,
                                                   lcm_basis_count(c.divisions));
}

std::string report_label(const std::string& label) {
    size_t columns = 0;
    for (char32_t ch : utf8_decode(label)) columns += ch >= 0x1100 ? 2 : 1;
    return label + std::string(columns < 14 ? 14 - columns : 0, ' ') + ": ";
}

std::string main_wing_report(const std::string& title, const aircraft::AircraftSpec& a, const WingConditions& c,
                             const WingRun& run) {
    const double q = 0.5 * c.density * c.speed * c.speed;
    std::string out = title + "\n" + std::string(52, '=') + "\n";
    auto line = [&out](const std::string& label, const std::string& value) {
        out += report_label(label) + value + "\n";
    };
    line("機体", a.label);
    line("翼幅", format_real(a.span_m, 3) + " m");
    line("主翼面積", format_real(a.wing_area(), 3) + " m²");
    line("アスペクト比", format_real(a.aspect_ratio(), 2));
    line("対気速度", format_real(c.speed, 2) + " m/s");
    line("迎角", format_real(c.alpha_deg, 2) + " °(ねじり下げ " + format_real(a.twist_deg, 1) + "°)");
    line("動圧 q", format_real(q, 2) + " Pa");
    out += std::string(52, '-') + "\n";
    line("揚力 L", format_real(run.lift, 2) + " N");
    line("揚力係数 CL", format_real(run.lift_coefficient, 4));
    const double cl = run.lift_coefficient;
    if (run.induced_drag_coefficient && *run.induced_drag_coefficient > 1e-9) {
        const double cdi = *run.induced_drag_coefficient;
        line("誘導抗力 Di", format_real(run.induced_drag.value_or(0.0), 3) + " N");
        line("誘導抗力係数", format_real(cdi, 5));
        line("揚抗比 CL/CDi", format_real(cl / cdi, 1));
        line("スパン効率 e", format_real(cl * cl / (std::numbers::pi * a.aspect_ratio() * cdi), 3));
        if (run.efficiency_above_one)
            out += std::string(c.upwash ? EFFICIENCY_ABOVE_ONE_NOTE : NO_UPWASH_EFFICIENCY_NOTE) + "\n";
    } else {
        line("誘導抗力 Di", "—(この計算法では出しません)");
    }
    line("条件数", format_real(run.condition_number, 3, 'e'));
    return out + run.note + "\n";
}

std::string main_wing_status(const std::string& method, const WingRun& run) {
    std::string s = "CL = " + format_real(run.lift_coefficient, 4);
    if (method == "lmt")
        return s + " / CDi = " + format_real(run.induced_drag_coefficient.value_or(NAN), 5) + " / L = " +
               format_real(run.lift, 1) + " N" + (run.efficiency_above_one ? " (e > 1)" : "");
    return s + " / L = " + format_real(run.lift, 1) + " N (誘導抗力は局所運動量理論で計算してください)";
}

std::string distribution_csv(const WingDistribution& d) {
    std::string out = "\xEF\xBB\xBFy_m,lift_per_span_N_per_m,circulation_m2_per_s,downwash_m_per_s\r\n";
    for (Eigen::Index i = 0; i < d.y.size(); ++i)
        out += format_g(d.y[i]) + "," + format_g(d.lift[i]) + "," + format_g(d.circulation[i]) + "," +
               format_g(d.downwash[i]) + "\r\n";
    return out;
}

void save_distribution_csv(const std::filesystem::path& path, const WingDistribution& dist) {
    save_file(path, distribution_csv(dist));
}

AnalysisOverlay local_circulation_overlay(const aircraft::AircraftSpec& airframe, const Eigen::VectorXd& y,
                                          const Eigen::VectorXd& lift, double total_lift,
                                          double lift_coefficient) {
    const double h = half_span(airframe);
    const Eigen::Index n = y.size();
    const Eigen::Index k = std::max<Eigen::Index>(n / 60, 1);
    const Eigen::Index count = n == 0 ? 0 : (n - 1) / k + 1;
    AnalysisOverlay o;
    o.label = "局所循環法 揚力分布";
    o.method = "lifting_line";
    o.eta.resize(count);
    o.chord.resize(count);
    Eigen::VectorXd l(count);
    for (Eigen::Index j = 0; j < count; ++j) {
        o.eta[j] = y[j * k] / h;
        o.chord[j] = airframe.chord_at(std::abs(o.eta[j]));
        l[j] = lift[j * k];
    }
    o.lift = l;
    const std::string lift_text = group_thousands(total_lift, 1) + " N";
    o.summary = "揚力 " + lift_text + " / CL " + format_real(lift_coefficient, 4);
    o.details = {{"揚力", lift_text}, {"CL", format_real(lift_coefficient, 5)}};
    return o;
}

}  // namespace halvane::wing
