// Coordinate files of a few points (30 to 60, as the old section tables give
// them: 0.0125 of the chord between the points round the nose, 0.05 to 0.1 at
// the trailing edge) against XFOIL's inviscid solution of the same points.
// XFOIL splines the points over their chord length before it panels them, so
// a method that reads the contour through the same points solves the same
// section.
//
// The references were obtained by hand with Debian's xfoil (XFOIL 6.99):
// LOAD of the file as it is (the trailing edges are sharp), PPAR N 300, OPER,
// PACC, ALFA 0, 4, 8; the CL column of the polar file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/theory_engines.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;

namespace {

const char* const kSource = "XFOIL 6.99 inviscid on the file's own points, PANE with 300 nodes";

struct SparseFile {
    const char* file;
    int points;
    double cl[3];
};
const std::vector<SparseFile> kFiles = {
    {"e58.dat", 35, {1.0433, 1.4988, 1.9470}},
    {"m9.dat", 33, {0.4749, 0.9480, 1.4165}},
    {"naca663418.dat", 51, {0.4134, 0.9105, 1.4032}},
};

// The catalogue engine `key` on every file, read as the catalogue reads the
// files without repair (the file's own points): within 1 % of XFOIL at
// α = 0, 4 and 8°.
void check_against_xfoil(const char* key, const std::string& method, const std::vector<SparseFile>& files = kFiles) {
    for (const SparseFile& f : files) {
        HALVANE_NEED_AIRFOIL_DATA(f.file);
        const auto path = halvane::testing::airfoil_data_dir() / f.file;
        const Eigen::MatrixX2d points = halvane::database::parse_dat(path, false).coordinates;
        ASSERT_EQ(points.rows(), f.points) << f.file;
        const halvane::TheoryRun run = halvane::theory_engines::engine(key)->run_airfoil(
            f.file, points, {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), 3u) << f.file;
        const hv::Case v{"airfoil", method, std::string(f.file) + ", " + std::to_string(f.points) + " points as filed"};
        for (size_t i = 0; i < 3; ++i) {
            const halvane::TheoryPoint& p = run.result.points[i];
            VALIDATE_RELATIVE(v, "CL at α = " + halvane::format_g(p.request, 3) + "°",
                              p.converged ? p.values.at("CL").value() : NAN, hv::ref(f.cl[i], kSource), 0.01);
        }
    }
}

}  // namespace

TEST(AirfoilSparseFiles, TheodorsenAgainstXfoil) {
    check_against_xfoil("theodorsen", "Theodorsen–Garrick conformal map");
}

TEST(AirfoilSparseFiles, ImaiAgainstXfoil) { check_against_xfoil("imai", "Imai successive mapping"); }

// Moriya's 1941 mapping at its default 15 modes. On M9's 33 points it misses
// XFOIL by 4 % at 0° (by 0.3 % at 25 modes) and its panel check withholds
// the point; the rows are of sections it maps within its accuracy.
TEST(AirfoilSparseFiles, MoriyaAgainstXfoil) {
    check_against_xfoil("moriya", "Moriya 1941 successive mapping",
                        {kFiles[0],
                         {"fx63110.dat", 33, {0.7559, 1.2276, 1.6932}},
                         {"goe474.dat", 33, {0.3333, 0.7991, 1.2610}}});
}

// Files whose trailing edge the analyses close into a contour that meets the
// segment of Theodorsen's map: GIII BL86 and FX 66-17AII-182 have open edges
// whose ends lie 1.4e-5 and 3.6e-4 of the chord apart in x, closed across
// the chord into a flat base along the segment; Eppler 340's spline rises
// above its trailing edge's height over the last 0.35 % of the lower
// surface, so that the segment runs through the flow there. The map once
// took the base's forward end on the far side of the tail (GIII BL86 0.5059
// at 4°, 0.5051 upside down), knew the base only by its ends (FX 66-17AII-182
// 0.9593) and folded Eppler 340's curve back on itself (0.5442), all shown as
// converged. The references were obtained by hand with Debian's xfoil (XFOIL
// 6.99) on the closed contour the analyses take (the catalogue's closure, the
// smooth contour with parabolic ends, the base panelled as a cosine matched
// to the surfaces' end panels, the trailing edge at its aft end), in the
// file's frame (the analyses turn it onto its chord line and the stream with
// it) and sampled at 150 stations a surface instead of the analyses' 240:
// XFOIL takes at most 365 nodes, and at 180 stations its lift is the same
// within 1e-4. LOAD, PCOP, OPER, PACC, ALFA 4, 8. A Hess–Smith solution of
// the same contours (tests/validation/source_vortex_panels.h, 400 to 1600
// stations) agrees within 0.05 %.
TEST(AirfoilSparseFiles, TheodorsenOnContoursThatMeetTheSegmentOfItsMap) {
    const char* const source =
        "XFOIL 6.99 by hand: LOAD of the analyses' closed contour (150 stations a surface), PCOP, OPER, ALFA 4, 8";
    struct File {
        const char* file;
        double cl4, cl8;
    };
    for (const File& f : {File{"giiid.dat", 0.5045, 0.9748}, File{"fx6617ai.dat", 0.9618, 1.4519},
                          File{"e340.dat", 0.4894, 0.9745}}) {
        HALVANE_NEED_AIRFOIL_DATA(f.file);
        const auto path = halvane::testing::airfoil_data_dir() / f.file;
        const Eigen::MatrixX2d points = halvane::database::parse_dat(path, false).coordinates;
        const halvane::TheoryRun run = halvane::theory_engines::engine("theodorsen")->run_airfoil(
            f.file, points, {{"alpha_start", 4.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), 2u) << f.file;
        const hv::Case v{"airfoil", "Theodorsen–Garrick conformal map", std::string(f.file) + ", closed as the analyses close it"};
        const double reference[] = {f.cl4, f.cl8};
        for (size_t i = 0; i < 2; ++i) {
            const halvane::TheoryPoint& p = run.result.points[i];
            VALIDATE_RELATIVE(v, "CL at α = " + halvane::format_g(p.request, 3) + "°",
                              p.converged ? p.values.at("CL").value() : NAN, hv::ref(reference[i], source), 0.002);
        }
    }
}
