#include "airfoil/airfoil_repair.h"

#include <algorithm>
#include <cmath>

#include "airfoil/airfoil_coordinates.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"

namespace halvane::airfoil_repair {

namespace {

// The note of a loop turned to start at its trailing edge, by either turn.
const std::string TURNED_NOTE = "輪郭が面の途中から始まっていたので、後縁から始まるように並べ直しました";

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

double extent(const Eigen::Ref<const Eigen::VectorXd>& v) { return v.maxCoeff() - v.minCoeff(); }

Eigen::Vector2d row_point(const Eigen::Ref<const Eigen::MatrixXd>& pts, Eigen::Index i) {
    return {pts(i, 0), pts(i, 1)};
}

Eigen::Vector2d spline_point(const NaturalCubicSpline& spline, double s) {
    const Eigen::RowVectorXd p = spline(s);
    return {p[0], p[1]};
}

Eigen::MatrixX2d take_rows(const Eigen::MatrixX2d& pts, const std::vector<Eigen::Index>& rows) {
    Eigen::MatrixX2d out(static_cast<Eigen::Index>(rows.size()), 2);
    for (size_t k = 0; k < rows.size(); ++k) out.row(static_cast<Eigen::Index>(k)) = pts.row(rows[k]);
    return out;
}

// Surfaces that run parallel into the trailing edge over their last
// segments, within this angle, end in a tab: a strip of even thickness.
// VR-7b's and VR-8b's run flat from 0.96 of the chord (parallel to the
// digit), NN 18-17's is drooped by 13 degrees (parallel within 0.03).
// Ordinary trailing edges meet at a wedge angle: of a 2,174-file collection
// three more sections end in surfaces parallel within this angle (a
// drooped tail 0.4 % thick, two bases of 2 % and 4 % of the chord), the rest
// at 0.11 degrees and beyond.
constexpr double TAB_PARALLEL_DEG = 0.1;

// Whether the loop (trailing edge, one surface, leading edge, other surface,
// trailing edge) ends in a tab.
bool ends_in_a_tab(const Eigen::MatrixX2d& pts) {
    const Eigen::Index n = pts.rows();
    if (n < 4) return false;
    const Eigen::RowVector2d first = pts.row(1) - pts.row(0), last = pts.row(n - 2) - pts.row(n - 1);
    if (!(first.norm() > 0.0 && last.norm() > 0.0)) return false;
    const double turn = std::atan2(first.x() * last.y() - first.y() * last.x(), first.dot(last));
    return std::fabs(turn) <= radians(TAB_PARALLEL_DEG);
}

}  // namespace

// ------------------------------------------------------------------ report

std::string RepairReport::summary() const {
    if (notes.empty()) return "修正の必要はありませんでした。";
    return joined(notes, "\n");
}

std::string RepairReport::one_line() const { return joined(notes, " / "); }

// ------------------------------------------------------------ pre-cleaning

namespace detail {

Eigen::MatrixX2d as_points(const Eigen::Ref<const Eigen::MatrixXd>& points) {
    if (points.cols() < 2) throw InvalidValue("座標は (N, 2) の形で渡してください");
    return points.leftCols(2);
}

Eigen::MatrixX2d drop_count_line(const Eigen::MatrixX2d& pts, RepairReport& report) {
    const Eigen::Index n = pts.rows();
    if (n < 3) return pts;
    // A non-finite value among the other rows rules out a count row.
    const auto rest = pts.bottomRows(n - 1);
    const bool rest_small = rest.allFinite() && rest.cwiseAbs().maxCoeff() <= 1.5;
    if (std::fabs(pts(0, 0)) > 1.5 && std::fabs(pts(0, 1)) > 1.5 && rest_small) {
        report.dropped_count_line = true;
        report.notes.push_back("先頭の点数行（" + cformat("%.0f", pts(0, 0)) + ". " + cformat("%.0f", pts(0, 1)) +
                               ".）を座標から外しました");
        return pts.bottomRows(n - 1);
    }
    return pts;
}

Eigen::MatrixX2d drop_bad_points(const Eigen::MatrixX2d& pts, RepairReport& report) {
    std::vector<Eigen::Index> finite_rows;
    for (Eigen::Index i = 0; i < pts.rows(); ++i) {
        if (std::isfinite(pts(i, 0)) && std::isfinite(pts(i, 1))) finite_rows.push_back(i);
    }
    const int n_bad = static_cast<int>(pts.rows()) - static_cast<int>(finite_rows.size());
    if (finite_rows.size() < 4) throw InvalidValue("有効な座標が 4 点未満です");
    const Eigen::MatrixX2d finite = take_rows(pts, finite_rows);
    const Eigen::Index n = finite.rows();

    const double scale = std::max({extent(finite.col(0)), extent(finite.col(1)), 1e-12});
    std::vector<Eigen::Index> keep{0};
    for (Eigen::Index i = 1; i < n; ++i) {
        if ((finite.row(i) - finite.row(keep.back())).norm() > 1e-07 * scale) keep.push_back(i);
    }
    int dup = static_cast<int>(n) - static_cast<int>(keep.size());
    if (dup > 0 && keep.back() != n - 1) {
        keep.push_back(n - 1);  // the end of the lower surface always stays
        --dup;
    }
    if (n_bad > 0) report.notes.push_back("数値でない座標を " + std::to_string(n_bad) + " 点外しました");
    if (dup > 0) report.notes.push_back("重なった連続点を " + std::to_string(dup) + " 点外しました");
    report.dropped_points = n_bad + dup;
    if (keep.size() < 4) throw InvalidValue("有効な座標が 4 点未満です");
    return take_rows(finite, keep);
}

Eigen::MatrixX2d to_selig(const Eigen::MatrixX2d& pts, RepairReport& report) {
    const Eigen::Index n = pts.rows();
    const auto x = pts.col(0);
    const double span = std::max(extent(x), 1e-12);
    if (!((x[0] - x.minCoeff()) / span < 0.5)) return pts;  // starts at the trailing edge already
    // The upper surface ends where the outline jumps back to the nose, the
    // largest fall of x between neighbours: the largest x lies on the lower
    // surface when that one ends aft of the upper one.
    Eigen::Index i = -1;
    double fall = 0.0;
    for (Eigen::Index k = 0; k + 1 < n; ++k) {
        if (x[k] - x[k + 1] > fall) {
            fall = x[k] - x[k + 1];
            i = k;
        }
    }
    // Only a jump of most of the chord goes from a trailing edge back to the
    // nose: a loop that merely starts near the nose has none.
    if (!(fall > 0.5 * span) || !(1 < i && i < n - 2)) return pts;
    // A leading edge listed in both blocks would meet itself here; its twin
    // goes, since a spline through a point given twice stops dead there and
    // turns a round nose into a cusp.
    const double scale = std::max({extent(x), extent(pts.col(1)), 1e-12});
    const bool twin = (pts.row(0) - pts.row(i + 1)).norm() <= 1e-07 * scale;
    const Eigen::Index lower = n - i - 1 - twin;
    Eigen::MatrixX2d out(i + 1 + lower, 2);
    out.topRows(i + 1) = pts.topRows(i + 1).colwise().reverse();
    out.bottomRows(lower) = pts.bottomRows(lower);
    report.was_lednicer = true;
    report.notes.push_back("Lednicer 形式（上面・下面を前縁から書く形）を Selig 形式へ直しました");
    return out;
}

Eigen::MatrixX2d order_upper_first(const Eigen::MatrixX2d& pts, RepairReport& report) {
    const Eigen::Index n = pts.rows();
    const Eigen::Index le = argmin(pts.col(0));
    if (le <= 0 || le >= n - 1) return pts;
    const double m1 = pts.col(1).head(le + 1).mean();
    const double m2 = pts.col(1).tail(n - le).mean();
    if (!(m1 < m2)) return pts;
    report.reversed_order = true;
    report.notes.push_back("一周の向きが逆だったので、上面から回る向きへ直しました");
    return pts.colwise().reverse();
}

// ---------------------------------------------------------------- spline

NaturalCubicSpline contour_spline(const Eigen::Ref<const Eigen::MatrixXd>& pts) {
    const Eigen::Index n = pts.rows();
    Eigen::VectorXd s = Eigen::VectorXd::Zero(n);
    for (Eigen::Index k = 1; k < n; ++k) {
        s[k] = s[k - 1] + std::hypot(pts(k, 0) - pts(k - 1, 0), pts(k, 1) - pts(k - 1, 1));
    }
    // Repeated points: each one 1e-12 on from its twin, so s rises strictly.
    for (Eigen::Index k = 1; k < n; ++k) {
        if (s[k] <= s[k - 1]) s[k] = s[k - 1] + 1e-12;
    }
    return NaturalCubicSpline(std::move(s), pts.leftCols(2));
}

Eigen::MatrixX2d contour_points(const Eigen::Ref<const Eigen::VectorXd>& s_nodes, const NaturalCubicSpline& spline) {
    return spline(s_nodes);
}

Eigen::VectorXd contour_curvature(const Eigen::Ref<const Eigen::VectorXd>& s, const NaturalCubicSpline& spline) {
    const Eigen::MatrixXd d1 = spline(s, 1);
    const Eigen::MatrixXd d2 = spline(s, 2);
    Eigen::VectorXd out(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i) {
        double v = std::hypot(d1(i, 0), d1(i, 1));
        if (!(v > 1e-12)) v = 1e-12;
        out[i] = std::fabs(d1(i, 0) * d2(i, 1) - d1(i, 1) * d2(i, 0)) / (v * v * v);
    }
    return out;
}

Eigen::VectorXd gaussian_smooth(const Eigen::Ref<const Eigen::VectorXd>& values, const Eigen::Ref<const Eigen::VectorXd>& s,
                        double length) {
    if (!(length > 0.0)) return values;
    const Eigen::Index m = values.size();
    if (m < 2) return values;
    // On the equal spacing h the weight depends only on the index offset k:
    // exp(-(k h / length)^2). It is cut where |k h| exceeds 8.5 standard
    // deviations (sigma = length / sqrt 2): the weights left out are below
    // exp(-36.125) = 2e-16 of the central one.
    const double h = (s[m - 1] - s[0]) / static_cast<double>(m - 1);
    const double reach = 8.5 * length / std::sqrt(2.0);
    const Eigen::Index window =
        h > 0.0 ? std::min<Eigen::Index>(m - 1, static_cast<Eigen::Index>(std::floor(reach / h))) : m - 1;
    Eigen::VectorXd kernel(window + 1);
    for (Eigen::Index k = 0; k <= window; ++k) {
        const double r = static_cast<double>(k) * h / length;
        kernel[k] = std::exp(-r * r);
    }
    Eigen::VectorXd out(m);
    for (Eigen::Index i = 0; i < m; ++i) {
        const Eigen::Index lo = std::max<Eigen::Index>(0, i - window);
        const Eigen::Index hi = std::min<Eigen::Index>(m - 1, i + window);
        double sum = 0.0, weight = 0.0;
        for (Eigen::Index j = lo; j <= hi; ++j) {
            const double w = kernel[j > i ? j - i : i - j];
            sum += w * values[j];
            weight += w;
        }
        out[i] = sum / std::max(weight, 1e-30);
    }
    return out;
}

std::optional<Eigen::VectorXd> refine_weight(const Eigen::Ref<const Eigen::VectorXd>& x_new,
                                              std::pair<double, double> limits) {
    const double x1 = std::min(limits.first, limits.second);
    const double x2 = std::max(limits.first, limits.second);
    if (!(x2 - x1 >= 1e-06)) return std::nullopt;
    const double h = std::max(0.02, 0.05 * (x2 - x1));
    Eigen::VectorXd w(x_new.size());
    for (Eigen::Index i = 0; i < x_new.size(); ++i) {
        const double x = x_new[i];
        w[i] = 0.5 * (1.0 + std::tanh((x - x1) / h)) * 0.5 * (1.0 + std::tanh((x2 - x) / h));
    }
    return w;
}

}  // namespace detail

using namespace detail;

// ----------------------------------------------------------- contour checks

int direction_changes(const Eigen::Ref<const Eigen::MatrixXd>& points, double threshold) {
    const auto x = points.col(0);
    if (x.size() == 0) return 0;
    const double span = std::max(extent(x), 1e-12);
    int count = 0, direction = 0;
    double anchor = x[0];
    for (Eigen::Index i = 1; i < x.size(); ++i) {
        const double v = x[i];
        if (std::fabs(v - anchor) < threshold * span) continue;  // scatter
        const int step = v > anchor ? 1 : -1;
        if (direction != 0 && step != direction) ++count;
        direction = step;
        anchor = v;
    }
    return count;
}

bool is_single_element(const Eigen::Ref<const Eigen::MatrixXd>& points) { return direction_changes(points) <= 1; }

bool is_closed_contour(const Eigen::Ref<const Eigen::MatrixXd>& points, double tolerance) {
    const Eigen::Index n = points.rows();
    if (n == 0) return false;
    const double size = std::max({extent(points.col(0)), extent(points.col(1)), 1e-12});
    const double gap = std::hypot(points(0, 0) - points(n - 1, 0), points(0, 1) - points(n - 1, 1));
    return gap < tolerance * size;
}

namespace {

// The loop of `m` distinct rows (and its first row again as the last, when
// it repeats it) turned round to start at its trailing edge, row `te`, the
// chord running from `nose` to that row, and closed there when the edge is
// sharp; the loop itself when the turn leaves it as it is or does not read
// as a single loop.
Eigen::MatrixX2d turned_to_start_at(const Eigen::MatrixX2d& loop, Eigen::Index m, const Eigen::RowVector2d& nose,
                                    Eigen::Index te) {
    // The cosine of the angle between the chord and the segment from each
    // neighbour to the trailing edge: near 1 along a surface, small across
    // the base of a blunt edge (turned from the chord by more than 60°).
    const Eigen::RowVector2d chord = (loop.row(te) - nose).normalized();
    const auto along = [&](Eigen::Index k) {
        const Eigen::RowVector2d d = loop.row(te) - loop.row(k);
        return d.norm() > 0.0 ? d.dot(chord) / d.norm() : 1.0;
    };
    const Eigen::Index before = (te + m - 1) % m, after = (te + 1) % m;
    const double c_before = along(before), c_after = along(after);
    Eigen::Index start = te;
    bool close = true;
    if (std::min(c_before, c_after) < 0.5) {
        close = false;  // a blunt edge: the base stays the gap between the ends
        // Both neighbours steep (a surface that hooks up to the corner, as
        // FX 79-W-470A's lower one does, 0.026 over 0.003): the base is the
        // longer segment, across the edge's whole thickness.
        const double to_before = (loop.row(te) - loop.row(before)).norm();
        const double to_after = (loop.row(te) - loop.row(after)).norm();
        if (std::max(c_before, c_after) < 0.5 ? to_after > to_before : c_after < c_before) start = after;
    }
    // Starting at that edge already, a loop is left alone unless it runs
    // along a surface back to it without giving it again.
    if (start == 0 && (!close || m < loop.rows())) return loop;
    Eigen::MatrixX2d out(m + (close ? 1 : 0), 2);
    for (Eigen::Index k = 0; k < m; ++k) out.row(k) = loop.row((start + k) % m);
    if (close) out.row(m) = out.row(0);
    if (direction_changes(out, 0.15) != 1) return loop;
    return out;
}

// Width of the loop (closed by the segment from its last row to its first)
// across the line normal to a -> b at the share f of the way, over |a b|;
// 0 where the line cuts it fewer than twice.
double width_across(const Eigen::MatrixX2d& loop, const Eigen::RowVector2d& a, const Eigen::RowVector2d& b,
                    double f) {
    const double length = (b - a).norm();
    const Eigen::RowVector2d u = (b - a) / length, v(-u.y(), u.x());
    double lo = INFINITY, hi = -INFINITY;
    const Eigen::Index n = loop.rows();
    for (Eigen::Index k = 0; k < n; ++k) {
        const Eigen::RowVector2d q0 = loop.row(k) - a, q1 = loop.row((k + 1) % n) - a;
        const double s0 = q0.dot(u) - f * length, s1 = q1.dot(u) - f * length;
        if ((s0 < 0.0) == (s1 < 0.0)) continue;
        const double y = (q0 + (s0 / (s0 - s1)) * (q1 - q0)).dot(v);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    return hi > lo ? (hi - lo) / length : 0.0;
}

// The distinct rows of a loop of five rows or more, taken round (the last
// left out where it repeats the first), its size (the larger extent) and
// whether it repeats its first row; nothing for a loop too short, not
// finite or of no size.
struct LoopShape {
    Eigen::Index distinct;
    double size;
    bool repeated;
};
std::optional<LoopShape> loop_shape(const Eigen::MatrixX2d& loop) {
    const Eigen::Index n = loop.rows();
    if (n < 5 || !loop.allFinite()) return std::nullopt;
    const double size = std::max(loop.col(0).maxCoeff() - loop.col(0).minCoeff(),
                                 loop.col(1).maxCoeff() - loop.col(1).minCoeff());
    if (!(size > 0.0)) return std::nullopt;
    const bool repeated = (loop.row(0) - loop.row(n - 1)).norm() <= 1e-10 * size;
    return LoopShape{repeated ? n - 1 : n, size, repeated};
}

}  // namespace

Eigen::MatrixX2d trailing_edge_first(const Eigen::MatrixX2d& loop) {
    const auto shape = loop_shape(loop);
    if (!shape) return loop;
    const auto [m, size, repeated] = *shape;
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < m; ++i)
        if (loop(i, 0) < loop(le, 0)) le = i;
    Eigen::Index te = 0;
    for (Eigen::Index i = 1; i < m; ++i)
        if ((loop.row(i) - loop.row(le)).norm() > (loop.row(te) - loop.row(le)).norm()) te = i;
    if (te == 0 || (!repeated && te == m - 1)) return loop;
    return turned_to_start_at(loop, m, loop.row(le), te);
}

Eigen::MatrixX2d thin_end_first(const Eigen::MatrixX2d& loop) {
    const auto shape = loop_shape(loop);
    if (!shape) return loop;
    const auto [m, size, repeated] = *shape;
    const Eigen::Index n = loop.rows();
    // The longest chord from where the list starts and ends.
    const Eigen::RowVector2d ends = 0.5 * (loop.row(0) + loop.row(n - 1));
    Eigen::Index far = 0;
    for (Eigen::Index i = 1; i < m; ++i)
        if ((loop.row(i) - ends).norm() > (loop.row(far) - ends).norm()) far = i;
    if (far == 0 || (!repeated && far == m - 1) || !((loop.row(far) - ends).norm() > 1e-6 * size)) return loop;
    const double at_ends = width_across(loop, ends, loop.row(far), NOSE_CHECK_STATION);
    const double at_far = width_across(loop, ends, loop.row(far), 1.0 - NOSE_CHECK_STATION);
    if (at_ends > NOSE_THICKNESS_RATIO * at_far) return turned_to_start_at(loop, m, ends, far);
    // Ends about as wide as the far row (a section of nearly even thickness,
    // a thick blunt tail) tell nothing; a list whose ends lie ahead of its far
    // row then starts at its nose, read from its ends it would be a section
    // turned beyond 90°: listed from the nose, GOE 16K (widths 1.6 : 1) and
    // 18 more of the real sections were stored upside down.
    if (at_ends * NOSE_THICKNESS_RATIO > at_far && loop(far, 0) > ends.x())
        return turned_to_start_at(loop, m, ends, far);
    // The far row is the nose. A list from a row of a surface near the
    // trailing edge reaches farther from it than its ends do.
    Eigen::Index te = 0;
    for (Eigen::Index i = 1; i < m; ++i)
        if ((loop.row(i) - loop.row(far)).norm() > (loop.row(te) - loop.row(far)).norm()) te = i;
    // It may be the first or the last row: a list that runs from its
    // trailing edge to a row of a surface near it, or from there to the
    // edge (a sharp edge, not the base of a blunt one).
    if (!((loop.row(te) - loop.row(far)).norm() > (1.0 + TAIL_REACH_GAIN) * (ends - loop.row(far)).norm())) return loop;
    return turned_to_start_at(loop, m, loop.row(far), te);
}

// ---------------------------------------------------- leading and trailing edge

Eigen::Vector2d trailing_edge(const Eigen::Ref<const Eigen::MatrixXd>& points) {
    const Eigen::Index n = points.rows();
    return 0.5 * (row_point(points, 0) + row_point(points, n - 1));
}

std::pair<double, Eigen::Vector2d> leading_edge(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                const NaturalCubicSpline* spline) {
    std::optional<NaturalCubicSpline> own;
    if (spline == nullptr) spline = &own.emplace(contour_spline(points));
    const Eigen::VectorXd& s = spline->knots();
    const Eigen::Index n = points.rows();
    const Eigen::Vector2d te = trailing_edge(points);

    // The data point farthest from the trailing edge (the first on a tie).
    Eigen::Index i = 0;
    double best = -1.0;
    for (Eigen::Index k = 0; k < n; ++k) {
        const double d = std::hypot(points(k, 0) - te.x(), points(k, 1) - te.y());
        if (d > best) {
            best = d;
            i = k;
        }
    }
    const double lo = s[std::max<Eigen::Index>(i - 1, 0)];
    const double hi = s[std::min<Eigen::Index>(i + 1, n - 1)];
    if (hi <= lo) return {s[i], row_point(points, i)};

    // Golden-section search for the largest distance between the neighbours.
    auto far = [&](double v) { return (spline_point(*spline, v) - te).norm(); };
    const double phi = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = lo, b = hi;
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double fc = far(c), fd = far(d);
    for (int it = 0; it < 60; ++it) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - phi * (b - a);
            fc = far(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + phi * (b - a);
            fd = far(d);
        }
        if (b - a < 1e-12) break;
    }
    const double s_le = 0.5 * (a + b);
    return {s_le, spline_point(*spline, s_le)};
}

// -------------------------------------------------------- placement, measures

namespace {

// The contour as a point array with its spline, leading and trailing edge.
struct Placed {
    Eigen::MatrixX2d pts;
    NaturalCubicSpline spline;
    Eigen::Vector2d le;
    Eigen::Vector2d te;
};

Placed placed(const Eigen::Ref<const Eigen::MatrixXd>& points) {
    Placed p;
    p.pts = as_points(points);
    p.spline = contour_spline(p.pts);
    p.le = leading_edge(p.pts, &p.spline).second;
    p.te = trailing_edge(p.pts);
    return p;
}

std::pair<double, double> chord_and_angle(const Placed& p) {
    const double dx = p.te.x() - p.le.x(), dy = p.te.y() - p.le.y();
    return {std::hypot(dx, dy), degrees(std::atan2(dy, dx))};
}

}  // namespace

Eigen::MatrixX2d normalize(const Eigen::Ref<const Eigen::MatrixXd>& points, RepairReport* report) {
    const Placed p = placed(points);
    const double chord = std::hypot(p.te.x() - p.le.x(), p.te.y() - p.le.y());
    if (!(chord >= 1e-12)) throw InvalidValue("前縁と後縁が重なっていて翼弦長を決められません");
    Eigen::MatrixX2d out = (p.pts.rowwise() - p.le.transpose()) / chord;
    if (report != nullptr) {
        report->chord_before = chord;
        report->normalized = true;
        if (std::fabs(chord - 1.0) > 0.0001 || std::hypot(p.le.x(), p.le.y()) > 0.0001) {
            report->notes.push_back("翼弦長 " + cformat("%.6f", chord) + " を 1 に、前縁を原点に直しました（NORM）");
        }
    }
    return out;
}

Eigen::MatrixX2d derotate(const Eigen::Ref<const Eigen::MatrixXd>& points, RepairReport* report) {
    const Placed p = placed(points);
    const double angle = std::atan2(p.te.y() - p.le.y(), p.te.x() - p.le.x());
    if (report != nullptr) {
        report->angle_before_deg = degrees(angle);
        report->derotated = true;
        if (std::fabs(degrees(angle)) > 0.01) {
            report->notes.push_back("座標に付いていた迎え角 " + cformat("%+.4f", degrees(angle)) +
                                    "° を 0 に戻しました（DERO）");
        }
    }
    if (std::fabs(angle) < 1e-15) return p.pts;
    const double c = std::cos(-angle), sn = std::sin(-angle);
    Eigen::MatrixX2d out(p.pts.rows(), 2);
    for (Eigen::Index i = 0; i < p.pts.rows(); ++i) {
        const double rx = p.pts(i, 0) - p.le.x(), ry = p.pts(i, 1) - p.le.y();
        out(i, 0) = p.le.x() + rx * c - ry * sn;
        out(i, 1) = p.le.y() + rx * sn + ry * c;
    }
    return out;
}

std::pair<double, double> chord_and_angle(const Eigen::Ref<const Eigen::MatrixXd>& points) {
    return chord_and_angle(placed(points));
}

double te_gap(const Eigen::Ref<const Eigen::MatrixXd>& points) {
    const Placed p = placed(points);
    const double chord = std::max(std::hypot(p.te.x() - p.le.x(), p.te.y() - p.le.y()), 1e-12);
    const Eigen::Index n = p.pts.rows();
    return std::hypot(p.pts(0, 0) - p.pts(n - 1, 0), p.pts(0, 1) - p.pts(n - 1, 1)) / chord;
}

// ------------------------------------------------------------- repanelling

Eigen::MatrixX2d repanel(const Eigen::Ref<const Eigen::MatrixXd>& points, double n_panel, double cvpar, double cterat,
                         double ctrrat, std::pair<double, double> xsref, std::pair<double, double> xpref,
                         RepairReport* report) {
    const Eigen::MatrixX2d pts = as_points(points);
    const Eigen::Index n_in = pts.rows();
    const NaturalCubicSpline spline = contour_spline(pts);
    // The perimeter of the points themselves: the 1e-12 steps that keep the
    // knots of repeated points apart are no length.
    double perimeter = 0.0;
    for (Eigen::Index k = 1; k < n_in; ++k) perimeter += (pts.row(k) - pts.row(k - 1)).norm();
    if (!(perimeter > 0.0)) throw InvalidValue("座標の周長が 0 です");
    if (n_panel > MAX_PANEL_COUNT) {
        throw InvalidValue("節点の数が多すぎます（" + std::to_string(MAX_PANEL_COUNT) + " 点まで）");
    }
    const int n = n_panel >= 20.0 ? static_cast<int>(std::trunc(n_panel)) : 20;

    const double L = spline.knots()[n_in - 1];
    const int m = static_cast<int>(std::max<Eigen::Index>(8 * n_in, 2000));
    const Eigen::VectorXd grid = linspace(0.0, L, m);

    const Eigen::VectorXd kappa = gaussian_smooth(contour_curvature(grid, spline), grid, 0.002 * L);
    const double s_le = leading_edge(pts, &spline).first;
    const double kappa_le = std::max(interp(s_le, grid, kappa), 1e-09);

    // Node density: 1 on flat stretches, up to 1 + 24 cvpar at the leading
    // edge's curvature and beyond.
    const double gain = std::fmax(cvpar, 0.0) * LE_DENSITY_GAIN;
    Eigen::VectorXd rho(m);
    for (int k = 0; k < m; ++k) {
        const double q = std::pow(std::clamp(kappa[k] / kappa_le, 0.0, 1.0), LE_CURV_POWER);
        rho[k] = 1.0 + gain * q;
    }
    const double rho_le = interp(s_le, grid, rho);

    // Lifted toward the trailing-edge level near both ends, never lowered.
    const double rho_te = std::fmax(cterat, 0.001) * rho_le;
    for (int k = 0; k < m; ++k) {
        const double d = std::min(grid[k], L - grid[k]);
        const double r = d / (TE_REACH * L);
        rho[k] += std::max(rho_te - rho[k], 0.0) * std::exp(-r * r);
    }

    // Refinement intervals: upper surface up to the leading edge, lower after.
    const Eigen::MatrixX2d xy = contour_points(grid, spline);
    const double rho_r = std::fmax(ctrrat, 0.001) * rho_le;
    for (const bool upper : {true, false}) {
        const auto w = refine_weight(xy.col(0), upper ? xsref : xpref);
        if (!w) continue;
        for (int k = 0; k < m; ++k) {
            if ((grid[k] <= s_le) != upper) continue;
            rho[k] = rho[k] * (1.0 - (*w)[k]) + rho_r * (*w)[k];
        }
    }
    rho = rho.cwiseMax(1e-06);

    // Nodes at equal steps of the integrated density.
    Eigen::VectorXd cumulative(m);
    cumulative[0] = 0.0;
    for (int k = 1; k < m; ++k) {
        cumulative[k] = cumulative[k - 1] + 0.5 * (rho[k - 1] + rho[k]) * (grid[k] - grid[k - 1]);
    }
    Eigen::VectorXd sigma = interp(linspace(0.0, cumulative[m - 1], n), cumulative, grid);
    sigma[0] = 0.0;
    sigma[n - 1] = L;
    const Eigen::Index nearest = argmin((sigma.array() - s_le).abs().matrix());
    if (0 < nearest && nearest < n - 1) sigma[nearest] = s_le;
    for (int j = 1; j < n; ++j) sigma[j] = std::max(sigma[j], sigma[j - 1]);

    Eigen::MatrixX2d out = contour_points(sigma, spline);
    // A tab stays straight. The spline bows its strip between the last two
    // rows of each surface, bent by the corner where the tab meets the
    // section: VR-8b's flat 0.005 strip sagged by 0.00095 of the chord, and
    // VR-7b's thinned by 0.00015, enough that shearing the trailing edge
    // shut (as the mapping theories do) crossed the two surfaces.
    const Eigen::VectorXd& s = spline.knots();
    if (ends_in_a_tab(pts) && s[1] < s_le && s_le < s[n_in - 2]) {
        for (int j = 0; j < n; ++j) {
            const Eigen::Index k = sigma[j] <= s[1] ? 0 : sigma[j] >= s[n_in - 2] ? n_in - 2 : -1;
            if (k < 0) continue;
            const double t = (sigma[j] - s[k]) / (s[k + 1] - s[k]);
            out.row(j) = pts.row(k) + t * (pts.row(k + 1) - pts.row(k));
        }
    }
    out.row(0) = pts.row(0);
    out.row(n - 1) = pts.row(n_in - 1);
    if (report != nullptr) {
        report->repaneled = true;
        report->notes.push_back("節点を " + std::to_string(n_in) + " 点から " + std::to_string(n) +
                                " 点へ配り直しました（PANE・曲率の効き " + cformat("%.2f", cvpar) + "／後縁密度比 " +
                                cformat("%.2f", cterat) + "）");
    }
    return out;
}

// ------------------------------------------------------------- entry points

std::pair<Eigen::MatrixX2d, RepairReport> repair(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                 const RepairOptions& options) {
    Eigen::MatrixX2d pts = as_points(points);
    RepairReport report;
    report.point_count_before = static_cast<int>(pts.rows());
    pts = drop_count_line(pts, report);
    pts = drop_bad_points(pts, report);
    pts = to_selig(pts, report);
    // A loop listed from a point along a surface reverses twice, as two
    // elements would; started at its trailing edge it is one airfoil.
    if (!is_single_element(pts)) {
        const Eigen::MatrixX2d turned = trailing_edge_first(pts);
        if (is_single_element(turned)) {
            pts = turned;
            report.notes.push_back(TURNED_NOTE);
        }
    }

    if (!is_closed_contour(pts) || direction_changes(pts) < 1) {
        report.not_an_airfoil = true;
        report.notes.push_back(
            "後縁で閉じた翼型の輪郭になっていません（前縁で折り返していない／始点と終点が離れている）。"
            "座標はそのままにしました");
        report.point_count_after = static_cast<int>(pts.rows());
        return {pts, report};
    }
    if (!is_single_element(pts)) {
        report.multi_element = true;
        report.notes.push_back(
            "1 つのファイルに翼型が複数入っています（多要素翼）。まとめて直すと形が崩れるので、座標はそのままにしました");
        report.point_count_after = static_cast<int>(pts.rows());
        report.te_gap_before = 0.0;
        report.te_gap_after = 0.0;
        return {pts, report};
    }
    // A loop listed from its nose (or from a point of a surface near it)
    // reverses once, as a loop from its trailing edge does; its thick end
    // shows where it starts, however the section is turned.
    {
        const Eigen::MatrixX2d turned = thin_end_first(pts);
        if (turned.rows() != pts.rows() || turned != pts) {
            pts = turned;
            if (std::find(report.notes.begin(), report.notes.end(), TURNED_NOTE) == report.notes.end()) {
                report.notes.push_back(TURNED_NOTE);
            }
        }
    }
    pts = order_upper_first(pts, report);
    report.te_gap_before = te_gap(pts);
    const Placed measured = placed(pts);
    const auto [chord, angle] = chord_and_angle(measured);
    report.chord_before = chord;
    report.angle_before_deg = angle;

    // A contour of chord 1 at no incidence still needs placing when its
    // leading edge lies off the origin (a shifted contour).
    const bool asked = options.normalize || options.derotate;
    const bool needed = options.force_place || std::fabs(chord - 1.0) > NORMALIZE_TOLERANCE ||
                        std::fabs(angle) > DEROTATE_MIN_DEG || measured.le.norm() > NORMALIZE_TOLERANCE * chord;
    if (asked && !needed) {
        report.notes.push_back("翼弦長 " + cformat("%.6f", chord) + "・座標の迎え角 " + format_real(angle, 3, 'f', true) +
                               "° はそのまま使える範囲なので、位置と向きは動かしませんでした");
    } else if (asked) {
        pts = normalize(pts, &report);
        pts = derotate(pts, &report);
        pts = normalize(pts);
    }
    if (options.repanel) {
        pts = repanel(pts, options.n_panel, options.cvpar, options.cterat, options.ctrrat, options.xsref,
                      options.xpref, &report);
    }
    report.point_count_after = static_cast<int>(pts.rows());
    report.te_gap_after = te_gap(pts);
    return {pts, report};
}

std::vector<std::pair<double, double>> repair_points(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                     const RepairOptions& options) {
    const Eigen::MatrixX2d pts = repair(points, options).first;
    std::vector<std::pair<double, double>> out;
    out.reserve(static_cast<size_t>(pts.rows()));
    for (Eigen::Index i = 0; i < pts.rows(); ++i) out.emplace_back(pts(i, 0), pts(i, 1));
    return out;
}

std::string format_dat(const std::string& name, const Eigen::Ref<const Eigen::MatrixXd>& points, int decimals) {
    if (points.rows() > 0 && points.cols() != 2) throw InvalidValue("座標は (N, 2) の形で渡してください");
    std::string out = airfoil_coordinates::name_line(name, "airfoil") + "\n";
    const int width = decimals + 4;
    for (Eigen::Index i = 0; i < points.rows(); ++i) {
        out += cformat("%*.*f %*.*f\n", width, decimals, points(i, 0), width, decimals, points(i, 1));
    }
    return out;
}

}  // namespace halvane::airfoil_repair
