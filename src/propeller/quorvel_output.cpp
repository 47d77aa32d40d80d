// The summary text and the design CSV of the three-method engine.
#include <set>
#include <string>

#include "common/atomic_file.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"
#include "propeller/figure_text.h"
#include "propeller/larrabee.h"
#include "propeller/quorvel.h"

namespace halvane::quorvel {

using Eigen::Index;

namespace {

// Station k * (N - 1) / 10 for k = 0 ... 9 (truncated) and the last one.
std::vector<Index> sampled_stations(Index n) {
    if (n <= 0) return {};
    std::set<Index> picked;
    const double step = static_cast<double>(n - 1) / 10.0;
    for (int k = 0; k < 10; ++k) picked.insert(static_cast<Index>(k * step));
    picked.insert(n - 1);
    return {picked.begin(), picked.end()};
}

}  // namespace

std::string format_result_text(const QuorvelResult& result, std::chrono::system_clock::time_point now) {
    const QuorvelCondition& c = result.condition;
    std::vector<std::string> lines = {
        local_time_text(now),
        "================ 設計条件 ================",
        "手法\t\t: " + result.method,
        "ブレード数\t: " + std::to_string(c.n_blades),
        "分割数n\t\t: " + std::to_string(c.n_div),
        "半径\t\t: " + cformat("%.3f", c.radius) + " [m]   内側半径: " + cformat("%.3f", c.radius_in) + " [m]",
        "機速\t\t: " + cformat("%.2f", c.uinf) + " [m/s]",
        "回転数\t\t: " + cformat("%.0f", c.rpm) + " [rpm]",
        "設計パワー\t: " + propeller::figure_text(c.power, 1) + " [W]",
        "空気密度\t: " + cformat("%.3f", c.rho) + " [kg/m^3]",
        "動粘性係数\t: " + cformat("%.3e", c.nu) + " [m^2/s]",
        "- - - - - - - - - - - - - - - - -",
        "================ 計算結果 ================",
        "推力T\t\t= " + propeller::figure_text(result.thrust, 2) + " [N]",
        "パワーP\t\t= " + propeller::figure_text(result.power, 2) + " [W]",
        "効率η\t\t= " + cformat("%.2f", result.efficiency) + " [%]",
    };
    // A design on a hub shows the figures its blade gives with the hub loss
    // above, and its theory's own beside them.
    if (const auto& t = result.theory) {
        lines.push_back(std::string(larrabee::DESIGN_THEORY_FIGURES) + "\t: T = " + propeller::figure_text(t->thrust, 2) +
                        " [N]   P = " + propeller::figure_text(t->power, 2) + " [W]   η = " +
                        cformat("%.2f", t->efficiency) + " [%]");
    }
    if (result.zeta != 0.0) lines.push_back("ζ\t\t= " + propeller::figure_text(result.zeta, 4));
    lines.push_back("反復回数\t= " + std::to_string(result.iterations));
    if (result.beyond_light_loading) lines.push_back(std::string("注意\t\t: ") + larrabee::BEYOND_LIGHT_LOADING);
    if (result.few_blades) lines.push_back(std::string("注意\t\t: ") + larrabee::FEW_BLADES_TIP_FACTOR);
    if (result.heavy_loading) lines.push_back(std::string("注意\t\t: ") + larrabee::HEAVY_LOADING_TIP_FACTOR);
    if (result.large_hub) lines.push_back(std::string("注意\t\t: ") + larrabee::LARGE_HUB_NO_HUB_LOSS);
    lines.push_back("");
    lines.push_back("---- 半径方向の分布 ----");
    lines.push_back("   r[m]    chord[mm]  phi[deg] theta[deg]  gamma      Re        Cl     Cd");
    for (Index i : sampled_stations(result.r.size())) {
        // Aligned as printf's fields, but a figure that rounds to zero
        // shows no minus.
        lines.push_back(" " + format_real_field(result.r[i], 7, 4) + " " +
                        format_real_field(result.chord[i] * 1000.0, 10, 2) + " " +
                        format_real_field(degrees(result.phi[i]), 9, 2) + " " +
                        format_real_field(degrees(result.theta[i]), 10, 2) + " " +
                        format_real_field(result.gamma[i], 9, 4) + " " + format_real_field(result.reynolds[i], 10, 0) +
                        " " + format_real_field(result.cls[i], 6, 3) + " " + format_real_field(result.cds[i], 7, 4));
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

void write_prop_csv(const QuorvelResult& result, const std::filesystem::path& path) {
    const QuorvelCondition& c = result.condition;
    std::string out = "\xEF\xBB\xBF";
    out += "Number of blades," + std::to_string(c.n_blades) + "\n";
    out += "radius(m)," + format_repr(c.radius) + "\n";
    out += "hub rad.(m)," + format_repr(c.radius_in) + "\n";
    out += "thrust(N)," + format_repr(result.thrust) + "\n";
    out += "Power(W)," + format_repr(result.power) + "\n";
    out += "Efficiency(%)," + format_repr(result.efficiency) + "\n";
    out += "speed(m/s)," + format_repr(c.uinf) + "\n";
    out += "rpm," + format_repr(c.rpm) + "\n";
    out += "air density(kg/m3)," + format_repr(c.rho) + "\n";
    out += "kinematic viscosity coeff.(m2/s)," + format_repr(c.nu) + "\n";
    out += "design METHOD," + result.method + "\n";
    out += "====\n";
    out += "Position(m),chord(m),phi(deg),theta(deg),gamma,Re,CL,CD\n";
    for (Index i = 0; i < result.r.size(); ++i) {
        out += cformat("%.4f,%.4f,%.3f,%.3f,%.4f,%.1f,%.3f,%.4f\n", result.r[i], result.chord[i],
                       degrees(result.phi[i]), degrees(result.theta[i]), result.gamma[i], result.reynolds[i],
                       result.cls[i], result.cds[i]);
    }
    save_file(path, out);
}

}  // namespace halvane::quorvel
