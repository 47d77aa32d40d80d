#include "aircraft/stl_export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <system_error>
#include <vector>

#include "aircraft/panel_export.h"
#include "common/atomic_file.h"
#include "common/errors.h"

namespace halvane::aircraft {

namespace {


void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFFu);
}

// Zero is written as +0.0, so that a point on a symmetry plane has one form
// in the file whichever side it came from.
void put_f32(std::string& out, double value) {
    put_u32(out, std::bit_cast<std::uint32_t>(value == 0.0 ? 0.0f : static_cast<float>(value)));
}

// A coordinate as the file stores it, in single precision. The float is held
// in a volatile: GCC 12 turns two neighbouring double -> float -> double
// conversions into one vector operation and then drops it (at -O3, and at -O2
// for separate casts), so the Release build judged every facet unrounded.
double as_stored(double value) {
    const volatile float stored = static_cast<float>(value);
    return stored;
}

Eigen::Vector3d as_stored(const Eigen::Vector3d& p) { return {as_stored(p.x()), as_stored(p.y()), as_stored(p.z())}; }

}  // namespace

TriangulatedSurface triangulated_surface(const PartMeshMap& parts, double scale) {
    if (!(std::isfinite(scale) && scale > 0.0)) throw InvalidValue("STL の倍率は正の有限の数でなければなりません");
    // No least size in metres: the faces of a tip or a tail a few hundredths
    // of a millimetre long (a pointed tip typed as a chord of 0.00003 m) lie
    // under the panel methods' least panel of 1e-12 m^2, and left out they
    // opened the file's surface (31 open edges on a fin of 30 µm chord, 62
    // at a wing tip of 10 µm). A facet is left out only where it has no
    // area, or none as the file holds it.
    const SurfacePanels surface = quadrilateral_surface(parts, {}, {}, 0.0);
    auto point = [&](std::int64_t i) { return Eigen::Vector3d(surface.vertices.row(i).transpose()); };

    // Every corner as the file stores it, and one name for each stored point:
    // corners single precision puts on one point are one corner of the file.
    const Eigen::Index vertex_count = surface.vertices.rows();
    std::vector<Eigen::Vector3d> stored(static_cast<size_t>(vertex_count));
    std::vector<std::int64_t> same(static_cast<size_t>(vertex_count));
    {
        std::map<std::array<double, 3>, std::int64_t> first;
        for (Eigen::Index i = 0; i < vertex_count; ++i) {
            const Eigen::Vector3d p = as_stored(point(i) * scale);
            stored[static_cast<size_t>(i)] = p;
            same[static_cast<size_t>(i)] = first.emplace(std::array<double, 3>{p.x(), p.y(), p.z()}, i).first->second;
        }
    }
    auto at = [&](std::int64_t i) -> const Eigen::Vector3d& { return stored[static_cast<size_t>(i)]; };
    auto point_of = [&](std::int64_t i) { return same[static_cast<size_t>(i)]; };
    auto same_point = [&](std::int64_t i, std::int64_t j) { return point_of(i) == point_of(j); };
    auto stored_cross = [&](std::int64_t p, std::int64_t q, std::int64_t r) {
        return Eigen::Vector3d((at(q) - at(p)).cross(at(r) - at(p)));
    };

    // A facet's corners are kept as the surface numbers them; its edges are
    // judged between the file's points.
    struct Facet {
        std::array<std::int64_t, 3> v;
        size_t slot;  // the place of the facet it came from, in panel order
        Eigen::Vector3d normal;  // its way round, unscaled and unrounded
    };
    std::vector<std::array<std::int64_t, 3>> with_area;  // every facet with an area, as the surface numbers it
    std::vector<Facet> kept;
    std::vector<Facet> lines;  // facets single precision puts on one line
    kept.reserve(static_cast<size_t>(surface.quads.rows()) * 2);
    size_t slot = 0;
    auto keep = [&](std::int64_t p, std::int64_t q, std::int64_t r) {
        const Eigen::Vector3d cross = (point(q) - point(p)).cross(point(r) - point(p));
        ++slot;
        if (!(cross.norm() > 0.0)) return;
        with_area.push_back({p, q, r});
        // Judged as the file holds it too. A facet two of whose corners the
        // file holds as one point is left out: its other edges are then one
        // edge of the file, which the facets on either side share. A sliver
        // whose corners the file holds on one line, one between the other
        // two, is left out as well, and the facet across its long edge is
        // cut at the middle corner (below), or that edge would be open. One
        // turned the other way round would contradict its normal.
        if (same_point(p, q) || same_point(q, r) || same_point(r, p)) return;
        const Eigen::Vector3d file = stored_cross(p, q, r);
        if (file.dot(cross) > 0.0) {
            kept.push_back({{p, q, r}, slot, cross});
        } else if (!(file.norm() > 0.0)) {
            lines.push_back({{p, q, r}, slot, cross});
        }
    };
    for (Eigen::Index k = 0; k < surface.quads.rows(); ++k) {
        const std::int64_t a = surface.quads(k, 0), b = surface.quads(k, 1), c = surface.quads(k, 2),
                           d = surface.quads(k, 3);
        keep(a, b, c);
        if (surface.sources[static_cast<size_t>(k)].face_kind != "triangle") keep(a, c, d);
    }

    // The facets on the directed edges of the file's points.
    std::map<std::pair<std::int64_t, std::int64_t>, size_t> along;
    auto enter = [&](size_t f) {
        const auto& v = kept[f].v;
        for (size_t e = 0; e < 3; ++e) along[{point_of(v[e]), point_of(v[(e + 1) % 3])}] = f;
    };
    for (size_t f = 0; f < kept.size(); ++f) enter(f);
    // A line p -> q -> m (or any turn of it) with m between p and q: the
    // facet across p -> q, (q, p, d), becomes (p, d, m) and (m, d, q), both
    // with an area where d is off the line, so that the line's short edges
    // p -> m and m -> q meet their twins. A facet so cut may be the one
    // across another line: the lines are taken until none is left or none
    // more can be closed.
    for (bool closed_one = true; closed_one && !lines.empty();) {
        closed_one = false;
        for (size_t l = 0; l < lines.size();) {
            const auto& v = lines[l].v;
            // The long edge: the one whose ends lie farthest apart.
            size_t e = 0;
            for (size_t k = 1; k < 3; ++k) {
                if ((at(v[(k + 1) % 3]) - at(v[k])).squaredNorm() > (at(v[(e + 1) % 3]) - at(v[e])).squaredNorm()) e = k;
            }
            const std::int64_t p = v[e], q = v[(e + 1) % 3], m = v[(e + 2) % 3];
            const auto across = along.find({point_of(q), point_of(p)});
            if (across == along.end()) {
                ++l;
                continue;
            }
            const size_t f = across->second;
            const Facet old = kept[f];
            const std::array<std::int64_t, 3>& w = old.v;
            size_t i = 0;
            while (i < 2 && !same_point(w[i], q)) ++i;
            // The neighbour's own numbers of p and q, the line's of m.
            const std::int64_t q_own = w[i], p_own = w[(i + 1) % 3], d = w[(i + 2) % 3];
            const Facet first{{p_own, d, m}, old.slot, old.normal}, second{{m, d, q_own}, old.slot, old.normal};
            if (!(stored_cross(p, d, m).dot(old.normal) > 0.0 && stored_cross(m, d, q).dot(old.normal) > 0.0)) {
                ++l;
                continue;
            }
            for (size_t k = 0; k < 3; ++k) along.erase({point_of(w[k]), point_of(w[(k + 1) % 3])});
            kept[f] = first;
            enter(f);
            kept.push_back(second);
            enter(kept.size() - 1);
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(l));
            closed_one = true;
        }
    }
    // The file is open only where the surface is (a wing half at its root),
    // and an edge of it runs along two facets the same way only where one of
    // the surface does: a part of a thousandth of a millimetre lies on a few
    // points of single precision, where a facet may turn over or lines
    // cross, and a file with holes or folds is no image of the surface.
    {
        using Edge = std::pair<std::int64_t, std::int64_t>;
        std::map<std::array<double, 3>, std::int64_t> first;
        std::vector<std::int64_t> exact(static_cast<size_t>(vertex_count));
        for (Eigen::Index i = 0; i < vertex_count; ++i) {
            const Eigen::Vector3d p = point(i);
            exact[static_cast<size_t>(i)] = first.emplace(std::array<double, 3>{p.x(), p.y(), p.z()}, i).first->second;
        }
        std::set<Edge> edges, open_here;
        std::map<Edge, int> uses;
        for (const auto& t : with_area) {
            for (size_t e = 0; e < 3; ++e) {
                edges.insert({t[e], t[(e + 1) % 3]});
                ++uses[{exact[static_cast<size_t>(t[e])], exact[static_cast<size_t>(t[(e + 1) % 3])]}];
            }
        }
        for (const auto& [u, v] : edges) {
            if (!edges.count({v, u})) open_here.insert({point_of(u), point_of(v)});
        }
        std::set<Edge> shared_here;
        for (const auto& [edge, n] : uses) {
            if (n > 1) shared_here.insert({point_of(edge.first), point_of(edge.second)});
        }
        std::map<Edge, int> file_uses;
        for (const Facet& f : kept) {
            for (size_t e = 0; e < 3; ++e) ++file_uses[{point_of(f.v[e]), point_of(f.v[(e + 1) % 3])}];
        }
        for (const auto& [edge, n] : file_uses) {
            const bool open = !file_uses.count({edge.second, edge.first}) && !open_here.count(edge);
            if (open || (n > 1 && !shared_here.count(edge))) throw InvalidValue(STL_PART_TOO_SMALL);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Facet& x, const Facet& y) { return x.slot < y.slot; });
    std::vector<std::array<std::int64_t, 3>> faces;
    faces.reserve(kept.size());
    for (const Facet& f : kept) faces.push_back(f.v);

    TriangulatedSurface out;
    out.vertices = surface.vertices * scale;
    out.faces.resize(static_cast<Eigen::Index>(faces.size()), 3);
    for (size_t i = 0; i < faces.size(); ++i) {
        for (int j = 0; j < 3; ++j) out.faces(static_cast<Eigen::Index>(i), j) = faces[i][j];
    }
    out.panel_count = surface.quads.rows();
    return out;
}

std::string binary_stl_bytes(const MeshVertices& vertices, const TriangleIndices& faces) {
    std::string out(80, '\0');
    out.reserve(84 + 50 * static_cast<size_t>(faces.rows()));
    put_u32(out, static_cast<std::uint32_t>(faces.rows()));
    for (Eigen::Index f = 0; f < faces.rows(); ++f) {
        const Eigen::Vector3d a = vertices.row(faces(f, 0)).transpose();
        const Eigen::Vector3d b = vertices.row(faces(f, 1)).transpose();
        const Eigen::Vector3d c = vertices.row(faces(f, 2)).transpose();
        const Eigen::Vector3d cross = (b - a).cross(c - a);
        const double length = cross.norm();
        const Eigen::Vector3d normal = length > 0.0 ? Eigen::Vector3d(cross / length) : Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& v : {normal, a, b, c}) {
            for (int axis = 0; axis < 3; ++axis) put_f32(out, v[axis]);
        }
        out += '\0';
        out += '\0';
    }
    return out;
}

StlExportCounts export_stl(const std::filesystem::path& path, const PartMeshMap& parts, double scale) {
    const TriangulatedSurface surface = triangulated_surface(parts, scale);
    const std::string bytes = binary_stl_bytes(surface.vertices, surface.faces);

    save_file(path, bytes);
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(path, ec);
    if (!exists || std::filesystem::file_size(path, ec) == 0 || ec) {
        throw Error(save_failure_message(path, "保存したファイルが見当たらないか空です"));
    }
    return {surface.panel_count, static_cast<long long>(surface.faces.rows()),
            static_cast<long long>(surface.vertices.rows())};
}

}  // namespace halvane::aircraft
