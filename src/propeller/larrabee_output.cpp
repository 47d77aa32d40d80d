#include "propeller/larrabee_output.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "airfoil/airfoil_coordinates.h"
#include "common/atomic_file.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"
#include "propeller/figure_text.h"

namespace halvane::larrabee {

namespace fs = std::filesystem;
using Eigen::Index;

namespace {

// Indices of at most `rows` stations of `n`, spread evenly, first and last
// always included.
std::vector<Index> table_rows(Index n, int rows) {
    const Index m = std::min<Index>(rows, n);
    if (m <= 0) return {};
    if (m == 1) return {0};
    std::set<Index> picked;
    const double step = static_cast<double>(n - 1) / static_cast<double>(m - 1);
    for (Index k = 0; k < m - 1; ++k) picked.insert(static_cast<Index>(static_cast<double>(k) * step));
    picked.insert(n - 1);
    return {picked.begin(), picked.end()};
}

// A Reynolds-number loop that ran and did not settle; a result without a
// record of its loop has nothing to report.
bool unsettled(const DesignResult& result) {
    return result.convergence.iterations() > 0 && !result.convergence.converged();
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

std::string format_result_text(const DesignResult& result, int n_table_rows,
                               std::chrono::system_clock::time_point now) {
    if (n_table_rows < 0) throw InvalidValue("表の行数は0以上にしてください。");
    const DesignCondition& c = result.condition;
    const double root = result.r.size() > 0 ? result.r[0] : c.r_start_m;
    const double pitch = result.pitch_at(0.75);
    std::vector<std::string> lines = {
        local_time_text(now),
        "================ 設計条件 ================",
        "ブレード数\t: " + std::to_string(c.n_blades),
        "分割数n\t\t: " + std::to_string(c.n_div),
        "ペラ半径\t: " + cformat("%.3f", c.radius_m()) + " [m]  (直径 " + cformat("%.3f", c.diameter_m) + " [m])",
        "ペラ開始位置\t: " + cformat("%.3f", root) + " [m]",
        "回転数\t\t: " + cformat("%.0f", c.rpm) + " [rpm]",
        "機速\t\t: " + cformat("%.2f", c.velocity_ms) + " [m/s]",
        "空気密度\t: " + cformat("%.3f", c.rho) + " [kg/m^3]",
        "動粘性係数\t: " + cformat("%.3e", c.nu) + " [m^2/s]",
        "必要推力\t: " + propeller::figure_text(c.thrust_n, 2) + " [N]",
        "揚力係数Cl\t: " + cformat("%.2f", c.cl_root) + " → " + cformat("%.2f", c.cl_tip),
        "翼型\t\t: " + result.airfoil_label,
        "- - - - - - - - - - - - - - - - -",
        "================ 計算結果 ================",
        "推力T\t\t= " + propeller::figure_text(result.thrust, 2) + " [N]",
        "トルクQ\t\t= " + propeller::figure_text(result.torque, 2) + " [Nm]",
        "必要パワーW\t= " + propeller::figure_text(result.power, 1) + " [W]",
        "効率η\t\t= " + cformat("%.2f", result.efficiency * 100.0) + " [%]",
        "渦面移動速度比ζ\t= " + propeller::figure_text(result.zeta, 4),
        "進行率λ\t\t= " + cformat("%.4f", result.lambda_) + "   推力係数Tc = " + cformat("%.4f", result.tc),
        "幾何ピッチ(0.75R)= " + cformat("%.1f", pitch * 1000.0) + " [mm]   P/D = " +
            cformat("%.3f", pitch / c.diameter_m),
        // Reynolds numbers left unsettled are said so, not counted as a
        // converged loop.
        "Re収束反復\t= " + (unsettled(result) ? result.convergence.message()
                                                : std::to_string(result.iterations) + " 回"),
    };
    // The blade's figures with its hub loss lead; the theory's own follow
    // them.
    if (const auto& t = result.theory) {
        const auto after = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.rfind("効率η", 0) == 0; });
        lines.insert(after == lines.end() ? after : after + 1,
                     std::string(DESIGN_THEORY_FIGURES) + "\t: T = " + propeller::figure_text(t->thrust, 2) +
                         " [N]   Q = " + propeller::figure_text(t->torque, 2) + " [Nm]   W = " +
                         propeller::figure_text(t->power, 1) + " [W]   η = " + cformat("%.2f", t->efficiency * 100.0) +
                         " [%]");
    }
    if (result.beyond_light_loading()) lines.push_back(std::string("注意\t\t: ") + BEYOND_LIGHT_LOADING);
    if (result.few_blades()) lines.push_back(std::string("注意\t\t: ") + FEW_BLADES_TIP_FACTOR);
    if (result.large_hub()) lines.push_back(std::string("注意\t\t: ") + LARGE_HUB_NO_HUB_LOSS);
    lines.insert(lines.end(), {
        "",
        "---- 半径方向の分布 ----",
        "   r[m]    r/R    chord[mm]  beta[deg]   Re        dT/dr[N/m]  dQ/dr[Nm/m]",
    });
    for (Index i : table_rows(result.r.size(), n_table_rows)) {
        // Aligned as printf's fields, but a figure that rounds to zero
        // shows no minus (a root element's dT/dr of -0.003 N/m read -0.00).
        lines.push_back(" " + format_real_field(result.r[i], 7, 4) + " " + format_real_field(result.xi[i], 6, 3) + " " +
                        format_real_field(result.chord[i] * 1000.0, 10, 2) + " " +
                        format_real_field(degrees(result.beta[i]), 10, 2) + " " +
                        format_real_field(result.reynolds[i], 10, 0) + " " + format_real_field(result.dTdr[i], 11, 2) +
                        " " + format_real_field(result.dQdr[i], 12, 3));
    }
    return join_lines(lines);
}

fs::path write_result_text(const DesignResult& result, const fs::path& path,
                           std::chrono::system_clock::time_point now) {
    save_file(path, format_result_text(result, 11, now) + "\n");
    return path;
}

fs::path write_design_csv(const DesignResult& result, const fs::path& path) {
    std::string out =
        "r[m],xi[-],chord[m],beta[deg],phi[deg],alpha[deg],Cl[-],Cd[-],Re[-],dTdr[N/m],dQdr[Nm/m],Gamma[m^2/s]\n";
    for (Index i = 0; i < result.r.size(); ++i) {
        const double row[] = {result.r[i],         result.xi[i],       result.chord[i],    degrees(result.beta[i]),
                              degrees(result.phi[i]), result.alpha_deg[i], result.cl[i],     result.cd[i],
                              result.reynolds[i],  result.dTdr[i],     result.dQdr[i],     result.gamma[i]};
        for (size_t k = 0; k < std::size(row); ++k) {
            if (k > 0) out += ',';
            out += format_g(row[k], 6);
        }
        out += '\n';
    }
    save_file(path, out);
    return path;
}

Eigen::MatrixX2d read_airfoil_dat(const fs::path& path) {
    const std::string message = "翼型データを読み込めませんでした: " + path.string();
    const std::string text = airfoil_coordinates::read_text(path);
    Eigen::MatrixX2d points;
    try {
        points = airfoil_coordinates::read_coordinates(text, path.string()).points;
    } catch (const InvalidValue& e) {
        throw LarrabeeError(message + "\n" + e.what());
    }
    if (points.rows() == 0) throw LarrabeeError(message);
    // A point or two were read: the file holds coordinates, too few of them.
    if (points.rows() < 3) {
        throw LarrabeeError(message + "\n" + airfoil_coordinates::too_few_points(points.rows(), 3, path.string()));
    }
    return points;
}

std::vector<Eigen::MatrixX3d> blade_sections_3d(const DesignResult& result, const Eigen::MatrixX2d& airfoil_xy,
                                                double pitch_axis) {
    const Eigen::ArrayXd u = airfoil_xy.col(0).array() - pitch_axis;
    const Eigen::ArrayXd v = airfoil_xy.col(1).array();
    std::vector<Eigen::MatrixX3d> sections;
    sections.reserve(static_cast<size_t>(result.r.size()));
    for (Index i = 0; i < result.r.size(); ++i) {
        const double c = result.chord[i];
        const double sb = std::sin(result.beta[i]), cb = std::cos(result.beta[i]);
        Eigen::MatrixX3d s(airfoil_xy.rows(), 3);
        // As the blade of the 3D model: the chord from leading to trailing
        // edge along (sin b, -cos b) in (X, Z), so the leading edge runs
        // first (+Z) and stands upstream (-X), the upper side along
        // (-cos b, -sin b), forward.
        s.col(0) = (c * (u * sb - v * cb)).matrix();
        s.col(1).setConstant(result.r[i]);
        s.col(2) = (-c * (u * cb + v * sb)).matrix();
        sections.push_back(std::move(s));
    }
    return sections;
}

fs::path write_cad_csv(const DesignResult& result, const fs::path& airfoil_path, const fs::path& path,
                       double pitch_axis) {
    const Eigen::MatrixX2d airfoil = read_airfoil_dat(airfoil_path);
    const auto sections = blade_sections_3d(result, airfoil, pitch_axis);
    std::string out =
        "# Larrabee design blade sections (X=axis, Y=span, Z=rotation) [m]\n"
        "section,r[m],x[m],y[m],z[m]\n";
    for (size_t i = 0; i < sections.size(); ++i) {
        const double r = result.r[static_cast<Index>(i)];
        for (Index k = 0; k < sections[i].rows(); ++k) {
            out += cformat("%zu,%.6f,%.6f,%.6f,%.6f\n", i, r, sections[i](k, 0), sections[i](k, 1),
                           sections[i](k, 2));
        }
    }
    save_file(path, out);
    return path;
}

}  // namespace halvane::larrabee
