// One engine's result page: the views and their buttons, the angle list,
// the Cp heading of viscous and inviscid runs, the overlays, and the
// inviscid Cp solved off the GUI thread (XFOIL, the mapping when XFOIL
// fails, a stop, a stale answer) and remembered per airfoil.
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/solver_polar_page.h"
#include "airfoil/airfoil_test_support.h"
#include "catalogue_window_support.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"

namespace halvane::airfoil_database_main {

struct SolverPolarPageTestAccess {
    static size_t cache_size(const SolverPolarPage& p) { return p._inviscid_cache.size(); }
    static cp_plot::CpPlotInfo info(const SolverPolarPage& p, const database::PointSummary* point) {
        return p._cp_info(point);
    }
    static InviscidCpWorker* worker(const SolverPolarPage& p) { return p.worker_; }
};

namespace {

using Access = SolverPolarPageTestAccess;
using halvane::testing::running_children;

const xfoil::SessionOptions HEADLESS{.read_timeout = std::chrono::milliseconds(20000), .private_display = false};

class PolarPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("FAKE_XFOIL_TRANSCRIPT");
        coords = std::make_shared<const Eigen::MatrixX2d>(halvane::testing::naca4(0, 0, 12, 40));
        id = database::save_airfoil(db, "NACA 0012", "n0012.dat", *coords, "t");
        // XFOIL here is the stand-in: without a transcript it fails at once.
        database::set_setting(db, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
        page.set_xfoil_options(HEADLESS);
        page.resize(900, 600);
    }
    void TearDown() override { ::unsetenv("FAKE_XFOIL_TRANSCRIPT"); }

    void show(int64_t run_id, std::shared_ptr<const Eigen::MatrixX2d> c) {
        auto [run, points] = database::get_analysis_run_summary(db, run_id);
        page.set_data("NACA 0012  " + run->solver_name + " " + run->solver_version + "  Re=2e+05  M=0.000", points,
                      run, std::move(c));
    }
    bool wait_inviscid() {
        QSignalSpy done(&page, &SolverPolarPage::inviscidFinished);
        return page.inviscid_running() ? done.wait(halvane::testing::EVENTUAL_MS) : true;
    }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    halvane::testing::ScopedTmpdir tmpdir{dir / "tmp"};
    std::shared_ptr<const Eigen::MatrixX2d> coords;
    int64_t id = 0;
    SolverPolarPage page{db};
};

}  // namespace

TEST_F(PolarPageTest, ViewsButtonsAndAngleList) {
    EXPECT_EQ(page.stack->currentWidget(), page.plot);
    EXPECT_TRUE(page.buttons[0]->isChecked());
    EXPECT_FALSE(page.alpha_box->isVisibleTo(&page));
    halvane::testing::StoredRun r;
    r.alphas = {-3.5, 0.0, 2.0};
    r.unconverged = 1;
    show(halvane::testing::store_run(db, id, *coords, r), coords);
    ASSERT_EQ(page.alpha_box->count(), 3);
    EXPECT_EQ(page.alpha_box->itemText(0), QStringLiteral("α = -3.50°"));
    EXPECT_EQ(page.alpha_box->itemText(1), QStringLiteral("α = +0.00°"));
    EXPECT_EQ(page.plot->points.size(), 4u);  // the polar gets every row

    page.buttons[2]->click();
    EXPECT_EQ(page.plot->mode, 2);
    page.buttons[2]->click();  // the checked button stays checked
    EXPECT_TRUE(page.buttons[2]->isChecked());
    page.alpha_box->setCurrentIndex(2);
    page.inviscid_box->setChecked(false);
    page.buttons[4]->click();
    EXPECT_EQ(page.stack->currentWidget(), page.cp_plot);
    EXPECT_TRUE(page.alpha_box->isVisibleTo(&page));
    EXPECT_EXACT(page.cp_plot->info().alpha, 2.0);
    ASSERT_TRUE(page.cp_plot->rows());
    EXPECT_EQ(page.cp_plot->rows()->rows(), coords->rows());
    EXPECT_FALSE(page.cp_plot->bl());  // no boundary layer stored
    page.buttons[0]->click();
    page.buttons[4]->click();
    EXPECT_EQ(page.alpha_box->currentIndex(), 2);  // the angle stays
    EXPECT_EQ(page.plot->mode, 0);

    page.clear();
    EXPECT_EQ(page.plot->title, "解析結果がありません");
    EXPECT_EQ(page.alpha_box->count(), 0);
    EXPECT_EQ(page.cp_plot->info().title, "解析結果がありません");
    EXPECT_FALSE(page.cp_plot->rows());
}

TEST_F(PolarPageTest, HeadingOfViscousAndInviscidRuns) {
    halvane::testing::StoredRun xfoil_run;
    xfoil_run.mach = 0.15;
    show(halvane::testing::store_run(db, id, *coords, xfoil_run), coords);
    database::PointSummary p;
    p.alpha = 4.0;
    p.cl = 1.0;
    p.cd = 0.0125;
    cp_plot::CpPlotInfo info = Access::info(page, &p);
    EXPECT_EQ(info.title, "NACA 0012");
    EXPECT_EQ(info.solver, "XFOIL 6.99");
    EXPECT_EXACT(info.re, 200000.0);
    EXPECT_EXACT(info.mach, 0.15);
    EXPECT_EXACT(info.alpha, 4.0);
    EXPECT_FALSE(info.cm);

    halvane::testing::StoredRun theory;
    theory.solver = "Theodorsen-Garrick";
    theory.version = "NACA TR-452";
    show(halvane::testing::store_run(db, id, *coords, theory), coords);
    info = Access::info(page, nullptr);
    EXPECT_EQ(info.solver, "Theodorsen-Garrick NACA TR-452");
    EXPECT_FALSE(info.re || info.mach || info.ncrit || info.alpha);

    EXPECT_EQ(cp_plot::number(std::nullopt, 4, "°"), "—");
    EXPECT_EQ(cp_plot::number(4.0, 4, "°"), "4.0000°");
    EXPECT_EQ(cp_plot::number(0.01234, 5), "0.01234");
    EXPECT_EQ(cp_plot::number(1.0 / 0.0125, 2), "80.00");
}

TEST_F(PolarPageTest, BoundaryLayerOverlayFollowsItsBox) {
    halvane::testing::StoredRun r;
    r.bl = true;
    show(halvane::testing::store_run(db, id, *coords, r), coords);
    page.inviscid_box->setChecked(false);
    page.set_mode(4);
    ASSERT_TRUE(page.cp_plot->bl());
    EXPECT_EQ(page.cp_plot->bl()->rows(), coords->rows() + 5);
    page.bl_box->setChecked(false);
    EXPECT_FALSE(page.cp_plot->bl());
}

TEST_F(PolarPageTest, InviscidCpFallsBackToTheMappingAndIsRemembered) {
    show(halvane::testing::store_run(db, id, *coords, {}), coords);
    page.set_mode(4);
    // Solved off the GUI thread: the plot shows the viscous Cp at once.
    EXPECT_TRUE(page.inviscid_running());
    EXPECT_TRUE(page.busy->isVisible() || !page.isVisible());
    EXPECT_FALSE(page.cp_plot->inviscid());
    ASSERT_TRUE(wait_inviscid());
    ASSERT_TRUE(page.cp_plot->inviscid());
    EXPECT_GT(page.cp_plot->inviscid()->rows(), 100);  // the mapping's 512-point grid
    EXPECT_EQ(Access::cache_size(page), 1u);           // XFOIL failed: only the shown angle
    EXPECT_TRUE(running_children().empty());

    // Remembered: no new computation for the same angle, also for another
    // run of the same airfoil (same coordinates object).
    show(halvane::testing::store_run(db, id, *coords, {}), coords);
    EXPECT_FALSE(page.inviscid_running());
    ASSERT_TRUE(page.cp_plot->inviscid());
    // Equal coordinates in another object: forgotten.
    show(halvane::testing::store_run(db, id, *coords, {}), std::make_shared<const Eigen::MatrixX2d>(*coords));
    EXPECT_EQ(Access::cache_size(page), 0u);
    EXPECT_TRUE(page.inviscid_running());
    ASSERT_TRUE(wait_inviscid());
}

TEST_F(PolarPageTest, StoppingOrLeavingDropsTheAnswer) {
    // A stand-in XFOIL that never answers.
    const auto script = dir / "silent.json";
    std::ofstream(script) << R"({"steps": [{"in": "never"}]})";
    ::setenv("FAKE_XFOIL_TRANSCRIPT", script.c_str(), 1);
    show(halvane::testing::store_run(db, id, *coords, {}), coords);
    page.show();
    page.set_mode(4);
    ASSERT_TRUE(page.inviscid_running());
    EXPECT_TRUE(page.busy->isVisible());
    {
        QSignalSpy done(&page, &SolverPolarPage::inviscidFinished);
        page.busy_stop->click();
        ASSERT_TRUE(done.wait(halvane::testing::EVENTUAL_MS));
    }
    EXPECT_FALSE(page.busy->isVisible());
    EXPECT_FALSE(page.cp_plot->inviscid());
    EXPECT_EQ(Access::cache_size(page), 0u);
    EXPECT_FALSE(page.inviscid_running());  // a user's stop starts nothing new
    EXPECT_TRUE(running_children().empty());

    // Another airfoil while the solve runs: the old answer is dropped.
    page.alpha_box->setCurrentIndex(1);
    ASSERT_TRUE(page.inviscid_running());
    ::unsetenv("FAKE_XFOIL_TRANSCRIPT");
    page.clear();
    {
        QSignalSpy done(&page, &SolverPolarPage::inviscidFinished);
        ASSERT_TRUE(page.inviscid_running() ? done.wait(halvane::testing::EVENTUAL_MS) : true);
    }
    EXPECT_EQ(Access::cache_size(page), 0u);
    EXPECT_TRUE(running_children().empty());
}

// A solve whose thread has ended is the page's until its end is taken on
// the GUI thread. Another angle asked for in between waits for it: a second
// solve started then was taken for the first one's end, its answer read and
// its thread deleted while it still ran (Qt ends the program there).
TEST_F(PolarPageTest, AnAngleAskedForBeforeTheLastSolveIsTakenWaitsForIt) {
    show(halvane::testing::store_run(db, id, *coords, {}), coords);
    page.set_mode(4);
    InviscidCpWorker* first = Access::worker(page);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->wait(halvane::testing::EVENTUAL_MS));  // ended, its end not yet taken
    EXPECT_TRUE(page.inviscid_running());
    page.alpha_box->setCurrentIndex(2);
    EXPECT_EQ(Access::worker(page), first);
    ASSERT_TRUE(wait_inviscid());  // the first answer, then the shown angle's solve
    ASSERT_TRUE(wait_inviscid());
    EXPECT_FALSE(page.inviscid_running());
    EXPECT_EQ(Access::cache_size(page), 2u);
    ASSERT_TRUE(page.cp_plot->inviscid());
    EXPECT_EXACT(page.cp_plot->info().alpha, 2.0);
}

}  // namespace halvane::airfoil_database_main
