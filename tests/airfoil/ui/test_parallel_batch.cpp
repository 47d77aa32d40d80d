// The parallel batch runner with a stand-in catalogue: the queue's order and
// labels, the number of workers, one `finished` whatever happens (no cases,
// a stop, mixed outcomes), the thread worker's give-up, and the process
// worker's feeding and storing through an in-process pool.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "airfoil/airfoil_test_support.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/parallel_batch.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "common/errors.h"
#include "common/language.h"
#include "inline_pool.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/condition_wait.h"

namespace halvane::airfoil_view {
namespace {

using halvane::testing::pump_until;

using halvane::testing::InlinePool;

// The stand-in catalogue: airfoils by id, stored (id, solver, Re) triples.
struct FakeCatalogue {
    std::vector<database::AirfoilSummary> airfoils;
    std::mutex mutex;
    std::set<std::tuple<int64_t, std::string, double>> stored;
    std::set<std::string> failing;  // airfoil names whose XFOIL run fails
    std::set<std::string> unconverged;  // airfoil names whose XFOIL sweep converges nowhere
    bool block = false;             // XFOIL runs wait until cancelled
    int in_flight_max = 0;
    bool pool_made = false;

    BatchCatalogue facade() {
        BatchCatalogue c;
        c.all_airfoils = [this](const Path&) { return airfoils; };
        c.coordinates = [](const Path&, int64_t) { return halvane::testing::naca4(0, 0, 12, 30); };
        c.analysis_exists = [this](const Path&, int64_t id, const RunSettings& s, const std::string& solver) {
            std::lock_guard lock(mutex);
            return stored.count({id, solver, s.reynolds}) > 0;
        };
        c.save_analysis = [this](const Path&, int64_t id, const AnalysisOutcome& o) {
            std::lock_guard lock(mutex);
            stored.insert({id, o.solver_name, o.settings.reynolds});
        };
        c.run_xfoil = [this](const std::string&, const std::string& name, const Eigen::MatrixX2d&, const Json& s,
                             const CancelFn& cancelled, ActiveCase&) {
            if (failing.count(name)) throw InvalidValue("XFOIL failed");
            halvane::testing::hold_until([&] { return !block || cancelled(); });
            RunSettings rs;
            rs.reynolds = s.at("reynolds").get<double>();
            TheoryResult result;
            result.points.emplace_back(0.0);
            result.points.back().converged = unconverged.count(name) == 0;
            return AnalysisOutcome{rs, std::move(result), "xfoil", "XFOIL", "6.99"};
        };
        c.make_pool = [this](int n, const std::vector<std::string>&) -> std::unique_ptr<JobPool> {
            pool_made = true;
            return std::make_unique<InlinePool>(n, in_flight_max);
        };
        return c;
    }
};

Json xfoil_settings(std::vector<double> re) {
    return Json{{"reynolds_values", re}, {"mach", 0.0},     {"ncrit", 9.0},    {"alpha_start", 0.0},
                {"alpha_end", 4.0},      {"alpha_step", 1.0}, {"xtr_top", 1.0}, {"xtr_bot", 1.0},
                {"n_panel", 160},        {"iter_limit", 100}, {"retries", 0},   {"want_cp", false},
                {"want_bl", false}};
}

Json theodorsen_settings() {
    return Json{{"alpha_start", 0.0}, {"alpha_end", 4.0}, {"alpha_step", 2.0}, {"resolution", 256},
                {"axis", "chord"},    {"max_iter", 50},   {"tolerance", 1e-10}, {"want_cp", false}};
}


// Runs the batch to its end; the summaries `finished` carried.
std::vector<BatchSummary> run_to_end(ParallelBatchRunner& runner) {
    std::vector<BatchSummary> summaries;
    QObject::connect(&runner, &ParallelBatchRunner::finished,
                     [&](const BatchSummary& s) { summaries.push_back(s); });
    runner.start();
    pump_until([&] { return !summaries.empty() && !runner.running(); });
    runner.wait();
    QCoreApplication::processEvents();
    return summaries;
}

class ParallelBatch : public ::testing::Test {
protected:
    void SetUp() override { fake.airfoils = {{2, "A", "a.dat", 60}, {1, "b", "b.dat", 60}, {3, "C", "c.dat", 60}}; }
    // The catalogue whose XFOIL cases run the program given to the runner
    // (XFOIL's stand-in) on NACA 0012, with the session's own time-outs far
    // off: only the batch's give-up ends a stuck case.
    BatchCatalogue stand_in_catalogue() {
        xfoil::SessionOptions options;
        options.private_display = false;
        options.read_timeout = options.quiet_timeout = std::chrono::minutes(5);
        BatchCatalogue catalogue = fake.facade();
        catalogue.coordinates = [](const Path&, int64_t) { return halvane::testing::naca4(0, 0, 12); };
        catalogue.run_xfoil = BatchCatalogue::standard_with(options).run_xfoil;
        return catalogue;
    }
    // The captured transcripts' settings, at their one Reynolds number.
    static Json captured_case_settings() {
        Json settings = halvane::testing::captured_settings();
        settings.erase("reynolds");
        settings["reynolds_values"] = Json::array({1e6});
        return settings;
    }
    FakeCatalogue fake;
};

TEST_F(ParallelBatch, XfoilQueueIsReynoldsMajorWithOneSettingsCopyPerCase) {
    ParallelBatchRunner runner(fake.facade(), "db", "xfoil", xfoil_settings({100000, 200000}), "xfoil", 2);
    ASSERT_EQ(runner.total, 6);
    // The names marked as the user's, to be shown as typed in either language.
    const std::string a = user_part("A"), b = user_part("b"), c = user_part("C");
    const std::vector<std::string> labels = {a + " / Re=1e+05", b + " / Re=1e+05", c + " / Re=1e+05",
                                             a + " / Re=2e+05", b + " / Re=2e+05", c + " / Re=2e+05"};
    for (int i = 0; i < 6; ++i) {
        const BatchCase& c = runner.cases()[static_cast<size_t>(i)];
        EXPECT_EQ(c.label, labels[static_cast<size_t>(i)]);
        EXPECT_FALSE(c.settings.contains("reynolds_values"));
        EXPECT_EXACT(c.settings.at("reynolds").get<double>(), i < 3 ? 100000.0 : 200000.0);
    }
    // Handing out follows the queue and ends after the last case, or at a stop.
    EXPECT_EQ(runner.next_case()->label, labels[0]);
    runner.stopped = true;
    EXPECT_FALSE(runner.next_case());
}

TEST_F(ParallelBatch, NoCasesFinishesAtOnceWithoutWorkersOrProgress) {
    fake.airfoils.clear();
    ParallelBatchRunner runner(fake.facade(), "db", "xfoil", xfoil_settings({1e5}), "xfoil", 0);
    EXPECT_EQ(runner.n_workers, 1);
    QSignalSpy progress(&runner, &ParallelBatchRunner::progress);
    const auto summaries = run_to_end(runner);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 0);
    EXPECT_EQ(summaries[0].done, 0);
    EXPECT_FALSE(summaries[0].stopped);
    EXPECT_EQ(summaries[0].workers, 1);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(runner.worker_count(), 0);
    EXPECT_FALSE(runner.running());
}

TEST_F(ParallelBatch, MixedOutcomesAreCountedAndFinishedComesOnce) {
    fake.stored.insert({2, "XFOIL", 100000.0});  // A at 1e5 is done already
    fake.failing.insert("C");
    ParallelBatchRunner runner(fake.facade(), "db", "xfoil", xfoil_settings({100000, 200000}), "xfoil", 8);
    QSignalSpy progress(&runner, &ParallelBatchRunner::progress);
    const auto summaries = run_to_end(runner);
    EXPECT_EQ(runner.worker_count(), 6);  // min(8, 6)
    ASSERT_EQ(summaries.size(), 1u);
    const BatchSummary& s = summaries[0];
    EXPECT_EQ(s.total, 6);
    EXPECT_EQ(s.done, 6);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_EQ(s.errors, 2);
    EXPECT_EQ(s.saved, 3);
    EXPECT_EQ(s.workers, 8);
    EXPECT_FALSE(s.stopped);
    ASSERT_GE(progress.count(), 7);
    EXPECT_EQ(progress.first().at(2).toString(), QStringLiteral("8 並列でバッチ解析を開始しました"));
    EXPECT_TRUE(runner.errors.front().startsWith(QString::fromStdString(user_part("C") + " / Re=")));
    EXPECT_TRUE(runner.errors.front().endsWith(QStringLiteral(": XFOIL failed")));
    // A re-run skips what is stored and retries the failures only.
    fake.failing.clear();
    ParallelBatchRunner again(fake.facade(), "db", "xfoil", xfoil_settings({100000, 200000}), "xfoil", 2);
    const auto second = run_to_end(again);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].skipped, 4);
    EXPECT_EQ(second[0].saved, 2);
}

// A sweep without a converged angle is filed as failed by the store: both
// kinds of worker count it as a failure, never as a stored result.
TEST_F(ParallelBatch, SweepWithoutAConvergedPointCountsAsAFailure) {
    fake.airfoils.push_back({4, "unconverged", "unconverged.dat", 60});
    for (const char* key : {"xfoil", "theodorsen"}) {
        SCOPED_TRACE(key);
        fake.unconverged = {"unconverged"};
        const bool xfoil = std::string(key) == "xfoil";
        ParallelBatchRunner runner(fake.facade(), "db", key, xfoil ? xfoil_settings({1e5}) : theodorsen_settings(),
                                   "xfoil", 2);
        const auto summaries = run_to_end(runner);
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0].done, 4);
        EXPECT_EQ(summaries[0].saved, 3);
        EXPECT_EQ(summaries[0].errors, 1);
        ASSERT_EQ(runner.errors.size(), 1u);
        EXPECT_TRUE(runner.errors.front().startsWith(QString::fromStdString(user_part("unconverged"))));
        EXPECT_TRUE(runner.errors.front().endsWith(QStringLiteral("収束した点がありません")));
    }
}

TEST_F(ParallelBatch, StopEndsRunningCasesWithoutReportAndFinishesStopped) {
    fake.block = true;
    ParallelBatchRunner runner(fake.facade(), "db", "xfoil", xfoil_settings({1e5, 2e5, 5e5}), "xfoil", 2);
    std::vector<BatchSummary> summaries;
    QObject::connect(&runner, &ParallelBatchRunner::finished, [&](const BatchSummary& s) { summaries.push_back(s); });
    runner.start();
    EXPECT_TRUE(runner.running());
    runner.stop();
    pump_until([&] { return !summaries.empty(); });
    runner.wait();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].stopped);
    EXPECT_LT(summaries[0].done, summaries[0].total);
    EXPECT_EQ(summaries[0].saved, 0);
    EXPECT_FALSE(runner.running());
}

// A wrapper script configured as XFOIL runs the program as a child of its
// own: stopping the batch ends that child too, not only the script.
TEST_F(ParallelBatch, StopEndsTheProgramThatAWrapperScriptStarted) {
    const halvane::testing::TempDir dir;
    const auto pid_file = dir / "program.pid";
    const auto wrapper = dir / "xfoil-wrapper.sh";
    // The program says nothing, so the session waits on its first prompt.
    std::ofstream(wrapper) << "#!/bin/sh\n"
                           << "sh -c 'echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 600' '"
                           << pid_file.string() << "'\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    xfoil::SessionOptions options;
    options.private_display = false;
    options.read_timeout = options.quiet_timeout = std::chrono::minutes(5);
    BatchCatalogue catalogue = fake.facade();
    catalogue.run_xfoil = BatchCatalogue::standard_with(options).run_xfoil;
    ParallelBatchRunner runner(catalogue, "db", "xfoil", xfoil_settings({1e5}), wrapper.string(), 1);
    std::vector<BatchSummary> summaries;
    QObject::connect(&runner, &ParallelBatchRunner::finished, [&](const BatchSummary& s) { summaries.push_back(s); });
    runner.start();
    long program = 0;
    ASSERT_TRUE(pump_until([&] { return std::ifstream(pid_file) >> program && program > 0; }));
    runner.stop();
    ASSERT_TRUE(pump_until([&] { return !summaries.empty(); }));
    runner.wait();
    EXPECT_TRUE(summaries[0].stopped);
    EXPECT_TRUE(halvane::testing::wait_until_ended(program, halvane::testing::EVENTUAL));
}

// An XFOIL case past its give-up time: its stuck child is ended, the case is
// reported as given up (an error, never a stored result) and filed with the
// points solved before it and the reason, and the batch goes on with the
// next case. fake_xfoil replays the real program: the first child stops
// answering at alpha 2, the second runs the whole sweep.
TEST_F(ParallelBatch, AnXfoilCasePastItsGiveUpTimeIsEndedAndTheBatchGoesOn) {
    using halvane::testing::ScopedEnv;
    const halvane::testing::TempDir dir;
    const std::string sweep = std::string(TRANSCRIPTS) + "/sweep_naca0012.json";
    const ScopedEnv env[] = {
        {"FAKE_XFOIL_TRANSCRIPT", sweep},
        {"FAKE_XFOIL_STOP_AFTER", std::to_string(halvane::testing::input_number(sweep, "ALFA 2.00000"))},
        {"FAKE_XFOIL_STOP_MODE", "hang"},
        {"FAKE_XFOIL_LAUNCHES", (dir / "launches").string()},
        {"FAKE_XFOIL_TRANSCRIPT_2", sweep},
    };
    const auto before = halvane::testing::child_processes();
    fake.airfoils = {{1, "stuck", "stuck.dat", 161}, {2, "next", "next.dat", 161}};
    BatchCatalogue catalogue = stand_in_catalogue();
    std::mutex filed_mutex;
    std::vector<std::pair<int64_t, AnalysisOutcome>> filed;
    catalogue.save_analysis = [&](const Path&, int64_t id, const AnalysisOutcome& outcome) {
        std::lock_guard lock(filed_mutex);
        filed.emplace_back(id, outcome);
    };
    ParallelBatchRunner runner(catalogue, "db", "xfoil", captured_case_settings(), std::string(FAKE_XFOIL), 1);
    runner.set_xfoil_case_timeout(std::chrono::seconds(2));
    QSignalSpy progress(&runner, &ParallelBatchRunner::progress);
    const auto summaries = run_to_end(runner);

    const std::string stuck = user_part("stuck") + " / Re=1e+06", next = user_part("next") + " / Re=1e+06";
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 2);
    EXPECT_EQ(summaries[0].done, 2);
    EXPECT_EQ(summaries[0].saved, 1);
    EXPECT_EQ(summaries[0].errors, 1);
    EXPECT_EQ(summaries[0].skipped, 0);
    EXPECT_FALSE(summaries[0].stopped);
    ASSERT_EQ(runner.errors.size(), 1u);
    EXPECT_EQ(runner.errors[0].toStdString(), stuck + ": 2 秒で収束しないため打ち切りました");
    std::vector<std::string> messages;
    for (const auto& call : progress) messages.push_back(call.at(2).toString().toStdString());
    EXPECT_EQ(messages, (std::vector<std::string>{"1 並列でバッチ解析を開始しました", "打ち切り: " + stuck,
                                                  "完了: " + next}));

    // Filed in turn: the given-up case as failed with its reason and the
    // angle solved before the give-up, then the next case complete.
    std::lock_guard lock(filed_mutex);
    ASSERT_EQ(filed.size(), 2u);
    EXPECT_EQ(filed[0].first, 1);
    const auto* given_up = std::get_if<xfoil::RunResult>(&filed[0].second.result);
    ASSERT_NE(given_up, nullptr);
    EXPECT_FALSE(given_up->aborted);
    EXPECT_EQ(filed[0].second.failure(), "2 秒で収束しないため打ち切りました");
    EXPECT_EQ(filed[0].second.converged_count(), 1);
    ASSERT_EQ(given_up->points.size(), 2u);  // alpha 0, then alpha 2 cut short
    EXPECT_NEAR(given_up->points[0].request, 0.0, 1e-12);
    EXPECT_TRUE(given_up->points[0].converged);
    EXPECT_NEAR(given_up->points[1].request, 2.0, 1e-12);
    EXPECT_FALSE(given_up->points[1].converged);
    EXPECT_EQ(filed[1].first, 2);
    EXPECT_EQ(filed[1].second.failure(), "");
    EXPECT_EQ(filed[1].second.converged_count(), 3);
    // The stuck child was ended, not left to the session's own time-outs.
    for (const auto& child : halvane::testing::children_since(before)) {
        EXPECT_EQ(child.state, 'Z') << halvane::testing::describe({child});
    }
}

// A give-up that strikes while XFOIL is still starting (it prints nothing,
// as a program stuck on its display would) is reported as the give-up, not
// as the interruption that ends the start, and nothing is filed as a result.
TEST_F(ParallelBatch, AnXfoilCaseGivenUpWhileXfoilStartsIsReportedAsGivenUp) {
    const halvane::testing::TempDir dir;
    const auto script = dir / "silent.json";
    halvane::testing::write_file(script, R"({"steps": [{"in": "never sent"}]})");
    const halvane::testing::ScopedEnv transcript("FAKE_XFOIL_TRANSCRIPT", script.string());
    const auto before = halvane::testing::child_processes();
    fake.airfoils = {{1, "silent", "silent.dat", 161}};
    BatchCatalogue catalogue = stand_in_catalogue();
    std::atomic<int> filed{0};
    catalogue.save_analysis = [&](const Path&, int64_t, const AnalysisOutcome&) { ++filed; };
    ParallelBatchRunner runner(catalogue, "db", "xfoil", captured_case_settings(), std::string(FAKE_XFOIL), 1);
    runner.set_xfoil_case_timeout(std::chrono::seconds(1));
    const auto summaries = run_to_end(runner);

    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].saved, 0);
    EXPECT_EQ(summaries[0].errors, 1);
    ASSERT_EQ(runner.errors.size(), 1u);
    EXPECT_EQ(runner.errors[0].toStdString(), user_part("silent") + " / Re=1e+06: 1 秒で収束しないため打ち切りました");
    EXPECT_EQ(filed, 0);
    for (const auto& child : halvane::testing::children_since(before)) {
        EXPECT_EQ(child.state, 'Z') << halvane::testing::describe({child});
    }
}

TEST_F(ParallelBatch, TheoryCasesGoThroughTheProcessPoolAndAreStored) {
    fake.airfoils.push_back({4, "broken", "broken.dat", 60});
    ParallelBatchRunner runner(fake.facade(), "db", "theodorsen", theodorsen_settings(), std::nullopt, 2);
    const auto summaries = run_to_end(runner);
    EXPECT_EQ(runner.worker_count(), 1);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 4);
    EXPECT_EQ(summaries[0].saved, 3);
    EXPECT_EQ(summaries[0].errors, 1);
    EXPECT_EQ(runner.errors.front(), QString::fromStdString(user_part("broken") + ": process ended"));
    EXPECT_TRUE(fake.pool_made);
    EXPECT_LE(fake.in_flight_max, 4);
    EXPECT_EQ(fake.stored.count({1, "Theodorsen-Garrick", 0.0}), 1u);
    // The stored conditions are those of the skip test: a re-run skips all.
    fake.airfoils.pop_back();
    ParallelBatchRunner again(fake.facade(), "db", "theodorsen", theodorsen_settings(), std::nullopt, 2);
    const auto second = run_to_end(again);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].skipped, 3);
}

// The theory results that one wait brings back are stored in one call of the
// group save, not one each; a run the store refuses fails that case alone.
TEST_F(ParallelBatch, TheoryResultsOfOneWaitAreStoredTogetherAndARefusedRunFailsItsCaseAlone) {
    fake.airfoils.push_back({5, "D", "d.dat", 60});
    BatchCatalogue app = fake.facade();
    int single_saves = 0;
    app.save_analysis = [&](const Path&, int64_t, const AnalysisOutcome&) { ++single_saves; };
    std::vector<size_t> groups;
    app.save_analyses = [&](const Path&, const std::vector<std::pair<int64_t, const AnalysisOutcome*>>& runs) {
        groups.push_back(runs.size());
        std::vector<std::exception_ptr> failures;
        for (const auto& [id, outcome] : runs) {
            if (id == 1) {
                failures.push_back(std::make_exception_ptr(InvalidValue("the disk is full")));
                continue;
            }
            std::lock_guard lock(fake.mutex);
            fake.stored.insert({id, outcome->solver_name, outcome->settings.reynolds});
            failures.emplace_back();
        }
        return failures;
    };
    ParallelBatchRunner runner(app, "db", "theodorsen", theodorsen_settings(), std::nullopt, 2);
    const auto summaries = run_to_end(runner);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 4);
    EXPECT_EQ(summaries[0].saved, 3);
    EXPECT_EQ(summaries[0].errors, 1);
    ASSERT_EQ(runner.errors.size(), 1u);
    EXPECT_EQ(runner.errors.front().toStdString(), user_part("b") + " の保存に失敗: the disk is full");
    EXPECT_EQ(single_saves, 0);
    // The pool computes as the cases are sent: all four come back in the first wait.
    EXPECT_EQ(groups, std::vector<size_t>{4});
    EXPECT_EQ(fake.stored.size(), 3u);
    EXPECT_EQ(fake.stored.count({1, "Theodorsen-Garrick", 0.0}), 0u);
}

// A worker's record that cannot be read, its error no text or its label no
// name, fails its case alone: the batch goes on, stores the others and ends.
TEST_F(ParallelBatch, AnUnreadableWorkerRecordFailsItsCaseAlone) {
    struct GarblingPool : InlinePool {
        using InlinePool::InlinePool;
        std::vector<Outcome> wait_any(const std::vector<Ticket>& tickets, std::chrono::milliseconds timeout) override {
            std::vector<Outcome> outcomes = InlinePool::wait_any(tickets, timeout);
            for (Outcome& o : outcomes) {
                if (o.ticket == 1) o.result = Json{{"error", 5}};
                if (o.ticket == 2) o.result = Json{{"error", "lost"}, {"label", 5}};
            }
            return outcomes;
        }
    };
    BatchCatalogue app = fake.facade();
    app.make_pool = [this](int n, const std::vector<std::string>&) -> std::unique_ptr<JobPool> {
        return std::make_unique<GarblingPool>(n, fake.in_flight_max);
    };
    ParallelBatchRunner runner(app, "db", "theodorsen", theodorsen_settings(), std::nullopt, 2);
    const auto summaries = run_to_end(runner);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 3);
    EXPECT_EQ(summaries[0].saved, 1);
    EXPECT_EQ(summaries[0].errors, 2);
    ASSERT_EQ(runner.errors.size(), 2u);
    for (const QString& error : runner.errors) {
        EXPECT_TRUE(error.startsWith(QString::fromStdString(user_part("A") + " の保存に失敗: ")) ||
                    error.startsWith(QString::fromStdString(user_part("b") + " の保存に失敗: ")))
            << error.toStdString();
    }
    EXPECT_EQ(fake.stored.size(), 1u);
    EXPECT_EQ(fake.stored.count({3, "Theodorsen-Garrick", 0.0}), 1u);
}

// A run that breaks after the store has taken it fails its case alone, and
// no run is stored twice: the batch does not take the same results again.
TEST_F(ParallelBatch, ARunBrokenAfterItsStoreFailsItsCaseAloneAndIsStoredOnce) {
    // Building a result from it breaks off and leaves the run holding no
    // result at all, so that anything asked of the run afterwards throws.
    struct Unbuildable {
        operator TheoryResult() const { throw InvalidValue("no result"); }
    };
    BatchCatalogue app = fake.facade();
    std::map<int64_t, int> stores;
    app.save_analyses = [&](const Path&, const std::vector<std::pair<int64_t, const AnalysisOutcome*>>& runs) {
        for (const auto& [id, outcome] : runs) {
            ++stores[id];
            if (id == 1 && stores[id] == 1) {
                // The store breaks the run handed to it once it is stored.
                auto& result = const_cast<AnalysisOutcome*>(outcome)->result;
                EXPECT_THROW(result.emplace<TheoryResult>(Unbuildable{}), InvalidValue);
            }
        }
        return std::vector<std::exception_ptr>(runs.size());
    };
    ParallelBatchRunner runner(app, "db", "theodorsen", theodorsen_settings(), std::nullopt, 2);
    const auto summaries = run_to_end(runner);
    EXPECT_EQ(stores, (std::map<int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 3);
    EXPECT_EQ(summaries[0].done, 3);
    EXPECT_EQ(summaries[0].saved, 2);
    EXPECT_EQ(summaries[0].errors, 1);
    ASSERT_EQ(runner.errors.size(), 1u);
    EXPECT_TRUE(runner.errors.front().startsWith(QString::fromStdString(user_part("b") + ": ")))
        << runner.errors.front().toStdString();
}

TEST_F(ParallelBatch, TheoryCasesWithoutAPoolAreEachAFailure) {
    BatchCatalogue app = fake.facade();
    app.make_pool = [](int, const std::vector<std::string>&) -> std::unique_ptr<JobPool> {
        throw FileNotFound("no worker program");
    };
    ParallelBatchRunner runner(app, "db", "theodorsen", theodorsen_settings(), std::nullopt, 2);
    int last_done = -1;
    QObject::connect(&runner, &ParallelBatchRunner::progress, [&](int done, int, const QString&) { last_done = done; });
    const auto summaries = run_to_end(runner);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_FALSE(summaries[0].stopped);
    EXPECT_EQ(summaries[0].total, 3);
    EXPECT_EQ(summaries[0].done, 3);
    EXPECT_EQ(summaries[0].saved, 0);
    EXPECT_EQ(summaries[0].errors, 3);
    EXPECT_EQ(last_done, 3);
    ASSERT_EQ(runner.errors.size(), 3u);
    EXPECT_TRUE(runner.errors.front().contains(QStringLiteral("no worker program")));
    EXPECT_TRUE(fake.stored.empty());
}

// A stop of a theory batch counts no error, wherever it finds the worker:
// before its pool is made, or with cases sent to the pool, which the stop
// closes so that the wait for them is refused.
TEST_F(ParallelBatch, AStopOfATheoryBatchCountsNoError) {
    struct ClosingPool : InlinePool {
        using InlinePool::InlinePool;
        Ticket submit(const std::string& job, const Json& input, std::chrono::milliseconds timeout) override {
            const Ticket t = InlinePool::submit(job, input, timeout);
            sent = true;
            halvane::testing::hold_until([this] { return closed.load(); });
            return t;
        }
        std::vector<Outcome> wait_any(const std::vector<Ticket>& tickets, std::chrono::milliseconds timeout) override {
            if (closed) throw PoolClosed("the pool is shut down");
            return InlinePool::wait_any(tickets, timeout);
        }
        void shutdown(bool wait, bool kill) override {
            closed = true;
            InlinePool::shutdown(wait, kill);
        }
        std::atomic<bool> sent{false}, closed{false};
    };
    for (const bool pool_made : {false, true}) {
        SCOPED_TRACE(pool_made ? "cases sent" : "no pool yet");
        std::atomic<bool> asked{false}, stop_done{false};
        std::atomic<ClosingPool*> made{nullptr};
        BatchCatalogue app = fake.facade();
        app.make_pool = [&](int n, const std::vector<std::string>&) -> std::unique_ptr<JobPool> {
            asked = true;
            if (!pool_made) halvane::testing::hold_until([&] { return stop_done.load(); });
            auto pool = std::make_unique<ClosingPool>(n, fake.in_flight_max);
            made = pool.get();  // the pool is owned by the worker from here
            return pool;
        };
        ParallelBatchRunner runner(app, "db", "theodorsen", theodorsen_settings(), std::nullopt, 2);
        std::vector<BatchSummary> summaries;
        QObject::connect(&runner, &ParallelBatchRunner::finished, [&](const BatchSummary& s) { summaries.push_back(s); });
        runner.start();
        if (pool_made) {
            ASSERT_TRUE(halvane::testing::wait_until([&] { return made.load() != nullptr && made.load()->sent.load(); }));
        } else {
            ASSERT_TRUE(halvane::testing::wait_until([&] { return asked.load(); }));
        }
        runner.stop();
        stop_done = true;
        ASSERT_TRUE(pump_until([&] { return !summaries.empty(); }));
        runner.wait();
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_TRUE(summaries[0].stopped);
        EXPECT_EQ(summaries[0].errors, 0);
        EXPECT_TRUE(runner.errors.empty()) << runner.errors.front().toStdString();
    }
}

TEST(XfoilCaseTimeout, ScalesWithTheNumberOfAngles) {
    const auto timeout = [](double a0, double a1, double da) {
        return xfoil_case_timeout(Json{{"alpha_start", a0}, {"alpha_end", a1}, {"alpha_step", da}}).count();
    };
    EXPECT_EQ(timeout(-5, 15, 0.5), 90000);
    EXPECT_EQ(timeout(-5, 5, 0.1), 2 * 90000);  // 101 angles
    EXPECT_EQ(timeout(-35, 35, 0.1), 8 * 90000);  // 701 angles
}

}  // namespace
}  // namespace halvane::airfoil_view
