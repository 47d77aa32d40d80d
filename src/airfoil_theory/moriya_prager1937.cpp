// The 1937 vortex-sheet method of Moriya's engine: contour discretisation and
// the dense Nystrom system.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/dense_solver.h"
#include "common/errors.h"

namespace halvane::moriya_airfoil {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Row i - 1 and row i + 1, cyclically.
Points shifted(const Points& p, int by) {
    const Eigen::Index n = p.rows();
    Points out(n, 2);
    for (Eigen::Index i = 0; i < n; ++i) out.row(i) = p.row(((i + by) % n + n) % n);
    return out;
}

}  // namespace

namespace detail {

Points remove_duplicate_close(const Points& p) {
    if (p.rows() < 3) throw InvalidValue("輪郭には3点以上必要です。");
    Eigen::Index n = p.rows();
    if ((p.row(0) - p.row(n - 1)).norm() < 1e-12) --n;
    std::vector<Eigen::Index> keep{0};
    for (Eigen::Index i = 1; i < n; ++i)
        if ((p.row(i) - p.row(i - 1)).norm() > 1e-13) keep.push_back(i);
    if (keep.size() < 3) throw InvalidValue("重複点除去後の輪郭点が不足しています。");
    Points out(static_cast<Eigen::Index>(keep.size()), 2);
    for (size_t k = 0; k < keep.size(); ++k) out.row(static_cast<Eigen::Index>(k)) = p.row(keep[k]);
    return out;
}

double closed_perimeter(const Points& p) {
    double L = 0.0;
    for (Eigen::Index j = 0; j < p.rows(); ++j) L += (p.row((j + 1) % p.rows()) - p.row(j)).norm();
    return L;
}

Points resample_closed_contour(const Points& p, int n_points, double first_at) {
    const Points q = remove_duplicate_close(p);
    const Eigen::Index m = q.rows();
    std::vector<double> s(static_cast<size_t>(m) + 1, 0.0);
    Eigen::VectorXd qx(m + 1), qy(m + 1);
    for (Eigen::Index j = 0; j <= m; ++j) {
        qx[j] = q(j % m, 0);
        qy[j] = q(j % m, 1);
    }
    for (Eigen::Index j = 0; j < m; ++j) {
        const double L = std::hypot(qx[j + 1] - qx[j], qy[j + 1] - qy[j]);
        if (!(L > 0.0)) throw InvalidValue("輪郭にゼロ長さ線分があります。");
        s[static_cast<size_t>(j) + 1] = s[static_cast<size_t>(j)] + L;
    }
    const double perimeter = s.back();
    Points out(n_points, 2);
    for (int k = 0; k < n_points; ++k) {
        double t = std::fmod(first_at + k * perimeter / n_points, perimeter);
        if (t < 0.0) t += perimeter;
        // The segment [s_j, s_j+1) that holds t.
        const auto at = std::upper_bound(s.begin(), s.end() - 1, t);
        const Eigen::Index j = std::max<Eigen::Index>(0, (at - s.begin()) - 1);
        const double w = (t - s[static_cast<size_t>(j)]) / (s[static_cast<size_t>(j) + 1] - s[static_cast<size_t>(j)]);
        out(k, 0) = t == s[static_cast<size_t>(j)] ? qx[j] : qx[j] + w * (qx[j + 1] - qx[j]);
        out(k, 1) = t == s[static_cast<size_t>(j)] ? qy[j] : qy[j] + w * (qy[j + 1] - qy[j]);
    }
    return out;
}

ContourDiscretization contour_geometry(const Points& p, int contour_id) {
    const Eigen::Index n = p.rows();
    const Points prev = shifted(p, -1), next = shifted(p, 1);
    ContourDiscretization c;
    c.points = p;
    c.tangent.resize(n, 2);
    c.inward_normal.resize(n, 2);
    c.ds.resize(n);
    c.curvature_radius.resize(n);
    const bool ccw = theory_adapter::signed_area(p) > 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::RowVector2d d = next.row(i) - prev.row(i);
        const Eigen::RowVector2d t = d / std::max(d.norm(), 1e-30);
        c.tangent.row(i) = t;
        c.inward_normal.row(i) = ccw ? Eigen::RowVector2d(-t[1], t[0]) : Eigen::RowVector2d(t[1], -t[0]);
        const Eigen::RowVector2d a = p.row(i) - prev.row(i), b = next.row(i) - p.row(i);
        c.ds[i] = 0.5 * (a.norm() + b.norm());
        const double kappa = std::abs(2.0 * (a[0] * b[1] - a[1] * b[0])) / std::max(a.norm() * b.norm() * d.norm(), 1e-30);
        c.curvature_radius[i] = kappa > 1e-12 ? 1.0 / kappa : kInf;
    }
    c.source_contour = contour_id;
    Eigen::Index imax = 0;
    if (n > 0) p.col(0).maxCoeff(&imax);
    c.stagnation_index = static_cast<int>(imax);
    return c;
}

}  // namespace detail

// ---------------------------------------------------------------------------

std::vector<Array> PragerMoriyaResult::velocities_by_contour() const {
    std::vector<Array> out;
    for (const auto& [b, e] : contour_slices) out.push_back(velocity.segment(b, e - b));
    return out;
}

std::vector<double> PragerMoriyaResult::circulation_by_contour() const {
    std::vector<double> out;
    for (size_t c = 0; c < contour_slices.size(); ++c) {
        const auto [b, e] = contour_slices[c];
        out.push_back((velocity.segment(b, e - b) * contours[c].ds).sum());
    }
    return out;
}

struct PragerMoriyaSystem::Impl {
    std::vector<ContourDiscretization> contours;
    std::vector<std::pair<int, int>> slices;
    Eigen::MatrixXd matrix;  // the equations, then one Kutta row per contour
    Eigen::MatrixXd stream;  // right-hand sides of the free stream along x and along y, speed 1
    Eigen::MatrixXd speeds;  // the least-squares speeds of the two
    double condition = 0.0;
};

PragerMoriyaSystem::PragerMoriyaSystem(const std::vector<Contour>& contours, const PragerMoriyaOptions& options)
    : _impl(std::make_unique<Impl>()) {
    if (contours.empty()) throw InvalidValue("少なくとも1つの輪郭が必要です。");
    std::vector<int> counts = options.n_points_per_contour;
    if (counts.empty()) {
        counts.assign(contours.size(), options.n_points);
    } else if (counts.size() != contours.size()) {
        throw InvalidValue("n_points の長さは輪郭数と一致させてください。");
    }
    for (int n : counts)
        if (n < 3) throw InvalidValue("n_points は3以上にしてください。");
    Impl& s = *_impl;
    for (const auto& [x, y] : contours)
        if (x.size() != y.size()) throw InvalidValue("各輪郭の x,y の長さが一致しません。");
    if (options.stagnation_indices && options.stagnation_indices->size() != contours.size())
        throw InvalidValue("stagnation_indices は輪郭ごとに1個指定してください。");
    for (size_t c = 0; c < contours.size(); ++c) {
        const auto& [x, y] = contours[c];
        Points p(x.size(), 2);
        p.col(0) = x.matrix();
        p.col(1) = y.matrix();
        const Points q = detail::remove_duplicate_close(p);
        const int n = counts[c];
        const double step = detail::closed_perimeter(q) / n;
        // The trailing edge (the rear stagnation point) lies midway between
        // two points, half a step from either: a point on a corner of finite
        // angle has no tangent, and its speed is not the speed of the flow
        // that leaves the edge. The edge is where the equally spaced grid from
        // the first given point has its point `after`, or by default the first
        // given point of largest x; the points follow it half a step apart.
        int after = 0;
        double edge = 0.0;
        if (options.stagnation_indices) {
            after = (((*options.stagnation_indices)[c] % n) + n) % n;
            edge = after * step;
        } else {
            Eigen::Index tip = 0;
            q.col(0).maxCoeff(&tip);
            for (Eigen::Index j = 0; j < tip; ++j) edge += (q.row(j + 1) - q.row(j)).norm();
            after = static_cast<int>(std::lround(edge / step)) % n;
        }
        s.contours.push_back(detail::contour_geometry(
            detail::resample_closed_contour(q, n, edge + (0.5 - after) * step), static_cast<int>(c)));
        s.contours.back().stagnation_index = after;
        // The points are equally spaced in arc length along the given
        // contour: that step is every point's trapezoid weight. The chords
        // between the new points are shorter, and weights taken from them
        // spoil the one-dimensional null space of the equation (the
        // circulation), which costs an error of order 1/n.
        s.contours.back().ds.setConstant(step);
    }
    const int C = static_cast<int>(contours.size());
    int N = 0;
    for (int n : counts) {
        s.slices.emplace_back(N, N + n);
        N += n;
    }
    Points P(N, 2), normal(N, 2), tangent(N, 2);
    Array ds(N), rho(N);
    for (size_t c = 0; c < contours.size(); ++c) {
        const int b = s.slices[c].first, n = counts[c];
        P.middleRows(b, n) = s.contours[c].points;
        tangent.middleRows(b, n) = s.contours[c].tangent;
        normal.middleRows(b, n) = s.contours[c].inward_normal;
        ds.segment(b, n) = s.contours[c].ds;
        rho.segment(b, n) = s.contours[c].curvature_radius;
    }
    Eigen::MatrixXd K(N, N);
    for (int sidx = 0; sidx < N; ++sidx) {
        for (int t = 0; t < N; ++t) {
            const double rx = P(sidx, 0) - P(t, 0), ry = P(sidx, 1) - P(t, 1);
            const double q = rx * rx + ry * ry;
            K(t, sidx) = q > 1e-28 ? (rx * normal(t, 0) + ry * normal(t, 1)) * ds[sidx] / (kPi * q) : 0.0;
        }
    }
    if (options.diagonal_curvature)
        for (int t = 0; t < N; ++t) K(t, t) = std::isfinite(rho[t]) ? ds[t] / (2.0 * kPi * rho[t]) : 0.0;
    if (options.back_diagonal_correction) {
        // A vortex element on a closed contour induces no net flux through
        // it: Σ_t ds_t K(t, s) = ds_s over the contour of s, and with the
        // equal step of a contour each column of its block sums to 1. Where
        // the surfaces meet at a small angle or a cusp, the point across the
        // edge lies far closer than the step: the columns there miss by
        // several units, more as the points are refined on a cusp, and the
        // circulation (set by exactly those points) wanders. The entry of the
        // point facing the source across the body takes up the miss: the
        // points lie at equal steps from the edge on both surfaces, so the
        // point facing `after + k` is `after - 1 - k`. This runs from the
        // edge, over at most a quarter of the contour either side, for as
        // long as the pair is closer than on a wedge of THIN_EDGE; on a wider
        // edge the miss beside the corner is a fixed property of the wedge,
        // and the plain sheet converges at first order.
        constexpr double THIN_EDGE = 14.0 * kPi / 180.0;
        for (int c = 0; c < C; ++c) {
            const int b = s.slices[static_cast<size_t>(c)].first, n = counts[static_cast<size_t>(c)];
            const int after = s.contours[static_cast<size_t>(c)].stagnation_index;
            for (int k = 0; k < n / 4; ++k) {
                const int one = b + (after + k) % n, other = b + ((after - 1 - k) % n + n) % n;
                if ((P.row(one) - P.row(other)).norm() > (2 * k + 1) * ds[b] * std::sin(0.5 * THIN_EDGE)) break;
                K(other, one) += 1.0 - K.block(b, one, n, 1).sum();
                K(one, other) += 1.0 - K.block(b, other, n, 1).sum();
            }
        }
    }
    // The equation at every point, and below them the Kutta condition of
    // every contour: the flow leaves the edge with equal speeds on both
    // sides, v(after - 1) + v(after) = 0 along the direction of the points.
    // The equations alone fix the solution but for the circulation (the
    // null space of the sheet), so all rows are solved together by least
    // squares, the free stream along x and along y once each: the speed at
    // any angle is their blend.
    s.matrix = Eigen::MatrixXd::Zero(N + C, N);
    s.matrix.topRows(N) = Eigen::MatrixXd::Identity(N, N) - K;
    for (int c = 0; c < C; ++c) {
        const int b = s.slices[static_cast<size_t>(c)].first, n = counts[static_cast<size_t>(c)];
        const int after = s.contours[static_cast<size_t>(c)].stagnation_index;
        s.matrix(N + c, b + after) = 1.0;
        s.matrix(N + c, b + (after + n - 1) % n) = 1.0;
    }
    s.stream = Eigen::MatrixXd::Zero(N + C, 2);
    s.stream.topRows(N) = 2.0 * tangent;
    const double cutoff = std::numeric_limits<double>::epsilon() * static_cast<double>(N + C);
    const LeastSquares ls = least_squares(s.matrix, s.stream, cutoff);
    s.speeds = ls.x;
    const Eigen::VectorXd& sv = ls.singular_values;
    s.condition = sv[sv.size() - 1] > 0.0 ? sv[0] / sv[sv.size() - 1] : std::numeric_limits<double>::infinity();
}

PragerMoriyaSystem::~PragerMoriyaSystem() = default;
PragerMoriyaSystem::PragerMoriyaSystem(PragerMoriyaSystem&&) noexcept = default;
PragerMoriyaSystem& PragerMoriyaSystem::operator=(PragerMoriyaSystem&&) noexcept = default;

const std::vector<ContourDiscretization>& PragerMoriyaSystem::contours() const { return _impl->contours; }

PragerMoriyaResult PragerMoriyaSystem::solve(double alpha_deg, double V) const {
    const Impl& s = *_impl;
    const double a = alpha_deg * kPi / 180.0;
    const Eigen::VectorXd rhs = V * (s.stream.col(0) * std::cos(a) + s.stream.col(1) * std::sin(a));
    const Eigen::VectorXd v = V * (s.speeds.col(0) * std::cos(a) + s.speeds.col(1) * std::sin(a));
    PragerMoriyaResult r;
    r.contours = s.contours;
    r.velocity = v.array();
    r.cp = 1.0 - (r.velocity / V).square();
    r.matrix = s.matrix;
    r.rhs = rhs.array();
    r.alpha_deg = alpha_deg;
    r.V = V;
    r.residual_norm = (s.matrix * v - rhs).norm();
    r.condition_number = s.condition;
    r.contour_slices = s.slices;
    return r;
}

PragerMoriyaResult solve_prager_moriya_1937(const std::vector<Contour>& contours, const PragerMoriyaOptions& options) {
    return PragerMoriyaSystem(contours, options).solve(options.alpha_deg, options.V);
}

PragerMoriyaResult solve_prager_moriya_1937(const Contour& contour, const PragerMoriyaOptions& options) {
    return solve_prager_moriya_1937(std::vector<Contour>{contour}, options);
}

}  // namespace halvane::moriya_airfoil
