#include "airfoil_theory/sato_design.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "airfoil_theory/theory_adapter.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"

namespace halvane::sato_design {

namespace {

constexpr double kPi = std::numbers::pi;

constexpr Equations kEquationsJp{"3-2", "4-1", "3-4,3-5,3-6", "4-10", "4-2", "4-9,4-10",
                                 "7-1", "7-2", "7-3",         "7-4",  "§5 手順1〜6"};
constexpr Equations kEquationsEng{"2-19", "3-1", "2-21,2-22,2-23", "3-8", "3-2", "3-6,3-7",
                                  "6-4",  "6-4", "6-1",            "4-1", "§4 の手順"};

bool is_jp(std::string_view version) {
    if (version == "jp") return true;
    if (version == "eng") return false;
    throw InvalidValue("佐藤コードの版は 'jp' か 'eng' です: '" + std::string(version) + "'");
}

// A line as a quoted literal: single quotes, or double quotes when the line
// holds a single quote and no double quote; backslashes, the quote and
// control characters escaped.
std::string quoted_line(const std::string& line) {
    const bool use_double = line.find('\'') != std::string::npos && line.find('"') == std::string::npos;
    const char q = use_double ? '"' : '\'';
    std::string out(1, q);
    for (unsigned char ch : line) {
        if (ch == '\\' || ch == static_cast<unsigned char>(q)) {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch < 0x20 || ch == 0x7f) {
            out += cformat("\\x%02x", ch);
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + q;
}

// A tau/pi below this is reported as negative (the surfaces cross at the
// trailing edge) rather than taken for rounding around 0.
constexpr double kNegativeTauOverPi = -0.01;

// The trailing-edge speed factor |2 sin(theta/2)|^(tau/pi) of a tau/pi
// that rounding made slightly negative would be infinite: use 0.
double speed_exponent(double tau_over_pi) { return std::max(tau_over_pi, 0.0); }

std::string sci(double v) { return format_real(v, 3, 'e'); }

// Whether tau/pi = 1 + P(log g cos theta)/pi lies below 1, that is whether
// the contour has a trailing edge. The sum carries rounding of the size of
// its terms, P(|log g|)/pi, so a tau/pi within that of 1 counts as 1: a
// constant g (a circle) is refused at every level, not only where rounding
// happens to leave it at or above 1.
bool has_trailing_edge(double tau_over_pi, const Array& log_g, double h) {
    const double scale = 1.0 + satou::periodic_simpson_integral(log_g.abs(), h) / kPi;
    return tau_over_pi < 1.0 - 1e-12 * scale;
}

// The trailing edge as a blind point whenever the target speed vanishes
// there. q_alpha vanishes at the trailing edge through |2 sin(theta/2)|^(tau/pi)
// whatever g is, and a target of zero there asks for exactly that: a finite
// trailing-edge angle. Left to the tau/pi test alone, a tau/pi at or below
// 1e-9 (a start of 0, or a pass that overshoots) makes the point count: the
// correction then drives g there to its floor, whose logarithm pulls tau/pi
// through its closure integral down to the test's threshold and holds it there.
// An 18 degree wedge then came out as a cusp (tau/pi 0, the contour off by
// 0.2 % of the chord at N = 60), and thinner wedges did not converge at all.
// A tau/pi well below 0 is no such case: its speed is infinite at the trailing
// edge, so a zero target there counts and the run is told it missed.
void blind_silent_trailing_edge(std::vector<bool>& bad, const satou::GridFactors& f, const Array& q_target,
                                double scale, double tau_over_pi) {
    if (!(tau_over_pi >= kNegativeTauOverPi)) return;
    for (Eigen::Index j = 0; j < q_target.size(); ++j) {
        if (f.trailing[j] < 1e-06 && std::abs(q_target[j]) < 1e-06 * scale) bad[static_cast<std::size_t>(j)] = true;
    }
}

// The part of the designed speed that no correction of g can change. The
// closure takes the mean and the sin(theta) harmonic of ln g into A and
// B sin(theta), so q_alpha = |2 cos(theta/2 - alpha)| |2 sin(theta/2)|^(tau/pi)
// e^(A + B sin theta) g keeps a factor level (1 + tilt sin theta) against the
// target, whatever g does: what the fill of g at the blind points leaves.
// Fitted by least squares, q ~ q_t (level + tilt sin theta), over the points
// that are not blind; NaN when the target gives no fit there.
struct SpeedFactor {
    double level = std::numeric_limits<double>::quiet_NaN();
    double tilt = std::numeric_limits<double>::quiet_NaN();
    double at(double sin_theta) const { return level + tilt * sin_theta; }
    // Its largest distance from 1 over the circle.
    double departure() const { return std::abs(level - 1.0) + std::abs(tilt); }
};

SpeedFactor speed_factor(const Array& q_now, const Array& q_target, const Array& sin_theta,
                         const std::vector<bool>& bad) {
    double s00 = 0.0, s01 = 0.0, s11 = 0.0, r0 = 0.0, r1 = 0.0;
    for (Eigen::Index j = 0; j < q_target.size(); ++j) {
        if (bad[static_cast<std::size_t>(j)]) continue;
        const double t = q_target[j], s = sin_theta[j];
        s00 += t * t;
        s01 += t * t * s;
        s11 += t * t * s * s;
        r0 += q_now[j] * t;
        r1 += q_now[j] * t * s;
    }
    const double det = s00 * s11 - s01 * s01;
    SpeedFactor f;
    if (!(det > 1e-12 * s00 * s11)) return f;
    f.level = (r0 * s11 - r1 * s01) / det;
    f.tilt = (r1 * s00 - r0 * s01) / det;
    return f;
}

template <class Aero>
VelocityDesign velocity_design(Aero& aero, const Array& q_target, const AngleOfAttack& alpha,
                               const VelocityDesignOptions& o) {
    const Array& theta = aero.theta_full();
    const Eigen::Index n2 = theta.size();
    if (q_target.size() != n2) {
        throw InvalidValue("目標流速の値の数が格子点数 2N=" + std::to_string(n2) + " と一致しません。");
    }
    alpha.check_length(n2, "design_from_velocity");
    // An infinite target would scale every residual to nothing.
    if (!q_target.allFinite()) throw InvalidValue("目標流速に有限でない値があります");
    const long long limit = std::isfinite(o.max_iter) ? static_cast<long long>(std::clamp(o.max_iter, -1e9, 1e9)) : 1;
    const long long passes = std::max<long long>(1, limit);

    const satou::GridFactors grid(theta, alpha);
    const double scale = std::max(q_target.abs().maxCoeff(), 1e-12);
    std::vector<bool> bad = blind_points(grid, o.tau_init);
    blind_silent_trailing_edge(bad, grid, q_target, scale, o.tau_init);
    Array denominator(n2);
    for (Eigen::Index j = 0; j < n2; ++j) {
        denominator[j] = std::abs(2.0 * std::cos(theta[j] / 2.0 - alpha.at(j))) *
                         std::pow(std::abs(2.0 * std::sin(theta[j] / 2.0)), o.tau_init);
    }
    Array g = satou::safe_divide_and_fill(q_target, denominator, theta).max(1e-12);
    g = smooth_blind(g, theta, bad);
    double error = std::numeric_limits<double>::infinity();
    SpeedFactor factor;
    satou::Closure c;
    ConvergenceRecord record(SolverControl{static_cast<int>(std::min<long long>(passes, 1000000000)), o.tol});
    for (long long it = 0; it < passes; ++it) {
        c = satou::closure_coefficients(grid, g.log(), aero.h());
        const Array q_now = satou::q_alpha(grid, speed_exponent(c.tau_over_pi), c.A, c.B, g);
        bad = blind_points(grid, c.tau_over_pi);
        blind_silent_trailing_edge(bad, grid, q_target, scale, c.tau_over_pi);
        // The residual the iteration is judged by is the speed error with
        // the factor it cannot change divided out; that factor is judged on
        // its own below. A factor far from 1 is no leftover of the blind
        // points, and the plain error judges such a pass.
        factor = speed_factor(q_now, q_target, grid.sin, bad);
        const bool fitted = std::isfinite(factor.departure()) && factor.departure() < 0.5;
        double worst = 0.0;
        for (Eigen::Index j = 0; j < n2; ++j) {
            if (bad[static_cast<std::size_t>(j)]) continue;
            const double r = std::abs(q_now[j] / (fitted ? factor.at(grid.sin[j]) : 1.0) - q_target[j]);
            worst = std::isnan(r) ? r : std::max(worst, r);
            if (std::isnan(r)) break;
        }
        error = worst / scale;
        if (o.progress && it % 10 == 0) {
            o.progress(static_cast<int>(it), static_cast<int>(limit),
                       "逆設計 反復 " + std::to_string(it) + ": 残差 " + sci(error));
        }
        if (record.add(error) || std::isnan(error)) break;
        Array ratio = Array::Ones(n2);
        for (Eigen::Index j = 0; j < n2; ++j) {
            if (!bad[static_cast<std::size_t>(j)] && q_now[j] > 1e-12) ratio[j] = q_target[j] / q_now[j];
        }
        ratio = ratio.max(0.001).min(1000.0);
        g = (g * ratio.pow(o.relax)).max(1e-12);
        g = smooth_blind(g, theta, bad);
    }
    // Speeds of the right shape but far from the target by that factor: the
    // closure failed to meet the target, and no further pass would change that.
    if (record.converged() && !(factor.departure() <= SPEED_LEVEL_LIMIT)) {
        record.mark_not_converged("設計速度が目標の " + format_fixed(factor.level, 6) + " 倍（sinθ に比例する分 " +
                                  sci(factor.tilt) + "）で、反復で変わらないこの倍率のずれが " +
                                  sci(SPEED_LEVEL_LIMIT) + " を超えています");
    }
    // The last correction changed g: its own constants close its contour.
    if (!record.converged()) c = satou::closure_coefficients(grid, g.log(), aero.h());
    const auto refuse = [&](const std::string& why) {
        return InvalidValue("逆設計の結果を採用できません（" + why + "、tau/pi=" + format_fixed(c.tau_over_pi, 4) +
                            "、残差 " + sci(error) + "）。目標流速分布を見直してください。");
    };
    if (!std::isfinite(c.A) || !std::isfinite(c.B) || !std::isfinite(c.tau_over_pi) || !std::isfinite(c.m)) {
        throw refuse("係数が有限でない");
    }
    if (!has_trailing_edge(c.tau_over_pi, g.log(), aero.h())) throw refuse("後縁角 tau/pi が 1 以上");
    try {
        aero.finalize(g, c.A, c.B, c.tau_over_pi, c.m);
    } catch (const InvalidValue&) {
        throw refuse("輪郭が有限でない");
    }
    return {record, factor.level, factor.tilt};
}

// A contour that is no aerofoil: a point that is no number, or surfaces that
// cross into a loop (a target speed the iteration came nowhere near). The
// contour holds 2N + 1 points at unit chord, its last the trailing edge
// again. Sampling alone lets the polygon cross where the curve does not:
// near a cusped trailing edge and, on coarse grids, at the nose, where the
// surfaces integrated on their own meet with a gap. Those crossings cut off
// loops of a few thousandths of the squared chord at most (N = 8), so a
// crossing counts only when both loops it makes hold at least 1 % of it.
void refuse_no_aerofoil(const SeligContour& contour) {
    if (!contour.X.allFinite() || !contour.Y.allFinite()) {
        throw InvalidValue("設計された輪郭に数でない値があります");
    }
    constexpr double kLoopArea = 0.01;
    const Eigen::Index points = std::min(contour.X.size(), contour.Y.size()) - 1;
    if (points < 4) return;
    const Array& X = contour.X;
    const Array& Y = contour.Y;
    // The area of the loop from the crossing (px, py) over the points
    // from .. to (cyclic) back to the crossing.
    const auto loop_area = [&](double px, double py, Eigen::Index from, Eigen::Index to) {
        double twice = 0.0, ax = px, ay = py;
        for (Eigen::Index k = from;; k = (k + 1) % points) {
            twice += ax * Y[k] - X[k] * ay;
            ax = X[k];
            ay = Y[k];
            if (k == to) break;
        }
        twice += ax * py - px * ay;
        return 0.5 * std::abs(twice);
    };
    Eigen::MatrixX2d loop(points, 2);
    loop.col(0) = X.head(points).matrix();
    loop.col(1) = Y.head(points).matrix();
    theory_adapter::for_each_crossing(loop, true, [&](Eigen::Index i, Eigen::Index j) {
        const Eigen::Index i1 = (i + 1) % points, j1 = (j + 1) % points;
        const double dx1 = X[i1] - X[i], dy1 = Y[i1] - Y[i];
        const double dx2 = X[j1] - X[j], dy2 = Y[j1] - Y[j];
        const double t = ((X[j] - X[i]) * dy2 - (Y[j] - Y[i]) * dx2) / (dx1 * dy2 - dy1 * dx2);
        const double px = X[i] + t * dx1, py = Y[i] + t * dy1;
        if (std::min(loop_area(px, py, i1, j), loop_area(px, py, j1, i)) >= kLoopArea) {
            throw InvalidValue("設計された輪郭が自己交差するため翼型になりません。目標の分布や設定を見直してください。");
        }
        return true;
    });
}

// Everything of a run that needs the engine's own class.
template <class Aero, class Joukowski>
SatoDesignResult run_with(const SatoDesignSettings& s, const Progress& progress, const char* version) {
    const Equations& eq = equations(version);
    const auto report = [&](int step, const std::string& text) {
        if (progress) progress(step, 3, text);
    };
    if (std::isnan(s.n_grid)) throw InvalidValue("n_grid が数値ではありません。");
    const double n_grid = std::clamp(std::trunc(s.n_grid), double(SATO_GRID_MIN), double(SATO_GRID_MAX));
    if (n_grid != std::trunc(s.n_grid))
        log_message(LogLevel::warning, "sato",
                    "grid size " + format_g(s.n_grid, 6) + " held to " + format_g(n_grid, 6) + " (accepted " +
                        std::to_string(SATO_GRID_MIN) + ".." + std::to_string(SATO_GRID_MAX) + ")");
    Aero aero(n_grid);
    const Array theta = aero.theta_full();

    SatoDesignResult r;
    std::optional<Array> target;
    std::optional<AngleOfAttack> design_alpha;
    report(0, std::string(label(version)) + ": g(θ) を用意しています…");
    if (s.source == "joukowski") {
        const double beta = radians(s.beta_deg);
        const Joukowski reference(s.c, beta);
        aero.solve(reference.g_theta(theta));
        r.notes.push_back("Joukowski翼 c=" + format_fixed(s.c, 4) + ", β=" + format_fixed(degrees(beta), 3) +
                          "° の g(θ)（式" + eq.joukowski + "）を使用");
    } else if (s.source == "table") {
        Array g;
        std::string note;
        if (!strip(s.g_text).empty()) {
            const Pairs pairs = parse_pairs(s.g_text);
            // A zero or negative entry is refused even where no grid angle
            // meets it.
            for (double v : pairs.values) {
                if (!(v > 0.0)) throw InvalidValue("g(θ) は正の値である必要があります");
            }
            g = to_theta_grid(pairs.angles, pairs.values, theta);
            note = "g(θ) の表 " + std::to_string(pairs.angles.size()) + " 点を補間して使用";
        } else {
            g = table1_g(theta);
            note = "論文 表1 の g(θ)（120点, Δθ=3°）を使用";
        }
        r.notes.push_back(note);
        if ((g <= 0.0).any()) throw InvalidValue("g(θ) は正の値である必要があります");
        aero.solve(g);
    } else {
        const Pairs pairs = parse_pairs(s.q_text);
        Array q = to_theta_grid(pairs.angles, pairs.values, theta);
        if (s.input_is_cp) {
            if ((q > 1.0).any()) throw InvalidValue("C_p は 1 以下である必要があります（q=√(1-C_p)）");
            q = (1.0 - q).max(0.0).sqrt();
            r.notes.push_back(std::string("入力を圧力分布 C_p とみなし、式") + eq.cp + "で q=√(1-C_p) に変換");
        }
        if ((q < 0.0).any()) throw InvalidValue("目標流速 q は 0 以上である必要があります");
        // A design angle that is no number would leave the iteration nothing
        // to meet, and its contour would still come out.
        if (!std::isfinite(s.alpha_deg)) throw InvalidValue("有限の数値ではありません: alpha_deg");
        if (s.alpha_lower_deg && !std::isfinite(*s.alpha_lower_deg))
            throw InvalidValue("有限の数値ではありません: alpha_lower_deg");
        std::string angle_text;
        if (s.alpha_lower_deg) {
            Array a(theta.size());
            for (Eigen::Index j = 0; j < theta.size(); ++j) {
                a[j] = theta[j] >= 0.0 ? radians(s.alpha_deg) : radians(*s.alpha_lower_deg);
            }
            design_alpha = AngleOfAttack(a);
            angle_text = "設計迎角 α=上面 " + format_fixed(s.alpha_deg, 2) + "° / 下面 " +
                         format_fixed(*s.alpha_lower_deg, 2) + "°";
        } else {
            design_alpha = AngleOfAttack(radians(s.alpha_deg));
            angle_text = "設計迎角 α=" + format_fixed(s.alpha_deg, 2) + "°";
        }
        VelocityDesignOptions o;
        o.tau_init = s.tau_init;
        o.max_iter = s.max_iter;
        o.tol = s.tol;
        o.relax = s.relax;
        o.progress = progress;
        const VelocityDesign design = design_from_velocity(aero, q, *design_alpha, o);
        const ConvergenceRecord& record = design.convergence;
        r.notes.push_back("目標流速分布 " + std::to_string(pairs.angles.size()) + " 点、" + angle_text +
                          "（無揚力軸から）で" + eq.procedure + "を反復。式" + eq.correction + "で g を修正、残差 " +
                          sci(record.last_residual()));
        r.notes.push_back("設計速度は目標の " + format_fixed(design.speed_level, 6) + " 倍（sinθ に比例する分 " +
                          sci(design.speed_tilt) + "）。この倍率は g の修正で変わらないため、残差はこれを除いて測定");
        if (!record.converged()) r.notes.push_back(record.message());
        r.convergence = record;
        r.speed_level = design.speed_level;
        target = q;
    }
    const satou::SatouSolution& sol = aero.solution();
    if (!has_trailing_edge(sol.tau_over_pi, sol.g.log(), aero.h())) {
        // A computed angle: four decimals, as the note on a negative one shows it (the closure of
        // a constant g gave 0.9999999999999967 in full).
        throw InvalidValue("g(θ) から閉じた翼型が得られません（tau/pi=" + format_fixed(sol.tau_over_pi, 4) + "）。");
    }
    if (sol.tau_over_pi < kNegativeTauOverPi) {
        r.notes.push_back("tau/pi=" + format_fixed(sol.tau_over_pi, 4) +
                          " が負のため、後縁の速度係数では tau/pi=0 として扱いました");
    }

    report(1, "翼型座標を積分しています…");
    const SeligContour contour = selig_contour(sol, aero.theta_half(), trailing_edge(version));
    refuse_no_aerofoil(contour);
    // A design cut short ends apart at the nose as well; its notes say why.
    if (contour.nose_gap > NOSE_GAP_NOTE && (!r.convergence || r.convergence->converged()))
        r.notes.push_back("格子が粗く、上面と下面の積分が前縁で翼弦の " + format_fixed(100.0 * contour.nose_gap, 2) +
                          "% 離れて終わりました（前縁は両端の中点）。N を大きくしてください。");
    Eigen::Index peak = argmax(sol.g.matrix());
    double p = theta[peak];
    if (p < 0.0) p += 2.0 * kPi;
    const double theta_star_deg = floor_mod(degrees(p), 360.0);
    const double alpha_i = radians((theta_star_deg - 180.0) / 2.0);

    report(2, "CL–α と Cp 分布を計算しています…");
    const double chord = contour.chord;
    const double cm0 = aero.Cm0(chord);
    const double a0 = s.alpha_start;
    const double a1 = s.alpha_end;
    const double step = s.alpha_step == 0.0 ? 1.0 : std::abs(s.alpha_step);
    const double span = std::abs(a1 - a0) / step + 1e-08;
    if (!std::isfinite(span) || span > 1e6) throw InvalidValue("CL–α 表の角度範囲または刻みが不正です。");
    const long long count = static_cast<long long>(span);
    const double d = a1 >= a0 ? step : -step;
    for (long long k = 0; k <= count; ++k) {
        const double a = a0 + k * d;
        const double at = radians(a + contour.alpha0_deg);
        r.polar.push_back(PolarEntry{a, aero.CL(at, chord), Aero::CL_approx(at), cm0});
    }

    r.design_alpha_deg = target ? s.alpha_deg : degrees(alpha_i);
    const AngleOfAttack alpha = design_alpha ? *design_alpha : AngleOfAttack(radians(r.design_alpha_deg));
    r.q_design = satou::q_alpha(theta, alpha, speed_exponent(sol.tau_over_pi), sol.A, sol.B, sol.g);
    r.cp_design = satou::pressure_coefficient(r.q_design);
    r.q_contour = on_contour(theta, r.q_design, contour.theta_contour);
    r.cp_contour = satou::pressure_coefficient(r.q_contour);
    if (target) {
        r.q_target_contour = on_contour(theta, *target, contour.theta_contour);
        r.cp_target_contour = satou::pressure_coefficient(*r.q_target_contour);
    }

    r.version = version;
    r.label = label(version);
    r.x = contour.X;
    r.y = contour.Y;
    r.theta = theta;
    r.g = sol.g;
    r.theta_contour = contour.theta_contour;
    r.A = sol.A;
    r.B = sol.B;
    r.tau_over_pi = sol.tau_over_pi;
    r.m = sol.m;
    r.chord = chord;
    r.alpha0_deg = contour.alpha0_deg;
    r.theta_star_deg = theta_star_deg;
    r.alpha_i_deg = degrees(alpha_i);
    r.CL_i = 2.0 * kPi * alpha_i;
    r.Cm0 = cm0;
    r.CL_slope = 8.0 * kPi / chord;
    r.thickness_percent = thickness_percent(contour.X, contour.Y);
    r.design_alpha_geom_deg = r.design_alpha_deg - contour.alpha0_deg;
    if (target && s.alpha_lower_deg) r.design_alpha_lower_deg = *s.alpha_lower_deg;
    r.q_target = target;
    r.equations = eq;
    r.engine_file = engine_file(version);
    return r;
}

// Whether every blank-separated piece of a line of two or more is one
// number written with a decimal comma ("3,0", "-0,95": digits, a comma,
// digits, no point). A CSV line ("3.0,0.95", "180,1 225 1") always has a
// piece that is not.
bool written_with_decimal_commas(const std::string& line) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::vector<std::string> pieces = split_whitespace(line);
    if (pieces.size() < 2) return false;
    return std::all_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
        const std::size_t start = (piece[0] == '-' || piece[0] == '+') ? 1 : 0;
        const std::size_t comma = piece.find(',');
        if (comma == std::string::npos || comma == start || comma + 1 == piece.size()) return false;
        for (std::size_t i = start; i < piece.size(); ++i)
            if (i != comma && !is_digit(piece[i])) return false;
        return true;
    });
}

}  // namespace

// ------------------------------------------------------------ constants

const char* label(std::string_view version) { return is_jp(version) ? "佐藤コード（JP版）" : "佐藤コード（ENG版）"; }
const char* solver_name(std::string_view version) { return is_jp(version) ? "Sato-JP-1966" : "Sato-ENG-1966"; }
const Equations& equations(std::string_view version) { return is_jp(version) ? kEquationsJp : kEquationsEng; }
std::complex<double> trailing_edge(std::string_view version) { return is_jp(version) ? 1.0 : 0.0; }
bool available(std::string_view) { return true; }
std::string engine_file(std::string_view version) {
    return (executable_folder() / (is_jp(version) ? "SatouJP" : "SatouEng")).string();
}

const std::array<double, 120> TABLE1_G = {
    0.631,  0.6184, 0.6081, 0.5988, 0.5909, 0.5852, 0.5809, 0.5781, 0.5768, 0.5781, 0.5821, 0.5878,
    0.5947, 0.6028, 0.6117, 0.6213, 0.6317, 0.6437, 0.6558, 0.6679, 0.6806, 0.6934, 0.7063, 0.7198,
    0.7333, 0.7473, 0.7614, 0.7757, 0.7907, 0.8059, 0.8213, 0.8391, 0.8574, 0.877,  0.897,  0.9183,
    0.9408, 0.9654, 0.9911, 1.021,  1.052,  1.086,  1.123,  1.164,  1.21,   1.261,  1.316,  1.377,
    1.446,  1.524,  1.612,  1.712,  1.827,  1.961,  2.116,  2.301,  2.524,  2.789,  3.1,    3.48,
    3.942,  4.54,   5.08,   5.553,  5.98,   6.285,  5.984,  4.467,  3.575,  2.999,  2.583,  2.253,
    2.009,  1.809,  1.645,  1.519,  1.41,   1.314,  1.235,  1.161,  1.099,  1.044,  0.9947, 0.9493,
    0.9089, 0.871,  0.8375, 0.8072, 0.7807, 0.7542, 0.7286, 0.7052, 0.6831, 0.6622, 0.642,  0.6232,
    0.6063, 0.5912, 0.5772, 0.5648, 0.5537, 0.5438, 0.5354, 0.5278, 0.5212, 0.5155, 0.5105, 0.5066,
    0.5035, 0.5014, 0.5007, 0.501,  0.504,  0.508,  0.515,  0.525,  0.5411, 0.5585, 0.5788, 0.6026,
};

// ---------------------------------------------------------- input tables

Pairs parse_pairs(std::string_view text) {
    Pairs out;
    for (const std::string& raw : split_lines(text)) {
        std::string line = raw.substr(0, raw.find('#'));
        line = strip(line);
        if (line.empty()) continue;
        // "3,0 0,95", numbers written with a decimal comma and blanks between
        // them, would read as the pairs 3, 0 and 0, 95: refused by name.
        if (written_with_decimal_commas(line))
            throw InvalidValue("小数点は「.」で書いてください（「,」は数の区切りに読みます）: " + quoted_line(line));
        std::string spaced = line;
        std::replace(spaced.begin(), spaced.end(), ',', ' ');
        const std::vector<std::string> tokens = split_whitespace(spaced);
        // An odd last number has no partner: dropping it would read "90 1,5"
        // (a decimal comma) as the pair 90, 1.
        if (tokens.size() < 2 || tokens.size() % 2 != 0)
            throw InvalidValue("「θ 値」の2列で書いてください: " + quoted_line(line));
        for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
            double pair[2];
            for (int k = 0; k < 2; ++k) {
                const std::optional<double> v = parse_double(tokens[i + k]);
                if (!v) throw InvalidValue("数値に変換できません: " + quoted_line(tokens[i + k]));
                if (!std::isfinite(*v)) throw InvalidValue("有限の数値ではありません: " + quoted_line(tokens[i + k]));
                pair[k] = *v;
            }
            out.angles.push_back(pair[0]);
            out.values.push_back(pair[1]);
        }
    }
    if (out.angles.size() < 8) throw InvalidValue("点が少なすぎます（8点以上必要です）");
    return out;
}

Array to_theta_grid(const std::vector<double>& angles_deg, const std::vector<double>& values,
                    const Array& theta_grid) {
    if (angles_deg.size() != values.size() || angles_deg.empty()) {
        throw InvalidValue("角度と値の数が一致しません。");
    }
    const std::size_t n = angles_deg.size();
    std::vector<double> reduced(n);
    for (std::size_t i = 0; i < n; ++i) reduced[i] = floor_mod(angles_deg[i], 360.0);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return reduced[a] < reduced[b]; });
    Eigen::VectorXd xp(3 * n), fp(3 * n);
    for (int period = 0; period < 3; ++period) {
        for (std::size_t i = 0; i < n; ++i) {
            xp[period * n + i] = reduced[order[i]] + 360.0 * (period - 1);
            fp[period * n + i] = values[order[i]];
        }
    }
    Array out(theta_grid.size());
    // Grid angles reduced into [0, 360) as well, so that the tripled table
    // always brackets them, whatever range the table was written in.
    for (Eigen::Index j = 0; j < theta_grid.size(); ++j) {
        out[j] = interp(floor_mod(theta_grid[j] * (180.0 / kPi), 360.0), xp, fp);
    }
    return out;
}

Array table1_g(const Array& theta_grid) {
    std::vector<double> angles(TABLE1_G.size());
    for (std::size_t k = 0; k < angles.size(); ++k) angles[k] = k * 3.0;
    return to_theta_grid(angles, std::vector<double>(TABLE1_G.begin(), TABLE1_G.end()), theta_grid);
}

// ------------------------------------------------- velocity design iteration

std::vector<bool> blind_points(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi) {
    alpha.check_length(theta.size(), "blind_points");
    return blind_points(satou::GridFactors(theta, alpha), tau_over_pi);
}

std::vector<bool> blind_points(const satou::GridFactors& f, double tau_over_pi) {
    const Eigen::Index n = f.stagnation.size();
    const double limit = 1e-06 * std::max(n > 0 ? f.stagnation.maxCoeff() : 0.0, 1e-12);
    std::vector<bool> bad(static_cast<std::size_t>(n));
    for (Eigen::Index j = 0; j < n; ++j) {
        bad[static_cast<std::size_t>(j)] =
            f.stagnation[j] < limit || (tau_over_pi > 1e-09 && f.trailing[j] < 1e-06);
    }
    return bad;
}

Array smooth_blind(const Array& values, const Array& theta, const std::vector<bool>& bad) {
    const std::size_t masked = static_cast<std::size_t>(std::count(bad.begin(), bad.end(), true));
    if (masked == 0 || masked == bad.size()) return values;
    const std::size_t good = bad.size() - masked;
    Eigen::VectorXd xp(3 * good), fp(3 * good);
    std::size_t i = 0;
    for (int period = 0; period < 3; ++period) {
        for (std::size_t j = 0; j < bad.size(); ++j) {
            if (bad[j]) continue;
            xp[i] = theta[j] + 2.0 * kPi * (period - 1);
            fp[i] = std::log(std::max(values[j], 1e-300));
            ++i;
        }
    }
    Array filled = values;
    for (std::size_t j = 0; j < bad.size(); ++j) {
        if (bad[j]) filled[j] = std::exp(interp(theta[j], xp, fp));
    }
    return filled;
}

VelocityDesign design_from_velocity(satou_jp::SatouAerofoilJP& aero, const Array& q_target, const AngleOfAttack& alpha,
                                    const VelocityDesignOptions& options) {
    return velocity_design(aero, q_target, alpha, options);
}

VelocityDesign design_from_velocity(satou_eng::SatouAerofoil& aero, const Array& q_target, const AngleOfAttack& alpha,
                                    const VelocityDesignOptions& options) {
    return velocity_design(aero, q_target, alpha, options);
}

// ------------------------------------------------------- designed contour

SeligContour selig_contour(const satou::SatouSolution& s, const Array& theta_half, std::complex<double> trailing) {
    const Eigen::Index n = theta_half.size() - 1;
    using CArray = Eigen::ArrayXcd;
    CArray upper(n + 1), lower(n + 1);
    for (Eigen::Index k = 0; k <= n; ++k) {
        upper[k] = {s.x_up[k], s.y_up[k]};
        lower[k] = {s.x_lo[k], s.y_lo[k]};
    }
    Array theta_upper = theta_half;
    Array theta_lower = -theta_half;
    if (s.y_lo.mean() > s.y_up.mean()) {
        std::swap(upper, lower);
        std::swap(theta_upper, theta_lower);
    }
    CArray contour(2 * n + 1);
    SeligContour out;
    out.theta_contour.resize(2 * n + 1);
    contour.head(n + 1) = upper;
    // Both surfaces are integrated from the trailing edge round to the nose
    // (theta = +-pi), where a coarse grid lets them end apart: 0.43 across
    // the axis on a symmetric Joukowski section of chord 3.8 with N = 8,
    // 0.018 with N = 15, 2e-4 with N = 60. The upper end taken for the nose
    // tilted the chord line off the axis (a zero-lift angle of -3.3 degrees
    // at N = 8, -0.14 at N = 15, -0.0017 at N = 60 for that section); the nose
    // is the midpoint of the two ends, on the axis of a symmetric section.
    contour[n] = 0.5 * (upper[n] + lower[n]);
    out.nose_gap = std::abs(upper[n] - lower[n]);
    out.theta_contour.head(n + 1) = theta_upper;
    // The lower surface back from its point before the leading-edge end.
    for (Eigen::Index k = 0; k < n; ++k) {
        contour[n + 1 + k] = lower[n - 1 - k];
        out.theta_contour[n + 1 + k] = theta_lower[n - 1 - k];
    }
    Eigen::Index lead = 0;
    double farthest = -1.0;
    for (Eigen::Index i = 0; i < contour.size(); ++i) {
        const double d = std::abs(contour[i] - trailing);
        if (std::isnan(d)) {
            lead = i;
            break;
        }
        if (d > farthest) {
            farthest = d;
            lead = i;
        }
    }
    const std::complex<double> chord_vector = trailing - contour[lead];
    out.chord = std::abs(chord_vector);
    out.nose_gap /= out.chord;
    out.alpha0_deg = degrees(std::atan2(chord_vector.imag(), chord_vector.real()));
    const CArray unit = (contour - contour[lead]) / chord_vector;
    out.X = unit.real();
    out.Y = unit.imag();
    return out;
}

Array on_contour(const Array& theta_full, const Array& values, const Array& theta_contour) {
    const Eigen::Index n = theta_full.size();
    if (values.size() != n) throw InvalidValue("on_contour: 値の数が格子点数と一致しません。");
    Eigen::VectorXd xp(3 * n), fp(3 * n);
    for (int period = 0; period < 3; ++period) {
        xp.segment(period * n, n) = (theta_full + 2.0 * kPi * (period - 1)).matrix();
        fp.segment(period * n, n) = values.matrix();
    }
    return interp(theta_contour.matrix(), xp, fp).array();
}

double thickness_percent(const Array& x, const Array& y) {
    std::vector<std::pair<double, double>> pts;
    for (Eigen::Index i = 0; i < std::min(x.size(), y.size()); ++i) {
        if (std::isfinite(x[i]) && std::isfinite(y[i])) pts.emplace_back(x[i], y[i]);
    }
    if (pts.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::size_t lead = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (pts[i].first < pts[lead].first) lead = i;
    }
    // The two surfaces from the leading edge, each ordered by x.
    auto surface = [&](std::size_t from, std::size_t to) {
        std::vector<std::pair<double, double>> s(pts.begin() + static_cast<std::ptrdiff_t>(from),
                                                 pts.begin() + static_cast<std::ptrdiff_t>(to));
        std::stable_sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Eigen::VectorXd sx(static_cast<Eigen::Index>(s.size())), sy(static_cast<Eigen::Index>(s.size()));
        for (std::size_t i = 0; i < s.size(); ++i) {
            sx[static_cast<Eigen::Index>(i)] = s[i].first;
            sy[static_cast<Eigen::Index>(i)] = s[i].second;
        }
        return std::make_pair(sx, sy);
    };
    const auto [ax, ay] = surface(0, lead + 1);
    const auto [bx, by] = surface(lead, pts.size());
    const double lo = std::max(ax.minCoeff(), bx.minCoeff());
    const double hi = std::min(ax.maxCoeff(), bx.maxCoeff());
    if (!(hi >= lo)) return 0.0;
    double widest = 0.0;
    const int stations = 401;
    for (int i = 0; i < stations; ++i) {
        const double xs = lo + (hi - lo) * i / (stations - 1);
        widest = std::max(widest, std::abs(interp(xs, ax, ay) - interp(xs, bx, by)));
    }
    return 100.0 * widest;
}

// ------------------------------------------------------------ the adapter

SatoDesignResult run_design(const SatoDesignSettings& settings, const Progress& progress) {
    if (is_jp(settings.version)) {
        return run_with<satou_jp::SatouAerofoilJP, satou_jp::JoukowskiAerofoilJP>(settings, progress, "jp");
    }
    return run_with<satou_eng::SatouAerofoil, satou_eng::JoukowskiAerofoil>(settings, progress, "eng");
}

}  // namespace halvane::sato_design
