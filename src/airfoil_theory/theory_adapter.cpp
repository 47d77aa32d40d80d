#include "airfoil_theory/theory_adapter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "airfoil_theory/qspec_panel.h"
#include "common/cubic_spline.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::theory_adapter {

namespace {

// A neighbour ties the row of least x when it lies behind it by at most this
// share of what the other neighbour does.
constexpr double NOSE_TIE = 0.1;

[[noreturn]] void unconvertible(const char* key, const char* what) {
    throw InvalidValue(std::string("設定 ") + key + " を" + what + "に変換できません");
}

Eigen::MatrixX2d rows_matrix(const std::vector<Eigen::RowVector2d>& rows) {
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(rows.size()), 2);
    for (size_t i = 0; i < rows.size(); ++i) m.row(static_cast<Eigen::Index>(i)) = rows[i];
    return m;
}

// Mean of the second column over rows first..last.
double mean_y(const std::vector<Eigen::RowVector2d>& rows, size_t first, size_t last) {
    double s = 0.0;
    for (size_t i = first; i <= last; ++i) s += rows[i][1];
    return s / static_cast<double>(last - first + 1);
}

}  // namespace

double real_setting(const Json& settings, const char* key, double fallback) {
    if (!settings.is_object() || !settings.contains(key)) return fallback;
    const Json& v = settings.at(key);
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number() || v.is_string())
        if (const std::optional<double> d = json_item_double(v)) return *d;
    unconvertible(key, "数値");
}

int int_setting(const Json& settings, const char* key, int fallback, int lo, int hi) {
    if (!settings.is_object() || !settings.contains(key)) return std::clamp(fallback, lo, hi);
    const Json& v = settings.at(key);
    double value = 0.0;
    if (v.is_boolean()) {
        value = v.get<bool>() ? 1.0 : 0.0;
    } else if (v.is_number()) {
        value = v.get<double>();
        if (!std::isfinite(value)) unconvertible(key, "整数");
        value = std::trunc(value);
    } else if (v.is_string()) {
        const std::optional<long long> i = parse_int(v.get_ref<const std::string&>());
        if (!i) unconvertible(key, "整数");
        value = static_cast<double>(*i);
    } else {
        unconvertible(key, "整数");
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
}

double required_real_setting(const Json& settings, const char* key) {
    if (!settings.is_object() || !settings.contains(key)) throw InvalidValue(std::string("設定がありません: ") + key);
    return finite_real_setting(settings, key, 0.0);
}

double finite_real_setting(const Json& settings, const char* key, double fallback) {
    const double v = real_setting(settings, key, fallback);
    if (!std::isfinite(v)) throw InvalidValue(std::string("設定が有限の数値ではありません: ") + key);
    return v;
}

bool bool_setting(const Json& settings, const char* key, bool fallback) {
    if (!settings.is_object() || !settings.contains(key)) return fallback;
    return json_truthy(settings.at(key));
}

void check_sweep_count(double start, double end, double step, double same_rel_tol, int max_angles) {
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step == 0.0) return;
    const double span = std::fabs(end - start);
    if (span <= same_rel_tol * std::max(std::fabs(start), std::fabs(end))) return;
    // sweep_angles takes int(span / |step| + 1e-08) steps after the start.
    if (!(span / std::fabs(step) + 1e-08 < max_angles))
        throw InvalidValue(cformat("迎角の数が多すぎます（1回の解析は %d 点まで）。", max_angles));
}

LeadingEdge leading_edge(const Eigen::MatrixX2d& loop, Eigen::Index i) {
    const Eigen::Index n = loop.rows();
    const Eigen::Vector2d p0 = loop.row((i + n - 1) % n).transpose(), p1 = loop.row(i).transpose(),
                          p2 = loop.row((i + 1) % n).transpose();
    const LeadingEdge at_row{p1, i, 0};
    const double h0 = p0[1] - p1[1], h2 = p2[1] - p1[1];
    const double d0 = p0[0] - p1[0], d2 = p2[0] - p1[0];
    // The nose lies between two rows when a neighbour all but ties the row
    // for least x; otherwise the row is the contour's leading-edge point.
    if (!(h0 * h2 < 0.0) || !(std::min(d0, d2) <= NOSE_TIE * std::max(d0, d2))) return at_row;
    // x - x1 = c1 (y - y1) + c2 (y - y1)^2 through the two neighbours.
    const double c2 = (d0 / h0 - d2 / h2) / (h0 - h2);
    const double c1 = d0 / h0 - c2 * h0;
    if (!(c2 > 0.0)) return at_row;
    const double t = -c1 / (2.0 * c2);
    if (!(std::min(h0, h2) <= t && t <= std::max(h0, h2)) || t == 0.0) return at_row;
    return LeadingEdge{Eigen::Vector2d(p1[0] + c1 * t + c2 * t * t, p1[1] + t), i, t * h2 > 0.0 ? 1 : -1};
}


Eigen::MatrixX2d unique_x(const Eigen::MatrixX2d& surface) {
    std::vector<Eigen::RowVector2d> rows;
    for (Eigen::Index i = 0; i < surface.rows(); ++i) rows.emplace_back(surface.row(i));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Eigen::RowVector2d& a, const Eigen::RowVector2d& b) { return a[0] < b[0]; });
    std::vector<Eigen::RowVector2d> merged;
    size_t begin = 0;
    while (begin < rows.size()) {
        size_t end = begin + 1;
        while (end < rows.size() && std::fabs(rows[end][0] - rows[begin][0]) <= 1e-10) ++end;
        Eigen::RowVector2d sum = Eigen::RowVector2d::Zero();
        for (size_t i = begin; i < end; ++i) sum += rows[i];
        merged.emplace_back(sum / static_cast<double>(end - begin));
        begin = end;
    }
    return rows_matrix(merged);
}

std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d> normalised_surfaces(const Eigen::MatrixXd& coordinates,
                                                                  const FiniteRowRule& finite_rule) {
    if (coordinates.cols() != 2 || coordinates.rows() < 5) throw InvalidValue("翼型座標が不足しています");
    std::vector<Eigen::RowVector2d> finite;
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i) {
        const Eigen::RowVector2d r = coordinates.row(i);
        if (std::isfinite(r[0]) && std::isfinite(r[1])) finite.push_back(r);
    }
    if (finite.size() < std::max<std::size_t>(finite_rule.min_rows, 1)) throw InvalidValue(finite_rule.message);
    // A row close to its neighbour before it goes, whether or not that one stays.
    std::vector<Eigen::RowVector2d> rows;
    for (size_t i = 0; i < finite.size(); ++i)
        if (i == 0 || (finite[i] - finite[i - 1]).norm() > 1e-12) rows.push_back(finite[i]);
    // A loop that starts part-way along a surface would be split into parts
    // that are no surfaces.
    if (rows.size() >= 5) {
        const Eigen::MatrixX2d turned = trailing_edge_first(rows_matrix(rows));
        rows.clear();
        for (Eigen::Index i = 0; i < turned.rows(); ++i) rows.emplace_back(turned.row(i));
    }

    double xmin = rows[0][0], xmax = rows[0][0];
    size_t le = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i][0] < xmin) {
            xmin = rows[i][0];
            le = i;
        }
        xmax = std::max(xmax, rows[i][0]);
    }
    if (le < 1 || le >= rows.size() - 1) {
        if (xmax - xmin <= 1e-10) throw InvalidValue("翼弦長が0です");
        throw InvalidValue("後縁→上面→前縁→下面→後縁の閉輪郭を認識できません");
    }
    // The nose between two rows joins both parts as their first row.
    const LeadingEdge nose = leading_edge(rows_matrix(rows), static_cast<Eigen::Index>(le));
    const Eigen::RowVector2d nose_row = nose.point.transpose();
    std::vector<Eigen::RowVector2d> first(rows.begin(), rows.begin() + static_cast<long>(le) + (nose.after < 0 ? 0 : 1));
    std::vector<Eigen::RowVector2d> second(rows.begin() + static_cast<long>(le) + (nose.after > 0 ? 1 : 0), rows.end());
    if (nose.after != 0) {
        first.push_back(nose_row);
        second.insert(second.begin(), nose_row);
    }
    xmin = nose_row[0];
    const double chord = xmax - xmin;
    if (chord <= 1e-10) throw InvalidValue("翼弦長が0です");
    for (auto* part : {&first, &second})
        for (auto& r : *part) r = Eigen::RowVector2d((r[0] - xmin) / chord, r[1] / chord);
    std::vector<Eigen::RowVector2d> all(first);
    all.insert(all.end(), second.begin() + 1, second.end());
    rows = std::move(all);
    const size_t split = first.size() - 1;
    std::vector<Eigen::RowVector2d>* upper = &first;
    std::vector<Eigen::RowVector2d>* lower = &second;
    if (mean_y(rows, 0, split) < mean_y(rows, split, rows.size() - 1)) {
        std::reverse(first.begin(), first.end());
        std::reverse(second.begin(), second.end());
        std::swap(upper, lower);
    }
    Eigen::MatrixX2d u = unique_x(rows_matrix(*upper));
    Eigen::MatrixX2d l = unique_x(rows_matrix(*lower));
    if (u.rows() < 3 || l.rows() < 3) throw InvalidValue("上面または下面の座標点が不足しています");
    return {std::move(u), std::move(l)};
}

Eigen::Vector2d quarter_chord(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower) {
    const Eigen::Vector2d le = 0.5 * (upper.row(0) + lower.row(0)).transpose();
    const Eigen::Vector2d te = 0.5 * (upper.row(upper.rows() - 1) + lower.row(lower.rows() - 1)).transpose();
    return le + 0.25 * (te - le);
}

bool crosses_itself(const Eigen::MatrixX2d& rows, bool closed) {
    bool crosses = false;
    for_each_crossing(rows, closed, [&](Eigen::Index, Eigen::Index) {
        crosses = true;
        return false;
    });
    return crosses;
}

void refuse_crossing_outline(const Eigen::MatrixX2d& rows) {
    Eigen::MatrixX2d finite(rows.rows(), 2);
    Eigen::Index kept = 0;
    for (Eigen::Index i = 0; i < rows.rows(); ++i)
        if (rows.row(i).allFinite()) finite.row(kept++) = rows.row(i);
    finite.conservativeResize(kept, 2);
    const Eigen::MatrixX2d loop = trailing_edge_first(finite);
    bool crosses = false;
    for_each_crossing(loop, false, [&](Eigen::Index i, Eigen::Index j) {
        crosses = i != 0 || j != loop.rows() - 2;
        return !crosses;
    });
    if (crosses) throw InvalidValue("翼型の座標の輪郭が自己交差しています。座標を見直してください");
}

double signed_area(const Eigen::MatrixX2d& rows) {
    double twice = 0.0;
    for (Eigen::Index i = 0; i < rows.rows(); ++i) {
        const Eigen::Index j = (i + 1) % rows.rows();
        twice += rows(i, 0) * rows(j, 1) - rows(j, 0) * rows(i, 1);
    }
    return 0.5 * twice;
}

bool has_no_thickness(const Eigen::MatrixX2d& rows) {
    if (rows.rows() == 0) return false;
    const double extent = rows.col(0).maxCoeff() - rows.col(0).minCoeff();
    return std::abs(signed_area(rows)) <= NO_THICKNESS_AREA * extent * extent;
}

void refuse_section_of_no_thickness(const Eigen::MatrixX2d& rows) {
    if (has_no_thickness(rows))
        throw InvalidValue("翼型に厚みがありません（上面と下面が重なっています）。厚みのない翼型はこの方法では解析できません");
}

void for_each_crossing(const Eigen::MatrixX2d& rows, bool closed,
                       const std::function<bool(Eigen::Index, Eigen::Index)>& each) {
    const Eigen::Index n = rows.rows();
    const Eigen::Index segments = closed ? n : n - 1;
    if (n < 4) return;
    const auto point = [&](Eigen::Index k) -> Eigen::RowVector2d { return rows.row(k % n); };
    const auto side = [](const Eigen::RowVector2d& a, const Eigen::RowVector2d& b, const Eigen::RowVector2d& c) {
        const double s = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        return (s > 0.0) - (s < 0.0);
    };
    for (Eigen::Index i = 0; i < segments; ++i) {
        const Eigen::RowVector2d a = point(i), b = point(i + 1);
        for (Eigen::Index j = i + 2; j < segments; ++j) {
            if (closed && i == 0 && j == segments - 1) continue;  // they meet at row 0
            const Eigen::RowVector2d c = point(j), d = point(j + 1);
            if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0 && !each(i, j)) return;
        }
    }
}

namespace {

constexpr const char* kClosureCrosses = "後縁の開きを閉じると翼型の輪郭が自己交差します";

// Trailing edge over the upper surface to the leading edge and back over the
// lower one, of surfaces that both start at the leading edge.
Eigen::MatrixX2d surfaces_loop(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower) {
    Eigen::MatrixX2d loop(upper.rows() + lower.rows(), 2);
    loop.topRows(upper.rows()) = upper.colwise().reverse();
    loop.bottomRows(lower.rows()) = lower;
    return loop;
}

// Where an end of an open trailing edge moves to close it: across x onto
// the mean ordinate, or `along_base` onto the midpoint of both ends (the
// same point for either end). Ends farther apart in x than across it are no
// base but a surface cut short; they move across x only and stay apart.
Eigen::RowVector2d closed_end(const Eigen::RowVector2d& end, const Eigen::RowVector2d& other, bool along_base) {
    Eigen::RowVector2d mid = 0.5 * (end + other);
    if (!along_base || std::fabs(end[0] - other[0]) > std::fabs(end[1] - other[1])) mid[0] = end[0];
    return mid;
}

double shear_surfaces_shut(Eigen::MatrixX2d& upper, Eigen::MatrixX2d& lower, bool along_base) {
    const double te_upper = upper(upper.rows() - 1, 1);
    const double te_lower = lower(lower.rows() - 1, 1);
    const double gap = te_upper - te_lower;
    if (gap == 0.0) return 0.0;
    const Eigen::RowVector2d upper_end = upper.row(upper.rows() - 1), lower_end = lower.row(lower.rows() - 1);
    const std::pair<Eigen::MatrixX2d*, Eigen::RowVector2d> moves[] = {
        {&upper, closed_end(upper_end, lower_end, along_base)}, {&lower, closed_end(lower_end, upper_end, along_base)}};
    for (const auto& [s, end] : moves) {
        const Eigen::Index last = s->rows() - 1;
        const Eigen::RowVector2d shift = s->row(last) - end;
        const Eigen::VectorXd share = s->col(0) / (*s)(last, 0);
        *s -= share * shift;
        s->row(last) = end;
    }
    return gap;
}

double shear_loop_shut(Eigen::MatrixX2d& loop, bool along_base) {
    const Eigen::Index n = loop.rows();
    // A surface cut short is bridged to the other's trailing edge whichever
    // way round the loop runs: read in reverse, the same rows give the same
    // outline.
    if (n < 3 || (loop.row(0) - loop.row(n - 1)).norm() <= 1e-10 || closes_on_a_surface(loop) ||
        closes_on_a_surface(loop.colwise().reverse()))
        return 0.0;
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < n; ++i)
        if (loop(i, 0) < loop(le, 0)) le = i;
    const double first = loop(0, 1), last = loop(n - 1, 1);
    const double gap = first - last;
    if (gap == 0.0 || le == 0 || le == n - 1) return 0.0;
    const Eigen::RowVector2d first_end = loop.row(0), last_end = loop.row(n - 1);
    const double x_le = loop(le, 0);
    const auto shear = [&](Eigen::Index from, Eigen::Index to, Eigen::Index te, const Eigen::RowVector2d& end) {
        const double span = loop(te, 0) - x_le;
        if (span <= 0.0) return;
        const Eigen::RowVector2d shift = loop.row(te) - end;
        for (Eigen::Index i = from; i <= to; ++i) loop.row(i) -= (loop(i, 0) - x_le) / span * shift;
        loop.row(te) = end;
    };
    shear(0, le, 0, closed_end(first_end, last_end, along_base));
    shear(le, n - 1, n - 1, closed_end(last_end, first_end, along_base));
    return gap;
}

}  // namespace

double close_trailing_edge(Eigen::MatrixX2d& upper, Eigen::MatrixX2d& lower) {
    const Eigen::MatrixX2d open_upper = upper, open_lower = lower;
    // Ends that lie apart in x as well (a base square to a chord line that
    // was turned onto x) closed across x alone can leave one surface's end
    // tucked under the other's last panel: they are then closed along the base.
    for (const bool along_base : {false, true}) {
        const double gap = shear_surfaces_shut(upper, lower, along_base);
        if (gap == 0.0 || !crosses_itself(surfaces_loop(upper, lower), true) ||
            crosses_itself(surfaces_loop(open_upper, open_lower), false))
            return gap;
        upper = open_upper;
        lower = open_lower;
    }
    throw InvalidValue(kClosureCrosses);
}

bool closes_on_a_surface(const Eigen::MatrixX2d& loop) {
    using cd = std::complex<double>;
    const Eigen::Index m = loop.rows();
    if (m < 3) return false;
    const auto point = [&](Eigen::Index k) { return cd(loop(k, 0), loop(k, 1)); };
    const cd last_panel = point(m - 1) - point(m - 2), closing = point(0) - point(m - 1),
             first_panel = point(1) - point(0);
    constexpr double deg = std::numbers::pi / 180.0;
    const double turn = std::abs(std::arg(closing / last_panel));
    if (!(turn < 30.0 * deg && std::abs(std::arg(first_panel / closing)) > 150.0 * deg)) return false;
    // A surface that runs on to the trailing edge bends into the segment
    // about as it bent into its last panel. One that turns off by more than
    // 5 degrees beyond that stops short of an open edge, whose base the
    // segment is: TsAGI R-3a's lower surface ends 0.9 % of the chord short,
    // 0.24 % below the upper surface's end, the segment turning by 12.5
    // degrees where the surface turned by 0.01; read as its surface, the
    // section lifted 0.18 at zero incidence against 0.27 to 0.30 read open.
    // Ends that nearly meet (within 1e-4 of the chord) are closed whatever
    // the segment's direction.
    const double chord = loop.col(0).maxCoeff() - loop.col(0).minCoeff();
    if (m < 4 || std::abs(closing) <= 1e-4 * chord) return true;
    const cd before = point(m - 2) - point(m - 3);
    const double bend = before == cd(0.0, 0.0) ? 0.0 : std::abs(std::arg(last_panel / before));
    return turn <= bend + 5.0 * deg;
}

double close_loop_trailing_edge(Eigen::MatrixX2d& loop) {
    const Eigen::MatrixX2d open = loop;
    for (const bool along_base : {false, true}) {
        const double gap = shear_loop_shut(loop, along_base);
        if (gap == 0.0 || !crosses_itself(loop, true) || crosses_itself(open, false)) return gap;
        loop = open;
    }
    throw InvalidValue(kClosureCrosses);
}

std::pair<Eigen::ArrayXd, Eigen::ArrayXd> smooth_contour(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower,
                                                         int stations, SplineEnds ends) {
    const Eigen::Index nu = upper.rows(), nl = lower.rows();
    Eigen::MatrixXd points(nu + nl - 1, 2);
    Eigen::Index rows = 0;
    const auto add = [&](const Eigen::RowVector2d& p) {
        if (rows == 0 || p != Eigen::RowVector2d(points.row(rows - 1))) points.row(rows++) = p;
    };
    for (Eigen::Index k = nu - 1; k >= 0; --k) add(upper.row(k));
    const Eigen::Index nose_row = rows - 1;
    for (Eigen::Index k = 1; k < nl; ++k) add(lower.row(k));
    points.conservativeResize(rows, 2);
    Eigen::VectorXd t(rows);
    t[0] = 0.0;
    for (Eigen::Index k = 1; k < rows; ++k) t[k] = t[k - 1] + (points.row(k) - points.row(k - 1)).norm();
    const NaturalCubicSpline spline(t, points, ends);
    const double nose = t[nose_row], end = t[rows - 1];
    const Eigen::Index n = stations;
    Eigen::VectorXd s(2 * n + 1);
    for (Eigen::Index k = 0; k <= n; ++k) {
        const double c = 0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(k) / static_cast<double>(n)));
        s[k] = c * nose;
        s[2 * n - k] = end - c * (end - nose);
    }
    const Eigen::MatrixXd sampled = spline(s);
    return {sampled.col(0).array(), sampled.col(1).array()};
}

Eigen::MatrixX2d mapping_contour(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower) {
    const auto [x, y] = smooth_contour(upper, lower, MAPPING_CONTOUR_STATIONS, SplineEnds::parabolic);
    Eigen::MatrixX2d loop(x.size(), 2);
    loop.col(0) = x.matrix();
    loop.col(1) = y.matrix();
    return loop;
}

bool lift_agrees_with_panels(double cl, double panel_cl, double tolerance, double floor) {
    return std::abs(cl - panel_cl) <= tolerance * std::max(std::abs(panel_cl), floor);
}

int withhold_points_off_the_panel_lift(std::vector<TheoryPoint>& points, const Eigen::MatrixX2d& upper,
                                       const Eigen::MatrixX2d& lower, double tolerance, double floor) {
    std::vector<double> requests;
    for (const TheoryPoint& p : points)
        if (p.converged) requests.push_back(p.request);
    if (requests.empty()) return 0;
    const auto [px, py] = smooth_contour(upper, lower, PANEL_CHECK_STATIONS, SplineEnds::parabolic);
    const std::vector<qspec_panel::PanelFlow> flows = qspec_panel::solve_angles(px, py, requests);
    int withheld = 0;
    size_t k = 0;
    for (TheoryPoint& p : points) {
        if (!p.converged) continue;
        if (lift_agrees_with_panels(p.values.at("CL").value(), flows[k++].cl(), tolerance, floor)) continue;
        p.converged = false;
        ++withheld;
    }
    return withheld;
}

bool surfaces_have_no_thickness(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower) {
    return has_no_thickness(surfaces_loop(upper, lower));
}

int withhold_points_off_the_thin_airfoil_lift(std::vector<TheoryPoint>& points, const Eigen::MatrixX2d& upper,
                                              const Eigen::MatrixX2d& lower, double tolerance) {
    const double alpha0 = thin_airfoil_zero_lift(upper, lower);
    int withheld = 0;
    for (TheoryPoint& p : points) {
        if (!p.converged) continue;
        const double reference = 2.0 * std::numbers::pi * std::sin(p.request * std::numbers::pi / 180.0 - alpha0);
        if (lift_agrees_with_panels(p.values.at("CL").value_or(NAN), reference, tolerance, 1.0)) continue;
        p.converged = false;
        ++withheld;
    }
    return withheld;
}

std::string thin_airfoil_withheld_note(int withheld, const std::string& advice) {
    return "薄翼理論の確認: " + std::to_string(withheld) +
           " 個の迎角で C_L が中心線の薄翼理論と 1.5% 以上（|C_L| が 1 未満では 0.015 以上）異なるため、"
           "未収束として扱います。" +
           advice;
}

std::string trailing_edge_note(double gap) {
    return cformat("後縁の開き %.6g (翼弦比) を閉じてから写像しました（各面を x/c に比例して剪断）", gap);
}

}  // namespace halvane::theory_adapter
