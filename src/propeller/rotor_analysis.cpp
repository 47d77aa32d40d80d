#include "propeller/rotor_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "airfoil/airfoil_source.h"
#include "common/atomic_file.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/figure_text.h"
#include "propeller/section_model.h"

namespace halvane::rotor_analysis {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double RAD = PI / 180.0;

std::string f(double v, int decimals) { return format_real(v, decimals); }

// Why figures that are no number do not stand.
using rotor_lmt::NOT_FINITE;

bool figures_finite(const RotorOutcome& o) {
    return std::isfinite(o.thrust) && std::isfinite(o.torque) && std::isfinite(o.ct) && std::isfinite(o.cp) &&
           std::isfinite(o.profile_torque) && o.x.allFinite() && o.lift.allFinite() && o.v_self.allFinite() &&
           o.v_prior.allFinite();
}

}  // namespace

namespace {

VectorXd at_stations(const VectorXd& at, const VectorXd& x, const VectorXd& v) {
    if (x.size() == 1) return VectorXd::Constant(at.size(), v[0]);
    return interp(at, x, v);
}

}  // namespace

std::pair<VectorXd, VectorXd> FoilCurve::operator()(const VectorXd& at) const {
    return {at_stations(at, x, a), at_stations(at, x, alpha0)};
}

VectorXd FoilCurve::drag(const VectorXd& at) const { return at_stations(at, x, cd); }

VectorXd FoilCurve::lift_limit(const VectorXd& at) const { return at_stations(at, x, cl_max); }

VectorXd FoilCurve::lift_floor(const VectorXd& at) const { return at_stations(at, x, cl_min); }

std::optional<FoilCurve> foil_curve(const geometry::PropellerSpec& spec, double omega, double nu) {
    FoilCurve curve;
    curve.stations = section_model::foil_stations(spec);
    if (curve.stations.empty()) return std::nullopt;
    const section_model::SectionAt section = section_model::blade_section(spec);
    const double radius = spec.radius_mm() * geometry::MM;
    const double root = spec.blade_root_rr();
    const Eigen::Index n = static_cast<Eigen::Index>(curve.stations.size());
    curve.x.resize(n), curve.a.resize(n), curve.alpha0.resize(n), curve.cd.resize(n), curve.cl_max.resize(n);
    curve.cl_min.resize(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const double rr = curve.stations[static_cast<size_t>(k)].first;
        const double s = std::clamp((rr - root) / std::max(1.0 - root, 1e-9), 0.0, 1.0);
        const double chord = geometry::blade_stations(spec, s).chord;
        const section_model::SectionPolar p = section(rr, std::max(omega, 0.0) * rr * radius * chord / nu);
        curve.x[k] = rr;
        curve.a[k] = p.lift_slope;
        curve.alpha0[k] = p.zero_lift;
        curve.cd[k] = p.cd_min;
        curve.cl_max[k] = p.cl_max;
        curve.cl_min[k] = p.cl_min;
    }
    return curve;
}

std::string foil_info_text(const std::optional<FoilCurve>& curve, bool mark_names) {
    if (!curve) {
        return "r/R ごとの翼型がまだ割り当てられていません(または解析結果が\n"
               "ありません)。「プロペラ正面図で寸法・翼型を編集」で選んでください。";
    }
    std::string text = "翼型DBから:";
    for (size_t k = 0; k < curve->stations.size(); ++k) {
        const auto& [x, id] = curve->stations[k];
        const Eigen::Index i = static_cast<Eigen::Index>(k);
        const std::string name = airfoil_source::name_of(id, "");
        text += "\n  r/R " + f(x, 2) + "  " + (mark_names ? user_part(name) : name) + ": a = " + f(curve->a[i], 2) +
                "/rad, α0L = " + format_real(curve->alpha0[i] / RAD, 2, 'f', true) + "°, Cd = " +
                f(curve->cd[i], 4) + ", Clmax = " + f(curve->cl_max[i], 2) + ", Clmin = " + f(curve->cl_min[i], 2);
    }
    return text;
}

std::pair<rotor_lmt::RadialInput, rotor_lmt::RadialInput> radial_inputs(const geometry::PropellerSpec& spec,
                                                                        bool use_model, double radius, double chord,
                                                                        double pitch_deg,
                                                                        const std::optional<FoilCurve>& curve) {
    using rotor_lmt::RadialInput;
    const double theta = pitch_deg * RAD;
    if (!use_model) {
        if (!curve) return {RadialInput(chord), RadialInput(theta)};
        const FoilCurve c = *curve;
        return {RadialInput(chord), RadialInput(RadialInput::Function([c, theta](const VectorXd& x) {
                    return VectorXd((theta - c(x).second.array()).matrix());
                }))};
    }
    const double r_root = geometry::blade_root_radius_m(spec);
    const double span = std::max(radius - r_root, 1e-9);
    const double s75 = (0.75 * radius - r_root) / span;
    const double beta75 = geometry::blade_stations(spec, s75).beta;
    const double shift = theta - beta75;
    auto stations = [spec, radius, r_root, span](const VectorXd& x) {
        const VectorXd s = ((x.array() * radius - r_root) / span).cwiseMax(0.0).cwiseMin(1.0).matrix();
        return geometry::blade_stations(spec, s);
    };
    RadialInput chord_fn(RadialInput::Function([stations](const VectorXd& x) {
        return VectorXd(stations(x).chord.cwiseMax(1e-4));
    }));
    std::optional<FoilCurve> c = curve;
    RadialInput pitch_fn(RadialInput::Function([stations, shift, c](const VectorXd& x) {
        VectorXd beta = (stations(x).beta.array() + shift).matrix();
        if (c) beta -= (*c)(x).second;
        return beta;
    }));
    return {chord_fn, pitch_fn};
}

namespace {

// Why one forward-flight passage's whole-rotor figures cannot stand, or ""
// where they can. The passage is a single blade-element solution, nothing
// iterated, so its verdict is its range; the blade elements are written for
// small inflow angles (φ = inflow / U), which hold only while the air passes
// the disc well below the tip speed. So the figures must be finite; the
// thrust coefficient must stay below what momentum theory gives with an
// induced velocity under the tip speed: Glauert's relation for the induced
// inflow in forward flight, λi = CT / (2 √(μ² + (λc + λi)²)) with μ = V cos αs
// / ΩR and λc = V sin αs / ΩR (climb_inflow), reaches |λi| = 1 at |CT| =
// 2 √(μ² + (λc ± 1)²), the sign that of the thrust; and the inflow ratio the
// passage met, λ = λc + the blade's mean of wake and self-induced velocity
// over ΩR (inflow_ratio), must stay below 1 in size.
std::string forward_verdict(const RotorOutcome& o, double mu, double climb_inflow, double inflow_ratio) {
    const bool finite =
        figures_finite(o) && std::isfinite(mu) && std::isfinite(climb_inflow) && std::isfinite(inflow_ratio);
    if (!finite) return NOT_FINITE;
    const double sign = o.ct < 0.0 ? -1.0 : 1.0;
    const double limit = 2.0 * std::hypot(mu, climb_inflow + sign);
    if (std::abs(o.ct) >= limit) {
        return "運動量理論の範囲外です: 推力係数の大きさ |CT| = " + format_g(std::abs(o.ct), 4) +
               " が、誘導速度が翼端速度に達する " + format_g(limit, 4) + " 以上です (前進比 μ = " + format_g(mu, 4) +
               ")";
    }
    if (std::abs(inflow_ratio) >= 1.0)
        return "翼素理論の範囲外です: 流入比の大きさ |λ| = " + format_g(std::abs(inflow_ratio), 4) +
               " が 1 以上です (円板を抜ける流れが翼端速度に達しています)";
    return "";
}

}  // namespace

RotorOutcome hover(const rotor_lmt::RotorLMT& lmt, double decay) {
    const rotor_lmt::RotorGeometry& g = lmt.geometry();
    const rotor_lmt::HoverResult r = lmt.solve_hover(decay);
    RotorOutcome out;
    out.head = "ホバリング";
    out.x = r.x;
    out.lift = r.lift_per_span;
    out.v_self = r.self_downwash;
    out.v_prior = r.prior_wake;
    out.thrust = r.thrust;
    out.torque = r.torque;
    out.profile_torque = r.profile_torque;
    out.ct = r.thrust_coefficient;
    out.cp = r.power_coefficient;
    if (!figures_finite(out)) {
        // Figures that are no numbers (a section drag that is none beside a
        // settled wake, or a march that diverged on them): no figures to
        // stand, whatever the march's record says of them.
        out.unsettled = NOT_FINITE;
    } else if (!r.converged) {
        out.unsettled = r.convergence.message();
    }
    out.lines.push_back(out.unsettled.empty() ? "収束      : した (" + std::to_string(r.iterations) + " 回)"
                                              : "収束      : しなかった — " + out.unsettled);
    out.lines.push_back("誘導速度変化率 C = " + f(decay, 2));
    out.lines.push_back("3枚換算の等価変化率 = " + f(rotor_lmt::equivalent_decay_rate(decay, g.blades), 4));
    out.lines.push_back("ブレード通過時間 = " + f(rotor_lmt::blade_passage_time(g.blades, g.omega), 5) + " s");
    if (r.momentum_held > 0) {
        out.lines.push_back("運動量理論で保った後流の要素数: " + std::to_string(r.momentum_held) + " / " +
                            std::to_string(r.x.size()));
        out.lines.push_back("(C の後流では運動量理論の誘導速度に届かない要素です。C が小さいほど多くなります)");
    }
    // Negative thrust has no mean induced velocity of momentum theory.
    out.lines.push_back("平均誘導速度 = " +
                        (r.thrust_coefficient >= 0.0
                             ? f(rotor_lmt::mean_hover_induced_velocity(r.thrust_coefficient, g.omega, g.radius), 3)
                             : std::string("—")) +
                        " m/s");
    const double area = PI * g.radius * g.radius;
    const double power = r.torque * g.omega;
    if (r.thrust > 0.0) {
        const double ideal = std::pow(r.thrust, 1.5) / std::sqrt(2.0 * g.density * area);
        out.lines.push_back("理想誘導パワー T^1.5/√(2ρA) = " + propeller::figure_text(ideal, 1) + " W");
        if (power > 0.0) {
            const double fm = ideal / power;
            out.lines.push_back("フィギュア・オブ・メリット FM = " + f(fm, 3));
            if (fm > 1.0)
                out.lines.push_back("注意: FM が 1 を超えています(運動量理論の下限より小さいパワーです。条件を見直してください)");
        }
    }
    return out;
}

RotorOutcome forward(const rotor_lmt::RotorLMT& lmt, double azimuth_deg, double speed, double shaft_deg,
                     double prior_wake) {
    const rotor_lmt::RotorGeometry& g = lmt.geometry();
    const rotor_lmt::BladeSolution s =
        lmt.solve_blade(azimuth_deg * RAD, speed, shaft_deg * RAD, VectorXd::Constant(1, prior_wake));
    RotorOutcome out;
    out.head = "前進飛行 1方位角";
    out.x = s.x;
    out.lift = s.lift_per_span;
    out.v_self = s.self_downwash;
    out.v_prior = s.prior_wake;
    out.thrust = s.thrust_per_blade * g.blades;
    out.torque = s.torque_per_blade * g.blades;
    out.profile_torque = s.profile_torque_per_blade * g.blades;
    const double area = PI * g.radius * g.radius;
    const double tip = g.omega * g.radius;
    out.ct = out.thrust / std::max(g.density * area * tip * tip, 1e-12);
    out.cp = out.torque * g.omega / std::max(g.density * area * tip * tip * tip, 1e-12);
    const double mu = speed * std::cos(shaft_deg * RAD) / std::max(tip, 1e-9);
    const double climb = speed * std::sin(shaft_deg * RAD) / std::max(tip, 1e-9);
    const double inflow = climb + (s.prior_wake + s.self_downwash).mean() / std::max(tip, 1e-9);
    out.unsettled = forward_verdict(out, mu, climb, inflow);
    out.lines.push_back("方位角 ψ  : " + f(azimuth_deg, 1) + " °");
    out.lines.push_back("前進比 μ  : " + f(mu, 4));
    out.lines.push_back("残差ノルム: " + format_real(s.residual_norm, 3, 'e'));
    if (!out.unsettled.empty()) out.lines.push_back("注意: " + out.unsettled);
    out.lines.push_back("(1 方位角ぶんの翼素計算です。ブレード枚数を掛けて全体の推力・トルクにしています)");
    return out;
}

std::string report_text(const RotorOutcome& o, const ReportConditions& c) {
    const double omega = c.rpm * 2.0 * PI / 60.0;
    const double power = o.torque * omega;
    std::vector<std::string> rows = {
        "回転翼の局所運動量理論(NAL TR-657) — " + o.head,
        std::string(56, '='),
        "ロータ半径: " + f(c.radius, 3) + " m   ブレード " + std::to_string(c.blades) + " 枚",
        "回転数    : " + f(c.rpm, 0) + " rpm (Ω = " + f(omega, 2) + " rad/s, 翼端速度 " + f(omega * c.radius, 1) +
            " m/s)",
        "翼素の諸元: " + c.blade_source,
    };
    if (c.foil_slope)
        rows.push_back("翼型      : 翼型DBの解析結果 (0.75R で a = " + f(*c.foil_slope, 2) +
                       "/rad。a・α0L・Cd・Clmax・Clmin は半径ごとに反映)");
    rows.push_back("コレクティブピッチ: " + f(c.pitch_deg, 2) + " °   ルートカットアウト " + f(c.cutout, 2));
    rows.push_back(std::string(56, '-'));
    rows.push_back("推力 T    : " + propeller::figure_text(o.thrust, 2) + " N");
    rows.push_back("トルク Q  : " + propeller::figure_text(o.torque, 3) + " N·m");
    rows.push_back("パワー P  : " + propeller::figure_text(power, 1) + " W");
    rows.push_back("推力係数 CT: " + f(o.ct, 6));
    rows.push_back("パワー係数 CP: " + f(o.cp, 6));
    rows.push_back("翼型抗力のパワー: " + propeller::figure_text(o.profile_torque * omega, 1) + " W" +
                   (c.profile_drag ? " (Cd0 = " + f(*c.profile_drag, 4) + ")" : std::string(" (翼型DBの Cd)")));
    rows.push_back("※ トルクとパワーは誘導分と翼型抗力の和です。");
    for (const std::string& line : o.lines) rows.push_back(line);
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

std::string status_text(const RotorOutcome& o, double omega) {
    // Figures that do not stand (a march that did not settle, a passage
    // outside its range) give their place to the reason.
    if (!o.unsettled.empty()) return o.unsettled;
    return "T = " + propeller::figure_text(o.thrust, 2) + " N / Q = " + propeller::figure_text(o.torque, 3) +
           " N·m / P = " + propeller::figure_text(o.torque * omega, 1) +
           " W / CT = " + f(o.ct, 5);
}

std::string distribution_csv(const RotorOutcome& o) {
    std::string out = "\xEF\xBB\xBFr_over_R,lift_per_span_N_per_m,self_downwash_m_per_s,prior_wake_m_per_s\r\n";
    const Eigen::Index n = std::min({o.x.size(), o.lift.size(), o.v_self.size(), o.v_prior.size()});
    for (Eigen::Index i = 0; i < n; ++i) {
        out += format_g(o.x[i], 6) + "," + format_g(o.lift[i], 6) + "," + format_g(o.v_self[i], 6) + "," +
               format_g(o.v_prior[i], 6) + "\r\n";
    }
    return out;
}

void write_distribution_csv(const std::filesystem::path& path, const RotorOutcome& outcome) {
    save_file(path, distribution_csv(outcome));
}

}  // namespace halvane::rotor_analysis
