#include "wing/katz_lattice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "common/numeric.h"
#include "wing/lattice_services.h"

namespace halvane::wing::katz {

using Eigen::Vector3d;
using Eigen::VectorXd;

namespace {

constexpr const char* TOO_FEW = "平面形の折れ点が足りません(2 点以上必要です)";
constexpr const char* NOT_AT_ROOT = "平面形の最初の折れ点は翼根(y=0)である必要があります";
constexpr const char* NOT_INCREASING = "平面形の折れ点は翼幅方向に増加している必要があります";
constexpr const char* BAD_CHORD = "コード長は正の値である必要があります";
constexpr const char* COLLAPSED = "つぶれたパネルができました(平面形を確認してください)";

std::vector<WingSection> check_sections(std::vector<WingSection> sections) {
    std::stable_sort(sections.begin(), sections.end(),
                     [](const WingSection& a, const WingSection& b) { return a.y < b.y; });
    if (sections.size() < 2) throw InvalidValue(TOO_FEW);
    if (!(std::abs(sections.front().y) <= 1e-9)) throw InvalidValue(NOT_AT_ROOT);
    for (size_t k = 0; k + 1 < sections.size(); ++k) {
        if (!(sections[k + 1].y > sections[k].y)) throw InvalidValue(NOT_INCREASING);
        if (!(sections[k].chord > 0.0)) throw InvalidValue(BAD_CHORD);
    }
    // A pointed tip is a planform; a tip chord below zero (or not a number)
    // folds the outer stage over itself, and a lattice that happens to miss
    // the fold would still be solved.
    if (!(sections.back().chord >= 0.0)) throw InvalidValue(BAD_CHORD);
    return sections;
}

// chord, x_le, z_le, twist at span station y, linear between break points.
struct Station {
    double chord, x_le, z_le, twist_deg;
};

Station station(const std::vector<WingSection>& s, double y) {
    if (y <= s.front().y) return {s.front().chord, s.front().x_le, s.front().z_le, s.front().twist_deg};
    if (y >= s.back().y) return {s.back().chord, s.back().x_le, s.back().z_le, s.back().twist_deg};
    size_t k = 0;
    while (k + 2 < s.size() && y > s[k + 1].y) ++k;
    const double t = (y - s[k].y) / (s[k + 1].y - s[k].y);
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return {lerp(s[k].chord, s[k + 1].chord), lerp(s[k].x_le, s[k + 1].x_le), lerp(s[k].z_le, s[k + 1].z_le),
            lerp(s[k].twist_deg, s[k + 1].twist_deg)};
}

}  // namespace

std::vector<int> segment_divisions(const std::vector<WingSection>& sorted, int n_span) {
    const int m = static_cast<int>(sorted.size()) - 1;
    std::vector<double> length(static_cast<size_t>(m));
    double total_length = 0.0;
    for (int k = 0; k < m; ++k) {
        length[k] = sorted[k + 1].y - sorted[k].y;
        total_length += length[k];
    }
    const int total = std::max(n_span, m);
    std::vector<double> raw(static_cast<size_t>(m));
    std::vector<int> div(static_cast<size_t>(m));
    int sum = 0;
    for (int k = 0; k < m; ++k) {
        raw[k] = total * length[k] / total_length;
        div[k] = std::max(1, static_cast<int>(std::floor(raw[k])));
        sum += div[k];
    }
    while (sum < total) {
        int best = 0;
        for (int k = 1; k < m; ++k) {
            if (raw[k] - div[k] > raw[best] - div[best]) best = k;
        }
        ++div[best];
        ++sum;
    }
    while (sum > total) {
        int best = -1;
        for (int k = 0; k < m; ++k) {
            if (div[k] > 1 && (best < 0 || raw[k] - div[k] < raw[best] - div[best])) best = k;
        }
        if (best < 0) break;
        --div[best];
        --sum;
    }
    return div;
}

SurfaceMesh build_surface(std::vector<WingSection> sections, int n_chord, int n_span, const CamberFunction& camber,
                          const std::string& name, const std::string& kind, const Vector3d& origin, bool cosine) {
    const std::vector<WingSection> s = check_sections(std::move(sections));
    const int nx = std::max(n_chord, 1);
    // The strips are laid between the stations the grid keeps as its lines;
    // every point of the surface is still taken from all of them. A dihedral
    // break 13 µm outboard of a planform station, a stage of its own, made
    // the glider's span efficiency 0.83 in place of 0.96 (0.06 at 1.3 µm),
    // and 67 µm its near-field drag 16 % high.
    std::vector<WingSection> grid;
    {
        VectorXd y(static_cast<Eigen::Index>(s.size())), chord(y.size());
        for (size_t k = 0; k < s.size(); ++k) {
            y[static_cast<Eigen::Index>(k)] = s[k].y;
            chord[static_cast<Eigen::Index>(k)] = s[k].chord;
        }
        for (const double line : lattice::grid_stations(y, chord)) grid.push_back({line});
    }
    const std::vector<int> div = segment_divisions(grid, n_span);
    const bool horizontal = kind == "horizontal";

    // Strip edges of one side, then of the whole surface. Evenly spaced
    // strips stop a quarter strip short of the free tip (Hough's rule: G. R.
    // Hough, "Remarks on vortex-lattice methods", J. Aircraft 10 (1973)
    // 314-317): the tip's trailing vortex then stands where an even lattice
    // best represents the continuous loading's square-root fall to the tip.
    // Laid over the full span, 12 even strips per half put the lift slope of
    // a rectangle of aspect ratio 6 2.5 % high. The root (the symmetry plane,
    // or a fin's root) is not inset; cosine strips are already narrow at the
    // tip and reach it. Area, span and chord of reference stay the planform's.
    std::vector<double> side{0.0};
    double tip_inset = 0.0;
    for (size_t k = 0; k < div.size(); ++k) {
        const int count = div[k];
        const double length = grid[k + 1].y - grid[k].y;
        const double quarter = !cosine && k + 1 == div.size() ? 0.25 : 0.0;
        for (int m = 1; m <= count; ++m) {
            const double t = cosine ? 0.5 * (1.0 - std::cos(std::numbers::pi * m / count))
                                    : static_cast<double>(m) / (count + quarter);
            side.push_back(grid[k].y + length * t);
        }
        if (quarter > 0.0) tip_inset = quarter * length / (count + quarter);
    }
    std::vector<double> edges;
    if (horizontal) {
        for (size_t m = side.size() - 1; m >= 1; --m) edges.push_back(-side[m]);
    }
    edges.insert(edges.end(), side.begin(), side.end());
    const int ny = static_cast<int>(edges.size()) - 1;
    const double tip = std::max(s.back().y, 1e-9);

    // (x, offset) of the mean surface at span coordinate yy and chord fraction
    // xi; with `cambered` false, of the surface without its camber.
    auto mean_surface = [&](double yy, double xi, bool cambered) -> std::pair<double, double> {
        const Station st = station(s, std::abs(yy));
        const double zc = camber && cambered ? camber(std::abs(yy) / tip, xi) : 0.0;
        const double tw = radians(st.twist_deg);
        const double u = (xi - 0.25) * st.chord;
        const double w = zc * st.chord;
        return {st.x_le + 0.25 * st.chord + u * std::cos(tw) + w * std::sin(tw),
                st.z_le - u * std::sin(tw) + w * std::cos(tw)};
    };
    // Where the cambered surface stands steep across the span (see
    // lattice::STEEP_MEAN_SURFACE_DEG) the lattice lies on the surface
    // without camber, the camber in its normals alone.
    bool flat = false;
    auto surface = [&](double yy, double xi) { return mean_surface(yy, xi, !flat); };
    auto place = [horizontal](double x, double offset, double span) {
        return horizontal ? Vector3d(x, span, offset) : Vector3d(x, offset, span);
    };
    auto surface_point = [&](double yy, double xi) {
        const auto [x, o] = surface(yy, xi);
        return place(x, o, yy);
    };

    SurfaceMesh mesh;
    mesh.name = name;
    mesh.kind = kind;
    mesh.nx = nx;
    mesh.ny = ny;
    mesh.qf.resize((nx + 1) * (ny + 1), 3);
    Points3 qp((nx + 1) * (ny + 1), 3);  // geometric panel corners, for the areas

    const double step = 0.25 / nx;
    // The unit normal at strip j, chord fraction xi: of the cambered surface,
    // or (thin) from the camber line's slope along the chord and the surface
    // without camber across the span, normal to the stream. The two differ by
    // the camber line's slope times the spanwise slope of the lines of
    // constant chord fraction, and by the camber's rise across the span:
    // a few degrees on a swept or tapered wing, up to 90° where the chord
    // changes by far more than the strip's width.
    auto unit_normal = [&](int j, double xi, bool thin) {
        const double y0 = edges[j], y1 = edges[j + 1], ym = 0.5 * (y0 + y1);
        const auto [x1, o1] = mean_surface(ym, xi + step, true);
        const auto [x0, o0] = mean_surface(ym, xi - step, true);
        const auto [xr, orr] = mean_surface(y1, xi, !thin);
        const auto [xl, ol] = mean_surface(y0, xi, !thin);
        Vector3d normal = place(x1 - x0, o1 - o0, 0.0).cross(place(thin ? 0.0 : xr - xl, orr - ol, y1 - y0));
        const double length = normal.norm();
        if (!(length >= EPS)) throw InvalidValue(COLLAPSED);
        normal /= length;
        if ((horizontal ? normal.z() : normal.y()) < 0.0) normal = -normal;
        return normal;
    };
    if (camber) {
        const double limit = std::cos(radians(lattice::STEEP_MEAN_SURFACE_DEG));
        for (int j = 0; j < ny && !flat; ++j) {
            for (int i = 0; i < nx && !flat; ++i) {
                const double xi = (i + 0.75) / nx;
                flat = unit_normal(j, xi, false).dot(unit_normal(j, xi, true)) < limit;
            }
        }
    }
    mesh.flat_camber = flat;
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            const double xi_ring = i < nx ? (i + 0.25) / nx : 1.0;
            mesh.qf.row(i * (ny + 1) + j) = surface_point(edges[j], xi_ring).transpose();
            qp.row(i * (ny + 1) + j) = surface_point(edges[j], static_cast<double>(i) / nx).transpose();
        }
    }

    mesh.qc.resize(nx * ny, 3);
    mesh.normals.resize(nx * ny, 3);
    mesh.chord_local.resize(nx, ny);
    mesh.widths.resize(nx, ny);
    for (int j = 0; j < ny; ++j) {
        const double y0 = edges[j], y1 = edges[j + 1], ym = 0.5 * (y0 + y1);
        const double chord = station(s, std::abs(ym)).chord;
        for (int i = 0; i < nx; ++i) {
            const double xi = (i + 0.75) / nx;
            mesh.qc.row(i * ny + j) = surface_point(ym, xi).transpose();
            mesh.normals.row(i * ny + j) = unit_normal(j, xi, flat).transpose();
            mesh.chord_local(i, j) = chord;
            mesh.widths(i, j) = std::abs(y1 - y0);
        }
    }

    mesh.areas.resize(nx, ny);
    auto corner = [&](int i, int j) -> Vector3d { return qp.row(i * (ny + 1) + j).transpose(); };
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            const Vector3d a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            mesh.areas(i, j) = 0.5 * ((b - a).cross(d - a).norm() + (c - b).cross(d - b).norm());
        }
    }

    // The far-field trace follows the planform's offsets alone. Through the
    // twisted, cambered trailing edge it stood up wherever the chord jumps
    // (a 0.84 m and a 2.76 m chord side by side at 4° of washout put their
    // trailing edges 0.11 m apart over a strip of 16 mm): a fence the
    // planar wing does not have, which took e to 1.10.
    mesh.wake_trace.resize(ny + 1, 3);
    for (int j = 0; j <= ny; ++j) {
        const Station st = station(s, std::abs(edges[j]));
        mesh.wake_trace.row(j) = place(st.x_le + st.chord, st.z_le, edges[j]).transpose();
    }

    mesh.qf.rowwise() += origin.transpose();
    mesh.qc.rowwise() += origin.transpose();
    mesh.wake_trace.rowwise() += origin.transpose();
    mesh.span_pos = Eigen::Map<const VectorXd>(edges.data(), ny + 1).array() + (horizontal ? origin.y() : origin.z());

    double half_area = 0.0;
    for (size_t k = 0; k + 1 < s.size(); ++k) half_area += 0.5 * (s[k].chord + s[k + 1].chord) * (s[k + 1].y - s[k].y);
    const VectorXd sample = linspace(0.0, s.back().y, 801);
    VectorXd ys(static_cast<Eigen::Index>(s.size())), cs(ys.size());
    for (size_t k = 0; k < s.size(); ++k) {
        ys[k] = s[k].y;
        cs[k] = s[k].chord;
    }
    const VectorXd chords = interp(sample, ys, cs);
    mesh.mac = half_area > 0.0 ? trapz(chords.array().square().matrix(), sample) / half_area : 0.0;
    mesh.area = horizontal ? 2.0 * half_area : half_area;
    mesh.span = horizontal ? 2.0 * s.back().y : s.back().y;
    mesh.tip_inset = tip_inset;
    return mesh;
}

Rings ring_corners(const SurfaceMesh& mesh, std::optional<double> wake_length, const Vector3d& wake_dir) {
    Rings rings;
    rings.reserve(static_cast<size_t>(mesh.panels()));
    for (int i = 0; i < mesh.nx; ++i) {
        for (int j = 0; j < mesh.ny; ++j) {
            rings.push_back(
                {mesh.corner(i, j), mesh.corner(i, j + 1), mesh.corner(i + 1, j + 1), mesh.corner(i + 1, j)});
        }
    }
    if (wake_length && *wake_length != 0.0) {
        const Vector3d shift = *wake_length * wake_dir / std::max(wake_dir.norm(), EPS);
        for (size_t k = static_cast<size_t>((mesh.nx - 1) * mesh.ny); k < rings.size(); ++k) {
            rings[k][2] += shift;
            rings[k][3] += shift;
        }
    }
    return rings;
}

Rings trailing_edge_wakes(const SurfaceMesh& mesh, double wake_length, const Vector3d& wake_dir) {
    const Vector3d shift = wake_length * wake_dir / std::max(wake_dir.norm(), EPS);
    Rings wakes;
    wakes.reserve(static_cast<size_t>(mesh.ny));
    for (int j = 0; j < mesh.ny; ++j) {
        const Vector3d left = mesh.corner(mesh.nx, j), right = mesh.corner(mesh.nx, j + 1);
        wakes.push_back({left, right, right + shift, left + shift});
    }
    return wakes;
}

Ring mirror_ring(const Ring& ring) {
    Ring image = ring;
    for (Vector3d& c : image) c.z() = -c.z();
    return image;
}

Rings mirror_rings(const Rings& rings) {
    Rings image;
    image.reserve(rings.size());
    for (const Ring& r : rings) image.push_back(mirror_ring(r));
    return image;
}

Rings wake_rings(const Points3& wake_points, int rows, int columns) {
    Rings rings;
    if (rows < 2) return rings;
    rings.reserve(static_cast<size_t>((rows - 1) * columns));
    auto at = [&](int r, int c) -> Vector3d { return wake_points.row(r * (columns + 1) + c).transpose(); };
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c < columns; ++c) rings.push_back({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)});
    }
    return rings;
}

namespace {

// The Biot-Savart law of the segment a -> b with r1 = p - a, r2 = p - b
// and their lengths.
Vector3d side_velocity(const Vector3d& r1, const Vector3d& r2, double r1n, double r2n, double core) {
    constexpr double four_pi = 4.0 * std::numbers::pi;
    const Vector3d r0 = r1 - r2;  // b - a
    const Vector3d cross = r1.cross(r2);
    const double c2 = cross.squaredNorm();
    const double r0_2 = r0.squaredNorm();
    if (!(r0_2 > 0.0) || r1n < core || r2n < core || c2 / r0_2 < core * core) return Vector3d::Zero();
    const double k = (r0.dot(r1) / r1n - r0.dot(r2) / r2n) / (four_pi * c2);
    if (!std::isfinite(k)) return Vector3d::Zero();
    return cross * k;
}

}  // namespace

Vector3d segment_velocity(const Vector3d& p, const Vector3d& a, const Vector3d& b, double core) {
    const Vector3d r1 = p - a, r2 = p - b;
    return side_velocity(r1, r2, r1.norm(), r2.norm(), core);
}

RingVelocity ring_velocity(const Vector3d& point, const Ring& ring, double core) {
    // Each corner's distance serves the two sides that meet there.
    const std::array<Vector3d, 4> r{point - ring[0], point - ring[1], point - ring[2], point - ring[3]};
    const std::array<double, 4> n{r[0].norm(), r[1].norm(), r[2].norm(), r[3].norm()};
    RingVelocity v;
    v.trailing = side_velocity(r[1], r[2], n[1], n[2], core) + side_velocity(r[3], r[0], n[3], n[0], core);
    v.full = v.trailing + side_velocity(r[0], r[1], n[0], n[1], core) + side_velocity(r[2], r[3], n[2], n[3], core);
    return v;
}

long influence_chunk(long points, long rings) {
    const double by_size = 2'000'000.0 / std::max(12.0 * static_cast<double>(rings), 1.0);
    return static_cast<long>(std::max(4.0, std::min(static_cast<double>(points), by_size)));
}

}  // namespace halvane::wing::katz
