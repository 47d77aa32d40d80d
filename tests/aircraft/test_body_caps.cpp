// The end caps of the lofted bodies (the fuselage and any ring loft): each
// covers its end ring once, every triangle facing out of the body, on the
// concave and lopsided outlines a stored section, the section boxes or the
// surface fairing may give, while the layout (ring points, then the two cap
// centres; n triangles a cap) stays as the panel export and the views take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/surface_fairing.h"
#include "airfoil/airfoil_coordinates.h"
#include "support/mesh_checks.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft;
using Eigen::Vector3d;

namespace {

constexpr double kPi = std::numbers::pi;

Vector3d vertex(const Mesh& m, int i) { return m.vertices.row(i).transpose(); }

// The area a closed polygon encloses (no repeated closing point needed), by
// the shoelace rule.
double shoelace(const Eigen::MatrixX2d& ring) {
    double twice = 0.0;
    Eigen::Index n = ring.rows();
    if (n > 1 && ring.row(0) == ring.row(n - 1)) --n;
    for (Eigen::Index k = 0; k < n; ++k) {
        const Eigen::Index k2 = (k + 1) % n;
        twice += ring(k, 0) * ring(k2, 1) - ring(k2, 0) * ring(k, 1);
    }
    return 0.5 * std::fabs(twice);
}

// Why the caps of a ring loft of rings of n points, turned outward, fail to
// cover their end rings once facing out of the body: empty when they do.
// The loft keeps its layout: the rings, then the first and the last cap's
// centres; the first cap's n triangles, then the last's, each on its own
// ring and centre.
std::string cap_fault(const Mesh& m, int n) {
    const int rings = static_cast<int>((m.vertices.rows() - 2) / n);
    if (rings < 2 || rings * n + 2 != m.vertices.rows()) return "vertex count " + std::to_string(m.vertices.rows());
    if (m.tris.size() != static_cast<size_t>(2 * n)) return "triangle count " + std::to_string(m.tris.size());
    for (int cap = 0; cap < 2; ++cap) {
        const int base = cap == 0 ? 0 : (rings - 1) * n;
        const int centre = rings * n + cap;
        const double z = m.vertices(base, 2);
        // The ends are plane rings across Z: out of the body is away from
        // the neighbouring ring.
        const double outward = z > m.vertices(cap == 0 ? n : (rings - 2) * n, 2) ? 1.0 : -1.0;
        const char* which = cap == 0 ? "first" : "last";
        Eigen::MatrixX2d ring = m.vertices.block(base, 0, n, 2);
        const double area = shoelace(ring);
        double covered = 0.0, net = 0.0;
        int inward = 0;
        for (int k = cap * n; k < (cap + 1) * n; ++k) {
            for (const int i : m.tris[static_cast<size_t>(k)]) {
                if (i != centre && (i < base || i >= base + n)) return std::string(which) + ": a corner off its ring";
            }
            const Tri& t = m.tris[static_cast<size_t>(k)];
            const Vector3d a = vertex(m, t[0]);
            const double along = 0.5 * (vertex(m, t[1]) - a).cross(vertex(m, t[2]) - a).z() * outward;
            if (!(along > 0.0)) ++inward;
            covered += std::fabs(along);
            net += along;
        }
        if (std::fabs(m.vertices(centre, 2) - z) > 1e-12) return std::string(which) + ": centre off its ring's plane";
        if (inward > 0) return std::string(which) + ": " + std::to_string(inward) + " triangles face inward";
        if (!(std::fabs(covered - area) <= 1e-9 * area && std::fabs(net - area) <= 1e-9 * area)) {
            return std::string(which) + ": covers " + std::to_string(covered / area) + " of the ring";
        }
    }
    if (!halvane::testing::closed_and_consistent(m)) return "not closed";
    if (!(halvane::testing::enclosed_volume(m) > 0.0)) return "faces inward";
    return {};
}

// A ring loft of three copies of the ring, scaled along the body, turned
// outward.
Mesh loft_of(const Eigen::MatrixX2d& ring) {
    Mesh m = loft_rings({0.0, 0.4, 1.0}, {ring, 0.8 * ring, 0.5 * ring});
    orient_outward(m);
    return m;
}

// The default airframe with its first and last stored sections both the
// outline, as the section boxes store it (to 0.01 mm).
Mesh fuselage_ending_in(const Eigen::MatrixX2d& outline) {
    AircraftSpec spec;
    std::vector<FuselageSection> rows = seed_fuselage_stations(spec);
    rows.front().outline = outline;
    rows.back().outline = outline;
    spec.set_fuselage_stations(rows);
    return build_fuselage(spec);
}

using halvane::testing::xy_points;

// A ring of n points round the curve r(theta) about (0, 0).
template <class Radius>
Eigen::MatrixX2d polar(int n, Radius r) {
    Eigen::MatrixX2d m(n, 2);
    for (int k = 0; k < n; ++k) {
        const double theta = 2.0 * kPi * k / n;
        m.row(k) << r(theta) * std::cos(theta), r(theta) * std::sin(theta);
    }
    return m;
}

// The crescent: an outer arc of radius 0.15 and an inner one of 0.1 biting
// into it from the right.
Eigen::MatrixX2d crescent() {
    Eigen::MatrixX2d m(24, 2);
    for (int k = 0; k < 12; ++k) {
        const double outer = kPi / 6.0 + (2.0 * kPi - kPi / 3.0) * k / 11.0;
        m.row(k) << 0.15 * std::cos(outer), 0.15 * std::sin(outer);
    }
    // The inner arc from the lower tip back up to the upper one, about
    // (0.16, 0) so that it meets the outer arc's ends.
    const Eigen::RowVector2d tip = m.row(11), centre(0.16, 0.0);
    const double r = (tip - centre).norm();
    const double from = std::atan2(tip.y(), tip.x() - centre.x());
    for (int k = 1; k <= 12; ++k) {
        const double a = from - (2.0 * kPi + 2.0 * from) * k / 13.0;
        m.row(11 + k) << centre.x() + r * std::cos(a), centre.y() + r * std::sin(a);
    }
    return m;
}

struct EndRing {
    const char* name;
    Eigen::MatrixX2d outline;
    bool convex;  // the fan from the ring's mean is sound and kept
};

std::vector<EndRing> end_rings() {
    return {
        {"circle", polar(22, [](double) { return 0.12; }), true},
        {"square", xy_points({{-0.1, -0.1}, {0.1, -0.1}, {0.1, 0.1}, {-0.1, 0.1}}), true},
        {"triangle", xy_points({{0.0, 0.0}, {0.3, 0.0}, {0.0, 0.3}}), true},
        {"L", xy_points({{0, 0}, {0.2, 0}, {0.2, 0.02}, {0.02, 0.02}, {0.02, 0.2}, {0, 0.2}}), false},
        {"C", xy_points({{0, 0}, {0.2, 0}, {0.2, 0.03}, {0.03, 0.03}, {0.03, 0.17}, {0.2, 0.17}, {0.2, 0.2}, {0, 0.2}}),
         false},
        {"T keel", xy_points({{-0.02, -0.2}, {0.02, -0.2}, {0.02, 0.0}, {0.15, 0.0}, {0.15, 0.05}, {-0.15, 0.05},
                           {-0.15, 0.0}, {-0.02, 0.0}}),
         false},
        {"U", xy_points({{-0.12, 0.1}, {-0.12, -0.1}, {0.12, -0.1}, {0.12, 0.1}, {0.08, 0.1}, {0.08, -0.06},
                      {-0.08, -0.06}, {-0.08, 0.1}}),
         false},
        {"E comb", xy_points({{0, 0}, {0.2, 0}, {0.2, 0.04}, {0.05, 0.04}, {0.05, 0.08}, {0.2, 0.08}, {0.2, 0.12},
                           {0.05, 0.12}, {0.05, 0.16}, {0.2, 0.16}, {0.2, 0.2}, {0, 0.2}}),
         false},
        {"plus", xy_points({{0.02, -0.15}, {0.02, -0.02}, {0.15, -0.02}, {0.15, 0.02}, {0.02, 0.02}, {0.02, 0.15},
                         {-0.02, 0.15}, {-0.02, 0.02}, {-0.15, 0.02}, {-0.15, -0.02}, {-0.02, -0.02}, {-0.02, -0.15}}),
         false},
        {"five-point star",
         polar(10, [](double theta) { return std::fmod(theta / (kPi / 5.0) + 0.5, 2.0) < 1.0 ? 0.15 : 0.05; }), false},
        {"crescent", crescent(), false},
        // A pod with a narrow bubble on its top, off the centre line.
        {"lopsided bubble", xy_points({{-0.12, -0.05}, {0.12, -0.05}, {0.12, 0.0}, {0.07, 0.0}, {0.07, 0.2},
                                    {0.03, 0.2}, {0.03, 0.0}, {-0.12, 0.0}}),
         false},
    };
}

}  // namespace

// A cap is a fan from the ring's mean where that point sees the whole ring;
// on a concave end it turned triangles inward and reached outside the
// outline (the L: 10 of 22 inward, the cap 2.9 times the section; a T keel 4
// of 22), overlapping itself in the STL and in the panel methods' body
// panels. Each ring ends both a ring loft as given (few points, corners on
// straight sides) and the fuselage as a stored section (resampled to its 22
// points).
TEST(BodyCaps, EndRingsAreCoveredOnceFacingOut) {
    for (const EndRing& ring : end_rings()) {
        const Mesh loft = loft_of(ring.outline);
        const int n = static_cast<int>(ring.outline.rows());
        EXPECT_EQ(cap_fault(loft, n), "") << ring.name << ", ring loft";
        EXPECT_NEAR(shoelace(loft.vertices.topRows(n).leftCols(2)), shoelace(ring.outline), 1e-12) << ring.name;

        ASSERT_FALSE(outline_crosses_itself(ring.outline)) << ring.name;
        const Mesh body = fuselage_ending_in(ring.outline);
        EXPECT_EQ(cap_fault(body, FUSELAGE_SEG), "") << ring.name << ", fuselage";
        // The ends are the stored outlines (around the spine), not the
        // default circles taken in place of a section left out.
        const Eigen::MatrixX2d stored = ring.outline.unaryExpr([](double v) { return std::round(v * 1e5) / 1e5; });
        const double resampled = shoelace(section_ring(stored));
        EXPECT_NEAR(shoelace(body.vertices.topRows(FUSELAGE_SEG).leftCols(2)), resampled, 1e-9 * resampled)
            << ring.name;

        if (!ring.convex) continue;
        // Where the fan is sound it stays: its centre the ring's mean, the
        // last corner of every triangle.
        for (const Mesh* m : {&loft, &body}) {
            const int points = m == &loft ? n : FUSELAGE_SEG;
            const int centre = static_cast<int>(m->vertices.rows()) - 2;
            const Vector3d mean = m->vertices.topRows(points).colwise().mean().transpose();
            EXPECT_LE((vertex(*m, centre) - mean).norm(), 1e-12) << ring.name;
            for (int k = 0; k < points; ++k) EXPECT_EQ(m->tris[static_cast<size_t>(k)][2], centre) << ring.name;
        }
    }
}

// The surface fairing writes super-ellipse sections: upper and lower halves
// of their own heights and exponents. Lopsided ones with hollow flanks (a
// tall top of n 3 over a shallow keel) are not seen whole from their mean
// (bu 0.3 m over bl 0.05 m, m 1.05, n 3: 2 of 22 triangles inward, the cap
// 1.14 times the section). Every section over the exponents' ranges and
// heights from a keel of a sixth of the top to a top of a sixth of the keel
// ends the fuselage with a sound cap.
TEST(BodyCaps, FairedSectionsAreCoveredOnce) {
    const double ms[] = {fairing::M_RANGE.first, 1.5, 2.5, fairing::M_RANGE.second};
    const double ns[] = {fairing::N_RANGE.first, 0.5, 1.0, 2.0, fairing::N_RANGE.second};
    const double heights[][2] = {{0.1, 0.1}, {0.3, 0.05}, {0.05, 0.3}, {0.25, 0.12}};
    std::vector<std::string> faults;
    int sections = 0;
    for (const auto& h : heights) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 5; ++j) {
                // The keel takes the exponents the other way round, so that
                // the halves differ in shape as well as in height.
                const double mu = ms[i], nu = ns[j], ml = ms[3 - i], nl = ns[4 - j];
                const Eigen::MatrixX2d outline = fairing::section_points(0.1, h[0], mu, nu, h[1], ml, nl, 0.02, 41);
                if (outline_crosses_itself(outline)) continue;
                ++sections;
                const std::string fault = cap_fault(fuselage_ending_in(outline), FUSELAGE_SEG);
                if (!fault.empty()) {
                    faults.push_back("bu " + std::to_string(h[0]) + " m " + std::to_string(mu) + " n " +
                                     std::to_string(nu) + ", bl " + std::to_string(h[1]) + ": " + fault);
                }
            }
        }
    }
    EXPECT_GE(sections, 70);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

// Every outline of the catalogue, taken as a fuselage section as a designer
// may paste one (a knife-edged pod, a lifting body), lofted at the body's 22
// points: the thin cambered ones are not seen whole from their mean.
TEST(BodyCaps, CatalogueOutlinesAreCoveredOnce) {
    HALVANE_NEED_AIRFOIL_DATA("s1223.dat");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(halvane::testing::airfoil_data_dir())) {
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> faults;
    int lofted = 0;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        Eigen::MatrixX2d outline;
        try {
            outline = airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(file), name).points;
        } catch (const std::exception&) {
            continue;
        }
        // A section of 0.3 m chord, as the section boxes would store it.
        outline *= 0.3;
        if (outline_crosses_itself(outline)) continue;
        const Eigen::MatrixX2d ring = resample_closed(outline);
        if (!(shoelace(ring) > 1e-6)) continue;
        ++lofted;
        const std::string fault = cap_fault(loft_of(ring), FUSELAGE_SEG);
        if (!fault.empty()) faults.push_back(name + ": " + fault);
    }
    EXPECT_GE(lofted, 2000);
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << lofted << " faulty, the first: " << faults.front();
}
