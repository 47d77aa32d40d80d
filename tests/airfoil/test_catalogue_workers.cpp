// The catalogue's worker threads against a real catalogue file: single
// analyses and sequential batches with a fake theory engine and with
// fake_xfoil, their stored-run test, stops, time-outs and failures outside a
// case; and the Reynolds list of the XFOIL batch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "airfoil/analysis_workers.h"
#include "airfoil/database.h"
#include "common/language.h"
#include "airfoil_test_support.h"
#include "naca_coordinates.h"
#include "support/test_support.h"
#include "support/condition_wait.h"

using namespace halvane;
using namespace halvane::airfoil_database_main;
using halvane::testing::running_children;
using halvane::testing::TempDir;

namespace {

const xfoil::SessionOptions HEADLESS{.read_timeout = std::chrono::milliseconds(20000), .private_display = false};

std::string transcript(const std::string& name) { return std::string(TRANSCRIPTS) + "/" + name + ".json"; }

// A theory that answers CL = 0.1 alpha at every angle of the sweep, records
// how often it ran, fails for one airfoil and can wait for its cancel test.
class FakeEngine : public TheoryEngine {
public:
    std::string solver_name() const override { return "Fake-Theory"; }
    std::string solver_version() const override { return "1"; }
    std::string engine_file() const override { return "/fake/engine"; }
    bool available() const override { return true; }

    TheoryRun run_airfoil(const std::string& name, const Eigen::MatrixX2d&, const Json& settings,
                          const ProgressFn& progress, const CancelFn& is_cancelled) const override {
        ++calls;
        if (name == fail_for) throw InvalidValue("計算できません");
        TheoryRun run;
        run.settings = conditions(settings);
        run.engine_file = engine_file();
        if (wait_for_cancel) {
            entered = true;
            halvane::testing::hold_until(is_cancelled);
            run.result.aborted = true;
            return run;
        }
        for (double a : sweep_angles(run.settings.start, run.settings.end, run.settings.step)) {
            TheoryPoint p(a);
            p.converged = name != unconverged_for;
            if (p.converged) {
                p.values["alpha"] = a;
                p.values["CL"] = 0.1 * a;
                p.values["CD"] = 0.0;  // an inviscid theory's drag, as the built-in engines store it
            }
            run.result.points.push_back(p);
        }
        if (progress) progress(1, 1, "done");
        return run;
    }

    // What the engine records for a settings map.
    static RunSettings conditions(const Json& s) {
        RunSettings out;
        out.iter_limit = s.at("max_iter").get<int>();
        out.start = s.at("alpha_start").get<double>();
        out.end = s.at("alpha_end").get<double>();
        out.step = s.at("alpha_step").get<double>();
        out.n_panel = s.at("resolution").get<int>();
        return out;
    }

    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> entered{false};
    std::string fail_for;
    std::string unconverged_for;  // every angle of this airfoil fails to converge
    bool wait_for_cancel = false;
};

Json theory_settings(const std::string& axis = "report") {
    return Json{{"alpha_start", -2.0}, {"alpha_end", 2.0}, {"alpha_step", 1.0}, {"resolution", 256},
                {"axis", axis},        {"max_iter", 60},   {"want_cp", false}};
}

// What a batch's signals delivered (connected directly, on the worker's thread).
struct BatchRecord {
    std::mutex mutex;
    std::vector<std::tuple<int, int, std::string>> progress;
    std::vector<std::string> errors;
    std::vector<BatchSummary> completed;

    void listen(SequentialBatchWorker& w) {
        QObject::connect(&w, &SequentialBatchWorker::progress, [this](int done, int total, const QString& m) {
            std::lock_guard lock(mutex);
            progress.emplace_back(done, total, m.toStdString());
        });
        QObject::connect(&w, &SequentialBatchWorker::case_error, [this](const QString& m) {
            std::lock_guard lock(mutex);
            errors.push_back(m.toStdString());
        });
        QObject::connect(&w, &SequentialBatchWorker::completed, [this](const BatchSummary& s) {
            std::lock_guard lock(mutex);
            completed.push_back(s);
        });
    }
};

struct SingleRecord {
    std::vector<std::pair<int, std::string>> progress;
    std::vector<std::shared_ptr<const AnalysisOutcome>> completed;
    std::vector<std::string> failed;

    void listen(SingleAnalysisWorker& w) {
        QObject::connect(&w, &SingleAnalysisWorker::progress,
                         [this](int i, int, const QString& m) { progress.emplace_back(i, m.toStdString()); });
        QObject::connect(&w, &SingleAnalysisWorker::completed,
                         [this](std::shared_ptr<const AnalysisOutcome> o) { completed.push_back(std::move(o)); });
        QObject::connect(&w, &SingleAnalysisWorker::failed,
                         [this](const QString& m) { failed.push_back(m.toStdString()); });
    }
    size_t signals_at_end() const { return completed.size() + failed.size(); }
};

class CatalogueWorkers : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("FAKE_XFOIL_STOP_AFTER");
        ::unsetenv("FAKE_XFOIL_STOP_MODE");
        database::initialize(db);
    }
    void TearDown() override { ::unsetenv("FAKE_XFOIL_TRANSCRIPT"); }

    int64_t add(const std::string& name) {
        return database::save_airfoil(db, name, name + ".dat", halvane::testing::naca4(0, 0, 12), "test");
    }
    BatchSummary theory_batch(const std::shared_ptr<FakeEngine>& engine, const Json& settings,
                              BatchRecord* record = nullptr) {
        RunSettings conditions = FakeEngine::conditions(settings);
        conditions.settings_key = database::settings_key(settings, {"want_cp"});
        TheoryBatchWorker worker(db, engine, settings, conditions, "写像解析中: ");
        BatchRecord local;
        BatchRecord& r = record != nullptr ? *record : local;
        r.listen(worker);
        worker.start();
        worker.wait();
        EXPECT_EQ(r.completed.size(), 1u);
        return r.completed.empty() ? BatchSummary{} : r.completed.back();
    }
    void hang_at(const std::string& line) {
        ::setenv("FAKE_XFOIL_TRANSCRIPT", transcript("sweep_naca0012").c_str(), 1);
        ::setenv("FAKE_XFOIL_STOP_AFTER",
                 std::to_string(halvane::testing::input_number(transcript("sweep_naca0012"), line)).c_str(), 1);
        ::setenv("FAKE_XFOIL_STOP_MODE", "hang", 1);
    }
    static Json xfoil_batch_settings() {
        Json s = halvane::testing::captured_settings();
        s.erase("reynolds");
        s["reynolds_values"] = Json::array({1e6});
        return s;
    }

    TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    halvane::testing::ScopedTmpdir tmpdir{dir / "tmp"};
};

}  // namespace

// ------------------------------------------------------------ theory batches

TEST_F(CatalogueWorkers, TheoryBatchStoresSkipsAndRecomputesChangedSettings) {
    add("Clark Y");
    add("naca0012");
    add("NACA0015");
    auto engine = std::make_shared<FakeEngine>();

    BatchRecord first;
    const BatchSummary a = theory_batch(engine, theory_settings(), &first);
    EXPECT_EQ(a.total, 3);
    EXPECT_EQ(a.saved, 3);
    EXPECT_EQ(a.done, a.saved + a.skipped + a.errors);
    EXPECT_FALSE(a.stopped);
    EXPECT_TRUE(a.failure.empty());
    // Name order with ASCII case ignored; two messages per analysed airfoil,
    // the name marked as the user's (kept as typed in English).
    ASSERT_EQ(first.progress.size(), 6u);
    EXPECT_EQ(first.progress[0], std::make_tuple(0, 3, "写像解析中: " + user_part("Clark Y")));
    EXPECT_EQ(first.progress[1], std::make_tuple(1, 3, "完了: " + user_part("Clark Y")));
    EXPECT_EQ(std::get<2>(first.progress[2]), "写像解析中: " + user_part("naca0012"));
    EXPECT_EQ(std::get<2>(first.progress[4]), "写像解析中: " + user_part("NACA0015"));

    // Again: everything is stored, nothing runs; want_cp plays no part.
    Json again = theory_settings();
    again["want_cp"] = true;
    BatchRecord second;
    const BatchSummary b = theory_batch(engine, again, &second);
    EXPECT_EQ(b.skipped, 3);
    EXPECT_EQ(b.saved, 0);
    EXPECT_EQ(b.done, 3);
    EXPECT_EQ(engine->calls.load(), 3);
    EXPECT_EQ(std::get<2>(second.progress[0]), "スキップ: " + user_part("Clark Y"));

    // A setting outside the ten condition columns changed: every airfoil runs.
    const BatchSummary c = theory_batch(engine, theory_settings("chord"));
    EXPECT_EQ(c.saved, 3);
    EXPECT_EQ(c.skipped, 0);
    EXPECT_EQ(engine->calls.load(), 6);
}

TEST_F(CatalogueWorkers, FailingCaseIsCountedAndTheBatchGoesOn) {
    add("a");
    add("b");
    add("c");
    auto engine = std::make_shared<FakeEngine>();
    engine->fail_for = "b";
    BatchRecord record;
    const BatchSummary s = theory_batch(engine, theory_settings(), &record);
    EXPECT_EQ(s.errors, 1);
    EXPECT_EQ(s.saved, 2);
    EXPECT_EQ(s.done, 3);
    EXPECT_EQ(s.done, s.saved + s.skipped + s.errors);
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0], user_part("b.dat") + ": 計算できません");
    // The failed airfoil is not stored as done: a later batch retries it alone.
    engine->fail_for.clear();
    const BatchSummary again = theory_batch(engine, theory_settings());
    EXPECT_EQ(again.saved, 1);
    EXPECT_EQ(again.skipped, 2);
}

// A sweep in which no angle converged is filed as failed: the batch counts
// it among the errors, not among the stored results, and a re-run retries it.
TEST_F(CatalogueWorkers, SweepWithoutAConvergedPointIsAFailureOfItsCase) {
    add("a");
    const int64_t b = add("b");
    auto engine = std::make_shared<FakeEngine>();
    engine->unconverged_for = "b";
    BatchRecord record;
    const BatchSummary s = theory_batch(engine, theory_settings(), &record);
    EXPECT_EQ(s.saved, 1);
    EXPECT_EQ(s.errors, 1);
    EXPECT_EQ(s.done, s.saved + s.skipped + s.errors);
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0], user_part("b.dat") + ": 収束した点がありません");
    const auto runs = database::list_analysis_runs(db, b);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].status, database::STATUS_FAILED);
    engine->unconverged_for.clear();
    const BatchSummary again = theory_batch(engine, theory_settings());
    EXPECT_EQ(again.saved, 1);
    EXPECT_EQ(again.skipped, 1);
}

TEST_F(CatalogueWorkers, FailureOutsideACaseStillCompletesOnce) {
    // The catalogue cannot be opened: the airfoil list fails.
    auto engine = std::make_shared<FakeEngine>();
    BatchRecord record;
    TheoryBatchWorker worker(dir / "missing" / "airfoils.sqlite3", engine, theory_settings(),
                             FakeEngine::conditions(theory_settings()), "x: ");
    record.listen(worker);
    worker.start();
    worker.wait();
    ASSERT_EQ(record.completed.size(), 1u);
    EXPECT_FALSE(record.completed[0].failure.empty());
    EXPECT_EQ(record.completed[0].done, 0);
    EXPECT_FALSE(record.completed[0].stopped);
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0], record.completed[0].failure);

    // A settings map the stored-run test cannot read.
    add("a");
    Json settings = xfoil_batch_settings();
    settings.erase("iter_limit");
    BatchRecord xfoil_record;
    BatchWorker xfoil_worker(db, FAKE_XFOIL, settings, HEADLESS);
    xfoil_record.listen(xfoil_worker);
    xfoil_worker.start();
    xfoil_worker.wait();
    ASSERT_EQ(xfoil_record.completed.size(), 1u);
    EXPECT_FALSE(xfoil_record.completed[0].failure.empty());
    EXPECT_EQ(xfoil_record.completed[0].total, 1);
    EXPECT_EQ(xfoil_record.completed[0].done, 0);
}

TEST_F(CatalogueWorkers, TheoryBatchStops) {
    add("a");
    add("b");
    auto engine = std::make_shared<FakeEngine>();
    {
        // Stopped before it starts: nothing is dealt with.
        RunSettings c = FakeEngine::conditions(theory_settings());
        TheoryBatchWorker worker(db, engine, theory_settings(), c, "x: ");
        BatchRecord record;
        record.listen(worker);
        worker.stop();
        worker.start();
        worker.wait();
        ASSERT_EQ(record.completed.size(), 1u);
        EXPECT_TRUE(record.completed[0].stopped);
        EXPECT_EQ(record.completed[0].done, 0);
        EXPECT_EQ(engine->calls.load(), 0);
    }
    // Stopped while the engine runs: that airfoil is done but neither stored
    // nor an error, and the batch ends.
    engine->wait_for_cancel = true;
    RunSettings c = FakeEngine::conditions(theory_settings());
    TheoryBatchWorker worker(db, engine, theory_settings(), c, "x: ");
    BatchRecord record;
    record.listen(worker);
    worker.start();
    EXPECT_TRUE(halvane::testing::wait_until([&] { return engine->entered.load(); }));
    worker.stop();
    worker.wait();
    ASSERT_EQ(record.completed.size(), 1u);
    const BatchSummary& s = record.completed[0];
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.done, 1);
    EXPECT_EQ(s.saved + s.errors, 0);
    EXPECT_EQ(std::get<2>(record.progress.back()), "完了: " + user_part("a"));
    EXPECT_EQ(database::count_analysis_runs(db), 0);
}

// ------------------------------------------------------------ XFOIL batches

TEST_F(CatalogueWorkers, XfoilBatchStoresThenSkips) {
    ::setenv("FAKE_XFOIL_TRANSCRIPT", transcript("sweep_naca0012").c_str(), 1);
    const int64_t id = add("NACA 0012");
    BatchRecord record;
    {
        BatchWorker worker(db, FAKE_XFOIL, xfoil_batch_settings(), HEADLESS);
        record.listen(worker);
        worker.start();
        worker.wait();
    }
    ASSERT_EQ(record.completed.size(), 1u);
    EXPECT_EQ(record.completed[0].saved, 1);
    EXPECT_EQ(std::get<2>(record.progress[0]), "解析中: " + user_part("NACA 0012") + " / Re=1e+06");
    EXPECT_TRUE(database::analysis_exists(db, id, 1e6, 0, 9, -2, 2, 2, 1, 1, 100, 200));
    BatchRecord again;
    BatchWorker worker(db, FAKE_XFOIL, xfoil_batch_settings(), HEADLESS);
    again.listen(worker);
    worker.start();
    worker.wait();
    ASSERT_EQ(again.completed.size(), 1u);
    EXPECT_EQ(again.completed[0].skipped, 1);
    EXPECT_EQ(again.completed[0].done, again.completed[0].saved + again.completed[0].skipped +
                                           again.completed[0].errors);
    EXPECT_TRUE(running_children().empty()) << halvane::testing::describe(halvane::testing::child_processes());
}

TEST_F(CatalogueWorkers, StopKillsASleepingXfoilAndLeavesNoChild) {
    hang_at("ALFA 0.00000");
    add("NACA 0012");
    BatchWorker worker(db, FAKE_XFOIL, xfoil_batch_settings(), HEADLESS);
    BatchRecord record;
    record.listen(worker);
    worker.start();
    // The child stops answering at its second point; stop once it runs.
    EXPECT_TRUE(halvane::testing::wait_until([] { return !running_children().empty(); }));
    worker.stop();
    worker.wait();
    ASSERT_EQ(record.completed.size(), 1u);
    EXPECT_TRUE(record.completed[0].stopped);
    EXPECT_EQ(record.completed[0].done, 1);
    EXPECT_EQ(record.completed[0].saved, 0);
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(database::count_analysis_runs(db), 0);
    EXPECT_TRUE(running_children().empty()) << halvane::testing::describe(halvane::testing::child_processes());
}

// ------------------------------------------------------------ single analyses

TEST_F(CatalogueWorkers, TheoryWorkerReportsOnceAndItsOutcomeIsStored) {
    const int64_t id = add("NACA 0012");
    auto engine = std::make_shared<FakeEngine>();
    const std::string key = database::settings_key(theory_settings(), {"want_cp"});
    TheoryWorker worker(engine, "NACA 0012", halvane::testing::naca4(0, 0, 12), theory_settings(), key);
    SingleRecord record;
    record.listen(worker);
    worker.start();
    worker.wait();
    ASSERT_EQ(record.signals_at_end(), 1u);
    ASSERT_EQ(record.completed.size(), 1u);
    ASSERT_EQ(record.progress.size(), 1u);
    const AnalysisOutcome& o = *record.completed[0];
    EXPECT_EQ(o.solver_name, "Fake-Theory");
    EXPECT_EQ(o.executable, "/fake/engine");
    EXPECT_EQ(o.converged_count(), 5);
    EXPECT_EQ(o.requested_count(), 5);
    o.save(db, id);
    // A batch with the same settings finds this run.
    const BatchSummary s = theory_batch(engine, theory_settings());
    EXPECT_EQ(s.skipped, 1);
}

TEST_F(CatalogueWorkers, TheoryWorkerFailureStopAndTimeOut) {
    auto engine = std::make_shared<FakeEngine>();
    engine->fail_for = "bad";
    {
        TheoryWorker worker(engine, "bad", halvane::testing::naca4(0, 0, 12), theory_settings());
        SingleRecord record;
        record.listen(worker);
        worker.start();
        worker.wait();
        ASSERT_EQ(record.signals_at_end(), 1u);
        ASSERT_EQ(record.failed.size(), 1u);
        EXPECT_EQ(record.failed[0], "計算できません");
    }
    engine->wait_for_cancel = true;
    {
        TheoryWorker worker(engine, "x", halvane::testing::naca4(0, 0, 12), theory_settings());
        SingleRecord record;
        record.listen(worker);
        engine->entered = false;
        worker.start();
        EXPECT_TRUE(halvane::testing::wait_until([&] { return engine->entered.load(); }));
        worker.stop();
        worker.wait();
        ASSERT_EQ(record.signals_at_end(), 1u);
        ASSERT_EQ(record.failed.size(), 1u);
        EXPECT_EQ(record.failed[0], "Fake-Theoryの解析を停止しました");
    }
    {
        TheoryWorker worker(engine, "x", halvane::testing::naca4(0, 0, 12), theory_settings());
        worker.set_timeout(std::chrono::milliseconds(50));
        SingleRecord record;
        record.listen(worker);
        worker.start();
        worker.wait();
        ASSERT_EQ(record.signals_at_end(), 1u);
        ASSERT_EQ(record.failed.size(), 1u);
        EXPECT_EQ(record.failed[0], "Fake-Theoryの解析が時間切れになりました（0.05 秒）");
    }
}

TEST_F(CatalogueWorkers, XfoilWorkerCompletesStopsAndTimesOutWithoutLeavingAChild) {
    const auto make = [] {
        return std::make_unique<AnalysisWorker>("NACA 0012", halvane::testing::naca4(0, 0, 12),
                                                halvane::testing::captured_settings(), std::string(FAKE_XFOIL),
                                                HEADLESS);
    };
    ::setenv("FAKE_XFOIL_TRANSCRIPT", transcript("sweep_naca0012").c_str(), 1);
    {
        auto owned = make();
        AnalysisWorker& worker = *owned;
        SingleRecord record;
        record.listen(worker);
        worker.start();
        worker.wait();
        ASSERT_EQ(record.completed.size(), 1u);
        EXPECT_EQ(record.completed[0]->executable, std::string(FAKE_XFOIL));
        EXPECT_EQ(record.completed[0]->solver_name, "XFOIL");
        EXPECT_EQ(record.completed[0]->converged_count(), 3);
        EXPECT_FALSE(record.progress.empty());
    }
    hang_at("ALFA 2.00000");
    {
        auto owned = make();
        AnalysisWorker& worker = *owned;
        std::atomic<bool> at_second{false};
        QObject::connect(&worker, &SingleAnalysisWorker::progress, [&](int i, int, const QString&) {
            if (i == 1) at_second = true;
        });
        SingleRecord record;
        record.listen(worker);
        worker.start();
        EXPECT_TRUE(halvane::testing::wait_until([&] { return at_second.load(); }));
        worker.stop();
        worker.wait();
        ASSERT_EQ(record.signals_at_end(), 1u);
        ASSERT_EQ(record.failed.size(), 1u);
        EXPECT_EQ(record.failed[0], "XFOILの解析を停止しました");
        EXPECT_TRUE(running_children().empty()) << halvane::testing::describe(halvane::testing::child_processes());
    }
    {
        auto owned = make();
        AnalysisWorker& worker = *owned;
        worker.set_timeout(std::chrono::milliseconds(500));
        SingleRecord record;
        record.listen(worker);
        worker.start();
        worker.wait();
        ASSERT_EQ(record.failed.size(), 1u);
        EXPECT_EQ(record.failed[0], "XFOILの解析が時間切れになりました（0.5 秒）");
        EXPECT_TRUE(running_children().empty()) << halvane::testing::describe(halvane::testing::child_processes());
    }
}

// ------------------------------------------------------------ Reynolds list

TEST(ReynoldsList, Cases) {
    using V = std::vector<double>;
    EXPECT_EXACT(parse_reynolds_values("50000, 100000, 200000, 500000, 1000000, 2000000, 5000000"),
              (V{5e4, 1e5, 2e5, 5e5, 1e6, 2e6, 5e6}));
    EXPECT_EXACT(parse_reynolds_values("200000; 50000, 50000"), (V{5e4, 2e5}));
    EXPECT_EXACT(parse_reynolds_values(", 50000 ,,"), (V{5e4}));
    EXPECT_EXACT(parse_reynolds_values("100000, 1e5, 1.5E6"), (V{1e5, 1.5e6}));
    EXPECT_EXACT(parse_reynolds_values("1000, 1e9, 12345.5"), (V{1000, 12345.5, 1e9}));
    const std::string range = "Reynolds数は1,000～1,000,000,000で指定してください";
    for (const char* text : {"999", "1000000001", "", " , ; ", "nan", "-5e4"}) {
        try {
            parse_reynolds_values(text);
            ADD_FAILURE() << text;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(e.what(), range) << text;
        }
    }
    // A piece that is not a number is named, even beside one out of range.
    for (const char* text : {"50000, 1e5x", "5, 1.2.3", "abc"}) {
        try {
            parse_reynolds_values(text);
            ADD_FAILURE() << text;
        } catch (const InvalidValue& e) {
            EXPECT_NE(std::string(e.what()).find("として読めません"), std::string::npos) << text;
        }
    }
}

TEST(SettingsKey, IgnoresListedKeysAndTellsNumbersAsReals) {
    const Json a = {{"mu", 4}, {"axis", "report"}, {"want_cp", true}, {"flag", false}};
    const Json b = {{"flag", false}, {"axis", "report"}, {"mu", 4.0}, {"want_cp", false}};
    EXPECT_EQ(database::settings_key(a, {"want_cp"}), database::settings_key(b, {"want_cp"}));
    EXPECT_EQ(database::settings_key(a, {"want_cp"}), "axis=\"report\";flag=false;mu=4.0");
    EXPECT_NE(database::settings_key(a), database::settings_key(b));
}
