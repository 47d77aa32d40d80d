#include "geometry3d/part_geometry.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace halvane {

Eigen::Vector3d compute_face_normal(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c) {
    const Eigen::Vector3d n = (b - a).cross(c - a);
    const double length = n.norm();
    if (length < 1e-10) return Eigen::Vector3d(0.0, 0.0, 1.0);
    return n / length;
}

MeshVertices compute_vertex_normals(const MeshVertices& verts, const std::vector<Quad>& quads,
                                    const std::vector<Tri>& tris) {
    const Eigen::Index n = verts.rows();
    MeshVertices sums = MeshVertices::Zero(n, 3);
    Eigen::VectorXd counts = Eigen::VectorXd::Zero(n);
    std::vector<bool> in_degenerate(static_cast<size_t>(n), false);
    auto corner = [&](int i) -> Eigen::Vector3d { return verts.row(i).transpose(); };
    // Quads then triangles; a face's normal is that of its first three
    // corners. A face whose first three corners coincide or lie on one line
    // has no direction of its own and adds nothing: its stand-in (0, 0, 1)
    // would pull its corners' normals towards +Z, as the zero-width strip
    // that closes a blade's section loop at the leading edge did (on the
    // blade turned by 180° the leading edge's normals stood 109° off the
    // outward direction). The test is relative to the edges, so the faces
    // of a small part keep their own normals. A vertex of such faces only
    // takes (0, 0, 1).
    auto add_faces = [&](const auto& faces) {
        for (const auto& face : faces) {
            const Eigen::Vector3d a = corner(face[0]);
            const Eigen::Vector3d ab = corner(face[1]) - a;
            const Eigen::Vector3d ac = corner(face[2]) - a;
            const Eigen::Vector3d cross = ab.cross(ac);
            const double length = cross.norm();
            if (!(length > 1e-12 * ab.norm() * ac.norm())) {
                for (int i : face) in_degenerate[static_cast<size_t>(i)] = true;
                continue;
            }
            const Eigen::Vector3d normal = cross / length;
            for (int i : face) {
                sums.row(i) += normal.transpose();
                counts[i] += 1.0;
            }
        }
    };
    add_faces(quads);
    add_faces(tris);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (counts[i] == 0.0 && in_degenerate[static_cast<size_t>(i)]) {
            sums.row(i) << 0.0, 0.0, 1.0;
            continue;
        }
        const double count = counts[i] == 0.0 ? 1.0 : counts[i];
        Eigen::RowVector3d mean = sums.row(i) / count;
        double length = mean.norm();
        if (length < 1e-8) length = 1.0;
        sums.row(i) = mean / length;
    }
    return sums;
}

PreparedGeometry prepare_part_geometry(const PartMeshMap& parts) {
    PreparedGeometry out;
    Eigen::Vector3d mins = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d maxs = -mins;
    bool any = false;
    for (const auto& [name, part] : parts) {
        PartBounds bounds;
        if (part.vertices.rows() > 0) {
            bounds.min = part.vertices.colwise().minCoeff().transpose();
            bounds.max = part.vertices.colwise().maxCoeff().transpose();
            mins = mins.cwiseMin(bounds.min);
            maxs = maxs.cwiseMax(bounds.max);
            any = true;
        }
        out.normals.insert_or_assign(name, compute_vertex_normals(part.vertices, part.quads, part.tris));
        out.part_bounds.insert_or_assign(name, bounds);
    }
    if (any) {
        out.center = (mins + maxs) / 2.0;
        out.model_radius = std::max((maxs - mins).norm() / 2.0, 0.001);
    }
    return out;
}

namespace {

using Point2 = Eigen::Vector2d;

// Twice the signed area of the triangle a b c: positive counter-clockwise.
double turn(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// A ring's points in its own plane, seen from the side its Newell normal
// points to: the ring runs counter-clockwise there. Nothing for a ring
// without area.
struct PlaneRing {
    Eigen::Vector3d origin, u, v;
    std::vector<Point2> points;
    double twice_area = 0.0;
};

std::optional<PlaneRing> plane_ring(const Mesh& mesh, int start, int n) {
    PlaneRing ring;
    ring.origin = mesh.vertices.middleRows(start, n).colwise().mean().transpose();
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
    double perimeter = 0.0;
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d p = mesh.vertices.row(start + i).transpose() - ring.origin;
        const Eigen::Vector3d q = mesh.vertices.row(start + (i + 1) % n).transpose() - ring.origin;
        normal += p.cross(q);
        perimeter += (q - p).norm();
    }
    ring.twice_area = normal.norm();
    if (!(ring.twice_area > 1e-12 * perimeter * perimeter) || !std::isfinite(ring.twice_area)) return std::nullopt;
    const Eigen::Vector3d axis = normal / ring.twice_area;
    ring.u = axis.unitOrthogonal();
    ring.v = axis.cross(ring.u);
    ring.points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d p = mesh.vertices.row(start + i).transpose() - ring.origin;
        ring.points.emplace_back(p.dot(ring.u), p.dot(ring.v));
    }
    return ring;
}

// Whether every triangle of the fan from c over the ring runs the ring's way
// round; an edge of no length spans no triangle to turn over.
bool fan_covers(const PlaneRing& ring, const Point2& c) {
    const std::vector<Point2>& p = ring.points;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2& a = p[i];
        const Point2& b = p[(i + 1) % n];
        if (a == b) continue;
        if (!(turn(a, b, c) > 1e-12 * ring.twice_area)) return false;
    }
    return true;
}

// The centroid of the ring's kernel, the points that see all of it (the
// ring's bounds cut by the inner side of each edge), where it has an area.
std::optional<Point2> kernel_centroid(const PlaneRing& ring) {
    const std::vector<Point2>& p = ring.points;
    const size_t n = p.size();
    Point2 lo = p.front(), hi = p.front();
    for (const Point2& q : p) lo = lo.cwiseMin(q), hi = hi.cwiseMax(q);
    std::vector<Point2> kernel{lo, {hi.x(), lo.y()}, hi, {lo.x(), hi.y()}};
    for (size_t i = 0; i < n && kernel.size() >= 3; ++i) {
        const Point2& a = p[i];
        const Point2& b = p[(i + 1) % n];
        if (a == b) continue;
        std::vector<Point2> cut;
        for (size_t k = 0; k < kernel.size(); ++k) {
            const Point2& s = kernel[k];
            const Point2& e = kernel[(k + 1) % kernel.size()];
            const double ds = turn(a, b, s), de = turn(a, b, e);
            if (ds >= 0.0) cut.push_back(s);
            if ((ds >= 0.0) != (de >= 0.0)) cut.push_back(s + (e - s) * (ds / (ds - de)));
        }
        kernel = std::move(cut);
    }
    if (kernel.size() < 3) return std::nullopt;
    double twice = 0.0;
    Point2 sum = Point2::Zero();
    for (size_t k = 0; k < kernel.size(); ++k) {
        const Point2& a = kernel[k];
        const Point2& b = kernel[(k + 1) % kernel.size()];
        const double w = a.x() * b.y() - b.x() * a.y();
        twice += w;
        sum += w * (a + b);
    }
    if (!(twice > 1e-9 * ring.twice_area)) return std::nullopt;
    return Point2(sum / (3.0 * twice));
}

// The ring (a simple polygon) cut into n - 2 triangles by clipping ears, each
// time the ear whose smallest angle is the widest, so that the cap has no
// needless slivers. An ear is a corner turning the ring's way whose
// triangle holds no other point of what is left of the ring, on its edges
// included (a point on a corner excepted). Written here: Eigen and Boost,
// the libraries the model code links, triangulate no polygon.
std::vector<std::array<int, 3>> ear_triangles(const PlaneRing& ring) {
    const std::vector<Point2>& p = ring.points;
    const int n = static_cast<int>(p.size());
    std::vector<int> prev(static_cast<size_t>(n)), next(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        prev[static_cast<size_t>(i)] = (i + n - 1) % n;
        next[static_cast<size_t>(i)] = (i + 1) % n;
    }
    auto holds = [&](int a, int b, int c, int q) {
        const Point2& x = p[static_cast<size_t>(q)];
        if (x == p[static_cast<size_t>(a)] || x == p[static_cast<size_t>(b)] || x == p[static_cast<size_t>(c)]) {
            return false;
        }
        return turn(p[static_cast<size_t>(a)], p[static_cast<size_t>(b)], x) >= 0.0 &&
               turn(p[static_cast<size_t>(b)], p[static_cast<size_t>(c)], x) >= 0.0 &&
               turn(p[static_cast<size_t>(c)], p[static_cast<size_t>(a)], x) >= 0.0;
    };
    // The cosine of the triangle's smallest angle: the larger, the sharper.
    auto sharpest = [&](int a, int b, int c) {
        const std::array<Point2, 3> t{p[static_cast<size_t>(a)], p[static_cast<size_t>(b)], p[static_cast<size_t>(c)]};
        double worst = -1.0;
        for (int k = 0; k < 3; ++k) {
            const Point2 e1 = t[static_cast<size_t>((k + 1) % 3)] - t[static_cast<size_t>(k)];
            const Point2 e2 = t[static_cast<size_t>((k + 2) % 3)] - t[static_cast<size_t>(k)];
            worst = std::max(worst, e1.dot(e2) / std::max(e1.norm() * e2.norm(), 1e-300));
        }
        return worst;
    };
    std::vector<std::array<int, 3>> out;
    out.reserve(static_cast<size_t>(n - 2));
    int first = 0;
    for (int left = n; left > 3; --left) {
        int best = -1, steepest = first;
        double best_cos = 2.0, best_turn = -std::numeric_limits<double>::infinity();
        int v = first;
        for (int k = 0; k < left; ++k, v = next[static_cast<size_t>(v)]) {
            const int a = prev[static_cast<size_t>(v)], c = next[static_cast<size_t>(v)];
            const double t = turn(p[static_cast<size_t>(a)], p[static_cast<size_t>(v)], p[static_cast<size_t>(c)]);
            if (t > best_turn) best_turn = t, steepest = v;
            if (!(t > 0.0)) continue;
            bool ear = true;
            for (int q = next[static_cast<size_t>(c)]; q != a && ear; q = next[static_cast<size_t>(q)]) {
                ear = !holds(a, v, c, q);
            }
            if (!ear) continue;
            const double cos = sharpest(a, v, c);
            if (cos < best_cos) best_cos = cos, best = v;
        }
        // No ear only where rounding hides one: the corner that turns most.
        if (best < 0) best = steepest;
        const int a = prev[static_cast<size_t>(best)], c = next[static_cast<size_t>(best)];
        out.push_back({a, best, c});
        next[static_cast<size_t>(a)] = c;
        prev[static_cast<size_t>(c)] = a;
        first = c;
    }
    out.push_back({prev[static_cast<size_t>(first)], first, next[static_cast<size_t>(first)]});
    return out;
}

// The mirror pairings of a ring that is its own image across a line of its
// plane: each shift s pairs point i with point (s - i) mod n, its mirror
// image within a millionth of a millimetre in a metre (the ring's points
// come through the same arithmetic on either side), together with the unit
// normal of the line in the plane.
struct MirrorPairing {
    int shift = 0;
    Point2 normal;
};

std::vector<MirrorPairing> mirror_pairings(const PlaneRing& ring) {
    const std::vector<Point2>& p = ring.points;
    const int n = static_cast<int>(p.size());
    Point2 lo = p.front(), hi = p.front(), mean = Point2::Zero();
    for (const Point2& q : p) lo = lo.cwiseMin(q), hi = hi.cwiseMax(q), mean += q;
    mean /= n;
    const double tolerance = 1e-9 * (hi - lo).norm();
    std::vector<MirrorPairing> out;
    for (int s = 0; s < n; ++s) {
        auto mirror = [&](int i) { return static_cast<size_t>(((s - i) % n + n) % n); };
        size_t widest = 0;
        double apart = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = (p[static_cast<size_t>(i)] - p[mirror(i)]).norm();
            if (d > apart) apart = d, widest = static_cast<size_t>(i);
        }
        if (!(apart > tolerance)) continue;
        // The line runs through the mean, the image of itself.
        const Point2 normal = (p[widest] - p[mirror(static_cast<int>(widest))]) / apart;
        bool mirrored = true;
        for (int i = 0; i < n && mirrored; ++i) {
            const Point2& q = p[static_cast<size_t>(i)];
            const Point2 image = q - 2.0 * (q - mean).dot(normal) * normal;
            mirrored = (image - p[mirror(i)]).norm() <= tolerance;
        }
        if (mirrored) out.push_back({s, normal});
    }
    return out;
}

// A cover of a mirror-symmetric ring by n triangles that is its own mirror
// image, corners as ring positions, -1 for the centre, each turning the
// ring's way: the half of the ring on one side of the line (a simple
// polygon, the line meeting a simply connected mirror-symmetric region in one
// chord) cut into ears and mirrored. Where the line passes through two ring
// points the triangle on that chord is split at its middle, the centre, on
// either side; where it crosses two edges the centre is the middle of the
// chord between them, a corner of each half, and each crossed edge makes a
// triangle with it. A ring of an odd count has one point on the line and,
// opposite it, one edge across it: the centre halfway along the chord
// between that point and the edge's middle is a corner of each half, and
// the crossed edge makes a triangle with it, its own mirror image. Nothing
// where a triangle would not turn the ring's way (a half that is no simple
// polygon as the points lie).
std::optional<std::vector<std::array<int, 3>>> mirrored_cover(const PlaneRing& ring, int shift, Point2& centre) {
    const std::vector<Point2>& p = ring.points;
    const int n = static_cast<int>(p.size());
    auto at = [&](int i) -> const Point2& { return p[static_cast<size_t>(((i % n) + n) % n)]; };
    auto mirror = [&](int i) { return i < 0 ? i : ((shift - i) % n + n) % n; };
    const bool odd = n % 2 != 0;  // one crossing on a point, one on an edge
    const bool on_points = !odd && shift % 2 == 0;
    // The half from one crossing to the other, the way the ring runs.
    std::vector<int> half;
    if (odd) {
        const int f = (shift % 2 == 0 ? shift / 2 : (shift + n) / 2) % n;  // the point on the line
        const int k = f + (n - 1) / 2;                                      // edge k -> k + 1 crosses it
        centre = 0.5 * at(f) + 0.25 * (at(k) + at(k + 1));
        for (int i = f; i <= k; ++i) half.push_back(i % n);
        half.push_back(-1);
    } else if (on_points) {
        const int f0 = shift / 2, f1 = shift / 2 + n / 2;
        for (int i = f0; i <= f1; ++i) half.push_back(i % n);
        centre = 0.5 * (at(f0) + at(f1));
    } else {
        const int k = (shift - 1) / 2;  // edge k -> k + 1 crosses the line
        const int j = k + n / 2;        // and edge j -> j + 1
        centre = 0.25 * (at(k) + at(k + 1) + at(j) + at(j + 1));
        half.push_back(-1);
        for (int i = k + 1; i <= j; ++i) half.push_back(i % n);
    }
    PlaneRing part;
    for (const int i : half) part.points.push_back(i < 0 ? centre : at(i));
    std::vector<std::array<int, 3>> cover;
    for (const auto& t : ear_triangles(part)) {
        cover.push_back({half[static_cast<size_t>(t[0])], half[static_cast<size_t>(t[1])],
                         half[static_cast<size_t>(t[2])]});
    }
    if (on_points) {
        // The triangle on the chord f1 -> f0, split at the centre.
        const int f0 = half.front(), f1 = half.back();
        const size_t ears = cover.size();
        for (size_t t = 0; t < ears && cover.size() == ears; ++t) {
            for (size_t e = 0; e < 3; ++e) {
                if (cover[t][e] != f1 || cover[t][(e + 1) % 3] != f0) continue;
                const int x = cover[t][(e + 2) % 3];
                cover[t] = {f1, -1, x};
                cover.push_back({-1, f0, x});
                break;
            }
        }
        if (cover.size() != static_cast<size_t>(n / 2)) return std::nullopt;
    } else if (odd) {
        const int k = half[half.size() - 2];
        cover.push_back({k, (k + 1) % n, -1});
    } else {
        const int k = half[1] - 1, j = half.back();
        cover.push_back({(k + n) % n, (k + 1) % n, -1});
        cover.push_back({j, (j + 1) % n, -1});
    }
    // The image of (a, b, c) is (b', a', c'): turning the ring's way, with
    // the image of the last corner last, the corner a panel of a triangle
    // repeats, so that mirror panels are collocated at mirror points.
    const size_t one_side = cover.size() - (on_points ? 0 : odd ? 1 : 2);
    for (size_t t = 0; t < one_side; ++t) {
        const std::array<int, 3> a = cover[t];
        cover.push_back({mirror(a[1]), mirror(a[0]), mirror(a[2])});
    }
    if (cover.size() != static_cast<size_t>(n)) return std::nullopt;
    auto corner = [&](int i) -> Point2 { return i < 0 ? centre : at(i); };
    // Every triangle turning the ring's way on a cover of its edges closes
    // the ring once: none can fold back over another.
    for (const auto& t : cover) {
        if (!(turn(corner(t[0]), corner(t[1]), corner(t[2])) > 1e-12 * ring.twice_area)) return std::nullopt;
    }
    return cover;
}

}  // namespace

void cap_body_end(Mesh& mesh, int start, int n, int centre, bool flip) {
    auto add = [&](int a, int b, int c) { mesh.tris.push_back(flip ? Tri{b, a, c} : Tri{a, b, c}); };
    auto fan = [&] {
        for (int i = 0; i < n; ++i) add(start + i, start + (i + 1) % n, centre);
    };
    if (n < 3) return fan();
    const std::optional<PlaneRing> ring = plane_ring(mesh, start, n);
    if (!ring) return fan();
    auto in_plane = [&](const Eigen::Vector3d& x) {
        const Eigen::Vector3d d = x - ring->origin;
        return Point2(d.dot(ring->u), d.dot(ring->v));
    };
    auto place = [&](const Point2& c) {
        mesh.vertices.row(centre) = (ring->origin + c.x() * ring->u + c.y() * ring->v).transpose();
    };
    if (fan_covers(*ring, in_plane(mesh.vertices.row(centre).transpose()))) return fan();
    if (const std::optional<Point2> kernel = kernel_centroid(*ring); kernel && fan_covers(*ring, *kernel)) {
        place(*kernel);
        return fan();
    }
    // A ring that is its own mirror image (a U or a keel across the body's
    // plane of symmetry) is covered by a mirror image of itself too, that
    // line preferred whose plane lies across the first axis (X, the span):
    // ears clipped one at a time from one side leave the two sides unlike,
    // and a symmetric airframe with a side force and yawing moment.
    std::vector<MirrorPairing> pairings = mirror_pairings(*ring);
    auto across_x = [&](const MirrorPairing& m) {
        return std::fabs((m.normal.x() * ring->u + m.normal.y() * ring->v).x());
    };
    std::stable_sort(pairings.begin(), pairings.end(),
                     [&](const MirrorPairing& a, const MirrorPairing& b) { return across_x(a) > across_x(b); });
    for (const MirrorPairing& m : pairings) {
        Point2 middle;
        if (const auto cover = mirrored_cover(*ring, m.shift, middle)) {
            place(middle);
            for (const auto& t : *cover) {
                auto vertex = [&](int i) { return i < 0 ? centre : start + i; };
                add(vertex(t[0]), vertex(t[1]), vertex(t[2]));
            }
            return;
        }
    }
    std::vector<std::array<int, 3>> ears = ear_triangles(*ring);
    auto area = [&](const std::array<int, 3>& t) {
        return turn(ring->points[static_cast<size_t>(t[0])], ring->points[static_cast<size_t>(t[1])],
                    ring->points[static_cast<size_t>(t[2])]);
    };
    const auto largest = std::max_element(ears.begin(), ears.end(),
                                          [&](const auto& x, const auto& y) { return area(x) < area(y); });
    const std::array<int, 3> split = *largest;
    ears.erase(largest);
    place((ring->points[static_cast<size_t>(split[0])] + ring->points[static_cast<size_t>(split[1])] +
           ring->points[static_cast<size_t>(split[2])]) /
          3.0);
    for (const auto& t : ears) add(start + t[0], start + t[1], start + t[2]);
    for (size_t k = 0; k < 3; ++k) add(start + split[k], start + split[(k + 1) % 3], centre);
}

void cap_end_section(Mesh& mesh, int start, int n, int centre, bool flip) {
    auto add = [&](int a, int b, int c) { mesh.tris.push_back(flip ? Tri{b, a, c} : Tri{a, b, c}); };
    const int half = n / 2;
    if (n % 2 != 0 || half < 2) {
        // No chord stations to pair: the ring as any plane outline, a fan
        // from its mean where that sees it whole, else cap_body_end's cover.
        mesh.vertices.row(centre) = mesh.vertices.middleRows(start, n).colwise().mean();
        cap_body_end(mesh, start, n, centre, flip);
        return;
    }
    const int middle = (half - 1) / 2;
    for (int k = 0; k + 1 < half; ++k) {
        // Upper points k, k + 1 and the lower points on their stations.
        const int u0 = start + k, u1 = start + k + 1;
        const int l0 = start + n - 1 - k, l1 = start + n - 2 - k;
        if (k == middle) {
            mesh.vertices.row(centre) =
                (mesh.vertices.row(u0) + mesh.vertices.row(u1) + mesh.vertices.row(l1) + mesh.vertices.row(l0)) / 4.0;
            add(u0, u1, centre);
            add(u1, l1, centre);
            add(l1, l0, centre);
            add(l0, u0, centre);
        } else {
            add(u0, u1, l1);
            add(u0, l1, l0);
        }
    }
}

}  // namespace halvane
