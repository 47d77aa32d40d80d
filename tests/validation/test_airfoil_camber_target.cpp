// A section drawn from a catalogue file and scaled to a target thickness and
// camber (the propeller blade's sections) against the limiting case of a
// symmetric airfoil: its mean line is zero, and so is any multiple of it, so
// a camber target leaves a symmetric section without camber. The files are
// sections symmetric by design (their titles or designations say so: NACA
// 66-018, SD8020, EH 0.0/9.0, jwl069 "11/0", the Joukowski 12 %, tail and
// strut sections) whose stored points still carry a mean line of rounding, up
// to 2e-4 of the chord, as their coordinates are rounded and the surfaces are
// read between each other's points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
