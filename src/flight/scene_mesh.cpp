#include "flight/scene_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "common/errors.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

namespace {

Vec3f to_float(const Vec3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

Vec3 to_double(const Vec3f& v) { return Vec3(v[0], v[1], v[2]); }

// Room for `extra` more entries, growing geometrically: a mesh that receives
// many copies one after another is not reallocated for each of them.
template <typename T>
void make_room(std::vector<T>& v, size_t extra) {
    const size_t need = v.size() + extra;
    if (need > v.capacity()) v.reserve(std::max(need, 2 * v.capacity()));
}

void check_sides(int sides) {
    if (sides < 3) throw InvalidValue("側面の数は 3 以上が必要です");
}

// Points of a horizontal regular polygon about c, from +X turning toward +Z.
std::vector<Vec3> ring(const Vec3& c, double radius, int sides) {
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(sides));
    for (int k = 0; k < sides; ++k) {
        const double a = 2.0 * std::numbers::pi * k / sides;
        pts.push_back(c + Vec3(radius * std::cos(a), 0.0, radius * std::sin(a)));
    }
    return pts;
}

}  // namespace

std::uint32_t Mesh::_push(const Vec3& p, const Vec3& n, const Vec3& c) {
    verts.push_back(to_float(p));
    norms.push_back(to_float(n));
    cols.push_back(to_float(c));
    return static_cast<std::uint32_t>(verts.size() - 1);
}

Vec3 Mesh::_face_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    return unit_or_up((p1 - p0).cross(p2 - p0));
}

void Mesh::add_tri(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& color,
                   const std::optional<Vec3>& normal) {
    const Vec3 n = normal ? *normal : _face_normal(p0, p1, p2);
    const auto i0 = _push(p0, n, color), i1 = _push(p1, n, color), i2 = _push(p2, n, color);
    tris.push_back({i0, i1, i2});
}

void Mesh::add_quad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& color,
                    const std::optional<Vec3>& normal) {
    const Vec3 n = normal ? *normal : _face_normal(p0, p1, p2);
    const auto i0 = _push(p0, n, color), i1 = _push(p1, n, color), i2 = _push(p2, n, color),
               i3 = _push(p3, n, color);
    tris.push_back({i0, i1, i2});
    tris.push_back({i0, i2, i3});
}

void Mesh::add_polygon(const std::vector<Vec3>& pts, const Vec3& color, const std::optional<Vec3>& normal) {
    if (!normal && pts.size() < 3) throw InvalidValue("多角形には 3 点以上が必要です");
    const Vec3 n = normal ? *normal : _face_normal(pts[0], pts[1], pts[2]);
    if (pts.empty()) return;
    const std::uint32_t base = static_cast<std::uint32_t>(verts.size());
    for (const Vec3& p : pts) _push(p, n, color);
    for (std::uint32_t k = 1; k + 1 < pts.size(); ++k) tris.push_back({base, base + k, base + k + 1});
}

void Mesh::add_box(const Vec3& center, const Vec3& size, const Vec3& color, const std::optional<Vec3>& top_color) {
    const double x0 = center.x() - size.x() / 2, x1 = center.x() + size.x() / 2;
    const double y0 = center.y() - size.y() / 2, y1 = center.y() + size.y() / 2;
    const double z0 = center.z() - size.z() / 2, z1 = center.z() + size.z() / 2;
    add_quad({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, top_color ? *top_color : color);
    add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, color);
    add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, color);
    add_quad({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, color);
    add_quad({x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, color);
    add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, color);
}

void Mesh::add_beam(const Vec3& p0, const Vec3& p1, double w, double h, const Vec3& color) {
    Vec3 d = p1 - p0;
    const double L = d.norm();
    if (L < 1e-9) return;
    d /= L;
    const Vec3 ref = std::abs(d.y()) < 0.95 ? Vec3(0.0, 1.0, 0.0) : Vec3(1.0, 0.0, 0.0);
    const Vec3 u = unit_or_up(d.cross(ref));
    const Vec3 v = unit_or_up(u.cross(d));
    const double offs[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    std::array<Vec3, 4> c0, c1;
    for (int i = 0; i < 4; ++i) {
        const Vec3 o = offs[i][0] * u + offs[i][1] * v;
        c0[i] = p0 + o;
        c1[i] = p1 + o;
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        add_quad(c0[i], c1[i], c1[j], c0[j], color);
    }
    add_quad(c0[0], c0[1], c0[2], c0[3], color);
    add_quad(c1[3], c1[2], c1[1], c1[0], color);
}

void Mesh::add_cone(const Vec3& base_center, double radius, double height, const Vec3& color, int sides) {
    check_sides(sides);
    const Vec3 apex = base_center + Vec3(0.0, height, 0.0);
    const std::vector<Vec3> r = ring(base_center, radius, sides);
    for (int i = 0; i < sides; ++i) add_tri(r[i], apex, r[(i + 1) % sides], color);
    add_polygon(r, color * 0.6);
}

void Mesh::add_cylinder(const Vec3& base_center, double radius, double height, const Vec3& color, int sides) {
    check_sides(sides);
    const std::vector<Vec3> bottom = ring(base_center, radius, sides);
    std::vector<Vec3> top;
    top.reserve(bottom.size());
    for (const Vec3& p : bottom) top.push_back(p + Vec3(0.0, height, 0.0));
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        add_quad(bottom[i], top[i], top[j], bottom[j], color);
    }
    add_polygon(std::vector<Vec3>(top.rbegin(), top.rend()), color);
}

void Mesh::add_grid(int H, int W, const std::vector<Vec3>& P, const std::vector<Vec3>& N, const std::vector<Vec3>& C) {
    if (H < 0 || W < 0) throw InvalidValue("格子の大きさが負です");
    const size_t count = static_cast<size_t>(H) * static_cast<size_t>(W);
    if (P.size() != count || N.size() != count || C.size() != count)
        throw InvalidValue("格子の配列の大きさが一致しません");
    const std::uint32_t base = static_cast<std::uint32_t>(verts.size());
    make_room(verts, count);
    make_room(norms, count);
    make_room(cols, count);
    for (size_t k = 0; k < count; ++k) _push(P[k], N[k], C[k]);
    if (H < 2 || W < 2) return;
    make_room(tris, 2 * static_cast<size_t>(H - 1) * static_cast<size_t>(W - 1));
    for_each_grid_triangle(H, W, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        tris.push_back({base + a, base + b, base + c});
    });
}

void Mesh::add_indexed(const std::vector<Vec3>& in_verts, const std::vector<Vec3>& in_norms, const Vec3& color,
                       const std::vector<std::array<int, 4>>& quads, const std::vector<std::array<int, 3>>& in_tris) {
    if (in_norms.size() != in_verts.size()) throw InvalidValue("頂点と法線の数が一致しません");
    const std::uint32_t base = static_cast<std::uint32_t>(verts.size());
    const auto n = static_cast<int>(in_verts.size());
    auto index = [&](int q) {
        if (q < 0 || q >= n) throw InvalidValue("面の頂点番号が範囲外です");
        return base + static_cast<std::uint32_t>(q);
    };
    // Check every index before anything is appended.
    for (const auto& q : quads)
        for (int v : q) index(v);
    for (const auto& t : in_tris)
        for (int v : t) index(v);
    for (size_t k = 0; k < in_verts.size(); ++k) _push(in_verts[k], in_norms[k], color);
    for (const auto& q : quads) {
        tris.push_back({index(q[0]), index(q[1]), index(q[2])});
        tris.push_back({index(q[0]), index(q[2]), index(q[3])});
    }
    for (const auto& t : in_tris) tris.push_back({index(t[0]), index(t[1]), index(t[2])});
}

void Mesh::add_mesh(const Mesh& other, const MeshPlacement& placement) {
    if (other.verts.empty()) throw InvalidValue("複製元のメッシュに頂点がありません");
    const double a = placement.yaw_deg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a), k = placement.scale;
    const Vec3& t = placement.translate;
    const Vec3 cs = placement.color_scale ? *placement.color_scale : Vec3(1.0, 1.0, 1.0);
    const double haze = std::clamp(placement.haze, 0.0, 1.0);
    const std::uint32_t base = static_cast<std::uint32_t>(verts.size());
    const size_t n = other.verts.size();
    // A copy of itself reads from a snapshot; any other mesh is read in place.
    std::optional<Mesh> snapshot;
    if (&other == this) snapshot = other;
    const Mesh& src = snapshot ? *snapshot : other;
    make_room(verts, n);
    make_room(norms, n);
    make_room(cols, n);
    make_room(tris, src.tris.size());
    for (size_t i = 0; i < n; ++i) {
        const Vec3 p = to_double(src.verts[i]);
        const Vec3 q(k * (c * p.x() + s * p.z()) + t.x(), k * p.y() + t.y(), k * (-s * p.x() + c * p.z()) + t.z());
        const Vec3 nn = to_double(src.norms[i]);
        const Vec3 m(c * nn.x() + s * nn.z(), nn.y(), -s * nn.x() + c * nn.z());
        Vec3 col = to_double(src.cols[i]).cwiseProduct(cs).cwiseMax(0.0).cwiseMin(1.0);
        if (placement.haze > 0.0) col = mix(col, HORIZON_COLOR, haze);
        _push(q, m, col);
    }
    for (const Tri& tri : src.tris) tris.push_back({tri[0] + base, tri[1] + base, tri[2] + base});
}

Mesh::Arrays Mesh::arrays() const {
    Arrays out;
    out.verts.reserve(verts.size() * 3);
    out.norms.reserve(norms.size() * 3);
    out.cols.reserve(cols.size() * 3);
    for (size_t i = 0; i < verts.size(); ++i) {
        out.verts.insert(out.verts.end(), verts[i].begin(), verts[i].end());
        out.norms.insert(out.norms.end(), norms[i].begin(), norms[i].end());
        out.cols.insert(out.cols.end(), cols[i].begin(), cols[i].end());
    }
    out.indices.reserve(tris.size() * 3);
    for (const Tri& t : tris) out.indices.insert(out.indices.end(), t.begin(), t.end());
    return out;
}

Part::Part(std::string part_name, const Mesh& mesh, std::string part_label)
    : name(std::move(part_name)), label(std::move(part_label)) {
    if (label.empty()) label = name;
    Mesh::Arrays a = mesh.arrays();
    verts = std::move(a.verts);
    norms = std::move(a.norms);
    cols = std::move(a.cols);
    indices = std::move(a.indices);
}

std::vector<bool> closed_outward_triangles(const Part& part) {
    // Sorted arrays rather than hash maps: the venue's build thread runs this
    // for every part of each venue, and the view for the glider and walker.
    const std::size_t n_tris = part.indices.size() / 3;
    // Vertices joined by position (to 0.1 mm): the meshes repeat a corner
    // for every normal it has.
    using Key = std::array<long long, 3>;
    std::vector<std::pair<Key, std::uint32_t>> by_position(part.n_verts());
    for (std::size_t v = 0; v < by_position.size(); ++v) {
        by_position[v] = {{std::llround(part.verts[3 * v] * 1e4), std::llround(part.verts[3 * v + 1] * 1e4),
                           std::llround(part.verts[3 * v + 2] * 1e4)},
                          static_cast<std::uint32_t>(v)};
    }
    std::sort(by_position.begin(), by_position.end());
    std::vector<std::uint32_t> id(by_position.size());
    std::uint32_t next_id = 0;
    for (std::size_t k = 0; k < by_position.size(); ++k) {
        if (k > 0 && by_position[k].first != by_position[k - 1].first) ++next_id;
        id[by_position[k].second] = next_id;
    }
    auto corners = [&](std::size_t t) {
        return std::array<std::uint32_t, 3>{id[part.indices[3 * t]], id[part.indices[3 * t + 1]],
                                            id[part.indices[3 * t + 2]]};
    };
    // Each triangle's edges as undirected keys, with the triangle and the
    // edge's direction in it (top bit): sorted, the triangles on one edge
    // stand together.
    constexpr std::uint32_t REVERSED = 1u << 31;
    std::vector<char> edge_ok(n_tris, 1);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> edges;
    edges.reserve(3 * n_tris);
    for (std::size_t t = 0; t < n_tris; ++t) {
        const auto c = corners(t);
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
            edge_ok[t] = 0;
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = c[k], b = c[(k + 1) % 3];
            const std::uint64_t key = static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
            edges.emplace_back(key, static_cast<std::uint32_t>(t) | (a > b ? REVERSED : 0u));
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<std::uint32_t> parent(n_tris);
    for (std::size_t t = 0; t < n_tris; ++t) parent[t] = static_cast<std::uint32_t>(t);
    auto root = [&](std::uint32_t t) {
        while (parent[t] != t) t = parent[t] = parent[parent[t]];
        return t;
    };
    // An edge of a closed, consistently wound surface has exactly two
    // triangles, running it in opposite directions.
    for (std::size_t k = 0; k < edges.size();) {
        std::size_t end = k + 1;
        while (end < edges.size() && edges[end].first == edges[k].first) ++end;
        const bool paired = end - k == 2 && ((edges[k].second ^ edges[k + 1].second) & REVERSED) != 0;
        for (std::size_t e = k; e < end; ++e) {
            const std::uint32_t t = edges[e].second & ~REVERSED;
            if (!paired) edge_ok[t] = 0;
            if (e > k) parent[root(t)] = root(edges[k].second & ~REVERSED);
        }
        k = end;
    }
    // A piece is closed and consistent when all its edges are; outward
    // when its volume is positive.
    std::vector<char> piece_ok(n_tris, 1);
    std::vector<double> piece_volume(n_tris, 0.0);
    auto vertex = [&](std::uint32_t i) { return Vec3(part.verts[3 * i], part.verts[3 * i + 1], part.verts[3 * i + 2]); };
    for (std::size_t t = 0; t < n_tris; ++t) {
        const std::uint32_t r = root(static_cast<std::uint32_t>(t));
        if (!edge_ok[t]) piece_ok[r] = 0;
        // About a corner of the piece's root triangle: small pieces far
        // from the origin keep their volume's digits.
        const Vec3 o = vertex(part.indices[3 * r]);
        const Vec3 a = vertex(part.indices[3 * t]) - o, b = vertex(part.indices[3 * t + 1]) - o,
                   c2 = vertex(part.indices[3 * t + 2]) - o;
        piece_volume[r] += a.dot(b.cross(c2)) / 6.0;
    }
    std::vector<bool> closed(n_tris, false);
    for (std::size_t t = 0; t < n_tris; ++t) {
        const std::uint32_t r = root(static_cast<std::uint32_t>(t));
        // A flat pair of faces back to back (a two-sided board) encloses
        // nothing and stays whole.
        closed[t] = piece_ok[r] && piece_volume[r] > MIN_CLOSED_VOLUME_M3;
    }
    return closed;
}

}  // namespace halvane::lake_scene
