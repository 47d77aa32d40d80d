#include "propeller/moriya_report.h"

#include <cmath>
#include <numbers>

#include "common/atomic_file.h"
#include "common/csv.h"
#include "common/number_text.h"
#include "propeller/figure_text.h"
#include "propeller/propeller_analysis.h"

namespace halvane::moriya {

namespace {

constexpr double DEG = 180.0 / std::numbers::pi;

// printf "%.10g" with NaN as "nan".
std::string g10(double v) { return format_g(v, 10); }

// Exponent form with an explicit sign: "+1.234567890123e-02", "+nan".
std::string signed_e(double v, int decimals) {
    return std::isnan(v) ? std::string("+nan") : format_real(v, decimals, 'e', true);
}

std::string pad(const std::string& label, int spaces) { return label + std::string(size_t(spaces), ' ') + ": "; }

}  // namespace

MoriyaResult analyze(const geometry::PropellerSpec& spec, const MoriyaSettings& s) {
    return analyze_spec(spec, s.velocity, s.rpm, s.rho, s.lift_slope_factor, s.zero_lift_deg, s.cd0, s.stations);
}

std::vector<double> sweep_rpms(double rpm) {
    const double lo = std::max(0.6 * rpm, 20.0);
    const double hi = 1.45 * rpm;
    std::vector<double> out(22);
    for (int k = 0; k < 22; ++k) out[size_t(k)] = k == 21 ? hi : lo + (hi - lo) * k / 21.0;
    return out;
}

std::string summary_text(const MoriyaResult& r) {
    const double ideal = ideal_efficiency(r.thrust_coefficient, r.advance_ratio);
    // An efficiency beside the ideal one reads differently from it however
    // close the two come (near 100 % on a lightly loaded blade).
    const auto [efficiency, ideal_shown] = propeller::figure_pair(100.0 * r.efficiency, 100.0 * ideal, 2, 1e-6);
    std::vector<std::string> lines = {
        "守屋解（プロペラ揚力線理論）",
        std::string(40, '-'),
        pad("前進率 J", 8) + format_real(r.advance_ratio, 5),
        pad("推力係数 CT", 5) + format_real(r.thrust_coefficient, 6),
        pad("トルク係数 CQ", 3) + format_real(r.torque_coefficient, 6),
        pad("プロペラ効率 η", 2) + efficiency + " %",
        pad("理想効率 ηi", 5) + ideal_shown + " %",
        pad("推力", 13) + propeller::figure_text(r.thrust_n, 3) + " N",
        pad("トルク", 11) + propeller::figure_text(r.torque_nm, 4) + " N·m",
        pad("軸動力", 11) + propeller::figure_text(r.power_w, 2) + " W",
        pad("行列条件数", 7) + format_real(r.condition_number, 3, 'e'),
        pad("連立方程式残差", 3) + format_real(r.residual, 3, 'e'),
    };
    if (r.efficiency > ideal) {
        lines.push_back("注意: 効率が運動量理論の理想効率 ηi を超えています。");
    }
    if (const char* note = propeller_analysis::propulsion_note(r.thrust_coefficient, r.torque_coefficient); *note)
        lines.push_back(std::string("注意: ") + note);
    lines.push_back("");
    lines.push_back("循環係数 A_n");
    for (Eigen::Index i = 0; i < r.coefficients.size(); ++i)
        lines.push_back(cformat("A%02d = ", int(i + 1)) + signed_e(r.coefficients[i], 8));
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string result_csv(const geometry::PropellerSpec& spec, const MoriyaSettings& s, const MoriyaResult& r,
                       const PerformancePoints& performance) {
    std::string out = "\xEF\xBB\xBF";
    auto row = [&](const std::vector<std::string>& fields) { out += csv_record(fields); };
    auto empty = [&] { out += "\r\n"; };
    row({"守屋解（プロペラ揚力線理論）計算結果"});
    row({"項目", "値", "単位"});
    row({"プロペラ", spec.label(), ""});
    row({"直径", format_repr(spec.diameter_mm / 1000.0), "m"});
    row({"幾何ピッチ", format_repr(spec.pitch_mm / 1000.0), "m"});
    row({"ブレード枚数", std::to_string(spec.n_blades), "枚"});
    row({"飛行速度 V", format_repr(s.velocity), "m/s"});
    row({"回転数", format_repr(s.rpm), "rpm"});
    row({"空気密度", format_repr(s.rho), "kg/m^3"});
    row({"2次元揚力傾斜係数", format_repr(s.lift_slope_factor), "x2pi"});
    row({"ゼロ揚力角", format_repr(s.zero_lift_deg), "deg"});
    row({"断面抗力係数 Cd0", format_repr(s.cd0), ""});
    row({"選点数", std::to_string(s.stations), ""});
    row({"前進率 J", format_repr(r.advance_ratio), ""});
    row({"推力係数 CT", format_repr(r.thrust_coefficient), ""});
    row({"トルク係数 CQ", format_repr(r.torque_coefficient), ""});
    row({"プロペラ効率 eta", format_repr(r.efficiency), ""});
    row({"推力", format_repr(r.thrust_n), "N"});
    row({"トルク", format_repr(r.torque_nm), "N m"});
    row({"軸動力", format_repr(r.power_w), "W"});
    row({"行列条件数", format_repr(r.condition_number), ""});
    row({"連立方程式残差", format_repr(r.residual), ""});
    empty();
    row({"半径方向分布"});
    row({"r/R", "c/R", "beta_deg", "inflow_deg", "induced_deg", "circulation_star", "local_Cl", "dCT_d(r/R)",
         "dCQ_d(r/R)"});
    for (Eigen::Index i = 0; i < r.rr.size(); ++i) {
        row({g10(r.rr[i]), g10(r.chord_ratio[i]), g10(r.beta_rad[i] * DEG), g10(r.inflow_rad[i] * DEG),
             g10(r.induced_rad[i] * DEG), g10(r.circulation_star[i]), g10(r.local_cl[i]), g10(r.thrust_density[i]),
             g10(r.torque_density[i])});
    }
    empty();
    row({"性能曲線"});
    row({"rpm", "J", "CT", "CQ", "eta", "thrust_N", "torque_Nm", "power_W"});
    for (const auto& [rpm, p] : performance) {
        row({g10(rpm), g10(p.advance_ratio), g10(p.thrust_coefficient), g10(p.torque_coefficient), g10(p.efficiency),
             g10(p.thrust_n), g10(p.torque_nm), g10(p.power_w)});
    }
    empty();
    row({"循環係数"});
    row({"n", "A_n"});
    for (Eigen::Index i = 0; i < r.coefficients.size(); ++i)
        row({std::to_string(i + 1), signed_e(r.coefficients[i], 12)});
    return out;
}

void write_result_csv(const std::filesystem::path& path, const geometry::PropellerSpec& spec,
                      const MoriyaSettings& settings, const MoriyaResult& r, const PerformancePoints& performance) {
    save_file(path, result_csv(spec, settings, r, performance));
}

}  // namespace halvane::moriya
