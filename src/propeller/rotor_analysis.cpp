#include "propeller/rotor_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"
#include "common/atomic_file.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::rotor_analysis {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double RAD = PI / 180.0;

std::string f(double v, int decimals) { return format_real(v, decimals); }

}  // namespace

std::vector<std::pair<double, int64_t>> foil_stations(const geometry::PropellerSpec& spec) {
    std::vector<std::pair<double, int64_t>> out;
    int64_t last = spec.airfoil_id;
    for (const geometry::BladeRow& row : spec.blade_table()) {
        if (row.airfoil_id != 0) last = row.airfoil_id;
        if (last != 0 && airfoil_polar::has_polar(last)) out.emplace_back(row.rr, last);
    }
    return out;
}

std::pair<VectorXd, VectorXd> FoilCurve::operator()(const VectorXd& at) const {
    if (x.size() == 1) return {VectorXd::Constant(at.size(), a[0]), VectorXd::Constant(at.size(), alpha0[0])};
    return {interp(at, x, a), interp(at, x, alpha0)};
}

std::optional<FoilCurve> foil_curve(const geometry::PropellerSpec& spec) {
    FoilCurve curve;
    curve.stations = foil_stations(spec);
    std::vector<double> xs, as, a0s;
    for (const auto& [x, id] : curve.stations) {
        const auto line = airfoil_polar::lift_line(id);
        if (!line) continue;
        xs.push_back(x);
        as.push_back(line->first);
        a0s.push_back(line->second * RAD);
    }
    if (xs.empty()) return std::nullopt;
    curve.x = Eigen::Map<VectorXd>(xs.data(), Eigen::Index(xs.size()));
    curve.a = Eigen::Map<VectorXd>(as.data(), Eigen::Index(as.size()));
    curve.alpha0 = Eigen::Map<VectorXd>(a0s.data(), Eigen::Index(a0s.size()));
    return curve;
}

std::string foil_info_text(const std::optional<FoilCurve>& curve) {
    if (!curve) {
        return "r/R ごとの翼型がまだ割り当てられていません(または解析結果が\n"
               "ありません)。「プロペラ正面図で寸法・翼型を編集」で選んでください。";
    }
    std::string text = "翼型DBから:";
    // Stations without a lift line were skipped when the curve was made; the
    // lines follow the curve's own entries.
    Eigen::Index k = 0;
    for (const auto& [x, id] : curve->stations) {
        if (k >= curve->x.size() || curve->x[k] != x) continue;
        text += "\n  r/R " + f(x, 2) + "  " + airfoil_source::name_of(id, "") + ": a = " + f(curve->a[k], 2) +
                "/rad, α0L = " + format_real(curve->alpha0[k] / RAD, 2, 'f', true) + "°";
        ++k;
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
    out.ct = r.thrust_coefficient;
    out.cp = r.power_coefficient;
    out.lines.push_back("収束      : " + std::string(r.converged ? "した" : "しなかった") + " (" +
                        std::to_string(r.iterations) + " 回)");
    out.lines.push_back("誘導速度変化率 C = " + f(decay, 2));
    out.lines.push_back("3枚換算の等価変化率 = " + f(rotor_lmt::equivalent_decay_rate(decay, g.blades), 4));
    out.lines.push_back("ブレード通過時間 = " + f(rotor_lmt::blade_passage_time(g.blades, g.omega), 5) + " s");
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
        out.lines.push_back("理想誘導パワー T^1.5/√(2ρA) = " + f(ideal, 1) + " W");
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
    const double area = PI * g.radius * g.radius;
    const double tip = g.omega * g.radius;
    out.ct = out.thrust / std::max(g.density * area * tip * tip, 1e-12);
    out.cp = out.torque * g.omega / std::max(g.density * area * tip * tip * tip, 1e-12);
    const double mu = speed * std::cos(shaft_deg * RAD) / std::max(tip, 1e-9);
    out.lines.push_back("方位角 ψ  : " + f(azimuth_deg, 1) + " °");
    out.lines.push_back("前進比 μ  : " + f(mu, 4));
    out.lines.push_back("残差ノルム: " + format_real(s.residual_norm, 3, 'e'));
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
        rows.push_back("翼型      : 翼型DBの解析結果 (a = " + f(*c.foil_slope, 2) + "/rad, α0L は半径ごとに反映)");
    rows.push_back("コレクティブピッチ: " + f(c.pitch_deg, 2) + " °   ルートカットアウト " + f(c.cutout, 2));
    rows.push_back(std::string(56, '-'));
    rows.push_back("推力 T    : " + f(o.thrust, 2) + " N");
    rows.push_back("トルク Q  : " + f(o.torque, 3) + " N·m");
    rows.push_back("パワー P  : " + f(power, 1) + " W");
    rows.push_back("推力係数 CT: " + f(o.ct, 6));
    rows.push_back("パワー係数 CP: " + f(o.cp, 6));
    rows.push_back("※ 局所運動量理論のトルクは誘導分だけです(翼型の抗力 Cd は");
    rows.push_back("   入っていません)。翼型抗力まで含めた推力・パワー・効率は");
    rows.push_back("   「空力設計・性能解析 (Ctrl+I)」の性能解析を使ってください。");
    for (const std::string& line : o.lines) rows.push_back(line);
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

std::string status_text(const RotorOutcome& o, double omega) {
    return "T = " + f(o.thrust, 2) + " N / Q = " + f(o.torque, 3) + " N·m / P = " + f(o.torque * omega, 1) +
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
