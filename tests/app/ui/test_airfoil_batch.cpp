// The parallel batch of all airfoils for real: XFOIL cases on two thread
// workers against the installed program, and theory cases in worker
// processes of the application's executable, one of which is killed.
#include <QApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>

#include "airfoil/airfoil_test_support.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/parallel_batch.h"
#include "airfoil/xfoil_display.h"
#include "airfoil/xfoil_interface.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "app/worker_pool.h"
#include "support/condition_wait.h"
#include "support/ui/event_wait.h"

namespace halvane::airfoil_view {
namespace {

using halvane::testing::running_children;

std::vector<BatchSummary> run_to_end(ParallelBatchRunner& runner,
                                     const std::function<void(int)>& on_progress = {}) {
    std::vector<BatchSummary> summaries;
    QObject::connect(&runner, &ParallelBatchRunner::finished, [&](const BatchSummary& s) { summaries.push_back(s); });
    if (on_progress) {
        QObject::connect(&runner, &ParallelBatchRunner::progress, [&](int done, int, const QString&) { on_progress(done); });
    }
    runner.start();
    (void)halvane::testing::pump_until([&] { return !summaries.empty() && !runner.running(); }, std::chrono::minutes(5));
    runner.wait();
    return summaries;
}

bool no_children_within(std::chrono::milliseconds limit, long except = 0) {
    return halvane::testing::wait_until([&] { return running_children(except).empty(); }, limit);
}

class RealBatch : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ASAN_OPTIONS", "detect_leaks=0");
        database::initialize(db);
    }
    int64_t add(const std::string& name, const Eigen::MatrixX2d& points) {
        return database::save_airfoil(db, name, name + ".dat", points, "test");
    }
    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
};

TEST_F(RealBatch, XfoilCasesOnTwoThreadsAreStoredAndARerunSkipsThemAll) {
    const auto exe = xfoil::find_solver();
    if (!exe || xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "xfoil or Xvfb is not installed";
    const int64_t n0012 = add("NACA 0012", halvane::testing::naca4(0, 0, 12));
    add("NACA 2412", halvane::testing::naca4(2, 4, 12));
    add("NACA 4415", halvane::testing::naca4(4, 4, 15));
    const Json settings{{"reynolds_values", {500000.0, 1000000.0}},
                        {"mach", 0.0},
                        {"ncrit", 9.0},
                        {"xtr_top", 1.0},
                        {"xtr_bot", 1.0},
                        {"alpha_start", 0.0},
                        {"alpha_end", 4.0},
                        {"alpha_step", 2.0},
                        {"n_panel", 200},
                        {"iter_limit", 200},
                        {"retries", 1},
                        {"want_cp", false},
                        {"want_bl", false}};
    ParallelBatchRunner runner(BatchCatalogue::standard(), db, "xfoil", settings, exe, 2);
    const auto summaries = run_to_end(runner);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(runner.worker_count(), 2);
    EXPECT_EQ(summaries[0].saved, 6) << (runner.errors.empty() ? "" : runner.errors.front().toStdString());
    EXPECT_EQ(summaries[0].errors, 0);

    std::optional<double> cl4;
    for (const auto& run : database::list_analysis_runs(db, n0012)) {
        if (std::abs(run.reynolds - 1e6) > 0.5) continue;
        for (const auto& point : database::get_analysis_run(db, run.id).second) {
            if (point.request_alpha == 4.0) cl4 = point.cl;
        }
    }
    ASSERT_TRUE(cl4);
    EXPECT_NEAR(*cl4, 0.428, 0.005);

    ParallelBatchRunner again(BatchCatalogue::standard(), db, "xfoil", settings, exe, 2);
    const auto second = run_to_end(again);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].skipped, 6);
    EXPECT_EQ(second[0].saved, 0);
    EXPECT_TRUE(no_children_within(halvane::testing::EVENTUAL, xfoil::private_display_pid()));
}

TEST_F(RealBatch, AKilledWorkerProcessEndsTheTheoryBatchStoppedWithNoProcessLeft) {
    // Enough cases that the batch is still computing when a worker is killed.
    for (int i = 0; i < 120; ++i) add("NACA 00" + std::to_string(6 + i), halvane::testing::naca4(0, 0, 6 + i % 15, 60));
    BatchCatalogue catalogue = BatchCatalogue::standard();
    catalogue.make_pool = [](int n, const std::vector<std::string>& paths) -> std::unique_ptr<JobPool> {
        return std::make_unique<worker::WorkerPool>(n, airfoil_batch_worker::INIT_JOB, Json(paths),
                                                    QStringLiteral(HALVANE_EXECUTABLE), worker::WorkerDeath::break_pool);
    };
    const Json settings{{"alpha_start", -5.0}, {"alpha_end", 15.0}, {"alpha_step", 0.1}, {"resolution", 1024},
                        {"axis", "report"},    {"max_iter", 80},   {"tolerance", 1e-10}, {"want_cp", false}};
    ParallelBatchRunner runner(catalogue, db, "theodorsen", settings, std::nullopt, 2);
    bool killed = false;
    // Killed while it computes (the pool keeps its processes busy).
    const auto summaries = run_to_end(runner, [&](int done) {
        if (killed || done < 1) return;
        // The private X server of the XFOIL test is no worker.
        const auto children = running_children(xfoil::private_display_pid());
        if (children.empty()) return;
        ::kill(static_cast<pid_t>(children.front()), SIGKILL);
        killed = true;
    });
    ASSERT_TRUE(killed);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].stopped);
    EXPECT_LT(summaries[0].done, summaries[0].total);
    EXPECT_GE(summaries[0].errors, 1);
    EXPECT_TRUE(no_children_within(halvane::testing::EVENTUAL, xfoil::private_display_pid()));
}

}  // namespace
}  // namespace halvane::airfoil_view
