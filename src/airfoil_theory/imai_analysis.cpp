#include "airfoil_theory/imai_analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "airfoil_theory/imai_airfoil.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::imai_analysis {

namespace ta = halvane::theory_adapter;
using imai::Samples;

std::string engine_file() { return (executable_folder() / "imai_airfoil").string(); }

bool available() { return true; }

std::vector<double> ImaiConfig::sweep_values() const { return sweep_angles(start, end, step, 1e-09); }

ImaiConfig config_from_settings(const std::string& name, const Json& settings) {
    ImaiConfig c;
    c.start = ta::finite_real_setting(settings, "alpha_start", -4.0);
    c.end = ta::finite_real_setting(settings, "alpha_end", 14.0);
    c.step = ta::finite_real_setting(settings, "alpha_step", 1.0);
    ta::check_sweep_count(c.start, c.end, c.step, 1e-09);
    c.n_panel = ta::int_setting(settings, "resolution", 512, 128, 4096);
    c.iter_limit = ta::int_setting(settings, "max_iter", 120, 5, INT_MAX);
    c.airfoil_label = name;
    c.n_harmonics = ta::int_setting(settings, "n_harmonics", 40, 4, c.n_panel / 2 - 1);
    c.tolerance = ta::real_setting(settings, "tolerance", 1e-10);
    // Raised to 0.05 first (a value that is not a number stays there), then
    // lowered to 1.
    const double relax = ta::real_setting(settings, "relax", 0.3);
    c.relax = std::min(1.0, relax > 0.05 ? relax : 0.05);
    c.want_cp = ta::bool_setting(settings, "want_cp", true);
    return c;
}

Json settings_fingerprint(const Json& settings) {
    const ImaiConfig c = config_from_settings("", settings);
    return Json{{"n_harmonics", c.n_harmonics}, {"tolerance", c.tolerance}, {"relax", c.relax},
                {"want_cp", c.want_cp}};
}

ImaiRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
            const ProgressFn& progress, const CancelFn& is_cancelled) {
    const std::string engine = engine_file();
    if (!available()) throw FileNotFound("今井コードが見つかりません: " + engine);

    ImaiConfig cfg = config_from_settings(name, settings);
    // A listing that crosses itself bounds no section; the mapping reads its
    // surfaces all the same (NACA 0012 with its lower surface raised to 0.1 of
    // the chord over mid-chord gave C_L 0.49 at 4 deg, held back only by the
    // panel check). The rows as given (their count and columns checked by
    // the surfaces' reading), before the closure.
    auto [upper, lower] = ta::normalised_surfaces(coordinates, FINITE_ROWS);
    ta::refuse_crossing_outline(coordinates);
    // An open trailing edge would make y(theta) jump at theta = 0.
    const double gap = ta::close_trailing_edge(upper, lower);
    // The moment is taken about the quarter chord of the section's own chord
    // line: the method's frame has the leading edge at x = 0 but keeps the
    // file's y (a section listed 3 chords below y = 0 moved the point 3 chords
    // off it: NACA 2412 at 10 degrees Cm +0.689 for -0.070).
    const Eigen::Vector2d quarter = ta::quarter_chord(upper, lower);
    // The mapping reads each surface by straight lines in x: through the few
    // points of an old section table (0.0125 of the chord apart round the
    // nose) that is a polygon whose lift missed XFOIL's on the same points
    // by 0.005 in the median and by more than 0.015 on one file in ten. The
    // surfaces are read through the contour resampled densely instead, by
    // the one cubic over the points' chord length that the Theodorsen
    // analysis maps, its ends parabolic.
    const auto [upper_map, lower_map] = ta::normalised_surfaces(ta::mapping_contour(upper, lower), FINITE_ROWS);
    const char* const mapping_text = "今井法の逐次写像を計算しています…";
    if (progress) progress(0, cfg.iter_limit + 2, mapping_text);

    imai::ImaiAirfoil airfoil(upper_map.col(0).array(), upper_map.col(1).array(), lower_map.col(0).array(),
                              lower_map.col(1).array(), cfg.n_panel, cfg.n_harmonics);
    TheoryResult result;
    bool cut_short = false;
    try {
        airfoil.solve(cfg.iter_limit, cfg.tolerance, false, cfg.relax, {}, [&](int done) {
            if (is_cancelled && is_cancelled()) throw CalculationCancelled();
            if (progress && done > 0) progress(done, cfg.iter_limit + 2, mapping_text);
        });
    } catch (const CalculationCancelled&) {
        cut_short = true;
    }
    if (cut_short || (is_cancelled && is_cancelled())) {
        result.aborted = true;
        return ImaiRun{std::move(cfg), std::move(result), engine};
    }

    // Nothing here depends on the angle: evaluated once for the run.
    const double shape_error = airfoil.shape_error();
    const imai::ValueMap residuals = airfoil.constraint_residuals();
    Json residual_json = Json::object();
    for (const auto& [key, value] : residuals) residual_json[key] = value;
    const int iterations = static_cast<int>(airfoil.history().size());
    // A mapping that missed its tolerance is still usable while it
    // reproduces the contour and puts the leading edge's image where the
    // end conditions (2.12) and (2.13) want it: an iterate stopped well short
    // of them fits the outline to a few thousandths of the chord yet misses
    // the lift by per cents.
    const bool ends_met = std::fabs(residuals.at("eq2.12")) <= END_CONDITION_LIMIT &&
                          std::fabs(residuals.at("eq2.13")) <= END_CONDITION_LIMIT;
    const bool mapping_usable = airfoil.converged() || (shape_error <= USABLE_SHAPE_ERROR && ends_met);

    // The contour and its derivatives on the pressure grid, for every angle.
    std::optional<imai::ImaiAirfoil::SurfaceGrid> grid;
    if (cfg.want_cp) grid = airfoil.surface_grid(std::max(720, 2 * cfg.n_panel));
    const std::vector<double> angles = cfg.sweep_values();
    const int total = static_cast<int>(angles.size());
    bool any_unusable = false;
    for (int k = 0; k < total; ++k) {
        if (is_cancelled && is_cancelled()) {
            result.aborted = true;
            break;
        }
        const double alpha = angles[static_cast<size_t>(k)];
        if (progress) progress(k, total, "α=" + format_g(alpha, 6) + "° の今井理論を計算中…");
        const imai::ValueMap c = airfoil.aerodynamic_coefficients(alpha);
        const double cl = c.at("CL"), cmf = c.at("CmF"), xf = c.at("xF"), yf = c.at("yF");
        const double a = radians(alpha);
        // About the quarter chord, nose-up positive.
        const double cm = -cmf - cl * ((xf - quarter.x()) * std::cos(a) + (yf - quarter.y()) * std::sin(a));

        TheoryPoint point(alpha);
        bool finite = true;
        for (const auto& [key, value] : c) finite = finite && std::isfinite(value);
        point.converged = finite && mapping_usable;
        any_unusable = any_unusable || !point.converged;
        point.values.insert_or_assign("alpha", alpha);
        point.values.insert_or_assign("CL", cl);
        point.values.insert_or_assign("CD", 0.0);
        point.values.insert_or_assign("CDp", 0.0);
        point.values.insert_or_assign("CM", cm);
        point.values.insert_or_assign("Top_Xtr", std::nullopt);
        point.values.insert_or_assign("Bot_Xtr", std::nullopt);
        if (grid) {
            const Samples v = airfoil.velocity_ratio(*grid, alpha);
            if (v.size() != grid->y.size()) throw std::runtime_error("今井法の表面格子生成に失敗しました");
            Table cp(v.size(), 3);
            for (Eigen::Index r = 0; r < v.size(); ++r) {
                cp(r, 0) = grid->x[r];
                cp(r, 1) = grid->y[r];
                cp(r, 2) = 1.0 - v[r] * v[r];
            }
            point.cp = std::move(cp);
        }
        Json extra = Json::object();
        extra["alpha0_deg"] = c.at("alpha0_deg");
        extra["alpha_ideal_deg"] = c.at("alpha_ideal_deg");
        extra["aerodynamic_center_x"] = xf;
        extra["aerodynamic_center_y"] = yf;
        extra["delta_deg"] = c.at("delta_deg");
        extra["beta_deg"] = c.at("beta_deg");
        extra["mapping_converged"] = airfoil.converged();
        extra["mapping_iterations"] = iterations;
        extra["shape_error"] = shape_error;
        extra["constraint_residuals"] = residual_json;
        extra["CmF"] = cmf;
        point.extra = std::move(extra);
        result.points.push_back(std::move(point));
    }

    // A mapping of too few harmonics settles on a contour that misses the
    // lift of a cambered section by per cent (a thick Joukowski section with
    // 4 harmonics: 2.4 % short at 4 degrees; FX 76-MP-160 with the default
    // 40: 6.6 % at 0 degrees): each point is held against the panel solution
    // of the contour the mapping reads and not shown when the lifts disagree
    // by more than LIFT_CHECK_CL. The default mapping of a catalogue section
    // runs some 0.005 in lift below the panel solution, a share that grows
    // without bound near zero lift: hence the floor of 1.
    // A section of no thickness (a plate, a bent mean line traced twice) has
    // no panel solution; the mapping reads it as any other contour (the NACA
    // 6400 mean line lifted 0.680 at 0 degrees, thin-airfoil theory 0.683),
    // and its points are held against thin-airfoil theory of the mean line.
    const bool no_thickness = ta::surfaces_have_no_thickness(upper, lower);
    const int withheld =
        no_thickness ? ta::withhold_points_off_the_thin_airfoil_lift(result.points, upper, lower, LIFT_CHECK_CL)
                     : ta::withhold_points_off_the_panel_lift(result.points, upper, lower, LIFT_CHECK_CL, 1.0);

    const imai::ValueMap c0 = airfoil.aerodynamic_coefficients(0.0);
    const double last_change = airfoil.history().empty() ? 0.0 : airfoil.history().back();
    std::string residual_line = "拘束残差: ";
    bool first = true;
    for (const auto& [key, value] : residuals) {
        residual_line += (first ? "" : " / ") + key + "=" + cformat("%+.3e", value);
        first = false;
    }
    std::vector<std::string> log{
        "今井功『任意翼型の理論』日本航空學會誌 9(88), 1942",
        "逐次等角写像: 論文 §4 / 空力係数・表面速度: §5",
        "翼型: " + name,
        "入力点数: " + std::to_string(coordinates.rows()) + " / 写像格子: " + std::to_string(cfg.n_panel) +
            " / 調和次数: " + std::to_string(cfg.n_harmonics),
        "反復: " + std::to_string(iterations) + "/" + std::to_string(cfg.iter_limit) +
            "  収束=" + (airfoil.converged() ? "True" : "False") + "  最終係数変化=" + cformat("%.3e", last_change),
        cformat("緩和係数=%.3f  許容誤差=%.3e", cfg.relax, cfg.tolerance),
        cformat("形状再現誤差=%.3e", shape_error),
        cformat("δ=%+.6f deg  α0=%+.6f deg  αI=%+.6f deg", c0.at("delta_deg"), c0.at("alpha0_deg"),
                c0.at("alpha_ideal_deg")),
        cformat("空力中心=(%.6f, %.6f)  CmF=%+.6f", c0.at("xF"), c0.at("yF"), c0.at("CmF")),
        residual_line,
        "前提: 非粘性・非圧縮の二次元ポテンシャル流。CD=0、Reynolds数は非適用。",
    };
    // Gaps of rounding size are closed without a note.
    if (std::fabs(gap) > 1e-9) {
        log.push_back(ta::trailing_edge_note(gap));
        log_message(LogLevel::info, "imai", name + ": " + log.back());
    }
    // Line 6 gives the relaxation asked for; the mapping may have run part
    // of its passes at less.
    if (airfoil.smallest_relax < cfg.relax)
        log.push_back(cformat("緩和係数は係数変化が続けて増えたため一時 %.3f まで下げました", airfoil.smallest_relax));
    if (!airfoil.converged())
        log.push_back("警告: 指定反復回数内で写像係数が許容誤差まで収束しませんでした。");
    if (any_unusable) {
        log.push_back(!airfoil.converged() && shape_error <= USABLE_SHAPE_ERROR && !ends_met
                          ? "警告: 写像が許容誤差に達せず前縁の端条件 (2.12)(2.13) の残差が 1e-3 を超えたため、"
                            "全点を未収束として扱います。"
                          : "警告: 空力係数が有限でないか、写像が許容誤差に達せず形状再現誤差が 0.001c を超えたため、"
                            "全点を未収束として扱います。");
        log_message(LogLevel::warning, "imai", name + ": " + log.back());
    }
    if (no_thickness) log.push_back(ta::NO_THICKNESS_CHECK_NOTE);
    if (withheld > 0) {
        log.push_back(no_thickness ? ta::thin_airfoil_withheld_note(withheld)
                                   : "パネル法の確認: " + std::to_string(withheld) +
                                         " 個の迎角で C_L がパネル法の解と 1.5% 以上（|C_L| が 1 未満では 0.015 以上）"
                                         "異なるため、未収束として扱います。");
        log_message(LogLevel::warning, "imai", name + ": " + log.back());
    }
    for (size_t k = 0; k < log.size(); ++k) result.log += (k ? "\n" : "") + log[k];

    if (progress) progress(total, total, "今井コード解析結果を整理しています…");
    return ImaiRun{std::move(cfg), std::move(result), engine};
}

}  // namespace halvane::imai_analysis
