// The XFOIL driver against XFOIL driven by hand: the same coordinates and
// conditions typed into the installed program as command lines (ASEQ from
// zero upward, INIT, then downward, the way one sweeps by hand), its polar
// file read back. Values of converged points must agree; the driver must keep
// at least the points the hand sweep converges.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_by_hand.h"
#include "airfoil/xfoil_session.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane;
using halvane::testing::TempDir;

namespace {

// The coordinates of a data file as the catalogue stores them (`repair`: as
// its import with automatic repair, the default, leaves them).
Eigen::MatrixX2d catalogue_points(const std::string& file, bool repair) {
    const auto path = halvane::testing::airfoil_data_dir() / file;
    return database::detail::parse_dat_text(airfoil_coordinates::read_text(path), path, repair).coordinates;
}

Json sweep_settings(double reynolds, double start, double end, double step, int panels, int iterations) {
    return Json{{"n_panel", panels},     {"reynolds", reynolds}, {"mach", 0.0},          {"ncrit", 9.0},
                {"xtr_top", 1.0},        {"xtr_bot", 1.0},       {"iter_limit", iterations}, {"retries", 1},
                {"alpha_start", start},  {"alpha_end", end},     {"alpha_step", step},   {"want_cp", false},
                {"want_bl", false}};
}

// The by-hand polar row of angle `alpha`; -1 when the hand sweep has none.
Eigen::Index hand_row(const xfoil::PolarFile& polar, double alpha) {
    for (Eigen::Index r = 0; r < polar.table.rows(); ++r) {
        if (std::abs(polar.table(r, 0) - alpha) < 1e-3) return r;
    }
    return -1;
}

Eigen::Index column(const xfoil::PolarFile& polar, const std::string& name) {
    for (size_t j = 0; j < polar.columns.size(); ++j) {
        if (polar.columns[j] == name) return static_cast<Eigen::Index>(j);
    }
    return -1;
}

int converged_at_least(const xfoil::RunResult& r, double from) {
    int n = 0;
    for (const auto& p : r.points) n += p.converged && p.request >= from - 1e-9 ? 1 : 0;
    return n;
}

class AirfoilXfoil : public ::testing::Test {
protected:
    void SetUp() override { HALVANE_NEED_XFOIL(); }
    TempDir dir_;
};

}  // namespace

// CL and CD of the driver's sweep against the same points typed by hand on
// the original data file (the driver reads and rewrites it): NACA 0012 at
// Re 1e6, e387 and sd7037 at Re 2e5, alpha 0, 4, 8.
TEST_F(AirfoilXfoil, DriverAgreesWithXfoilByHand) {
    HALVANE_NEED_AIRFOIL_DATA("naca0012.dat", "e387.dat", "sd7037.dat");
    struct Section {
        const char* file;
        double reynolds;
    };
    for (const Section s : {Section{"naca0012.dat", 1e6}, Section{"e387.dat", 2e5}, Section{"sd7037.dat", 2e5}}) {
        const auto run = xfoil::run_airfoil(s.file, catalogue_points(s.file, false),
                                            sweep_settings(s.reynolds, 0.0, 8.0, 4.0, 160, 200));
        const auto data = (halvane::testing::airfoil_data_dir() / s.file).string();
        const auto hand = halvane::testing::xfoil_by_hand(
            dir_.path(), halvane::testing::hand_polar_commands(data, 160, s.reynolds, 200, {"ALFA 0", "ALFA 4", "ALFA 8"}));
        const std::string where = std::string("xfoil by hand: LOAD ") + s.file + ", PPAR N 160, VISC " +
                                  format_g(s.reynolds) + ", ITER 200, ALFA 0 / 4 / 8";
        for (const auto& p : run.result.points) {
            const hv::Case c{"airfoil", "XFOIL driver", std::string(s.file) + " Re " + format_g(s.reynolds) +
                                                            ", α " + format_g(p.request) + "°"};
            const Eigen::Index row = hand_row(hand, p.request);
            ASSERT_GE(row, 0) << c.name << ": the hand sweep did not converge";
            ASSERT_TRUE(p.converged) << c.name;
            const double cl = hand.table(row, column(hand, "CL"));
            const double cd = hand.table(row, column(hand, "CD"));
            // The same program on the same points: the two may differ by no
            // more than the last digit the polar file prints (CL to 1e-4, CD
            // to 1e-5, 0.2 % of the smallest drag here).
            VALIDATE_ABSOLUTE(c, "CL", *p.values.at("CL"), hv::ref(cl, where), 1e-4);
            VALIDATE_RELATIVE(c, "CD", *p.values.at("CD"), hv::ref(cd, where), 0.002);
        }
    }
}

// The catalogue's e387 (resampled by the import's repair) at Re 1e6 with the
// analysis dialog's sweep: every angle that XFOIL converges by hand on the
// original file.
TEST_F(AirfoilXfoil, E387AtRe1e6ConvergesWhereXfoilByHandDoes) {
    HALVANE_NEED_AIRFOIL_DATA("e387.dat");
    const auto run =
        xfoil::run_airfoil("E387", catalogue_points("e387.dat", true), sweep_settings(1e6, -4.0, 14.0, 1.0, 200, 200));
    const auto data = (halvane::testing::airfoil_data_dir() / "e387.dat").string();
    const auto hand = halvane::testing::xfoil_by_hand(
        dir_.path(), halvane::testing::hand_polar_commands(
                         data, 200, 1e6, 200,
                         {halvane::testing::aseq(0, 14, 1), "INIT", halvane::testing::aseq(-1, -4, -1)}));
    const hv::Case c{"airfoil", "XFOIL driver", "e387 Re 1e6, α −4…14° by 1° (catalogue sweep)"};
    VALIDATE_AT_LEAST(c, "converged points", converged_at_least(run.result, -4.0),
                      hv::ref(static_cast<double>(halvane::testing::polar_angles(hand).size()),
                              "xfoil by hand on e387.dat: ASEQ 0 14 1, INIT, ASEQ -1 -4 -1"));
}

// The catalogue's ht14 at Re 1e5, 0…10° by 2°: on the way to its answer at
// 10° XFOIL prints a drag past its field (CD =*********) for an iterate and
// then converges. Every angle that XFOIL converges by hand on the very file
// the driver hands it, in the same order, the driver keeps with the same
// coefficients.
TEST_F(AirfoilXfoil, APointWhoseDragOverflowsOnTheWayIsKeptAsByHand) {
    HALVANE_NEED_AIRFOIL_DATA("ht14.dat");
    const Eigen::MatrixX2d points = catalogue_points("ht14.dat", true);
    const auto run = xfoil::run_airfoil("ht14", points, sweep_settings(1e5, 0.0, 10.0, 2.0, 160, 150));
    const auto copy = dir_.path() / "ht14_input.dat";
    xfoil::write_airfoil_dat(copy.string(), "ht14", points);
    std::vector<std::string> sequence;
    for (int a = 0; a <= 10; a += 2) sequence.push_back("ALFA " + std::to_string(a));
    const auto hand = halvane::testing::xfoil_by_hand(
        dir_.path(), halvane::testing::hand_polar_commands(copy.string(), 160, 1e5, 150, sequence));
    const std::string where = "xfoil by hand on the driver's input file: PPAR N 160, VISC 1e5, ITER 150, ALFA 0…10 by 2";
    ASSERT_GT(hand.table.rows(), 0) << where;
    for (const auto& p : run.result.points) {
        const Eigen::Index row = hand_row(hand, p.request);
        if (row < 0) continue;
        const hv::Case c{"airfoil", "XFOIL driver", "ht14 Re 1e5, α " + format_g(p.request) + "° (catalogue points)"};
        ASSERT_TRUE(p.converged) << c.name << ": converged by hand";
        VALIDATE_ABSOLUTE(c, "CL", *p.values.at("CL"), hv::ref(hand.table(row, column(hand, "CL")), where), 1e-4);
        VALIDATE_RELATIVE(c, "CD", *p.values.at("CD"), hv::ref(hand.table(row, column(hand, "CD")), where), 0.002);
    }
}

// Model-propeller Reynolds numbers: the positive branch. The driver's sweep
// over −4…14° by 1° keeps at least 80 % of the positive angles of that sweep
// that XFOIL converges by hand, from a cold start at zero on the same
// coordinates, in a careful sweep by 0.25°.
TEST_F(AirfoilXfoil, LowReynoldsSweepsKeepThePositiveBranch) {
    HALVANE_NEED_AIRFOIL_DATA("e387.dat", "e63.dat");
    for (const char* file : {"e387.dat", "e63.dat"}) {
        const Eigen::MatrixX2d points = catalogue_points(file, true);
        const auto run = xfoil::run_airfoil(file, points, sweep_settings(5e4, -4.0, 14.0, 1.0, 160, 150));
        const auto copy = dir_ / "section.dat";
        xfoil::write_airfoil_dat(copy.string(), file, points);
        const auto hand = halvane::testing::xfoil_by_hand(
            dir_.path(), halvane::testing::hand_polar_commands(copy.string(), 160, 5e4, 150,
                                                               {halvane::testing::aseq(0, 14, 0.25)}));
        int by_hand = 0;
        for (const auto& p : run.result.points) by_hand += p.request >= 0.0 && hand_row(hand, p.request) >= 0 ? 1 : 0;
        ASSERT_GT(by_hand, 0) << file;
        const hv::Case c{"airfoil", "XFOIL driver", std::string(file) + " Re 5e4, α −4…14° by 1°"};
        VALIDATE_AT_LEAST(c, "converged α ≥ 0 / by hand", converged_at_least(run.result, 0.0) / double(by_hand),
                          hv::ref(0.8, "80 % of the sweep's angles xfoil converges by hand on the same points "
                                       "(ASEQ 0 14 0.25)"));
    }
}

// The section polars' sweep (−12…20° by 1°, 160 panels, 200 iterations) of
// two sections on which XFOIL crashes past the positive stall at Re 3e5,
// also in the child started after the stall: the negative branch is still
// swept, and it holds every angle that XFOIL converges by hand from zero
// downward until its first failure, at the same lift.
TEST_F(AirfoilXfoil, ACrashPastThePositiveStallLeavesTheNegativeBranch) {
    HALVANE_NEED_AIRFOIL_DATA("e62.dat", "hn354es.dat");
    for (const char* file : {"e62.dat", "hn354es.dat"}) {
        SCOPED_TRACE(file);
        const auto run = xfoil::run_airfoil(file, catalogue_points(file, false),
                                            sweep_settings(3e5, -12.0, 20.0, 1.0, 160, 200));
        EXPECT_EQ(run.result.failure, "");
        const auto data = (halvane::testing::airfoil_data_dir() / file).string();
        const std::vector<std::string> downward = {"ALFA 0", "INIT", halvane::testing::aseq(-1, -12, -1)};
        const auto hand = halvane::testing::xfoil_by_hand(
            dir_.path(), halvane::testing::hand_polar_commands(data, 160, 3e5, 200, downward));
        const std::string where = std::string("xfoil by hand: LOAD ") + file +
                                  ", PPAR N 160, VISC 300000, ITER 200, ALFA 0, INIT, ASEQ -1 -12 -1";
        int by_hand = 0;
        for (double alpha = -1.0; alpha >= -12.0 && hand_row(hand, alpha) >= 0; alpha -= 1.0) {
            ++by_hand;
            const hv::Case c{"airfoil", "XFOIL driver",
                             std::string(file) + " Re 3e5, α −12…20° by 1°, α " + format_g(alpha) + "°"};
            const auto point =
                std::find_if(run.result.points.begin(), run.result.points.end(),
                             [alpha](const xfoil::OperPoint& p) { return std::abs(p.request - alpha) < 1e-9; });
            ASSERT_NE(point, run.result.points.end()) << c.name;
            ASSERT_TRUE(point->converged) << c.name;
            VALIDATE_ABSOLUTE(c, "CL", *point->values.at("CL"),
                              hv::ref(hand.table(hand_row(hand, alpha), column(hand, "CL")), where), 1e-4);
        }
        EXPECT_GE(by_hand, 5);  // the attached part of the negative branch
    }
}

// The section polars' sweep at Re 3e5 past the stall of three sections on
// which XFOIL fails twice in a row at the first angles beyond it: every
// angle of the range that XFOIL converges by hand, started afresh at that
// angle on the same points, is converged by the sweep too, at the same lift.
TEST_F(AirfoilXfoil, TheAnglesPastTwoFailuresAtTheStallAreStillSwept) {
    HALVANE_NEED_AIRFOIL_DATA("dormoy.dat", "nm26-1-23smoothed.dat", "j5012.dat");
    struct Section {
        const char* file;
        double from, to;  // the angles past the failures
    };
    for (const Section s : {Section{"dormoy.dat", -12.0, -9.0}, Section{"nm26-1-23smoothed.dat", -12.0, -9.0},
                            Section{"j5012.dat", 17.0, 20.0}}) {
        SCOPED_TRACE(s.file);
        const Eigen::MatrixX2d points = catalogue_points(s.file, false);
        const auto run = xfoil::run_airfoil(s.file, points, sweep_settings(3e5, -12.0, 20.0, 1.0, 160, 200));
        EXPECT_EQ(run.result.failure, "");
        const auto copy = dir_ / "section.dat";
        xfoil::write_airfoil_dat(copy.string(), s.file, points);
        int by_hand = 0;
        for (double alpha = s.from; alpha <= s.to + 1e-9; alpha += 1.0) {
            // One angle takes XFOIL well under a second; past the stall it can
            // also stop answering (j5012 at 20°), which counts as no answer.
            const auto hand = halvane::testing::xfoil_by_hand(
                dir_.path(),
                halvane::testing::hand_polar_commands(copy.string(), 160, 3e5, 200, {"ALFA " + format_g(alpha)}),
                "hand_polar.txt", std::chrono::seconds(10));
            if (hand_row(hand, alpha) < 0) continue;
            ++by_hand;
            const std::string where = std::string("xfoil by hand on the points of ") + s.file +
                                      ": PPAR N 160, VISC 300000, ITER 200, ALFA " + format_g(alpha);
            const hv::Case c{"airfoil", "XFOIL driver",
                             std::string(s.file) + " Re 3e5, α −12…20° by 1°, α " + format_g(alpha) + "°"};
            const auto point =
                std::find_if(run.result.points.begin(), run.result.points.end(),
                             [alpha](const xfoil::OperPoint& p) { return std::abs(p.request - alpha) < 1e-9; });
            ASSERT_NE(point, run.result.points.end()) << c.name;
            ASSERT_TRUE(point->converged) << c.name;
            VALIDATE_ABSOLUTE(c, "CL", *point->values.at("CL"),
                              hv::ref(hand.table(hand_row(hand, alpha), column(hand, "CL")), where), 1e-4);
        }
        EXPECT_GE(by_hand, 1);
    }
}

// The driver's child lost while it waits between two angles (killed from
// outside): the angle it never saw is solved by a new child, at the lift
// XFOIL gives by hand on the same points started afresh at that angle,
// instead of being filed as an angle XFOIL could not solve. e62 at Re 3e5,
// 160 panels, 200 iterations, 0…3° by 1°, the first child killed once it
// has answered 1°: 0° and 1° against "ALFA 0", "ALFA 1" by hand, 2° and 3°
// against a fresh start's "ALFA 2", "ALFA 3".
TEST_F(AirfoilXfoil, AnAngleAfterAChildLostBetweenAnglesIsSolvedByANewChild) {
    HALVANE_NEED_AIRFOIL_DATA("e62.dat");
    const auto data = (halvane::testing::airfoil_data_dir() / "e62.dat").string();
    const std::string input = (dir_ / "input.dat").string();
    xfoil::write_airfoil_dat(input, "e62", catalogue_points("e62.dat", false));
    const xfoil::RunConfig cfg = xfoil::config_from_settings(sweep_settings(3e5, 0.0, 3.0, 1.0, 160, 200), "e62", input);

    xfoil::XfoilSession* session = nullptr;
    bool armed = false;
    long killed = 0;
    const auto echo = [&](const std::string& text) {
        if (killed != 0) return;
        if (!armed) {
            armed = text == "ALFA 1.00000\n";
            return;
        }
        // The answer to 1° is read: the child now waits for its next line.
        killed = session->child_pid();
        ::kill(static_cast<pid_t>(killed), SIGKILL);
        EXPECT_TRUE(halvane::testing::wait_until_ended(killed, std::chrono::seconds(10)));
    };
    xfoil::XfoilSession s(*xfoil::find_xfoil_exe(), std::nullopt, echo);
    session = &s;
    s.start();
    s.load_file(input);
    s.repanel({.npan = cfg.n_panel});
    const xfoil::RunResult r = xfoil::run_sweep(s, cfg);
    ASSERT_NE(killed, 0);
    EXPECT_EQ(r.failure, "");
    ASSERT_EQ(r.points.size(), 4u);

    const auto by_hand = [this, &data](const std::vector<std::string>& sequence) {
        return halvane::testing::xfoil_by_hand(dir_.path(),
                                               halvane::testing::hand_polar_commands(data, 160, 3e5, 200, sequence));
    };
    const xfoil::PolarFile first = by_hand({"ALFA 0", "ALFA 1"});
    const xfoil::PolarFile second = by_hand({"ALFA 2", "ALFA 3"});
    for (const xfoil::OperPoint& p : r.points) {
        const bool fresh_child = p.request > 1.5;
        const xfoil::PolarFile& hand = fresh_child ? second : first;
        const hv::Case c{"airfoil", "XFOIL driver",
                         "e62 Re 3e5, child lost between 1° and 2°, α " + format_g(p.request) + "°"};
        const Eigen::Index row = hand_row(hand, p.request), cl = column(hand, "CL");
        ASSERT_TRUE(row >= 0 && cl >= 0) << "xfoil by hand does not converge " << c.name;
        ASSERT_TRUE(p.converged) << c.name;
        const std::string where = std::string("xfoil by hand: LOAD e62.dat, PPAR N 160, VISC 300000, ITER 200, ") +
                                  (fresh_child ? "ALFA 2, ALFA 3" : "ALFA 0, ALFA 1");
        VALIDATE_ABSOLUTE(c, "CL", *p.values.at("CL"), hv::ref(hand.table(row, cl), where), 1e-4);
    }
}
