#include "panel/suscap_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::suscap {

namespace {

constexpr double SHAPE_DEG = M_PI / 180.0;

// The same set with every panel's node order reversed.
PanelSet reversed(const PanelSet& ps) {
    Quads q(ps.n(), 4);
    for (Index p = 0; p < ps.n(); ++p) {
        for (int k = 0; k < 4; ++k) q(p, k) = ps.quads()(p, 3 - k);
    }
    return PanelSet(ps.nodes(), q, ps.patch(), ps.patch_names());
}

// The set with every panel in patch 0 under one name.
PanelSet single_patch(const PanelSet& ps, const std::string& name) {
    return PanelSet(ps.nodes(), ps.quads(), IndexArray::Zero(ps.n()), {name});
}

PanelSet merge_all(const std::vector<const PanelSet*>& sets) {
    std::vector<PanelSet::Part> parts;
    for (const PanelSet* s : sets) parts.push_back({std::nullopt, s});
    return PanelSet::merge(parts);
}

ShapeConfig merged(const ShapeConfig& table, const ShapeConfig& cfg) {
    ShapeConfig out = table;
    for (const auto& [key, value] : cfg) out[key] = value;
    return out;
}

double key_of(const ShapeConfig& c, const char* key) {
    auto it = c.find(key);
    if (it == c.end()) throw InvalidValue(std::string("設定値がありません: ") + key);
    return it->second;
}

}  // namespace

// ---------------------------------------------------------------- wake stations

VectorXd wake_stations(double length, long n, double growth, std::optional<double> first) {
    if (n < 1) throw InvalidValue("後流のステーション数は 1 以上が必要です");
    double f = 0.0;
    if (first) {
        f = *first;
    } else {
        const double denom = std::pow(growth, static_cast<double>(n)) - 1.0;
        if (denom == 0.0) throw InvalidValue("後流ステーションの伸長率は 1 以外が必要です");
        f = length * (growth - 1.0) / denom;
    }
    VectorXd s(n);
    double sum = 0.0;
    for (long k = 0; k < n; ++k) {
        sum += f * std::pow(growth, static_cast<double>(k));
        s[k] = sum;
    }
    return s;
}

// ---------------------------------------------------------------- surfaces

PanelSet structured_surface(const Points& P, Index ni, Index nj, bool wrap_i, bool wrap_j, bool flip) {
    if (P.rows() != ni * nj) throw InvalidValue("構造格子の点数が ni × nj と一致しません");
    const Index ri = wrap_i ? ni : ni - 1;
    const Index rj = wrap_j ? nj : nj - 1;
    Quads q(std::max<Index>(ri, 0) * std::max<Index>(rj, 0), 4);
    Index p = 0;
    auto idx = [nj](Index i, Index j) { return static_cast<std::int64_t>(i * nj + j); };
    for (Index i = 0; i < ri; ++i) {
        const Index i1 = (i + 1) % ni;
        for (Index j = 0; j < rj; ++j) {
            const Index j1 = (j + 1) % nj;
            if (flip) {
                q.row(p++) << idx(i, j1), idx(i1, j1), idx(i1, j), idx(i, j);
            } else {
                q.row(p++) << idx(i, j), idx(i1, j), idx(i1, j1), idx(i, j1);
            }
        }
    }
    return PanelSet(P, q);
}

Welded weld_with_map(const PanelSet& ps, double tol) {
    const Index nn = ps.nodes().rows();
    using Key = std::array<std::int64_t, 3>;
    std::vector<Key> keys(static_cast<size_t>(nn));
    constexpr double LIMIT = 9.2e18;
    for (Index i = 0; i < nn; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double v = std::nearbyint(ps.nodes()(i, c) / tol);
            if (!(std::fabs(v) < LIMIT)) throw InvalidValue("溶接の座標が許容差に対して大きすぎます");
            keys[static_cast<size_t>(i)][static_cast<size_t>(c)] = static_cast<std::int64_t>(v);
        }
    }
    std::vector<Index> order(static_cast<size_t>(nn));
    std::iota(order.begin(), order.end(), Index{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](Index a, Index b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
    std::vector<std::int64_t> group(static_cast<size_t>(nn));
    std::vector<Index> first_of_group;
    for (size_t k = 0; k < order.size(); ++k) {
        const Index i = order[k];
        if (k == 0 || keys[static_cast<size_t>(i)] != keys[static_cast<size_t>(order[k - 1])]) {
            first_of_group.push_back(i);  // the lowest input node: the sort is stable
        }
        group[static_cast<size_t>(i)] = static_cast<std::int64_t>(first_of_group.size()) - 1;
    }
    Points nodes(static_cast<Index>(first_of_group.size()), 3);
    for (size_t g = 0; g < first_of_group.size(); ++g) nodes.row(static_cast<Index>(g)) = ps.nodes().row(first_of_group[g]);

    std::vector<std::array<std::int64_t, 4>> kept;
    std::vector<Index> source;
    for (Index p = 0; p < ps.n(); ++p) {
        std::array<std::int64_t, 4> q{};
        for (int k = 0; k < 4; ++k) q[static_cast<size_t>(k)] = group[static_cast<size_t>(ps.quads()(p, k))];
        std::array<std::int64_t, 4> s = q;
        std::sort(s.begin(), s.end());
        if (std::unique(s.begin(), s.end()) - s.begin() < 3) continue;
        kept.push_back(q);
        source.push_back(p);
    }
    auto build = [&](const std::vector<size_t>& rows) {
        Quads q(static_cast<Index>(rows.size()), 4);
        IndexArray patch(static_cast<Index>(rows.size()));
        IndexArray map(static_cast<Index>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int k = 0; k < 4; ++k) q(static_cast<Index>(r), k) = kept[rows[r]][static_cast<size_t>(k)];
            patch[static_cast<Index>(r)] = ps.patch()[source[rows[r]]];
            map[static_cast<Index>(r)] = source[rows[r]];
        }
        return Welded{PanelSet(nodes, q, patch, ps.patch_names()), map};
    };
    std::vector<size_t> rows(kept.size());
    std::iota(rows.begin(), rows.end(), size_t{0});
    Welded w = build(rows);
    std::vector<size_t> large;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (w.panels.area()[static_cast<Index>(r)] > 1e-13) large.push_back(r);
    }
    if (large.size() != rows.size()) w = build(large);
    return w;
}

PanelSet weld(const PanelSet& ps, double tol) { return weld_with_map(ps, tol).panels; }

double enclosed_volume(const PanelSet& ps) {
    double v = 0.0;
    for (Index p = 0; p < ps.n(); ++p) {
        v += dot3(row3(ps.centroid(), p), row3(ps.normal(), p)) * ps.area()[p];
    }
    return v / 3.0;
}

PanelSet ensure_outward(const PanelSet& ps) { return enclosed_volume(ps) < 0.0 ? reversed(ps) : ps; }

// ---------------------------------------------------------------- analytic bodies

VectorXd cosine_spacing(int n, double a, double b) {
    VectorXd s(std::max(n, 0));
    for (int k = 0; k < n; ++k) {
        const double t = n == 1 ? 0.0 : 0.5 * (1.0 - std::cos(M_PI * k / (n - 1)));
        s[k] = a + (b - a) * t;
    }
    return s;
}

double naca_thickness(double x, double t) {
    x = std::clamp(x, 0.0, 1.0);
    return 5.0 * t * (0.2969 * std::sqrt(x) - 0.126 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
}

Loop2 airfoil_loop(int n_chord, double thickness, const std::function<double(double)>& camber) {
    if (n_chord < 2 || n_chord % 2 != 0) throw InvalidValue("断面の点数は 2 以上の偶数が必要です");
    const int m = n_chord / 2;
    const VectorXd xs = cosine_spacing(m + 1);
    Loop2 loop(n_chord, 2);
    auto point = [&](int k, double side) {
        const double zc = camber ? camber(xs[k]) : 0.0;
        return std::array<double, 2>{xs[k], zc + side * naca_thickness(xs[k], thickness)};
    };
    int row = 0;
    for (int k = m; k >= 0; --k) {
        const auto p = point(k, -1.0);
        loop.row(row++) << p[0], p[1];
    }
    for (int k = 1; k <= m - 1; ++k) {
        const auto p = point(k, 1.0);
        loop.row(row++) << p[0], p[1];
    }
    return loop;
}

PanelSet sphere(double radius, int n_theta, int n_phi, const Vec3& center) {
    Points P((n_phi + 1) * n_theta, 3);
    for (int i = 0; i <= n_phi; ++i) {
        const double ph = M_PI * i / n_phi;
        for (int j = 0; j < n_theta; ++j) {
            const double th = 2.0 * M_PI * j / n_theta;
            P.row(i * n_theta + j) << center[0] + radius * std::cos(ph),
                center[1] + radius * std::sin(ph) * std::cos(th), center[2] + radius * std::sin(ph) * std::sin(th);
        }
    }
    return ensure_outward(weld(structured_surface(P, n_phi + 1, n_theta, false, true)));
}

PanelSet circular_cylinder(double radius, double length, int n_theta, int n_x, bool cap) {
    VectorXd x(n_x + 1);
    for (int k = 0; k <= n_x; ++k) x[k] = -length / 2.0 + length * k / n_x;
    const VectorXd r = VectorXd::Constant(n_x + 1, radius);
    return body_of_revolution(x, r, n_theta, false, false, cap, cap);
}

PanelSet disk_cap(double x0, double radius, const VectorXd& th, bool front, int n_r) {
    const Index nt = th.size();
    Points P((n_r + 1) * nt, 3);
    for (int i = 0; i <= n_r; ++i) {
        const double rho = radius * i / n_r;
        for (Index j = 0; j < nt; ++j) P.row(i * nt + j) << x0, rho * std::cos(th[j]), rho * std::sin(th[j]);
    }
    return structured_surface(P, n_r + 1, nt, false, true, front);
}

PanelSet body_of_revolution(const VectorXd& x, const VectorXd& r, int n_theta, bool, bool, bool cap_front,
                            bool cap_rear, double roll) {
    if (x.size() != r.size() || x.size() < 2) throw InvalidValue("回転体の断面位置と半径の数が一致しません");
    const Index nx = x.size();
    VectorXd th(n_theta);
    for (int j = 0; j < n_theta; ++j) th[j] = 2.0 * M_PI * j / n_theta + roll;
    Points P(nx * n_theta, 3);
    for (Index i = 0; i < nx; ++i) {
        for (int j = 0; j < n_theta; ++j) P.row(i * n_theta + j) << x[i], r[i] * std::cos(th[j]), r[i] * std::sin(th[j]);
    }
    PanelSet set = structured_surface(P, nx, n_theta, false, true, true);
    std::optional<PanelSet> front, rear;
    if (cap_front && r[0] > 1e-12) front = disk_cap(x[0], r[0], th, true);
    if (cap_rear && r[nx - 1] > 1e-12) rear = disk_cap(x[nx - 1], r[nx - 1], th, false);
    if (front || rear) {
        std::vector<const PanelSet*> sets{&set};
        if (front) sets.push_back(&*front);
        if (rear) sets.push_back(&*rear);
        set = single_patch(merge_all(sets), "body");
    }
    return ensure_outward(weld(set));
}

// ---------------------------------------------------------------- lifting surfaces

std::vector<int> SpanDivisions::resolve(size_t intervals) const {
    if (list_) {
        if (list_->size() < intervals) throw InvalidValue("区間ごとの分割数が区間の数より少なくなっています");
        return std::vector<int>(list_->begin(), list_->begin() + static_cast<std::ptrdiff_t>(intervals));
    }
    return std::vector<int>(intervals, each_.value_or(1));
}

PanelSet section_cap(const Points& loop) {
    const Index n = loop.rows();
    const Index m = n / 2;
    Quads q(m, 4);
    for (Index k = 0; k < m; ++k) q.row(k) << k, k + 1, (n - 1 - k) % n, (n - k) % n;
    return PanelSet(loop, q);
}

Component lifting_surface(const std::vector<Section>& sections, int n_chord, const SpanDivisions& n_span,
                          const std::string& name, bool tip_cap, bool root_cap,
                          const std::optional<RigidTransform>& transform, const std::string& span_dist) {
    if (sections.size() < 2) throw InvalidValue("揚力面には 2 つ以上の断面が必要です");
    const size_t K = sections.size() - 1;
    const std::vector<int> divisions = n_span.resolve(K);
    // Span stations (interval, fraction).
    std::vector<std::pair<size_t, double>> stations;
    for (size_t k = 0; k < K; ++k) {
        const int n = divisions[k];
        for (int j = 0; j < n; ++j) {
            double s = static_cast<double>(j) / n;
            if (span_dist == "cosine") {
                s = 0.5 * (1.0 - std::cos(M_PI * j / n));
            } else if (span_dist == "tip") {
                s = std::sin(M_PI / 2.0 * j / n);
            }
            stations.emplace_back(k, s);
        }
    }
    stations.emplace_back(K - 1, 1.0);
    const Index S = static_cast<Index>(stations.size());
    const Index nj = S - 1;
    const Index nc = n_chord;

    Points grid(nc * S, 3);
    for (Index j = 0; j < S; ++j) {
        const auto [k, s] = stations[static_cast<size_t>(j)];
        const Section& A = sections[k];
        const Section& B = sections[k + 1];
        const Vec3 le = (1.0 - s) * A.le + s * B.le;
        const double chord = (1.0 - s) * A.chord + s * B.chord;
        const double thick = (1.0 - s) * A.thick + s * B.thick;
        const double twist = (1.0 - s) * A.twist + s * B.twist;
        const Loop2 loop = airfoil_loop(n_chord, thick);
        const double a = twist * SHAPE_DEG;
        for (Index i = 0; i < nc; ++i) {
            double x = loop(i, 0) * chord;
            double z = loop(i, 1) * chord;
            if (std::fabs(twist) > 1e-12) {
                const double xr = x * std::cos(a) + z * std::sin(a);
                const double zr = -x * std::sin(a) + z * std::cos(a);
                x = xr;
                z = zr;
            }
            Vec3 p(le[0] + x, le[1], le[2] + z);
            if (transform) p = transform->R * p + transform->t;
            grid.row(i * S + j) = p.transpose();
        }
    }
    const PanelSet surface = structured_surface(grid, nc, S, true, false);
    const Index n = surface.n();
    auto loop_at = [&](Index j) {
        Points loop(nc, 3);
        for (Index i = 0; i < nc; ++i) loop.row(i) = grid.row(i * S + j);
        return loop;
    };
    const PanelSet tip = section_cap(loop_at(S - 1));
    const PanelSet root = reversed(section_cap(loop_at(0)));
    const Index m = nc / 2;
    CutPairs cuts;
    auto cap_cuts = [&](Index b, Index j) {
        for (Index k = 0; k < m; ++k) {
            cuts.emplace_back(b + k, k * nj + j);
            cuts.emplace_back(b + k, (nc - 1 - k) * nj + j);
        }
    };
    Index b = n;
    std::vector<const PanelSet*> sets{&surface};
    if (tip_cap) {
        sets.push_back(&tip);
        cap_cuts(b, nj - 1);
        b += m;
    }
    if (root_cap) {
        sets.push_back(&root);
        cap_cuts(b, 0);
        b += m;
    }
    const PanelSet all = sets.size() > 1 ? merge_all(sets) : surface;
    Welded welded = weld_with_map(all);
    PanelSet panels = single_patch(welded.panels, name);
    const double check = enclosed_volume(weld(merge_all({&surface, &tip, &root})));
    if (check < 0.0) panels = reversed(panels);

    IndexArray renumber = IndexArray::Constant(b, -1);
    for (Index k = 0; k < welded.map.size(); ++k) renumber[welded.map[k]] = k;
    IndexArray te_lower(nj), te_upper(nj);
    for (Index j = 0; j < nj; ++j) {
        te_lower[j] = renumber[j];
        te_upper[j] = renumber[(nc - 1) * nj + j];
        if (te_lower[j] < 0 || te_upper[j] < 0) throw InvalidValue("後縁パネルが weld で消失");
    }
    Points te_nodes(S, 3);
    for (Index j = 0; j < S; ++j) te_nodes.row(j) = grid.row(j);
    CutPairs kept;
    for (const auto& [a, c] : cuts) {
        if (renumber[a] >= 0 && renumber[c] >= 0) kept.emplace_back(renumber[a], renumber[c]);
    }
    return Component{name, std::move(panels), std::move(te_nodes), std::move(te_upper), std::move(te_lower),
                     std::move(kept)};
}

// ---------------------------------------------------------------- assembly

Model assemble(const std::vector<Component>& components, const std::vector<WakeSpec>& wake_specs, double s_ref,
               double l_ref, double b_ref, const Vec3& x_ref, const std::string& name) {
    if (components.empty()) throw InvalidValue("組み立てる部品がありません");
    std::vector<PanelSet::Part> parts;
    std::vector<std::pair<std::int64_t, std::int64_t>> cut_pairs;
    std::vector<Index> offsets;
    Index n = 0;
    for (const Component& c : components) {
        offsets.push_back(n);
        parts.push_back({c.name, &c.panels});
        if (c.cut_pairs) {
            for (const auto& [a, b] : *c.cut_pairs) cut_pairs.emplace_back(a + n, b + n);
        }
        n += c.panels.n();
    }
    PanelSet surface = PanelSet::merge(parts);
    std::vector<Wake> wakes;
    for (const WakeSpec& spec : wake_specs) {
        auto it = std::find_if(components.begin(), components.end(),
                               [&](const Component& c) { return c.name == spec.component; });
        if (it == components.end()) throw InvalidValue("後流を出す部品がありません: " + spec.component);
        const Component& c = *it;
        if (!c.te_nodes || !c.te_upper || !c.te_lower) {
            throw InvalidValue("部品に後縁がないため後流を作れません: " + spec.component);
        }
        const Index o = offsets[static_cast<size_t>(it - components.begin())];
        Vec3 d = spec.direction;
        if (std::fabs(d[0]) > 1e-09) {
            d /= std::fabs(d[0]);
        } else {
            const double len = d.norm();
            if (len == 0.0) throw InvalidValue("後流の方向が長さ 0 です: " + spec.component);
            d /= len;
        }
        const Points& te = *c.te_nodes;
        const Index S = spec.stations.size();
        Lines lines(te.rows(), S + 1);
        for (Index i = 0; i < te.rows(); ++i) {
            const Vec3 p0 = row3(te, i);
            lines.set_node(i, 0, p0);
            for (Index k = 0; k < S; ++k) lines.set_node(i, k + 1, p0 + spec.stations[k] * d + spec.offset);
        }
        IndexArray upper = c.te_upper->array() + o;
        IndexArray lower = c.te_lower->array() + o;
        wakes.emplace_back(std::move(lines), std::move(upper), std::move(lower), std::nullopt,
                           spec.name.value_or(c.name + "_wake"));
    }
    return Model(std::move(surface), std::move(wakes), s_ref, l_ref, b_ref, x_ref, name, std::move(cut_pairs));
}

Model rectangular_wing(double span, double chord, double thickness, int n_chord, int n_span, double wake_len,
                       int n_wake) {
    const double h = 0.5 * span;
    std::vector<Section> sections{{Vec3(0.0, -h, 0.0), chord, thickness, 0.0}, {Vec3(0.0, h, 0.0), chord, thickness, 0.0}};
    std::vector<Component> comps;
    comps.push_back(lifting_surface(sections, n_chord, n_span, "wing", true, true));
    WakeSpec wake{"wing", Vec3::UnitX(), wake_stations(wake_len, n_wake), Vec3::Zero(), std::nullopt};
    return assemble(comps, {wake}, span * chord, chord, span, Vec3(0.25 * chord, 0.0, 0.0), "rectangular_wing");
}

// ---------------------------------------------------------------- validation models

const ShapeConfig& wing_body_tail_table() {
    static const ShapeConfig table{
        {"body_length", 7.0}, {"body_dia", 0.8},  {"nose_len", 1.75},     {"tail_len", 0.9},
        {"wing_le", 2.7},     {"wing_chord", 1.0}, {"wing_semispan", 1.75}, {"wing_thick", 0.09},
        {"ht_le", 5.35},      {"ht_chord", 0.6},  {"ht_semispan", 0.9},   {"ht_thick", 0.09},
        {"vt_le", 5.35},      {"vt_chord", 0.6},  {"vt_span", 0.9},       {"vt_thick", 0.09},
    };
    return table;
}

PanelSet ogive_body(double length, double dia, double nose_len, double tail_len, int nx_nose, int nx_mid,
                    int nx_tail, int n_theta) {
    const double R = 0.5 * dia;
    std::vector<double> x, r;
    const VectorXd nose = cosine_spacing(nx_nose + 1, 0.0, nose_len);
    for (Index i = 0; i < nose.size(); ++i) {
        x.push_back(nose[i]);
        r.push_back(R * std::sin(M_PI / 2.0 * std::pow(nose[i] / nose_len, 0.75)));
    }
    const VectorXd mid = linspace(nose_len, length - tail_len, nx_mid + 1);
    for (Index i = 1; i < mid.size(); ++i) {
        x.push_back(mid[i]);
        r.push_back(R);
    }
    const VectorXd tail = linspace(length - tail_len, length, nx_tail + 1);
    for (Index i = 1; i < tail.size(); ++i) {
        const double s = std::clamp((tail[i] - (length - tail_len)) / tail_len, 0.0, 1.0);
        x.push_back(tail[i]);
        r.push_back(R * std::pow(std::max(std::cos(M_PI / 2.0 * s), 0.0), 0.6));
    }
    r.back() = 0.0;
    r.front() = 0.0;
    return body_of_revolution(Eigen::Map<VectorXd>(x.data(), static_cast<Index>(x.size())),
                              Eigen::Map<VectorXd>(r.data(), static_cast<Index>(r.size())), n_theta);
}

Model wing_body_tail(const ShapeConfig& cfg, int n_theta, int n_chord, int n_span_wing, int n_span_tail,
                     std::array<int, 3> nx, double wake_len, int n_wake, double alpha_deg,
                     const std::optional<Vec3>& wake_dir) {
    const ShapeConfig c = merged(wing_body_tail_table(), cfg);
    auto v = [&](const char* key) { return key_of(c, key); };
    const double R = 0.5 * v("body_dia");
    std::vector<Component> comps;
    comps.push_back(Component{"body",
                              ogive_body(v("body_length"), v("body_dia"), v("nose_len"), v("tail_len"), nx[0], nx[1],
                                         nx[2], n_theta),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    auto panel_wing = [&](const std::string& name, double le_x, double chord, double y0, double y1, double z0,
                          double thick, int ns, bool vertical) {
        std::vector<Section> sections{{Vec3(le_x, y0, z0), chord, thick, 0.0}, {Vec3(le_x, y1, z0), chord, thick, 0.0}};
        std::optional<RigidTransform> tr;
        if (vertical) {
            RigidTransform t;
            t.R << 1, 0, 0, 0, 0, -1, 0, 1, 0;
            tr = t;
        }
        return lifting_surface(sections, n_chord, ns, name, true, false, tr);
    };
    comps.push_back(panel_wing("wing_R", v("wing_le"), v("wing_chord"), R, R + v("wing_semispan"), 0.0,
                               v("wing_thick"), n_span_wing, false));
    comps.push_back(panel_wing("wing_L", v("wing_le"), v("wing_chord"), -R, -(R + v("wing_semispan")), 0.0,
                               v("wing_thick"), n_span_wing, false));
    comps.push_back(panel_wing("htail_R", v("ht_le"), v("ht_chord"), R, R + v("ht_semispan"), 0.0, v("ht_thick"),
                               n_span_tail, false));
    comps.push_back(panel_wing("htail_L", v("ht_le"), v("ht_chord"), -R, -(R + v("ht_semispan")), 0.0, v("ht_thick"),
                               n_span_tail, false));
    comps.push_back(
        panel_wing("vtail", v("vt_le"), v("vt_chord"), R, R + v("vt_span"), 0.0, v("vt_thick"), n_span_tail, true));
    const double a = alpha_deg * SHAPE_DEG;
    const Vec3 w = wake_dir.value_or(Vec3(std::cos(a), 0.0, std::sin(a)));
    const VectorXd stations = wake_stations(wake_len, n_wake);
    std::vector<WakeSpec> specs;
    for (const char* name : {"wing_R", "wing_L", "htail_R", "htail_L", "vtail"}) {
        specs.push_back(WakeSpec{name, w, stations, Vec3::Zero(), std::nullopt});
    }
    const double semi = v("wing_semispan") + R;
    return assemble(comps, specs, 2.0 * v("wing_chord") * semi, v("wing_chord"), 2.0 * semi,
                    Vec3(v("wing_le") + 0.25 * v("wing_chord"), 0.0, 0.0), "wing_body_tail");
}

const ShapeConfig& missile_table() {
    static const ShapeConfig table{
        {"length", 1015.8},     {"nose_len", 150.0},   {"dia", 57.0},          {"canard_le", 508.6},
        {"canard_root", 136.5}, {"canard_tip", 24.0},  {"canard_span", 282.0}, {"canard_hinge", 562.6},
        {"tail_root", 131.6},   {"tail_tip", 23.1},    {"tail_span", 225.8},   {"tail_te", 1015.8},
        {"fin_thick", 0.04},
    };
    return table;
}

std::pair<Mat3, Mat3> fin_frame(double roll_deg, double deflect_deg) {
    const double d = deflect_deg * SHAPE_DEG;
    const double p = roll_deg * SHAPE_DEG;
    Mat3 Rd, Rp;
    Rd << std::cos(d), 0, std::sin(d), 0, 1, 0, -std::sin(d), 0, std::cos(d);
    Rp << 1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p);
    return {Rp, Rd};
}

Vec3 fin_wake_direction(double roll_deg, double deflect_deg) {
    const auto [Rp, Rd] = fin_frame(roll_deg, deflect_deg);
    return Rp * (Rd * Vec3::UnitX());
}

Component fin(const std::string& name, double le_x, double root_chord, double tip_chord, double r_root, double r_tip,
              double thick, double roll_deg, double deflect_deg, std::optional<double> hinge_x, int n_chord,
              int n_span) {
    const double te = le_x + root_chord;
    std::vector<Section> sections{{Vec3(le_x, r_root, 0.0), root_chord, thick, 0.0},
                                  {Vec3(te - tip_chord, r_tip, 0.0), tip_chord, thick, 0.0}};
    const Vec3 h(hinge_x.value_or(te - 0.5 * root_chord), 0.0, 0.0);
    const auto [Rp, Rd] = fin_frame(roll_deg, deflect_deg);
    RigidTransform tr;
    tr.R = Rp * Rd;
    tr.t = Rp * (h - Rd * h);
    return lifting_surface(sections, n_chord, n_span, name, true, false, tr);
}

Model cruciform_missile(double delta_deg, bool with_tail, const ShapeConfig& cfg, int n_theta, int n_chord, int n_span,
                        int nx_nose, int nx_body, double wake_len, int n_wake, double alpha_deg,
                        const std::optional<Vec3>& wake_dir, double wake_offset) {
    const ShapeConfig c = merged(missile_table(), cfg);
    auto v = [&](const char* key) { return key_of(c, key); };
    const double R = 0.5 * v("dia");
    std::vector<double> x, r;
    const VectorXd nose = cosine_spacing(nx_nose + 1, 0.0, v("nose_len"));
    for (Index i = 0; i < nose.size(); ++i) {
        x.push_back(nose[i]);
        r.push_back(R * std::pow(nose[i] / v("nose_len"), 0.75));
    }
    const VectorXd cyl = linspace(v("nose_len"), v("length"), nx_body + 1);
    for (Index i = 1; i < cyl.size(); ++i) {
        x.push_back(cyl[i]);
        r.push_back(R);
    }
    std::vector<Component> comps;
    comps.push_back(Component{"body",
                              body_of_revolution(Eigen::Map<VectorXd>(x.data(), static_cast<Index>(x.size())),
                                                 Eigen::Map<VectorXd>(r.data(), static_cast<Index>(r.size())), n_theta,
                                                 true, false, false, true),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    const double a = alpha_deg * SHAPE_DEG;
    const Vec3 w = wake_dir.value_or(Vec3(std::cos(a), 0.0, std::sin(a)));
    const VectorXd stations = wake_stations(wake_len, n_wake);
    struct Arm {
        const char* name;
        double roll;
        double deflect;
    };
    const Arm canards[] = {{"canard_R", 0.0, delta_deg}, {"canard_L", 180.0, delta_deg}, {"canard_U", 90.0, 0.0},
                           {"canard_D", 270.0, 0.0}};
    std::vector<WakeSpec> specs;
    for (const Arm& arm : canards) {
        comps.push_back(fin(arm.name, v("canard_le"), v("canard_root"), v("canard_tip"), R, 0.5 * v("canard_span"),
                            v("fin_thick"), arm.roll, arm.deflect, v("canard_hinge"), n_chord, n_span));
        const auto [Rp, Rd] = fin_frame(arm.roll, arm.deflect);
        const Vec3 dir = Rp * (Rd * Vec3::UnitX()) + w - Vec3::UnitX();
        const Vec3 offset = std::fabs(arm.deflect) < 2.0 ? Vec3(Rp * (Rd * Vec3(0.0, 0.0, -wake_offset))) : Vec3::Zero();
        specs.push_back(WakeSpec{arm.name, dir, stations, offset, std::nullopt});
    }
    if (with_tail) {
        const double t_le = v("tail_te") - v("tail_root");
        const Arm tails[] = {{"tail_R", 0.0, 0.0}, {"tail_L", 180.0, 0.0}, {"tail_U", 90.0, 0.0}, {"tail_D", 270.0, 0.0}};
        for (const Arm& arm : tails) {
            comps.push_back(fin(arm.name, t_le, v("tail_root"), v("tail_tip"), R, 0.5 * v("tail_span"), v("fin_thick"),
                                arm.roll, 0.0, std::nullopt, n_chord, n_span));
            specs.push_back(WakeSpec{arm.name, w, stations, Vec3::Zero(), std::nullopt});
        }
    }
    const double dia = v("dia");
    const std::string name = "cruciform_missile_d" + format_g(delta_deg) + (with_tail ? "_withtail" : "_notail");
    return assemble(comps, specs, M_PI / 4.0 * dia * dia, dia, dia, Vec3(0.5 * v("length"), 0.0, 0.0), name);
}

}  // namespace halvane::suscap
