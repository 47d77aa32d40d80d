#include "aircraft/aircraft_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "aircraft/aircraft_stl.h"
#include "common/json_text.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"
#include "geometry3d/part_geometry.h"

namespace halvane::aircraft {

namespace {

constexpr double kPi = std::numbers::pi;

template <size_t N>
Eigen::Map<const Eigen::VectorXd> as_vector(const std::array<double, N>& values) {
    return Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(N));
}

// n points counter-clockwise round the square of half-side r from (r, 0),
// as circle_ring's run from +X. An even count of six or more holds the four
// corners, so that the ring is the square itself (its area 4 r^2), with
// round(n / 8) equal steps on each half side and the rest on the top and the
// bottom: the ring is its own mirror image across x = 0 (point j that of
// point n/2 - j, as on the circle) and across y = 0, and a boom lofted from
// it has no side force at no sideslip. Sampled equally along the perimeter
// from the corner (r, r), as it was, the ring was neither (at 22 points,
// its top from x = r to x = -9r/11 and two corners cut, 0.8 % of the area).
// Other counts are spaced equally along the perimeter from (r, 0).
Eigen::MatrixX2d square_ring(double r, int n) {
    Eigen::MatrixX2d ring(n, 2);
    if (n >= 6 && n % 2 == 0) {
        const int h = std::max(1, static_cast<int>(std::lround(n / 8.0)));  // steps on a half side
        const int w = n / 2 - 2 * h;                                         // steps on the top
        // Coordinates as r times a ratio of integers, each the exact negative
        // of its mirror image's.
        auto side = [&](int i) { return r * static_cast<double>(i) / h; };
        auto across = [&](int i) { return r * static_cast<double>(w - 2 * i) / w; };
        int k = 0;
        for (int i = 0; i < h; ++i) ring.row(k++) << r, side(i);
        for (int i = 0; i < w; ++i) ring.row(k++) << across(i), r;
        for (int i = 0; i < 2 * h; ++i) ring.row(k++) << -r, side(h - i);
        for (int i = 0; i < w; ++i) ring.row(k++) << -across(i), -r;
        for (int i = 0; i < h; ++i) ring.row(k++) << r, side(i - h);
        return ring;
    }
    const double corners[6][2] = {{r, 0.0}, {r, r}, {-r, r}, {-r, -r}, {r, -r}, {r, 0.0}};
    const double lengths[5] = {r, 2.0 * r, 2.0 * r, 2.0 * r, r};
    for (int k = 0; k < n; ++k) {
        double s = 8.0 * r * k / n;
        int seg = 0;
        while (seg < 4 && s >= lengths[seg]) s -= lengths[seg++];
        const double frac = lengths[seg] > 0.0 ? std::min(s / lengths[seg], 1.0) : 0.0;
        ring(k, 0) = corners[seg][0] + (corners[seg + 1][0] - corners[seg][0]) * frac;
        ring(k, 1) = corners[seg][1] + (corners[seg + 1][1] - corners[seg][1]) * frac;
    }
    return ring;
}

Eigen::MatrixX2d circle_ring(double r, int n) {
    Eigen::MatrixX2d ring(n, 2);
    for (int k = 0; k < n; ++k) {
        double theta = 2.0 * kPi * k / n;
        ring(k, 0) = r * std::cos(theta);
        ring(k, 1) = r * std::sin(theta);
    }
    return ring;
}

// Rings joined point to point, both ends closed by fans to the given centres
// where those see the whole end ring (cap_body_end).
Mesh loft_with_centres(const std::vector<double>& zs, const std::vector<Eigen::MatrixX2d>& rings,
                       const Eigen::Vector2d& front, const Eigen::Vector2d& back) {
    const int R = static_cast<int>(rings.size());
    const int n = static_cast<int>(rings.front().rows());
    Mesh mesh;
    mesh.vertices.resize(static_cast<Eigen::Index>(R) * n + 2, 3);
    for (int k = 0; k < R; ++k) {
        for (int j = 0; j < n; ++j) mesh.vertices.row(k * n + j) << rings[k](j, 0), rings[k](j, 1), zs[k];
    }
    mesh.vertices.row(R * n) << front.x(), front.y(), zs.front();
    mesh.vertices.row(R * n + 1) << back.x(), back.y(), zs.back();
    mesh.quads.reserve(static_cast<size_t>((R - 1) * n));
    for (int k = 0; k + 1 < R; ++k) {
        for (int j = 0; j < n; ++j) {
            int j2 = (j + 1) % n;
            mesh.quads.push_back({k * n + j, (k + 1) * n + j, (k + 1) * n + j2, k * n + j2});
        }
    }
    mesh.tris.reserve(static_cast<size_t>(2 * n));
    cap_body_end(mesh, 0, n, R * n, false);
    cap_body_end(mesh, (R - 1) * n, n, R * n + 1, true);
    return mesh;
}

void check_rings(size_t n_zs, size_t n_rings) {
    if (n_rings == 0) throw InvalidValue("輪が1つもありません");
    if (n_zs != n_rings) throw InvalidValue("輪の位置と輪の数が一致しません");
}

// Stores a mesh with its colour as the named part.
void add_part(PartMeshMap& parts, const std::string& name, Mesh mesh, const Rgb& color) {
    PartMesh part;
    static_cast<Mesh&>(part) = std::move(mesh);
    part.color = color;
    parts.insert_or_assign(name, std::move(part));
}

// Twice the signed area of a closed polygon (no repeated closing point):
// positive when its points run counter-clockwise.
double twice_signed_area(const Eigen::MatrixX2d& ring) {
    double sum = 0.0;
    const Eigen::Index n = ring.rows();
    for (Eigen::Index k = 0; k < n; ++k) {
        const Eigen::Index k2 = (k + 1) % n;
        sum += ring(k, 0) * ring(k2, 1) - ring(k2, 0) * ring(k, 1);
    }
    return sum;
}

// Turns a resampled section ring so that the loft joins it point to point
// with the ring before it without twisting: it runs the same way round as
// `previous` (kept at its first point), and starts at the point from which
// its shape, centred and scaled to a common size, lies nearest to the
// previous ring's. A ring that already matches stays as it is.
void align_ring(const Eigen::MatrixX2d& previous, Eigen::MatrixX2d& ring) {
    const Eigen::Index n = ring.rows();
    if (n < 3 || previous.rows() != n) return;
    const double sense = twice_signed_area(previous) * twice_signed_area(ring);
    if (sense < 0.0) {
        Eigen::MatrixX2d reversed(n, 2);
        for (Eigen::Index k = 0; k < n; ++k) reversed.row(k) = ring.row((n - k) % n);
        ring = std::move(reversed);
    }
    auto normalised = [n](const Eigen::MatrixX2d& m) {
        Eigen::MatrixX2d out = m.rowwise() - m.colwise().mean();
        const double size = std::sqrt(out.squaredNorm() / static_cast<double>(n));
        if (size > 0.0) out /= size;
        return out;
    };
    const Eigen::MatrixX2d a = normalised(previous), b = normalised(ring);
    auto cost_of = [&](Eigen::Index shift) {
        double cost = 0.0;
        for (Eigen::Index j = 0; j < n; ++j) cost += (b.row((j + shift) % n) - a.row(j)).squaredNorm();
        return cost;
    };
    Eigen::Index best = 0;
    double best_cost = cost_of(0);
    for (Eigen::Index shift = 1; shift < n; ++shift) {
        const double cost = cost_of(shift);
        // Within rounding of the best so far, the smaller shift is kept.
        if (cost < best_cost - 1e-9 * (1.0 + best_cost)) {
            best_cost = cost;
            best = shift;
        }
    }
    if (best == 0) return;
    Eigen::MatrixX2d turned(n, 2);
    for (Eigen::Index j = 0; j < n; ++j) turned.row(j) = ring.row((j + best) % n);
    ring = std::move(turned);
}

// Fuselage station of a Z position.
double fuselage_t(const AircraftSpec& spec, double z) {
    return (z - spec.nose_z()) / std::max(spec.fuselage_len_m, 1e-9);
}

}  // namespace

// --------------------------------------------------- wing sections

double dihedral_rise(double d, double half_span, double dihedral_deg, std::optional<double> outer_deg,
                     double break_frac) {
    if (!outer_deg || break_frac >= 1.0) return d * std::tan(radians(dihedral_deg));
    double b = half_span * break_frac;
    return std::min(d, b) * std::tan(radians(dihedral_deg)) + std::max(0.0, d - b) * std::tan(radians(*outer_deg));
}

double dihedral_at(const AircraftSpec& spec, double s) {
    return spec.dihedral_break >= 1.0 || s <= spec.dihedral_break ? spec.dihedral_deg : spec.dihedral_outer_deg;
}

AirfoilRef wing_airfoil(const AircraftSpec& spec) { return AirfoilRef(spec.wing_airfoil_id, spec.airfoil_scale); }

AirfoilRef tail_airfoil(const AircraftSpec& spec) { return AirfoilRef(spec.tail_airfoil_id, spec.airfoil_scale); }

namespace {

SectionLoop source_section(const SectionSource& source, int wing_airfoil_id, bool airfoil_scale, int airfoil_id,
                           double chord, int n_pts, double thickness, double camber) {
    AirfoilRef ref(airfoil_id != 0 ? airfoil_id : wing_airfoil_id, airfoil_scale);
    return source(ref, chord, n_pts, thickness, camber);
}

SectionSource default_source() {
    return [](const AirfoilRef& ref, double chord, int n_pts, double thickness, double camber) {
        return geometry::section_for(ref, chord, n_pts, thickness, camber);
    };
}

}  // namespace

SectionFunction wing_section_at(const AircraftSpec& spec) { return wing_section_at(spec, default_source()); }

namespace {

SectionFunction wing_section_at(const AircraftSpec& spec, std::vector<PlanformStation> stations,
                                SectionSource source) {
    const double half = std::max(0.5 * spec.span_m, 1e-6);
    const double blend = std::max(spec.airfoil_blend_m, 0.0);
    const int wing_id = spec.wing_airfoil_id;
    const bool scale = spec.airfoil_scale;
    return [stations = std::move(stations), half, blend, wing_id, scale, source = std::move(source)](
               double s, double chord, int n_pts, double thickness, double camber) -> SectionLoop {
        const size_t n = stations.size();
        size_t i = 0;
        while (i + 2 < n && s > stations[i + 1].s) ++i;
        const int a = stations[i].airfoil_id;
        SectionLoop own = source_section(source, wing_id, scale, a, chord, n_pts, thickness, camber);
        if (i == 0 || blend <= 0.0) return own;
        const double s0 = stations[i].s;
        const double s1 = stations[i + 1].s;
        const double w = std::min(blend / half, std::max(s1 - s0, 1e-9));
        if (s >= s0 + w) return own;
        const int p = stations[i - 1].airfoil_id;
        if (p == a) return own;
        const double t = std::clamp((s - s0) / w, 0.0, 1.0);
        SectionLoop inboard = source_section(source, wing_id, scale, p, chord, n_pts, thickness, camber);
        return inboard * (1.0 - t) + own * t;
    };
}

std::vector<double> blend_edges(const AircraftSpec& spec, const std::vector<PlanformStation>& stations) {
    const double blend = std::max(spec.airfoil_blend_m, 0.0);
    if (!(blend > 0.0)) return {};
    const double half = std::max(0.5 * spec.span_m, 1e-6);
    std::vector<double> edges;
    for (size_t i = 1; i + 1 < stations.size(); ++i) {
        // A panel of no width (a repeated break point, where the chord
        // steps) takes no section and so has no band: its edge would only
        // leave a sliver strip a nanometre wide.
        if (stations[i + 1].s - stations[i].s < 1e-9) continue;
        edges.push_back(stations[i].s + std::min(blend / half, std::max(stations[i + 1].s - stations[i].s, 1e-9)));
    }
    return edges;
}

}  // namespace

SectionFunction wing_section_at(const AircraftSpec& spec, SectionSource source) {
    return wing_section_at(spec, spec.planform_stations(), std::move(source));
}

std::vector<double> blend_edges(const AircraftSpec& spec) {
    const double blend = std::max(spec.airfoil_blend_m, 0.0);
    if (!(blend > 0.0)) return {};
    return blend_edges(spec, spec.planform_stations());
}

// --------------------------------------------------------- wing loft

Mesh loft_surface(double half_span, double root_chord, double tip_chord, double dihedral_deg, double sweep_deg,
                  double twist_deg, double thickness, double camber, const Vector3d& origin,
                  const LoftOptions& options) {
    std::vector<double> stations;
    if (options.n_span > 0) {
        Eigen::VectorXd even = linspace(0.0, 1.0, options.n_span);
        stations.assign(even.data(), even.data() + even.size());
    }
    std::vector<double> required;
    auto add = [&](double s) {
        if (s > 0.0 && s < 1.0) required.push_back(s);
    };
    if (options.dihedral_outer_deg) add(options.dihedral_break);
    for (double s : options.chord_breaks) add(s);
    for (double s : options.blend_edges) add(s);
    if (options.cosine_span && stations.size() > 1) {
        const double start = std::clamp(options.cosine_start, 0.0, 0.5);
        const size_t first = start > 0.0 && stations.size() > 2 ? 1 : 0;
        const double last = static_cast<double>(stations.size() - 1 - first);
        for (size_t k = first; k < stations.size(); ++k) {
            const double u = 0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(k - first) / last));
            stations[k] = first ? start + (1.0 - start) * u : u;
        }
        stations.front() = 0.0;
        stations.back() = 1.0;
        // A station too close to a required one would leave a sliver strip;
        // the start is required itself.
        std::vector<double> kept{0.0};
        if (first) kept.push_back(stations[1]);
        for (size_t k = 1 + first; k + 1 < stations.size(); ++k) {
            const double spacing = std::min(stations[k] - stations[k - 1], stations[k + 1] - stations[k]);
            const bool crowded = std::any_of(required.begin(), required.end(), [&](double r) {
                return std::fabs(r - stations[k]) < spacing / 3.0;
            });
            if (!crowded) kept.push_back(stations[k]);
        }
        kept.push_back(1.0);
        stations = std::move(kept);
    }
    stations.insert(stations.end(), required.begin(), required.end());
    std::sort(stations.begin(), stations.end());
    stations.erase(std::unique(stations.begin(), stations.end()), stations.end());
    if (stations.empty()) throw InvalidValue("翼の断面位置がありません");
    // A station where the chord steps is lofted twice, the inboard chord
    // first: one ring would spread the step over the next strip.
    std::vector<std::optional<double>> outboard_chord(stations.size());
    for (const auto& [step, chord] : options.chord_steps) {
        if (!(step > 0.0 && step < 1.0)) continue;
        auto at = std::find(stations.begin(), stations.end(), step);
        if (at == stations.end()) continue;
        const auto k = static_cast<std::ptrdiff_t>(at - stations.begin()) + 1;
        if (static_cast<size_t>(k) < stations.size() && stations[static_cast<size_t>(k)] == step) continue;
        stations.insert(stations.begin() + k, step);
        outboard_chord.insert(outboard_chord.begin() + k, chord);
    }

    const bool reversed = !(options.side > 0.0) && !options.vertical;
    std::vector<Eigen::MatrixX3d> rings;
    rings.reserve(stations.size());
    for (size_t station = 0; station < stations.size(); ++station) {
        const double s = stations[station];
        const double c = outboard_chord[station]         ? *outboard_chord[station]
                         : options.chord_at ? options.chord_at(s)
                                            : root_chord + (tip_chord - root_chord) * s;
        const double d = half_span * s;
        const double sweep = d * std::tan(radians(sweep_deg));
        const double rise =
            dihedral_rise(d, half_span, dihedral_deg, options.dihedral_outer_deg, options.dihedral_break);
        const double tau = radians(twist_deg * s);
        SectionLoop section;
        if (options.section_at) {
            section = options.section_at(s, c, options.n_chord, thickness, camber);
        } else if (options.airfoil) {
            section = geometry::section_for(*options.airfoil, c, options.n_chord, thickness, camber);
        } else {
            section = geometry::airfoil_section(c, options.n_chord, thickness, camber);
        }
        if (!rings.empty() && section.rows() != rings.front().rows())
            throw InvalidValue("翼断面の点数が断面ごとに異なります");
        const double ct = std::cos(tau), st = std::sin(tau);
        Eigen::MatrixX3d ring(section.rows(), 3);
        for (Eigen::Index k = 0; k < section.rows(); ++k) {
            const double u = section(k, 0) - 0.25 * c;
            const double v = section(k, 1);
            const double u2 = u * ct + v * st;
            const double v2 = -u * st + v * ct;
            if (options.vertical) {
                ring.row(k) << origin.x() + v2, origin.y() + d, origin.z() + sweep + u2;
            } else {
                ring.row(k) << origin.x() + options.side * d, origin.y() + rise + v2, origin.z() + sweep + u2;
            }
        }
        rings.push_back(std::move(ring));
    }

    const int R = static_cast<int>(rings.size());
    const int N = static_cast<int>(rings.front().rows());
    Mesh mesh;
    mesh.vertices.resize(static_cast<Eigen::Index>(R) * N + (options.cap_root ? 2 : 1), 3);
    for (int j = 0; j < R; ++j) mesh.vertices.middleRows(static_cast<Eigen::Index>(j) * N, N) = rings[j];
    mesh.quads.reserve(static_cast<size_t>((R - 1) * N));
    for (int j = 0; j + 1 < R; ++j) {
        for (int i = 0; i < N; ++i) {
            const int i2 = (i + 1) % N;
            const int a = j * N + i, b = j * N + i2, c = (j + 1) * N + i2, d = (j + 1) * N + i;
            // Reversed keeping the first corner (as reverse_faces does), so that
            // the left half splits along the mirror image of the right half's
            // diagonal: a twisted quad is not planar, and (d, c, b, a) would
            // split it along b-d, making the exported left half no mirror image.
            mesh.quads.push_back(reversed ? Quad{a, d, c, b} : Quad{a, b, c, d});
        }
    }
    const int centre = R * N;
    mesh.tris.reserve(static_cast<size_t>(options.cap_root ? 2 * N : N));
    cap_end_section(mesh, (R - 1) * N, N, centre, reversed);
    // The root faces the other way along the span from the tip.
    if (options.cap_root) cap_end_section(mesh, 0, N, centre + 1, !reversed);
    return mesh;
}

namespace {

// The root quarter-chord point on the spine curve read once.
Vector3d wing_origin(const AircraftSpec& spec, const std::vector<SpinePoint>& spine) {
    auto [lateral, vertical] = spine_offset_at(spine, fuselage_t(spec, spec.wing_z_m));
    return {lateral, vertical + 0.55 * spec.fuselage_radius_m + spec.wing_y_offset_m, spec.wing_z_m};
}

// A repeated break point steps the chord: its last row gives the chord
// outboard of it, where chord_at gives the inboard one.
std::vector<std::pair<double, double>> chord_steps(const std::vector<PlanformSection>& sections) {
    std::vector<std::pair<double, double>> steps;
    for (size_t i = 1; i + 1 < sections.size(); ++i) {
        if (sections[i].s == sections[i - 1].s && sections[i + 1].s != sections[i].s &&
            sections[i].chord_m != chord_at(sections, sections[i].s)) {
            steps.emplace_back(sections[i].s, sections[i].chord_m);
        }
    }
    return steps;
}

void apply_resolution(LoftOptions& options, const std::optional<LoftResolution>& resolution) {
    if (!resolution) return;
    if (resolution->n_chord < 3 || resolution->n_span < 2) {
        throw InvalidValue("翼のロフトの分割数が少なすぎます（翼弦方向 3 点以上、翼幅方向 2 断面以上）");
    }
    options.n_chord = resolution->n_chord;
    options.n_span = resolution->n_span;
    options.cosine_span = true;
    options.cosine_start = resolution->cosine_start;
    options.chord_breaks.insert(options.chord_breaks.end(), resolution->stations.begin(), resolution->stations.end());
}

}  // namespace

Vector3d wing_origin(const AircraftSpec& spec) { return wing_origin(spec, spec.fuselage_spine_stations()); }

std::vector<std::pair<double, double>> chord_steps(const AircraftSpec& spec) {
    return chord_steps(spec.planform_sections());
}

Mesh build_wing(const AircraftSpec& spec, const AirframeTables& tables, double side,
                const std::optional<LoftResolution>& resolution) {
    LoftOptions options;
    options.side = side;
    options.n_span = 18;
    apply_resolution(options, resolution);
    options.dihedral_outer_deg = spec.dihedral_outer_deg;
    options.dihedral_break = spec.dihedral_break;
    options.section_at = wing_section_at(spec, tables.planform, default_source());
    options.chord_at = [&tables](double s) { return tables.chord_at(s); };
    for (const auto& section : tables.sections) options.chord_breaks.push_back(section.s);
    options.chord_steps = chord_steps(tables.sections);
    options.blend_edges = blend_edges(spec, tables.planform);
    return loft_surface(0.5 * spec.span_m, spec.root_chord_m, spec.tip_chord_m, spec.dihedral_deg, spec.sweep_deg,
                        spec.twist_deg, spec.thickness, spec.camber, wing_origin(spec, tables.spine), options);
}

Mesh build_wing(const AircraftSpec& spec, double side, const std::optional<LoftResolution>& resolution) {
    return build_wing(spec, AirframeTables(spec), side, resolution);
}

// ---------------------------------------------- fuselage outlines

namespace {

// The least radius of a body section, and of the tail boom: what stands in
// for a radius of zero, so that the loft keeps a shape. It goes with the
// fuselage radius (1/4000 and 1/400 of it; 0.1 mm and 1 mm on the default
// glider's 0.4 m), and is 0.1 mm and 1 mm only for a fuselage of no radius:
// fixed in metres, a 1:100 copy of the default glider had a boom twice as
// thick as its own.
double least_section_radius(const AircraftSpec& spec) {
    return spec.fuselage_radius_m > 0.0 ? 0.00025 * spec.fuselage_radius_m : 0.0001;
}

double least_boom_radius(const AircraftSpec& spec) {
    return spec.fuselage_radius_m > 0.0 ? 0.0025 * spec.fuselage_radius_m : 0.001;
}

}  // namespace

double fuselage_radius_at(const AircraftSpec& spec, double t) {
    const double R = spec.fuselage_radius_m;
    const double b = spec.boom_start_ratio;
    if (b <= 0.0) return R * interp(t, as_vector(FUSELAGE_T), as_vector(FUSELAGE_R));
    const double rb = std::max(spec.boom_radius_m, least_boom_radius(spec));
    if (t >= b) return 0.35 * rb;
    return std::max(R * interp(t / b, as_vector(POD_T), as_vector(POD_R)), 0.35 * rb);
}

Eigen::MatrixX2d default_fuselage_outline(const AircraftSpec& spec, double t, int n) {
    if (n < 1) throw InvalidValue("断面の点数は1以上でなければなりません");
    const double r = std::max(fuselage_radius_at(spec, t), least_section_radius(spec));
    const double b = spec.boom_start_ratio;
    const bool square = b > 0.0 && t >= b && spec.boom_shape == "square";
    Eigen::MatrixX2d ring = square ? square_ring(r, n) : circle_ring(r, n);
    Eigen::MatrixX2d closed(n + 1, 2);
    closed.topRows(n) = ring;
    closed.row(n) = ring.row(0);
    return closed;
}

namespace {

// Whether a section line writes a comma between two digits in a piece
// (between blanks) that has no point ("0,5, 0,1", "0,5, 0.1"): decimal
// commas, where the section box writes its decimals with a point and puts a
// comma between x and y. A piece written with points ("0.1,0.2,0") is a
// list.
bool decimal_comma_in(std::string_view line) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (size_t start = 0; start < line.size();) {
        size_t end = start;
        while (end < line.size() && !blank(line[end])) ++end;
        const std::string_view piece = line.substr(start, end - start);
        if (piece.find('.') == std::string_view::npos)
            for (size_t i = 1; i + 1 < piece.size(); ++i)
                if (piece[i] == ',' && is_digit(piece[i - 1]) && is_digit(piece[i + 1])) return true;
        start = end + 1;
    }
    return false;
}

// Whether two edges of the closed ring `ring` (n points, no closing repeat)
// that are not neighbours meet, touching included.
bool ring_crosses_itself(const Eigen::MatrixX2d& ring) {
    const Eigen::Index n = ring.rows();
    const auto side = [](const Eigen::RowVector2d& a, const Eigen::RowVector2d& b, const Eigen::RowVector2d& c) {
        const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
        return (cross > 0.0) - (cross < 0.0);
    };
    const auto within = [](const Eigen::RowVector2d& a, const Eigen::RowVector2d& b, const Eigen::RowVector2d& p) {
        return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y() &&
               p.y() <= std::max(a.y(), b.y());
    };
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::RowVector2d p1 = ring.row(i), p2 = ring.row((i + 1) % n);
        for (Eigen::Index j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // the edges meeting at the first point
            const Eigen::RowVector2d q1 = ring.row(j), q2 = ring.row((j + 1) % n);
            const int d1 = side(p1, p2, q1), d2 = side(p1, p2, q2), d3 = side(q1, q2, p1), d4 = side(q1, q2, p2);
            if (d1 * d2 < 0 && d3 * d4 < 0) return true;
            if ((d1 == 0 && within(p1, p2, q1)) || (d2 == 0 && within(p1, p2, q2)) ||
                (d3 == 0 && within(q1, q2, p1)) || (d4 == 0 && within(q1, q2, p2)))
                return true;
        }
    }
    return false;
}

}  // namespace

Eigen::MatrixX2d parse_outline(std::string_view text) {
    std::vector<std::array<double, 2>> points;
    std::vector<size_t> point_lines;
    const auto lines = split_lines(text);
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string number = std::to_string(index + 1);
        const std::string& raw = lines[index];
        std::string body = raw.substr(0, raw.find('#'));
        body = strip(body);
        if (body.empty()) continue;
        const bool decimal_comma = decimal_comma_in(body);
        std::replace(body.begin(), body.end(), ',', ' ');
        std::replace(body.begin(), body.end(), '\t', ' ');
        const auto fields = split_whitespace(body);
        const std::string quoted = strip(raw);
        if (fields.size() < 2) throw OutlineError(number + " 行目「" + quoted + "」: x と y の 2 つが要ります");
        auto x = parse_double(fields[0]);
        auto y = parse_double(fields[1]);
        // "0,5, 0,1" would read as x 0, y 5 with the rest dropped.
        if (decimal_comma && (fields.size() > 2 || !x || !y))
            throw OutlineError(number + " 行目「" + quoted + "」: 小数点は「.」で書いてください(「,」は x と y の区切りです)");
        if (!x || !y) throw OutlineError(number + " 行目「" + quoted + "」: 数値として読めません");
        if (!std::isfinite(*x) || !std::isfinite(*y)) throw OutlineError(number + " 行目: 数値が異常です");
        points.push_back({*x, *y});
        point_lines.push_back(index + 1);
    }
    if (points.size() < 4) throw OutlineError("点が足りません(閉じた形にするには 4 点以上必要です)");
    const auto n = static_cast<Eigen::Index>(points.size());
    Eigen::MatrixX2d out(n, 2);
    for (Eigen::Index k = 0; k < n; ++k) out.row(k) << points[static_cast<size_t>(k)][0], points[static_cast<size_t>(k)][1];
    const double size = std::max(out.col(0).maxCoeff() - out.col(0).minCoeff(), out.col(1).maxCoeff() - out.col(1).minCoeff());
    if (size <= 1e-9) throw OutlineError("大きさがありません(すべて同じ点です)");
    if ((out.row(0) - out.row(n - 1)).norm() > 0.001 * size) {
        throw OutlineError("形が閉じていません(先頭 " + format_g(out(0, 0), 4) + ", " + format_g(out(0, 1), 4) +
                           " と 末尾 " + format_g(out(n - 1, 0), 4) + ", " + format_g(out(n - 1, 1), 4) +
                           " を同じにしてください)");
    }
    // A section lies within a kilometre of the spine, as every length of the
    // airframe does; a finite but absurd coordinate would overflow the mesh.
    for (size_t k = 0; k < points.size(); ++k) {
        if (std::fabs(points[k][0]) > MAX_OUTLINE_COORDINATE_M || std::fabs(points[k][1]) > MAX_OUTLINE_COORDINATE_M)
            throw OutlineError(std::to_string(point_lines[k]) + " 行目: 数値が異常です");
    }
    double twice_area = 0.0;
    const Eigen::Index m = n - 1;
    for (Eigen::Index k = 0; k < m; ++k) {
        const Eigen::Index k2 = (k + 1) % m;
        twice_area += out(k, 0) * out(k2, 1) - out(k2, 0) * out(k, 1);
    }
    const double area = 0.5 * std::fabs(twice_area);
    if (area <= (0.001 * size) * (0.001 * size)) throw OutlineError("面積がほとんどありません(つぶれた形です)");
    out.row(n - 1) = out.row(0);
    if (outline_crosses_itself(out)) throw OutlineError("形が自分と交差しています(線が交わらない順に点を並べてください)");
    return out;
}

bool outline_crosses_itself(const Eigen::MatrixX2d& outline) {
    // The body lofts the outline as its FUSELAGE_SEG-point ring: a ring that
    // crosses itself turns one lobe of the body inside out, whose volume and
    // skin then count against the other's.
    Eigen::MatrixX2d ring;
    try {
        ring = section_ring(outline, FUSELAGE_SEG);
    } catch (const OutlineError&) {
        return false;  // no ring to loft: the body takes the default one
    }
    // A ring along one line (the widthless section of a pointed end) runs
    // back over itself but has no inside to turn out.
    Eigen::Index a = 0, b = 0;
    double longest = 0.0;
    for (Eigen::Index i = 0; i < ring.rows(); ++i) {
        for (Eigen::Index j = i + 1; j < ring.rows(); ++j) {
            const double d = (ring.row(j) - ring.row(i)).norm();
            if (d > longest) longest = d, a = i, b = j;
        }
    }
    if (!(longest > 0.0)) return false;
    const Eigen::RowVector2d along = (ring.row(b) - ring.row(a)) / longest;
    bool on_line = true;
    for (Eigen::Index k = 0; k < ring.rows() && on_line; ++k) {
        const Eigen::RowVector2d r = ring.row(k) - ring.row(a);
        on_line = std::fabs(along.x() * r.y() - along.y() * r.x()) <= 1e-9 * longest;
    }
    return !on_line && ring_crosses_itself(ring);
}

std::string format_outline(const Eigen::MatrixX2d& points, int decimals) {
    std::string text;
    for (Eigen::Index k = 0; k < points.rows(); ++k) {
        if (k > 0) text += '\n';
        text += format_fixed(points(k, 0), decimals) + ", " + format_fixed(points(k, 1), decimals);
    }
    return text;
}

Eigen::MatrixX2d resample_closed(const Eigen::MatrixX2d& points, int n) {
    Eigen::Index m = points.rows();
    if (m >= 2 && isclose(points(0, 0), points(m - 1, 0)) && isclose(points(0, 1), points(m - 1, 1))) --m;
    if (m < 3) throw OutlineError("点が足りません");
    std::vector<double> cum(static_cast<size_t>(m) + 1, 0.0);
    for (Eigen::Index k = 1; k <= m; ++k) {
        cum[static_cast<size_t>(k)] = cum[static_cast<size_t>(k) - 1] + (points.row(k % m) - points.row(k - 1)).norm();
    }
    const double S = cum.back();
    if (!(S > 1e-12)) throw OutlineError("大きさがありません");
    n = std::max(n, 0);
    Eigen::MatrixX2d out(n, 2);
    for (int k = 0; k < n; ++k) {
        const double u = S * k / n;
        // The last segment whose start lies at or before u: zero-length
        // segments never hold a point.
        size_t j = static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), u) - cum.begin()) - 1;
        j = std::min(j, static_cast<size_t>(m) - 1);
        const double len = cum[j + 1] - cum[j];
        const double frac = len > 0.0 ? (u - cum[j]) / len : 0.0;
        const auto a = points.row(static_cast<Eigen::Index>(j));
        const auto b = points.row(static_cast<Eigen::Index>((j + 1) % static_cast<size_t>(m)));
        out.row(k) = a + (b - a) * frac;
    }
    return out;
}

namespace {

// The index c for which point j of the ring is the mirror image across
// x = 0 of point (c - j) mod n, each within `tol`; none when the ring is not
// its own mirror image point for point.
std::optional<Eigen::Index> mirror_pairing(const Eigen::MatrixX2d& ring, double tol) {
    const Eigen::Index n = ring.rows();
    for (Eigen::Index c = 0; c < n; ++c) {
        bool paired = true;
        for (Eigen::Index j = 0; j < n && paired; ++j) {
            const Eigen::Index k = ((c - j) % n + n) % n;
            paired = std::fabs(ring(j, 0) + ring(k, 0)) <= tol && std::fabs(ring(j, 1) - ring(k, 1)) <= tol;
        }
        if (paired) return c;
    }
    return std::nullopt;
}

}  // namespace

// A mirror-symmetric outline gives a ring whose points lie half a step either side of the plane
// of symmetry, as the default sections' do (point j the mirror image of
// point c - j with c odd): neighbouring rings then join mirror points to
// mirror points, whatever the turn align_ring gives them. An outline whose
// first point lies on the plane would otherwise put ring points on it (c
// even), and the skin between such a ring and a default one would lean to
// one side. Rings already so placed, and outlines that are not symmetric,
// are resampled from their first point as before.
Eigen::MatrixX2d section_ring(const Eigen::MatrixX2d& outline, int n) {
    Eigen::MatrixX2d ring = resample_closed(outline, n);
    if (n < 2 || n % 2 != 0) return ring;
    const double size = std::max(ring.col(0).maxCoeff() - ring.col(0).minCoeff(),
                                 ring.col(1).maxCoeff() - ring.col(1).minCoeff());
    const double tol = 1e-9 * size;
    if (const auto c = mirror_pairing(ring, tol); c && *c % 2 == 1) return ring;
    // The outline's own corners, without a closing repeat, and their arc lengths.
    Eigen::Index m = outline.rows();
    if (m >= 2 && isclose(outline(0, 0), outline(m - 1, 0)) && isclose(outline(0, 1), outline(m - 1, 1))) --m;
    std::vector<double> cum(static_cast<size_t>(m) + 1, 0.0);
    for (Eigen::Index k = 1; k <= m; ++k) {
        const double edge = (outline.row(k % m) - outline.row(k - 1)).norm();
        cum[static_cast<size_t>(k)] = cum[static_cast<size_t>(k) - 1] + edge;
    }
    const double S = cum.back();
    // Where the outline meets the plane of symmetry, as an arc length.
    std::optional<double> on_plane;
    for (Eigen::Index k = 0; k < m && !on_plane; ++k) {
        const double x0 = outline(k, 0), x1 = outline((k + 1) % m, 0);
        const double len = cum[static_cast<size_t>(k) + 1] - cum[static_cast<size_t>(k)];
        if (std::fabs(x0) <= tol) on_plane = cum[static_cast<size_t>(k)];
        else if (len > 0.0 && (x0 < 0.0) != (x1 < 0.0) && std::fabs(x1) > tol)
            on_plane = cum[static_cast<size_t>(k)] + len * x0 / (x0 - x1);
    }
    if (!on_plane) return ring;
    // The start half a step past it, moved by whole steps to lie nearest the
    // outline's first point.
    const double step = S / n;
    double start = *on_plane + 0.5 * step;
    start -= step * std::round(start / step);
    if (start < 0.0) start += S;
    // The outline redrawn from that start, its corners kept.
    size_t j = static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), start) - cum.begin()) - 1;
    j = std::min(j, static_cast<size_t>(m) - 1);
    const double len = cum[j + 1] - cum[j];
    const Eigen::RowVector2d a = outline.row(static_cast<Eigen::Index>(j));
    const Eigen::RowVector2d b = outline.row(static_cast<Eigen::Index>((j + 1) % static_cast<size_t>(m)));
    const Eigen::RowVector2d first = len > 0.0 ? Eigen::RowVector2d(a + (b - a) * ((start - cum[j]) / len)) : a;
    Eigen::MatrixX2d redrawn(m + 2, 2);
    redrawn.row(0) = first;
    for (Eigen::Index k = 1; k <= m; ++k) redrawn.row(k) = outline.row((static_cast<Eigen::Index>(j) + k) % m);
    redrawn.row(m + 1) = first;
    Eigen::MatrixX2d placed = resample_closed(redrawn, n);
    if (const auto c = mirror_pairing(placed, tol); c && *c % 2 == 1) return placed;
    return ring;
}

// --------------------------------------------------------- ring lofts

Mesh loft_rings(const std::vector<double>& zs, const std::vector<Eigen::MatrixX2d>& rings) {
    check_rings(zs.size(), rings.size());
    const Eigen::Index n = rings.front().rows();
    for (const auto& ring : rings) {
        if (ring.rows() != n) throw InvalidValue("輪の点数がそろっていません");
    }
    if (n == 0) throw InvalidValue("輪に点がありません");
    Eigen::Vector2d front = rings.front().colwise().mean().transpose();
    Eigen::Vector2d back = rings.back().colwise().mean().transpose();
    return loft_with_centres(zs, rings, front, back);
}

Mesh revolution_z(const std::vector<double>& zs, const std::vector<double>& radii, int n_seg, double y_scale,
                  const Eigen::Vector2d& center) {
    check_rings(zs.size(), radii.size());
    if (n_seg < 1) throw InvalidValue("輪の点数は1以上でなければなりません");
    std::vector<Eigen::MatrixX2d> rings;
    rings.reserve(radii.size());
    for (double r : radii) {
        Eigen::MatrixX2d ring = circle_ring(r, n_seg);
        ring.col(1) *= y_scale;
        ring.col(0).array() += center.x();
        ring.col(1).array() += center.y();
        rings.push_back(std::move(ring));
    }
    return loft_with_centres(zs, rings, center, center);
}

void reverse_faces(Mesh& mesh) {
    for (Quad& q : mesh.quads) std::swap(q[1], q[3]);
    for (Tri& t : mesh.tris) std::swap(t[0], t[1]);
}

double signed_volume(const Mesh& mesh) {
    auto v = [&](int i) { return Vector3d(mesh.vertices.row(i).transpose()); };
    double sum = 0.0;
    for (const Quad& q : mesh.quads) {
        sum += v(q[0]).dot(v(q[1]).cross(v(q[2])));
        sum += v(q[0]).dot(v(q[2]).cross(v(q[3])));
    }
    for (const Tri& t : mesh.tris) sum += v(t[0]).dot(v(t[1]).cross(v(t[2])));
    return sum / 6.0;
}

void orient_outward(Mesh& mesh) {
    if (signed_volume(mesh) < 0.0) reverse_faces(mesh);
}

// ------------------------------------------- fuselage, boom, canopy

Mesh build_fuselage(const AircraftSpec& spec, const AirframeTables& tables) {
    const double L = spec.fuselage_len_m;
    const double nose = spec.nose_z();
    std::vector<double> zs;
    std::vector<Eigen::MatrixX2d> rings;
    auto add_ring = [&](double t, Eigen::MatrixX2d ring) {
        auto [dx, dy] = tables.spine_offset_at(t);
        ring.col(0).array() += dx;
        ring.col(1).array() += dy;
        rings.push_back(std::move(ring));
        zs.push_back(nose + t * L);
    };
    const std::vector<FuselageSection>& sections = tables.fuselage;
    if (!sections.empty()) {
        // Outlines come as the user drew them, either way round and from any
        // first point: each ring is turned to follow the one before it, or
        // the skin between them would twist and pinch the body.
        Eigen::MatrixX2d previous;
        for (const auto& section : sections) {
            Eigen::MatrixX2d ring;
            try {
                ring = section_ring(section.outline, FUSELAGE_SEG);
            } catch (const OutlineError&) {
                ring = resample_closed(default_fuselage_outline(spec, section.t), FUSELAGE_SEG);
            }
            if (previous.rows() > 0) align_ring(previous, ring);
            previous = ring;
            add_ring(section.t, std::move(ring));
        }
    } else {
        std::vector<double> stations(FUSELAGE_T.begin(), FUSELAGE_T.end());
        const double b = spec.boom_start_ratio;
        if (b > 0.0) {
            // The pod ends where the boom starts, at the tail end at most.
            Eigen::VectorXd pod = linspace(0.0, std::min(b, 1.0), 13);
            stations.assign(pod.data(), pod.data() + pod.size());
        }
        for (double t : stations) add_ring(t, resample_closed(default_fuselage_outline(spec, t), FUSELAGE_SEG));
    }
    Mesh mesh = loft_rings(zs, rings);
    orient_outward(mesh);
    return mesh;
}

Mesh build_fuselage(const AircraftSpec& spec) { return build_fuselage(spec, AirframeTables(spec)); }

namespace {

// Appends `rows`, as they are, after those of the airframe's fuselage table.
void append_fuselage_rows(AircraftSpec& spec, std::vector<Json> rows) {
    if (rows.empty()) return;
    Json table = try_parse_json(strip(spec.fuselage_json));
    if (table.is_discarded() || !table.is_array()) table = Json::array();
    for (Json& row : rows) table.push_back(std::move(row));
    spec.fuselage_json = dump_json(table);
}

}  // namespace

void keep_left_out_fuselage_rows(AircraftSpec& spec, const std::string& before) {
    std::vector<Json> left_out;
    if (const Json rows = try_parse_json(strip(before)); !rows.is_discarded() && rows.is_array()) {
        for (const Json& row : rows) {
            AircraftSpec alone;
            alone.fuselage_json = dump_json(Json::array({row}));
            if (!alone.fuselage_crossing_stations().empty() || !alone.fuselage_unreadable_rows().empty())
                left_out.push_back(row);
        }
    }
    append_fuselage_rows(spec, std::move(left_out));
}

std::vector<FuselageSection> seed_fuselage_stations(AircraftSpec& spec, std::optional<int> n) {
    auto rows = spec.fuselage_stations();
    if (!rows.empty()) return rows;
    // Damaged text is kept for the user: laid over with the default
    // sections, it was gone at the next save without a word.
    if (!table_text_readable(spec.fuselage_json)) {
        AircraftSpec blank = spec;
        blank.fuselage_json.clear();
        return seed_fuselage_stations(blank, n);
    }
    // Fewer than two usable sections: every stored row is kept, as it is
    // stored, after the default ones. A row the body leaves out stays to be
    // mended; a lone usable section takes the place of the default one at
    // its station (stations stored to 4 decimals fall onto one another).
    std::vector<Json> kept;
    std::vector<double> taken;  // the stations of the usable rows, as read
    if (const Json before = try_parse_json(strip(spec.fuselage_json)); !before.is_discarded() && before.is_array()) {
        for (const Json& row : before) {
            kept.push_back(row);
            AircraftSpec alone;
            alone.fuselage_json = dump_json(Json::array({row, row}));
            const std::vector<FuselageSection> usable = alone.fuselage_stations();
            if (!usable.empty()) taken.push_back(usable.front().t);
        }
    }
    const double b = spec.boom_start_ratio;
    const double end = (b > 0.0 && b < 1.0) ? b : 1.0;
    std::vector<double> stations;
    if (n) {
        if (*n > 0) {
            Eigen::VectorXd even = linspace(0.0, end, *n);
            stations.assign(even.data(), even.data() + even.size());
        }
    } else {
        for (double t : FUSELAGE_T) stations.push_back(t * end);
    }
    std::vector<FuselageSection> seeded;
    for (double t : stations) {
        // Against the station as it is stored (4 decimals).
        const double at = round_decimals(t, 4);
        const bool stored = std::ranges::any_of(taken, [at](double s) { return std::abs(s - at) < 0.5e-4; });
        if (!stored) seeded.push_back({t, default_fuselage_outline(spec, t)});
    }
    spec.set_fuselage_stations(seeded);
    append_fuselage_rows(spec, std::move(kept));
    return spec.fuselage_stations();
}

std::vector<FuselageSection> seeded_fuselage_stations(const AircraftSpec& spec, std::optional<int> n) {
    AircraftSpec copy = spec;
    return seed_fuselage_stations(copy, n);
}

BoomAxis boom_axis(const AircraftSpec& spec) {
    const double c = spec.root_chord_m;
    const double leading_edge = spec.wing_z_m - 0.25 * c;
    return {leading_edge + spec.boom_attach_ratio * c, spec.tail_z(), spec.boom_y_offset_m};
}

Mesh build_tail_boom(const AircraftSpec& spec, int n_seg) {
    if (n_seg < 1) throw InvalidValue("輪の点数は1以上でなければなりません");
    const BoomAxis axis = boom_axis(spec);
    const double r = std::max(spec.boom_radius_m, least_boom_radius(spec));
    const Eigen::MatrixX2d base = spec.boom_shape == "square" ? square_ring(r, n_seg) : circle_ring(r, n_seg);
    std::vector<double> zs;
    std::vector<Eigen::MatrixX2d> rings;
    for (int i = 0; i <= 5; ++i) {
        zs.push_back(axis.z_front + i * (axis.z_rear - axis.z_front) / 5.0);
        Eigen::MatrixX2d ring = base * (1.0 - 0.18 * i / 5.0);
        ring.col(1).array() += axis.y;
        rings.push_back(std::move(ring));
    }
    Mesh mesh = loft_rings(zs, rings);
    orient_outward(mesh);
    return mesh;
}

namespace {

Mesh build_canopy(const AircraftSpec& spec, const std::vector<SpinePoint>& spine) {
    const double L = spec.fuselage_len_m;
    const double R = spec.fuselage_radius_m;
    const double z_start = spec.nose_z() + 0.13 * L;
    const double z_end = z_start + 0.21 * L;
    std::vector<double> zs, radii;
    for (int k = 0; k <= 8; ++k) {
        const double u = k / 8.0;
        zs.push_back(z_start + (z_end - z_start) * u);
        radii.push_back(0.72 * R * std::pow(std::sin(kPi * std::clamp(u, 0.02, 0.98)), 0.7));
    }
    auto [dx, dy] = spine_offset_at(spine, fuselage_t(spec, (z_start + z_end) / 2.0));
    Mesh mesh = revolution_z(zs, radii, 16, 0.85, Eigen::Vector2d(dx, dy + 0.52 * R));
    orient_outward(mesh);
    return mesh;
}

}  // namespace

Mesh build_canopy(const AircraftSpec& spec) { return build_canopy(spec, spec.fuselage_spine_stations()); }

// -------------------------------------------------------------- tails

namespace {

// Root quarter-chord point of a tail surface whose root lies k root chords
// ahead of the fuselage tail end, a quarter of the fuselage radius above the
// spine (on the top of the default body's tail end). The height goes with
// the airframe's size: held at 0.1 m, a 1:100 copy of the default glider
// had its tails floating three tail spans above the boom.
Vector3d tail_origin(const AircraftSpec& spec, const std::vector<SpinePoint>& spine, double k, double root_chord) {
    const double z_r = spec.tail_z() - k * root_chord;
    auto [lateral, vertical] = spine_offset_at(spine, fuselage_t(spec, z_r));
    return {lateral, vertical + 0.25 * spec.fuselage_radius_m, z_r};
}

// The tails' fixed loft: 8 stations of 12 points per surface, tail airfoil.
LoftOptions tail_loft_options(const AircraftSpec& spec) {
    LoftOptions options;
    options.n_span = 8;
    options.n_chord = 12;
    options.airfoil = tail_airfoil(spec);
    return options;
}

TailPlanform h_tail_planform(const AircraftSpec& spec, const std::vector<SpinePoint>& spine) {
    const double c = spec.tail_chord_m;
    return {spec.tail_span_m, c, 0.72 * c, 6.0, 2.0, tail_origin(spec, spine, 0.6, c)};
}

TailPlanform fin_planform(const AircraftSpec& spec, const std::vector<SpinePoint>& spine) {
    const double c = spec.fin_chord_m;
    return {spec.fin_height_m, c, 0.55 * c, 22.0, 0.0, tail_origin(spec, spine, 0.7, c)};
}

Mesh build_h_tail(const AircraftSpec& spec, const std::vector<SpinePoint>& spine, double side,
                  const std::optional<LoftResolution>& resolution) {
    const TailPlanform tail = h_tail_planform(spec, spine);
    LoftOptions options = tail_loft_options(spec);
    options.side = side;
    apply_resolution(options, resolution);
    return loft_surface(0.5 * tail.span_m, tail.root_chord_m, tail.tip_chord_m, tail.dihedral_deg, tail.sweep_deg, 0.0,
                        0.09, 0.0, tail.root_quarter_chord, options);
}

Mesh build_fin(const AircraftSpec& spec, const std::vector<SpinePoint>& spine,
               const std::optional<LoftResolution>& resolution) {
    const TailPlanform fin = fin_planform(spec, spine);
    LoftOptions options = tail_loft_options(spec);
    apply_resolution(options, resolution);
    options.vertical = true;
    // No mirror half meets the fin's root: it is closed on its own.
    options.cap_root = true;
    Mesh mesh = loft_surface(fin.span_m, fin.root_chord_m, fin.tip_chord_m, fin.dihedral_deg, fin.sweep_deg, 0.0, 0.09,
                             0.0, fin.root_quarter_chord, options);
    // Standing the loft on end mirrors it: turn the faces back outward.
    reverse_faces(mesh);
    return mesh;
}

}  // namespace

TailPlanform h_tail_planform(const AircraftSpec& spec) { return h_tail_planform(spec, spec.fuselage_spine_stations()); }

TailPlanform fin_planform(const AircraftSpec& spec) { return fin_planform(spec, spec.fuselage_spine_stations()); }

Mesh build_h_tail(const AircraftSpec& spec, double side, const std::optional<LoftResolution>& resolution) {
    return build_h_tail(spec, spec.fuselage_spine_stations(), side, resolution);
}

Mesh build_fin(const AircraftSpec& spec, const std::optional<LoftResolution>& resolution) {
    return build_fin(spec, spec.fuselage_spine_stations(), resolution);
}

// ------------------------------------- nose propeller, primitives

PartMeshMap propeller_parts(const geometry::PropellerSpec* prop_spec, double diameter_m, double nose_z,
                            const std::string& prefix) {
    const geometry::PropellerSpec spec = prop_spec ? *prop_spec : geometry::default_propeller_spec();
    const PartMeshMap own = geometry::build_propeller(spec);
    const double k = diameter_m / std::max(spec.diameter_mm * 0.001, 1e-6);
    const double a = radians(-90.0);
    Eigen::Matrix3d rot;
    rot << std::cos(a), 0.0, std::sin(a), 0.0, 1.0, 0.0, -std::sin(a), 0.0, std::cos(a);
    PartMeshMap out;
    for (const auto& [name, part] : own) {
        PartMesh mounted = part;
        for (Eigen::Index i = 0; i < part.vertices.rows(); ++i) {
            Vector3d v = rot * (k * part.vertices.row(i).transpose());
            v.z() += nose_z;
            mounted.vertices.row(i) = v.transpose();
        }
        out.insert_or_assign(prefix + name, std::move(mounted));
    }
    return out;
}

Mesh tube_between(const Vector3d& start, const Vector3d& end, double radius, int n_seg) {
    Mesh mesh;
    const Vector3d a = end - start;
    const double L = a.norm();
    if (L < 1e-9) {
        mesh.vertices.resize(0, 3);
        return mesh;
    }
    if (n_seg < 1) throw InvalidValue("管の分割数は1以上でなければなりません");
    const Vector3d axis = a / L;
    Vector3d ref(0.0, 1.0, 0.0);
    if (std::fabs(axis.dot(ref)) > 0.92) ref = Vector3d(1.0, 0.0, 0.0);
    Vector3d side = axis.cross(ref);
    side /= std::max(side.norm(), 1e-9);
    const Vector3d up = axis.cross(side);
    const int n = n_seg;
    mesh.vertices.resize(2 * n + 2, 3);
    for (int k = 0; k < n; ++k) {
        const double theta = 2.0 * kPi * k / n;
        const Vector3d p = start + radius * (std::cos(theta) * side + std::sin(theta) * up);
        mesh.vertices.row(k) = p.transpose();
        mesh.vertices.row(n + k) = (p + a).transpose();
    }
    mesh.vertices.row(2 * n) = start.transpose();
    mesh.vertices.row(2 * n + 1) = end.transpose();
    for (int k = 0; k < n; ++k) {
        const int j = (k + 1) % n;
        mesh.quads.push_back({k, j, n + j, n + k});
    }
    for (int k = 0; k < n; ++k) {
        const int j = (k + 1) % n;
        mesh.tris.push_back({2 * n, j, k});
        mesh.tris.push_back({2 * n + 1, n + k, n + j});
    }
    return mesh;
}

Mesh ellipsoid(const Vector3d& center, const Vector3d& radii, int n_lat, int n_lon) {
    if (n_lat < 1 || n_lon < 1) throw InvalidValue("楕円体の分割数は1以上でなければなりません");
    Mesh mesh;
    mesh.vertices.resize(static_cast<Eigen::Index>(n_lat + 1) * n_lon, 3);
    for (int i = 0; i <= n_lat; ++i) {
        const double phi = radians(-90.0 + 180.0 * i / n_lat);
        for (int j = 0; j < n_lon; ++j) {
            const double theta = radians(360.0 * j / n_lon);
            mesh.vertices.row(i * n_lon + j) << center.x() + radii.x() * std::cos(phi) * std::cos(theta),
                center.y() + radii.y() * std::sin(phi), center.z() + radii.z() * std::cos(phi) * std::sin(theta);
        }
    }
    for (int i = 0; i < n_lat; ++i) {
        for (int j = 0; j < n_lon; ++j) {
            const int j2 = (j + 1) % n_lon;
            mesh.quads.push_back({i * n_lon + j, i * n_lon + j2, (i + 1) * n_lon + j2, (i + 1) * n_lon + j});
        }
    }
    return mesh;
}

// --------------------------------------------------------- hang glider

Vector3d hang_sail_leading_edge(const AircraftSpec& spec, double s, double chord) {
    const double h = spec.span_m / 2.0;
    const double d = h * std::abs(s);
    return Vector3d(h * s, 0.23 - 0.035 * d, -2.2 + spec.leading_edge_setback(std::abs(s), chord, h));
}

Mesh hang_sail_strip(const AircraftSpec& spec, double s0, double s1, double side, bool tip, double thickness) {
    const double h = spec.span_m / 2.0;
    const auto steps = chord_steps(spec);
    auto step_at = [&](double s) {
        return std::find_if(steps.begin(), steps.end(), [s](const auto& step) { return step.first == s; });
    };
    // Where the chord steps, the strip outboard of the step starts with the
    // outboard chord; chord_at gives the inboard one, which ends the strip
    // inboard of it.
    const bool step_inboard = step_at(s0) != steps.end();
    const bool step_outboard = step_at(s1) != steps.end();
    auto edges = [&](double s, bool outboard) -> std::array<Vector3d, 2> {
        const double ys = h * s;
        const auto step = step_at(s);
        const double chord = outboard && step != steps.end() ? step->second : spec.chord_at(s);
        const Vector3d le = hang_sail_leading_edge(spec, side * s, chord);
        const double z_te = le.z() + chord;
        const double y_te = le.y() - 0.05 - 0.018 * ys;
        return {le, Vector3d(le.x(), y_te, z_te)};
    };
    const auto e0 = edges(s0, true);
    const auto e1 = edges(s1, false);
    const std::array<Vector3d, 4> upper{e0[0], e0[1], e1[1], e1[0]};
    Mesh mesh;
    mesh.vertices.resize(8, 3);
    for (int k = 0; k < 4; ++k) {
        mesh.vertices.row(k) = upper[static_cast<size_t>(k)].transpose();
        mesh.vertices.row(4 + k) = (upper[static_cast<size_t>(k)] - Vector3d(0.0, thickness, 0.0)).transpose();
    }
    // Upper and lower surfaces, trailing edge, leading edge, tip end. The
    // upper face is not planar (its trailing edge drops faster than its
    // leading edge and the sweep shears it), so the lower face starts at 4,
    // below 0: it is then split along 4-6, right under the upper face's 0-2,
    // and the strip is a slab of the sail's thickness. Split along 7-5,
    // under the upper face's other diagonal, the lower face bulged into the
    // upper one: the preset's sail enclosed 15 % too little and a 20 m span
    // turned a strip inside out.
    mesh.quads = {{0, 1, 2, 3}, {4, 7, 6, 5}, {1, 5, 6, 2}, {3, 7, 4, 0}};
    if (tip || step_outboard) mesh.quads.push_back({2, 6, 7, 3});
    // The two ends at a step differ in chord: each strip closes its own, so
    // the sail stays closed across it.
    if (step_inboard) mesh.quads.push_back({1, 0, 4, 5});
    // A left strip is the mirror image of the right one: turn its faces back
    // outward.
    if (side < 0.0) reverse_faces(mesh);
    return mesh;
}

PartMeshMap build_hang_glider(const AircraftSpec& spec) {
    const double h = spec.span_m / 2.0;
    std::vector<double> ratios;
    for (int i = 0; i < 8; ++i) ratios.push_back(i / 7.0);
    for (const auto& section : spec.planform_sections()) ratios.push_back(section.s);
    std::sort(ratios.begin(), ratios.end());
    ratios.erase(std::unique(ratios.begin(), ratios.end()), ratios.end());

    PartMeshMap parts;
    auto add = [&](const std::string& name, Mesh mesh, const Rgb& color) { add_part(parts, name, std::move(mesh), color); };
    for (const auto& [word, side] : {std::pair<const char*, double>{"right", 1.0}, {"left", -1.0}}) {
        for (size_t i = 0; i + 1 < ratios.size(); ++i) {
            add(std::string("sail_") + word + "_" + std::to_string(i + 1),
                hang_sail_strip(spec, ratios[i], ratios[i + 1], side, i + 2 == ratios.size()), i % 2 == 0 ? SAIL_COLOR_ODD : SAIL_COLOR_EVEN);
        }
    }
    struct Tube {
        const char* name;
        Vector3d start, end;
        double radius;
    };
    // The leading-edge tubes run along the sail's leading edge from the nose
    // joint, 0.02 m above and ahead of the sail's nose, to as far ahead of the
    // sail's tip; the cross-bars and upper wires end on them.
    const double nose_z = -2.22;
    const double tip_z = hang_sail_leading_edge(spec, 1.0, spec.chord_at(1.0)).z() - 0.02;
    auto along_leading = [&](double f) { return nose_z + f * (tip_z - nose_z); };
    const Tube frame[] = {
        {"leading_right", {0.0, 0.25, nose_z}, {h, 0.05, tip_z}, 0.045},
        {"leading_left", {0.0, 0.25, nose_z}, {-h, 0.05, tip_z}, 0.045},
        {"keel", {0.0, 0.19, -2.28}, {0.0, 0.08, 2.1}, 0.04},
        {"crossbar_right", {0.0, 0.13, 0.1}, {0.73 * h, 0.08, along_leading(0.73)}, 0.035},
        {"crossbar_left", {0.0, 0.13, 0.1}, {-0.73 * h, 0.08, along_leading(0.73)}, 0.035},
        {"a_frame_right", {0.0, 0.12, -0.05}, {0.68, -1.42, 0.28}, 0.032},
        {"a_frame_left", {0.0, 0.12, -0.05}, {-0.68, -1.42, 0.28}, 0.032},
        {"control_bar", {-0.68, -1.42, 0.28}, {0.68, -1.42, 0.28}, 0.035},
    };
    for (const Tube& tube : frame) add(tube.name, tube_between(tube.start, tube.end, tube.radius), FRAME_COLOR);
    const Tube wires[] = {
        {"wire_right", {0.0, 0.13, -0.05}, {0.86 * h, 0.06, along_leading(0.86)}, 0.009},
        {"wire_left", {0.0, 0.13, -0.05}, {-0.86 * h, 0.06, along_leading(0.86)}, 0.009},
        {"wire_lower_right", {0.0, 0.13, 1.3}, {0.68, -1.42, 0.28}, 0.009},
        {"wire_lower_left", {0.0, 0.13, 1.3}, {-0.68, -1.42, 0.28}, 0.009},
    };
    for (const Tube& wire : wires) add(wire.name, tube_between(wire.start, wire.end, wire.radius, 6), WIRE_COLOR);
    parts.insert_or_assign("pilot_body", build_hang_glider_pilot());
    return parts;
}

// ------------------------------------------------------------ assembly

PartMeshMap build_aircraft(const AircraftSpec& spec, const geometry::PropellerSpec* prop_spec) {
    if (spec.is_hang_glider()) return build_hang_glider(spec);
    PartMeshMap parts;
    auto add = [&](const std::string& name, Mesh mesh, const Rgb& color) { add_part(parts, name, std::move(mesh), color); };
    // The stored tables are read once for all the parts.
    const AirframeTables tables(spec);
    add("wing_right", build_wing(spec, tables, 1.0), WING_COLOR);
    add("wing_left", build_wing(spec, tables, -1.0), WING_COLOR);
    add("fuselage", build_fuselage(spec, tables), FUSELAGE_COLOR);
    if (spec.boom_start_ratio > 0.0) add("tail_boom", build_tail_boom(spec), BOOM_COLOR);
    if (spec.has_canopy) add("canopy", build_canopy(spec, tables.spine), CANOPY_COLOR);
    add("tail_right", build_h_tail(spec, tables.spine, 1.0, std::nullopt), TAIL_COLOR);
    add("tail_left", build_h_tail(spec, tables.spine, -1.0, std::nullopt), TAIL_COLOR);
    add("fin", build_fin(spec, tables.spine, std::nullopt), FIN_COLOR);
    if (spec.has_propeller) {
        for (auto& [name, part] : propeller_parts(prop_spec, spec.prop_diameter_m, spec.nose_z() - 0.05)) {
            parts.insert_or_assign(name, std::move(part));
        }
    }
    return parts;
}

std::vector<std::string> propeller_part_names(const PartMeshMap& parts) {
    std::vector<std::string> names;
    for (const auto& [name, part] : parts) {
        if (name.rfind("prop_", 0) == 0) names.push_back(name);
    }
    return names;
}

// ----------------------------------------------- wing station queries

namespace {

struct StationPlacement {
    double s;
    double d;
    Vector3d origin;
    double sweep;
    double rise;
    double chord;
};

// The wing's root and planform are read from the stored tables: the callers
// that place many stations read them once.
StationPlacement place_station(const AircraftSpec& spec, double s, const Vector3d& origin,
                               const std::vector<PlanformSection>& sections) {
    StationPlacement p;
    p.s = std::clamp(s, 0.0, 1.0);
    const double h = std::max(spec.span_m * 0.5, 1e-9);
    p.d = h * p.s;
    p.origin = origin;
    p.sweep = p.d * std::tan(radians(spec.sweep_deg));
    p.rise = dihedral_rise(p.d, h, spec.dihedral_deg, spec.dihedral_outer_deg, spec.dihedral_break);
    p.chord = chord_at(sections, p.s);
    return p;
}

}  // namespace

Eigen::Matrix<double, Eigen::Dynamic, 3> wing_section_ring(const AircraftSpec& spec, double s, double side,
                                                           int n_chord, double surface_offset) {
    return wing_section_ring(spec, AirframeTables(spec), s, side, n_chord, surface_offset);
}

Eigen::Matrix<double, Eigen::Dynamic, 3> wing_section_ring(const AircraftSpec& spec, const AirframeTables& tables,
                                                           double s, double side, int n_chord,
                                                           double surface_offset) {
    side = side >= 0.0 ? 1.0 : -1.0;
    const StationPlacement p = place_station(spec, s, wing_origin(spec, tables.spine), tables.sections);
    SectionLoop outline =
        wing_section_at(spec, tables.planform, default_source())(p.s, p.chord, n_chord, spec.thickness, spec.camber);
    const double offset = std::max(surface_offset, 0.0);
    if (offset > 0.0 && outline.rows() > 0) {
        const Eigen::RowVector2d centre = outline.colwise().mean();
        for (Eigen::Index k = 0; k < outline.rows(); ++k) {
            const Eigen::RowVector2d dir = outline.row(k) - centre;
            outline.row(k) += offset * dir / std::max(dir.norm(), 1e-12);
        }
    }
    const double tau = radians(spec.twist_deg * p.s);
    const double ct = std::cos(tau), st = std::sin(tau);
    const Eigen::Index n = outline.rows();
    Eigen::Matrix<double, Eigen::Dynamic, 3> ring(n + 1, 3);
    for (Eigen::Index k = 0; k < n; ++k) {
        const double x = outline(k, 0) - 0.25 * p.chord;
        const double y = outline(k, 1);
        const double x2 = x * ct + y * st;
        const double y2 = -x * st + y * ct;
        ring.row(k) << p.origin.x() + side * p.d, p.origin.y() + p.rise + y2, p.origin.z() + p.sweep + x2;
    }
    if (n > 0) ring.row(n) = ring.row(0);
    else ring.resize(0, 3);
    return ring;
}

WingStations::WingStations(const AircraftSpec& spec)
    : _spec(spec), _tables(spec), _origin(wing_origin(spec, _tables.spine)) {}

StationPoint WingStations::point(double s, double side, double chord_fraction) const {
    const StationPlacement p = place_station(_spec, s, _origin, _tables.sections);
    const Vector3d point(p.origin.x() + side * p.d, p.origin.y() + p.rise,
                         p.origin.z() + p.sweep + (chord_fraction - 0.25) * p.chord);
    const double g = radians(dihedral_at(_spec, p.s));
    return {point, Vector3d(-side * std::sin(g), std::cos(g), 0.0)};
}

StationPoint wing_station_point(const AircraftSpec& spec, double s, double side, double chord_fraction) {
    return WingStations(spec).point(s, side, chord_fraction);
}

}  // namespace halvane::aircraft
