// A section drawn from a catalogue file and scaled to a target thickness and
// camber (the propeller blade's sections) against the limiting case of a
// symmetric airfoil: its mean line is zero, and so is any multiple of it, so
// a camber target leaves a symmetric section without camber. The files are
// sections symmetric by design (their titles or designations say so: NACA
// 66-018, SD8020, EH 0.0/9.0, jwl069 "11/0", the Joukowski 12 %, tail and
// strut sections) whose stored points still carry a mean line of rounding, up
// to 2e-4 of the chord, as their coordinates are rounded and the surfaces are
// read between each other's points. And a cambered section of a family whose
// thickness and camber scale apart (the NACA four-digit sections with their
// thickness laid off vertically) takes the shape of the family's member of
// the target thickness and camber.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_source.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane;

namespace {

// The largest |mean line| of a section loop in the built-in layout (upper
// surface forward to aft, then the lower one back at the same stations).
double largest_camber(const Eigen::MatrixX2d& s) {
    const Eigen::Index n = s.rows() / 2;
    double c = 0.0;
    for (Eigen::Index k = 0; k < n; ++k) c = std::max(c, std::abs(0.5 * (s(k, 1) + s(2 * n - 1 - k, 1))));
    return c;
}

Eigen::MatrixX2d file_points(const std::string& file) {
    return airfoil_coordinates::read_coordinates(
               airfoil_coordinates::read_text(halvane::testing::airfoil_data_dir() / file), file)
        .points;
}

void check(const std::vector<const char*>& files) {
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const Eigen::MatrixX2d points = file_points(file);
        for (const int stations : {20, 60}) {
            // The propeller's scaling: 10 % thick, 3 % camber, one-chord section.
            const Eigen::MatrixX2d s = airfoil_source::section_from_points(points, 1.0, stations, 0.10, 0.03);
            const hv::Case c{"airfoil", "section scaled to a thickness and camber target",
                             std::string(file) + ", " + std::to_string(stations) + " stations, t 10 %, camber 3 %"};
            VALIDATE_ABSOLUTE(c, "largest |mean line| / chord", largest_camber(s),
                              hv::ref(0.0, "symmetric section: zero mean line, scaled to any camber"), 1e-9);
        }
    }
}

}  // namespace

TEST(AirfoilCamberTarget, SymmetricFilesStayWithoutCamber) {
    const std::vector<const char*> files = {
        "sd8020.dat",   "naca66-018.dat", "eh0009.dat",  "joukowsk.dat", "j5012.dat",       "jwl069.dat",
        "lwk80100.dat", "e478.dat",       "e838.dat",    "e864.dat",     "fxlv152.dat",     "hn311s.dat",
        "hn312s.dat",   "hn33s.dat",      "ht05.dat",    "ht12.dat",     "tp28-0.dat",      "tp28-l.dat",
        "tp28-m.dat",   "tp29-85.dat",    "tp36-95.dat", "tp36-95-tp29-85.dat"};
    HALVANE_NEED_AIRFOIL_DATA("sd8020.dat", "naca66-018.dat", "eh0009.dat", "joukowsk.dat", "j5012.dat",
                              "jwl069.dat", "lwk80100.dat", "e478.dat", "e838.dat", "e864.dat", "fxlv152.dat",
                              "hn311s.dat", "hn312s.dat", "hn33s.dat", "ht05.dat", "ht12.dat", "tp28-0.dat",
                              "tp28-l.dat", "tp28-m.dat", "tp29-85.dat", "tp36-95.dat", "tp36-95-tp29-85.dat");
    check(files);
}

namespace {

// Whether every point off the chord line has its mirror image (x, -y) among
// the points, to within the rounding of a file of five decimals (1.5e-5 of
// the chord; the trailing-edge gaps of these files differ by up to 2.6e-6).
bool points_mirror(const Eigen::MatrixX2d& p) {
    for (Eigen::Index i = 0; i < p.rows(); ++i) {
        if (std::abs(p(i, 1)) < 1e-12) continue;
        bool found = false;
        for (Eigen::Index j = 0; j < p.rows() && !found; ++j)
            found = std::abs(p(j, 0) - p(i, 0)) <= 1.5e-5 && std::abs(p(j, 1) + p(i, 1)) <= 1.5e-5;
        if (!found) return false;
    }
    return true;
}

}  // namespace

// Symmetric files whose points mirror each other exactly but hold no point on
// the leading edge: two points astride it (N+3 T100: x 2.6346e-5, y ±7.5e-4;
// E297: x 5e-5, y ±4.9e-4). The surfaces are cut at the first of the two of
// smallest x, which both surfaces keep, so the leading-edge station of both
// lies that far off the chord: a mean line of 0.4 to 0.9 % of the thickness
// there, which must not be taken for camber (it was scaled up to a 3 % spike
// at the nose).
TEST(AirfoilCamberTarget, SymmetricFilesWithoutALeadingEdgePoint) {
    const std::vector<const char*> files = {"tasopt-t100.dat", "tasopt-t120.dat", "tasopt-t140.dat", "ht35.dat",
                                            "ht36.dat",        "e297.dat",        "e521.dat"};
    HALVANE_NEED_AIRFOIL_DATA("tasopt-t100.dat", "tasopt-t120.dat", "tasopt-t140.dat", "ht35.dat", "ht36.dat",
                              "e297.dat", "e521.dat");
    // The reference holds: the stored points are their own mirror image.
    for (const char* file : files) EXPECT_TRUE(points_mirror(file_points(file))) << file;
    check(files);
}

namespace {

// The NACA four-digit section of camber m at p and thickness t with its
// half thickness laid off vertically from the mean line: a family in which
// thickness and camber scale apart, so the section of any other thickness
// and camber is the same construction.
struct FourDigit {
    double m, p, t;
    double half(double x) const {
        return 5.0 * t * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1015 * x * x * x * x);
    }
    double mean(double x) const {
        return x < p ? m / (p * p) * (2.0 * p * x - x * x) : m / ((1 - p) * (1 - p)) * (1 - 2 * p + 2 * p * x - x * x);
    }
    // The largest thickness, found on a fine grid.
    double largest_thickness() const {
        double most = 0.0;
        for (int k = 0; k <= 100000; ++k) most = std::max(most, 2.0 * half(k / 100000.0));
        return most;
    }
    // A catalogue loop of 2n + 1 points at cosine stations: trailing edge,
    // upper surface, leading edge, lower surface.
    Eigen::MatrixX2d points(int n) const {
        Eigen::MatrixX2d loop(2 * n + 1, 2);
        for (int k = 0; k <= 2 * n; ++k) {
            const int j = std::abs(n - k);
            const double x = 0.5 * (1.0 - std::cos(std::numbers::pi * j / n));
            loop(k, 0) = x;
            loop(k, 1) = mean(x) + (k < n ? 1.0 : -1.0) * half(x);
        }
        return loop;
    }
};

}  // namespace

// A cambered section scaled to another thickness and camber: NACA 2412 (its
// half thickness laid off vertically, 400 points) to 4415 and to 1409, read
// against the family's own closed form at the built-in stations. The scale
// factors come from the largest thickness and mean line read at those
// stations, which lie up to a third of a percent inside the true largest on
// 20 stations (NACA 4415's mean line of 4 % comes out 1.3e-4 of the chord
// high at its crest).
TEST(AirfoilCamberTarget, ACamberedSectionTakesTheShapeOfItsFamily) {
    const FourDigit source{0.02, 0.4, 0.12};
    const Eigen::MatrixX2d points = source.points(200);
    struct Target {
        const char* name;
        double t, m;
    };
    for (const Target target : {Target{"NACA 4415", 0.15, 0.04}, Target{"NACA 1409", 0.09, 0.01}}) {
        const FourDigit expected{target.m, source.p, target.t * source.t / source.largest_thickness()};
        for (const int stations : {20, 60}) {
            const Eigen::MatrixX2d s = airfoil_source::section_from_points(points, 1.0, stations, target.t, target.m);
            ASSERT_EQ(s.rows(), 2 * stations);
            double worst = 0.0;
            for (int k = 0; k < stations; ++k) {
                const double x = s(k, 0);
                worst = std::max({worst, std::abs(s(k, 1) - expected.mean(x) - expected.half(x)),
                                  std::abs(s(2 * stations - 1 - k, 1) - expected.mean(x) + expected.half(x))});
            }
            const hv::Case c{"airfoil", "section scaled to a thickness and camber target",
                             "NACA 2412, thickness laid off vertically, 400 points, to " + std::string(target.name) + ", " +
                                 std::to_string(stations) + " stations"};
            VALIDATE_AT_MOST(c, "largest |Δy| / chord against the family's closed form", worst,
                             hv::ref(5e-4, "NACA four-digit closed form, thickness and mean line scaled apart "
                                           "(bound: the largest thickness and camber read at the stations)"));
        }
    }
}
