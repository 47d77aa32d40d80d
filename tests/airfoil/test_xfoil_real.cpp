// The installed XFOIL driven for real, drawing into the application's
// private X server. Skipped when xfoil or Xvfb is not installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_display.h"
#include "airfoil/xfoil_session.h"
#include "airfoil_test_support.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::xfoil;
using halvane::testing::TempDir;

namespace {

// Running processes started by this test program, the private X server aside.
std::vector<long> running_children() { return halvane::testing::running_children(private_display_pid()); }

Json settings(double start, double end, double step, bool dumps) {
    return Json{{"n_panel", 200},     {"reynolds", 1e6},    {"mach", 0.0},       {"ncrit", 9.0},
                {"xtr_top", 1.0},     {"xtr_bot", 1.0},     {"iter_limit", 200}, {"retries", 1},
                {"alpha_start", start}, {"alpha_end", end}, {"alpha_step", step}, {"want_cp", dumps},
                {"want_bl", dumps}};
}

const OperPoint& at(const RunResult& r, double alpha) {
    for (const auto& p : r.points) {
        if (p.request == alpha) return p;
    }
    throw std::runtime_error("no point");
}

class RealXfoil : public ::testing::Test {
protected:
    void SetUp() override {
        if (!find_xfoil_exe() || find_on_path("Xvfb").empty()) GTEST_SKIP() << "xfoil or Xvfb is not installed";
    }
    TempDir dir_;
    std::filesystem::path tmp_ = dir_ / "tmp";
    halvane::testing::ScopedTmpdir tmpdir_{tmp_};
    const Eigen::MatrixX2d naca0012_ = halvane::testing::naca4(0, 0, 12);

    // Nothing of the calls is left in the temporary folder; the font folder
    // of the private X server stays while the server runs.
    bool temporary_folder_clean() const {
        for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
            if (e.path().filename().string().rfind("halvane-xfonts-", 0) != 0) return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(RealXfoil, ViscousSweepOfNaca0012IsStoredAndReadBack) {
    const auto run = run_airfoil("NACA 0012", naca0012_, settings(-4, 12, 1, true));
    const RunResult& r = run.result;
    ASSERT_EQ(r.points.size(), 17u);
    for (const auto& p : r.points) {
        EXPECT_TRUE(p.converged) << p.request;
        EXPECT_EXACT(p.alpha(), p.request);
        ASSERT_TRUE(p.cp) << p.request;
        EXPECT_EQ(p.cp->rows(), 200);
        EXPECT_TRUE(p.cp->allFinite());
        ASSERT_TRUE(p.bl) << p.request;
        EXPECT_GT(split_bl_wake(*p.bl).second.rows(), 0);
    }
    // The values of this XFOIL build for this section and these conditions.
    EXPECT_NEAR(*at(r, 4).values.at("CL"), 0.428, 0.01);
    EXPECT_NEAR(*at(r, 4).values.at("CD"), 0.0073, 0.0004);
    EXPECT_NEAR(*at(r, 0).values.at("CD"), 0.0054, 0.0003);
    EXPECT_NEAR(*at(r, 0).values.at("CL"), 0.0, 0.002);
    EXPECT_NEAR(*at(r, -4).values.at("CL"), -*at(r, 4).values.at("CL"), 0.005);  // symmetric section

    const auto db = dir_ / "airfoils.sqlite3";
    const int64_t id = database::save_airfoil(db, "NACA 0012", "naca0012.dat", naca0012_, "test");
    const int64_t stored = database::save_analysis(db, id, run.config, &r, run.exe);
    const auto [record, points] = database::get_analysis_run_summary(db, stored);
    EXPECT_EQ(record->status, database::STATUS_COMPLETED);
    EXPECT_EQ(record->converged_count, 17);
    EXPECT_EQ(record->panel_count, 200);
    ASSERT_EQ(points.size(), 17u);
    EXPECT_EXACT(*points[8].cl, *r.points[8].values.at("CL"));
    EXPECT_EXACT(*database::get_point_cp(db, points[8].id), *r.points[8].cp);
    EXPECT_EXACT(*database::get_point_bl(db, points[8].id), *r.points[8].bl);

    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(temporary_folder_clean());
}

TEST_F(RealXfoil, ACoordinateFileBeyondXfoilsBufferIsAFailureNotAnEmptySuccess) {
    // XFOIL takes at most 1480 buffer points; beyond that it answers "Buffer
    // array size exceeded / Maximum number of points: 1480 / LOAD NOT
    // COMPLETED" and keeps no airfoil.
    Eigen::MatrixX2d dense(2001, 2);
    for (Eigen::Index i = 0; i < dense.rows(); ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(dense.rows() - 1);
        dense.row(i) << 0.5 + 0.5 * std::cos(t), 0.06 * std::sin(t);
    }
    const std::string file = (dir_ / "dense.dat").string();
    write_airfoil_dat(file, "dense", dense);
    {
        XfoilSession session(*find_xfoil_exe());
        session.start();
        try {
            session.load_file(file);
            ADD_FAILURE() << "the refused load was taken as done";
        } catch (const XfoilError& e) {
            EXPECT_NE(std::string(e.what()).find("XFOIL が座標ファイルを読み込めませんでした"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(temporary_folder_clean());
}

TEST_F(RealXfoil, InviscidRunsAndPressureDistributions) {
    RunConfig cfg;
    cfg.viscous = false;
    cfg.start = cfg.end = 4.0;
    const auto r = XfoilRunner(*find_xfoil_exe()).run(cfg);
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_NEAR(*r.points[0].values.at("CL"), 0.483, 0.005);
    EXPECT_FALSE(r.points[0].bl);  // no boundary layer in an inviscid run

    const auto cp = inviscid_cp("NACA 0012", naca0012_, {0.0, 4.0, 4.0});
    ASSERT_EQ(cp.size(), 2u);
    const Table& zero = cp.at(0.0);
    EXPECT_EQ(zero.rows(), 200);
    // At zero incidence the symmetric section has equal pressures on the two
    // surfaces: node i and its mirror node N-1-i.
    for (Eigen::Index i = 0; i < 100; i += 10) EXPECT_NEAR(zero(i, 2), zero(199 - i, 2), 0.01) << i;
    EXPECT_LT(cp.at(4.0).col(2).minCoeff(), zero.col(2).minCoeff() - 0.5);  // suction peak at 4 degrees
    EXPECT_TRUE(running_children().empty());
}

// A section given clockwise (lower surface first) is solved as the same
// section: its pressures come back on the same nodes, y included, also for a
// symmetric one whose x alone would match in either order.
TEST_F(RealXfoil, AClockwiseOutlineGivesTheSamePressureDistribution) {
    for (const Eigen::MatrixX2d& section : {halvane::testing::naca4(2, 4, 12), naca0012_}) {
        const auto forward = inviscid_cp("n", section, {3.0});
        const auto reversed = inviscid_cp("n", Eigen::MatrixX2d(section.colwise().reverse()), {3.0});
        ASSERT_EQ(forward.size(), 1u);
        ASSERT_EQ(reversed.size(), 1u);
        const Table& a = forward.at(3.0);
        const Table& b = reversed.at(3.0);
        ASSERT_EQ(a.rows(), b.rows());
        EXPECT_TRUE(a.allFinite());
        EXPECT_TRUE(b.allFinite());
        EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-3);
        EXPECT_GT(b(a.rows() / 4, 1), 0.0);  // the first half is the upper surface
    }
}

// A first point given twice, on which XFOIL stops, is given once.
TEST_F(RealXfoil, ARepeatedFirstPointIsSolvedAsTheSameSection) {
    Eigen::MatrixX2d repeated(naca0012_.rows() + 1, 2);
    repeated << naca0012_.row(0), naca0012_;
    const auto once = inviscid_cp("n", naca0012_, {2.0});
    const auto twice = inviscid_cp("n", repeated, {2.0});
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_LT((once.at(2.0) - twice.at(2.0)).cwiseAbs().maxCoeff(), 1e-6);
}

// A name whose first line XFOIL would read as numbers (a point taken into
// the outline, or an unset value on which XFOIL stops) is analysed as the
// same section under any other name.
TEST_F(RealXfoil, ANameThatReadsAsNumbersIsAnalysedAsTheSameSection) {
    const auto plain = inviscid_cp("NACA 0012", naca0012_, {2.0});
    ASSERT_EQ(plain.size(), 1u);
    for (const char* name : {"1/4 Clark Y", "0.5 0.3 mod"}) {
        const auto named = inviscid_cp(name, naca0012_, {2.0});
        ASSERT_EQ(named.size(), 1u) << name;
        EXPECT_LT((plain.at(2.0) - named.at(2.0)).cwiseAbs().maxCoeff(), 1e-6) << name;
    }
}

// A panel count beyond XFOIL's arrays is refused, not run with fewer panels
// and filed with the count asked for.
TEST_F(RealXfoil, APanelCountBeyondXfoilsArraysIsRefused) {
    XfoilSession s(*find_xfoil_exe());
    s.start();
    s.load_naca("0012");
    EXPECT_THROW(s.repanel({.npan = 5000}), XfoilError);
    EXPECT_NO_THROW(s.repanel({.npan = 200}));
}

TEST_F(RealXfoil, AbortFromAnotherThreadDuringALongSweep) {
    CancellableAnalysis analysis(*find_xfoil_exe());
    const auto outcome = halvane::testing::run_then_abort(analysis, naca0012_, settings(-10, 20, 0.25, true), 4, true);
    ASSERT_EQ(outcome.error, "");
    const RunResult& r = outcome.run.second;
    EXPECT_TRUE(r.aborted);
    EXPECT_GE(r.points.size(), 4u);
    EXPECT_LT(r.points.size(), 121u);
    for (const auto& p : r.points) {
        if (p.converged) {
            EXPECT_EXACT(p.alpha(), p.request);
        }
    }
    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(temporary_folder_clean());
}

TEST_F(RealXfoil, PrivateDisplayStopsAndRestarts) {
    const std::string display = private_display();
    EXPECT_EQ(display[0], ':');
    EXPECT_GT(private_display_pid(), 0);
    stop_private_display();
    EXPECT_EQ(private_display_pid(), 0);
    XfoilSession s(*find_xfoil_exe());
    s.start();
    s.load_naca("0012");
    EXPECT_GT(private_display_pid(), 0);  // started again on demand
    s.dispose();
    stop_private_display();
    EXPECT_TRUE(running_children().empty());
}

TEST_F(RealXfoil, AStoppedPrivateDisplayIsReplacedBeforeTheNextRun) {
    private_display();
    const long stopped = private_display_pid();
    ::kill(stopped, SIGSTOP);
    RunConfig cfg;
    cfg.viscous = false;
    cfg.start = cfg.end = 4.0;
    SessionOptions options;
    options.read_timeout = std::chrono::seconds(30);
    // XFOIL drawing into the stopped server would wait out the read time-out
    // and end without its point.
    const auto r = XfoilRunner(*find_xfoil_exe(), std::nullopt, options).run(cfg);
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_NEAR(*r.points[0].values.at("CL"), 0.483, 0.005);
    EXPECT_NE(private_display_pid(), stopped);
    EXPECT_TRUE(running_children().empty());
}
