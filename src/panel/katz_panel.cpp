#include "panel/katz_panel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <optional>
#include <new>
#include <set>
#include <tuple>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/field_range.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "panel/panel_krylov.h"
#include "panel/panel_method.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_solver.h"

namespace halvane::katz {

namespace {

Vec3 corner(const Corners& c, Index p, int k) { return Vec3(c(p, 3 * k), c(p, 3 * k + 1), c(p, 3 * k + 2)); }

Vec3 row(const Points& p, Index i) { return Vec3(p(i, 0), p(i, 1), p(i, 2)); }

// The twelve coordinates of four corners, corner after corner.
std::array<double, 12> corner_row(const std::array<Vec3, 4>& c) {
    std::array<double, 12> r{};
    for (int q = 0; q < 4; ++q) {
        for (int d = 0; d < 3; ++d) r[static_cast<size_t>(3 * q + d)] = c[static_cast<size_t>(q)][d];
    }
    return r;
}

IndexArray to_index(const std::vector<std::int64_t>& v) {
    return IndexArray(Eigen::Map<const IndexArray>(v.data(), static_cast<Index>(v.size())));
}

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
        // The panel's vector area, half the cross product of its diagonals:
        // the area of the flattened panel the influence kernels integrate
        // over, and what a constant pressure pushes on whatever surface
        // spans the four corners. It is the same whichever corner a panel
        // is listed from and whichever way round. Two triangles split along
        // the first corner's diagonal were not: a twisted panel and its
        // mirror image, listed the other way round, were split along unlike
        // diagonals, and the default glider with its tails kept CY 1.4e-6
        // at no sideslip through the fuselage's and the boom's panels
        // trimmed where other parts meet them (one of 8.235e-3 m² against
        // its mirror image's 8.219e-3).
        area[p] = 0.5 * (p3 - p1).cross(p4 - p2).norm();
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

namespace {

// A panel set as the influence kernels' panel set: four nodes of its own per
// panel, so that each panel is flattened from its own corners. The kernels
// flatten a panel exactly as this method does (into the plane through the
// mean of its corners, normal along the cross product of its diagonals), and
// their coefficients are this method's potentials up to one factor: the
// doublet potential A = c/2 (the signed solid angle over 4π) and the source
// potential B = b/2 (∬1/R over 4π). `count` panels from `first` (all from
// there when negative).
suscap::PanelSet kernel_panels(const PanelGeometry& g, Index first = 0, Index count = -1) {
    const Index n = count < 0 ? g.size() - first : count;
    Points nodes(4 * n, 3);
    suscap::Quads quads(n, 4);
    for (Index p = 0; p < n; ++p) {
        for (int k = 0; k < 4; ++k) {
            nodes.row(4 * p + k) = g.corners.block(first + p, 3 * k, 1, 3);
            quads(p, k) = 4 * p + k;
        }
    }
    return suscap::PanelSet(std::move(nodes), std::move(quads));
}

}  // namespace

std::pair<VectorXd, VectorXd> influence_of_panel(const PanelGeometry& source, Index index, const Points& targets,
                                                 double far_ratio) {
    const Index m = targets.rows();
    const suscap::InfluenceRows rows(kernel_panels(source, index, 1), far_ratio);
    VectorXd A(m), B(m);
    for (Index i = 0; i < m; ++i) {
        double c = 0.0, b = 0.0;
        suscap::InfluenceRows::Out out;
        out.c = &c;
        out.b = &b;
        rows.eval(row(targets, i), out);
        A[i] = 0.5 * c;
        B[i] = 0.5 * b;
    }
    return {A, B};
}

// ---------------------------------------------------------------- model parts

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
    // The panels across each panel's shared edges (at most four).
    std::vector<std::vector<Index>> across(static_cast<size_t>(n));
    for (const auto& key : keys) {
        const std::vector<Index>& list = shared.at(key);
        if (list.size() != 2) continue;
        across[static_cast<size_t>(list[0])].push_back(list[1]);
        across[static_cast<size_t>(list[1])].push_back(list[0]);
    }
    NeighbourTables tables;
    for (auto& t : tables) t = IndexArray::Constant(n, -1);
    // Every neighbour keeps a slot: the assignment of neighbours to distinct
    // slots whose centre-to-centre vectors point most along their slots'
    // sides of the panel's frame (the sum of the signed projections). Giving
    // each neighbour the side it points to most would leave a sheared
    // panel's second neighbour on one side without a slot, and the surface
    // gradient without its direction.
    for (Index i = 0; i < n; ++i) {
        const std::vector<Index>& list = across[static_cast<size_t>(i)];
        if (list.empty() || list.size() > 4) continue;
        std::array<std::array<double, 4>, 4> score{};
        for (size_t a = 0; a < list.size(); ++a) {
            const Vec3 d = row(g.collocation, list[a]) - row(g.collocation, i);
            const double along = d.dot(row(g.c_hat, i)), side = d.dot(row(g.t_hat, i));
            score[a] = {-along, along, -side, side};
        }
        std::array<int, 4> slot{0, 1, 2, 3}, best{};
        double best_score = -std::numeric_limits<double>::infinity();
        do {
            double s = 0.0;
            for (size_t a = 0; a < list.size(); ++a) s += score[a][static_cast<size_t>(slot[a])];
            if (s > best_score) {
                best_score = s;
                best = slot;
            }
        } while (std::next_permutation(slot.begin(), slot.end()));
        for (size_t a = 0; a < list.size(); ++a) tables[static_cast<size_t>(best[a])][i] = list[a];
    }
    return tables;
}

NeighbourTables cut_by_wake(const PanelGeometry& g, const PanelGeometry* wake, const NeighbourTables& tables,
                            const std::function<bool()>& cancel) {
    if (!wake || wake->size() == 0) return tables;
    // Each wake panel in its own plane: centre, normal, in-plane axes and
    // the coordinates of its corners along them.
    struct WakeQuad {
        Vec3 o, nrm, cw, tw;
        double uk[4], vk[4];
    };
    std::vector<WakeQuad> quads(static_cast<size_t>(wake->size()));
    for (Index w = 0; w < wake->size(); ++w) {
        WakeQuad& q = quads[static_cast<size_t>(w)];
        q.nrm = row(wake->n_hat, w);
        q.o = row(wake->collocation, w);
        q.cw = row(wake->c_hat, w);
        q.tw = row(wake->t_hat, w);
        for (int k = 0; k < 4; ++k) {
            const Vec3 d = corner(wake->corners, w, k) - q.o;
            q.uk[k] = d.dot(q.cw);
            q.vk[k] = d.dot(q.tw);
        }
    }
    NeighbourTables out = tables;
    for (auto& table : out) {
        std::vector<Index> linked;
        for (Index i = 0; i < table.size(); ++i) {
            if (table[i] >= 0) linked.push_back(i);
        }
        // A link is cut when the segment between the two centres passes
        // through a wake panel; each link on one thread.
        std::vector<char> blocked(linked.size(), 0);
        panel_method::BlockStop stop(cancel);
        suscap::for_row_blocks(static_cast<Index>(linked.size()), 64, 0, [&](Index l0, Index l1) {
            if (stop.skip()) return;
            for (Index l = l0; l < l1; ++l) {
                const Vec3 start = row(g.collocation, linked[static_cast<size_t>(l)]);
                const Vec3 end = row(g.collocation, table[linked[static_cast<size_t>(l)]]);
                for (const WakeQuad& q : quads) {
                    const double a = (start - q.o).dot(q.nrm), b = (end - q.o).dot(q.nrm);
                    if (!(a * b < 0.0)) continue;
                    const Vec3 h = start + a / (a - b) * (end - start);
                    const double u = (h - q.o).dot(q.cw), v = (h - q.o).dot(q.tw);
                    bool inside = true, reverse = true;
                    for (int k = 0; k < 4; ++k) {
                        const int k1 = (k + 1) % 4;
                        const double side =
                            (q.uk[k1] - q.uk[k]) * (v - q.vk[k]) - (q.vk[k1] - q.vk[k]) * (u - q.uk[k]);
                        inside = inside && side >= 0.0;
                        reverse = reverse && side <= 0.0;
                    }
                    if (inside || reverse) {
                        blocked[static_cast<size_t>(l)] = 1;
                        break;
                    }
                }
            }
        });
        stop.end_if_stopped();
        for (size_t l = 0; l < linked.size(); ++l) {
            if (blocked[l]) table[linked[l]] = -1;
        }
    }
    return out;
}

NeighbourTables cut_at_trailing_edges(const NeighbourTables& tables, const IndexArray& upper,
                                      const IndexArray& lower) {
    NeighbourTables out = tables;
    for (Index s = 0; s < std::min(upper.size(), lower.size()); ++s) {
        for (auto [a, b] : {std::pair{upper[s], lower[s]}, std::pair{lower[s], upper[s]}}) {
            if (a < 0 || b < 0) continue;
            for (IndexArray& table : out) {
                if (table[a] == b) table[a] = -1;
            }
        }
    }
    return out;
}

namespace {

// The wake panels of a model's strips (each row's normal turned to its upper
// panel's side), the strips' trailing-edge panels, and the neighbour tables
// of the surface `quads` cut at the trailing edges and by the wake.
void add_wake_panels(KatzModel& m, const std::vector<std::array<double, 12>>& wake_corners,
                     const std::vector<std::int64_t>& upper, const std::vector<std::int64_t>& lower,
                     const std::vector<std::int64_t>& strip_upper, const std::vector<std::int64_t>& strip_lower,
                     const suscap::Quads& quads, const std::function<bool()>& cancel = {}) {
    if (!wake_corners.empty()) {
        Corners wc(static_cast<Index>(wake_corners.size()), 12);
        for (size_t r = 0; r < wake_corners.size(); ++r) {
            for (int k = 0; k < 12; ++k) wc(static_cast<Index>(r), k) = wake_corners[r][static_cast<size_t>(k)];
        }
        const PanelFrames f = panel_frames(wc);
        std::vector<bool> turn(wake_corners.size(), false);
        for (size_t r = 0; r < wake_corners.size(); ++r) {
            turn[r] = row(f.n_hat, static_cast<Index>(r)).dot(row(m.surface.n_hat, upper[r])) < 0.0;
        }
        m.wake = make_geometry(reversed_rows(wc, turn));
    }
    m.wake_upper = to_index(upper);
    m.wake_lower = to_index(lower);
    m.strip_upper = to_index(strip_upper);
    m.strip_lower = to_index(strip_lower);
    m.neighbours = cut_by_wake(m.surface, m.wake ? &*m.wake : nullptr,
                               cut_at_trailing_edges(panel_neighbours(quads, m.surface), m.strip_upper, m.strip_lower),
                               cancel);
}

// One strip of a trailing edge: the ends of its edge, the normal of the
// sheet shed behind it, and its upper and lower panels.
struct EdgeStrip {
    Vec3 a, b, sheet;
    std::int64_t upper, lower;
};

// Appends the strips of one trailing edge, named `name`. The Trefftz loads
// read a strip's circulation μ lower − μ upper along its edge from end a to
// end b, which holds where the sheet behind it faces the strip's upper
// panels (a wing's edge run from its left tip to its right). An edge most of
// whose sheets face away (the fin's, run from its root up with its upper
// panels on +y; a left half numbered from the root towards −y) is read from
// its far end back, each strip from end b, so that its lift and its share
// of the Trefftz drag keep their sign: read as listed, the default glider's
// fin in sideslip doubled its Trefftz drag (CDi 0.0169 against 0.0110 at 8°,
// through the fin's and the tail's vortices at their junction) and its
// strips' force opposed its pressure side force.
void add_strips(KatzModel& m, const std::vector<EdgeStrip>& edge, const std::string& name,
                std::vector<std::int64_t>& strip_upper, std::vector<std::int64_t>& strip_lower) {
    long facing_away = 0;
    for (const EdgeStrip& e : edge) {
        if (e.sheet.dot(row(m.surface.n_hat, e.upper)) < 0.0) ++facing_away;
    }
    const bool backwards = 2 * facing_away > static_cast<long>(edge.size());
    for (size_t k = 0; k < edge.size(); ++k) {
        const EdgeStrip& e = edge[backwards ? edge.size() - 1 - k : k];
        m.strip_nodes.push_back(backwards ? std::array<Vec3, 2>{e.b, e.a} : std::array<Vec3, 2>{e.a, e.b});
        m.strip_part.push_back(name);
        strip_upper.push_back(e.upper);
        strip_lower.push_back(e.lower);
    }
}

}  // namespace

// ---------------------------------------------------------------- model

namespace {

// A panel number of the model that names no surface panel (`none_allowed`:
// −1 for "no neighbour" is taken) is refused before anything reads it.
void check_panel_index(std::int64_t k, Index n, const char* what, bool none_allowed = false) {
    if ((k < 0 && !(none_allowed && k == -1)) || k >= n) {
        throw InvalidValue(std::string("パネル法(Katz)のモデルの") + what + " " + std::to_string(k) +
                           " が範囲外です (パネル数 " + std::to_string(n) + ")");
    }
}

void check_count(Index count, Index needed, const char* what) {
    if (count != needed) {
        throw InvalidValue(std::string("パネル法(Katz)のモデルの") + what + "の個数が合いません (" +
                           std::to_string(count) + " 個、必要 " + std::to_string(needed) + " 個)");
    }
}

// Every index the model carries: one per wake panel naming its upper and
// lower trailing-edge panels, one per strip naming the same (and its part),
// and the four neighbour tables of the surface panels.
void check_indices(const KatzModel& m) {
    const Index n = m.surface.size();
    const Index nw = m.wake ? m.wake->size() : 0;
    const Index strips = static_cast<Index>(m.strip_nodes.size());
    for (const auto& [table, needed, what] :
         {std::tuple{&m.wake_upper, nw, "後流の上面パネル番号"}, std::tuple{&m.wake_lower, nw, "後流の下面パネル番号"},
          std::tuple{&m.strip_upper, strips, "帯の上面パネル番号"}, std::tuple{&m.strip_lower, strips, "帯の下面パネル番号"}}) {
        check_count(table->size(), needed, what);
        for (Index i = 0; i < table->size(); ++i) check_panel_index((*table)[i], n, what);
    }
    // Part names, when given, one per strip.
    if (!m.strip_part.empty()) check_count(static_cast<Index>(m.strip_part.size()), strips, "帯の部品名");
    for (const IndexArray& table : m.neighbours) {
        check_count(table.size(), n, "隣接パネル番号");
        for (Index i = 0; i < n; ++i) check_panel_index(table[i], n, "隣接パネル番号", true);
    }
}

}  // namespace

KatzModel build_model(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, bool include_body,
                      bool include_tail, bool include_canopy, bool include_fin, double wake_station_count,
                      const std::function<bool()>& cancel) {
    // Counts below 1 stand for 1; one that is no number, or past any count a
    // wake could hold, is refused before it becomes a whole number.
    check_in_range("パネル法(Katz)の 後流ステーション数", wake_station_count, {"", -1e6, 1e6, false});
    namespace pm = panel_method;
    pm::check_tail_sizes(parts, airframe, pm::PartSwitches{include_body, include_tail, include_canopy, include_fin});
    const auto include = pm::part_filter(include_body, include_tail, include_canopy, include_fin);
    const pm::AnalysisSurface analysed =
        pm::analysis_surface(parts, pm::PartSwitches{include_body, include_tail, include_canopy, include_fin}, cancel);
    const aircraft::SurfacePanels& data = analysed.surface;
    const Points vertices = pm::solver_coordinates(data.vertices);
    const Index K = data.quads.rows();
    const suscap::Quads quads = data.quads;
    Corners corners(K, 12);
    for (Index p = 0; p < K; ++p) {
        for (int k = 0; k < 4; ++k) corners.block(p, 3 * k, 1, 3) = vertices.row(quads(p, k));
    }
    KatzModel m;
    m.surface = make_geometry(corners, data.patch, data.patch_names, true);
    const pm::FaceLookup& lookup = analysed.lookup;
    const double length = pm::wake_length(airframe);
    const long n = std::max(static_cast<long>(wake_station_count), 1L);

    std::vector<std::array<double, 12>> wake_corners;
    std::vector<std::int64_t> upper, lower, strip_upper, strip_lower;
    auto halves = [&](const std::string& left_name, const std::string& right_name) {
        return pm::joined_trailing_edge(parts, left_name, right_name, lookup);
    };
    auto add_wake = [&](const std::optional<pm::TrailingEdge>& te, double sheet_length, const std::string& name) {
        if (!te) return;
        std::vector<double> st(static_cast<size_t>(n + 1));
        for (long j = 0; j <= n; ++j) st[static_cast<size_t>(j)] = static_cast<double>(j) * sheet_length / static_cast<double>(n);
        for (Index i = 0; i < te->nodes.rows(); ++i) {
            Points line(n + 1, 3);
            for (long j = 0; j <= n; ++j) line.row(j) = te->nodes.row(i) + Eigen::RowVector3d(st[static_cast<size_t>(j)], 0, 0);
            m.wake_lines.push_back(std::move(line));
        }
        std::vector<EdgeStrip> edge;
        for (Index i = 0; i + 1 < te->nodes.rows(); ++i) {
            if (te->upper[i] < 0 || te->lower[i] < 0) continue;
            const Vec3 a = row(te->nodes, i), b = row(te->nodes, i + 1);
            edge.push_back({a, b, Vec3::UnitX().cross(b - a), te->upper[i], te->lower[i]});
        }
        add_strips(m, edge, name, strip_upper, strip_lower);
        for (Index i = 0; i + 1 < te->nodes.rows(); ++i) {
            if (te->upper[i] < 0 || te->lower[i] < 0) continue;
            const Vec3 inner = row(te->nodes, i), outer = row(te->nodes, i + 1);
            for (long k = 0; k < n; ++k) {
                const Vec3 a(st[static_cast<size_t>(k)], 0, 0), b(st[static_cast<size_t>(k + 1)], 0, 0);
                wake_corners.push_back(corner_row({inner + a, inner + b, outer + b, outer + a}));
                upper.push_back(te->upper[i]);
                lower.push_back(te->lower[i]);
            }
        }
    };
    const auto wing_edge = halves("wing_left", "wing_right");
    add_wake(wing_edge, length, "wing");
    m.wing_wake_breaks = wing_edge && pm::wake_breaks_at_root(*wing_edge);
    if (include_tail) {
        // The main wing's wake panels, so far the only ones, against the tail's.
        const std::vector<Index> tail_rows = pm::panels_of_tail(m.surface.patch, m.surface.patch_names);
        suscap::Corners tail(static_cast<Index>(tail_rows.size()), 12),
            wing_wake(static_cast<Index>(wake_corners.size()), 12);
        for (size_t r = 0; r < tail_rows.size(); ++r) {
            tail.row(static_cast<Index>(r)) = m.surface.corners.row(tail_rows[r]);
        }
        for (size_t r = 0; r < wake_corners.size(); ++r)
            for (int k = 0; k < 12; ++k) wing_wake(static_cast<Index>(r), k) = wake_corners[r][static_cast<size_t>(k)];
        pm::check_wake_clear_of_tail(tail, wing_wake);
        add_wake(halves("tail_left", "tail_right"), 0.65 * length, "tail");
        if (include_fin) add_wake(pm::trailing_edge(parts, "fin", lookup), 0.65 * length, "fin");
    }
    add_wake_panels(m, wake_corners, upper, lower, strip_upper, strip_lower, quads, cancel);
    // The links that pass through another part are cut too.
    std::vector<std::pair<Index, Index>> links;
    for (const IndexArray& table : m.neighbours) {
        for (Index i = 0; i < K; ++i) {
            if (table[i] >= 0) links.emplace_back(i, table[i]);
        }
    }
    const std::vector<bool> through =
        pm::links_through_other_parts(vertices, analysed.selected, analysed.selected_solid, m.surface.collocation,
                                      analysed.solid, links, cancel);
    size_t l = 0;
    for (IndexArray& table : m.neighbours) {
        for (Index i = 0; i < K; ++i) {
            if (table[i] >= 0 && through[l++]) table[i] = -1;
        }
    }
    for (const auto& [name, part] : parts) {
        if (!include(name)) m.excluded.push_back(name);
    }
    m.buried = analysed.buried;
    const double area = airframe.wing_area();
    m.s_ref = area;
    m.b_ref = airframe.span_m;
    m.c_ref = panel_method::reference_chord(airframe);
    m.x_ref = panel_method::moment_reference(airframe);
    m.label = airframe.label;
    return m;
}

KatzModel model_from_suscap(const suscap::Model& sm) {
    const suscap::PanelSet& ps = sm.surface;
    Corners corners(ps.n(), 12);
    for (Index p = 0; p < ps.n(); ++p) {
        for (int k = 0; k < 4; ++k) corners.block(p, 3 * k, 1, 3) = ps.nodes().row(ps.quads()(p, k));
    }
    KatzModel m;
    m.surface = make_geometry(corners, ps.patch(), ps.patch_names(), true);
    std::vector<std::array<double, 12>> wake_corners;
    std::vector<std::int64_t> upper, lower, strip_upper, strip_lower;
    for (const suscap::Wake& w : sm.wakes) {
        if (w.n_strips() > 0 && (w.n_stations() < 1 || w.n_lines() < w.n_strips() + 1)) {
            throw InvalidValue("後流 \"" + w.name + "\" の形状が帯の数に足りません");
        }
        check_count(w.lower.size(), w.n_strips(), "後流の下面パネル番号");
        for (Index i = 0; i < w.n_strips(); ++i) {
            check_panel_index(w.upper[i], ps.n(), "後流の上面パネル番号");
            check_panel_index(w.lower[i], ps.n(), "後流の下面パネル番号");
        }
        for (Index j = 0; j < w.lines.n_lines(); ++j) {
            Points line(w.lines.n_nodes(), 3);
            for (Index k = 0; k < w.lines.n_nodes(); ++k) line.row(k) = w.lines.node(j, k).transpose();
            m.wake_lines.push_back(std::move(line));
        }
        std::vector<EdgeStrip> edge;
        for (Index i = 0; i < w.n_strips(); ++i) {
            const Vec3 q0 = w.lines.node(i, 0), q1 = w.lines.node(i, 1), q2 = w.lines.node(i + 1, 1),
                       q3 = w.lines.node(i + 1, 0);
            edge.push_back({q0, q3, (q2 - q0).cross(q3 - q1), w.upper[i], w.lower[i]});
        }
        add_strips(m, edge, w.name, strip_upper, strip_lower);
        for (Index i = 0; i < w.n_strips(); ++i) {
            for (Index j = 0; j < w.n_stations(); ++j) {
                wake_corners.push_back(corner_row({w.lines.node(i, j), w.lines.node(i, j + 1), w.lines.node(i + 1, j + 1),
                                                   w.lines.node(i + 1, j)}));
                upper.push_back(w.upper[i]);
                lower.push_back(w.lower[i]);
            }
        }
    }
    add_wake_panels(m, wake_corners, upper, lower, strip_upper, strip_lower, ps.quads());
    m.s_ref = sm.s_ref;
    m.b_ref = sm.b_ref;
    m.c_ref = sm.l_ref;
    m.x_ref = sm.x_ref;
    m.label = sm.name;
    return m;
}

// ---------------------------------------------------------------- solution

namespace {

// The midpoint of the edge panels i and j share (a side of both, to the
// rounding of their coordinates), or nothing.
std::optional<Vec3> shared_edge_midpoint(const PanelGeometry& g, Index i, Index j) {
    const Vec3 ci = row(g.collocation, i);
    const double tolerance = 1e-9 * std::max(1.0, ci.cwiseAbs().maxCoeff());
    const auto corners = [&g](Index p) {
        std::array<Vec3, 4> c;
        for (int k = 0; k < 4; ++k) c[static_cast<size_t>(k)] = corner(g.corners, p, k);
        return c;
    };
    return suscap::shared_side_midpoint(corners(i), corners(j), ci, row(g.collocation, j), tolerance);
}

// Each panel's stencil: its neighbours in the four tables, each once.
std::vector<IndexArray> table_stencils(const NeighbourTables& tables, Index n) {
    std::vector<IndexArray> stencils(static_cast<size_t>(n));
    for (Index i = 0; i < n; ++i) {
        std::vector<std::int64_t> list;
        for (const IndexArray& table : tables) {
            const std::int64_t j = table[i];
            if (j >= 0 && j != i && std::find(list.begin(), list.end(), j) == list.end()) list.push_back(j);
        }
        stencils[static_cast<size_t>(i)] = to_index(list);
    }
    return stencils;
}

// The tables of the surface before any link was cut: panel_neighbours over
// nodes that are the corners' coordinates (corners at the same place are one
// node, as the fans are found).
NeighbourTables uncut_neighbours(const PanelGeometry& g) {
    const Index n = g.size();
    std::map<std::array<double, 3>, std::int64_t> ids;
    suscap::Quads quads(n, 4);
    for (Index p = 0; p < n; ++p) {
        for (int k = 0; k < 4; ++k) {
            const std::array<double, 3> c{g.corners(p, 3 * k), g.corners(p, 3 * k + 1), g.corners(p, 3 * k + 2)};
            quads(p, k) = ids.emplace(c, static_cast<std::int64_t>(ids.size())).first->second;
        }
    }
    return panel_neighbours(quads, g);
}

}  // namespace

// ---------------------------------------------------------------- apex fans

struct ApexStencilCache::Entry {
    Corners corners;
    Points n_hat;
    VectorXd area;
    IndexArray patch;
    NeighbourTables tables;
    Stencils stencils;
};

ApexStencilCache::ApexStencilCache(const ApexStencilCache& other) {
    std::lock_guard lock(other.mutex_);
    entry_ = other.entry_;
}

ApexStencilCache& ApexStencilCache::operator=(const ApexStencilCache& other) {
    if (this == &other) return *this;
    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard lock(other.mutex_);
        entry = other.entry_;
    }
    std::lock_guard lock(mutex_);
    entry_ = std::move(entry);
    return *this;
}

namespace {

// The same shape and every coefficient equal (a NaN equals nothing, so a
// surface with one is found afresh each time).
template <class A>
bool same_values(const A& a, const A& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() && (a.array() == b.array()).all();
}

}  // namespace

ApexStencilCache::Stencils ApexStencilCache::get(const PanelGeometry& g, const NeighbourTables& tables,
                                                 const std::function<std::vector<IndexArray>()>& find) const {
    std::lock_guard lock(mutex_);
    const auto same_tables = [&tables](const NeighbourTables& kept) {
        for (size_t t = 0; t < tables.size(); ++t)
            if (!same_values(kept[t], tables[t])) return false;
        return true;
    };
    if (entry_ && same_values(entry_->corners, g.corners) && same_values(entry_->n_hat, g.n_hat) &&
        same_values(entry_->area, g.area) && same_values(entry_->patch, g.patch) && same_tables(entry_->tables))
        return entry_->stencils;
    auto entry = std::make_shared<Entry>();
    entry->corners = g.corners;
    entry->n_hat = g.n_hat;
    entry->area = g.area;
    entry->patch = g.patch;
    entry->tables = tables;
    entry->stencils = std::make_shared<const std::vector<IndexArray>>(find());
    entry_ = std::move(entry);
    return entry_->stencils;
}

ApexStencilCache::Stencils apex_stencils(const KatzModel& model) {
    const PanelGeometry& g = model.surface;
    return model.apex_cache.get(g, model.neighbours, [&] {
        std::vector<IndexArray> wide = suscap::apex_fan_stencils(g.corners, g.n_hat, g.area, g.patch);
        const bool any = std::any_of(wide.begin(), wide.end(), [](const IndexArray& w) { return w.size() > 0; });
        if (any) {
            suscap::drop_fans_across_cuts(wide, table_stencils(uncut_neighbours(g), g.size()),
                                          table_stencils(model.neighbours, g.size()));
        }
        return wide;
    });
}

Points tangential_speed(const KatzModel& model, const VectorXd& mu, const Vec3& vinf) {
    const PanelGeometry& g = model.surface;
    const Index n = g.size();
    const std::vector<IndexArray> stencils = table_stencils(model.neighbours, n);
    // The gradient of μ along the surface, fitted over the neighbours as
    // SUSCAP fits its potential. Differenced over the line between the two
    // neighbours' centres instead, μ's gradient came out far too steep
    // where the surface turns sharply between them (a thin section's leading
    // edge, where that line cuts straight across the nose): a rectangular
    // wing of aspect ratio 6, 9 % thick, on 8 points along the chord had its
    // pressure lift 26 % above its circulation lift. A panel with a single
    // neighbour keeps the one-sided difference along the line to it.
    // On a fan of triangles at a body's apex and the ring round it, a
    // quadratic over the rings beyond as well, as SUSCAP fits its potential
    // there (suscap::refit_on_apex_fans).
    const suscap::GradientFrames frames{g.collocation, g.c_hat, g.t_hat, g.n_hat};
    Points grad = suscap::fitted_surface_gradient(frames, stencils,
                                                  [&g](Index a, Index b) { return shared_edge_midpoint(g, a, b); }, mu, 1);
    suscap::refit_on_apex_fans(frames, *apex_stencils(model), mu, grad);
    Points v(n, 3);
    for (Index i = 0; i < n; ++i) {
        const Vec3 nh = row(g.n_hat, i);
        v.row(i) = (vinf - vinf.dot(nh) * nh + row(grad, i)).transpose();
    }
    return v;
}

TrefftzLoads trefftz(const KatzModel& model, const VectorXd& mu, const Vec3& vinf, double rho) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const Index m = static_cast<Index>(model.strip_nodes.size());
    TrefftzLoads out{VectorXd(m), VectorXd(m), VectorXd(m), NaN, NaN};
    if (m == 0) return out;
    const double V = vinf.norm();
    const Vec3 d = vinf / std::max(V, 1e-12);
    const Vec3 u = d.cross(Vec3(0, 1, 0));
    const Vec3 lift_dir = u.norm() > 1e-09 ? Vec3(u / u.norm()) : Vec3(0, 0, 1);
    double lift = 0.0;
    for (Index s = 0; s < m; ++s) {
        const Vec3 a = model.strip_nodes[static_cast<size_t>(s)][0], b = model.strip_nodes[static_cast<size_t>(s)][1];
        const double gamma = mu[model.strip_lower[s]] - mu[model.strip_upper[s]];
        const Vec3 delta = b - a;
        out.circulation[s] = gamma;
        out.strip_span[s] = delta.norm();
        out.strip_y[s] = 0.5 * (a[1] + b[1]);
        lift += gamma * delta.cross(d).dot(lift_dir);
    }
    // The strips as traces in the Trefftz plane: a run of strips, each
    // beginning where the one before ends, is one trace.
    std::vector<suscap::TrefftzTrace> traces;
    std::vector<double> run;
    for (Index s = 0; s < m; ++s) {
        const auto& nodes = model.strip_nodes[static_cast<size_t>(s)];
        const bool continues =
            s > 0 && (nodes[0] - model.strip_nodes[static_cast<size_t>(s - 1)][1]).norm() < 1e-9 &&
            (model.strip_part.size() != static_cast<size_t>(m) ||
             model.strip_part[static_cast<size_t>(s)] == model.strip_part[static_cast<size_t>(s - 1)]);
        if (!continues) {
            if (!run.empty()) traces.back().circulation = Eigen::Map<const VectorXd>(run.data(), static_cast<Index>(run.size()));
            run.clear();
            traces.emplace_back();
            traces.back().nodes.emplace_back(nodes[0][1], nodes[0][2]);
        }
        traces.back().nodes.emplace_back(nodes[1][1], nodes[1][2]);
        run.push_back(out.circulation[s]);
    }
    if (!run.empty()) traces.back().circulation = Eigen::Map<const VectorXd>(run.data(), static_cast<Index>(run.size()));
    const double drag = -suscap::trefftz_integral(traces);
    out.lift = rho * V * lift;
    out.induced_drag = 0.5 * rho * drag;
    return out;
}

namespace {

// Walks from `start` through the neighbours of the two slots from `first`
// (0: front and back, 2: inner and outer), never straight back, handing each
// next panel to `step` until the chain ends or branches or `step` returns
// false.
template <class Step>
void slot_walk(const NeighbourTables& nb, int first, Index start, const Step& step) {
    Index prev = -1, p = start;
    for (;;) {
        Index next = -1;
        for (int slot = first; slot < first + 2; ++slot) {
            const Index q = nb[static_cast<size_t>(slot)][p];
            if (q >= 0 && q != prev && q != p) {
                if (next >= 0 && q != next) return;  // a branch
                next = q;
            }
        }
        if (next < 0 || !step(next)) return;
        prev = p;
        p = next;
    }
}

// The panels from `lower` round the section to `upper` through the slots
// from `first` (the trailing-edge link is cut in the tables, so the walk can
// only go round); nothing when it ends, branches or comes back elsewhere.
std::vector<Index> slot_ring(const NeighbourTables& nb, int first, Index lower, Index upper) {
    const size_t n = static_cast<size_t>(nb[0].size());
    std::vector<Index> ring{lower};
    bool closed = false;
    slot_walk(nb, first, lower, [&](Index next) {
        if (next == lower || ring.size() > n) return false;
        ring.push_back(next);
        closed = next == upper;
        return !closed;
    });
    return closed ? ring : std::vector<Index>{};
}

// The panels from `start` forward through the slots from `first` until the
// chain ends, branches or comes back.
std::vector<Index> slot_run(const NeighbourTables& nb, int first, Index start) {
    const size_t n = static_cast<size_t>(nb[0].size());
    std::vector<Index> run{start};
    slot_walk(nb, first, start, [&](Index next) {
        if (run.size() >= n || std::find(run.begin(), run.end(), next) != run.end()) return false;
        run.push_back(next);
        return true;
    });
    return run;
}

// The doublet system of a model from the influence kernels, with or without
// its matrix: A(i, j) for j ≠ i the doublet potential of panel j at the
// centre of panel i, A(i, i) = −½, and each wake panel's potential added to
// the column of its strip's upper panel and taken from that of its lower
// one; the right-hand side −B·σ. The stored matrix, the products on the fly
// and the preconditioner's blocks all take their coefficients from the one
// InfluenceRows of the surface and the one of the wake, so each coefficient
// is the same number in all three (their sums over a row may still round
// apart). Panels `far_ratio` diameters or more from a centre act through the
// far-field form of the kernels (suscap_influence.h).
class KernelSystem {
public:
    // `products`: the system serves products on the fly (product()), which
    // need each panel's own kernel entry; the stored matrix does not.
    KernelSystem(const KatzModel& model, double far_ratio, int workers, std::function<void()> check, bool products)
        : g_(model.surface), surface_set_(kernel_panels(model.surface)), surface_(surface_set_, far_ratio),
          far_ratio_(far_ratio), workers_(workers), check_(std::move(check)),
          feeds_(static_cast<size_t>(model.surface.size())) {
        if (model.wake && model.wake->size() > 0) {
            wake_set_.emplace(kernel_panels(*model.wake));
            wake_.emplace(*wake_set_, far_ratio);
            upper_ = model.wake_upper;
            lower_ = model.wake_lower;
            for (Index w = 0; w < model.wake->size(); ++w) {
                feeds_[static_cast<size_t>(upper_[w])].emplace_back(w, true);
                feeds_[static_cast<size_t>(lower_[w])].emplace_back(w, false);
            }
        }
        find_coincident();
        if (products) find_self();
    }

    Index wake_panels() const { return wake_ ? wake_->n() : 0; }

    // −B·σ over the rows [i0, i1), written into rhs.
    void source_rhs(const VectorXd& sigma, Index i0, Index i1, VectorXd& rhs) const {
        rows(i0, i1, [&](Index a, Index b, const Vec3* at) {
            std::vector<suscap::InfluenceRows::Out> outs(static_cast<size_t>(b - a));
            std::vector<double> bx(outs.size());
            for (size_t q = 0; q < outs.size(); ++q) {
                outs[q].x = sigma.data();
                outs[q].bx = &bx[q];
            }
            surface_.eval(at, outs.data(), b - a);
            for (Index i = a; i < b; ++i) rhs[i] = -0.5 * bx[static_cast<size_t>(i - a)];
        });
    }

    // The rows [i0, i1) of the matrix, written into A, and −B·σ there into rhs.
    void assemble(const VectorXd& sigma, Index i0, Index i1, Eigen::MatrixXd& A, VectorXd& rhs) const {
        const Index n = g_.size(), nw = wake_panels();
        rows(i0, i1, [&](Index a, Index b, const Vec3* at) {
            const Index m = b - a;
            std::vector<double> c(static_cast<size_t>(m * n)), cw(static_cast<size_t>(m * nw)), bx(static_cast<size_t>(m));
            std::vector<suscap::InfluenceRows::Out> outs(static_cast<size_t>(m));
            for (Index q = 0; q < m; ++q) {
                auto& o = outs[static_cast<size_t>(q)];
                o.c = c.data() + q * n;
                o.x = sigma.data();
                o.bx = &bx[static_cast<size_t>(q)];
            }
            surface_.eval(at, outs.data(), m);
            for (Index j = 0; j < n; ++j) {
                for (Index q = 0; q < m; ++q) A(a + q, j) = 0.5 * c[static_cast<size_t>(q * n + j)];
            }
            for (Index i = a; i < b; ++i) {
                A(i, i) = -0.5;
                rhs[i] = -0.5 * bx[static_cast<size_t>(i - a)];
                for (const Coincident& o : coincident_[static_cast<size_t>(i)]) A(i, o.panel) = o.value;
            }
            if (nw == 0) return;
            for (Index q = 0; q < m; ++q) {
                outs[static_cast<size_t>(q)] = suscap::InfluenceRows::Out{};
                outs[static_cast<size_t>(q)].c = cw.data() + q * nw;
            }
            wake_->eval(at, outs.data(), m);
            // Several wake panels feed one column: added in panel order.
            for (Index w = 0; w < nw; ++w) {
                for (Index q = 0; q < m; ++q) {
                    const double aw = 0.5 * cw[static_cast<size_t>(q * nw + w)];
                    A(a + q, upper_[w]) += aw;
                    A(a + q, lower_[w]) -= aw;
                }
            }
        });
    }

    void product(const VectorXd& x, VectorXd& y) const {
        const Index n = g_.size();
        VectorXd jump(wake_panels());
        for (Index w = 0; w < jump.size(); ++w) jump[w] = x[upper_[w]] - x[lower_[w]];
        y.resize(n);
        rows(0, n, [&](Index a, Index b, const Vec3* at) {
            const Index m = b - a;
            // The row's sum holds the own panel's kernel coefficient at its
            // centre (self_, 0 to rounding): the stored matrix's −½ takes its
            // place.
            std::vector<double> cx(static_cast<size_t>(m)), wx(static_cast<size_t>(m), 0.0);
            std::vector<suscap::InfluenceRows::Out> outs(static_cast<size_t>(m));
            for (Index q = 0; q < m; ++q) {
                outs[static_cast<size_t>(q)].x = x.data();
                outs[static_cast<size_t>(q)].cx = &cx[static_cast<size_t>(q)];
            }
            surface_.eval(at, outs.data(), m);
            if (wake_) {
                for (Index q = 0; q < m; ++q) {
                    outs[static_cast<size_t>(q)].x = jump.data();
                    outs[static_cast<size_t>(q)].cx = &wx[static_cast<size_t>(q)];
                }
                wake_->eval(at, outs.data(), m);
            }
            for (Index i = a; i < b; ++i) {
                const size_t q = static_cast<size_t>(i - a);
                double sum = 0.5 * (cx[q] + wx[q]) - 0.5 * (1.0 + self_[i]) * x[i];
                for (const Coincident& o : coincident_[q + static_cast<size_t>(a)]) sum += o.correction * x[o.panel];
                y[i] = sum;
            }
        });
    }

    // A(rows, rows) from the kernels over the block's own panels: the same
    // numbers the stored matrix holds there.
    void fill(const std::vector<Index>& block, Eigen::MatrixXd& out) const {
        const Index m = static_cast<Index>(block.size());
        std::vector<Vec3> at(block.size());
        for (size_t a = 0; a < block.size(); ++a) at[a] = row(g_.collocation, block[a]);
        // The wake panels that feed the block's columns, each once (a strip's
        // few, so a search of the short list beats a table the wake's size
        // for every block).
        std::vector<Index> feeding;
        auto place = [&](Index w) {
            return static_cast<Index>(std::find(feeding.begin(), feeding.end(), w) - feeding.begin());
        };
        for (const Index k : block) {
            for (const auto& [w, upper] : feeds_[static_cast<size_t>(k)]) {
                if (place(w) == static_cast<Index>(feeding.size())) feeding.push_back(w);
            }
        }
        const Eigen::MatrixXd c = suscap::subset_doublets(surface_set_, block, at, far_ratio_);
        const Eigen::MatrixXd cw = feeding.empty() ? Eigen::MatrixXd()
                                                   : suscap::subset_doublets(*wake_set_, feeding, at, far_ratio_);
        for (Index a = 0; a < m; ++a) {
            const auto& same = coincident_[static_cast<size_t>(block[static_cast<size_t>(a)])];
            for (Index b = 0; b < m; ++b) {
                const Index k = block[static_cast<size_t>(b)];
                double v = a == b ? -0.5 : 0.5 * c(a, b);
                for (const Coincident& o : same) v = o.panel == k ? o.value : v;
                for (const auto& [w, upper] : feeds_[static_cast<size_t>(k)]) {
                    const double aw = 0.5 * cw(a, place(w));
                    v = upper ? v + aw : v - aw;
                }
                out(a, b) = v;
            }
        }
    }

    // Bytes held beyond the model, known before the system is made: the
    // kernels' panel sets and arrays (about 128 numbers a panel) and the
    // wake's links.
    static std::uint64_t bytes(const KatzModel& model) {
        const std::uint64_t surface = static_cast<std::uint64_t>(model.surface.size());
        const std::uint64_t panels = surface + (model.wake ? static_cast<std::uint64_t>(model.wake->size()) : 0);
        return 8 * 128 * panels + (sizeof(std::vector<std::pair<Index, bool>>) + 2 * sizeof(std::pair<Index, bool>)) * surface;
    }

private:
    // The kernels' coefficient of every panel at its own centre: the
    // principal value 0, to rounding (the kernel's coplanar test allows for
    // the rounding of the coordinates). The stored matrix sets its diagonal
    // to −½ whatever the kernel says; the product on the fly takes this
    // number out of its row sums, so that its diagonal is the same −½ by
    // construction and not by the kernel's rounding. (Before that test
    // allowed for it, 98 of the 82,068 panels of the default glider at the
    // finest loft took the one-sided ±1 at their own centres, a diagonal of
    // 0 or −1 in the products against −½ in the preconditioner: GMRES
    // stalled at a relative residual of 3e-3, most of it in the wing-tip
    // rows.)
    void find_self() {
        const Index n = g_.size();
        self_ = VectorXd::Zero(n);
        constexpr Index CHUNK = 64;
        suscap::for_row_blocks(n, CHUNK, workers_, [&](Index i0, Index i1) {
            std::vector<Index> panels(static_cast<size_t>(i1 - i0));
            std::vector<Vec3> at(panels.size());
            for (Index i = i0; i < i1; ++i) {
                panels[static_cast<size_t>(i - i0)] = i;
                at[static_cast<size_t>(i - i0)] = row(g_.collocation, i);
            }
            const Eigen::MatrixXd c = suscap::subset_doublets(surface_set_, panels, at, far_ratio_);
            for (Index i = i0; i < i1; ++i) self_[i] = c(i - i0, i - i0);
        });
    }

    // Another panel whose centre is this panel's own (a face given twice, or
    // panels that cross there): the kernels give the principal value in a
    // panel's plane, which would make a duplicated face look like a regular
    // system. The centre lies on that panel as on its own: the entry is the
    // inner limit −½ turned by the two normals, −½ n_i·n_j (+½ for a face
    // given twice in opposite windings, whose two columns are then opposite
    // and the system singular, as it is).
    struct Coincident {
        Index panel;
        double value;       // the entry A(i, panel)
        double correction;  // value less the kernels' own entry
    };
    void find_coincident() {
        const Index n = g_.size();
        coincident_.assign(static_cast<size_t>(n), {});
        // Centres that are not finite take part in nothing (and would break
        // the order of the sort).
        std::vector<Index> order;
        for (Index i = 0; i < n; ++i) {
            if (g_.collocation.row(i).allFinite()) order.push_back(i);
        }
        auto key = [&](Index i) { return std::array<double, 3>{g_.collocation(i, 0), g_.collocation(i, 1), g_.collocation(i, 2)}; };
        std::sort(order.begin(), order.end(), [&](Index p, Index q) { return key(p) < key(q) || (key(p) == key(q) && p < q); });
        for (size_t s0 = 0; s0 < order.size();) {
            size_t s1 = s0 + 1;
            while (s1 < order.size() && key(order[s1]) == key(order[s0])) ++s1;
            for (size_t u = s0; u < s1; ++u) {
                const Index i = order[u];
                const Vec3 at = row(g_.collocation, i);
                for (size_t v = s0; v < s1; ++v) {
                    const Index j = order[v];
                    if (j == i) continue;
                    double c = 0.0;
                    suscap::InfluenceRows::Out o;
                    o.c = &c;
                    suscap::InfluenceRows(surface_set_, std::vector<Index>{j}, far_ratio_).eval(at, o);
                    const double value = -0.5 * row(g_.n_hat, i).dot(row(g_.n_hat, j));
                    coincident_[static_cast<size_t>(i)].push_back(Coincident{j, value, value - 0.5 * c});
                }
            }
            s0 = s1;
        }
    }

    // body(a, b, centres) for the rows [a, b) of [i0, i1) in fixed blocks
    // over the threads, `centres` the rows' collocation points; each row is
    // summed in panel order whatever the thread count; a cancel is heard
    // before every block.
    template <class Body>
    void rows(Index i0, Index i1, const Body& body) const {
        constexpr Index ROWS = 32;
        suscap::for_row_blocks(i1 - i0, ROWS, workers_, [&](Index a, Index b) {
            check_();
            std::vector<Vec3> at(static_cast<size_t>(b - a));
            for (Index i = a; i < b; ++i) at[static_cast<size_t>(i - a)] = row(g_.collocation, i0 + i);
            body(i0 + a, i0 + b, at.data());
        });
    }

    const PanelGeometry& g_;
    suscap::PanelSet surface_set_;
    suscap::InfluenceRows surface_;
    std::optional<suscap::PanelSet> wake_set_;
    std::optional<suscap::InfluenceRows> wake_;
    IndexArray upper_, lower_;
    double far_ratio_;
    int workers_;
    std::function<void()> check_;
    std::vector<std::vector<std::pair<Index, bool>>> feeds_;
    std::vector<std::vector<Coincident>> coincident_;
    VectorXd self_;
};

// The groups of the strip preconditioner: the chordwise ring of every
// trailing-edge strip, the other panels in runs. Where the ring does not
// close (upper and lower surfaces that share no edge at the leading edge, as
// the lofted wings have) the strip is its two chordwise runs, one from each
// trailing-edge panel: without them the block would hold the two
// trailing-edge panels alone, and GMRES would need several times the
// iterations. Which pair of neighbour slots runs chordwise depends on the
// order of a part's corners: the fin, lofted spanwise and stood on end, has
// its front and back neighbours along the span. The walk takes the pair
// whose axis at the trailing-edge panel lies more nearly across the strip's
// trailing-edge segment; walked up the span instead, a fin strip's block
// held a short column of panels and left its chord, with the Kutta coupling
// of its trailing edge, to GMRES, which then stalled at the finest loft.
std::vector<std::vector<Index>> preconditioner_blocks(const KatzModel& model) {
    std::vector<std::pair<Index, Index>> strips;
    for (Index s = 0; s < std::min(model.strip_upper.size(), model.strip_lower.size()); ++s) {
        strips.emplace_back(model.strip_lower[s], model.strip_upper[s]);
    }
    const PanelGeometry& g = model.surface;
    return panel_krylov::strip_blocks(g.size(), strips, [&](size_t s, Index lo, Index up) {
        int first = 0;
        if (s < model.strip_nodes.size()) {
            const Vec3 edge = model.strip_nodes[s][1] - model.strip_nodes[s][0];
            if (std::fabs(row(g.t_hat, lo).dot(edge)) < std::fabs(row(g.c_hat, lo).dot(edge))) first = 2;
        }
        std::vector<Index> ring = slot_ring(model.neighbours, first, lo, up);
        if (!ring.empty()) return ring;
        ring = slot_run(model.neighbours, first, lo);
        for (Index p : slot_run(model.neighbours, first, up)) {
            if (std::find(ring.begin(), ring.end(), p) == ring.end()) ring.push_back(p);
        }
        return ring;
    });
}

// GMRES with the strip preconditioner on A·μ = r, recorded in `res.linear`;
// the solution, or nothing when it did not converge.
std::optional<VectorXd> krylov_solve(const std::vector<std::vector<Index>>& blocks, const panel_krylov::Product& A,
                                     const panel_krylov::BlockFill& fill, const VectorXd& r,
                                     const KatzSolveOptions& options, KatzPanelResult& res) {
    const panel_krylov::BlockJacobi M(blocks, fill, r.size(), options.workers);
    panel_krylov::Solution sol = panel_krylov::gmres(A, &M, r, options.krylov);
    res.linear.iterative = true;
    res.linear.residual = sol.residual;
    res.residual = sol.r.size() == r.size() ? sol.r.norm() : std::numeric_limits<double>::quiet_NaN();
    const bool converged = sol.record.converged() && sol.x.allFinite();
    res.linear.record = std::move(sol.record);
    if (!converged) return std::nullopt;
    res.condition_number = std::numeric_limits<double>::quiet_NaN();
    return std::move(sol.x);
}

// Bytes the stored solve holds: the matrix, and its factorised copy where
// the LU solves.
std::uint64_t stored_bytes(Index n, bool iterative) {
    return (iterative ? 1u : 2u) * 8ull * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
}

// Bytes the solve on the fly holds beyond the model: GMRES's basis, the
// preconditioner's blocks and their factors, the system's own arrays and a
// few vectors per panel.
std::uint64_t on_the_fly_bytes(Index n, const std::vector<std::vector<Index>>& blocks, const KatzModel& model) {
    std::uint64_t squares = 0;
    for (const auto& b : blocks) squares += 2 * static_cast<std::uint64_t>(b.size()) * b.size();
    const std::uint64_t un = static_cast<std::uint64_t>(n);
    return 8 * ((panel_krylov::RESTART + 1) * un + squares + 64 * un) + KernelSystem::bytes(model);
}

}  // namespace

KatzPanelResult solve(const KatzModel& model, double speed, double alpha_deg, double sideslip_deg, double rho,
                      const KatzProgress& progress, const KatzCancel& is_cancelled, const KatzSolveOptions& options) {
    check_indices(model);
    // Faces on one another: refused before any work, on every path of the
    // solve (GMRES may converge on such a system).
    if (const auto pair = suscap::coincident_panels(model.surface.corners, model.surface.collocation,
                                                    model.surface.area)) {
        throw SingularSystem(suscap::coincident_panels_message(*pair));
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double a = alpha_deg * M_PI / 180.0, b = sideslip_deg * M_PI / 180.0;
    const Vec3 vinf = speed * Vec3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
    const PanelGeometry& g = model.surface;
    const Index n = g.size();
    const int workers = options.workers;
    auto report = [&](int percent, const std::string& text) {
        if (progress) progress(percent, text);
    };
    auto check = [&] {
        if (is_cancelled && is_cancelled()) throw Cancelled("パネル法(Katz)を停止しました");
    };
    VectorXd sigma(n);
    for (Index i = 0; i < n; ++i) sigma[i] = row(g.n_hat, i).dot(vinf);
    const bool iterative = n >= std::max<Index>(options.krylov_min_panels, 1);
    using suscap::InfluenceStorage;
    // Memory first, before anything large is made.
    const std::optional<std::uint64_t> memory_limit = panel_krylov::memory_limit_or_available(options.memory_limit);
    const bool on_the_fly = options.storage == InfluenceStorage::on_the_fly ||
                            (options.storage == InfluenceStorage::automatic && iterative &&
                             panel_krylov::past_dense_limit(n, stored_bytes(n, iterative), memory_limit));
    suscap::InfluenceRows::check_far_ratio(options.far_field_ratio);
    std::vector<std::vector<Index>> blocks;
    if (on_the_fly) blocks = preconditioner_blocks(model);
    const std::uint64_t need = on_the_fly ? on_the_fly_bytes(n, blocks, model) : stored_bytes(n, iterative);
    if (memory_limit && need > *memory_limit) {
        throw suscap::ModelTooLarge("モデルが大きすぎます: パネル数 " + std::to_string(n) +
                                    " の影響係数行列を確保できません。パネル数を減らしてください");
    }
    const KernelSystem system(model, options.far_field_ratio, workers, check, on_the_fly);
    const long wake_panels = model.wake ? static_cast<long>(model.wake->size()) : 0;
    KatzPanelResult res;
    VectorXd mu;
    VectorXd r = VectorXd::Zero(n);
    Eigen::MatrixXd A;
    // Row or column groups of about a twentieth, with a report after each.
    const Index k = std::max<Index>(n / 20, 1);
    if (on_the_fly) {
        report(5, "影響係数行列を作っています（" + group_thousands(n) + " パネル）…");
        for (Index g0 = 0; g0 < n; g0 += k) {
            system.source_rhs(sigma, g0, std::min(n, g0 + k), r);
            report(5 + static_cast<int>(60 * g0 / std::max<Index>(n, 1)),
                   "影響係数 " + group_thousands(g0) + "/" + group_thousands(n));
        }
        if (!r.allFinite()) throw suscap::non_finite_system();
        report(80, "連立方程式を解いています…");
        int products = 0;
        std::optional<VectorXd> x = krylov_solve(
            blocks,
            [&](const VectorXd& v, VectorXd& y) {
                check();
                system.product(v, y);
                // Every product reads every coefficient (a non-finite one
                // spoils its row even against a zero), so the first shows it.
                if (!y.allFinite() && v.allFinite()) throw suscap::non_finite_system();
                report(80 + std::min(7, ++products / 5), "連立方程式を解いています…");
            },
            [&](const std::vector<Index>& rows, Eigen::MatrixXd& out) { system.fill(rows, out); }, r, options, res);
        res.linear.on_the_fly = true;
        if (!x) {
            throw suscap::SolveNotConverged::on_the_fly(res.linear.record->message());
        }
        mu = std::move(*x);
    } else {
        A.resize(n, n);
        report(5, "影響係数行列を作っています（" + group_thousands(n) + " パネル）…");
        // Rows in parallel in fixed blocks, each row's sums formed the same
        // way whatever the thread count.
        for (Index g0 = 0; g0 < n; g0 += k) {
            system.assemble(sigma, g0, std::min(n, g0 + k), A, r);
            report(5 + static_cast<int>(60 * g0 / std::max<Index>(n, 1)),
                   "影響係数 " + group_thousands(g0) + "/" + group_thousands(n));
        }
        if (!panel_krylov::all_finite(A.data(), A.size(), workers) || !r.allFinite()) throw suscap::non_finite_system();
        report(80, "連立方程式を解いています…");
        if (iterative) {
            std::optional<VectorXd> x = krylov_solve(
                preconditioner_blocks(model),
                [&](const VectorXd& v, VectorXd& y) { panel_krylov::dense_product(A, v, y, workers); },
                [&](const std::vector<Index>& rows, Eigen::MatrixXd& out) {
                    const Index m = static_cast<Index>(rows.size());
                    for (Index j = 0; j < m; ++j) {
                        for (Index i = 0; i < m; ++i) {
                            out(i, j) = A(rows[static_cast<size_t>(i)], rows[static_cast<size_t>(j)]);
                        }
                    }
                },
                r, options, res);
            res.linear.fell_back = !x;
            if (x) mu = std::move(*x);
        }
        if (mu.size() != n) {
            // The LU with its 1-norm estimate decides; the singular values are
            // computed only when that estimate puts the 2-norm condition within
            // a factor n of 1e12, so the limit at 1e12 stays exact. A system past
            // it has no solution worth showing (overlapping or degenerate panels):
            // a minimum-norm answer would look like a result and be none.
            Eigen::MatrixXd factors;
            try {
                factors = A;
            } catch (const std::bad_alloc&) {
                throw suscap::ModelTooLarge("モデルが大きすぎます: パネル数 " + std::to_string(n) +
                                            " の連立方程式を確保できません。パネル数を減らしてください");
            }
            const DenseLu lu(factors, workers);
            const double kappa1 =
                lu.singular() || lu.rcond() == 0.0 ? std::numeric_limits<double>::infinity() : 1.0 / lu.rcond();
            res.condition_number = kappa1;
            if (n > 0 && (!std::isfinite(kappa1) || kappa1 * static_cast<double>(n) > 1e12)) {
                res.condition_number = condition_number(A);
                if (!(res.condition_number <= 1e12) || lu.singular()) {
                    throw SingularSystem("パネル法(Katz)の連立方程式が特異です (条件数 " +
                                         format_real(res.condition_number, 1, 'e') +
                                         "): 重なったパネル・退化したパネル・後流の配置を確かめてください");
                }
            }
            mu = n == 0 ? VectorXd(0) : lu.solve(r);
            VectorXd Amu;
            panel_krylov::dense_product(A, mu, Amu, workers);
            res.residual = (Amu - r).norm();
        }
    }
    if (!std::isfinite(res.residual)) {
        throw SingularSystem("パネル法(Katz)の解が有限になりません: パネルの形状を確かめてください");
    }
    report(88, "面上の速度と圧力を求めています…");
    const Points v = tangential_speed(model, mu, vinf);
    res.speed = v.rowwise().norm();
    res.cp = (1.0 - v.rowwise().squaredNorm().array() / std::max(speed * speed, 1e-12)).matrix();
    const double q = 0.5 * rho * speed * speed;
    res.force.resize(n, 3);
    Vec3 F = Vec3::Zero(), M = Vec3::Zero();
    for (Index i = 0; i < n; ++i) {
        const Vec3 f = (-res.cp[i] * q * g.area[i]) * row(g.n_hat, i);
        res.force.row(i) = f.transpose();
        F += f;
        M += (row(g.collocation, i) - model.x_ref).cross(f);
    }
    const Vec3 s = vinf / std::max(vinf.norm(), 1e-12);
    Vec3 lift_axis = s.cross(Vec3(0, 1, 0));
    lift_axis /= std::max(lift_axis.norm(), 1e-12);
    const Vec3 side_axis = lift_axis.cross(s);
    const double Q = q * model.s_ref;
    const TrefftzLoads loads = trefftz(model, mu, vinf, rho);
    res.CL = F.dot(lift_axis) / Q;
    res.CD = F.dot(s) / Q;
    res.CY = F.dot(side_axis) / Q;
    res.Cl = M[0] / (Q * model.b_ref);
    res.Cm = M[1] / (Q * model.c_ref);
    res.Cn = M[2] / (Q * model.b_ref);
    res.lift_newton = F.dot(lift_axis);
    res.drag_newton = F.dot(s);
    res.dynamic_pressure = q;
    res.mu = std::move(mu);
    res.sigma = std::move(sigma);
    res.patch = g.patch;
    res.patch_names = g.patch_names;
    res.collocation = g.collocation;
    res.area = g.area;
    res.surface_panels = static_cast<long>(n);
    res.wake_panels = wake_panels;
    res.excluded = model.excluded;
    res.buried = model.buried;
    res.wing_wake_breaks = model.wing_wake_breaks;
    res.circulation = loads.circulation;
    res.strip_span = loads.strip_span;
    res.strip_y = loads.strip_y;
    res.strip_part = model.strip_part;
    if (Q != 0.0) {
        res.CL_circulation = loads.lift / Q;
        res.CDi = loads.induced_drag / Q;
    }
    res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    report(100, "パネル法(Katz)の計算が終わりました");
    return res;
}

// ---------------------------------------------------------------- entry

KatzAnalysis analyze(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const KatzSettings& s,
                     const KatzProgress& progress, const KatzCancel& is_cancelled) {
    panel_method::check_flight_condition("パネル法(Katz)", s.alpha_deg, s.sideslip_deg, s.speed, s.rho);
    // A stop during the loft or the model build ends the run as a stop of
    // the solve does.
    const auto built = [&] {
        try {
            const PartMeshMap copy = s.loft ? panel_method::panel_loft(parts, airframe, *s.loft, is_cancelled) : parts;
            return build_model(copy, airframe, s.include_body, s.include_tail, s.include_canopy, s.include_fin,
                               s.wake_station_count, is_cancelled);
        } catch (const CalculationCancelled&) {
            throw Cancelled("パネル法(Katz)を停止しました");
        }
    };
    KatzModel model = built();
    KatzPanelResult result = solve(model, s.speed, s.alpha_deg, s.sideslip_deg, s.rho, progress, is_cancelled);
    return KatzAnalysis{std::move(model), std::move(result)};
}

}  // namespace halvane::katz
