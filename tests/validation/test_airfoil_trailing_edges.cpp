// Coordinate files with an open trailing edge (naca4412.dat, n0012.dat,
// naca0012.dat) and a thin closed one (e387.dat resampled as the design window
// does) against XFOIL's inviscid solution of the same contours.
//
// The references were obtained by hand with Debian's xfoil (XFOIL 6.99): LOAD
// of the file, PANE with PPAR N 300 (the files) or the contour's own 209 nodes
// (the resampled e387, written with ten decimals), OPER, PACC, ALFA 0, 4, 8;
// the CL column of the polar file. XFOIL keeps an open trailing edge open.
#include <gtest/gtest.h>

#include <string>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_adapter.h"
#include "airfoil_theory/theory_engines.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace qp = halvane::qspec_panel;
using halvane::Json;

namespace {

constexpr double ANGLES[] = {0.0, 4.0, 8.0};

struct Reference {
    const char* file;
    bool resampled;  // as the design window resamples it (110 points)
    double cl[3];    // XFOIL at ANGLES
    const char* source;
};

const char* const XFOIL_FILE = "XFOIL 6.99 inviscid, PANE with 300 nodes";
const Reference REFERENCES[] = {
    {"naca4412.dat", false, {0.5084, 0.9903, 1.4673}, XFOIL_FILE},
    {"n0012.dat", false, {0.0, 0.4830, 0.9637}, XFOIL_FILE},
    {"naca0012.dat", false, {0.0, 0.4830, 0.9637}, XFOIL_FILE},
    {"e387.dat", true, {0.4159, 0.8833, 1.3465}, "XFOIL 6.99 inviscid on the resampled contour's 209 nodes"},
};

qp::Contour contour(const Reference& r) {
    const std::filesystem::path path = halvane::testing::airfoil_data_dir() / r.file;
    const Eigen::MatrixX2d p =
        halvane::airfoil_coordinates::read_coordinates(halvane::airfoil_coordinates::read_text(path), r.file).points;
    qp::Contour c{p.col(0).array(), p.col(1).array()};
    return r.resampled ? qp::resample(c.x, c.y, 110) : c;
}

std::string case_name(const Reference& r) {
    return std::string(r.file) + (r.resampled ? ", resampled to 110 stations" : "");
}

}  // namespace

// The panel method of the design window: within 1 % of XFOIL.
TEST(AirfoilTrailingEdges, PanelMethodAgainstXfoil) {
    HALVANE_NEED_AIRFOIL_DATA("naca4412.dat", "n0012.dat", "naca0012.dat", "e387.dat");
    for (const Reference& r : REFERENCES) {
        const qp::Contour c = contour(r);
        const hv::Case v{"airfoil", "Specified-velocity panel method (Qspec)", case_name(r)};
        for (size_t i = 0; i < std::size(ANGLES); ++i) {
            // The symmetric sections' lift at zero incidence is a symmetry case.
            if (r.cl[i] == 0.0) continue;
            VALIDATE_RELATIVE(v, "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°", qp::solve(c.x, c.y, ANGLES[i]).cl(),
                              hv::ref(r.cl[i], r.source), 0.01);
        }
    }
}

// The conformal map, whose adapter closes the open trailing edge first.
TEST(AirfoilTrailingEdges, TheodorsenAgainstXfoil) {
    HALVANE_NEED_AIRFOIL_DATA("naca4412.dat");
    const Reference& r = REFERENCES[0];
    const qp::Contour c = contour(r);
    Eigen::MatrixX2d points(c.x.size(), 2);
    points.col(0) = c.x.matrix();
    points.col(1) = c.y.matrix();
    const halvane::TheoryRun run = halvane::theory_engines::engine("theodorsen")->run_airfoil(
        r.file, points, {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}, {"want_cp", false}});
    const hv::Case v{"airfoil", "Theodorsen–Garrick conformal map", case_name(r)};
    ASSERT_EQ(run.result.points.size(), std::size(ANGLES));
    for (size_t i = 0; i < std::size(ANGLES); ++i) {
        const halvane::TheoryPoint& p = run.result.points[i];
        VALIDATE_RELATIVE(v, "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°",
                          p.converged ? p.values.at("CL").value() : NAN, hv::ref(r.cl[i], r.source), 0.01);
    }
}

// The reference of the theories' lift checks (the panel solution of the
// smooth contour of the surface tables, PANEL_CHECK_STATIONS stations a
// surface) on catalogue files whose last segment hooks by 28 to 48 degrees
// over the last 0.1 % of the chord, read as the catalogue reads them
// (repaired). There the lift depends on the direction in which the flow
// leaves the hook, and a solution must resolve it: XFOIL 6.99 inviscid on
// the stored coordinates written with eight decimals, LOAD, PPAR N 400 T 10
// (a trailing-edge panel density ten times the leading edge's), OPER, PACC,
// ALFA 0, 4, 8, the CL column of the polar file. With N 350 T 10 it lies
// within 0.0005 of these; with the default density (N 300 T 0.15) 1 to 16 %
// lower, its trailing-edge panels longer than the hook. Within the lift
// check's 1.5 %.
TEST(AirfoilTrailingEdges, LiftCheckReferenceOnHookedTrailingEdges) {
    struct Hooked {
        const char* file;
        double cl[3];  // XFOIL at ANGLES
    };
    const Hooked files[] = {
        {"fx73170.dat", {0.7786, 1.2677, 1.7504}},   {"fx75141.dat", {0.6859, 1.1682, 1.6448}},
        {"fx75193.dat", {0.7714, 1.2677, 1.7578}},   {"fx76mp140.dat", {1.1043, 1.5880, 2.0638}},
        {"fx76mp160.dat", {1.0363, 1.5273, 2.0109}}, {"fx80080.dat", {0.5111, 0.9753, 1.4346}},
        {"ah81k144wfKlappe.dat", {0.4465, 0.9537, 1.4563}},
    };
    namespace ta = halvane::theory_adapter;
    for (const Hooked& h : files) {
        HALVANE_NEED_AIRFOIL_DATA(h.file);
        const auto path = halvane::testing::airfoil_data_dir() / h.file;
        const Eigen::MatrixX2d points = halvane::database::parse_dat(path, true).coordinates;
        const auto [upper, lower] = ta::normalised_surfaces(points, {5, "翼型座標が不足しています"});
        const auto [px, py] = ta::smooth_contour(upper, lower, ta::PANEL_CHECK_STATIONS);
        const std::vector<qp::PanelFlow> flows =
            qp::solve_angles(px, py, std::vector<double>(std::begin(ANGLES), std::end(ANGLES)));
        const hv::Case v{"airfoil", "Panel reference of the theories' lift checks", std::string(h.file) + ", repaired"};
        for (size_t i = 0; i < std::size(ANGLES); ++i) {
            VALIDATE_RELATIVE(v, "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°", flows[i].cl(),
                              hv::ref(h.cl[i], "XFOIL 6.99 inviscid, PANE with 400 nodes, TE/LE density 10"), 0.015);
        }
    }
}

// The two successive mappings on a section with a thick open trailing edge
// (arad20.dat, a base of 2.5 % of the chord), read as the catalogue reads it
// (repaired). A conformal map needs a sharp trailing edge, so both close the
// base first, each surface sheared in proportion to x/c onto the mean of its
// ends, and say so in the run's log ("後縁の開き … を閉じてから写像しました").
// The section they solve is then the closed one: against XFOIL on that
// closed section they must agree; against XFOIL on the open section they
// miss by the closing itself. References by hand with Debian's xfoil
// (XFOIL 6.99 inviscid) on the stored coordinates written with ten decimals,
// LOAD, PPAR N 300, OPER, PACC, ALFA 0, 4, 8, the CL column of the polar
// file; for the closed section GDES, TGAP 0 with blending 1 (XFOIL's own
// closing, which with blending 1 shears the surfaces the same way), EXEC
// before PPAR.
TEST(AirfoilTrailingEdges, MappingsAgainstXfoilOnAThickOpenTrailingEdge) {
    const char* file = "arad20.dat";
    HALVANE_NEED_AIRFOIL_DATA(file);
    const double open_cl[] = {0.3744, 0.8848, 1.3910};
    const double closed_cl[] = {0.3632, 0.8684, 1.3694};
    const char* const open_source = "XFOIL 6.99 inviscid, PANE with 300 nodes";
    const char* const closed_source = "XFOIL 6.99 inviscid after its own closing (GDES TGAP 0, blending 1), 300 nodes";
    const std::string closing =
        "a conformal map needs a sharp trailing edge: the 2.5 % base is closed first, each surface sheared in "
        "proportion to x/c (the run's log says so), which lowers the lift of this section by 1.5 to 3 %; on the "
        "catalogue's open files the closing moves the lift by about 0.7 × the gap (relative, median), as XFOIL's "
        "own closing of the same files does";
    struct Mapping {
        const char* key;
        const char* method;
    };
    namespace ta = halvane::theory_adapter;
    const auto path = halvane::testing::airfoil_data_dir() / file;
    const Eigen::MatrixX2d points = halvane::database::parse_dat(path, true).coordinates;
    for (const Mapping m :
         {Mapping{"moriguchi", "Moriguchi successive mapping"}, Mapping{"moriya", "Moriya 1941 successive mapping"}}) {
        const halvane::TheoryRun run = halvane::theory_engines::engine(m.key)->run_airfoil(
            file, points, {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), std::size(ANGLES)) << m.key;
        EXPECT_NE(run.result.log.find("後縁の開き"), std::string::npos) << run.result.log;
        const hv::Case closed{"airfoil", m.method, std::string(file) + ", repaired, open edge closed as XFOIL closes it"};
        const hv::Case open{"airfoil", m.method, std::string(file) + ", repaired, open edge"};
        for (size_t i = 0; i < std::size(ANGLES); ++i) {
            const halvane::TheoryPoint& p = run.result.points[i];
            const double cl = p.converged ? p.values.at("CL").value() : NAN;
            const std::string quantity = "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°";
            // Within the lift check's 1.5 %, which the catalogue holds every mapped point to.
            VALIDATE_RELATIVE(closed, quantity, cl, hv::ref(closed_cl[i], closed_source), ta::PANEL_CHECK_CL);
            VALIDATE_RELATIVE(open, quantity, cl, hv::ref(open_cl[i], open_source), ta::PANEL_CHECK_CL, closing);
        }
    }
}
