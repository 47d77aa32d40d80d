#include "airfoil_theory/mizuno_bem_analysis.h"

#include <cmath>
#include <optional>

#include "airfoil_theory/mizuno_bem.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"

namespace halvane::mizuno_bem_analysis {

namespace bem = halvane::mizuno_bem;
namespace ta = halvane::theory_adapter;
using cd = std::complex<double>;

std::string engine_file() { return (executable_folder() / "mizuno_bem").string(); }

bool available() { return true; }

std::vector<cd> closed_resample(const Eigen::MatrixXd& coordinates, int n_elements) {
    if (coordinates.cols() != 2 || coordinates.rows() < 4) throw InvalidValue("翼型座標が不足しています");
    std::vector<Eigen::Vector2d> p;
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i) {
        const Eigen::Vector2d r = coordinates.row(i).transpose();
        if (i == 0 || (r - Eigen::Vector2d(coordinates.row(i - 1).transpose())).norm() > 1e-12) p.push_back(r);
    }
    if ((p.back() - p.front()).norm() > 1e-10)
        p.push_back(p.front());
    else
        p.back() = p.front();
    std::vector<double> s{0.0};
    for (size_t k = 1; k < p.size(); ++k) s.push_back(s.back() + (p[k] - p[k - 1]).norm());
    const double L = s.back();
    if (!(L > 0.0)) throw InvalidValue("翼型輪郭長が0です");
    const int n = n_elements;
    std::vector<cd> nodes;
    size_t k = 0;
    for (int j = 0; j <= n; ++j) {
        const double t = j == n ? L : j * (L / n);
        while (k + 2 < s.size() && s[k + 1] <= t) ++k;  // s[k] <= t < s[k+1], or the last element
        const double w = s[k + 1] - s[k];
        Eigen::Vector2d q = p[k];
        if (t == s[k + 1])
            q = p[k + 1];
        else if (w > 0.0 && t != s[k])
            q = ((p[k + 1] - p[k]) / w) * (t - s[k]) + p[k];
        nodes.emplace_back(q.x(), q.y());
    }
    nodes.back() = nodes.front();
    return nodes;
}

MizunoRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
              const ProgressFn& progress, const CancelFn& is_cancelled) {
    const std::string engine = engine_file();
    if (!available()) throw FileNotFound("水野BEMコードが見つかりません: " + engine);
    const int n = ta::int_setting(settings, "n_elements", 40, 4, 49);

    // Rows with a non-finite value carry no shape.
    Eigen::MatrixX2d loop(coordinates.rows(), 2);
    Eigen::Index rows = 0;
    for (Eigen::Index i = 0; i < coordinates.rows() && coordinates.cols() == 2; ++i)
        if (std::isfinite(coordinates(i, 0)) && std::isfinite(coordinates(i, 1))) loop.row(rows++) = coordinates.row(i);
    loop.conservativeResize(rows, 2);
    if (rows < 4) throw InvalidValue("翼型座標が不足しています");
    // A listing that crosses itself bounds no section, while the elements
    // carry a lift round it all the same (NACA 0012 with its lower surface
    // raised to 0.1 of the chord over mid-chord: C_L 0.13 at 0°, the panel
    // check as wrong on the same contour).
    ta::refuse_crossing_outline(loop);
    // The Kutta condition holds at the first node: a loop that starts
    // part-way along a surface would put it there.
    loop = ta::trailing_edge_first(loop);
    // Ends far apart along the chord are no base but a surface cut short:
    // closed, the Kutta node would lie on one surface ahead of the other's
    // end (NACA 23021 given without its upper trailing-edge points: a lift
    // of -2.5 at 4 degrees for a panel solution's +0.38).
    if (!ta::closes_on_a_surface(loop) &&
        std::fabs(loop(0, 0) - loop(loop.rows() - 1, 0)) >
            MAX_TE_STAGGER * (loop.col(0).maxCoeff() - loop.col(0).minCoeff()))
        throw InvalidValue("後縁の両端が翼弦方向に翼弦の1%以上離れている翼型は水野BEMでは解析できません");
    // An open trailing edge would put the Kutta condition on one corner.
    const double gap = ta::close_loop_trailing_edge(loop);
    const std::vector<cd> nodes = closed_resample(loop, n);
    // Both surfaces of a section of no thickness put their nodes on one
    // another: the elements' system is singular (a flat plate of 11 evenly
    // spaced points a surface), or it solves to a flow that the panel check
    // then refuses. Either way the section is refused by its cause.
    ta::refuse_section_of_no_thickness(loop);
    double chord = 0.0;
    for (Eigen::Index i = 0; i < loop.rows(); ++i)
        for (Eigen::Index j = i + 1; j < loop.rows(); ++j) chord = std::max(chord, (loop.row(i) - loop.row(j)).norm());

    TheodorsenConfig cfg;
    cfg.start = ta::required_real_setting(settings, "alpha_start");
    cfg.end = ta::required_real_setting(settings, "alpha_end");
    cfg.step = ta::required_real_setting(settings, "alpha_step");
    ta::check_sweep_count(cfg.start, cfg.end, cfg.step);
    cfg.n_panel = n;
    cfg.iter_limit = 1;
    cfg.airfoil_label = name;

    TheoryResult result;
    const std::vector<double> angles = cfg.sweep_values();
    const int total = static_cast<int>(angles.size());
    Json node_json = Json::array();
    for (const cd& z : nodes) node_json.push_back(Json::array({z.real(), z.imag()}));
    // The nodes' system is built and factorised at the first angle and
    // serves every angle after it.
    std::optional<bem::NodeSystem> system;
    for (int i = 0; i < total; ++i) {
        if (is_cancelled && is_cancelled()) {
            result.aborted = true;
            break;
        }
        const double alpha = angles[static_cast<size_t>(i)];
        if (progress) progress(i, total, "α=" + format_g(alpha, 6) + "° をBEM解析中…");
        if (!system) system.emplace(nodes);
        const bem::Result r = system->solve(name, 1.0, alpha);
        TheoryPoint point(alpha);
        point.values.insert_or_assign("alpha", alpha);
        point.values.insert_or_assign("CL", -2.0 * r.circulation / chord);
        point.values.insert_or_assign("CD", 0.0);
        point.values.insert_or_assign("CDp", 0.0);
        point.values.insert_or_assign("CM", std::nullopt);
        point.values.insert_or_assign("Top_Xtr", std::nullopt);
        point.values.insert_or_assign("Bot_Xtr", std::nullopt);
        Json gamma = Json::array();
        for (int m = 1; m <= n + 1; ++m) gamma.push_back(r.gamma[static_cast<size_t>(m)]);
        point.extra = Json{{"circulation", r.circulation}, {"gamma", gamma}, {"nodes", node_json},
                           {"reference_chord", chord}};
        result.points.push_back(std::move(point));
    }
    // Straight elements of equal length run short of the lift of a curved
    // contour by a share that falls about as the element count grows (a
    // cambered Joukowski section: 31 % short at 4 elements, 6 % at 20, 2 to
    // 3 % at the default 40); a contour of sharper curvature than the
    // elements follow (FX 74-CL5-140 at 40 elements: 12 %) runs shorter still.
    // Each point is held against the panel solution of the closed contour and
    // not shown when the lifts disagree by more than LIFT_CHECK_CL.
    auto [upper, lower] = ta::normalised_surfaces(loop, FINITE_ROWS);
    const int withheld = ta::withhold_points_off_the_panel_lift(result.points, upper, lower, LIFT_CHECK_CL, 1.0);
    if (progress) progress(total, total, "水野BEM解析結果を整理しています…");

    std::string log = "水野BEM / SNG_B  線形分布渦法\n翼型: " + name + "\n要素数: " + std::to_string(n) +
                      "\n前提: 非粘性・非圧縮。CD=0、Cm・Cp・Reynolds数は非適用。";
    // Gaps of rounding size are closed without a note.
    if (std::fabs(gap) > 1e-9 * chord) {
        const std::string note = ta::trailing_edge_note(gap / chord);
        log += "\n" + note;
        log_message(LogLevel::info, "mizuno_bem", name + ": " + note);
    }
    if (withheld > 0) {
        const std::string note = "パネル法の確認: " + std::to_string(withheld) +
                                 " 個の迎角で C_L がパネル法の解と 4% 以上（|C_L| が 1 未満では 0.04 以上）異なるため、"
                                 "未収束として扱います" +
                                 (n < 49 ? "（要素数を増やしてください）。" : "。");
        log += "\n" + note;
        log_message(LogLevel::warning, "mizuno_bem", name + ": " + note);
    }
    result.log = std::move(log);
    return MizunoRun{std::move(cfg), std::move(result), engine};
}

}  // namespace halvane::mizuno_bem_analysis
