#include "panel/katz_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "common/errors.h"

namespace halvane::katz {

namespace {

Vec3 corner(const Corners& c, Index p, int k) { return Vec3(c(p, 3 * k), c(p, 3 * k + 1), c(p, 3 * k + 2)); }

Vec3 row(const Points& p, Index i) { return Vec3(p(i, 0), p(i, 1), p(i, 2)); }

Corners reversed_rows(const Corners& c, const std::vector<bool>& turn) {
    Corners out = c;
    for (Index p = 0; p < c.rows(); ++p) {
        if (!turn[static_cast<size_t>(p)]) continue;
        for (int k = 0; k < 4; ++k) out.block(p, 3 * k, 1, 3) = c.block(p, 3 * (3 - k), 1, 3);
    }
    return out;
}

}  // namespace

Points unit_rows(const Points& vectors, const Vec3& fallback) {
    Points out(vectors.rows(), 3);
    for (Index i = 0; i < vectors.rows(); ++i) {
        Vec3 v = row(vectors, i);
        const double len = v.norm();
        if (!(len > EPS)) v = fallback;
        out.row(i) = (v / std::max(v.norm(), EPS)).transpose();
    }
    return out;
}

PanelFrames panel_frames(const Corners& corners) {
    const Index n = corners.rows();
    Points c_vec(n, 3), t_vec(n, 3), normal(n, 3), colloc(n, 3);
    VectorXd area(n);
    for (Index p = 0; p < n; ++p) {
        const Vec3 p1 = corner(corners, p, 0), p2 = corner(corners, p, 1), p3 = corner(corners, p, 2),
                   p4 = corner(corners, p, 3);
        const Vec3 c = 0.5 * ((p2 - p1) + (p3 - p4));
        const Vec3 t = 0.5 * ((p4 - p1) + (p3 - p2));
        c_vec.row(p) = c.transpose();
        t_vec.row(p) = t.transpose();
        normal.row(p) = c.cross(t).transpose();
        area[p] = 0.5 * ((p2 - p1).cross(p3 - p1).norm() + (p3 - p1).cross(p4 - p1).norm());
        colloc.row(p) = ((p1 + p2 + p3 + p4) / 4.0).transpose();
    }
    PanelFrames f;
    f.n_hat = unit_rows(normal, Vec3(0, 0, 1));
    Points c_hat = unit_rows(c_vec, Vec3(1, 0, 0));
    for (Index p = 0; p < n; ++p) {
        const Vec3 nh = row(f.n_hat, p);
        const Vec3 ch = row(c_hat, p);
        c_hat.row(p) = (ch - ch.dot(nh) * nh).transpose();
    }
    f.c_hat = unit_rows(c_hat, Vec3(1, 0, 0));
    f.t_hat.resize(n, 3);
    for (Index p = 0; p < n; ++p) f.t_hat.row(p) = row(f.n_hat, p).cross(row(f.c_hat, p)).transpose();
    f.area = std::move(area);
    f.collocation = std::move(colloc);
    return f;
}

std::pair<Corners, Index> orient_outward(const Corners& corners, const IndexArray& patch) {
    const PanelFrames f = panel_frames(corners);
    std::set<std::int64_t> parts(patch.data(), patch.data() + patch.size());
    std::vector<bool> turn(static_cast<size_t>(corners.rows()), false);
    Index turned = 0;
    for (const std::int64_t part : parts) {
        Vec3 x0 = Vec3::Zero();
        Index count = 0;
        for (Index p = 0; p < corners.rows(); ++p) {
            if (patch[p] != part) continue;
            x0 += row(f.collocation, p);
            ++count;
        }
        x0 /= static_cast<double>(count);
        double v = 0.0;
        for (Index p = 0; p < corners.rows(); ++p) {
            if (patch[p] == part) v += (row(f.collocation, p) - x0).dot(row(f.n_hat, p)) * f.area[p];
        }
        v /= 3.0;
        if (v < 0.0) {
            for (Index p = 0; p < corners.rows(); ++p) {
                if (patch[p] == part) turn[static_cast<size_t>(p)] = true;
            }
            turned += count;
        }
    }
    return {reversed_rows(corners, turn), turned};
}

PanelGeometry make_geometry(const Corners& corners, const std::optional<IndexArray>& patch,
                            std::vector<std::string> patch_names, bool outward) {
    const IndexArray parts = patch ? *patch : IndexArray::Zero(corners.rows());
    Corners final_corners = outward ? orient_outward(corners, parts).first : corners;
    PanelFrames f = panel_frames(final_corners);
    return PanelGeometry{std::move(final_corners), std::move(f.collocation), std::move(f.c_hat), std::move(f.t_hat),
                         std::move(f.n_hat), std::move(f.area), parts, std::move(patch_names)};
}

std::pair<VectorXd, VectorXd> influence_of_panel(const PanelGeometry& source, Index index, const Points& targets) {
    const Index m = targets.rows();
    const Vec3 c = row(source.collocation, index);
    const Vec3 ch = row(source.c_hat, index), th = row(source.t_hat, index), nh = row(source.n_hat, index);
    double xc[4], yc[4];
    for (int j = 0; j < 4; ++j) {
        const Vec3 q = corner(source.corners, index, j) - c;
        xc[j] = q.dot(ch);
        yc[j] = q.dot(th);
    }
    VectorXd x(m), y(m), z(m);
    Eigen::Matrix<double, Eigen::Dynamic, 4> r(m, 4);
    for (Index i = 0; i < m; ++i) {
        const Vec3 d = row(targets, i) - c;
        x[i] = d.dot(ch);
        y[i] = d.dot(th);
        z[i] = d.dot(nh);
        for (int j = 0; j < 4; ++j) {
            r(i, j) = std::sqrt((x[i] - xc[j]) * (x[i] - xc[j]) + (y[i] - yc[j]) * (y[i] - yc[j]) + z[i] * z[i]);
        }
    }
    VectorXd doublet = VectorXd::Zero(m), source_term = VectorXd::Zero(m);
    for (int k = 0; k < 4; ++k) {
        const int k1 = (k + 1) % 4;
        const double dx = xc[k1] - xc[k], dy = yc[k1] - yc[k];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 1e-06) continue;
        for (Index i = 0; i < m; ++i) {
            const double zz = z[i] * z[i];
            const double e1 = (x[i] - xc[k]) * (x[i] - xc[k]) + zz;
            const double e2 = (x[i] - xc[k1]) * (x[i] - xc[k1]) + zz;
            const double h1 = (x[i] - xc[k]) * (y[i] - yc[k]);
            const double h2 = (x[i] - xc[k1]) * (y[i] - yc[k1]);
            const double F1 = dy * e1 - dx * h1;
            const double F2 = dy * e2 - dx * h2;
            const double N = z[i] * dx * (F1 * r(i, k1) - F2 * r(i, k));
            const double Q = zz * dx * dx * r(i, k) * r(i, k1) + F1 * F2;
            doublet[i] += std::atan2(N, Q);
            const double a = r(i, k) + r(i, k1) + d;
            double b = r(i, k) + r(i, k1) - d;
            if (b != 0.0) b = std::copysign(std::max(std::fabs(b), 1e-14), b);
            double ratio = std::log(std::fabs(a / b));
            if (!std::isfinite(ratio)) ratio = 0.0;
            source_term[i] += ((x[i] - xc[k]) * dy - (y[i] - yc[k]) * dx) / d * ratio;
        }
    }
    const VectorXd A = -doublet / (4.0 * M_PI);
    VectorXd B = -source_term / (4.0 * M_PI) - z.cwiseProduct(A);
    return {A, B};
}

// ---------------------------------------------------------------- model parts

std::vector<bool> buried_panels(const Points& vertices, const suscap::Quads& quads, const IndexArray& patch,
                                Index chunk) {
    if (chunk < 1) throw InvalidValue("chunk は 1 以上でなければなりません");
    const Index n = quads.rows();
    std::vector<bool> marked(static_cast<size_t>(n), false);
    Points centre(n, 3);
    for (Index i = 0; i < n; ++i) {
        Vec3 c = Vec3::Zero();
        for (int k = 0; k < 4; ++k) c += row(vertices, quads(i, k));
        centre.row(i) = (c / 4.0).transpose();
    }
    const Vec3 ray = Vec3(0.3129, 0.5701, 0.7601).normalized();
    const std::set<std::int64_t> parts(patch.data(), patch.data() + patch.size());
    for (const std::int64_t part : parts) {
        std::vector<Index> own;
        for (Index i = 0; i < n; ++i) {
            if (patch[i] == part) own.push_back(i);
        }
        struct Tri {
            Vec3 v0, v1, v2;
        };
        std::vector<Tri> tris;
        for (const Index i : own) tris.push_back({row(vertices, quads(i, 0)), row(vertices, quads(i, 1)), row(vertices, quads(i, 2))});
        for (const Index i : own) tris.push_back({row(vertices, quads(i, 0)), row(vertices, quads(i, 2)), row(vertices, quads(i, 3))});
        Vec3 lo = Vec3::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
        for (const Index i : own) {
            for (int k = 0; k < 4; ++k) {
                lo = lo.cwiseMin(row(vertices, quads(i, k)));
                hi = hi.cwiseMax(row(vertices, quads(i, k)));
            }
        }
        std::vector<Index> candidates;
        for (Index i = 0; i < n; ++i) {
            if (patch[i] == part) continue;
            const Vec3 c = row(centre, i);
            bool in_box = true;
            for (int d = 0; d < 3; ++d) in_box = in_box && c[d] > lo[d] - 1e-09 && c[d] < hi[d] + 1e-09;
            if (in_box) candidates.push_back(i);
        }
        if (candidates.empty()) continue;
        std::vector<long> crossings(candidates.size(), 0);
        // Blocks of `chunk` triangles; every count is a plain sum, so the
        // blocks change nothing but the working set.
        for (size_t b0 = 0; b0 < tris.size(); b0 += static_cast<size_t>(chunk)) {
            const size_t b1 = std::min(tris.size(), b0 + static_cast<size_t>(chunk));
            for (size_t t = b0; t < b1; ++t) {
                const Vec3 e1 = tris[t].v1 - tris[t].v0, e2 = tris[t].v2 - tris[t].v0;
                const Vec3 p = ray.cross(e2);
                const double det = e1.dot(p);
                if (std::fabs(det) <= 1e-12) continue;
                for (size_t c = 0; c < candidates.size(); ++c) {
                    const Vec3 s = row(centre, candidates[c]) - tris[t].v0;
                    const double u = s.dot(p) / det;
                    const Vec3 q = s.cross(e1);
                    const double v = q.dot(ray) / det;
                    const double tt = q.dot(e2) / det;
                    if (u >= 0.0 && v >= 0.0 && u + v <= 1.0 && tt > 1e-09) ++crossings[c];
                }
            }
        }
        for (size_t c = 0; c < candidates.size(); ++c) {
            if (crossings[c] % 2 == 1) marked[static_cast<size_t>(candidates[c])] = true;
        }
    }
    return marked;
}

NeighbourTables panel_neighbours(const suscap::Quads& quads, const PanelGeometry& g) {
    const Index n = quads.rows();
    // Edge → panels, keys in the order first met.
    std::vector<std::pair<std::int64_t, std::int64_t>> keys;
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<Index>> shared;
    for (Index i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            const std::int64_t a = quads(i, k), b = quads(i, (k + 1) % 4);
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto [it, fresh] = shared.try_emplace(key);
            if (fresh) keys.push_back(key);
            it->second.push_back(i);
        }
    }
    NeighbourTables tables;
    for (auto& t : tables) t = IndexArray::Constant(n, -1);
    Eigen::Matrix<double, Eigen::Dynamic, 4> score = Eigen::Matrix<double, Eigen::Dynamic, 4>::Zero(n, 4);
    for (const auto& key : keys) {
        const std::vector<Index>& list = shared.at(key);
        if (list.size() != 2) continue;
        for (const auto [i, j] : {std::pair{list[0], list[1]}, std::pair{list[1], list[0]}}) {
            const Vec3 d = row(g.collocation, j) - row(g.collocation, i);
            const double along = d.dot(row(g.c_hat, i)), across = d.dot(row(g.t_hat, i));
            int slot;
            double value;
            if (std::fabs(along) >= std::fabs(across)) {
                slot = along > 0 ? 1 : 0;
                value = std::fabs(along);
            } else {
                slot = across > 0 ? 3 : 2;
                value = std::fabs(across);
            }
            if (value > score(i, slot)) {
                score(i, slot) = value;
                tables[static_cast<size_t>(slot)][i] = j;
            }
        }
    }
    return tables;
}

NeighbourTables cut_by_wake(const PanelGeometry& g, const PanelGeometry* wake, const NeighbourTables& tables) {
    if (!wake || wake->size() == 0) return tables;
    NeighbourTables out = tables;
    for (auto& table : out) {
        std::vector<Index> linked;
        for (Index i = 0; i < table.size(); ++i) {
            if (table[i] >= 0) linked.push_back(i);
        }
        std::vector<bool> blocked(linked.size(), false);
        for (Index w = 0; w < wake->size(); ++w) {
            const Vec3 nrm = row(wake->n_hat, w), o = row(wake->collocation, w);
            const Vec3 cw = row(wake->c_hat, w), tw = row(wake->t_hat, w);
            double uk[4], vk[4];
            for (int k = 0; k < 4; ++k) {
                const Vec3 q = corner(wake->corners, w, k) - o;
                uk[k] = q.dot(cw);
                vk[k] = q.dot(tw);
            }
            for (size_t l = 0; l < linked.size(); ++l) {
                if (blocked[l]) continue;
                const Vec3 start = row(g.collocation, linked[l]);
                const Vec3 end = row(g.collocation, table[linked[l]]);
                const double a = (start - o).dot(nrm), b = (end - o).dot(nrm);
                if (!(a * b < 0.0)) continue;
                const Vec3 h = start + a / (a - b) * (end - start);
                const double u = (h - o).dot(cw), v = (h - o).dot(tw);
                bool inside = true, reverse = true;
                for (int k = 0; k < 4; ++k) {
                    const int k1 = (k + 1) % 4;
                    const double side = (uk[k1] - uk[k]) * (v - vk[k]) - (vk[k1] - vk[k]) * (u - uk[k]);
                    inside = inside && side >= 0.0;
                    reverse = reverse && side <= 0.0;
                }
                if (inside || reverse) blocked[l] = true;
            }
        }
        for (size_t l = 0; l < linked.size(); ++l) {
            if (blocked[l]) table[linked[l]] = -1;
        }
    }
    return out;
}

}  // namespace halvane::katz
