#include "panel/panel_krylov.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "common/memory_info.h"
#include "common/processors.h"
#include "panel/suscap_influence.h"

namespace halvane::panel_krylov {

namespace {

// Rows per task of the product: fixed, so that the sums do not depend on the
// thread count.
constexpr Index PRODUCT_ROWS = 256;

// The two panels on each side (edge) of the quadrilaterals, keyed by the
// ordered pair of its node indices.
class EdgeMap {
public:
    explicit EdgeMap(const suscap::Quads& q) : q_(q) {
        map_.reserve(static_cast<size_t>(4 * q.rows()));
        for (Index p = 0; p < q.rows(); ++p) {
            for (int k = 0; k < 4; ++k) {
                const std::uint64_t key = edge_key(p, k);
                if (key == DEGENERATE) continue;
                auto [it, fresh] = map_.try_emplace(key, std::pair<Index, Index>{p, -1});
                if (!fresh) it->second.second = it->second.second < 0 ? p : -2;
            }
        }
    }

    static constexpr std::uint64_t DEGENERATE = ~std::uint64_t{0};

    std::uint64_t edge_key(Index p, int k) const {
        const std::int64_t a = q_(p, k), b = q_(p, (k + 1) % 4);
        if (a == b) return DEGENERATE;
        const auto lo = static_cast<std::uint64_t>(std::min(a, b)), hi = static_cast<std::uint64_t>(std::max(a, b));
        return (lo << 32) ^ hi;
    }

    // The panel across side k of p, or −1 (an open or non-manifold side).
    Index across(Index p, int k) const {
        const std::uint64_t key = edge_key(p, k);
        if (key == DEGENERATE) return -1;
        const auto it = map_.find(key);
        if (it == map_.end() || it->second.second < 0) return -1;
        return it->second.first == p ? it->second.second : it->second.first;
    }

    // The side of p that is side k of panel `from`, or −1.
    int side_of(Index p, Index from, int k) const {
        const std::uint64_t key = edge_key(from, k);
        for (int m = 0; m < 4; ++m) {
            if (edge_key(p, m) == key) return m;
        }
        return -1;
    }

private:
    const suscap::Quads& q_;
    std::unordered_map<std::uint64_t, std::pair<Index, Index>> map_;
};

// The panels met going from `a` out across side `out` and on across the
// opposite side of every panel entered, up to `b`; empty when the walk ends
// elsewhere.
std::vector<Index> walk(const EdgeMap& edges, Index a, int out, Index b, Index limit) {
    std::vector<Index> path{a};
    Index p = a;
    while (static_cast<Index>(path.size()) <= limit) {
        const Index next = edges.across(p, out);
        if (next < 0) return {};
        path.push_back(next);
        if (next == b) return path;
        if (next == a) return {};
        const int in = edges.side_of(next, p, out);
        if (in < 0) return {};
        p = next;
        out = (in + 2) % 4;
    }
    return {};
}

}  // namespace

bool all_finite(const double* data, Index count, int workers) {
    constexpr Index STRETCH = Index{1} << 16;
    std::atomic<bool> finite{true};
    suscap::for_row_blocks(count, STRETCH, workers, [&](Index i0, Index i1) {
        // x·0 is 0 for a finite x and NaN for an infinite or NaN one.
        double sum = 0.0;
        for (Index i = i0; i < i1; ++i) sum += data[i] * 0.0;
        if (!(sum == 0.0)) finite.store(false, std::memory_order_relaxed);
    });
    return finite.load();
}

bool past_dense_limit(Index n, std::uint64_t stored_bytes, std::optional<std::uint64_t> memory_limit) {
    static const std::optional<std::uint64_t> physical = physical_memory_bytes();
    const double square = 8.0 * static_cast<double>(n) * static_cast<double>(n);
    if (physical && square > 0.5 * static_cast<double>(*physical)) return true;
    memory_limit = memory_limit_or_available(memory_limit);
    return memory_limit && stored_bytes > *memory_limit;
}

std::optional<std::uint64_t> memory_limit_or_available(std::optional<std::uint64_t> memory_limit) {
    if (memory_limit) return memory_limit;
    if (const std::optional<std::uint64_t> available = available_memory_bytes()) return *available / 10 * 9;
    return std::nullopt;
}

void dense_product(const Eigen::MatrixXd& A, const VectorXd& x, VectorXd& y, int workers) {
    const Index n = A.rows();
    y.resize(n);
    suscap::for_row_blocks(n, PRODUCT_ROWS, workers, [&](Index i0, Index i1) {
        y.segment(i0, i1 - i0).noalias() = A.middleRows(i0, i1 - i0) * x;
    });
}

std::vector<std::vector<Index>> strip_blocks(Index n, const std::vector<std::pair<Index, Index>>& strips,
                                             const RingWalk& walk, Index max_block) {
    std::vector<char> taken(static_cast<size_t>(n), 0);
    std::vector<std::vector<Index>> blocks;
    auto add = [&](const std::vector<Index>& panels) {
        std::vector<Index> block;
        for (Index p : panels) {
            if (p < 0 || p >= n || taken[static_cast<size_t>(p)]) continue;
            taken[static_cast<size_t>(p)] = 1;
            block.push_back(p);
        }
        if (!block.empty()) blocks.push_back(std::move(block));
    };
    for (size_t s = 0; s < strips.size(); ++s) {
        const auto [lo, up] = strips[s];
        if (lo < 0 || lo >= n || up < 0 || up >= n) continue;
        const std::vector<Index> ring = walk(s, lo, up);
        add(ring.empty() ? std::vector<Index>{lo, up} : ring);
    }
    std::vector<Index> run;
    for (Index p = 0; p < n; ++p) {
        if (taken[static_cast<size_t>(p)]) continue;
        run.push_back(p);
        if (static_cast<Index>(run.size()) == std::max<Index>(max_block, 1)) {
            add(run);
            run.clear();
        }
    }
    add(run);
    return blocks;
}

std::vector<std::vector<Index>> strip_blocks(const suscap::PanelSet& surface, const std::vector<suscap::Wake>& wakes,
                                             Index max_block) {
    const Index n = surface.n();
    const EdgeMap edges(surface.quads());
    // Each strip with its trailing-edge segment: the midpoint and the unit
    // spanwise direction between its two filaments.
    struct Strip {
        Index lower, upper;
        suscap::Vec3 mid, span;
        double length;
    };
    std::vector<Strip> strips;
    std::vector<std::pair<Index, Index>> pairs;
    for (const suscap::Wake& w : wakes) {
        const Index m = std::min({w.upper.size(), w.lower.size(), w.n_lines() - 1});
        for (Index s = 0; s < m; ++s) {
            const suscap::Vec3 a = w.lines.node(s, 0), b = w.lines.node(s + 1, 0);
            const double length = (b - a).norm();
            strips.push_back(Strip{w.lower[s], w.upper[s], 0.5 * (a + b),
                                   length > 0.0 ? suscap::Vec3((b - a) / length) : suscap::Vec3::Zero(), length});
            pairs.emplace_back(w.lower[s], w.upper[s]);
        }
    }
    // Of the walks from the lower to the upper panel, the ring round the
    // section stays at the strip's station; a walk out along the span,
    // across a tip cap and back (also ending at the upper panel) does not.
    // The step straight across the trailing edge is the last resort.
    return strip_blocks(
        n, pairs,
        [&](size_t s, Index lo, Index up) {
            const Strip& strip = strips[s];
            std::vector<Index> ring;
            double best = std::numeric_limits<double>::infinity();
            for (int k = 0; k < 4; ++k) {
                std::vector<Index> path = walk(edges, lo, k, up, n);
                if (path.size() < 3) continue;
                double spread = 0.0;
                for (Index p : path) {
                    spread = std::max(spread, std::fabs((suscap::row3(surface.centroid(), p) - strip.mid).dot(strip.span)));
                }
                if (spread < best) {
                    best = spread;
                    ring = std::move(path);
                }
            }
            if (!ring.empty() || !(strip.length > 0.0)) return ring;
            // No walk round the section (panels that share no sides, as a
            // part mesh may have): the strip is the slab of the trailing-edge
            // panel's patch over the strip's stretch of the span.
            const std::int64_t patch = surface.patch()[lo];
            for (Index p = 0; p < n; ++p) {
                if (surface.patch()[p] != patch) continue;
                const double along = (suscap::row3(surface.centroid(), p) - strip.mid).dot(strip.span);
                if (std::fabs(along) <= 0.5 * strip.length) ring.push_back(p);
            }
            return ring;
        },
        max_block);
}

BlockJacobi::BlockJacobi(std::vector<std::vector<Index>> blocks, const BlockFill& fill, Index n, int workers)
    : blocks_(std::move(blocks)), lu_(blocks_.size()), use_(blocks_.size(), 0), n_(n),
      workers_(workers > 0 ? workers : max_workers()) {
    parallel_for(
        static_cast<long>(blocks_.size()),
        [&](long b) {
            const std::vector<Index>& rows = blocks_[static_cast<size_t>(b)];
            Eigen::MatrixXd block(static_cast<Index>(rows.size()), static_cast<Index>(rows.size()));
            fill(rows, block);
            if (!block.allFinite()) return;
            lu_[static_cast<size_t>(b)].compute(block);
            const double rcond = lu_[static_cast<size_t>(b)].rcond();
            use_[static_cast<size_t>(b)] = rcond > 1e3 * std::numeric_limits<double>::epsilon() ? 1 : 0;
        },
        workers_);
    regular_ = std::all_of(use_.begin(), use_.end(), [](char u) { return u != 0; });
}

void BlockJacobi::apply(const VectorXd& r, VectorXd& z) const {
    z = r;
    parallel_for(
        static_cast<long>(blocks_.size()),
        [&](long b) {
            if (!use_[static_cast<size_t>(b)]) return;
            const std::vector<Index>& rows = blocks_[static_cast<size_t>(b)];
            VectorXd part(static_cast<Index>(rows.size()));
            for (size_t i = 0; i < rows.size(); ++i) part[static_cast<Index>(i)] = r[rows[i]];
            const VectorXd solved = lu_[static_cast<size_t>(b)].solve(part);
            for (size_t i = 0; i < rows.size(); ++i) z[rows[i]] = solved[static_cast<Index>(i)];
        },
        workers_);
}

Solution gmres(const Product& A, const BlockJacobi* M, const VectorXd& b, SolverControl control, int restart,
               const VectorXd* x0) {
    const Index n = b.size();
    Solution out;
    out.record = ConvergenceRecord(control);
    out.x = x0 ? *x0 : VectorXd::Zero(n);
    const double bnorm = b.norm();
    if (!std::isfinite(bnorm)) {
        out.residual = std::numeric_limits<double>::quiet_NaN();
        out.record.add(out.residual);
        return out;
    }
    if (bnorm == 0.0) {
        out.x.setZero();
        out.residual = 0.0;
        out.r = b;
        out.record.add(0.0);
        return out;
    }
    const int m = std::max(1, restart);
    VectorXd r(n), w(n), z(n);
    auto residual_of = [&](const VectorXd& x) {
        if (x.isZero(0.0)) {
            r = b;
        } else {
            A(x, w);
            r = b - w;
        }
        return r.norm();
    };
    // With a preconditioner the answer must also pass on the preconditioned
    // residual ‖M⁻¹r‖/‖M⁻¹b‖: the strips' inverse turns the residual into
    // nearly the error, which on a lifting system hides in the trailing-edge
    // rows (a true residual of 1e-8 there can leave Cp 1e-4 off). While it
    // fails, the next cycle aims the true residual as much lower.
    double pb = 0.0;
    if (M) {
        M->apply(b, z);
        pb = z.norm();
    }
    double target = control.tolerance;
    auto leave = [&] {
        out.r = r;
        return std::move(out);
    };
    auto finished = [&] {
        if (!(out.residual <= control.tolerance)) return false;
        if (!M || !(pb > 0.0)) return true;
        M->apply(r, z);
        const double preconditioned = z.norm() / pb;
        if (preconditioned <= control.tolerance) return true;
        target = std::min(target, 0.5 * out.residual * control.tolerance / preconditioned);
        return false;
    };
    double beta = residual_of(out.x);
    out.residual = beta / bnorm;
    if (!std::isfinite(out.residual) || finished()) {
        out.record.add(out.residual);
        return leave();
    }
    Eigen::MatrixXd V(n, m + 1);
    Eigen::MatrixXd H = Eigen::MatrixXd::Zero(m + 1, m);
    VectorXd cs(m), sn(m), g(m + 1);
    while (true) {
        const double cycle_start = out.residual;
        V.col(0) = r / beta;
        g.setZero();
        g[0] = beta;
        H.setZero();
        int j = 0;
        // The cycle ended on its aim or because its space could grow no
        // further (a breakdown), not because its m columns were used up.
        bool short_cycle = false;
        // The space stopped growing without holding the answer (a singular
        // system): a restart would search the same space again.
        bool singular = false;
        for (; j < m; ++j) {
            if (M) {
                M->apply(V.col(j), z);
                A(z, w);
            } else {
                A(V.col(j), w);
            }
            for (int i = 0; i <= j; ++i) {
                H(i, j) = V.col(i).dot(w);
                w.noalias() -= H(i, j) * V.col(i);
            }
            H(j + 1, j) = w.norm();
            for (int i = 0; i < j; ++i) {
                const double t = cs[i] * H(i, j) + sn[i] * H(i + 1, j);
                H(i + 1, j) = -sn[i] * H(i, j) + cs[i] * H(i + 1, j);
                H(i, j) = t;
            }
            const double h = std::hypot(H(j, j), H(j + 1, j));
            // The same floor as the lucky breakdown's below; a NaN goes on to
            // the estimate, which marks the record diverged.
            if (h <= 1e-300) {
                // A·M⁻¹·v_j lies in the span of the earlier columns with no
                // part along v_j (a singular system): the column adds nothing,
                // the cycle ends on the j before it with its residual as it was.
                out.record.add(std::fabs(g[j]) / bnorm);
                short_cycle = singular = true;
                break;
            }
            cs[j] = H(j, j) / h;
            sn[j] = H(j + 1, j) / h;
            const double hn = H(j + 1, j);
            H(j, j) = h;
            H(j + 1, j) = 0.0;
            g[j + 1] = -sn[j] * g[j];
            g[j] = cs[j] * g[j];
            const double estimate = std::fabs(g[j + 1]) / bnorm;
            out.record.add(estimate);
            if (out.record.state() == ConvergenceState::diverged) return leave();
            // On its aim, or a lucky breakdown (the space holds the answer).
            short_cycle = estimate <= target || !(hn > 1e-300);
            if (short_cycle || out.record.exhausted()) {
                ++j;
                break;
            }
            V.col(j + 1) = w / hn;
        }
        // x += M⁻¹·V·y with H·y = g on the columns built.
        VectorXd y = H.topLeftCorner(j, j).triangularView<Eigen::Upper>().solve(g.head(j));
        VectorXd update = V.leftCols(j) * y;
        if (M) {
            M->apply(update, z);
            update = z;
        }
        out.x += update;
        beta = residual_of(out.x);
        out.residual = beta / bnorm;
        if (!std::isfinite(out.residual)) {
            out.record.add(out.residual);
            return leave();
        }
        // The cycle's last entry is GMRES's own estimate: the true residual
        // of x stands in for it when larger (a stalled restart estimated
        // 1.1e-5 where x left 0.16).
        if (out.residual > out.record.last_residual()) out.record.close_with(out.residual);
        if (finished()) return leave();
        if (out.record.exhausted()) {
            if (out.record.converged()) {
                out.record.mark_not_converged("反復の残差は許容値に達しましたが、解の残差が許容値を超えています");
            }
            return leave();
        }
        // A cycle that used up its columns has stalled when it left the
        // residual above STALL_FACTOR of its start; one that ended short (on
        // its aim, tightened for the preconditioned test, or on a breakdown)
        // only when the residual did not fall at all: it was asked for less
        // than a full cycle's worth.
        if (singular || (short_cycle ? !(out.residual < cycle_start) : !(out.residual <= STALL_FACTOR * cycle_start))) {
            out.record.mark_not_converged("GMRES の残差が再始動の間に十分に減りません");
            return leave();
        }
    }
}

}  // namespace halvane::panel_krylov
