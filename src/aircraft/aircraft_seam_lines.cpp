// Seam lines where the solids of an airframe meet, for the shaded display:
// exact triangle-triangle intersections of fixed pairs of parts, each segment
// lifted a little off the second part and kept once.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "aircraft/aircraft_geometry.h"

namespace halvane::aircraft {

namespace {

struct SeamPair {
    const char* kind;
    const char* first;
    const char* second;
};

constexpr SeamPair kSeamPairs[] = {
    {"canopy_fuselage", "canopy", "fuselage"},
    {"tail_boom_fuselage", "tail_boom", "fuselage"},
    {"horizontal_vertical_tail", "tail_right", "fin"},
    {"horizontal_vertical_tail", "tail_left", "fin"},
    {"horizontal_tail_boom", "tail_right", "tail_boom"},
    {"horizontal_tail_boom", "tail_left", "tail_boom"},
    {"vertical_tail_boom", "fin", "tail_boom"},
};

using KeyPoint = std::array<long long, 3>;
using SeamKey = std::pair<KeyPoint, KeyPoint>;

KeyPoint key_point(const Vector3d& p, double quantum) {
    return {std::llrint(p.x() / quantum), std::llrint(p.y() / quantum), std::llrint(p.z() / quantum)};
}

Eigen::Matrix<double, Eigen::Dynamic, 3> segment_points(const Segment& segment) {
    Eigen::Matrix<double, Eigen::Dynamic, 3> points(2, 3);
    points.row(0) = segment[0].transpose();
    points.row(1) = segment[1].transpose();
    return points;
}

}  // namespace

std::vector<Triangle> part_triangles(const Mesh& part) {
    const Eigen::Index n = part.vertices.rows();
    auto vertex = [&](int i) -> Vector3d {
        if (i < 0 || i >= n) throw InvalidValue("面の頂点番号が範囲外です");
        return part.vertices.row(i).transpose();
    };
    std::vector<Triangle> out;
    out.reserve(2 * part.quads.size() + part.tris.size());
    for (const Quad& q : part.quads) {
        out.push_back({vertex(q[0]), vertex(q[1]), vertex(q[2])});
        out.push_back({vertex(q[0]), vertex(q[2]), vertex(q[3])});
    }
    for (const Tri& t : part.tris) out.push_back({vertex(t[0]), vertex(t[1]), vertex(t[2])});
    return out;
}

bool point_in_triangle(const Vector3d& point, const Triangle& triangle, double tolerance) {
    const Vector3d& a = triangle[0];
    const Vector3d v0 = triangle[2] - a;
    const Vector3d v1 = triangle[1] - a;
    const Vector3d v2 = point - a;
    const double dot00 = v0.dot(v0), dot01 = v0.dot(v1), dot02 = v0.dot(v2);
    const double dot11 = v1.dot(v1), dot12 = v1.dot(v2);
    const double denom = dot00 * dot11 - dot01 * dot01;
    if (std::fabs(denom) <= tolerance * tolerance) return false;
    const double u = (dot11 * dot02 - dot01 * dot12) / denom;
    const double v = (dot00 * dot12 - dot01 * dot02) / denom;
    const double margin = 8.0 * tolerance;
    return u >= -margin && v >= -margin && u + v <= 1.0 + margin;
}

std::optional<SeamHit> triangle_intersection_segment(const Triangle& first, const Triangle& second,
                                                     double tolerance) {
    Vector3d normal_first = (first[1] - first[0]).cross(first[2] - first[0]);
    Vector3d normal_second = (second[1] - second[0]).cross(second[2] - second[0]);
    const double len_first = normal_first.norm();
    const double len_second = normal_second.norm();
    if (len_first <= tolerance || len_second <= tolerance) return std::nullopt;
    normal_first /= len_first;
    normal_second /= len_second;
    if (normal_first.cross(normal_second).norm() <= 1e-08) return std::nullopt;

    std::vector<Vector3d> points;
    auto add_edges = [&](const Triangle& triangle, const Triangle& plane_triangle, const Vector3d& plane_normal) {
        const Vector3d& p0 = plane_triangle[0];
        for (int e = 0; e < 3; ++e) {
            const Vector3d& start = triangle[static_cast<size_t>(e)];
            const Vector3d& end = triangle[static_cast<size_t>((e + 1) % 3)];
            const double d0 = (start - p0).dot(plane_normal);
            const double d1 = (end - p0).dot(plane_normal);
            if (d0 > tolerance && d1 > tolerance) continue;
            if (d0 < -tolerance && d1 < -tolerance) continue;
            const double denominator = d0 - d1;
            if (std::fabs(denominator) <= tolerance) continue;
            const double ratio = d0 / denominator;
            if (ratio < -tolerance || ratio > 1.0 + tolerance) continue;
            const Vector3d point = start + std::clamp(ratio, 0.0, 1.0) * (end - start);
            if (!point_in_triangle(point, plane_triangle, tolerance)) continue;
            bool near = std::any_of(points.begin(), points.end(),
                                    [&](const Vector3d& q) { return (q - point).norm() <= 8.0 * tolerance; });
            if (!near) points.push_back(point);
        }
    };
    add_edges(first, second, normal_second);
    add_edges(second, first, normal_first);
    if (points.size() < 2) return std::nullopt;

    size_t best_i = 0, best_j = 1;
    double best = -1.0;
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size(); ++j) {
            const double dist = (points[i] - points[j]).norm();
            if (dist > best) {
                best = dist;
                best_i = i;
                best_j = j;
            }
        }
    }
    if (best <= 4.0 * tolerance) return std::nullopt;
    return SeamHit{{points[best_i], points[best_j]}, normal_second};
}

std::vector<Segment> mesh_intersection_segments(const Mesh& first, const Mesh& second, double scale,
                                                const std::optional<Vector3d>& outward_center) {
    const std::vector<Triangle> first_mesh = part_triangles(first);
    const std::vector<Triangle> second_mesh = part_triangles(second);
    if (first_mesh.empty() || second_mesh.empty()) return {};
    scale = std::max(scale, 1.0);
    const double tolerance = scale * 1e-08;
    const double line_offset = scale * 2e-05;
    const double quantum = std::max(scale * 2e-06, 1e-08);

    // Boxes of the second part's triangles, made once: each triangle of the
    // first part is tested against all of them before any exact test.
    const Eigen::Index m = static_cast<Eigen::Index>(second_mesh.size());
    Eigen::Matrix<double, 3, Eigen::Dynamic> second_min(3, m), second_max(3, m);
    for (Eigen::Index j = 0; j < m; ++j) {
        const Triangle& t = second_mesh[static_cast<size_t>(j)];
        second_min.col(j) = t[0].cwiseMin(t[1]).cwiseMin(t[2]);
        second_max.col(j) = t[0].cwiseMax(t[1]).cwiseMax(t[2]);
    }
    // The box around all of them: a triangle of the first part outside it
    // meets none of their boxes (most of a wing lies clear of the fuselage).
    // A coordinate that is no number is passed over, as the boxes' own tests
    // pass it over.
    Vector3d all_min = Vector3d::Constant(std::numeric_limits<double>::infinity());
    Vector3d all_max = -all_min;
    for (Eigen::Index j = 0; j < m; ++j) {
        for (int a = 0; a < 3; ++a) {
            if (second_min(a, j) < all_min(a)) all_min(a) = second_min(a, j);
            if (second_max(a, j) > all_max(a)) all_max(a) = second_max(a, j);
        }
    }
    const Vector3d center =
        outward_center ? *outward_center : Vector3d(second.vertices.colwise().mean().transpose());

    std::vector<Segment> found;
    std::set<SeamKey> seen;
    Eigen::Array<bool, 1, Eigen::Dynamic> candidate(m);
    for (const Triangle& triangle : first_mesh) {
        const Vector3d lower = triangle[0].cwiseMin(triangle[1]).cwiseMin(triangle[2]).array() - tolerance;
        const Vector3d upper = triangle[0].cwiseMax(triangle[1]).cwiseMax(triangle[2]).array() + tolerance;
        if ((all_max.array() < lower.array()).any() || (all_min.array() > upper.array()).any()) continue;
        for (Eigen::Index j = 0; j < m; ++j) {
            candidate(j) = (second_max.col(j).array() >= lower.array()).all() &&
                           (second_min.col(j).array() <= upper.array()).all();
        }
        for (Eigen::Index j = 0; j < m; ++j) {
            if (!candidate(j)) continue;
            auto hit = triangle_intersection_segment(triangle, second_mesh[static_cast<size_t>(j)], tolerance);
            if (!hit) continue;
            const Vector3d midpoint = 0.5 * (hit->segment[0] + hit->segment[1]);
            Vector3d normal = hit->normal;
            if (normal.dot(midpoint - center) < 0.0) normal = -normal;
            const Segment moved{hit->segment[0] + normal * line_offset, hit->segment[1] + normal * line_offset};
            SeamKey key{key_point(moved[0], quantum), key_point(moved[1], quantum)};
            if (key.second < key.first) std::swap(key.first, key.second);
            if (!seen.insert(key).second) continue;
            found.push_back(moved);
        }
    }
    return found;
}

std::vector<Segment> wing_fuselage_intersection(const AircraftSpec& spec, const Mesh& wing, const Mesh& fuselage) {
    const Vector3d center = fuselage.vertices.colwise().mean().transpose();
    const double scale = std::max({spec.span_m, spec.fuselage_len_m, 1.0});
    return mesh_intersection_segments(wing, fuselage, scale, center);
}

std::vector<SeamLine> aircraft_solid_seam_lines(const AircraftSpec& spec, const PartMeshMap* parts) {
    if (spec.is_hang_glider()) return {};
    // The stored tables are read once for the parts built here and the break rings.
    const AirframeTables tables(spec);
    Mesh built_right, built_left, built_fuselage;
    const Mesh* right = nullptr;
    const Mesh* left = nullptr;
    const Mesh* fuselage = nullptr;
    auto find = [&](const char* name) -> const Mesh* {
        auto it = parts->find(name);
        return it == parts->end() ? nullptr : &it->second;
    };
    if (parts == nullptr) {
        built_right = build_wing(spec, tables, 1.0);
        built_left = build_wing(spec, tables, -1.0);
        built_fuselage = build_fuselage(spec, tables);
        right = &built_right;
        left = &built_left;
        fuselage = &built_fuselage;
    } else {
        right = find("wing_right");
        left = find("wing_left");
        fuselage = find("fuselage");
    }

    std::vector<SeamLine> lines;
    for (const Mesh* wing : {right, left}) {
        if (wing == nullptr || fuselage == nullptr) continue;
        for (const Segment& segment : wing_fuselage_intersection(spec, *wing, *fuselage))
            lines.push_back({"wing_fuselage", segment_points(segment)});
    }
    const double scale = std::max({spec.span_m, spec.fuselage_len_m, 1.0});
    if (parts != nullptr) {
        for (const SeamPair& pair : kSeamPairs) {
            const Mesh* a = find(pair.first);
            const Mesh* b = find(pair.second);
            if (a == nullptr || b == nullptr) continue;
            for (const Segment& segment : mesh_intersection_segments(*a, *b, scale))
                lines.push_back({pair.kind, segment_points(segment)});
        }
    }
    const double outer = spec.dihedral_outer_deg;
    const double break_s = spec.dihedral_break;
    if (break_s > 0.0 && break_s < 1.0 && std::fabs(outer - spec.dihedral_deg) > 1e-06) {
        for (double side : {1.0, -1.0}) {
            const double chord = std::max(tables.chord_at(break_s), 0.02);
            lines.push_back({"dihedral_break",
                             wing_section_ring(spec, tables, break_s, side, 24, std::max(chord * 0.0015, 0.0002))});
        }
    }
    return lines;
}

}  // namespace halvane::aircraft
