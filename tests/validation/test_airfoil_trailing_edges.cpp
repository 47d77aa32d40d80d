// Coordinate files with an open trailing edge (naca4412.dat, n0012.dat,
// naca0012.dat) and a thin closed one (e387.dat resampled as the design window
// does) against XFOIL's inviscid solution of the same contours.
//
// The references were obtained by hand with Debian's xfoil (XFOIL 6.99): LOAD
// of the file, PANE with PPAR N 300 (the files) or the contour's own 209 nodes
// (the resampled e387, written with ten decimals), OPER, PACC, ALFA 0, 4, 8;
// the CL column of the polar file. XFOIL keeps an open trailing edge open.
//
// Sections with a sharp trailing edge (NACA four-digit sections closed in
// closed form, E 545) in every listing a file may give them, and the 1937
// vortex sheet on them, against a fine source and vortex panel solution of
// the section written for the tests (source_vortex_panels.h) and XFOIL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil_theory/naca4.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_adapter.h"
#include "airfoil_theory/theory_engines.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "validation/source_vortex_panels.h"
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
// within 0.0005 of these; with the default density (N 300 T 0.15) 1 to 29 %
// lower (1.5 to 13.5 % at 4°), its trailing-edge panels longer than the hook.
// Within the lift check's 1.5 %.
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

namespace {

// NACA four-digit sections with the trailing edge closed (naca4.h, the x^4
// coefficient -0.1036), on cosine stations.
struct Naca {
    const char* code;
    halvane::naca4::Digits digits;
};
const Naca NACA_0012{"0012", {0.0, 0.0, 0.12}}, NACA_4412{"4412", {0.04, 0.4, 0.12}}, NACA_2412{"2412", {0.02, 0.4, 0.12}};

// The section on `stations` stations a surface, from the trailing edge over
// the upper surface round the nose and back to the trailing edge, given
// first and last.
Eigen::MatrixX2d naca_loop(const halvane::naca4::Digits& d, int stations) {
    const halvane::naca4::Surfaces s = halvane::naca4::surfaces(d, stations, true);
    Eigen::MatrixX2d rows(2 * stations - 1, 2);
    Eigen::Index k = 0;
    for (int i = stations - 1; i >= 0; --i) rows.row(k++) << s.xu[i], s.yu[i];
    for (int i = 1; i < stations; ++i) rows.row(k++) << s.xl[i], s.yl[i];
    return rows;
}

// The lift of the section itself: source and vortex panels (Hess and Smith,
// source_vortex_panels.h) on 321 and 641 stations a surface, extrapolated to
// infinitely many as 2 f(h/2) - f(h) (their error falls as the panel length).
// From 161–321 to 321–641 stations the extrapolated lift of these sections
// moves by at most 1.2e-4 (NACA 4412 at 8°). Built once a section.
const char* const FINE_PANELS =
    "source and vortex panels (Hess–Smith) on 321 and 641 stations a surface, extrapolated";
double fine_panel_cl(const Naca& n, double alpha) {
    struct Fine {
        halvane::testing::SourceVortexPanels coarse, fine;
    };
    static std::map<std::string, std::unique_ptr<Fine>> built;
    std::unique_ptr<Fine>& f = built[n.code];
    if (!f) {
        const auto panels = [&](int stations) {
            const Eigen::MatrixX2d l = naca_loop(n.digits, stations);
            return halvane::testing::SourceVortexPanels({l.col(0).data(), l.col(0).data() + l.rows()},
                                                        {l.col(1).data(), l.col(1).data() + l.rows()});
        };
        f = std::make_unique<Fine>(Fine{panels(321), panels(641)});
    }
    return 2.0 * f->fine.flow(alpha).cl - f->coarse.flow(alpha).cl;
}

// The checks of the 1937 sheet that withheld points of a run, by its log.
std::string withheld_by(const std::string& log) {
    bool lift = false, moment = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("離散化の確認")) (line.find("C_m が") != std::string::npos ? moment : lift) = true;
    std::string checks;
    const auto add = [&checks](const char* check) { checks += std::string(checks.empty() ? "" : "; ") + check; };
    if (lift) add("its circulation differs by 2 % or more at twice the points");
    if (moment) add("its moment differs from that at twice the points");
    if (log.find("パネル法の確認") != std::string::npos) add("its lift is off the panel solution of its smooth contour");
    return checks.empty() ? "unnamed in the log" : checks;
}

std::string naca_name(const Naca& n, int stations) {
    return std::string("NACA ") + n.code + ", closed trailing edge, " + std::to_string(stations) + " stations a surface";
}

}  // namespace

// The reference itself against XFOIL 6.99 inviscid by hand on the same
// sections (201 stations a surface written with ten decimals): LOAD, PPAR
// N 400 T 1, OPER, PACC, ALFA 0, 4, 8, the CL column of the polar file (with
// N 300 the same to the last digit but one). Within 0.1 %.
TEST(AirfoilTrailingEdges, FinePanelReferenceAgainstXfoil) {
    struct ByHand {
        const Naca* section;
        double cl[3];  // XFOIL at ANGLES
    };
    for (const ByHand& h : {ByHand{&NACA_0012, {0.0, 0.4826, 0.9629}}, ByHand{&NACA_4412, {0.5181, 0.9996, 1.4762}},
                            ByHand{&NACA_2412, {0.2596, 0.7416, 1.2200}}}) {
        const hv::Case v{"airfoil", "Panel reference of the sharp-edge cases",
                         std::string("NACA ") + h.section->code + ", closed trailing edge, " + FINE_PANELS};
        for (size_t i = 0; i < std::size(ANGLES); ++i) {
            if (h.cl[i] == 0.0) continue;  // a symmetry case
            VALIDATE_RELATIVE(v, "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°", fine_panel_cl(*h.section, ANGLES[i]),
                              hv::ref(h.cl[i], "XFOIL 6.99 inviscid, PANE with 400 nodes, TE/LE density 1"), 0.001);
        }
    }
}

// A sharp trailing edge given once is the same closed contour whichever way
// the rows run and whichever surface comes first: listed the other way round
// the contour starts on the surface beside the edge and runs on to it (read
// as an open edge, its closing panel along the surface became a base: NACA
// 0012 on 41 points gave c_l 0.524 at 4° against 0.483). The panel solution
// of the design window and of the theories' lift checks in every listing,
// within 1 % (the file's rows against XFOIL) of the section's own lift.
TEST(AirfoilTrailingEdges, SharpEdgeInEveryListing) {
    struct Listing {
        const char* name;
        bool reversed;    // the rows in the other order
        int drop_first;   // rows left out at the start and the end of the list
        int drop_last;
    };
    // Of the loop from the trailing edge over the upper surface, given twice.
    const Listing listings[] = {
        {"trailing edge first and last, upper surface first", false, 0, 0},
        {"trailing edge first and last, lower surface first", true, 0, 0},
        {"trailing edge once, first, upper surface first", false, 0, 1},
        {"trailing edge once, last, from the lower surface beside it", true, 1, 0},
        {"trailing edge once, first, lower surface first", true, 0, 1},
        {"trailing edge once, last, from the upper surface beside it", false, 1, 0},
    };
    for (const Naca* n : {&NACA_0012, &NACA_4412}) {
        for (const int stations : {21, 61}) {
            Eigen::MatrixX2d loop = naca_loop(n->digits, stations);
            for (const Listing& l : listings) {
                const Eigen::MatrixX2d rows = l.reversed ? Eigen::MatrixX2d(loop.colwise().reverse()) : loop;
                const Eigen::Index count = rows.rows() - l.drop_first - l.drop_last;
                const Eigen::ArrayXd x = rows.col(0).segment(l.drop_first, count).array();
                const Eigen::ArrayXd y = rows.col(1).segment(l.drop_first, count).array();
                const hv::Case v{"airfoil", "Specified-velocity panel method (Qspec)",
                                 naca_name(*n, stations) + ", " + l.name};
                for (const double alpha : {0.0, 4.0}) {
                    if (n->digits.m == 0.0 && alpha == 0.0) continue;  // a symmetry case
                    VALIDATE_RELATIVE(v, "CL at α = " + halvane::format_g(alpha, 3) + "°", qp::solve(x, y, alpha).cl(),
                                      hv::ref(fine_panel_cl(*n, alpha), FINE_PANELS), 0.01);
                }
            }
        }
    }
}

// The 1937 vortex sheet shows a point only where its lift lies within 2.5 %
// (0.025 below a lift of 1) of the panel solution of the section's smooth
// contour (on E 545 at 0° it once showed 0.344 against 0.413, checked only
// against itself at twice the points). Its shown points against references
// independent of that check, at the same bound: the fine panel solution of
// the NACA sections (81 stations a surface as given) and XFOIL by hand on
// E 545 (the file's 72 points, LOAD, PPAR N 400 T 1, OPER, PACC, ALFA 0, 4,
// 8); at the method's default 120 contour points and at 240. A point it
// withholds is its answer (the row says by how far its lift was off).
TEST(AirfoilTrailingEdges, Moriya1937AgainstIndependentPanelSolutions) {
    struct Section {
        std::string name;
        Eigen::MatrixX2d points;
        double cl[3];  // reference at ANGLES
        std::string source;
    };
    HALVANE_NEED_AIRFOIL_DATA("e545.dat");
    std::vector<Section> sections;
    for (const Naca* n : {&NACA_0012, &NACA_4412, &NACA_2412}) {
        Section s{naca_name(*n, 81), naca_loop(n->digits, 81), {}, FINE_PANELS};
        for (size_t i = 0; i < std::size(ANGLES); ++i) s.cl[i] = fine_panel_cl(*n, ANGLES[i]);
        sections.push_back(std::move(s));
    }
    sections.push_back({"e545.dat", halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / "e545.dat").coordinates,
                        {0.4134, 0.9059, 1.3939}, "XFOIL 6.99 inviscid, PANE with 400 nodes, TE/LE density 1"});
    for (const Section& s : sections) {
        for (const int contour_points : {120, 240}) {
            const halvane::TheoryRun run = halvane::theory_engines::engine("moriya")->run_airfoil(
                s.name, s.points,
                {{"method", "prager1937"}, {"contour_points", contour_points}, {"alpha_start", ANGLES[0]},
                 {"alpha_end", ANGLES[2]}, {"alpha_step", ANGLES[1] - ANGLES[0]}, {"want_cp", false}});
            ASSERT_EQ(run.result.points.size(), std::size(ANGLES)) << s.name;
            const hv::Case v{"airfoil", "Moriya 1937 vortex sheet",
                             s.name + ", " + std::to_string(contour_points) + " contour points"};
            for (size_t i = 0; i < std::size(ANGLES); ++i) {
                if (std::fabs(s.cl[i]) < 1e-9) continue;  // a symmetry case
                const halvane::TheoryPoint& p = run.result.points[i];
                const std::string quantity = "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°, bound 2.5 % (0.025 below 1)";
                const hv::Reference reference = hv::ref(s.cl[i], s.source);
                const double tolerance = 0.025 * std::max(std::fabs(s.cl[i]), 1.0);
                if (p.converged) {
                    VALIDATE_ABSOLUTE(v, quantity, p.values.at("CL").value(), reference, tolerance);
                } else {
                    const std::optional<double> cl = p.values.contains("CL") ? p.values.at("CL") : std::nullopt;
                    hv::record_withheld(v, quantity, reference,
                                        "withheld by the method's own check (" + withheld_by(run.result.log) + ")" +
                                            (cl ? ": its lift " + halvane::format_g(*cl, 4) + " lies " +
                                                      halvane::format_g(100.0 * (*cl - s.cl[i]) / std::fabs(s.cl[i]), 2) +
                                                      " % off the reference"
                                                : std::string()));
                }
            }
        }
    }
}

// The 1937 sheet on a section whose trailing edge is a base of 10.8 % of
// the chord (fx79w470a.dat, read as the catalogue reads it: repaired, 160
// nodes). The sheet needs a sharp trailing edge and closes the base first,
// shearing each surface onto the mean of its ends; the closed lower surface
// then rises 0.015 of the chord over its last 0.0001 into the trailing edge
// (the base's rounding, sheared). References by hand with Debian's xfoil
// (XFOIL 6.99 inviscid), LOAD, PPAR N 300, OPER, PACC, ALFA 0, 4, 8, the CL
// column of the polar file:
//  - on the repaired coordinates written with ten decimals (the open
//    section): −0.2187, 0.3980, 1.0129; held to the sheet's 2.5 % (0.025
//    below 1) and the closing's allowance of 0.7 × the gap;
//  - on the contour the sheet solves (its closed rows written with ten
//    decimals), PPAR N 400 (N 480 the same to four decimals; N 300 within
//    0.0015): −0.3158, 0.2872, 0.8889; held to the sheet's 2.5 %.
// (XFOIL's own closing, GDES TGAP 0 1, blends differently: −0.2023, 0.4007,
// 1.0017.) At the default 120 contour points the sheet withholds all three
// points by its own check; at 480 it shows them.
TEST(AirfoilTrailingEdges, Moriya1937OnAThickBaseAgainstXfoil) {
    const char* file = "fx79w470a.dat";
    HALVANE_NEED_AIRFOIL_DATA(file);
    const Eigen::MatrixX2d points =
        halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / file, true).coordinates;
    const double gap = 0.1078;  // the base, as XFOIL reports it on the repaired file
    const std::string lip =
        "the closed contour's lower surface rises 0.015 of the chord over its last 0.0001 into the trailing edge, a "
        "lip the sheet's contour points resolve slowly: its lift lies 0.052, 0.037 and 0.026 above XFOIL's on the "
        "same contour at 120, 240 and 480 points (8°), falling about as the square root of the spacing towards it";
    const struct {
        const char* name;
        double cl[3];
        const char* source;
        double allowance;
        std::string miss;
    } references[] = {{"repaired, open edge", {-0.2187, 0.3980, 1.0129}, "XFOIL 6.99 inviscid, PANE with 300 nodes",
                       0.7 * gap, ""},
                      {"its own closed contour", {-0.3158, 0.2872, 0.8889},
                       "XFOIL 6.99 inviscid on the sheet's closed rows, PANE with 400 nodes", 0.0, lip}};
    for (const int contour_points : {120, 480}) {
        const halvane::TheoryRun run = halvane::theory_engines::engine("moriya")->run_airfoil(
            file, points,
            {{"method", "prager1937"}, {"contour_points", contour_points}, {"alpha_start", ANGLES[0]},
             {"alpha_end", ANGLES[2]}, {"alpha_step", ANGLES[1] - ANGLES[0]}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), std::size(ANGLES));
        for (const auto& r : references) {
            const hv::Case v{"airfoil", "Moriya 1937 vortex sheet",
                             std::string(file) + ", " + r.name + ", " + std::to_string(contour_points) + " contour points"};
            const double bound = 0.025 + r.allowance;
            for (size_t i = 0; i < std::size(ANGLES); ++i) {
                const halvane::TheoryPoint& p = run.result.points[i];
                const std::string quantity = "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°, bound " +
                                             halvane::format_g(100.0 * bound, 3) + " % (" +
                                             halvane::format_g(bound, 3) + " below 1)";
                const hv::Reference reference = hv::ref(r.cl[i], r.source);
                const std::optional<double> cl = p.values.contains("CL") ? p.values.at("CL") : std::nullopt;
                if (p.converged) {
                    VALIDATE_ABSOLUTE(v, quantity, cl ? *cl : NAN, reference, bound * std::max(std::fabs(r.cl[i]), 1.0),
                                      r.miss);
                } else {
                    hv::record_withheld(v, quantity, reference,
                                        "withheld by the method's own check (" + withheld_by(run.result.log) + ")" +
                                            (cl ? ": its lift " + halvane::format_g(*cl, 4) + " lies " +
                                                      halvane::format_g(*cl - r.cl[i], 2) + " off the reference"
                                                : std::string()));
                }
            }
        }
    }
}
