#include "panel/panel_method.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <span>

#include "aircraft/aircraft_geometry.h"
#include "common/errors.h"
#include "common/field_range.h"
#include "common/number_text.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_shapes.h"

namespace halvane::panel_method {

using suscap::Vec3;

namespace {

const PartMesh& part_of(const PartMeshMap& parts, const std::string& name) {
    auto it = parts.find(name);
    if (it == parts.end()) throw InvalidValue("パネルモデルに必要な部品がありません: " + name);
    return it->second;
}

// max − min − 1 of the first quad's indices, or nothing without quads.
std::optional<long> ring_size_of(const PartMesh& part) {
    if (part.quads.empty()) return std::nullopt;
    const auto& q = part.quads.front();
    const auto [lo, hi] = std::minmax_element(q.begin(), q.end());
    return static_cast<long>(*hi) - static_cast<long>(*lo) - 1;
}

std::int64_t lookup_face(const FaceLookup& lookup, const std::string& part, long long index) {
    auto it = lookup.find(FaceKey{part, "quad", index});
    if (it == lookup.end()) {
        throw InvalidValue("後縁パネルがサーフェスにありません: (" + part + ", quad, " + std::to_string(index) + ")");
    }
    return it->second;
}

// Closes the blunt trailing edge of every ring of a lofted part: each point
// of a surface moves towards the other surface by its chord fraction times
// the trailing-edge offset of its own surface from the base midpoint, so the
// two trailing-edge points meet at that midpoint and the section keeps its
// slopes. The blunt base is not a panel, and left open it is a slot in the
// closed surface that the internal potential condition leaks through, worst
// at the trailing-edge panels that carry the Kutta condition.
void close_trailing_edge(Mesh& mesh, long ring) {
    const long half = ring / 2;
    const long rings = static_cast<long>(mesh.quads.size()) / ring + 1;
    for (long i = 0; i < rings; ++i) {
        const long base = i * ring;
        const Eigen::RowVector3d le = mesh.vertices.row(base);
        const Eigen::RowVector3d upper = mesh.vertices.row(base + half - 1);
        const Eigen::RowVector3d lower = mesh.vertices.row(base + half);
        const Eigen::RowVector3d mid = 0.5 * (upper + lower);
        const Eigen::RowVector3d chord = mid - le;
        const double c2 = chord.squaredNorm();
        if (!(c2 > 0.0)) continue;
        for (long k = 0; k < ring; ++k) {
            const Eigen::RowVector3d offset = (k < half ? upper : lower) - mid;
            const double fraction = std::clamp((mesh.vertices.row(base + k) - le).dot(chord) / c2, 0.0, 1.0);
            mesh.vertices.row(base + k) -= fraction * offset;
        }
        mesh.vertices.row(base + half - 1) = mid;
        mesh.vertices.row(base + half) = mid;
    }
}

using suscap::segment_triangle_hit;

// A triangle as segment_triangle_hit takes it: a corner and the two edges from it.
struct Triangle {
    Vec3 v0, e1, e2;
};

// Appends the two triangles of the quadrilateral with corners c, cut along
// its shorter diagonal (0 2, or 1 3 where that is shorter), and widens
// lo..hi to its corners. The mirror image of a panel is listed from another
// corner; cut always along 0 2, a twisted panel and its image were split
// along diagonals that are no images of each other, and the inside tests
// and trims against them were lopsided: a square boom's corners trimmed at
// the pod's twisted last panels 1.2 mm apart on the two sides, SUSCAP CY
// 8e-5 at no sideslip on the glider (6e-11 with the shorter diagonal).
void add_quad(const std::array<Vec3, 4>& c, std::vector<Triangle>& tris, Vec3& lo, Vec3& hi) {
    for (const Vec3& p : c) {
        lo = lo.cwiseMin(p);
        hi = hi.cwiseMax(p);
    }
    const size_t a = (c[2] - c[0]).squaredNorm() <= (c[3] - c[1]).squaredNorm() ? 0 : 1;
    const Vec3 &p = c[a], &q = c[a + 1], &r = c[a + 2], &s = c[(a + 3) % 4];
    tris.push_back({p, q - p, r - p});
    tris.push_back({p, r - p, s - p});
}

// The cells along each side of a box (sides of more than 0) for a grid of
// cells of about equal sides, about one per item and no more: a side
// shorter than a cell keeps one cell and the others share the count.
template <size_t D>
std::array<long, D> grid_counts(const std::array<double, D>& sides, size_t items) {
    std::array<bool, D> thin{};
    double side = 1.0;
    for (size_t pass = 0; pass < D; ++pass) {
        double volume = 1.0;
        int axes = 0;
        for (size_t d = 0; d < D; ++d) {
            if (thin[d]) continue;
            volume *= sides[d];
            ++axes;
        }
        side = std::pow(volume / static_cast<double>(std::max<size_t>(items, 1)), 1.0 / axes);
        bool more = false;
        for (size_t d = 0; d < D; ++d) {
            if (!thin[d] && sides[d] < side) thin[d] = more = true;
        }
        if (!more) break;
    }
    std::array<long, D> counts{};
    for (size_t d = 0; d < D; ++d) {
        counts[d] = thin[d] ? 1 : static_cast<long>(std::clamp(std::floor(sides[d] / side), 1.0, 4096.0));
    }
    return counts;
}

// The triangles of one wall binned on a uniform grid of cells over the box
// lo..hi round them, about one cell per triangle: each triangle is listed in
// every cell its box, widened by a hair, touches. A segment meets a
// triangle only where their boxes meet, so a short segment (a neighbour
// link) need only be tested against the triangles listed in the cells its
// own widened box touches; a long one that would touch more cells than
// there are triangles is tested against all of them. Which triangles are
// tested changes nothing but the time: testing every triangle for every
// link of a fine model took seconds per wall.
class TriangleGrid {
public:
    TriangleGrid(const std::vector<Triangle>& tris, const Vec3& lo, const Vec3& hi) : tris_(tris) {
        // A wall with a coordinate that is no number keeps no cells: every
        // segment is tested against all its triangles.
        if (tris.empty() || !lo.allFinite() || !hi.allFinite()) return;
        lo_ = lo;
        const Vec3 extent = (hi - lo).cwiseMax(0.0);
        const double largest = std::max(extent.maxCoeff(), 1e-12);
        pad_ = 1e-9 * (largest + lo.cwiseAbs().maxCoeff() + hi.cwiseAbs().maxCoeff());
        // Cells of about equal sides, no more of them than triangles (a flat
        // wall's thickness taken as a thousandth of its largest side).
        const Vec3 sides = extent.cwiseMax(1e-3 * largest);
        count_ = grid_counts<3>({sides[0], sides[1], sides[2]}, tris.size());
        for (int d = 0; d < 3; ++d) cell_[d] = sides[d] / static_cast<double>(count_[d]);
        const long cells = count_[0] * count_[1] * count_[2];
        std::vector<long> start(static_cast<size_t>(cells) + 1, 0);
        auto cells_of = [&](const Triangle& t, const auto& visit) {
            const Vec3 a = t.v0, b = t.v0 + t.e1, c = t.v0 + t.e2;
            for_cells(a.cwiseMin(b).cwiseMin(c), a.cwiseMax(b).cwiseMax(c), visit);
        };
        for (const Triangle& t : tris) cells_of(t, [&](long cell) { ++start[static_cast<size_t>(cell) + 1]; });
        for (long c = 0; c < cells; ++c) start[static_cast<size_t>(c) + 1] += start[static_cast<size_t>(c)];
        listed_.resize(static_cast<size_t>(start.back()));
        std::vector<long> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < tris.size(); ++i) {
            cells_of(tris[i], [&](long cell) { listed_[static_cast<size_t>(next[static_cast<size_t>(cell)]++)] = i; });
        }
        start_ = std::move(start);
    }

    // Whether the segment from a to b passes through one of the triangles
    // (segment_triangle_hit).
    bool hit(const Vec3& a, const Vec3& b) const {
        if (tris_.empty()) return false;
        const Vec3 d = b - a;
        auto through = [&](const Triangle& t) { return segment_triangle_hit(a, d, 1.0, t.v0, t.e1, t.e2).has_value(); };
        const Vec3 lo = a.cwiseMin(b), hi = a.cwiseMax(b);
        std::array<long, 3> first{}, last{};
        range(lo, hi, first, last);
        double touched = 1.0;
        for (int d3 = 0; d3 < 3; ++d3) touched *= static_cast<double>(last[d3] - first[d3] + 1);
        if (start_.empty() || touched > static_cast<double>(tris_.size())) {
            return std::any_of(tris_.begin(), tris_.end(), through);
        }
        bool found = false;
        for_cells(lo, hi, [&](long cell) {
            for (long k = start_[static_cast<size_t>(cell)]; !found && k < start_[static_cast<size_t>(cell) + 1]; ++k) {
                found = through(tris_[listed_[static_cast<size_t>(k)]]);
            }
        });
        return found;
    }

private:
    // The cells the box lo..hi, widened by the pad, touches, on each axis.
    void range(const Vec3& lo, const Vec3& hi, std::array<long, 3>& first, std::array<long, 3>& last) const {
        for (int d = 0; d < 3; ++d) {
            auto cell = [&](double x) {
                const double at = std::floor((x - lo_[d]) / cell_[d]);
                if (!(at > 0.0)) return 0L;
                return static_cast<long>(std::min(at, static_cast<double>(count_[d] - 1)));
            };
            first[d] = cell(lo[d] - pad_);
            last[d] = cell(hi[d] + pad_);
        }
    }
    template <class Visit>
    void for_cells(const Vec3& lo, const Vec3& hi, const Visit& visit) const {
        std::array<long, 3> first{}, last{};
        range(lo, hi, first, last);
        for (long i = first[0]; i <= last[0]; ++i) {
            for (long j = first[1]; j <= last[1]; ++j) {
                for (long k = first[2]; k <= last[2]; ++k) visit((i * count_[1] + j) * count_[2] + k);
            }
        }
    }

    const std::vector<Triangle>& tris_;
    Vec3 lo_ = Vec3::Zero();
    double pad_ = 0.0;
    std::array<long, 3> count_{1, 1, 1};
    std::array<double, 3> cell_{1.0, 1.0, 1.0};
    std::vector<long> start_;
    std::vector<size_t> listed_;
};

// The triangles of one solid binned by their shadows across a fixed ray
// direction: a uniform grid of cells, about one per triangle, on the plane
// normal to the ray over the box round the shadows, each triangle listed in
// every cell its shadow's box, widened by a hair, touches. The ray from a
// point along that direction can meet only triangles whose shadow holds the
// point's shadow: those are all listed, each once, in the one cell that
// holds it, so that the crossings counted over that cell are all the ray's
// crossings. Counting over every triangle, the inside tests of a fine
// model's corners took seconds per solid.
class RayBins {
public:
    RayBins(const std::vector<Triangle>& tris, const Vec3& ray) : tris_(tris) {
        across_[0] = ray.unitOrthogonal();
        across_[1] = ray.cross(across_[0]).normalized();
        if (tris.empty()) return;
        std::array<double, 2> lo{}, hi{};
        lo.fill(std::numeric_limits<double>::infinity());
        hi.fill(-std::numeric_limits<double>::infinity());
        double reach = 0.0;
        for (const Triangle& t : tris) {
            for (const Vec3& c : {t.v0, Vec3(t.v0 + t.e1), Vec3(t.v0 + t.e2)}) {
                reach = std::max(reach, c.cwiseAbs().maxCoeff());
                for (int d = 0; d < 2; ++d) {
                    lo[d] = std::min(lo[d], shadow(c, d));
                    hi[d] = std::max(hi[d], shadow(c, d));
                }
            }
        }
        // A solid with a coordinate that is no number keeps no cells: every
        // ray is tested against all its triangles.
        if (!std::isfinite(reach) || !std::isfinite(lo[0] + lo[1] + hi[0] + hi[1])) return;
        const double largest = std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-12});
        pad_ = 1e-9 * (largest + reach);
        lo_ = lo;
        std::array<double, 2> sides{};
        for (int d = 0; d < 2; ++d) sides[d] = std::max(hi[d] - lo[d], 1e-3 * largest);
        count_ = grid_counts<2>(sides, tris.size());
        for (int d = 0; d < 2; ++d) cell_[d] = sides[d] / static_cast<double>(count_[d]);
        std::vector<long> start(static_cast<size_t>(count_[0] * count_[1]) + 1, 0);
        auto cells_of = [&](const Triangle& t, const auto& visit) {
            std::array<long, 2> first{}, last{};
            for (int d = 0; d < 2; ++d) {
                const double a = shadow(t.v0, d), b = shadow(Vec3(t.v0 + t.e1), d), c = shadow(Vec3(t.v0 + t.e2), d);
                first[d] = cell(std::min({a, b, c}) - pad_, d);
                last[d] = cell(std::max({a, b, c}) + pad_, d);
            }
            for (long i = first[0]; i <= last[0]; ++i) {
                for (long j = first[1]; j <= last[1]; ++j) visit(i * count_[1] + j);
            }
        };
        for (const Triangle& t : tris) cells_of(t, [&](long c) { ++start[static_cast<size_t>(c) + 1]; });
        for (size_t c = 0; c + 1 < start.size(); ++c) start[c + 1] += start[c];
        listed_.resize(static_cast<size_t>(start.back()));
        std::vector<long> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < tris.size(); ++i) {
            cells_of(tris[i], [&](long c) { listed_[static_cast<size_t>(next[static_cast<size_t>(c)]++)] = i; });
        }
        start_ = std::move(start);
    }

    // Calls visit(triangle) for each triangle the ray from p may meet.
    template <class Visit>
    void for_near(const Vec3& p, const Visit& visit) const {
        if (start_.empty()) {
            for (const Triangle& t : tris_) visit(t);
            return;
        }
        const long c = cell(shadow(p, 0), 0) * count_[1] + cell(shadow(p, 1), 1);
        for (long k = start_[static_cast<size_t>(c)]; k < start_[static_cast<size_t>(c) + 1]; ++k) {
            visit(tris_[listed_[static_cast<size_t>(k)]]);
        }
    }

private:
    double shadow(const Vec3& p, int d) const { return p.dot(across_[static_cast<size_t>(d)]); }
    long cell(double x, int d) const {
        const double at = std::floor((x - lo_[static_cast<size_t>(d)]) / cell_[static_cast<size_t>(d)]);
        if (!(at > 0.0)) return 0;
        return static_cast<long>(std::min(at, static_cast<double>(count_[static_cast<size_t>(d)] - 1)));
    }

    const std::vector<Triangle>& tris_;
    std::array<Vec3, 2> across_;
    std::array<double, 2> lo_{0.0, 0.0};
    double pad_ = 0.0;
    std::array<long, 2> count_{1, 1};
    std::array<double, 2> cell_{1.0, 1.0};
    std::vector<long> start_;
    std::vector<size_t> listed_;
};

// The four corners of quadrilateral i.
std::array<Vec3, 4> corners_of(const Points& vertices, const suscap::Quads& quads, Index i) {
    return {suscap::row3(vertices, quads(i, 0)), suscap::row3(vertices, quads(i, 1)), suscap::row3(vertices, quads(i, 2)),
            suscap::row3(vertices, quads(i, 3))};
}

// Runs body(first, end) over blocks of 64 of [0, n) on the workers (a
// body that writes only its own entries gives the same result on any number
// of threads).
void for_blocks(long n, const std::function<void(Index, Index)>& body) { suscap::for_row_blocks(n, 64, 0, body); }

// Each body's crossings of the ray from `start` along the unit vector
// `along`: the distances at which it meets the body's faces, nearest first.
using Crossings = std::vector<std::vector<double>>;

Crossings crossings_along(const Vec3& start, const Vec3& along, const std::vector<const Mesh*>& bodies) {
    constexpr double ahead = std::numeric_limits<double>::infinity();
    Crossings crossings;
    for (const Mesh* body : bodies) {
        auto corner = [&](int i) { return Vec3(body->vertices.row(i).transpose()); };
        std::vector<double>& at = crossings.emplace_back();
        auto test = [&](const Vec3& v0, const Vec3& v1, const Vec3& v2) {
            if (const auto s = segment_triangle_hit(start, along, ahead, v0, v1 - v0, v2 - v0)) at.push_back(*s);
        };
        for (const Quad& q : body->quads) {
            test(corner(q[0]), corner(q[1]), corner(q[2]));
            test(corner(q[0]), corner(q[2]), corner(q[3]));
        }
        for (const Tri& t : body->tris) test(corner(t[0]), corner(t[1]), corner(t[2]));
        std::sort(at.begin(), at.end());
    }
    return crossings;
}

// Where the ray of `crossings` leaves the bodies together from its point at
// the distance `from` on: the end of the run of bodies that point is inside
// (a body it is in, an odd number of crossings at or beyond it, is left at
// the nearest of them; one the ray meets before leaving that carries the run
// on to where it leaves it in turn), as a distance along the ray; 0 for a
// point in no body.
double run_end(const Crossings& crossings, double from = 0.0) {
    // Where the ray leaves a body it is inside at distance d (d on or
    // past an odd crossing count from it), or nothing.
    auto leaves = [&](const std::vector<double>& at, double d) -> std::optional<double> {
        const auto behind = std::upper_bound(at.begin(), at.end(), d) - at.begin();
        if ((static_cast<long>(at.size()) - behind) % 2 == 0) return std::nullopt;
        return at[static_cast<size_t>(behind)];
    };
    double end = from;
    for (const auto& at : crossings) {
        const auto beyond = std::lower_bound(at.begin(), at.end(), from);
        if ((at.end() - beyond) % 2 == 1) end = std::max(end, *beyond);
    }
    // Bodies entered before the run ends carry it on.
    for (bool grew = end > from; grew;) {
        grew = false;
        for (const auto& at : crossings) {
            const auto first = std::lower_bound(at.begin(), at.end(), from);
            for (auto c = first; c != at.end() && *c < end; ++c) {
                if (const auto out = leaves(at, *c); out && *out > end) {
                    end = *out;
                    grew = true;
                }
            }
        }
    }
    return end > from ? end : 0.0;
}

// Where the line from `start` along the unit vector `along` leaves the
// bodies together (run_end from the start); 0 for a start in no body.
double run_exit(const Vec3& start, const Vec3& along, const std::vector<const Mesh*>& bodies) {
    return run_end(crossings_along(start, along, bodies));
}

// Ends a phase its caller stopped (CalculationCancelled: the caller reports
// the stop in its own words).
using CancelTest = std::function<bool()>;
void stop_if_asked(const CancelTest& cancel) {
    if (cancel && cancel()) throw CalculationCancelled();
}

// The ray's first crossing of a face beyond the distance `from`, or
// infinity: where it enters a body again after leaving them all at `from`.
double next_crossing(const Crossings& crossings, double from) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& at : crossings) {
        if (const auto c = std::upper_bound(at.begin(), at.end(), from + 1e-9); c != at.end())
            nearest = std::min(nearest, *c);
    }
    return nearest;
}

// The semispan ratios at which the upper and the lower surface of a lofted
// part (rings of `ring` points, the root first) leave the bodies its root
// lies in: along the span from each point of the root section, where the
// line leaves the bodies together (run_exit), the widest over the chord; 0
// for a surface whose root lies in no body.
// The run matters where the bodies overlap: the fin's root lies in the
// horizontal tail, whose upper skin is inside the boom when the tail's root
// lies across the boom's bottom; counting the boom alone, the fin's root
// lay in no body, and its first strip ran from inside the tail to above the
// boom, through the boom's interior (Cp −900 on the Tessaro glider).
std::array<double, 2> body_sides(const Mesh& surface, long ring, double half_span,
                                 const std::vector<const Mesh*>& bodies, const CancelTest& cancel) {
    std::array<double, 2> side{0.0, 0.0};
    if (surface.vertices.rows() < 2 * ring || !(half_span > 0.0)) return side;
    auto point = [&](long i) { return Vec3(surface.vertices.row(i).transpose()); };
    Vec3 root = Vec3::Zero(), next = Vec3::Zero();
    for (long k = 0; k < ring; ++k) {
        root += point(k) / static_cast<double>(ring);
        next += point(ring + k) / static_cast<double>(ring);
    }
    const Vec3 along = (next - root).normalized();
    // The loft's span coordinate runs along the modelling frame's X (Y for
    // the fin), whichever is the larger part of the spanwise direction.
    Vec3 axis = std::fabs(along.x()) >= std::fabs(along.y()) ? Vec3::UnitX() : Vec3::UnitY();
    if (axis.dot(along) < 0.0) axis = -axis;
    // Points 1 … half − 2 of the upper surface, their lower partners.
    for (long k = 1; k + 1 < ring - 1; ++k) {
        if (k == ring / 2 - 1 || k == ring / 2) continue;  // the trailing edge
        stop_if_asked(cancel);
        const double end = run_exit(point(k), along, bodies);
        double& s = side[k < ring / 2 ? 0 : 1];
        if (end > 0.0) s = std::max(s, end * along.dot(axis) / half_span);
    }
    return side;
}

// Brings the first kept span station of a lofted part (rings of `ring`
// points, the root first) down onto the skin of the bodies its root lies
// in, point by point: each point of the section moves down its own span
// line (from the root's point through it) to where that line leaves the
// bodies (run_exit), on the first ring along it that lies outside them.
// The stations go where the surface leaves the bodies at the highest point
// along the chord, and the strip below, its centre inside the body, is
// buried; wherever the body's skin is lower (a tapered boom under the fin,
// the round of a boom across the fin's thickness, a tail whose thickness
// varies along its chord under the fin) the first kept strip stood clear of
// it, an open slot between the body and the part: a 0.2 m fin on the
// default glider added −0.006 (loft 32/17) and −0.010 (64/34) to Cm at no
// sideslip, where it must add nothing (now −0.002, −0.0025).
void start_on_bodies(Mesh& mesh, long ring, const std::vector<const Mesh*>& bodies, const CancelTest& cancel) {
    const long rings = static_cast<long>(mesh.vertices.rows()) / ring;
    if (bodies.empty() || rings < 2) return;
    auto point = [&](long i) { return Vec3(mesh.vertices.row(i).transpose()); };
    for (long k = 0; k < ring; ++k) {
        stop_if_asked(cancel);
        const Vec3 root = point(k);
        for (long i = 1; i < rings; ++i) {
            const Vec3 to = point(i * ring + k);
            const double length = (to - root).norm();
            if (!(length > 0.0)) continue;
            const Vec3 along = (to - root) / length;
            const Crossings crossings = crossings_along(root, along, bodies);
            double end = run_end(crossings);
            if (!(end > 0.0)) break;  // the root's point lies in no body
            // A gap that a body closes again before this ring is no way out
            // of the bodies: the run goes on through that body. A fin about
            // as thick as the boom it stands on, over a tail whose skin lies
            // under the boom, leaves such a crevice beside the boom; a point
            // set down in it made the first strip rise through the boom, and
            // the boom's panel trimmed beside it took Cp −53 to −491 (4 to 16
            // strips of a 0.2 m fin at no sideslip).
            for (int pass = 0; pass < 16; ++pass) {
                const double entry = next_crossing(crossings, end);
                if (!(entry < length)) break;
                const double out = run_end(crossings, entry + 1e-6 * length);
                if (!(out > 0.0)) break;  // grazed, not entered
                end = out;
            }
            // A ring still inside there: the next is the first outside,
            // unless this one lies within a quarter of the strip's width
            // below the skin (where the stations were set from the other
            // points of the chord, the nose's): it goes up to the skin,
            // which leaves no sliver strip along the nose.
            const double next = i + 1 < rings ? (point((i + 1) * ring + k) - root).norm() : length;
            if (end > length + 0.25 * (next - length)) continue;
            // Just off the skin, so that the tests of which side of the body
            // a corner is on see it outside.
            const Vec3 skin = root + end * (1.0 + 1e-4) * along;
            // Rings lofted twice at the same station (a chord step) move
            // together.
            for (long j = i; j < rings && (point(j * ring + k) - to).norm() <= 1e-12 * length; ++j) {
                mesh.vertices.row(j * ring + k) = skin.transpose();
            }
            break;
        }
    }
}

// Trims the kept panels where solids cross: a corner of a kept panel that
// lies inside another solid moves along one of that panel's edges to where
// the edge enters the solid (the nearest such point to the corner), so that
// the panel ends on the other solid's surface instead of reaching into it.
// Without it a panel across another solid's skin (a coarse fuselage panel
// that a wing's upper surface grazes) sits half inside it, and the internal
// potential condition there spoils the pressures round it.
// The kept panels round such a corner that still hang together across their
// shared edges move it as one; where the solid parts them (the centre of a
// body's end cap that a fin and a tail pass through, the cap's panels over
// them buried) each group gets its own copy of the corner, on its own side
// of the solid. One corner for all would put it on one side, and the panels
// of the other side would then reach across the solid: lopsided, and with
// the other solid's panels passing through them.
void trim_crossings(MeshVertices& vertices, suscap::Quads& quads, const IndexArray& solid,
                    const std::vector<bool>& buried, const CancelTest& cancel) {
    BlockStop stop(cancel);
    const Index n = quads.rows();
    const std::set<std::int64_t> solids(solid.data(), solid.data() + solid.size());
    const Vec3 ray = Vec3(0.3129, 0.5701, 0.7601).normalized();
    constexpr double ahead = std::numeric_limits<double>::infinity();
    auto point = [&](std::int64_t v) { return Vec3(vertices.row(v).transpose()); };
    auto corners = [&](Index i) {
        return std::array<Vec3, 4>{point(quads(i, 0)), point(quads(i, 1)), point(quads(i, 2)), point(quads(i, 3))};
    };
    // A corner's new place and the panels that take it there.
    struct Move {
        std::int64_t vertex;
        Vec3 to;
        size_t group;
        std::vector<Index> panels;
    };
    std::vector<Move> moves;
    for (const std::int64_t b : solids) {
        std::vector<Triangle> tris;
        Vec3 lo = Vec3::Constant(ahead), hi = -lo;
        for (Index i = 0; i < n; ++i) {
            if (solid[i] == b) add_quad(corners(i), tris, lo, hi);
        }
        const RayBins bins(tris, ray);
        auto inside = [&](const Vec3& p) {
            if ((p.array() < lo.array()).any() || (p.array() > hi.array()).any()) return false;
            long crossings = 0;
            bins.for_near(p, [&](const Triangle& t) {
                const auto s = segment_triangle_hit(p, ray, ahead, t.v0, t.e1, t.e2);
                crossings += s && *s > 1e-09;
            });
            return crossings % 2 == 1;
        };
        // Whether each corner of a kept panel of another solid lies inside
        // this solid.
        std::vector<char> seen(static_cast<size_t>(vertices.rows()), 0);
        std::vector<std::int64_t> tested;
        for (Index i = 0; i < n; ++i) {
            if (buried[static_cast<size_t>(i)] || solid[i] == b) continue;
            for (int k = 0; k < 4; ++k) {
                char& s = seen[static_cast<size_t>(quads(i, k))];
                if (!s) tested.push_back(quads(i, k));
                s = 1;
            }
        }
        std::vector<char> in(seen.size(), 0);
        for_blocks(static_cast<long>(tested.size()), [&](long first, long end) {
            if (stop.skip()) return;
            for (long t = first; t < end; ++t) {
                const std::int64_t v = tested[static_cast<size_t>(t)];
                in[static_cast<size_t>(v)] = inside(point(v));
            }
        });
        stop.end_if_stopped();
        auto is_in = [&](std::int64_t v) { return in[static_cast<size_t>(v)] != 0; };
        // The edges from an outside corner o in to an inside corner c of a
        // panel, in the order met, and where each first crosses the solid;
        // the kept panels at each inside corner and the outside corners they
        // join it to.
        struct Edge {
            std::int64_t o, c;
            Index panel;
        };
        std::vector<Edge> edges;
        std::map<std::int64_t, std::vector<std::pair<Index, std::array<std::int64_t, 2>>>> round;
        for (Index i = 0; i < n; ++i) {
            if (buried[static_cast<size_t>(i)] || solid[i] == b) continue;
            for (int k = 0; k < 4; ++k) {
                const std::int64_t c = quads(i, k);
                if (!is_in(c)) continue;
                std::array<std::int64_t, 2> next{-1, -1};
                for (const int side : {1, 3}) {
                    std::int64_t o = quads(i, (k + side) % 4);
                    // A triangle's repeated corner: its neighbour is one further.
                    if (o == c) o = quads(i, (k + 2 * side) % 4);
                    next[side == 1 ? 0 : 1] = o;
                    if (o != c && !is_in(o)) edges.push_back({o, c, i});
                }
                auto& at = round[c];
                if (at.empty() || at.back().first != i) at.emplace_back(i, next);
            }
        }
        std::vector<double> entry(edges.size(), ahead);
        for_blocks(static_cast<long>(edges.size()), [&](long first, long end) {
            if (stop.skip()) return;
            for (long e = first; e < end; ++e) {
                const Edge& edge = edges[static_cast<size_t>(e)];
                const Vec3 from = point(edge.o), d = point(edge.c) - from;
                double& s_min = entry[static_cast<size_t>(e)];
                for (const Triangle& t : tris) {
                    if (const auto s = segment_triangle_hit(from, d, 1.0, t.v0, t.e1, t.e2)) s_min = std::min(s_min, *s);
                }
            }
        });
        stop.end_if_stopped();
        // The groups of panels round each inside corner: panels that share
        // an edge from it are in one group.
        std::map<std::pair<std::int64_t, Index>, size_t> group_of;
        std::map<std::int64_t, std::vector<std::vector<Index>>> groups;
        for (const auto& [c, at] : round) {
            std::vector<size_t> parent(at.size());
            for (size_t p = 0; p < at.size(); ++p) parent[p] = p;
            std::function<size_t(size_t)> find = [&](size_t p) { return parent[p] == p ? p : parent[p] = find(parent[p]); };
            for (size_t p = 0; p < at.size(); ++p) {
                for (size_t q = p + 1; q < at.size(); ++q) {
                    bool shared = false;
                    for (const std::int64_t u : at[p].second) {
                        for (const std::int64_t w : at[q].second) shared = shared || (u == w && u != c);
                    }
                    if (shared) parent[find(q)] = find(p);
                }
            }
            std::map<size_t, size_t> number;
            auto& list = groups[c];
            for (size_t p = 0; p < at.size(); ++p) {
                const size_t root = find(p);
                auto [it, fresh] = number.emplace(root, list.size());
                if (fresh) list.emplace_back();
                list[it->second].push_back(at[p].first);
                group_of[{c, at[p].first}] = it->second;
            }
        }
        // Each group's corner moves to the nearest of its edges' crossings.
        std::map<std::pair<std::int64_t, size_t>, Vec3> best;
        for (size_t e = 0; e < edges.size(); ++e) {
            if (entry[e] == ahead) continue;
            const Edge& edge = edges[e];
            const Vec3 from = point(edge.o);
            const Vec3 x = from + entry[e] * (point(edge.c) - from);
            const std::pair<std::int64_t, size_t> key{edge.c, group_of.at({edge.c, edge.panel})};
            auto it = best.find(key);
            if (it == best.end() || (x - point(edge.c)).norm() < (it->second - point(edge.c)).norm()) best[key] = x;
        }
        for (const auto& [key, x] : best) moves.push_back({key.first, x, key.second, groups.at(key.first)[key.second]});
    }
    // The first group of a corner moves the corner itself, every further
    // group a copy of it that its panels take instead.
    std::vector<std::pair<std::int64_t, Vec3>> places;
    std::vector<Vec3> copies;
    for (const Move& m : moves) {
        if (m.group == 0) {
            places.emplace_back(m.vertex, m.to);
            continue;
        }
        const auto copy = static_cast<std::int64_t>(vertices.rows() + static_cast<Index>(copies.size()));
        copies.push_back(m.to);
        for (const Index i : m.panels) {
            for (int k = 0; k < 4; ++k) {
                if (quads(i, k) == m.vertex) quads(i, k) = copy;
            }
        }
    }
    for (const auto& [v, x] : places) vertices.row(v) = x.transpose();
    const Index old_rows = vertices.rows();
    vertices.conservativeResize(old_rows + static_cast<Index>(copies.size()), Eigen::NoChange);
    for (size_t k = 0; k < copies.size(); ++k) vertices.row(old_rows + static_cast<Index>(k)) = copies[k].transpose();
}

// Lofts the tail boom of the map again for the panel solve, where the
// horizontal tail and the fin sit on it: twice the body's points round (more
// with a finer loft along the chord), and each of the builder's five
// segments that reaches the tails cut into pieces of about the tail's root
// chord times 3 / chord_points; the builder's rings elsewhere. The rings of
// the builder's boom are scaled copies of one another, so the rings between
// them, interpolated, lie on the same skin.
// The builder's boom has 22 panels round and segments of a fifth of its
// length (0.82 m on the Tessaro glider, 1.5 tail chords): the tail's root,
// lying across the boom's bottom skin, passed through the middle of such a
// panel with none of its corners inside, so that it was kept whole, its
// collocation point a millimetre from the tail's skin (Cp −62), or buried
// whole, a hole in the boom ahead of the tail; which of the two depended on
// where the tail's skin met the panel's centre, and Cm jumped between −0.26
// and −0.04 over 5 mm of tail height.
void reloft_boom(PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PanelLoft& loft) {
    auto it = parts.find("tail_boom");
    if (it == parts.end() || !(airframe.boom_start_ratio > 0.0)) return;
    // The foremost point of the tails and the fin.
    double front = std::numeric_limits<double>::infinity();
    for (const char* name : {"tail_right", "tail_left", "fin"}) {
        auto part = parts.find(name);
        if (part == parts.end() || part->second.vertices.rows() == 0) continue;
        front = std::min(front, part->second.vertices.col(2).minCoeff());
    }
    const double chord = airframe.tail_chord_m;
    if (!std::isfinite(front) || !(chord > 0.0)) return;
    // An even count round: a ring of an odd count is not its own mirror image
    // across the plane of symmetry (the circle from +X; at 34 points along the
    // chord, 47 round, the glider had CY 1.5e-5 and Cn -1.1e-5 at no sideslip).
    int round = std::max(2 * aircraft::FUSELAGE_SEG, static_cast<int>(std::ceil(11.0 * loft.chord_points / 8.0)));
    round += round % 2;
    const Mesh boom = aircraft::build_tail_boom(airframe, round);
    const Eigen::Index n = round;
    const Eigen::Index rings = (boom.vertices.rows() - 2) / n;
    if (rings < 2 || rings * n + 2 != boom.vertices.rows()) return;
    // Reaching the tails: within one boom radius ahead of their front.
    const double reach = front - std::max(airframe.boom_radius_m, 0.0);
    const double step = 3.0 * chord / static_cast<double>(loft.chord_points);
    std::vector<double> zs;
    std::vector<Eigen::MatrixX2d> outline;
    auto ring_of = [&](Eigen::Index k) { return Eigen::MatrixX2d(boom.vertices.block(k * n, 0, n, 2)); };
    for (Eigen::Index k = 0; k < rings; ++k) {
        const double z = boom.vertices(k * n, 2);
        if (k > 0) {
            const double z0 = zs.back();
            const long pieces = z > reach ? std::max(1L, static_cast<long>(std::ceil((z - z0) / step - 1e-9))) : 1L;
            const Eigen::MatrixX2d a = ring_of(k - 1), b = ring_of(k);
            for (long p = 1; p < pieces; ++p) {
                const double u = static_cast<double>(p) / static_cast<double>(pieces);
                zs.push_back(z0 + u * (z - z0));
                outline.push_back((1.0 - u) * a + u * b);
            }
        }
        zs.push_back(z);
        outline.push_back(ring_of(k));
    }
    Mesh mesh = aircraft::loft_rings(zs, outline);
    aircraft::orient_outward(mesh);
    static_cast<Mesh&>(it->second) = std::move(mesh);
}

// The height (modelling Y) at which the main wing's straight wake, shed
// along the body axis from the trailing edge of the lofted wing halves (rings
// of `ring` points, the root first; each trailing-edge node the middle of the
// ring's two trailing points, as the wake takes them), crosses the line
// X = `lateral`, where it still runs ahead of `aft_end` (modelling Z);
// nothing where no strip of the wing spans that line there.
std::optional<double> wing_wake_height(const PartMeshMap& parts, long ring, double lateral, double aft_end) {
    for (const char* name : {"wing_right", "wing_left"}) {
        const auto it = parts.find(name);
        if (it == parts.end() || ring < 8) continue;
        const MeshVertices& v = it->second.vertices;
        const long stations = static_cast<long>(v.rows()) / ring;
        auto node = [&](long i) {
            return Vec3(0.5 * (v.row(i * ring + ring / 2 - 1) + v.row(i * ring + ring / 2)).transpose());
        };
        for (long i = 0; i + 1 < stations; ++i) {
            const Vec3 a = node(i), b = node(i + 1);
            if ((a.x() - lateral) * (b.x() - lateral) > 0.0 || a.x() == b.x()) continue;
            const double t = (lateral - a.x()) / (b.x() - a.x());
            const Vec3 at = a + t * (b - a);
            if (at.z() < aft_end) return at.y();
        }
    }
    return std::nullopt;
}

}  // namespace

PanelLoft default_loft() { return PanelLoft{}; }

namespace {

// Where the segment from a to b first meets one of the triangles: its point,
// or nothing.
std::optional<Vec3> sheet_hit(const Vec3& a, const Vec3& b, const std::vector<Triangle>& sheet) {
    std::optional<double> first;
    for (const Triangle& t : sheet) {
        const auto s = segment_triangle_hit(a, b - a, 1.0, t.v0, t.e1, t.e2);
        if (s && (!first || *s < *first)) first = s;
    }
    if (!first) return std::nullopt;
    return a + *first * (b - a);
}

// The height (modelling Y) at which the sheet passes the trailing edge of a
// lofted part (each ring's trailing-edge node the middle of its two trailing
// points, as the wake takes them; the root first), or nothing.
std::optional<double> sheet_at_trailing_edge(const Mesh& part, const std::vector<Triangle>& sheet) {
    if (part.quads.empty()) return std::nullopt;
    const auto& q = part.quads.front();
    const long ring =
        static_cast<long>(*std::max_element(q.begin(), q.end()) - *std::min_element(q.begin(), q.end())) - 1;
    if (ring < 8 || part.quads.size() % static_cast<size_t>(ring) != 0) return std::nullopt;
    const long strips = static_cast<long>(part.quads.size()) / ring;
    const MeshVertices& v = part.vertices;
    auto node = [&](long i) {
        return Vec3(0.5 * (v.row(i * ring + ring / 2 - 1) + v.row(i * ring + ring / 2)).transpose());
    };
    for (long i = 0; i < strips; ++i) {
        if (const auto at = sheet_hit(node(i), node(i + 1), sheet)) return at->y();
    }
    return std::nullopt;
}

// Bends the inner ring of a lofted part (rings of `ring` points) that lies at
// the height `at` (modelling Y) so that it runs where the sheet crosses the
// part. Each of its points moves along the surface, on the line through the
// same point of every ring, to where that line meets the sheet (within a
// ring and a half); a ring beside it that would come within a third of a
// strip of it moves to halfway between the bent ring and the ring beyond
// (the root and tip rings stay, and the bent ring keeps a third of a strip
// from them). A sheet across the fin follows the flow there, at an angle to
// the rings: on a ring at one height it left the ring over the chord, inside
// a strip and through its panels' centres (the default glider at α 5° on 32
// wake stations: Cp −19 near the fin's leading edge). Without such a ring
// the part stays as it is.
void bend_ring_to_sheet(Mesh& part, long ring, double at, const std::vector<Triangle>& sheet) {
    MeshVertices& v = part.vertices;
    const long rings = static_cast<long>(part.quads.size()) / ring + 1;
    if (rings < 3 || v.rows() < rings * ring) return;
    auto height = [&](long i) { return v.block(i * ring, 1, ring, 1).mean(); };
    long m = -1;
    for (long i = 1; i + 1 < rings; ++i) {
        if (m < 0 || std::fabs(height(i) - at) < std::fabs(height(m) - at)) m = i;
    }
    const double gap = std::min(height(m) - height(m - 1), height(m + 1) - height(m));
    if (!(gap > 0.0) || std::fabs(height(m) - at) > 0.05 * gap) return;
    const MeshVertices given = v;
    auto node = [&](long k, long p) { return Vec3(given.row(k * ring + p).transpose()); };
    // The point at u along the line through point p of the rings (ring k at u = k).
    auto along = [&](long p, double u) {
        const long k = std::clamp(static_cast<long>(std::floor(u)), 0L, rings - 2);
        const double f = u - static_cast<double>(k);
        return Vec3((1.0 - f) * node(k, p) + f * node(k + 1, p));
    };
    const double mid = static_cast<double>(m);
    const double lo = m - 1 == 0 ? mid - 2.0 / 3.0 : mid - 1.5;
    const double hi = m + 1 == rings - 1 ? mid + 2.0 / 3.0 : mid + 1.5;
    for (long p = 0; p < ring; ++p) {
        std::optional<double> hit;
        for (long k = std::max(0L, m - 2); k <= std::min(rings - 2, m + 1); ++k) {
            const Vec3 a = node(k, p), b = node(k + 1, p);
            if (const auto h = sheet_hit(a, b, sheet)) {
                const double u = static_cast<double>(k) + (*h - a).norm() / std::max((b - a).norm(), 1e-300);
                if (!hit || std::fabs(u - mid) < std::fabs(*hit - mid)) hit = u;
            }
        }
        if (!hit) continue;
        const double u = std::clamp(*hit, lo, hi);
        v.row(m * ring + p) = along(p, u).transpose();
        if (u < mid - 2.0 / 3.0) v.row((m - 1) * ring + p) = along(p, 0.5 * (mid - 2.0 + u)).transpose();
        if (u > mid + 2.0 / 3.0) v.row((m + 1) * ring + p) = along(p, 0.5 * (mid + 2.0 + u)).transpose();
    }
}

// panel_loft, with `sheet` (the main wing's sheet, modelling frame) the
// fin's station where that sheet passes the fin's trailing edge and bent to
// follow it across the fin, in place of where the straight wake crosses.
PartMeshMap loft_parts(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PanelLoft& loft,
                       const std::vector<Triangle>* sheet, const CancelTest& cancel) {
    if (loft.chord_points < 3 || loft.span_panels < 1) {
        throw InvalidValue("パネルの分割数が少なすぎます（翼弦方向 3 点以上、翼幅方向 1 枚以上）");
    }
    PartMeshMap out = parts;
    if (airframe.is_hang_glider()) return out;
    // The bodies the lifting parts start on are those the solve takes: the
    // boom lofted again first.
    reloft_boom(out, airframe, loft);
    std::vector<const Mesh*> bodies;
    for (const char* name : {"fuselage", "tail_boom"}) {
        if (auto it = out.find(name); it != out.end()) bodies.push_back(&it->second);
    }
    const double wing_half = std::max(0.5 * airframe.span_m, 1e-9);
    const long ring = 2L * loft.chord_points;
    // One lifting part: panels of about the wing's spanwise width over its
    // span (the wing's own count on the wing), at least `least` and no more
    // than the wing has (a tail as wide as a wing of a few centimetres would
    // take tens of thousands), cosine-spaced from the side of the body it
    // passes through. The fin takes eight at least: with four its side force
    // in sideslip was 19 % above a converged lattice at the tabs' loft (0.7 %
    // with eight).
    auto reloft = [&](const std::string& name, double span, bool wing,
                      const std::function<Mesh(const aircraft::LoftResolution&)>& build,
                      const std::vector<const Mesh*>& inside = {}, const std::vector<double>& required = {},
                      int least = 4) {
        auto it = out.find(name);
        if (it == out.end()) return;
        stop_if_asked(cancel);
        const double panels = std::ceil(static_cast<double>(loft.span_panels) * span / wing_half - 1e-9);
        aircraft::LoftResolution resolution;
        resolution.n_chord = loft.chord_points;
        const int own = static_cast<int>(std::min(panels, static_cast<double>(loft.span_panels)));
        resolution.n_span = (wing ? loft.span_panels : std::max(own, least)) + 1;
        Mesh mesh = build(resolution);
        // A strip across a body's wall would keep panels half inside it: the
        // stations go where each surface leaves the body, the cosine-spaced
        // ones from the outer of the two.
        std::vector<const Mesh*> around = bodies;
        around.insert(around.end(), inside.begin(), inside.end());
        const auto [upper, lower] = body_sides(mesh, ring, span, around, cancel);
        resolution.cosine_start = std::max(upper, lower);
        const double inner = std::min(upper, lower);
        if (inner > 0.0 && inner < 0.9 * resolution.cosine_start) resolution.stations.push_back(inner);
        // A required station within a third of the cosine-spaced end strips
        // would leave a sliver strip (the loft keeps its first and last
        // stations): a 0.2 m fin whose top 6 mm the wing's wake crosses
        // gained 0.012 in Cm at no sideslip.
        const double start = std::clamp(resolution.cosine_start, 0.0, 0.5);
        const int cosine_strips = std::max(resolution.n_span - 1 - (start > 0.0 ? 1 : 0), 1);
        const double end_strip = (1.0 - start) * 0.5 * (1.0 - std::cos(std::numbers::pi / cosine_strips));
        for (const double r : required) {
            if (r > start + end_strip / 3.0 && r < 1.0 - end_strip / 3.0) resolution.stations.push_back(r);
        }
        if (resolution.cosine_start > 0.0 || !resolution.stations.empty()) mesh = build(resolution);
        close_trailing_edge(mesh, ring);
        // The tails and the fin start on the boom's (and the tail's) skin;
        // the wing keeps its stations: on the shoulder-high fuselage its
        // upper surface leaves the body's round top near the middle over
        // part of the chord only, and brought down there its first strip
        // ran skewed across the top.
        if (!wing && resolution.cosine_start > 0.0) start_on_bodies(mesh, ring, around, cancel);
        static_cast<Mesh&>(it->second) = std::move(mesh);
    };
    const double tail_half = 0.5 * airframe.tail_span_m;
    reloft("wing_right", wing_half, true, [&](const auto& r) { return aircraft::build_wing(airframe, 1.0, r); });
    reloft("wing_left", wing_half, true, [&](const auto& r) { return aircraft::build_wing(airframe, -1.0, r); });
    reloft("tail_right", tail_half, false, [&](const auto& r) { return aircraft::build_h_tail(airframe, 1.0, r); });
    reloft("tail_left", tail_half, false, [&](const auto& r) { return aircraft::build_h_tail(airframe, -1.0, r); });
    // The fin's root lies in the horizontal tail, and leaves it, the boom
    // and the fuselage together.
    std::vector<const Mesh*> tails;
    for (const char* name : {"tail_right", "tail_left"}) {
        if (auto it = out.find(name); it != out.end()) tails.push_back(&it->second);
    }
    // The main wing's straight wake runs through a fin that rises above it:
    // the surface potential jumps by the root strips' circulation along the
    // line where the sheet cuts the fin, and a strip across that line held
    // the jump in panels of one doublet each with their collocation points
    // beside the sheet. At β 5° the default glider's fin (four strips, the
    // sheet 2 cm under the centres of the second) carried CY 0.0006 in place
    // of about 0.02, and the airframe's Cn was −0.003 (unstable), 0.0019 and
    // 0.0052 with 7 and 14 strips. A station goes where the sheet crosses;
    // at no sideslip the full fin's increment in Cm at α 5° then holds at
    // −0.011 from loft 32/17 to 64/34 (−0.029 and −0.015 without).
    std::vector<double> fin_stations;
    std::optional<double> sheet_height;
    if (out.contains("fin") && airframe.fin_height_m > 0.0) {
        const aircraft::TailPlanform fin = aircraft::fin_planform(airframe);
        const double aft_end = fin.root_quarter_chord.z() + 0.75 * fin.root_chord_m;
        const std::optional<double> y = sheet ? sheet_at_trailing_edge(out.at("fin"), *sheet)
                                              : wing_wake_height(out, ring, fin.root_quarter_chord.x(), aft_end);
        if (y) fin_stations.push_back((*y - fin.root_quarter_chord.y()) / fin.span_m);
        if (sheet) sheet_height = y;
    }
    reloft("fin", airframe.fin_height_m, false, [&](const auto& r) { return aircraft::build_fin(airframe, r); }, tails,
           fin_stations, 8);
    if (sheet && sheet_height) bend_ring_to_sheet(out.at("fin"), ring, *sheet_height, *sheet);
    return out;
}

}  // namespace

PartMeshMap panel_loft(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PanelLoft& loft,
                       const std::function<bool()>& cancel) {
    return loft_parts(parts, airframe, loft, nullptr, cancel);
}

Points solver_coordinates(const MeshVertices& vertices) {
    Points out(vertices.rows(), 3);
    for (Eigen::Index i = 0; i < vertices.rows(); ++i) out.row(i) << vertices(i, 2), vertices(i, 0), vertices(i, 1);
    return out;
}

aircraft::PartPredicate part_filter(bool include_body, bool include_tail, bool include_canopy, bool include_fin) {
    return [=](const std::string& name) {
        if (name.starts_with("prop_") || name.starts_with("pilot_")) return false;
        if (name == "fuselage") return include_body;
        if (name == "canopy") return include_canopy;
        if (name == "fin") return include_tail && include_fin;
        if (name.starts_with("tail_")) return include_tail;
        return true;
    };
}

aircraft::FacePredicate aerodynamic_face_filter(const PartMeshMap& parts) {
    std::map<std::string, long> ring_sizes;
    for (const std::string& name : lifting_parts()) {
        auto it = parts.find(name);
        if (it == parts.end()) continue;
        if (const auto ring = ring_size_of(it->second)) ring_sizes[name] = *ring;
    }
    return [ring_sizes](const std::string& part, const std::string& face_kind, int index, std::span<const int>) {
        auto it = ring_sizes.find(part);
        const long ring = it == ring_sizes.end() ? 0 : it->second;
        if (face_kind == "triangle" && ring != 0) return false;
        if (face_kind != "quad") return true;
        if (ring == 0) return true;
        // Python-style modulo: the index is never negative here.
        return static_cast<long>(index) % ring != ring / 2 - 1;
    };
}

void BlockStop::end_if_stopped() const {
    if (stopped_.load()) throw CalculationCancelled();
}

FaceLookup face_lookup(const aircraft::SurfacePanels& surface) {
    FaceLookup lookup;
    for (size_t i = 0; i < surface.sources.size(); ++i) {
        const auto& s = surface.sources[i];
        lookup.emplace(FaceKey{s.part, s.face_kind, s.index}, static_cast<std::int64_t>(i));
    }
    return lookup;
}

std::vector<bool> buried_panels(const Points& vertices, const suscap::Quads& quads, const IndexArray& patch,
                                Index chunk, const std::function<bool()>& cancel) {
    if (chunk < 1) throw InvalidValue("chunk は 1 以上でなければなりません");
    BlockStop stop(cancel);
    const Index n = quads.rows();
    std::vector<bool> marked(static_cast<size_t>(n), false);
    Points centre(n, 3);
    for (Index i = 0; i < n; ++i) {
        Vec3 c = Vec3::Zero();
        for (int k = 0; k < 4; ++k) c += suscap::row3(vertices, quads(i, k));
        centre.row(i) = (c / 4.0).transpose();
    }
    const Vec3 ray = Vec3(0.3129, 0.5701, 0.7601).normalized();
    const std::set<std::int64_t> parts(patch.data(), patch.data() + patch.size());
    for (const std::int64_t part : parts) {
        std::vector<Index> own;
        for (Index i = 0; i < n; ++i) {
            if (patch[i] == part) own.push_back(i);
        }
        std::vector<Triangle> tris;
        Vec3 lo = Vec3::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
        for (const Index i : own) add_quad(corners_of(vertices, quads, i), tris, lo, hi);
        std::vector<Index> candidates;
        for (Index i = 0; i < n; ++i) {
            if (patch[i] == part) continue;
            const Vec3 c = suscap::row3(centre, i);
            bool in_box = true;
            for (int d = 0; d < 3; ++d) in_box = in_box && c[d] > lo[d] - 1e-09 && c[d] < hi[d] + 1e-09;
            if (in_box) candidates.push_back(i);
        }
        if (candidates.empty()) continue;
        std::vector<long> crossings(candidates.size(), 0);
        // Blocks of `chunk` candidates on the workers, each candidate
        // counting the crossings of the triangles its ray may meet
        // (RayBins); every count is a plain sum, so the blocks change
        // nothing but the working set.
        constexpr double ahead = std::numeric_limits<double>::infinity();
        const RayBins bins(tris, ray);
        suscap::for_row_blocks(static_cast<long>(candidates.size()), chunk, 0, [&](long c0, long c1) {
            if (stop.skip()) return;
            for (long c = c0; c < c1; ++c) {
                const Vec3 from = suscap::row3(centre, candidates[static_cast<size_t>(c)]);
                bins.for_near(from, [&](const Triangle& t) {
                    const auto s = segment_triangle_hit(from, ray, ahead, t.v0, t.e1, t.e2);
                    if (s && *s > 1e-09) ++crossings[static_cast<size_t>(c)];
                });
            }
        });
        stop.end_if_stopped();
        for (size_t c = 0; c < candidates.size(); ++c) {
            if (crossings[c] % 2 == 1) marked[static_cast<size_t>(candidates[c])] = true;
        }
    }
    return marked;
}

std::vector<bool> links_through_other_parts(const Points& vertices, const suscap::Quads& walls,
                                            const IndexArray& wall_solid, const Points& centres,
                                            const IndexArray& solid,
                                            const std::vector<std::pair<Index, Index>>& links,
                                            const std::function<bool()>& cancel) {
    BlockStop stop(cancel);
    std::vector<char> blocked(links.size(), 0);
    const std::set<std::int64_t> parts(wall_solid.data(), wall_solid.data() + wall_solid.size());
    for (const std::int64_t part : parts) {
        std::vector<Triangle> tris;
        Vec3 lo = Vec3::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
        for (Index i = 0; i < walls.rows(); ++i) {
            if (wall_solid[i] == part) add_quad(corners_of(vertices, walls, i), tris, lo, hi);
        }
        const TriangleGrid grid(tris, lo, hi);
        for_blocks(static_cast<long>(links.size()), [&](long first, long end) {
            if (stop.skip()) return;
            for (long l = first; l < end; ++l) {
                const auto [i, j] = links[static_cast<size_t>(l)];
                if (blocked[static_cast<size_t>(l)] || solid[i] == part || solid[j] == part) continue;
                const Vec3 a = suscap::row3(centres, i), b = suscap::row3(centres, j);
                if ((a.cwiseMax(b).array() < lo.array()).any() || (a.cwiseMin(b).array() > hi.array()).any()) continue;
                if (grid.hit(a, b)) blocked[static_cast<size_t>(l)] = 1;
            }
        });
        stop.end_if_stopped();
    }
    return {blocked.begin(), blocked.end()};
}

void check_wake_clear_of_tail(const suscap::Corners& tail, const suscap::Corners& wing_wake) {
    const auto corner = [](const suscap::Corners& c, Index p, int k) {
        return Vec3(c(p, 3 * k), c(p, 3 * k + 1), c(p, 3 * k + 2));
    };
    const auto box = [&](const suscap::Corners& c, Index p) {
        Vec3 lo = corner(c, p, 0), hi = lo;
        for (int k = 1; k < 4; ++k) lo = lo.cwiseMin(corner(c, p, k)), hi = hi.cwiseMax(corner(c, p, k));
        return std::pair<Vec3, Vec3>(lo, hi);
    };
    const auto apart = [](const std::pair<Vec3, Vec3>& a, const std::pair<Vec3, Vec3>& b) {
        return (a.second.array() < b.first.array()).any() || (a.first.array() > b.second.array()).any();
    };
    std::vector<std::pair<Vec3, Vec3>> tail_boxes;
    for (Index p = 0; p < tail.rows(); ++p) tail_boxes.push_back(box(tail, p));
    for (Index r = 0; r < wing_wake.rows(); ++r) {
        const auto wake_box = box(wing_wake, r);
        const Vec3 w0 = corner(wing_wake, r, 0), w1 = corner(wing_wake, r, 1), w2 = corner(wing_wake, r, 2),
                   w3 = corner(wing_wake, r, 3);
        for (Index p = 0; p < tail.rows(); ++p) {
            if (apart(wake_box, tail_boxes[static_cast<size_t>(p)])) continue;
            // An edge of the tail panel through either triangle of the wake panel.
            for (int k = 0; k < 4; ++k) {
                const Vec3 a = corner(tail, p, k), d = corner(tail, p, (k + 1) % 4) - a;
                if (segment_triangle_hit(a, d, 1.0, w0, w1 - w0, w2 - w0) ||
                    segment_triangle_hit(a, d, 1.0, w0, w2 - w0, w3 - w0)) {
                    throw InvalidValue(WING_WAKE_THROUGH_TAIL);
                }
            }
        }
    }
}

std::vector<Index> panels_of_tail(const IndexArray& patch, const std::vector<std::string>& patch_names) {
    std::vector<Index> rows;
    for (Index i = 0; i < patch.size(); ++i) {
        const std::string& name = patch_names.at(static_cast<size_t>(patch[i]));
        if (name == "tail_left" || name == "tail_right") rows.push_back(i);
    }
    return rows;
}

AnalysisSurface analysis_surface(const PartMeshMap& parts, const PartSwitches& sw,
                                 const std::function<bool()>& cancel) {
    const auto include = part_filter(sw.include_body, sw.include_tail, sw.include_canopy, sw.include_fin);
    aircraft::SurfacePanels all = aircraft::quadrilateral_surface(parts, include, aerodynamic_face_filter(parts));
    // One solid per part, but one for both halves of the wing and of the tail.
    std::vector<std::int64_t> solid_of_patch;
    std::map<std::string, std::int64_t> solids;
    for (const std::string& name : all.patch_names) {
        std::string key = name;
        if (name == "wing_left" || name == "wing_right") key = "wing";
        if (name == "tail_left" || name == "tail_right") key = "tail";
        solid_of_patch.push_back(solids.emplace(key, static_cast<std::int64_t>(solids.size())).first->second);
    }
    AnalysisSurface out;
    out.selected_solid.resize(all.patch.size());
    for (Index i = 0; i < all.patch.size(); ++i) out.selected_solid[i] = solid_of_patch[static_cast<size_t>(all.patch[i])];
    std::vector<bool> buried =
        buried_panels(solver_coordinates(all.vertices), all.quads, out.selected_solid, 128, cancel);
    trim_crossings(all.vertices, all.quads, out.selected_solid, buried, cancel);
    out.selected = all.quads;
    // A panel trimmed to nothing is left out with the buried ones.
    for (Index i = 0; i < all.quads.rows(); ++i) {
        std::array<Eigen::Vector3d, 4> c;
        for (int k = 0; k < 4; ++k) c[static_cast<size_t>(k)] = all.vertices.row(all.quads(i, k)).transpose();
        if (!(aircraft::panel_properties(c).area > 1e-12)) buried[static_cast<size_t>(i)] = true;
    }
    aircraft::SurfacePanels& kept = out.surface;
    const auto n = static_cast<Index>(std::count(buried.begin(), buried.end(), false));
    kept.vertices = std::move(all.vertices);
    kept.quads.resize(n, 4);
    kept.patch.resize(n);
    out.solid.resize(n);
    kept.patch_names = std::move(all.patch_names);
    Index row = 0;
    for (size_t i = 0; i < buried.size(); ++i) {
        const auto& s = all.sources[i];
        if (buried[i]) {
            out.lookup.emplace(FaceKey{s.part, s.face_kind, s.index}, -1);
            ++out.buried;
            continue;
        }
        kept.quads.row(row) = all.quads.row(static_cast<Index>(i));
        kept.patch[row] = all.patch[static_cast<Index>(i)];
        out.solid[row] = out.selected_solid[static_cast<Index>(i)];
        kept.sources.push_back(s);
        out.lookup.emplace(FaceKey{s.part, s.face_kind, s.index}, row);
        ++row;
    }
    return out;
}

std::optional<TrailingEdge> trailing_edge(const PartMeshMap& parts, const std::string& part_name,
                                          const FaceLookup& lookup) {
    const PartMesh& part = part_of(parts, part_name);
    const auto ring = ring_size_of(part);
    if (!ring) return std::nullopt;
    const long n_quads = static_cast<long>(part.quads.size());
    if (*ring < 8 || n_quads % *ring != 0) return std::nullopt;
    const long half = *ring / 2;
    const long strips = n_quads / *ring;
    MeshVertices nodes(strips + 1, 3);
    for (long i = 0; i <= strips; ++i) {
        const long a = i * *ring + half - 1;
        const long b = i * *ring + half;
        if (b >= part.vertices.rows()) throw InvalidValue("後縁の頂点が部品にありません: " + part_name);
        nodes.row(i) = 0.5 * (part.vertices.row(a) + part.vertices.row(b));
    }
    TrailingEdge te{solver_coordinates(nodes), IndexArray(strips), IndexArray(strips)};
    for (long j = 0; j < strips; ++j) {
        te.upper[j] = lookup_face(lookup, part_name, j * *ring + half - 2);
        te.lower[j] = lookup_face(lookup, part_name, j * *ring + half);
    }
    return te;
}

Wake make_wake(const Points& nodes, const IndexArray& upper, const IndexArray& lower, double length,
               long station_count, const std::string& wake_name) {
    const suscap::VectorXd s = suscap::wake_stations(length, station_count);
    suscap::Lines lines(nodes.rows(), s.size() + 1);
    for (Eigen::Index i = 0; i < nodes.rows(); ++i) {
        const suscap::Vec3 p = suscap::row3(nodes, i);
        lines.set_node(i, 0, p);
        for (Eigen::Index k = 0; k < s.size(); ++k) lines.set_node(i, k + 1, p + suscap::Vec3(s[k], 0.0, 0.0));
    }
    return Wake(std::move(lines), upper, lower, std::nullopt, wake_name);
}

std::vector<Wake> make_wakes(const TrailingEdge& edge, double length, long station_count,
                             const std::string& wake_name) {
    std::vector<Wake> wakes;
    const Eigen::Index strips = edge.upper.size();
    Eigen::Index first = 0;
    while (first < strips) {
        if (edge.upper[first] < 0 || edge.lower[first] < 0) {
            ++first;
            continue;
        }
        Eigen::Index end = first;
        while (end < strips && edge.upper[end] >= 0 && edge.lower[end] >= 0) ++end;
        wakes.push_back(make_wake(edge.nodes.middleRows(first, end - first + 1), edge.upper.segment(first, end - first),
                                  edge.lower.segment(first, end - first), length, station_count, wake_name));
        first = end;
    }
    return wakes;
}

std::optional<TrailingEdge> joined_trailing_edge(const PartMeshMap& parts, const std::string& left_name,
                                                 const std::string& right_name, const FaceLookup& lookup) {
    const auto left = trailing_edge(parts, left_name, lookup);
    const auto right = trailing_edge(parts, right_name, lookup);
    if (!left || !right) return std::nullopt;
    const Eigen::Index nl = left->nodes.rows(), nr = right->nodes.rows();
    const Eigen::Index sl = left->upper.size(), sr = right->upper.size();
    TrailingEdge joined{Points(nl + nr - 1, 3), IndexArray(sl + sr), IndexArray(sl + sr), nl - 1};
    for (Eigen::Index i = 0; i < nl; ++i) joined.nodes.row(i) = left->nodes.row(nl - 1 - i);
    for (Eigen::Index i = 1; i < nr; ++i) joined.nodes.row(nl - 1 + i) = right->nodes.row(i);
    for (Eigen::Index j = 0; j < sl; ++j) {
        joined.upper[j] = left->upper[sl - 1 - j];
        joined.lower[j] = left->lower[sl - 1 - j];
    }
    joined.upper.tail(sr) = right->upper;
    joined.lower.tail(sr) = right->lower;
    return joined;
}

bool wake_breaks_at_root(const TrailingEdge& edge) {
    const Eigen::Index strips = edge.upper.size();
    if (edge.root < 1 || edge.root >= strips) return false;
    auto sheds = [&](Eigen::Index j) { return edge.upper[j] >= 0 && edge.lower[j] >= 0; };
    bool any = false;
    for (Eigen::Index j = 0; j < strips; ++j) any = any || sheds(j);
    return any && !(sheds(edge.root - 1) && sheds(edge.root));
}

std::vector<Wake> wake_from_halves(const PartMeshMap& parts, const std::string& left_name,
                                   const std::string& right_name, const FaceLookup& lookup, double length,
                                   long station_count, const std::string& wake_name) {
    const auto te = joined_trailing_edge(parts, left_name, right_name, lookup);
    if (!te) return {};
    return make_wakes(*te, length, station_count, wake_name);
}

std::vector<Wake> wake_from_part(const PartMeshMap& parts, const std::string& part_name, const FaceLookup& lookup,
                                 double length, long station_count, const std::string& wake_name) {
    const auto te = trailing_edge(parts, part_name, lookup);
    if (!te) return {};
    return make_wakes(*te, length, station_count, wake_name);
}

namespace {

// The faces of some parts of the map as triangles (quads split along their
// first diagonal), the edges of their faces, and the box round them.
struct PartFaces {
    std::vector<Triangle> tris;
    std::vector<std::array<Vec3, 2>> edges;
    Vec3 lo = Vec3::Constant(std::numeric_limits<double>::infinity());
    Vec3 hi = -Vec3::Constant(std::numeric_limits<double>::infinity());
    std::optional<Vec3> first_vertex;
};

PartFaces part_faces(const PartMeshMap& parts, std::initializer_list<const char*> names) {
    PartFaces out;
    for (const char* name : names) {
        auto it = parts.find(name);
        if (it == parts.end()) continue;
        const PartMesh& part = it->second;
        auto point = [&](int i) { return Vec3(part.vertices.row(i).transpose()); };
        auto face = [&](std::span<const int> corners) {
            for (size_t k = 0; k < corners.size(); ++k) {
                out.edges.push_back({point(corners[k]), point(corners[(k + 1) % corners.size()])});
            }
        };
        for (const Quad& q : part.quads) {
            add_quad({point(q[0]), point(q[1]), point(q[2]), point(q[3])}, out.tris, out.lo, out.hi);
            face(q);
        }
        for (const Tri& t : part.tris) {
            add_quad({point(t[0]), point(t[1]), point(t[2]), point(t[2])}, out.tris, out.lo, out.hi);
            face(t);
        }
        if (!out.first_vertex && part.vertices.rows() > 0) out.first_vertex = point(0);
    }
    return out;
}

bool boxes_overlap(const PartFaces& a, const PartFaces& b) {
    return (a.lo.array() <= b.hi.array()).all() && (b.lo.array() <= a.hi.array()).all();
}

// Whether an edge of `a` passes through a face of `b` (on the workers, the
// triangles' boxes tested first).
bool edge_through(const PartFaces& a, const PartFaces& b) {
    std::vector<Vec3> tlo(b.tris.size()), thi(b.tris.size());
    for (size_t t = 0; t < b.tris.size(); ++t) {
        const Triangle& tri = b.tris[t];
        tlo[t] = tri.v0.cwiseMin(tri.v0 + tri.e1).cwiseMin(tri.v0 + tri.e2);
        thi[t] = tri.v0.cwiseMax(tri.v0 + tri.e1).cwiseMax(tri.v0 + tri.e2);
    }
    std::atomic<bool> found{false};
    for_blocks(static_cast<long>(a.edges.size()), [&](Index first, Index end) {
        for (Index e = first; e < end && !found.load(std::memory_order_relaxed); ++e) {
            const auto& [p, q] = a.edges[static_cast<size_t>(e)];
            const Vec3 lo = p.cwiseMin(q), hi = p.cwiseMax(q);
            if ((lo.array() > b.hi.array()).any() || (hi.array() < b.lo.array()).any()) continue;
            for (size_t t = 0; t < b.tris.size(); ++t) {
                if ((lo.array() > thi[t].array()).any() || (hi.array() < tlo[t].array()).any()) continue;
                const Triangle& tri = b.tris[t];
                if (segment_triangle_hit(p, q - p, 1.0, tri.v0, tri.e1, tri.e2)) {
                    found = true;
                    break;
                }
            }
        }
    });
    return found;
}

// Whether the point lies inside the closed surface `b` (an odd number of
// crossings of a fixed ray).
bool point_inside(const Vec3& p, const PartFaces& b) {
    if ((p.array() < b.lo.array()).any() || (p.array() > b.hi.array()).any()) return false;
    const Vec3 ray = Vec3(0.3129, 0.5701, 0.7601).normalized();
    long crossings = 0;
    for (const Triangle& t : b.tris) {
        crossings += segment_triangle_hit(p, ray, std::numeric_limits<double>::infinity(), t.v0, t.e1, t.e2) ? 1 : 0;
    }
    return crossings % 2 == 1;
}

// Whether two closed surfaces meet: an edge of one passes through a face of
// the other (where they cross, the line they cross along begins and ends on
// such edges), or one lies wholly inside the other.
bool surfaces_meet(const PartFaces& a, const PartFaces& b) {
    if (a.tris.empty() || b.tris.empty() || !boxes_overlap(a, b)) return false;
    if (edge_through(a, b) || edge_through(b, a)) return true;
    return (a.first_vertex && point_inside(*a.first_vertex, b)) || (b.first_vertex && point_inside(*b.first_vertex, a));
}

}  // namespace

void check_tail_placement(const PartMeshMap& parts, const PartSwitches& sw) {
    if (!sw.include_tail) return;
    const PartFaces wing = part_faces(parts, {"wing_left", "wing_right"});
    if (wing.tris.empty()) return;
    if (surfaces_meet(part_faces(parts, {"tail_left", "tail_right"}), wing)) throw InvalidValue(TAIL_CROSSES_WING);
    if (sw.include_fin && surfaces_meet(part_faces(parts, {"fin"}), wing)) throw InvalidValue(FIN_CROSSES_WING);
}

void check_tail_sizes(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PartSwitches& sw) {
    if (!sw.include_tail) return;
    if (parts.contains("tail_left") || parts.contains("tail_right")) {
        const char* tail_hint = "水平尾翼をパネルモデルに入れられません (解析部品の「水平尾翼」を外すと尾翼なしで解析できます)";
        if (!(airframe.tail_span_m > 0.0)) throw InvalidValue(std::string("水平尾翼スパンが 0 以下のため") + tail_hint);
        if (!(airframe.tail_chord_m > 0.0)) throw InvalidValue(std::string("水平尾翼コードが 0 以下のため") + tail_hint);
    }
    if (sw.include_fin && parts.contains("fin")) {
        const char* fin_hint = "垂直尾翼をパネルモデルに入れられません (解析部品の「垂直尾翼」を外すと垂直尾翼なしで解析できます)";
        if (!(airframe.fin_height_m > 0.0)) throw InvalidValue(std::string("垂直尾翼高さが 0 以下のため") + fin_hint);
        if (!(airframe.fin_chord_m > 0.0)) throw InvalidValue(std::string("垂直尾翼コードが 0 以下のため") + fin_hint);
    }
    check_tail_placement(parts, sw);
}

suscap::Vec3 moment_reference(const aircraft::AircraftSpec& airframe) {
    return {airframe.wing_z_m, 0.0, aircraft::wing_origin(airframe).y()};
}

double reference_chord(const aircraft::AircraftSpec& airframe) {
    const double area = airframe.wing_area();
    const double span = airframe.span_m;
    if (area > 0.0 && span > 0.0) return area / span;
    return std::max(area / std::max(span, 1e-6), 0.05);
}

double wake_length(const aircraft::AircraftSpec& airframe) {
    return std::max(3.0 * airframe.span_m, 5.0 * airframe.fuselage_len_m);
}

BuiltModel build_model(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PartSwitches& sw,
                       long wake_station_count, const std::function<bool()>& cancel) {
    const double area = airframe.wing_area();
    if (!(area > 0.0)) throw InvalidValue("主翼面積が 0 以下のためパネル法の係数を計算できません");
    check_tail_sizes(parts, airframe, sw);
    AnalysisSurface analysed = analysis_surface(parts, sw, cancel);
    const aircraft::SurfacePanels& surface = analysed.surface;
    suscap::PanelSet panels(solver_coordinates(surface.vertices), surface.quads, surface.patch, surface.patch_names);
    const FaceLookup& lookup = analysed.lookup;
    const double l_wake = wake_length(airframe);
    std::vector<Wake> wakes;
    auto add = [&wakes](std::vector<Wake> more) {
        for (Wake& w : more) wakes.push_back(std::move(w));
    };
    const auto wing_edge = joined_trailing_edge(parts, "wing_left", "wing_right", lookup);
    if (wing_edge) add(make_wakes(*wing_edge, l_wake, wake_station_count, "main_wing_wake"));
    if (sw.include_tail) {
        suscap::Corners wing_wake(0, 12);
        const std::vector<Index> tail_rows = panels_of_tail(surface.patch, surface.patch_names);
        suscap::Corners tail(static_cast<Index>(tail_rows.size()), 12);
        for (size_t r = 0; r < tail_rows.size(); ++r) {
            for (int k = 0; k < 4; ++k) {
                tail.block<1, 3>(static_cast<Index>(r), 3 * k) = panels.nodes().row(surface.quads(tail_rows[r], k));
            }
        }
        for (const Wake& w : wakes) {
            const suscap::Corners c = w.quads().first;
            wing_wake.conservativeResize(wing_wake.rows() + c.rows(), 12);
            wing_wake.bottomRows(c.rows()) = c;
        }
        check_wake_clear_of_tail(tail, wing_wake);
        add(wake_from_halves(parts, "tail_left", "tail_right", lookup, 0.65 * l_wake, wake_station_count,
                             "horizontal_tail_wake"));
        if (sw.include_fin) {
            add(wake_from_part(parts, "fin", lookup, 0.65 * l_wake, wake_station_count, "vertical_tail_wake"));
        }
    }
    // Stencil links that pass through another part are cut. Each pair once,
    // from either panel's list: a tip panel also takes the panels that share
    // a corner with it, which need not take it in turn. Taken from the
    // lower-numbered panel's list only, a link only the higher-numbered one
    // listed went unchecked: a fin's leading-edge panel just above the wing's
    // wake kept a corner neighbour below the sheet (Cp −818 there, the fin's
    // own increment in Cm −0.023 at no sideslip on a 0.2 m fin of eight strips).
    std::set<std::pair<Index, Index>> pairs;
    const std::vector<IndexArray>& neighbours = panels.neighbors();
    for (size_t i = 0; i < neighbours.size(); ++i) {
        for (Index k = 0; k < neighbours[i].size(); ++k) {
            const Index j = neighbours[i][k], me = static_cast<Index>(i);
            if (j != me) pairs.emplace(std::min(me, j), std::max(me, j));
        }
    }
    const std::vector<std::pair<Index, Index>> links(pairs.begin(), pairs.end());
    const std::vector<bool> through =
        links_through_other_parts(panels.nodes(), analysed.selected, analysed.selected_solid, panels.centroid(),
                                  analysed.solid, links, cancel);
    // So are the links that pass through a wake panel: where a straight wake
    // runs through another part (a wing ahead of the body's widest section,
    // a wake through a tail), the surface potential jumps across the line
    // the sheet cuts on that part by the strip's circulation, and a stencil
    // across it turns the jump into a surface speed.
    Points wake_nodes(0, 3);
    suscap::Quads wake_quads(0, 4);
    for (const Wake& w : wakes) {
        const suscap::Corners c = w.quads().first;
        const Index first = wake_quads.rows();
        wake_nodes.conservativeResize(4 * (first + c.rows()), 3);
        wake_quads.conservativeResize(first + c.rows(), 4);
        for (Index i = 0; i < c.rows(); ++i) {
            for (int k = 0; k < 4; ++k) {
                const Index node = 4 * (first + i) + k;
                wake_nodes.row(node) = c.block<1, 3>(i, 3 * k);
                wake_quads(first + i, k) = node;
            }
        }
    }
    // The wakes as one wall of their own (a solid no panel belongs to).
    const std::vector<bool> through_wake =
        links_through_other_parts(wake_nodes, wake_quads, IndexArray::Constant(wake_quads.rows(), -1),
                                  panels.centroid(), analysed.solid, links, cancel);
    std::vector<std::pair<std::int64_t, std::int64_t>> cut_pairs, wake_only;
    for (size_t l = 0; l < links.size(); ++l) {
        if (through[l] || through_wake[l]) cut_pairs.emplace_back(links[l].first, links[l].second);
        if (through_wake[l] && !through[l]) wake_only.emplace_back(links[l].first, links[l].second);
    }
    const double l_ref = reference_chord(airframe);
    Model model(std::move(panels), std::move(wakes), area, l_ref, airframe.span_m, moment_reference(airframe),
                airframe.label, std::move(cut_pairs));
    model.wake_cut_pairs = std::move(wake_only);
    const auto include = part_filter(sw.include_body, sw.include_tail, sw.include_canopy, sw.include_fin);
    std::vector<std::string> excluded;
    for (const auto& [name, part] : parts) {
        if (!include(name)) excluded.push_back(name);
    }
    return BuiltModel{std::move(model), std::move(excluded), analysed.buried,
                      wing_edge && wake_breaks_at_root(*wing_edge)};
}

void check_flight_condition(const std::string& method, double alpha_deg, double sideslip_deg, double speed,
                            double rho, std::optional<double> mach) {
    struct Rule {
        const char* label;  // the tab's caption
        double value;
        FieldRange range;
    };
    std::vector<Rule> rules = {
        {"迎角", alpha_deg, {"", -90.0, 90.0, false}},
        {"横滑り角", sideslip_deg, {"", -90.0, 90.0, false}},
        {"速度", speed, {"", 0.0, NO_HIGH_END, true}},
        {"空気密度", rho, {"", 0.0, NO_HIGH_END, true}},
    };
    // At and past 1 the Prandtl–Glauert transformation refuses the number itself.
    if (mach) rules.push_back({"Mach数", *mach, {"", 0.0, NO_HIGH_END, false}});
    for (const Rule& rule : rules) check_in_range(method + "の " + rule.label, rule.value, rule.range);
}

namespace {

bool named_like(const Wake& w, const std::string& name) { return w.name == name; }

// The main wing's sheet as the solver holds it (computational space), on
// the real body in the modelling frame.
std::vector<Triangle> wing_sheet(const suscap::Suscap& solver) {
    std::vector<Triangle> tris;
    for (const Wake& w : solver.wakes()) {
        if (!named_like(w, "main_wing_wake")) continue;
        const auto [q, strip] = w.quads();
        for (Eigen::Index p = 0; p < q.rows(); ++p) {
            std::array<Vec3, 4> c;
            for (size_t k = 0; k < 4; ++k) {
                Vec3 x = q.block<1, 3>(p, 3 * static_cast<Eigen::Index>(k)).transpose();
                x.x() *= solver.beta();
                if (solver.R()) x = solver.R()->transpose() * x;
                c[k] = Vec3(x.y(), x.z(), x.x());
            }
            // Four triangles round the centre: a mirror image of the sheet
            // meets the mirror image of a line at the mirror image point
            // (a diagonal would split mirror panels the other way round).
            const Vec3 mid = 0.25 * (c[0] + c[1] + c[2] + c[3]);
            for (size_t k = 0; k < 4; ++k) tris.push_back({mid, c[k] - mid, c[(k + 1) % 4] - mid});
        }
    }
    return tris;
}

// The wakes of `next` (as given, straight) shaped as the relaxed wakes of
// `previous`: each filament leaves its own trailing-edge node and runs as the
// same filament of the same wake did from its node. A wake with no
// counterpart of its name and counts stays as given.
std::vector<Wake> carried_wakes(const std::vector<Wake>& next, const std::vector<Wake>& previous) {
    std::vector<Wake> out = next;
    for (size_t k = 0; k < out.size(); ++k) {
        if (k >= previous.size()) break;
        const Wake& from = previous[k];
        Wake& to = out[k];
        if (from.name != to.name || from.n_lines() != to.n_lines() || from.lines.n_nodes() != to.lines.n_nodes()) {
            continue;
        }
        for (Eigen::Index i = 0; i < to.n_lines(); ++i) {
            const Vec3 te = to.lines.node(i, 0), te_from = from.lines.node(i, 0);
            for (Eigen::Index j = 1; j < to.lines.n_nodes(); ++j) {
                to.lines.set_node(i, j, te + (from.lines.node(i, j) - te_from));
            }
        }
    }
    return out;
}

}  // namespace

PanelAnalysisResult analyze(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe,
                            const PanelAnalysisSettings& settings, const std::function<bool()>& cancel,
                            const suscap::SuscapOptions& options) {
    check_flight_condition("パネル法", settings.alpha_deg, settings.sideslip_deg, settings.speed, settings.rho,
                           settings.mach);
    // Private copies: nothing the solver does to its model reaches the caller.
    // A stop during a loft or a model build ends the run as a stop of the
    // solve does.
    const auto built_from = [&](const std::vector<Triangle>* sheet, const aircraft::AircraftSpec& frame) {
        try {
            const PartMeshMap lofted = settings.loft ? loft_parts(parts, airframe, *settings.loft, sheet, cancel) : parts;
            return std::make_unique<BuiltModel>(
                build_model(lofted, frame, settings.parts, settings.wake_station_count, cancel));
        } catch (const CalculationCancelled&) {
            throw Cancelled::for_method("パネル法解析");
        }
    };
    const aircraft::AircraftSpec airframe_copy = airframe;
    auto built = built_from(nullptr, airframe_copy);
    suscap::Freestream fs;
    fs.alpha = settings.alpha_deg;
    fs.sideslip = settings.sideslip_deg;
    fs.mach = settings.mach;
    fs.speed = settings.speed;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    suscap::Result result;
    double circulation = NaN;
    double induced = NaN;
    // The fin carries a station where the main wing's sheet crosses it, so
    // that the potential's jump there runs along panel edges. A relaxation
    // moves the sheet (the default glider at α 5°: 0.23 m up the fin, onto
    // the centres of a strip's panels; they took Cp −26 and the airframe
    // 0.002 of drag, while the run read settled). With the parts lofted
    // here, every pass after a relaxation lofts the fin again with its
    // station where the moved sheet passes the fin's trailing edge, and
    // solves on the moved wakes.
    bool fin_follows = false;
    if (settings.loft && settings.wake_iterations > 0) {
        for (const Wake& w : built->model.wakes) fin_follows = fin_follows || named_like(w, "vertical_tail_wake");
    }
    {
        suscap::SuscapOptions opts = options;
        if (cancel) opts.cancel = cancel;
        // The solver holds a reference to the model: it ends with this scope,
        // before the model moves into the result.
        suscap::SuscapOptions first_opts = opts;
        if (fin_follows && opts.progress) {
            const double passes = static_cast<double>(settings.wake_iterations + 1);
            first_opts.progress = [&opts, passes](double f, const std::string& text) {
                opts.progress(std::clamp(f, 0.0, 1.0) / passes, text);
            };
        }
        auto solver = std::make_unique<suscap::Suscap>(built->model, fs, settings.velocity_method, false, first_opts);
        auto r = solver->run(fin_follows ? 0 : settings.wake_iterations, 0.45, 0.5);
        if (!r) throw InvalidValue("後流緩和の回数は 0 以上が必要です");
        result = std::move(*r);
        // The figures of the far wake, and the relaxed wakes in the result's
        // model, from the pass whose result is kept.
        const auto keep = [&](const suscap::Suscap& pass, Model& model) {
            if (!model.wakes.empty()) {
                circulation = pass.lift_from_circulation();
                induced = pass.induced_drag_trefftz();
            }
            if (pass.R() && settings.wake_iterations > 0) {
                // The relaxed wakes live in the transformed space: map them
                // back (x·β, then Rᵀ) so that the result shows them on the
                // real body.
                const suscap::Mat3 Rt = pass.R()->transpose();
                for (size_t k = 0; k < model.wakes.size(); ++k) {
                    model.wakes[k] = pass.wakes()[k].scaled(suscap::Vec3(pass.beta(), 1.0, 1.0)).scaled(
                        suscap::Vec3::Ones(), Rt);
                }
            }
        };
        keep(*solver, built->model);
        if (fin_follows) {
            ConvergenceRecord relaxation(
                SolverControl{static_cast<int>(settings.wake_iterations), suscap::WAKE_TOLERANCE});
            for (long it = 1; it <= settings.wake_iterations; ++it) {
                if (!solver->relax_wakes(0.45, 0.5)) {
                    relaxation.add(NaN);
                    relaxation.mark_diverged("後流の形が有限でなくなりました");
                    break;
                }
                const std::vector<Wake> moved = solver->wakes();
                const std::vector<Triangle> sheet = wing_sheet(*solver);
                // One solver's matrices at a time.
                solver.reset();
                auto next = built_from(&sheet, airframe_copy);
                // Each pass its share of the progress.
                suscap::SuscapOptions pass_opts = opts;
                if (opts.progress) {
                    const double passes = static_cast<double>(settings.wake_iterations + 1);
                    pass_opts.progress = [&opts, it, passes](double f, const std::string& text) {
                        opts.progress((static_cast<double>(it) + std::clamp(f, 0.0, 1.0)) / passes, text);
                    };
                }
                auto next_solver =
                    std::make_unique<suscap::Suscap>(next->model, fs, settings.velocity_method, false, pass_opts);
                next_solver->place_wakes(carried_wakes(next_solver->wakes(), moved));
                std::optional<suscap::Result> pass;
                try {
                    pass = next_solver->run(0, 0.45, 0.5);
                } catch (const SingularSystem&) {
                    relaxation.add(NaN);
                    break;
                }
                relaxation.add(suscap::relaxation_residual(*pass, result));  // as the solver's own relaxation
                if (relaxation.state() == ConvergenceState::diverged) break;
                result = std::move(*pass);
                result.wake_iter = static_cast<int>(it);
                keep(*next_solver, next->model);
                solver = std::move(next_solver);
                built = std::move(next);
            }
            result.wake_convergence = relaxation;
        }
    }
    Model& model = built->model;
    const double q = 0.5 * settings.rho * settings.speed * settings.speed;
    const double cl_force = std::isfinite(circulation) ? circulation : result.CL;
    PanelAnalysisResult out{std::move(result),
                            std::move(model),
                            0.0,
                            circulation,
                            induced,
                            q,
                            0.0,
                            0.0,
                            0,
                            0,
                            std::move(built->excluded),
                            built->buried,
                            settings.alpha_deg,
                            settings.sideslip_deg,
                            built->wing_wake_breaks};
    out.pressure_lift = out.result.CL;
    out.lift_newton = q * out.model.s_ref * cl_force;
    out.induced_drag_newton = q * out.model.s_ref * induced;
    out.source_panels = static_cast<long>(out.model.n_panels());
    out.wake_panels = static_cast<long>(out.model.n_wake_panels());
    return out;
}

}  // namespace halvane::panel_method
