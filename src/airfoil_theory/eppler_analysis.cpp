#include "airfoil_theory/eppler_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

#include "airfoil_theory/eppler_aero.h"
#include "airfoil_theory/eppler_api.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/cubic_spline.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/data_location.h"

namespace halvane::eppler_analysis {

namespace ep = halvane::eppler;

namespace {

constexpr int kBlock = 14;
constexpr const char* kTitle =
    "Eppler翼型設計・解析プログラム PROFIL (IBM PC版 1.1) の Halvane 実装";

// A setting as a real: numbers as they are, number text parsed, true/false
// as 1/0; a missing or null key gives nothing.
std::optional<double> as_float(const Json& settings, const char* key) {
    if (!settings.is_object() || !settings.contains(key)) return std::nullopt;
    const Json& v = settings.at(key);
    if (v.is_null()) return std::nullopt;
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (const std::optional<double> d = json_item_double(v)) return d;
    throw InvalidValue(std::string("設定 ") + key + " が数値ではありません");
}

double float_or(const Json& settings, const char* key, double fallback) {
    return as_float(settings, key).value_or(fallback);
}

int int_or(const Json& settings, const char* key, int fallback) {
    const std::optional<double> v = as_float(settings, key);
    if (!v) return fallback;
    if (!std::isfinite(*v) || std::fabs(*v) > 1e9) {
        throw InvalidValue(std::string("設定 ") + key + " が範囲外です");
    }
    return static_cast<int>(trunc_to_int(*v));
}

bool bool_or(const Json& settings, const char* key, bool fallback) {
    if (!settings.is_object() || !settings.contains(key)) return fallback;
    return json_truthy(settings.at(key));
}

std::string point_line(double alpha, double cl, double cd, double cm) {
    return cformat("alpha=%+7.3f  CL=%+9.5f  CD=%9.6f  CM=%+9.5f", alpha, cl, cd, cm);
}

Json optional_number(bool present, double value) { return present ? Json(value) : Json(nullptr); }

// The engine's options of a catalogue run: no report tables.
ep::Eppler::Options quiet_options(const std::string& name) {
    ep::Eppler::Options options;
    options.name = name;
    options.verbose_panel = 0;
    options.verbose_bl = 0;
    return options;
}

constexpr const char* kPanelNote = "(揚力がパネル法の解と合いません。この値は信頼できません)";

// For an outline (as prepare_coordinates gives it): whether the method's
// incompressible lift at each angle of the sweep misses that of the panel
// solution of the smooth contour through the input rows. Empty where that
// panel solution is no reference: a loop that closes_on_a_surface with a
// closing segment longer than a thin trailing edge (the surface tables leave
// it out).
std::vector<bool> panel_misses(const std::string& name, const Eigen::MatrixXd& coordinates,
                               const Eigen::MatrixX2d& outline, const std::vector<double>& sweep) {
    const Eigen::Index last = outline.rows() - 1;
    if ((outline.row(0) - outline.row(last)).norm() > qspec_panel::THIN_TE_GAP &&
        theory_adapter::closes_on_a_surface(outline))
        return {};
    const auto [upper, lower] = theory_adapter::normalised_surfaces(coordinates, {5, "翼型座標が不足しています"});
    const auto [px, py] = theory_adapter::smooth_contour(upper, lower, theory_adapter::PANEL_CHECK_STATIONS);
    const std::vector<qspec_panel::PanelFlow> flows = qspec_panel::solve_angles(px, py, sweep);
    ep::Eppler front(quiet_options(name));
    front.load_coordinates(Eigen::VectorXd(outline.col(0)), Eigen::VectorXd(outline.col(1)));
    std::vector<bool> misses(sweep.size(), true);
    for (size_t b0 = 0; b0 < sweep.size(); b0 += kBlock) {
        const size_t b1 = std::min(sweep.size(), b0 + kBlock);
        const ep::AngleList block(sweep.begin() + static_cast<std::ptrdiff_t>(b0),
                                  sweep.begin() + static_cast<std::ptrdiff_t>(b1));
        const ep::VelocityDistribution vd = front.analyze(block, false, true, false, true);
        for (size_t i = b0; i < b1; ++i) {
            misses[i] = !theory_adapter::lift_agrees_with_panels(vd.cl[static_cast<Eigen::Index>(i - b0)],
                                                                 flows[i].cl(), LIFT_CHECK_CL, 1.0);
        }
    }
    return misses;
}

}  // namespace

std::filesystem::path base_dir() { return executable_folder(); }

std::filesystem::path engine_dir() { return base_dir(); }

std::string engine_file() { return (engine_dir() / "eppler_api").string(); }

bool available() { return true; }

std::vector<double> EpplerConfig::sweep_values() const {
    return sweep_angles(start, end, step, 1e-09);
}

// ---------------------------------------------------------------------------
// Outline preparation

namespace {

// Share of a surface's spline length from the trailing edge for g = 0
// (trailing edge) .. 1 (leading edge): three quarters a cosine spacing, one
// quarter an even one, so that the points close in on both edges while the
// spacing stays finite there and runs on smoothly across the leading edge.
double station_share(double g) {
    return 0.25 * g + 0.75 * 0.5 * (1.0 - std::cos(std::numbers::pi * g));
}

}  // namespace

namespace {

// The outline of prepare_coordinates and the quarter-chord point of its
// chord line, from its leading edge (the nose of the spline) to its trailing
// edge (the mean of its first and last rows).
struct PreparedOutline {
    Eigen::MatrixX2d outline;
    Eigen::Vector2d quarter_chord;
};

PreparedOutline prepare_outline(const Eigen::MatrixXd& coordinates, int n_points) {
    if (coordinates.cols() != 2 || coordinates.rows() < 5)
        throw InvalidValue("翼型座標が不足しています");
    std::vector<Eigen::RowVector2d> rows;
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i) {
        const Eigen::RowVector2d r = coordinates.row(i);
        if (!std::isfinite(r[0]) || !std::isfinite(r[1])) continue;
        if (!rows.empty() && !((r - rows.back()).norm() > 1e-12)) continue;
        rows.push_back(r);
    }
    if (rows.empty()) throw InvalidValue("翼弦長が0です");
    {
        // A loop listed from a point along a surface starts at its trailing
        // edge, as the panel solution's Kutta condition needs.
        Eigen::MatrixX2d loop(static_cast<Eigen::Index>(rows.size()), 2);
        for (Eigen::Index i = 0; i < loop.rows(); ++i) loop.row(i) = rows[static_cast<size_t>(i)];
        loop = theory_adapter::trailing_edge_first(loop);
        rows.assign(static_cast<size_t>(loop.rows()), Eigen::RowVector2d::Zero());
        for (Eigen::Index i = 0; i < loop.rows(); ++i) rows[static_cast<size_t>(i)] = loop.row(i);
    }
    double xmin = rows[0][0], xmax = rows[0][0];
    for (const auto& r : rows) {
        xmin = std::min(xmin, r[0]);
        xmax = std::max(xmax, r[0]);
    }
    const double chord = xmax - xmin;
    if (!(chord > 1e-09)) throw InvalidValue("翼弦長が0です");
    const Eigen::Index m = static_cast<Eigen::Index>(rows.size());
    Eigen::MatrixX2d p(m, 2);
    for (Eigen::Index i = 0; i < m; ++i) {
        p(i, 0) = (rows[static_cast<size_t>(i)][0] - xmin) / chord;
        p(i, 1) = rows[static_cast<size_t>(i)][1] / chord;
    }
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < m; ++i) {
        if (p(i, 0) < p(le, 0)) le = i;
    }
    if (le < 2 || le > m - 3) {
        throw InvalidValue("後縁→上面→前縁→下面→後縁の座標順ではありません");
    }
    const double mean_first = p.col(1).head(le + 1).mean();
    const double mean_second = p.col(1).tail(m - le).mean();
    if (mean_first < mean_second) {
        p = p.colwise().reverse().eval();
        le = (m - 1) - le;
    }

    // Points k and n - 1 - k sit at the same share of their surfaces, so a
    // mirror-symmetric input gives a mirror-symmetric outline: with an odd
    // count the middle point is the leading edge, with an even count the two
    // middle points straddle it.
    const int n = std::min(220, std::max(31, n_points));
    // The outline as a natural cubic spline of the cumulative chord length
    // t through its rows: smooth in slope and curvature, so that the points
    // taken from it carry no kinks of the input polygon into the velocities.
    Eigen::VectorXd t(m);
    t[0] = 0.0;
    for (Eigen::Index i = 1; i < m; ++i) t[i] = t[i - 1] + (p.row(i) - p.row(i - 1)).norm();
    const NaturalCubicSpline spline(t, p);
    // The leading edge of a nose that lies between two rows, at its share of
    // the step between them (the nose runs across in y).
    const theory_adapter::LeadingEdge nose = theory_adapter::leading_edge(p, le);
    double t_le = t[le];
    if (nose.after != 0) {
        const Eigen::Index next = le + nose.after;
        t_le += (t[next] - t[le]) * std::abs(nose.point[1] - p(le, 1)) / std::abs(p(next, 1) - p(le, 1));
    }
    const double t_end = t[m - 1];
    const int last = n - 1;
    Eigen::MatrixX2d out(n, 2);
    for (int k = 0; k < n; ++k) {
        const double share = station_share(2.0 * std::min(k, last - k) / last);
        const double s = 2 * k <= last ? share * t_le : t_end - share * (t_end - t_le);
        out.row(k) = spline(s);
    }
    const Eigen::Vector2d front =
        nose.after != 0 ? Eigen::Vector2d(spline(t_le).transpose()) : Eigen::Vector2d(p.row(le).transpose());
    const Eigen::Vector2d tail = 0.5 * (out.row(0) + out.row(last)).transpose();
    return PreparedOutline{std::move(out), front + 0.25 * (tail - front)};
}

}  // namespace

Eigen::MatrixX2d prepare_coordinates(const Eigen::MatrixXd& coordinates, int n_points) {
    return prepare_outline(coordinates, n_points).outline;
}

// ---------------------------------------------------------------------------
// Settings

EpplerConfig config_from_settings(const std::string& name, const Json& settings) {
    EpplerConfig cfg;
    cfg.reynolds = float_or(settings, "reynolds", 1000000.0);
    cfg.mach = float_or(settings, "mach", 0.0);
    cfg.ncrit = float_or(settings, "mu", 4.0);
    cfg.xtr_top = float_or(settings, "xtr_top", 1.0);
    cfg.xtr_bot = float_or(settings, "xtr_bot", 1.0);
    cfg.iter_limit = 1;
    cfg.start = float_or(settings, "alpha_start", -4.0);
    cfg.end = float_or(settings, "alpha_end", 14.0);
    cfg.step = float_or(settings, "alpha_step", 1.0);
    cfg.n_panel = int_or(settings, "n_panel", 81);
    cfg.airfoil_label = name;
    cfg.mu = int_or(settings, "mu", 4);
    cfg.want_cp = bool_or(settings, "want_cp", true);
    cfg.want_bl = bool_or(settings, "want_bl", true);
    // Forced transition positions apply only to the fixed-position modes;
    // with any other mode the run has no forced transition and says so.
    if (cfg.mu != 1 && cfg.mu != 2) {
        cfg.xtr_top = 1.0;
        cfg.xtr_bot = 1.0;
    }

    if (!(cfg.reynolds >= 1000.0)) throw InvalidValue("Reynolds数は1,000以上で指定してください");
    if (!std::isfinite(cfg.reynolds)) throw InvalidValue("Reynolds数は有限の値で指定してください");
    // A forced position outside the chord (or not a number) would silently
    // move transition to the nose, and a negative lower one would switch the
    // card to its trip-step mode.
    for (const double xtr : {cfg.xtr_top, cfg.xtr_bot}) {
        if (!(xtr >= 0.0 && xtr <= 1.0))
            throw InvalidValue("強制遷移位置 x/c は0以上1以下で指定してください");
    }
    if (!(cfg.mach >= 0.0 && cfg.mach < 1.0))
        throw InvalidValue("Mach数は0以上1未満で指定してください");
    if (!std::isfinite(cfg.start) || !std::isfinite(cfg.end) || !std::isfinite(cfg.step)) {
        throw InvalidValue("迎角範囲が空です");
    }
    theory_adapter::check_sweep_count(cfg.start, cfg.end, cfg.step, 1e-09);
    if (cfg.sweep_values().empty()) throw InvalidValue("迎角範囲が空です");
    return cfg;
}

// ---------------------------------------------------------------------------
// A run

EpplerRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
              const ProgressFn& progress, const CancelFn& is_cancelled) {
    const std::string engine = engine_file();
    if (!available()) throw FileNotFound("Epplerコードが見つかりません: " + engine);

    EpplerConfig cfg = config_from_settings(name, settings);
    const std::vector<double> sweep = cfg.sweep_values();
    const PreparedOutline prepared = prepare_outline(coordinates, cfg.n_panel);
    const Eigen::MatrixX2d& outline = prepared.outline;
    cfg.n_panel = static_cast<int>(outline.rows());

    const int total = static_cast<int>(sweep.size()) + 2;
    if (progress) progress(0, total, "Eppler翼型パネルを作成しています…");
    const std::vector<bool> misses = panel_misses(name, coordinates, outline, sweep);

    ep::Eppler engine_front(quiet_options(name));
    const Eigen::VectorXd ox = outline.col(0), oy = outline.col(1);
    engine_front.load_coordinates(ox, oy);
    // The moments about the quarter chord of the section's chord line: the
    // outline keeps the file's y, and the program's point (0.25, 0) lay 3
    // chords off a section listed 3 chords below y = 0 (NACA 2412 at 10
    // degrees Cm +0.687 for -0.072).
    ep::set_moment_reference(engine_front.st, prepared.quarter_chord.x(), prepared.quarter_chord.y());
    if (cfg.mach > 0.0) engine_front.set_mach(cfg.mach);
    const ep::PanelResult pan = engine_front.panel_method();
    // Transition x/c along the chord of the contour the method analyses,
    // from its foremost point to its rearmost. On a nose that the file gives
    // with few rows the smooth contour through them runs ahead of the row of
    // least x (goe777.dat: 0.0025 chord ahead at 41 points), and a layer
    // turning turbulent at that nose read x/c -0.0025 against the row.
    const double x_front = ox.minCoeff(), x_back = ox.maxCoeff();
    const auto x_over_chord = [&](double x) { return (x - x_front) / (x_back - x_front); };
    // The forced positions, given in the same x/c, as x of the contour.
    const auto x_on_contour = [&](double xc) { return x_front + xc * (x_back - x_front); };

    TheoryResult result;
    std::vector<std::string> log{
        kTitle,
        "翼型: " + name,
        "入力点数: " + std::to_string(coordinates.rows()) +
            " / Epplerパネル点数: " + std::to_string(cfg.n_panel),
        "Re=" + format_g(cfg.reynolds, 6) + cformat("  Mach=%.4f", cfg.mach) +
            "  MU=" + std::to_string(cfg.mu),
        cformat("alpha0(Eppler符号)=%.5f deg", pan.alpha0_deg),
        cformat("dCL/dalpha=%.6f /rad", pan.cae[1]),
    };
    // A closed section holds a continuum as long as its chord, whose
    // capacity is at least a quarter chord: its potential-flow lift slope is
    // at least the flat plate's 2 pi per radian. A panel solution below that
    // (a section too thin for the spacing of its points) cannot be trusted,
    // and neither can the speeds the boundary layer is marched on; two per
    // cent are left to the discretisation.
    constexpr const char* kSlopeNote = "(パネル解の揚力傾斜が平板の 2π/rad を下回っています。この値は信頼できません)";
    const bool panel_unreliable = !(pan.cae[1] >= 0.98 * 2.0 * std::numbers::pi);
    if (panel_unreliable) log.back() += std::string("  ") + kSlopeNote;
    // The spline through the rows can overshoot where the input bends
    // sharply (a thin plate carried on behind a thick section) and lay one
    // surface across the other: the panels then meet in a speed far beyond
    // any of the section (Cp -376 at the crossing), and the boundary layer
    // marched on it gives drags of several units with no failure of its own.
    constexpr const char* kCrossingNote = "(パネル点の輪郭が自己交差しています。この値は信頼できません)";
    // Ends that meet are one point, whatever side of it their rounding lies.
    const Eigen::Index outline_rows = outline.rows();
    const bool ends_meet = (outline.row(0) - outline.row(outline_rows - 1)).norm() <= 1e-10;
    const bool outline_crosses = ends_meet ? theory_adapter::crosses_itself(outline.topRows(outline_rows - 1), true)
                                           : theory_adapter::crosses_itself(outline, false);
    if (outline_crosses) log.push_back(kCrossingNote);

    // The velocity distribution with lift and moment of some angles and,
    // when asked, their boundary layers.
    struct Solution {
        ep::VelocityDistribution vd;
        std::optional<std::vector<ep::BoundaryLayerRecord>> bl;
    };
    const auto solve = [&](const ep::AngleList& angles) {
        auto s = std::make_shared<Solution>();
        s->vd = engine_front.analyze(angles, cfg.want_cp, true, false, true);
        if (cfg.want_bl) {
            ep::Eppler::BoundaryLayerOptions o;
            o.mu = cfg.mu;
            const double top = x_on_contour(cfg.xtr_top), bottom = x_on_contour(cfg.xtr_bot);
            o.x_transition = std::vector<double>{top, bottom, top, bottom};
            s->bl = engine_front.boundary_layer({cfg.reynolds}, o);
        }
        return std::shared_ptr<const Solution>(std::move(s));
    };

    int completed = 0;
    int withheld = 0;
    bool stop = false;
    for (size_t b0 = 0; b0 < sweep.size() && !stop; b0 += kBlock) {
        if (is_cancelled && is_cancelled()) {
            result.aborted = true;
            break;
        }
        const size_t b1 = std::min(sweep.size(), b0 + kBlock);
        ep::AngleList block;
        for (size_t i = b0; i < b1; ++i) block.emplace_back(sweep[i]);
        // The solution of each angle and its column there. A local speed
        // beyond the limit of the compressible pressure relation (a pressure
        // below vacuum) makes the whole block fail; the block is then solved
        // angle by angle, and only the angles that fail alone are left
        // without a result.
        std::vector<std::shared_ptr<const Solution>> solution(block.size());
        std::vector<Eigen::Index> column(block.size(), 0);
        const size_t report_before = engine_front.st.results.lines.size();
        try {
            const std::shared_ptr<const Solution> whole = solve(block);
            for (size_t i = 0; i < block.size(); ++i) {
                solution[i] = whole;
                column[i] = static_cast<Eigen::Index>(i);
            }
        } catch (const ep::DomainError&) {
            // Without a Mach number the pressure relation has no limit.
            if (!(cfg.mach > 0.0)) throw;
            // The lines of the attempt are written again by the angles.
            engine_front.st.results.lines.resize(report_before);
            for (size_t i = 0; i < block.size(); ++i) {
                try {
                    solution[i] = solve({block[i]});
                } catch (const ep::DomainError&) {
                    solution[i] = nullptr;
                }
            }
        }
        for (size_t i = 0; i < block.size(); ++i) {
            if (is_cancelled && is_cancelled()) {
                result.aborted = true;
                stop = true;
                break;
            }
            const double angle = sweep[b0 + i];
            if (!solution[i]) {
                // No result at this angle: the point keeps its angle only.
                TheoryPoint point(angle);
                point.converged = false;
                point.values.insert_or_assign("alpha", angle);
                for (const char* key : {"CL", "CD", "CDp", "CM", "Top_Xtr", "Bot_Xtr"})
                    point.values.insert_or_assign(key, std::nullopt);
                Json extra = Json::object();
                extra["mu"] = cfg.mu;
                point.extra = std::move(extra);
                log.push_back(cformat("alpha=%+7.3f", angle) +
                              "  (局所速度が高すぎて圧縮性の補正ができず、この迎角の結果はありません)");
                result.points.push_back(std::move(point));
                ++completed;
                if (progress)
                    progress(completed + 1, total, "Eppler解析 α=" + format_g(angle, 6) + "°");
                continue;
            }
            const ep::VelocityDistribution& vd = solution[i]->vd;
            const std::optional<std::vector<ep::BoundaryLayerRecord>>& bl = solution[i]->bl;
            const Eigen::Index col = column[i];
            const size_t k = static_cast<size_t>(col);
            const bool correction_failed =
                k < vd.mach_correction_failed.size() && vd.mach_correction_failed[k];
            const ep::ReynoldsResult* r = nullptr;
            if (bl && k < bl->size()) {
                const auto& re = (*bl)[k].re;
                double best = std::numeric_limits<double>::infinity();
                for (const auto& [key, value] : re) {
                    const double d = std::fabs(key - cfg.reynolds);
                    if (d < best) {
                        best = d;
                        r = &value;
                    }
                }
            }
            TheoryPoint point(angle);
            const double cl = r ? r->cl : vd.cl[col];
            const double cd = r ? r->cd : 0.0;
            const double cm = r ? r->cm : vd.cm[col];
            point.values.insert_or_assign("alpha", angle);
            point.values.insert_or_assign("CL", cl);
            point.values.insert_or_assign("CD", cd);
            point.values.insert_or_assign("CDp", std::nullopt);
            point.values.insert_or_assign("CM", cm);
            point.values.insert_or_assign(
                "Top_Xtr", r ? std::optional<double>(x_over_chord(r->x_trans_upper)) : std::nullopt);
            point.values.insert_or_assign(
                "Bot_Xtr", r ? std::optional<double>(x_over_chord(r->x_trans_lower)) : std::nullopt);
            // A number that is not finite is never a converged result, nor
            // one built on speeds the Mach correction could not correct.
            const bool misses_panels = !misses.empty() && misses[b0 + i];
            withheld += misses_panels ? 1 : 0;
            if ((r && !r->converged) || correction_failed || panel_unreliable || outline_crosses || misses_panels ||
                !std::isfinite(cl) || !std::isfinite(cd) || !std::isfinite(cm)) {
                point.converged = false;
            }

            Json extra = Json::object();
            extra["alpha_internal_deg"] = vd.alphas_internal[col];
            extra["alpha0_eppler_deg"] = vd.alpha0_deg;
            extra["thickness_percent"] = vd.thickness_percent;
            extra["mu"] = cfg.mu;
            extra["cd_upper"] = optional_number(r, r ? r->cd_upper : 0.0);
            extra["cd_lower"] = optional_number(r, r ? r->cd_lower : 0.0);
            extra["separation_upper"] = optional_number(r, r ? r->s_sep_upper : 0.0);
            extra["separation_lower"] = optional_number(r, r ? r->s_sep_lower : 0.0);
            extra["bubble_upper"] = r ? r->bubble_upper : false;
            extra["bubble_lower"] = r ? r->bubble_lower : false;
            extra["transition_arc_upper"] = optional_number(r, r ? r->s_trans_upper : 0.0);
            extra["transition_arc_lower"] = optional_number(r, r ? r->s_trans_lower : 0.0);
            point.extra = std::move(extra);

            if (cfg.want_cp) {
                Table cp(vd.x.size(), 3);
                cp.col(0) = vd.x;
                cp.col(1) = vd.y;
                cp.col(2) = vd.values.col(col);
                point.cp = std::move(cp);
            }
            std::string line = point_line(angle, cl, cd, cm);
            if (panel_unreliable) {
                line += std::string("  ") + kSlopeNote;
            } else if (outline_crosses) {
                line += std::string("  ") + kCrossingNote;
            } else if (misses_panels) {
                line += std::string("  ") + kPanelNote;
            } else if (correction_failed) {
                line += "  (局所速度が高すぎて圧縮性の補正ができない点があります。この値は信頼できません)";
            } else if (r && r->separated_at_transition) {
                line += "  (遷移直後に乱流境界層が剥離しました。この揚力は信頼できません)";
            } else if (r && r->separated_widely) {
                line += "  (乱流境界層が翼面の広い範囲で剥離しています。この抵抗と揚力は信頼できません)";
            } else if (!point.converged) {
                line += "  (境界層計算が収束していません)";
            }
            log.push_back(std::move(line));
            result.points.push_back(std::move(point));
            ++completed;
            if (progress)
                progress(completed + 1, total, "Eppler解析 α=" + format_g(angle, 6) + "°");
        }
    }

    if (withheld > 0) {
        log.push_back("パネル法の確認: " + std::to_string(withheld) +
                      " 個の迎角で C_L がパネル法の解と 2.5% 以上（|C_L| が 1 未満では 0.025 以上）異なるため、"
                      "未収束として扱います。");
    }
    log.push_back("\n" + engine_front.report());
    for (size_t k = 0; k < log.size(); ++k) {
        if (k > 0) result.log += '\n';
        result.log += log[k];
    }
    if (progress) progress(total, total, "Eppler解析結果を整理しています…");
    return EpplerRun{std::move(cfg), std::move(result), engine};
}

}  // namespace halvane::eppler_analysis
