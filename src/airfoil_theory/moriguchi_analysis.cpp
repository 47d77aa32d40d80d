#include "airfoil_theory/moriguchi_analysis.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/data_location.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::moriguchi_analysis {

namespace mg = halvane::moriguchi;

namespace {

const char* const kMomentNote = "原論文ではモーメント式を将来の課題としておりCMは未算出";

using theory_adapter::bool_setting;
using theory_adapter::finite_real_setting;
using theory_adapter::int_setting;
using theory_adapter::real_setting;

}  // namespace

std::filesystem::path base_dir() { return executable_folder(); }

std::filesystem::path engine_dir() { return base_dir(); }

std::string engine_file() { return (engine_dir() / "moriguchi1938").string(); }

bool available() { return true; }

std::vector<double> MoriguchiConfig::sweep_values() const { return sweep_angles(start, end, step, 1e-09); }

// ---------------------------------------------------------------------------
// Coordinates

CoordinateAirfoil::CoordinateAirfoil(std::string name, const Eigen::MatrixXd& coordinates)
    : name_(std::move(name)) {
    std::tie(upper_, lower_) = theory_adapter::normalised_surfaces(coordinates, FINITE_ROWS);
    fit_loop();
}

CoordinateAirfoil::Loop::Loop(const Eigen::MatrixX2d& first, const Eigen::MatrixX2d& second) {
    const Eigen::Index nf = first.rows(), ns = second.rows();
    Eigen::MatrixXd points(nf + ns - 1, 2);
    for (Eigen::Index k = 0; k < nf; ++k) points.row(k) = first.row(nf - 1 - k);
    for (Eigen::Index k = 1; k < ns; ++k) points.row(nf - 1 + k) = second.row(k);
    Eigen::VectorXd s(points.rows());
    s[0] = 0.0;
    for (Eigen::Index k = 1; k < points.rows(); ++k) s[k] = s[k - 1] + (points.row(k) - points.row(k - 1)).norm();
    // The curve's own nose, where its abscissa is least, lies between the
    // table's neighbours of the foremost point and in general not on it.
    double before = s[nf - 2], after = s[nf];
    spline = NaturalCubicSpline(s, std::move(points));
    if (spline(before, 1)[0] < 0.0 && spline(after, 1)[0] > 0.0) {
        for (double mid = 0.5 * (before + after); mid > before && mid < after; mid = 0.5 * (before + after))
            (spline(mid, 1)[0] < 0.0 ? before : after) = mid;
        nose = 0.5 * (before + after);
    } else {
        nose = s[nf - 1];
    }
    nose_x = spline(nose)[0];
}

double CoordinateAirfoil::Loop::ordinate(double x) const {
    // The abscissa falls from the trailing edge to the nose on this half.
    // Bisection down to adjacent doubles.
    double inside = nose, outside = 0.0;
    for (double mid = 0.5 * (inside + outside); mid > outside && mid < inside; mid = 0.5 * (inside + outside))
        (spline(mid)[0] < x ? inside : outside) = mid;
    return spline(0.5 * (inside + outside))[1];
}

void CoordinateAirfoil::fit_loop() {
    // Each surface is read on the loop that starts along it: the same curve
    // either way, and a section symmetric about its chord then reads as
    // exactly symmetric.
    upper_loop_ = Loop(upper_, lower_);
    lower_loop_ = Loop(lower_, upper_);
    te_x_ = std::max(upper_(upper_.rows() - 1, 0), lower_(lower_.rows() - 1, 0));
}

moriguchi::ContourPoint CoordinateAirfoil::contour(double t, double k0) const {
    const double xi = 0.5 * (1 + std::cos(t));
    const Loop& loop = std::sin(t) >= 0 ? upper_loop_ : lower_loop_;
    // The station xi of the chord from the curve's nose to the trailing edge.
    const double nose_x = std::min(upper_loop_.nose_x, lower_loop_.nose_x), chord = te_x_ - nose_x;
    return {2 * k0 * (xi - 0.5), 2 * k0 * loop.ordinate(nose_x + xi * chord) / chord};
}

double CoordinateAirfoil::close_trailing_edge() {
    const double gap = theory_adapter::close_trailing_edge(upper_, lower_);
    fit_loop();
    return gap;
}

// ---------------------------------------------------------------------------
// One run

MoriguchiConfig config_from_settings(const std::string& name, const Json& settings) {
    MoriguchiConfig c;
    const int m = int_setting(settings, "half_points", 90, 10, 720);
    c.n_panel = 2 * m;
    c.start = finite_real_setting(settings, "alpha_start", -4.0);
    c.end = finite_real_setting(settings, "alpha_end", 14.0);
    c.step = finite_real_setting(settings, "alpha_step", 1.0);
    theory_adapter::check_sweep_count(c.start, c.end, c.step, 1e-09);
    c.iter_limit = int_setting(settings, "iterations", DEFAULT_PASSES, 1, MAX_PASSES);
    c.use_quadrature = bool_setting(settings, "use_quadrature", true);
    // Raised to 0.05 first (a value that is not a number stays there), then
    // lowered to 1.
    double relax = real_setting(settings, "relax", 1.0);
    relax = relax > 0.05 ? relax : 0.05;
    c.relax = relax < 1.0 ? relax : 1.0;
    c.want_cp = bool_setting(settings, "want_cp", true);
    c.airfoil_label = name;
    return c;
}

MoriguchiRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
                 const ProgressFn& progress, const CancelFn& is_cancelled) {
    const std::string engine = engine_file();
    if (!available()) throw FileNotFound("森口コードが見つかりません: " + engine);

    MoriguchiConfig cfg = config_from_settings(name, settings);
    CoordinateAirfoil airfoil(name, coordinates);
    // A listing that crosses itself bounds no section, while the passes
    // settle on it all the same: NACA 0012 with its lower surface raised to
    // 0.1 of the chord from 0.3 to 0.6 of it gave C_L -5.5 at 0 deg. The rows
    // are held as given, before the closure and the spline.
    theory_adapter::refuse_crossing_outline(coordinates);
    const double gap = airfoil.close_trailing_edge();
    const std::string mapping_text = "森口法の共役Fourier積分・逐次写像を計算しています…";
    if (progress) progress(0, cfg.iter_limit + 1, mapping_text);

    TheoryResult result;
    std::optional<mg::MappingResult> solved;
    try {
        solved = mg::solve_airfoil(airfoil, {.m = cfg.n_panel / 2,
                                             .iterations = cfg.iter_limit,
                                             .tolerance = PASS_TOLERANCE,
                                             .use_quadrature = cfg.use_quadrature,
                                             .relax = cfg.relax,
                                             .fit = "paper",
                                             .before_pass = [&](int done) {
                                                 if (is_cancelled && is_cancelled()) throw CalculationCancelled();
                                                 if (progress && done > 0)
                                                     progress(done, cfg.iter_limit + 1, mapping_text);
                                             }});
    } catch (const CalculationCancelled&) {
    }
    if (!solved || (is_cancelled && is_cancelled())) {
        result.aborted = true;
        return MoriguchiRun{std::move(cfg), std::move(result), engine};
    }
    const mg::MappingResult& map = *solved;

    // A mapping that did not settle gives no trustworthy point.
    bool finite = std::isfinite(map.K) && std::isfinite(map.beta) && std::isfinite(map.residual_X) &&
                  std::isfinite(map.residual_Y);
    for (const double r : map.residual_history) finite = finite && std::isfinite(r);
    const bool grew = map.residual_history.back() > map.residual_history.front() &&
                      map.residual_history.back() > 1e-9 * std::fabs(map.K);
    const bool settled = finite && !grew && map.converged();

    const mg::Samples dx = mg::derivative_spectral(map.x);
    const mg::Samples dy = mg::derivative_spectral(map.y);
    const Eigen::Index n = map.zeta.size();
    mg::Samples dz(n);
    for (Eigen::Index r = 0; r < n; ++r) {
        const double h = std::hypot(dx[r], dy[r]);
        dz[r] = 1e-09 > h ? 1e-09 : h;
    }
    const mg::Samples xc = map.x + 0.5;
    const mg::Samples& yc = map.y;

    Json history = Json::array();
    for (const double r : map.residual_history) history.push_back(r);

    const std::vector<double> angles = cfg.sweep_values();
    const int total = static_cast<int>(angles.size());
    for (int i = 0; i < total; ++i) {
        if (is_cancelled && is_cancelled()) {
            result.aborted = true;
            break;
        }
        const double alpha = angles[static_cast<size_t>(i)];
        if (progress) progress(i, total, "α=" + format_g(alpha, 6) + "° の森口理論を計算中…");
        const double a = radians(alpha);
        TheoryPoint point(alpha);
        point.converged = settled;
        point.values.insert_or_assign("alpha", alpha);
        point.values.insert_or_assign("CL", mg::lift_coefficient(a, map.K, map.beta, 1.0));
        point.values.insert_or_assign("CD", 0.0);
        point.values.insert_or_assign("CDp", 0.0);
        point.values.insert_or_assign("CM", std::nullopt);
        point.values.insert_or_assign("Top_Xtr", std::nullopt);
        point.values.insert_or_assign("Bot_Xtr", std::nullopt);
        if (cfg.want_cp) {
            Table cp(n, 3);
            for (Eigen::Index r = 0; r < n; ++r) {
                const double v = mg::velocity_ratio(map.zeta[r], a, map.K, map.beta, dz[r]);
                cp(r, 0) = xc[r];
                cp(r, 1) = yc[r];
                cp(r, 2) = 1 - v * v;
            }
            point.cp = std::move(cp);
        }
        Json extra = Json::object();
        extra["K"] = map.K;
        extra["A"] = map.A;
        extra["B"] = map.B;
        extra["beta_deg"] = map.beta_deg();
        extra["circulation_V1"] = mg::circulation(a, map.K, map.beta);
        extra["mapping_residual_x"] = map.residual_X;
        extra["mapping_residual_y"] = map.residual_Y;
        extra["residual_history"] = history;
        extra["moment_note"] = kMomentNote;
        point.extra = std::move(extra);
        result.points.push_back(std::move(point));
    }

    // The trigonometric series of the mapping grid can miss the lift of a
    // section by per cent while the passes settle (a nose or a reflex finer
    // than the grid's points): each point is held against the panel solution
    // of the contour the mapping reads and not shown when the lifts disagree.
    // A section of no thickness has no panel solution: its points are held
    // against thin-airfoil theory of its mean line instead.
    const bool no_thickness = theory_adapter::surfaces_have_no_thickness(airfoil.upper(), airfoil.lower());
    const int withheld =
        !settled       ? 0
        : no_thickness ? theory_adapter::withhold_points_off_the_thin_airfoil_lift(result.points, airfoil.upper(),
                                                                                   airfoil.lower())
                       : theory_adapter::withhold_points_off_the_panel_lift(result.points, airfoil.upper(),
                                                                            airfoil.lower());

    std::vector<std::string> log{
        "森口繁一『二次元ポテンシャル論に關する事――翼型の特性計算法』日本航空學會誌 5(35), 1938, pp.223–230.",
        "共役Fourier積分: p.225 / 揚力・表面速度: pp.226–227 / 数値積分・逐次近似: pp.227–228",
        "翼型: " + name,
        "入力点数: " + std::to_string(coordinates.rows()) + " / 写像格子: " + std::to_string(cfg.n_panel) +
            " / 逐次反復: " + std::to_string(map.iterations) + "/" + std::to_string(cfg.iter_limit),
        std::string("積分法: ") + (cfg.use_quadrature ? "p.228 λn公式" : "共役Fourier級数") +
            " / 緩和係数: " + format_fixed(cfg.relax, 3),
        cformat("A=%+.8f  B=%+.8f  K=%.8f  β=%+.6f deg", map.A, map.B, map.K, map.beta_deg()),
        cformat("写像残差: X=%.3e / Y=%.3e", map.residual_X, map.residual_Y),
        "前提: 非粘性・非圧縮の二次元ポテンシャル流。CD=0、Reynolds数は非適用。",
        "注: 原論文はモーメント式を将来の課題としているためCMは保存しません。",
    };
    // Gaps of rounding size are closed without a note.
    if (std::fabs(gap) > 1e-9) {
        log.push_back(theory_adapter::trailing_edge_note(gap));
        log_message(LogLevel::info, "moriguchi", name + ": " + log.back());
    }
    if (!finite || grew) {
        log.push_back("警告: 逐次写像が収束していません（円の値または残差が有限でないか、残差が反復で増えました）。"
                      "全点を未収束として扱います。");
        log_message(LogLevel::warning, "moriguchi", name + ": " + log.back());
    } else if (!settled) {
        log.push_back("警告: 写像の逐次近似: " + map.convergence.message() + "。全点を未収束として扱います。");
        log_message(LogLevel::warning, "moriguchi", name + ": " + log.back());
    }
    if (no_thickness) log.push_back(theory_adapter::NO_THICKNESS_CHECK_NOTE);
    if (withheld > 0) {
        log.push_back(no_thickness ? theory_adapter::thin_airfoil_withheld_note(withheld, "半周分割数 m を増やしてください。")
                                   : "パネル法の確認: " + std::to_string(withheld) +
                                         " 個の迎角で C_L が 1.5% 以上パネル法の解と異なるため、未収束として扱います"
                                         "（半周分割数 m を増やしてください）。");
        log_message(LogLevel::warning, "moriguchi", name + ": " + log.back());
    }
    for (size_t k = 0; k < log.size(); ++k) result.log += (k ? "\n" : "") + log[k];

    if (progress) progress(total, total, "森口コード解析結果を整理しています…");
    return MoriguchiRun{std::move(cfg), std::move(result), engine};
}

}  // namespace halvane::moriguchi_analysis
