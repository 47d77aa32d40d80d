#include "panel/suscap_geometry.h"

#include <Eigen/QR>
#include <Eigen/SVD>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::suscap {

namespace {

void set_row3(Points& p, Index i, const Vec3& v) {
    p(i, 0) = v[0];
    p(i, 1) = v[1];
    p(i, 2) = v[2];
}

// scale ⊙ (R x), the rotation first, each component summed in column order.
Vec3 map_point(const Vec3& x, const Vec3& scale, const std::optional<Mat3>& R) {
    Vec3 y = x;
    if (R) {
        const Mat3& r = *R;
        for (int i = 0; i < 3; ++i) y[i] = x[0] * r(i, 0) + x[1] * r(i, 1) + x[2] * r(i, 2);
    }
    return Vec3(scale[0] * y[0], scale[1] * y[1], scale[2] * y[2]);
}

// A row (a0, a1, r) of a fit A·g ≈ r over two unknowns.
using FitRow = std::array<double, 3>;

// The minimum-norm least-squares solution of A·g ≈ r over the rows, with
// singular values of A at or below cutoff·σmax counting as zero, as
// least_squares (dgelsd) defines it, from the 2 × 2 normal matrix
// AᵀA = V·diag(σ²)·Vᵀ: a direction is kept while σ² > cutoff²·σmax², so the
// normal matrix solved has a condition of at most 1/cutoff² and the solution
// agrees with dgelsd's to rounding. The fit of every panel's gradient is of
// this size; dgelsd's set-up cost 2 µs a panel, three quarters of an
// evaluation of the surface speeds. A neighbour at no offset (a row of
// zeros whose difference is weighted by the floor's 1e12) adds exactly
// nothing here, where dgelsd's rounding of that row moved the fit of the
// others by up to 1e-4 of the gradient. Sums that overflow, or a value that
// is not finite, go to least_squares as before (which refuses the latter).
Eigen::Vector2d two_column_fit(const std::vector<FitRow>& rows, double cutoff) {
    double p = 0.0, q = 0.0, s = 0.0, c0 = 0.0, c1 = 0.0;
    for (const FitRow& row : rows) {
        p += row[0] * row[0];
        q += row[0] * row[1];
        s += row[1] * row[1];
        c0 += row[0] * row[2];
        c1 += row[1] * row[2];
    }
    if (!std::isfinite(p + q + s + c0 + c1)) {
        Eigen::MatrixXd A(static_cast<Index>(rows.size()), 2);
        VectorXd rhs(static_cast<Index>(rows.size()));
        for (size_t m = 0; m < rows.size(); ++m) {
            A(static_cast<Index>(m), 0) = rows[m][0];
            A(static_cast<Index>(m), 1) = rows[m][1];
            rhs[static_cast<Index>(m)] = rows[m][2];
        }
        return least_squares(A, rhs, cutoff).x.col(0);
    }
    // The eigenvalues λ1 ≥ λ2 ≥ 0 of [[p, q], [q, s]]; λ2 as det/λ1.
    const double lambda1 = 0.5 * (p + s) + std::hypot(0.5 * (p - s), q);
    if (!(lambda1 > 0.0)) return Eigen::Vector2d::Zero();
    const double det = p * s - q * q;
    const double lambda2 = std::max(0.0, det / lambda1);
    if (lambda2 > cutoff * cutoff * lambda1) return Eigen::Vector2d(s * c0 - q * c1, p * c1 - q * c0) / det;
    // One direction: along v1, the eigenvector of λ1, which both
    // (λ1 − s, q) and (q, λ1 − p) are where not zero; the longer is taken.
    Eigen::Vector2d v(lambda1 - s, q);
    const Eigen::Vector2d w(q, lambda1 - p);
    if (w.squaredNorm() > v.squaredNorm()) v = w;
    v.normalize();
    return v * ((v[0] * c0 + v[1] * c1) / lambda1);
}

// The minimum-norm least-squares solution of a small fit A·x ≈ b (a few
// tens of rows, no more columns than rows), singular values at or below
// cutoff·σmax counting as zero, as least_squares defines it: A = Q·R by
// Householder reflections, then R (whose singular values are A's) by
// Eigen's Jacobi SVD. For a problem this small dgelsd's set-up (its
// workspace query, checks and allocations) costs several times the
// decomposition. Any other shape, or a value that is not finite, goes to
// least_squares as before (which refuses the latter).
LeastSquares small_fit(const Eigen::MatrixXd& A, const VectorXd& b, double cutoff) {
    const Index n = A.cols();
    if (n == 0 || A.rows() < n || !A.allFinite() || !b.allFinite()) return least_squares(A, b, cutoff);
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(A);
    const VectorXd qtb = qr.householderQ().transpose() * b;
    const Eigen::MatrixXd R = qr.matrixQR().topRows(n).triangularView<Eigen::Upper>();
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(R, Eigen::ComputeFullU | Eigen::ComputeFullV);
    LeastSquares out;
    out.singular_values = svd.singularValues();
    out.x = Eigen::MatrixXd::Zero(n, 1);
    const double floor = cutoff * out.singular_values[0];
    for (Index r = 0; r < n && out.singular_values[r] > floor; ++r) {
        out.x.col(0) += svd.matrixV().col(r) * (svd.matrixU().col(r).dot(qtb.head(n)) / out.singular_values[r]);
        out.rank = r + 1;
    }
    return out;
}

}  // namespace

Points as_points(const std::vector<double>& flat) {
    if (flat.size() % 3 != 0) {
        throw InvalidValue("座標の個数が 3 の倍数ではありません (" + std::to_string(flat.size()) + " 個)");
    }
    const Index m = static_cast<Index>(flat.size() / 3);
    Points p(m, 3);
    for (Index i = 0; i < m; ++i) {
        for (int c = 0; c < 3; ++c) p(i, c) = flat[static_cast<size_t>(3 * i + c)];
    }
    return p;
}

// ---------------------------------------------------------------- surface gradient

std::optional<Vec3> shared_side_midpoint(const std::array<Vec3, 4>& a, const std::array<Vec3, 4>& b,
                                         const Vec3& centre_a, const Vec3& centre_b, double tolerance) {
    const auto same = [tolerance](const Vec3& p, const Vec3& q) { return (p - q).norm() <= tolerance; };
    const auto is_side_of_b = [&](const Vec3& u, const Vec3& v) {
        for (size_t k = 0; k < 4; ++k) {
            const Vec3& x = b[k];
            const Vec3& y = b[(k + 1) % 4];
            if ((same(x, u) && same(y, v)) || (same(x, v) && same(y, u))) return true;
        }
        return false;
    };
    std::optional<Vec3> edge;
    double shortest = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < 4; ++k) {
        const Vec3& u = a[k];
        const Vec3& v = a[(k + 1) % 4];
        if (same(u, v) || !is_side_of_b(u, v)) continue;
        const Vec3 mid = 0.5 * (u + v);
        const double path = (mid - centre_a).norm() + (centre_b - mid).norm();
        if (path < shortest) {
            shortest = path;
            edge = mid;
        }
    }
    return edge;
}

Points fitted_surface_gradient(const GradientFrames& f, const std::vector<IndexArray>& sten,
                               const SharedEdgeMidpoint& shared_edge, const VectorXd& phi, Index fewest) {
    const Index N = f.centre.rows();
    Points vt = Points::Zero(N, 3);
    std::vector<FitRow> rows;
    for (Index i = 0; i < N; ++i) {
        const IndexArray& j = sten[static_cast<size_t>(i)];
        const Index k = j.size();
        if (k < std::max<Index>(fewest, 1)) continue;
        const Vec3 ci = row3(f.centre, i), li = row3(f.l, i), mi = row3(f.m, i);
        rows.clear();
        for (Index m = 0; m < k; ++m) {
            const Vec3 d = row3(f.centre, j[m]) - ci;
            double xi = dot3(d, li), eta = dot3(d, mi);
            // A neighbour across an edge (a body's end cap, a corner: its
            // normal turned by more than 55°) lies mostly off the panel's
            // plane, and Δφ over its short in-plane offset would be a spurious
            // huge gradient: unfolded into the plane, the offset keeps its
            // in-plane direction and takes the full length. On a smooth
            // surface the in-plane offset is the right one (exact to second
            // order for the potential sampled on a circle) and stays.
            // Across an edge the two share (a thin section's leading edge,
            // where the centres lie straight across the edge from one
            // another and the in-plane offset all but vanishes) the offset
            // runs from the centre to the edge's midpoint, in the plane, and
            // on over the neighbour to its centre: Δφ over the path along
            // the surface. A pair without a direction in the plane adds
            // nothing.
            const double planar = std::sqrt(xi * xi + eta * eta);
            const double length = norm3(d);
            if (dot3(row3(f.normal, i), row3(f.normal, j[m])) < EDGE_COSINE) {
                const std::optional<Vec3> edge = shared_edge(i, j[m]);
                const Vec3 to_edge = edge ? Vec3(*edge - ci) : Vec3::Zero();
                const double ex = dot3(to_edge, li), ey = dot3(to_edge, mi);
                const double edge_planar = std::sqrt(ex * ex + ey * ey);
                if (edge && edge_planar > 1e-9 * length) {
                    const double path = norm3(to_edge) + norm3(row3(f.centre, j[m]) - *edge);
                    xi = ex * path / edge_planar;
                    eta = ey * path / edge_planar;
                } else if (planar > 1e-9 * length) {
                    xi *= length / planar;
                    eta *= length / planar;
                } else {
                    continue;
                }
            }
            const double w = 1.0 / std::max(std::sqrt(xi * xi + eta * eta), 1e-12);
            rows.push_back({w * xi, w * eta, w * (phi[j[m]] - phi[i])});
        }
        // Offsets within about 6° of one line (two neighbours either side
        // of a panel on a curved surface, once the other parts have cut the
        // rest) fix the gradient along that line only: the relative cut-off
        // 0.1 drops the other direction, whose tiny singular value would turn
        // the potential's curvature into a spurious huge gradient across.
        const Eigen::Vector2d g = two_column_fit(rows, 0.1);
        for (int d = 0; d < 3; ++d) vt(i, d) = g[0] * li[d] + g[1] * mi[d];
    }
    return vt;
}

std::vector<IndexArray> apex_fan_stencils(const Corners& corners, const Points& normal, const VectorXd& area,
                                          const IndexArray& patch) {
    const Index n = corners.rows();
    std::vector<IndexArray> out(static_cast<size_t>(n));
    // A panel of (nearly) no area for its size is no piece of the surface:
    // it belongs to no fan and no ring.
    const auto corner = [&corners](Index p, int k) {
        return Vec3(corners(p, 3 * k), corners(p, 3 * k + 1), corners(p, 3 * k + 2));
    };
    std::vector<char> sliver(static_cast<size_t>(n), 0);
    for (Index p = 0; p < n; ++p) {
        double diam2 = 0.0;
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) diam2 = std::max(diam2, (corner(p, a) - corner(p, b)).squaredNorm());
        sliver[static_cast<size_t>(p)] = !(area[p] > 1e-14) || !(area[p] > 1e-12 * diam2);
    }
    // Nodes by their coordinates, and each panel's distinct nodes.
    std::map<std::array<double, 3>, Index> ids;
    std::vector<std::vector<Index>> nodes_of(static_cast<size_t>(n));
    for (Index p = 0; p < n; ++p) {
        for (int k = 0; k < 4; ++k) {
            const std::array<double, 3> c{corners(p, 3 * k), corners(p, 3 * k + 1), corners(p, 3 * k + 2)};
            const Index id = ids.emplace(c, static_cast<Index>(ids.size())).first->second;
            std::vector<Index>& list = nodes_of[static_cast<size_t>(p)];
            if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
        }
    }
    std::vector<std::vector<Index>> panels_at(ids.size());
    for (Index p = 0; p < n; ++p) {
        if (sliver[static_cast<size_t>(p)]) continue;
        for (Index id : nodes_of[static_cast<size_t>(p)]) panels_at[static_cast<size_t>(id)].push_back(p);
    }
    constexpr size_t FEWEST = 6;
    constexpr double WITHIN = 0.5;  // cos 60°
    for (size_t apex = 0; apex < panels_at.size(); ++apex) {
        const std::vector<Index>& fan = panels_at[apex];
        if (fan.size() < FEWEST) continue;
        const bool all_triangles = std::all_of(fan.begin(), fan.end(), [&](Index p) {
            return nodes_of[static_cast<size_t>(p)].size() == 3 && patch[p] == patch[fan.front()];
        });
        if (!all_triangles) continue;
        // The fan, then three times over every panel of the same patch that
        // shares a corner with those taken so far: rings 1, 2 and 3, each
        // ending at ends[ring].
        std::vector<Index> taken(fan.begin(), fan.end());
        std::vector<size_t> ends{taken.size()};
        for (int ring = 1; ring <= 3; ++ring) {
            for (size_t t = ring == 1 ? 0 : ends[static_cast<size_t>(ring - 2)]; t < ends.back(); ++t) {
                for (Index id : nodes_of[static_cast<size_t>(taken[t])]) {
                    for (Index q : panels_at[static_cast<size_t>(id)]) {
                        if (patch[q] == patch[fan.front()] && std::find(taken.begin(), taken.end(), q) == taken.end())
                            taken.push_back(q);
                    }
                }
            }
            ends.push_back(taken.size());
        }
        // Within 60° of every triangle's normal up to ring `last`, so that
        // the offsets in a triangle's plane stay one-to-one with the surface.
        const auto smooth = [&](size_t last) {
            for (Index a : fan)
                for (size_t t = 0; t < ends[last]; ++t)
                    if (dot3(row3(normal, a), row3(normal, taken[t])) < WITHIN) return false;
            return true;
        };
        if (!smooth(2)) continue;
        // The triangles fit over the fan and rings 1 and 2; the first ring,
        // whose own stencils reach into the fan, over the fan and rings 1 to 3.
        const IndexArray wide = Eigen::Map<const IndexArray>(taken.data(), static_cast<Index>(ends[2]));
        for (Index p : fan) out[static_cast<size_t>(p)] = wide;
        if (!smooth(3)) continue;
        const IndexArray wider = Eigen::Map<const IndexArray>(taken.data(), static_cast<Index>(ends[3]));
        for (size_t t = ends[0]; t < ends[1]; ++t) out[static_cast<size_t>(taken[t])] = wider;
    }
    return out;
}

void refit_on_apex_fans(const GradientFrames& f, const std::vector<IndexArray>& wide, const VectorXd& value,
                        Points& gradient) {
    for (size_t s = 0; s < wide.size(); ++s) {
        const IndexArray& j = wide[s];
        const Index k = j.size();
        if (k < 12) continue;
        const Index i = static_cast<Index>(s);
        const Vec3 ci = row3(f.centre, i), li = row3(f.l, i), mi = row3(f.m, i);
        std::vector<std::pair<double, double>> at(static_cast<size_t>(k));
        double scale = 0.0;
        for (Index m = 0; m < k; ++m) {
            const Vec3 d = row3(f.centre, j[m]) - ci;
            at[static_cast<size_t>(m)] = {dot3(d, li), dot3(d, mi)};
            scale = std::max(scale, norm3(d));
        }
        if (!(scale > 0.0)) continue;
        Eigen::MatrixXd A(k, 6);
        VectorXd rhs(k);
        for (Index m = 0; m < k; ++m) {
            const double x = at[static_cast<size_t>(m)].first / scale, y = at[static_cast<size_t>(m)].second / scale;
            A.row(m) << 1.0, x, y, x * x, x * y, y * y;
            rhs[m] = value[j[m]];
        }
        const LeastSquares fit = small_fit(A, rhs, 1e-8);
        if (fit.rank < 6) continue;
        for (int d = 0; d < 3; ++d) gradient(i, d) = (fit.x(1, 0) * li[d] + fit.x(2, 0) * mi[d]) / scale;
    }
}

void drop_fans_across_cuts(std::vector<IndexArray>& wide, const std::vector<IndexArray>& whole,
                           const std::vector<IndexArray>& kept) {
    const auto holds = [](const IndexArray& list, Index j) { return (list.array() == j).any(); };
    // The panels of the stencil at hand, marked.
    std::vector<char> in(whole.size(), 0);
    for (IndexArray& w : wide) {
        for (Index m = 0; m < w.size(); ++m) in[static_cast<size_t>(w[m])] = 1;
        bool cut = false;
        for (Index m = 0; m < w.size() && !cut; ++m) {
            const size_t j = static_cast<size_t>(w[m]);
            for (Index q = 0; q < whole[j].size() && !cut; ++q) {
                const Index k = whole[j][q];
                cut = k != w[m] && in[static_cast<size_t>(k)] && !holds(kept[j], k);
            }
        }
        for (Index m = 0; m < w.size(); ++m) in[static_cast<size_t>(w[m])] = 0;
        if (cut) w.resize(0);
    }
}

// ---------------------------------------------------------------- Lines

Lines::Lines(Index n_lines, Index n_nodes)
    : n_lines_(n_lines), n_nodes_(n_nodes), data_(static_cast<size_t>(n_lines * n_nodes * 3), 0.0) {
    if (n_lines < 0 || n_nodes < 0) throw InvalidValue("後流の形状が負の大きさです");
}

// ---------------------------------------------------------------- PanelSet

PanelSet::PanelSet(Points nodes, Quads quads, std::optional<IndexArray> patch, std::vector<std::string> patch_names)
    : nodes_(std::move(nodes)), quads_(std::move(quads)), n_(quads_.rows()) {
    if (patch) {
        patch_ = *patch;
        if (patch_.size() != n_) throw InvalidValue("部位番号の数がパネル数と一致しません");
    } else {
        patch_ = IndexArray::Zero(n_);
    }
    patch_names_ = patch_names.empty() ? std::vector<std::string>{"body"} : std::move(patch_names);
    const Index nn = nodes_.rows();
    for (Index p = 0; p < n_; ++p) {
        for (int k = 0; k < 4; ++k) {
            const std::int64_t q = quads_(p, k);
            if (q < 0 || q >= nn) {
                throw InvalidValue("パネル " + std::to_string(p) + " の節点番号 " + std::to_string(q) +
                                   " が範囲外です (節点数 " + std::to_string(nn) + ")");
            }
        }
    }
    build();
}

void PanelSet::build() {
    corners_.resize(n_, 12);
    centroid_.resize(n_, 3);
    area_.resize(n_);
    normal_.resize(n_, 3);
    lvec_.resize(n_, 3);
    mvec_.resize(n_, 3);
    xl_.resize(n_, 4);
    yl_.resize(n_, 4);
    flat_corners_.resize(n_, 12);
    for (Index p = 0; p < n_; ++p) {
        Vec3 c[4];
        for (int k = 0; k < 4; ++k) {
            c[k] = row3(nodes_, quads_(p, k));
            for (int j = 0; j < 3; ++j) corners_(p, 3 * k + j) = c[k][j];
        }
        const Vec3 cen = (c[0] + c[1] + c[2] + c[3]) / 4.0;
        const Vec3 nv = cross3(c[2] - c[0], c[3] - c[1]);
        const double raw = 0.5 * norm3(nv);
        const bool degenerate = raw < 1e-14;
        const double area = degenerate ? 1e-14 : raw;
        const Vec3 n = degenerate ? nv : Vec3(nv / (2.0 * area));
        Vec3 lv = (c[1] + c[2]) / 2.0 - (c[0] + c[3]) / 2.0;
        lv = lv - dot3(lv, n) * n;
        if (norm3(lv) < 1e-12) lv = c[1] - c[0];
        lv = lv - dot3(lv, n) * n;
        const Vec3 l = lv / std::max(norm3(lv), 1e-30);
        const Vec3 m = cross3(n, l);
        set_row3(centroid_, p, cen);
        area_[p] = area;
        set_row3(normal_, p, n);
        set_row3(lvec_, p, l);
        set_row3(mvec_, p, m);
        for (int k = 0; k < 4; ++k) {
            const Vec3 r = c[k] - cen;
            const double x = dot3(r, l);
            const double y = dot3(r, m);
            xl_(p, k) = x;
            yl_(p, k) = y;
            const Vec3 f = cen + x * l + y * m;
            for (int j = 0; j < 3; ++j) flat_corners_(p, 3 * k + j) = f[j];
        }
    }
    neighbors_.reset();
}

const std::vector<IndexArray>& PanelSet::neighbors() const {
    if (neighbors_) return *neighbors_;
    // Every edge as (lower node, higher node, panel), sorted so that the
    // panels on one edge come together.
    struct Edge {
        std::int64_t a, b;
        Index panel;
    };
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(4 * n_));
    for (Index i = 0; i < n_; ++i) {
        for (int k = 0; k < 4; ++k) {
            const std::int64_t a = quads_(i, k);
            const std::int64_t b = quads_(i, (k + 1) % 4);
            if (a != b) edges.push_back({std::min(a, b), std::max(a, b), i});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
        return std::tie(x.a, x.b, x.panel) < std::tie(y.a, y.b, y.panel);
    });
    // Each panel's neighbours ascending, without repeats.
    std::vector<std::vector<Index>> lists(static_cast<size_t>(n_));
    auto settle = [](std::vector<Index>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    for (size_t e0 = 0; e0 < edges.size();) {
        size_t e1 = e0 + 1;
        while (e1 < edges.size() && edges[e1].a == edges[e0].a && edges[e1].b == edges[e0].b) ++e1;
        for (size_t x = e0; x < e1; ++x) {
            for (size_t y = e0; y < e1; ++y) {
                if (edges[x].panel != edges[y].panel) lists[static_cast<size_t>(edges[x].panel)].push_back(edges[y].panel);
            }
        }
        e0 = e1;
    }
    for (auto& v : lists) settle(v);
    // A panel with fewer than three edge neighbours (a tip or apex panel)
    // also takes those that share a corner with it.
    std::vector<std::vector<Index>> at_node(static_cast<size_t>(nodes_.rows()));
    for (Index i = 0; i < n_; ++i) {
        for (int k = 0; k < 4; ++k) {
            auto& panels = at_node[static_cast<size_t>(quads_(i, k))];
            if (panels.empty() || panels.back() != i) panels.push_back(i);
        }
    }
    for (Index i = 0; i < n_; ++i) {
        auto& v = lists[static_cast<size_t>(i)];
        if (v.size() >= 3) continue;
        for (int k = 0; k < 4; ++k) {
            for (Index j : at_node[static_cast<size_t>(quads_(i, k))]) {
                if (j != i) v.push_back(j);
            }
        }
        settle(v);
    }
    std::vector<IndexArray> out(static_cast<size_t>(n_));
    for (Index i = 0; i < n_; ++i) {
        const auto& v = lists[static_cast<size_t>(i)];
        IndexArray a(static_cast<Index>(v.size()));
        for (size_t m = 0; m < v.size(); ++m) a[static_cast<Index>(m)] = v[m];
        out[static_cast<size_t>(i)] = std::move(a);
    }
    neighbors_ = std::move(out);
    return *neighbors_;
}

PanelSet PanelSet::transformed(const Vec3& scale, const std::optional<Mat3>& R) const {
    Points x(nodes_.rows(), 3);
    for (Index i = 0; i < nodes_.rows(); ++i) set_row3(x, i, map_point(row3(nodes_, i), scale, R));
    return PanelSet(std::move(x), quads_, patch_, patch_names_);
}

Index PanelSet::patch_index(const std::string& name) const {
    for (size_t i = 0; i < patch_names_.size(); ++i) {
        if (patch_names_[i] == name) return static_cast<Index>(i);
    }
    throw InvalidValue("部位 \"" + name + "\" はありません");
}

std::vector<bool> PanelSet::mask(const std::string& name) const {
    const Index id = patch_index(name);
    std::vector<bool> m(static_cast<size_t>(n_));
    for (Index p = 0; p < n_; ++p) m[static_cast<size_t>(p)] = patch_[p] == id;
    return m;
}

PanelSet PanelSet::merge(const std::vector<Part>& parts) {
    if (parts.empty()) throw InvalidValue("結合するパネル集合がありません");
    std::vector<std::string> names;
    Index total_nodes = 0;
    Index total_panels = 0;
    for (const Part& part : parts) {
        if (part.set == nullptr) throw InvalidValue("結合するパネル集合がありません");
        total_nodes += part.set->nodes_.rows();
        total_panels += part.set->n_;
    }
    Points nodes(total_nodes, 3);
    Quads quads(total_panels, 4);
    IndexArray patch(total_panels);
    Index node_offset = 0;
    Index panel_offset = 0;
    for (const Part& part : parts) {
        const PanelSet& s = *part.set;
        std::vector<std::string> sub;
        if (part.name) {
            if (s.patch_names_.size() == 1) {
                sub.push_back(*part.name);
            } else {
                for (const auto& p : s.patch_names_) sub.push_back(*part.name + "." + p);
            }
        } else {
            sub = s.patch_names_;
        }
        const Index base = static_cast<Index>(names.size());
        names.insert(names.end(), sub.begin(), sub.end());
        nodes.middleRows(node_offset, s.nodes_.rows()) = s.nodes_;
        for (Index p = 0; p < s.n_; ++p) {
            for (int k = 0; k < 4; ++k) quads(panel_offset + p, k) = s.quads_(p, k) + node_offset;
            patch[panel_offset + p] = s.patch_[p] + base;
        }
        node_offset += s.nodes_.rows();
        panel_offset += s.n_;
    }
    return PanelSet(std::move(nodes), std::move(quads), std::move(patch), std::move(names));
}

// ---------------------------------------------------------------- Wake

Wake::Wake(Lines lines_, IndexArray upper_, IndexArray lower_, std::optional<VectorXd> sign_, std::string name_)
    : lines(std::move(lines_)), upper(std::move(upper_)), lower(std::move(lower_)), name(std::move(name_)) {
    sign = sign_ ? *sign_ : VectorXd::Ones(upper.size());
}

std::pair<Corners, IndexArray> Wake::quads() const {
    const Index L = n_lines();
    const Index S = n_stations();
    if (L < 2 || S < 1) return {Corners(0, 12), IndexArray(0)};
    Corners q((L - 1) * S, 12);
    IndexArray sid((L - 1) * S);
    Index p = 0;
    for (Index i = 0; i + 1 < L; ++i) {
        for (Index j = 0; j < S; ++j, ++p) {
            const Vec3 c[4] = {lines.node(i, j), lines.node(i, j + 1), lines.node(i + 1, j + 1),
                               lines.node(i + 1, j)};
            for (int k = 0; k < 4; ++k) {
                for (int d = 0; d < 3; ++d) q(p, 3 * k + d) = c[k][d];
            }
            sid[p] = i;
        }
    }
    return {std::move(q), std::move(sid)};
}

Wake& Wake::orient_to(const PanelSet& surface) {
    const Index ns = n_strips();
    if (ns > 0 && (n_stations() < 1 || n_lines() < ns + 1)) {
        throw InvalidValue("後流 \"" + name + "\" の形状が帯の数に足りません");
    }
    for (Index i = 0; i < ns; ++i) {
        if (upper[i] < 0 || upper[i] >= surface.n()) {
            throw InvalidValue("後流 \"" + name + "\" の上面パネル番号 " + std::to_string(upper[i]) + " が範囲外です");
        }
    }
    VectorXd s = VectorXd::Ones(ns);
    for (Index i = 0; i < ns; ++i) {
        const Vec3 q0 = lines.node(i, 0), q1 = lines.node(i, 1), q2 = lines.node(i + 1, 1), q3 = lines.node(i + 1, 0);
        Vec3 nv = cross3(q2 - q0, q3 - q1);
        const double len = norm3(nv);
        if (len < 1e-14) continue;
        nv = nv / len;
        const Index u = upper[i];
        const Vec3 n(surface.normal()(u, 0), surface.normal()(u, 1), surface.normal()(u, 2));
        if (dot3(nv, n) < 0.0) s[i] = -1.0;
    }
    sign = std::move(s);
    return *this;
}

Wake Wake::scaled(const Vec3& scale, const std::optional<Mat3>& R) const {
    Lines out(lines.n_lines(), lines.n_nodes());
    for (Index i = 0; i < lines.n_lines(); ++i) {
        for (Index j = 0; j < lines.n_nodes(); ++j) out.set_node(i, j, map_point(lines.node(i, j), scale, R));
    }
    return Wake(std::move(out), upper, lower, sign, name);
}

// ---------------------------------------------------------------- Model

Model::Model(PanelSet surface_, std::vector<Wake> wakes_, double s_ref_, double l_ref_, double b_ref_,
             std::optional<Vec3> x_ref_, std::string name_, std::vector<std::pair<std::int64_t, std::int64_t>> cut_pairs_)
    : surface(std::move(surface_)),
      wakes(std::move(wakes_)),
      s_ref(s_ref_),
      l_ref(l_ref_),
      b_ref(b_ref_),
      x_ref(x_ref_ ? *x_ref_ : Vec3::Zero()),
      name(std::move(name_)),
      cut_pairs(std::move(cut_pairs_)) {}

Index Model::n_wake_panels() const {
    Index total = 0;
    for (const Wake& w : wakes) total += w.n_strips() * w.n_stations();
    return total;
}

std::string Model::summary() const {
    std::string patches;
    for (size_t i = 0; i < surface.patch_names().size(); ++i) {
        if (i) patches += ", ";
        patches += surface.patch_names()[i];
    }
    std::string text = "model : " + name + "\n";
    text += "  body panels  : " + std::to_string(n_panels()) + "\n";
    text += "  wake panels  : " + std::to_string(n_wake_panels()) + "\n";
    text += "  patches      : " + patches + "\n";
    text += "  S_ref=" + format_g(s_ref) + "  l_ref=" + format_g(l_ref) + "  b_ref=" + format_g(b_ref) +
            "  x_ref=[" + format_g(x_ref[0]) + " " + format_g(x_ref[1]) + " " + format_g(x_ref[2]) + "]";
    return text;
}

// ---------------------------------------------------------------- wind axes

Mat3 wind_axes_rotation(double alpha_deg, double sideslip_deg) {
    const double a = alpha_deg * M_PI / 180.0;
    const double b = sideslip_deg * M_PI / 180.0;
    Mat3 Ry;
    Ry << std::cos(a), 0.0, std::sin(a), 0.0, 1.0, 0.0, -std::sin(a), 0.0, std::cos(a);
    Mat3 Rz;
    Rz << std::cos(b), std::sin(b), 0.0, -std::sin(b), std::cos(b), 0.0, 0.0, 0.0, 1.0;
    Mat3 R;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) R(i, j) = Rz(i, 0) * Ry(0, j) + Rz(i, 1) * Ry(1, j) + Rz(i, 2) * Ry(2, j);
    }
    return R;
}

ComputationalModel prandtl_glauert(const Model& model, std::optional<double> mach, double alpha_deg,
                                   double sideslip_deg) {
    if (!mach || *mach <= 0.0) return ComputationalModel{std::nullopt, 1.0, std::nullopt};
    if (*mach >= 1.0) throw InvalidValue("Prandtl-Glauert 変換は M_inf < 1 でのみ有効");
    const double beta = std::sqrt(1.0 - *mach * *mach);
    const Mat3 R = wind_axes_rotation(alpha_deg, sideslip_deg);
    const Vec3 scale(1.0 / beta, 1.0, 1.0);
    PanelSet surface = model.surface.transformed(scale, R);
    std::vector<Wake> wakes;
    wakes.reserve(model.wakes.size());
    for (const Wake& w : model.wakes) wakes.push_back(w.scaled(scale, R));
    Model out(std::move(surface), std::move(wakes), model.s_ref, model.l_ref, model.b_ref,
              map_point(model.x_ref, scale, R), model.name + "_PG");
    return ComputationalModel{std::move(out), beta, R};
}

// ---------------------------------------------------------------- coincident panels

std::optional<CoincidentPair> coincident_panels(const Corners& corners, const Points& centres, const VectorXd& area) {
    const Index n = corners.rows();
    if (centres.rows() != n || area.size() != n) throw InvalidValue("パネルの中心・面積の数がパネル数と一致しません");
    // Sorted along a direction skew to the axes (the coordinates of a regular
    // loft repeat along them), the pairs within the largest tolerance of one
    // another are neighbours in that order.
    const Vec3 axis = Vec3(1.0, 0.6180339887, 0.3819660113).normalized();
    std::vector<double> diameter(static_cast<size_t>(n), 0.0);
    std::vector<double> key(static_cast<size_t>(n), 0.0);
    std::vector<Index> order;
    order.reserve(static_cast<size_t>(n));
    double reach = 0.0;
    for (Index p = 0; p < n; ++p) {
        double d2 = 0.0;
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) d2 = std::max(d2, (corner_of(corners, p, a) - corner_of(corners, p, b)).squaredNorm());
        }
        const double d = std::sqrt(d2);
        // A panel of (nearly) no area carries no doublet and no source; a
        // coordinate that is not finite is the solvers' own refusal.
        if (!(area[p] > 1e-12 * d2) || !std::isfinite(d) || !row3(centres, p).allFinite()) continue;
        diameter[static_cast<size_t>(p)] = d;
        key[static_cast<size_t>(p)] = dot3(row3(centres, p), axis);
        reach = std::max(reach, COINCIDENT_FRACTION * d);
        order.push_back(p);
    }
    std::sort(order.begin(), order.end(), [&](Index a, Index b) {
        const double ka = key[static_cast<size_t>(a)], kb = key[static_cast<size_t>(b)];
        return ka < kb || (ka == kb && a < b);
    });
    std::optional<CoincidentPair> found;
    for (size_t u = 0; u < order.size(); ++u) {
        const Index i = order[u];
        for (size_t v = u + 1; v < order.size(); ++v) {
            const Index j = order[v];
            if (key[static_cast<size_t>(j)] - key[static_cast<size_t>(i)] > reach) break;
            const double tol =
                COINCIDENT_FRACTION * std::max(diameter[static_cast<size_t>(i)], diameter[static_cast<size_t>(j)]);
            if ((row3(centres, i) - row3(centres, j)).norm() > tol) continue;
            const CoincidentPair pair{std::min(i, j), std::max(i, j)};
            if (!found || pair.first < found->first || (pair.first == found->first && pair.second < found->second)) {
                found = pair;
            }
        }
    }
    return found;
}

std::string coincident_panels_message(const CoincidentPair& pair) {
    return "重なったパネルがあります (パネル " + std::to_string(pair.first) + ", " + std::to_string(pair.second) +
           "): 厚さのない翼や二重のパネルはパネル法では解けません。翼の厚さと部品の重なりを確かめてください";
}

}  // namespace halvane::suscap
