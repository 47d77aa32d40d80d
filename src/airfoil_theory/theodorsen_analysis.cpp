#include "airfoil_theory/theodorsen_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "airfoil_theory/theodorsen_solver.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/data_location.h"

namespace halvane::theodorsen_analysis {

namespace th = halvane::theodorsen;

const char* const INVALID_MAPPING_NOTE =
    "この翼型では、翼型を円へ写す写像の一価条件 dε/dφ ≦ 1（論文 式22）が破れています（最大 "
    "{value:.2f}）。軸の取り方を変えても成立しませんでした。\n"
    "主な原因は二つあります。ひとつは座標ファイルの丸めによる細かなさざ波で、dψ/dφ・dε/dφ "
    "はスペクトル微分なので波数のぶんだけ増幅します。もうひとつは後縁がカスプ状（極端に薄い）で、"
    "輪郭が式(5) の線分を囲まなくなることです。\n"
    "一価条件が破れると写像が一対一でなくなり、圧力分布は発散し、零揚力角も当てになりません"
    "（他の非粘性コードと符号が合わない翼型があります）。理論の前提が崩れているため、"
    "この解析は結果を出さず未収束として扱います。\n"
    "同じ翼型は 今井コード・守屋コード・森口コード で解析できます。";

namespace {

constexpr double kPi = std::numbers::pi;
// The points of the circle the map takes: fewer than the smallest lose the
// shape of the section, more than the largest only cost memory and time.
constexpr int MIN_RESOLUTION = 64;
constexpr int MAX_RESOLUTION = 16384;
// The mapped section may lie off the contour by this share of the chord.
constexpr double MAX_SHAPE_MISS = 0.002;
const char* const SHAPE_MISS_NOTE =
    "写像した翼型が与えた輪郭を再現していません（厚みのない板翼などで、輪郭が式(5) の線分を囲みません）。"
    "この解析は結果を出さず未収束として扱います。";

const char* const ACROSS_THE_SEGMENT_NOTE =
    "輪郭が式(5) の線分を囲んでいません（後縁の手前で一方の面が後縁の高さを越えて反対側へ回り込んでいます）。"
    "写像は収束しても折り返した曲線へ収束するため、この解析は結果を出さず未収束として扱います。";

struct Attempt {
    th::WingSection section;
    std::vector<std::string> warnings;
};

double number_setting(const Json& settings, const char* key) {
    if (!settings.is_object() || !settings.contains(key))
        throw InvalidValue(std::string("設定 ") + key + " がありません");
    const Json& v = settings.at(key);
    if (!v.is_number()) throw InvalidValue(std::string("設定 ") + key + " が数値ではありません");
    const double value = v.get<double>();
    // An angle that is no finite number gives no point of the sweep.
    if (!std::isfinite(value)) throw InvalidValue(std::string("設定が有限の数値ではありません: ") + key);
    return value;
}

// A count of the settings map (a whole number within lo..hi), or its
// default when the key is missing; `refusal` when the value is out of reach.
int count_setting(const Json& settings, const char* key, int fallback, double lo, double hi, const char* refusal) {
    if (!settings.is_object() || !settings.contains(key)) return fallback;
    const Json& v = settings.at(key);
    if (!v.is_number()) throw InvalidValue(std::string("設定 ") + key + " が数値ではありません");
    const double value = std::trunc(v.get<double>());
    if (!(value >= lo && value <= hi)) throw InvalidValue(refusal);
    return static_cast<int>(value);
}

template <class T>
T setting_or(const Json& settings, const char* key, T fallback) {
    if (!settings.is_object() || !settings.contains(key)) return fallback;
    const Json& v = settings.at(key);
    if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) throw InvalidValue(std::string("設定 ") + key + " が文字列ではありません");
        return v.get<std::string>();
    } else {
        if (!v.is_number()) throw InvalidValue(std::string("設定 ") + key + " が数値ではありません");
        return v.get<T>();
    }
}

Attempt attempt(const Eigen::MatrixX2d& coordinates, const TheodorsenConfig& config,
                const std::string& axis, const std::string& branch, double tolerance,
                const CancelFn& is_cancelled) {
    std::vector<std::string> warnings;
    th::SolveOptions o;
    o.n = config.n_panel;
    o.axis = axis;
    o.branch = branch;
    // The segment ends on the trailing edge, where the Kutta condition of
    // the map (theta = pi) then sits.
    Eigen::Index te = 0;
    coordinates.col(0).maxCoeff(&te);
    o.y0 = coordinates(te, 1);
    o.max_iter = config.iter_limit;
    o.tol = tolerance;
    o.warn = [&warnings](const std::string& text) { warnings.push_back(text); };
    o.before_iteration = [&is_cancelled](int) {
        if (is_cancelled && is_cancelled()) throw CalculationCancelled();
    };
    const th::Samples x = coordinates.col(0).array();
    const th::Samples y = coordinates.col(1).array();
    th::WingSection section = th::solve_airfoil(x, y, o);
    return Attempt{std::move(section), std::move(warnings)};
}

// A map whose contour leaves the segment of eq. (5) in the flow converges
// all the same, onto a curve B folded back where it does; the walk along
// the contour ("continuous") is tried for it instead.
bool converged_map(const th::WingSection& s) { return s.mapping_valid() && s.convergence.converged(); }
bool usable(const th::WingSection& s) { return converged_map(s) && s.points_across_the_segment == 0; }

// Distance from a point to the segment a-b.
double segment_distance(const Eigen::Vector2d& p, const Eigen::Vector2d& a, const Eigen::Vector2d& b) {
    const Eigen::Vector2d d = b - a;
    const double l2 = d.squaredNorm();
    const double t = l2 > 0.0 ? std::clamp((p - a).dot(d) / l2, 0.0, 1.0) : 0.0;
    return (p - (a + t * d)).norm();
}

// Largest distance of the mapped section's points from the closed contour it
// was drawn through, as a fraction of the chord; NaN when a point is not
// finite. A map that converged onto another curve (a contour that does not
// enclose the segment of eq. (5), as a bent plate of no thickness) misses it.
double shape_miss(const th::Contour& mapped, const Eigen::MatrixX2d& loop) {
    Eigen::MatrixX2d points(mapped.x.size(), 2);
    points.col(0) = mapped.x.matrix();
    points.col(1) = mapped.y.matrix();
    const double chord = loop.col(0).maxCoeff() - loop.col(0).minCoeff();
    return largest_distance_from_loop(points, loop) / chord;
}

// The loop with points along its base: the straight closing segment from
// its last point to its first, where the two closed ends of a trailing edge
// lie apart in x (they are moved across x only). The base lies along the
// segment of eq. (5), on the circle |z'| = a in the plane of the map, and
// the spline of psi(theta) knew it only by its two ends: on FX 66-17AII-182
// (a base of 3.6e-4 of the chord, 0.038 rad of theta) it rang below the
// circle between them and the lift came out 0.4 % under the panel
// solutions of the same contour. The base gets points spaced as a cosine
// whose end intervals match the contour's own intervals next to it; a base
// no longer than those gets none.
Eigen::MatrixX2d with_sampled_base(const Eigen::MatrixX2d& loop) {
    const Eigen::Index n = loop.rows();
    if (n < 3) return loop;
    const Eigen::RowVector2d first = loop.row(0), last = loop.row(n - 1);
    const double base = (first - last).norm();
    const double spacing = std::min((loop.row(1) - first).norm(), (last - loop.row(n - 2)).norm());
    if (!(spacing > 0.0) || !(base > 2.0 * spacing)) return loop;
    const int intervals = static_cast<int>(std::ceil(0.5 * kPi * std::sqrt(base / spacing)));
    if (intervals < 2) return loop;
    Eigen::MatrixX2d out(n + intervals - 1, 2);
    out.topRows(n) = loop;
    for (int k = 1; k < intervals; ++k) {
        const double share = 0.5 * (1.0 - std::cos(kPi * k / intervals));
        out.row(n + k - 1) = last + share * (first - last);
    }
    return out;
}

}  // namespace

double largest_distance_from_loop(const Eigen::MatrixX2d& points, const Eigen::MatrixX2d& loop) {
    const Eigen::Index n = loop.rows();
    const auto distance = [&](const Eigen::Vector2d& p, Eigen::Index i) {
        return segment_distance(p, loop.row(i).transpose(), loop.row((i + 1) % n).transpose());
    };
    // The segments are tried outwards from the one nearest the last point
    // (consecutive points lie along the loop); a point that comes within
    // the largest distance so far cannot change it, so its search stops
    // there. Only points farther than every earlier one try every segment.
    double worst = 0.0;
    Eigen::Index hint = 0;
    for (Eigen::Index j = 0; j < points.rows(); ++j) {
        const Eigen::Vector2d p = points.row(j).transpose();
        if (!p.allFinite()) return std::numeric_limits<double>::quiet_NaN();
        double nearest = std::numeric_limits<double>::infinity();
        Eigen::Index best = hint;
        for (Eigen::Index k = 0; k < n; ++k) {
            const Eigen::Index step = (k + 1) / 2, i = ((k % 2 ? hint + step : hint - step) % n + n) % n;
            const double d = distance(p, i);
            if (d < nearest) {
                nearest = d;
                best = i;
            }
            if (nearest <= worst) break;
        }
        hint = best;
        worst = std::max(worst, nearest);
    }
    return worst;
}

std::filesystem::path base_dir() { return executable_folder(); }

std::filesystem::path engine_dir() { return base_dir(); }

std::string engine_file() { return (engine_dir() / "theodorsen").string(); }

std::string invalid_mapping_note(double max_deps_dphi) {
    std::string text = INVALID_MAPPING_NOTE;
    const std::string placeholder = "{value:.2f}";
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), format_fixed(max_deps_dphi, 2));
    return text;
}

std::string TheodorsenEngine::engine_file() const { return theodorsen_analysis::engine_file(); }

bool TheodorsenEngine::available() const { return true; }

TheoryRun TheodorsenEngine::run_airfoil(const std::string& name,
                                        const Eigen::MatrixX2d& coordinates, const Json& settings,
                                        const ProgressFn& progress,
                                        const CancelFn& is_cancelled) const {
    const std::string engine = engine_file();
    if (!available()) throw FileNotFound("Theodorsenコードが見つかりません: " + engine);

    TheodorsenConfig config;
    config.start = number_setting(settings, "alpha_start");
    config.end = number_setting(settings, "alpha_end");
    config.step = number_setting(settings, "alpha_step");
    theory_adapter::check_sweep_count(config.start, config.end, config.step);
    // A grid of a few points drops the camber from the map yet converges.
    config.n_panel = count_setting(settings, "resolution", 512, MIN_RESOLUTION, MAX_RESOLUTION,
                                   "写像格子は 64 以上 16384 以下にしてください");
    config.iter_limit = count_setting(settings, "max_iter", 60, 0, 100000,
                                      "最大写像反復回数は 0 以上 100000 以下にしてください");
    config.axis = setting_or<std::string>(settings, "axis", "report");
    config.airfoil_label = name;

    std::vector<std::string> notes;
    const double tolerance = setting_or<double>(settings, "tolerance", 1e-10);

    // Rows with a non-finite value carry no shape; an open trailing edge is
    // closed as the other theories close it (the map needs one tail point).
    Eigen::MatrixX2d loop(coordinates.rows(), 2);
    Eigen::Index rows = 0;
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i)
        if (coordinates.row(i).allFinite()) loop.row(rows++) = coordinates.row(i);
    loop.conservativeResize(rows, 2);
    if (rows < 5) throw InvalidValue("翼型座標が不足しています");
    // A loop listed from a point along a surface starts at its trailing edge,
    // so that an open edge is closed between its own two corners.
    loop = theory_adapter::trailing_edge_first(loop);
    const double gap = theory_adapter::close_loop_trailing_edge(loop);
    const double chord = loop.col(0).maxCoeff() - loop.col(0).minCoeff();
    // Gaps of rounding size are closed without a note.
    if (std::fabs(gap) > 1e-9 * chord) notes.push_back(theory_adapter::trailing_edge_note(gap / chord));
    // The map is drawn through the contour's points by a spline of
    // psi(theta); the few points of a coarse file at its trailing edge would
    // round the edge off. The map takes the contour resampled densely
    // instead (chord 1), by one cubic over the points' chord length through
    // every point with a continuous curvature, its ends parabolic as XFOIL
    // splines a contour. A cubic of x on each surface cannot turn vertical
    // and flattens each surface where its ordinate turns: on a file with a
    // few points round the nose the surfaces met there at a corner (54° on
    // N-22's 33 points), and sections of 30 to 60 points missed XFOIL's lift
    // on the same points by up to 6 % or gave no map. Natural ends would
    // straighten the last interval of a sparse trailing edge instead.
    //
    // The segment of eq. (5) lies along the x axis through the trailing
    // edge: a section whose chord is tilted against the axis leaves it
    // outside the nose (NACA 2412 tilted 0.5 to 5 degrees gave no map). The
    // contour is mapped turned about its leading edge onto its chord line,
    // the stream turned with it; the pressure rows are turned back.
    Eigen::Vector2d nose = Eigen::Vector2d::Zero();
    double tilt = 0.0;
    {
        const auto [upper, lower] = theory_adapter::normalised_surfaces(loop, {5, "翼型座標が不足しています"});
        loop = theory_adapter::mapping_contour(upper, lower);
        nose = 0.5 * (upper.row(0) + lower.row(0)).transpose();
        const Eigen::Vector2d tail = 0.5 * (upper.row(upper.rows() - 1) + lower.row(lower.rows() - 1)).transpose();
        tilt = std::atan2(tail.y() - nose.y(), tail.x() - nose.x());
    }
    const auto turned = [&nose](const Eigen::MatrixX2d& rows, double angle) {
        const double c = std::cos(angle), s = std::sin(angle);
        Eigen::MatrixX2d out(rows.rows(), 2);
        for (Eigen::Index i = 0; i < rows.rows(); ++i) {
            const double dx = rows(i, 0) - nose.x(), dy = rows(i, 1) - nose.y();
            out(i, 0) = nose.x() + c * dx - s * dy;
            out(i, 1) = nose.y() + s * dx + c * dy;
        }
        return out;
    };
    if (tilt != 0.0) loop = turned(loop, -tilt);
    loop = with_sampled_base(loop);

    // The roots of eq. (5) are first taken outside |z'| = a, with the axis
    // asked for and then the other one. A thin or cusped trailing edge whose
    // mean line leaves the segment of eq. (5) is then mapped by following
    // the contour through the segment's end at the trailing edge, with the
    // other end inside the nose ("report"): on the nose itself, as "chord"
    // puts it, that end would make a corner of the mapped curve.
    const std::string other = config.axis == "report" ? "chord" : "report";
    const std::pair<std::string, std::string> retries[] = {{other, "outer"}, {"report", "continuous"}};
    // The cancel test is asked before each iteration of every map; a run
    // cancelled there has no points and no log.
    std::optional<Attempt> chosen;
    try {
        chosen.emplace(attempt(loop, config, config.axis, "outer", tolerance, is_cancelled));
        for (const auto& [axis, branch] : retries) {
            if (usable(chosen->section)) break;
            std::optional<Attempt> next;
            try {
                next.emplace(attempt(loop, config, axis, branch, tolerance, is_cancelled));
            } catch (const CalculationCancelled&) {
                throw;
            } catch (const std::exception&) {
                // A failed retry counts as no section; the first one stays.
            }
            if (!next) continue;
            if (!usable(next->section)) {
                // Nothing shown either way: the log tells of a map that
                // converged (one whose contour leaves the segment) rather
                // than of one that did not.
                if (converged_map(next->section) && !converged_map(chosen->section)) chosen = std::move(*next);
                continue;
            }
            chosen = std::move(*next);
            if (axis != config.axis) notes.push_back("軸の取り方を " + axis + " に変えて写像が成立しました");
            if (branch != "outer")
                notes.push_back("後縁を式(5) の線分の端として輪郭に沿って写像しました（薄い後縁・カスプ後縁）");
            config.axis = axis;
        }
    } catch (const CalculationCancelled&) {
        TheoryRun run;
        run.settings = run_settings_of(config);
        run.result.aborted = true;
        run.engine_file = engine;
        run.config = std::move(config);
        return run;
    }
    const Attempt& used = *chosen;
    notes.insert(notes.end(), used.warnings.begin(), used.warnings.end());

    const th::WingSection& section = used.section;
    const th::Contour contour = section.surface();
    const double miss = shape_miss(contour, loop);
    const bool reproduced = miss <= MAX_SHAPE_MISS;
    const bool valid = usable(section) && reproduced;
    if (!section.mapping_valid()) {
        notes.insert(notes.begin(), invalid_mapping_note(section.max_deps_dphi()));
    } else if (!section.convergence.converged()) {
        notes.insert(notes.begin(), section.convergence.message());
    } else if (!reproduced) {
        notes.insert(notes.begin(), SHAPE_MISS_NOTE);
    } else if (section.points_across_the_segment > 0) {
        notes.insert(notes.begin(), ACROSS_THE_SEGMENT_NOTE);
    }

    bool want_cp = true;
    if (settings.is_object() && settings.contains("want_cp")) want_cp = json_truthy(settings.at("want_cp"));
    want_cp = want_cp && valid;

    const std::vector<double> angles = config.sweep_values();
    TheoryResult result;
    const int total = static_cast<int>(angles.size());
    for (int i = 0; i < total; ++i) {
        if (is_cancelled && is_cancelled()) {
            result.aborted = true;
            break;
        }
        const double angle = angles[static_cast<size_t>(i)];
        if (progress) progress(i, total, "α=" + format_g(angle, 6) + "° を理論解析中…");
        // The angle from the x axis of the file, from the chord line in the
        // frame of the map.
        const double a = angle * (kPi / 180.0) - tilt;
        TheoryPoint point(angle);
        if (!valid) {
            point.converged = false;
            point.values.insert_or_assign("alpha", angle);
            result.points.push_back(std::move(point));
            continue;
        }
        if (want_cp) {
            const th::Samples cp = section.pressure_coefficient(a);
            Table table(contour.x.size(), 3);
            table.col(0) = contour.x.matrix();
            table.col(1) = contour.y.matrix();
            if (tilt != 0.0) table.leftCols(2) = turned(table.leftCols(2), tilt);
            table.col(2) = cp.matrix();
            point.cp = std::move(table);
        }
        point.values.insert_or_assign("alpha", angle);
        point.values.insert_or_assign("CL", section.cl(a));
        point.values.insert_or_assign("CD", 0.0);
        point.values.insert_or_assign("CDp", 0.0);
        // About the quarter chord on the chord line, which runs along x
        // through the leading edge in the frame of the map; the file's y of
        // the section (3 chords below y = 0: NACA 2412 at 10 degrees +0.689
        // for -0.070) no longer moves the point off it.
        point.values.insert_or_assign("CM", section.cm(a, std::nullopt, nose.y()));
        point.values.insert_or_assign("Top_Xtr", std::nullopt);
        point.values.insert_or_assign("Bot_Xtr", std::nullopt);
        result.points.push_back(std::move(point));
    }
    if (progress) progress(total, total, "Theodorsen解析結果を整理しています…");

    result.log = section.summary() + "\n\n前提: 非粘性・非圧縮のポテンシャル流。CD=0、Reynolds数は非適用。";
    if (!notes.empty()) {
        result.log += "\n\n警告:\n";
        for (size_t k = 0; k < notes.size(); ++k) result.log += (k ? "\n" : "") + notes[k];
    }

    TheoryRun run;
    run.settings = run_settings_of(config);
    run.result = std::move(result);
    run.engine_file = engine;
    run.config = std::move(config);
    return run;
}

}  // namespace halvane::theodorsen_analysis
