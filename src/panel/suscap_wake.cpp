#include "panel/suscap_wake.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "common/errors.h"

namespace halvane::suscap {

namespace {

// The panels of one wake with their strip ranges: strip s covers panels
// [s·S, (s+1)·S) when s < L − 1, and has none otherwise.
struct WakePanels {
    Corners quads;
    Index stations = 0;
    Index strips_with_panels = 0;
};

WakePanels panels_of(const Wake& w) {
    WakePanels out;
    out.quads = w.quads().first;
    out.stations = w.n_stations();
    out.strips_with_panels = out.quads.rows() == 0 ? 0 : w.n_lines() - 1;
    return out;
}

inline QuadRel rel_of(const Corners& q, Index p, const Vec3& P) {
    QuadRel rel;
    for (int k = 0; k < 4; ++k) rel[k] = Vec3(q(p, 3 * k) - P[0], q(p, 3 * k + 1) - P[1], q(p, 3 * k + 2) - P[2]);
    return rel;
}

void check_panel_number(std::int64_t k, Index n, const Wake& w) {
    if (k < 0 || k >= n) {
        throw InvalidValue("後流 \"" + w.name + "\" の後縁パネル番号 " + std::to_string(k) + " が範囲外です (パネル数 " +
                           std::to_string(n) + ")");
    }
}

}  // namespace

RowMatrix WakeInfluence::dense() const {
    RowMatrix out = RowMatrix::Zero(W.rows(), n_body);
    for (size_t j = 0; j < columns.size(); ++j) out.col(columns[j]) = W.col(static_cast<Index>(j));
    return out;
}

std::optional<Grad3> WakeInfluence::dense_grad() const {
    if (!Wg) return std::nullopt;
    Grad3 out;
    for (int d = 0; d < 3; ++d) {
        out[d] = RowMatrix::Zero(W.rows(), n_body);
        for (size_t j = 0; j < columns.size(); ++j) out[d].col(columns[j]) = (*Wg)[d].col(static_cast<Index>(j));
    }
    return out;
}

WakeInfluence wake_influence(const Points& points, const std::vector<Wake>& wakes, Index n_body, bool need_grad,
                             Index chunk, int workers) {
    if (chunk < 1) throw InvalidValue("chunk は 1 以上でなければなりません");
    const Index M = points.rows();
    WakeInfluence res;
    res.n_body = n_body;
    std::vector<WakePanels> panels;
    panels.reserve(wakes.size());
    // Compact column of every trailing-edge panel that receives influence.
    std::unordered_map<Index, Index> slot;
    struct StripCols {
        Index up, lo;
    };
    std::vector<std::vector<StripCols>> strip_cols(wakes.size());
    for (size_t w = 0; w < wakes.size(); ++w) {
        panels.push_back(panels_of(wakes[w]));
        const Index strips = std::min(wakes[w].n_strips(), panels.back().strips_with_panels);
        for (Index s = 0; s < strips; ++s) {
            const std::int64_t up = wakes[w].upper[s], lo = wakes[w].lower[s];
            check_panel_number(up, n_body, wakes[w]);
            check_panel_number(lo, n_body, wakes[w]);
            for (Index k : {static_cast<Index>(up), static_cast<Index>(lo)}) {
                if (slot.emplace(k, static_cast<Index>(res.columns.size())).second) res.columns.push_back(k);
            }
            strip_cols[w].push_back({slot[up], slot[lo]});
        }
    }
    const Index ncols = static_cast<Index>(res.columns.size());
    res.W = RowMatrix::Zero(M, ncols);
    if (need_grad) res.Wg = Grad3{RowMatrix::Zero(M, ncols), RowMatrix::Zero(M, ncols), RowMatrix::Zero(M, ncols)};
    if (ncols == 0) return res;
    for_row_blocks(M, chunk, workers, [&](Index i0, Index i1) {
            for (Index m = i0; m < i1; ++m) {
                const Vec3 P(points(m, 0), points(m, 1), points(m, 2));
                for (size_t w = 0; w < wakes.size(); ++w) {
                    const WakePanels& wp = panels[w];
                    const auto& cols = strip_cols[w];
                    for (size_t s = 0; s < cols.size(); ++s) {
                        const Index p0 = static_cast<Index>(s) * wp.stations;
                        double cw = 0.0;
                        Vec3 gw = Vec3::Zero();
                        for (Index p = p0; p < p0 + wp.stations; ++p) {
                            const QuadRel rel = rel_of(wp.quads, p, P);
                            cw += solid_angle_quad(rel) / TWO_PI;
                            if (need_grad) gw += vortex_ring_kernel(rel) / TWO_PI;
                        }
                        const double sg = wakes[w].sign[static_cast<Index>(s)];
                        const double col = cw * sg;
                        res.W(m, cols[s].up) += col;
                        res.W(m, cols[s].lo) -= col;
                        if (need_grad) {
                            for (int d = 0; d < 3; ++d) {
                                const double cg = gw[d] * sg;
                                (*res.Wg)[d](m, cols[s].up) += cg;
                                (*res.Wg)[d](m, cols[s].lo) -= cg;
                            }
                        }
                    }
                }
            }
        });
    return res;
}

std::vector<VectorXd> wake_strengths(const std::vector<Wake>& wakes, const VectorXd& phi) {
    std::vector<VectorXd> out;
    out.reserve(wakes.size());
    for (const Wake& w : wakes) {
        VectorXd g(w.n_strips());
        for (Index s = 0; s < w.n_strips(); ++s) {
            check_panel_number(w.upper[s], phi.size(), w);
            check_panel_number(w.lower[s], phi.size(), w);
            g[s] = w.sign[s] * (phi[w.upper[s]] - phi[w.lower[s]]);
        }
        out.push_back(std::move(g));
    }
    return out;
}

Points wake_induced_velocity(const Points& points, const std::vector<Wake>& wakes, const VectorXd& phi, double core,
                             Index chunk, int workers) {
    if (chunk < 1) throw InvalidValue("chunk は 1 以上でなければなりません");
    const Index M = points.rows();
    Points V = Points::Zero(M, 3);
    const std::vector<VectorXd> mu = wake_strengths(wakes, phi);
    std::vector<WakePanels> panels;
    std::vector<VectorXd> strength;
    for (size_t w = 0; w < wakes.size(); ++w) {
        panels.push_back(panels_of(wakes[w]));
        const WakePanels& wp = panels.back();
        VectorXd st(wp.quads.rows());
        for (Index p = 0; p < wp.quads.rows(); ++p) {
            const Index s = p / wp.stations;
            if (s >= mu[w].size()) throw InvalidValue("後流 \"" + wakes[w].name + "\" の帯の数が足りません");
            st[p] = mu[w][s];
        }
        strength.push_back(std::move(st));
    }
    for_row_blocks(M, chunk, workers, [&](Index i0, Index i1) {
            for (Index m = i0; m < i1; ++m) {
                const Vec3 P(points(m, 0), points(m, 1), points(m, 2));
                for (size_t w = 0; w < wakes.size(); ++w) {
                    const WakePanels& wp = panels[w];
                    if (wp.quads.rows() == 0) continue;
                    Vec3 sum = Vec3::Zero();
                    for (Index p = 0; p < wp.quads.rows(); ++p) {
                        sum += vortex_ring_kernel(rel_of(wp.quads, p, P), core) * strength[w][p];
                    }
                    for (int d = 0; d < 3; ++d) V(m, d) += sum[d] / (4.0 * M_PI);
                }
            }
        });
    return V;
}

std::vector<bool> links_through_wakes(const Points& points, const std::vector<Wake>& wakes,
                                      const std::vector<std::pair<Index, Index>>& links, int workers) {
    // The triangles of every wake panel with their bounding boxes, gathered
    // strip by strip under the strip's box.
    struct Triangle {
        Vec3 v0, e1, e2, lo, hi;
    };
    struct Strip {
        size_t first = 0, end = 0;
        Vec3 lo = Vec3::Constant(std::numeric_limits<double>::infinity());
        Vec3 hi = -Vec3::Constant(std::numeric_limits<double>::infinity());
    };
    std::vector<Triangle> tris;
    std::vector<Strip> strips;
    for (const Wake& w : wakes) {
        const auto [q, strip_of] = w.quads();
        for (Index p = 0; p < q.rows(); ++p) {
            if (p == 0 || strip_of[p] != strip_of[p - 1]) strips.push_back(Strip{tris.size(), tris.size()});
            std::array<Vec3, 4> c;
            for (int k = 0; k < 4; ++k) c[static_cast<size_t>(k)] = Vec3(q(p, 3 * k), q(p, 3 * k + 1), q(p, 3 * k + 2));
            for (const auto& [a, b] : {std::pair<size_t, size_t>{1, 2}, std::pair<size_t, size_t>{2, 3}}) {
                const Vec3 lo = c[0].cwiseMin(c[a]).cwiseMin(c[b]), hi = c[0].cwiseMax(c[a]).cwiseMax(c[b]);
                tris.push_back({c[0], c[a] - c[0], c[b] - c[0], lo, hi});
                Strip& st = strips.back();
                st.end = tris.size();
                st.lo = st.lo.cwiseMin(lo);
                st.hi = st.hi.cwiseMax(hi);
            }
        }
    }
    std::vector<char> through(links.size(), 0);
    const auto apart = [](const Vec3& lo, const Vec3& hi, const Vec3& other_lo, const Vec3& other_hi) {
        return (hi.array() < other_lo.array()).any() || (lo.array() > other_hi.array()).any();
    };
    for_row_blocks(static_cast<Index>(links.size()), 64, workers, [&](Index l0, Index l1) {
        for (Index l = l0; l < l1; ++l) {
            const auto [i, j] = links[static_cast<size_t>(l)];
            const Vec3 a(points(i, 0), points(i, 1), points(i, 2));
            const Vec3 d = Vec3(points(j, 0), points(j, 1), points(j, 2)) - a;
            const Vec3 lo = a.cwiseMin(a + d), hi = a.cwiseMax(a + d);
            bool hit = false;
            for (size_t g = 0; g < strips.size() && !hit; ++g) {
                const Strip& st = strips[g];
                if (apart(lo, hi, st.lo, st.hi)) continue;
                for (size_t k = st.first; k < st.end && !hit; ++k) {
                    const Triangle& t = tris[k];
                    if (apart(lo, hi, t.lo, t.hi)) continue;
                    hit = segment_triangle_hit(a, d, 1.0, t.v0, t.e1, t.e2).has_value();
                }
            }
            through[static_cast<size_t>(l)] = hit ? 1 : 0;
        }
    });
    return {through.begin(), through.end()};
}

Wake make_straight_wake(const Points& start_points, const Vec3& direction, const VectorXd& x_stations,
                        const IndexArray& upper, const IndexArray& lower) {
    Vec3 d = direction;
    if (std::abs(d[0]) > 1e-12) {
        d = d / d[0];
    } else {
        d = d / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    const Index L = start_points.rows();
    const Index S = x_stations.size();
    Lines lines(L, S + 1);
    for (Index i = 0; i < L; ++i) {
        const Vec3 p(start_points(i, 0), start_points(i, 1), start_points(i, 2));
        lines.set_node(i, 0, p);
        for (Index j = 0; j < S; ++j) lines.set_node(i, j + 1, p + x_stations[j] * d);
    }
    return Wake(std::move(lines), upper, lower);
}

std::vector<Wake>& relax_wake(std::vector<Wake>& wakes, const VelocityFunction& velocity_fn, const Vec3& u_inf,
                              double relax, bool fine_pass, double max_slope) {
    // Flow slopes dy/dx and dz/dx of total velocities, clipped to ±max_slope;
    // a vanishing x component counts as ±1e-8 (an exact zero as positive).
    auto slopes = [max_slope](const Points& V, VectorXd& sy, VectorXd& sz) {
        const Index n = V.rows();
        sy.resize(n);
        sz.resize(n);
        for (Index i = 0; i < n; ++i) {
            double vx = V(i, 0);
            if (std::abs(vx) < 1e-08) vx = (vx + 1e-30 >= 0.0) ? 1e-08 : -1e-08;
            sy[i] = std::clamp(V(i, 1) / vx, -max_slope, max_slope);
            sz[i] = std::clamp(V(i, 2) / vx, -max_slope, max_slope);
        }
    };
    for (Wake& w : wakes) {
        Lines& lines = w.lines;
        const Index L = w.n_lines();
        const Index S = w.n_stations();
        for (int pass = 0; pass < (fine_pass ? 2 : 1); ++pass) {
            for (Index j = 0; j < S; ++j) {
                Points mid(L, 3);
                for (Index i = 0; i < L; ++i) {
                    for (int c = 0; c < 3; ++c) mid(i, c) = 0.5 * (lines(i, j, c) + lines(i, j + 1, c));
                }
                Points V = velocity_fn(mid);
                if (V.rows() != L) throw InvalidValue("速度関数の結果の点数が一致しません");
                for (Index i = 0; i < L; ++i) {
                    for (int c = 0; c < 3; ++c) V(i, c) = V(i, c) + u_inf[c];
                }
                VectorXd sy, sz;
                slopes(V, sy, sz);
                for (Index i = 0; i < L; ++i) {
                    const double dx = lines(i, j + 1, 0) - lines(i, j, 0);
                    const double dy = relax * (lines(i, j, 1) + sy[i] * dx - lines(i, j + 1, 1));
                    const double dz = relax * (lines(i, j, 2) + sz[i] * dx - lines(i, j + 1, 2));
                    // The first pass carries the rest of the filament along;
                    // the fine pass moves the one node.
                    const Index last = pass == 0 ? S : j + 1;
                    for (Index k = j + 1; k <= last; ++k) {
                        lines(i, k, 1) += dy;
                        lines(i, k, 2) += dz;
                    }
                }
            }
        }
    }
    return wakes;
}

}  // namespace halvane::suscap
