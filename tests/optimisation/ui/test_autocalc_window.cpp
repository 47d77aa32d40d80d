// The automatic calculation window with a stand-in engine: the worker's
// signal orders, the hand-over to the main window's status bar and back,
// the batch-analysis conflict, the settings form, storing and the page of
// stored runs.
#include <QDoubleSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTableWidget>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>

#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/sqlite_db.h"
#include "optimisation/autocalc_db.h"
#include "support/ui/held_store.h"
#include "support/test_support.h"
#include "support/ui/autocalc_window_access.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"
#include "support/condition_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/small_screen.h"
#include "common/ui/window_utils.h"
#include "aircraft/aircraft_spec.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "support/sqlite_by_hand.h"
#include "common/data_location.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane::optimisation::ui {
namespace {

using namespace autocalc;
using Access = AutoSearchDialogTestAccess;
using halvane::testing::pump_until;
using halvane::testing::select_and_type;
using halvane::testing::type_over;

// Holds the calling (worker) thread until `done` or a generous bound.
void hold_until(const std::function<bool()>& done) { (void)halvane::testing::wait_until(done); }

Genome genome_of(int64_t a, int64_t b) { return Genome{{a, a, b, b}, {1.4, 1.2, 1.0, 0.8, 0.6}, 5.3, -1.5, 2.8, 8.0, 0.6}; }

std::vector<EvaluationRecord> ranking_of(int n) {
    std::vector<EvaluationRecord> records;
    for (int i = 0; i < n; ++i) {
        EvaluationRecord r;
        r.ok = true;
        r.genome = genome_of(1, 2);
        r.flight = FlightSummary{41.25 - i, 6.5, true, false, 11.5, 15.6, 7.0, 9.0, std::nullopt};
        r.fitness = r.flight->distance_m;
        records.push_back(r);
    }
    return records;
}

// A stand-in engine: candidates, a library, a ranking, each step optionally
// held until it is cancelled (or released).
struct FakeEngine {
    int candidates = 2;
    int library_size = 2;
    int ranked = 50;
    bool hold_preparation = false;
    bool hold_search = false;
    // A held search stopped keeps a ranking of three whole generations.
    bool stop_keeps_ranking = false;
    bool hold_save = false;
    std::atomic<bool> release{false};
    std::atomic<int> saves{0};
    std::string skipped_name = "BAD";
    // Airfoils of the band the candidate step passed over, with the reason.
    std::vector<std::pair<std::string, std::string>> passed_over;
    std::vector<std::string> labels;
    std::vector<size_t> saved_sizes;
    std::vector<double> saved_spans;
    std::function<std::vector<int64_t>(size_t)> save_result;
    GenerationRecord generation_record{1, 41.25, 28.9, ranking_of(1).front()};
    // The half-step distance of the first ranked design, where it contradicts.
    std::optional<double> first_half_step;
    // How many airfoils the catalogue holds (none: not told).
    std::optional<int64_t> catalogue;

    AutocalcEngine engine(const std::filesystem::path& db) {
        AutocalcEngine e;
        e.db_path = db;
        if (catalogue) e.catalogue_size = [n = *catalogue] { return n; };
        e.filter = [this](const SearchSpec&) {
            Candidates found;
            for (int i = 1; i <= candidates; ++i)
                found.rows.push_back({i, "AF" + std::to_string(i), "af.dat", 0.12, {}, 60});
            found.passed_over = passed_over;
            return found;
        };
        e.build_library = [this](const SearchSpec&, const std::vector<CandidateRow>&, const ProgressFn& progress,
                                 const CancelFn& cancelled) {
            progress(0, 0, hold_preparation ? "hold" : "prep");
            if (hold_preparation) {
                hold_until([&] { return cancelled() || release.load(); });
                if (cancelled()) throw Cancelled("XFOIL事前解析を停止しました");
            }
            PolarLibrary library;
            for (int i = 1; i <= library_size; ++i) library.names[i] = "AF" + std::to_string(i);
            for (int i = 1; i <= library_size; ++i) library.polars[i] = {};
            library.skipped = {{skipped_name, "Timeout: XFOILを90秒で打ち切りました"}};
            return library;
        };
        e.search = [this](const SearchSpec&, const PolarLibrary&, const ProgressFn& progress, const CancelFn& cancelled,
                          const GenerationFn& on_generation, const PoolFactory&) {
            progress(1, 2, hold_search ? "hold" : "search");
            on_generation(generation_record, {});
            if (hold_search) {
                hold_until([&] { return cancelled() || release.load(); });
                if (cancelled() && stop_keeps_ranking) throw SearchStopped("探索を停止しました", ranking_of(ranked), 3);
                if (cancelled()) throw Cancelled("探索を停止しました");
            }
            std::vector<EvaluationRecord> records = ranking_of(ranked);
            if (first_half_step && !records.empty()) records.front().flight->half_step_distance_m = first_half_step;
            return records;
        };
        e.save = [this](const SearchSpec& spec, const PolarLibrary&, const std::vector<EvaluationRecord>& records,
                        const std::string& label, const std::filesystem::path&) {
            if (hold_save) hold_until([&] { return release.load(); });
            labels.push_back(label);
            saved_sizes.push_back(records.size());
            saved_spans.push_back(spec.span_m);
            ++saves;
            if (save_result) return save_result(records.size());
            std::vector<int64_t> ids;
            for (size_t i = 0; i < records.size(); ++i) ids.push_back(static_cast<int64_t>(31 + i));
            return ids;
        };
        return e;
    }
};

// The application's main window as the search sees it.
class FakeMain : public QMainWindow, public HeavyJobHost, public SearchStatusHost {
public:
    BatchJobPage* page = nullptr;
    QPointer<SearchWorker> attached;
    int detaches = 0;
    BatchJobPage* airfoil_view() const override { return page; }
    bool search_running() const override { return running_search() != nullptr; }
    void attach_autocalc_search(SearchWorker* w) override { attached = w; }
    void detach_autocalc_search() override {
        attached = nullptr;
        ++detaches;
    }
};

class FakeBatch : public BatchJobPage {
public:
    bool running = true;
    std::optional<bool> stops;  // nothing: the stop raises
    int stop_calls = 0;
    bool batch_running() const override { return running; }
    bool stop_batch_and_wait(int) override {
        ++stop_calls;
        if (!stops) throw InvalidValue("runner gone");
        if (*stops) running = false;
        return *stops;
    }
};

class AutoSearch : public ::testing::Test {
protected:
    void SetUp() override { autocalc_engine() = fake.engine(db); }
    void TearDown() override {
        // Every search of a test has ended and been cleaned up before the next.
        EXPECT_TRUE(pump_until([] { return active_searches().empty(); }));
        autocalc_engine() = AutocalcEngine::standard();
    }
    std::unique_ptr<AutoSearchDialog> open() {
        auto d = std::make_unique<AutoSearchDialog>();
        d->prompts = &prompts;
        return d;
    }
    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "autocalc.db";
    FakeEngine fake;
    halvane::testing::ScriptedPrompts prompts;
};

// The worker's signals, as a receiver in the GUI thread sees them.
QStringList run_worker(const std::function<void(AutoSearchWorker&, const QString&)>& on_advanced = {}) {
    AutoSearchWorker worker(SearchSpec{});
    QStringList seen;
    QObject receiver;
    QObject::connect(&worker, &AutoSearchWorker::advanced, &receiver, [&](int done, int total, const QString& m) {
        seen << QStringLiteral("advanced %1/%2 %3").arg(done).arg(total).arg(m);
        if (on_advanced) on_advanced(worker, m);
    });
    QObject::connect(&worker, &AutoSearchWorker::library_ready, &receiver,
                     [&](LibraryPtr lib) { seen << QStringLiteral("library_ready %1").arg(lib->size()); });
    QObject::connect(&worker, &AutoSearchWorker::generation, &receiver,
                     [&](GenerationPtr g) { seen << QStringLiteral("generation %1").arg(g->generation); });
    QObject::connect(&worker, &AutoSearchWorker::completed, &receiver,
                     [&](RankingPtr r, LibraryPtr) { seen << QStringLiteral("completed %1").arg(r->size()); });
    QObject::connect(&worker, &AutoSearchWorker::failed, &receiver, [&](const QString& m) { seen << "failed " + m; });
    QObject::connect(&worker, &QThread::finished, &receiver, [&] { seen << "finished"; });
    worker.start();
    EXPECT_TRUE(pump_until([&] { return seen.contains("finished"); }));
    worker.wait();
    // A stopped or failed search keeps no ranking.
    const bool completed =
        std::any_of(seen.begin(), seen.end(), [](const QString& s) { return s.startsWith("completed"); });
    EXPECT_EQ(worker.ranked() != nullptr, completed);
    return seen;
}

TEST_F(AutoSearch, WorkerSignalOrders) {
    const auto stop_on_hold = [](AutoSearchWorker& w, const QString& m) {
        if (m == "hold") w.requestInterruption();
    };
    struct Case {
        const char* name;
        std::function<void(FakeEngine&)> setup;
        QStringList expected;
    };
    // A refusal before the run says its reason alone, as the window's own
    // refusals do; an empty catalogue (a new user's) is named as such, with
    // how to fill it, not as a band too narrow.
    const QString no_candidate = "failed 指定した翼根翼厚の範囲に該当する翼型がありません。許容幅を広げてください。";
    const QString no_airfoils = "failed " + empty_catalogue_text();
    const QString empty =
        "failed InvalidValue: XFOILが全ての候補翼型で失敗しました。迎角範囲を狭めるか、翼厚の指定を変えて試してください。";
    const QString first = "advanced 0/1 候補 2 翼型を XFOIL で事前解析します…";
    const std::vector<Case> cases{
        {"full run", [](FakeEngine&) {},
         {first, "advanced 0/1 prep", "library_ready 2", "advanced 1/2 search", "generation 1", "completed 50",
          "finished"}},
        {"no candidates", [](FakeEngine& f) { f.candidates = 0; }, {no_candidate, "finished"}},
        {"none in the band", [](FakeEngine& f) { f.candidates = 0; f.catalogue = 40; }, {no_candidate, "finished"}},
        {"an empty catalogue", [](FakeEngine& f) { f.candidates = 0; f.catalogue = 0; }, {no_airfoils, "finished"}},
        {"empty library", [](FakeEngine& f) { f.library_size = 0; },
         {first, "advanced 0/1 prep", "library_ready 0", empty, "finished"}},
        {"stop in preparation", [](FakeEngine& f) { f.hold_preparation = true; },
         {first, "advanced 0/1 hold", "failed Cancelled: XFOIL事前解析を停止しました", "finished"}},
        {"stop in search", [](FakeEngine& f) { f.hold_search = true; },
         {first, "advanced 0/1 prep", "library_ready 2", "advanced 1/2 hold", "generation 1",
          "failed Cancelled: 探索を停止しました", "finished"}},
        {"stop in search after whole generations", [](FakeEngine& f) { f.hold_search = f.stop_keeps_ranking = true; },
         {first, "advanced 0/1 prep", "library_ready 2", "advanced 1/2 hold", "generation 1", "completed 50",
          "finished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine f;
        c.setup(f);
        autocalc_engine() = f.engine(db);
        EXPECT_EQ(run_worker(stop_on_hold), c.expected);
    }
    // Both refusals read whole in English.
    for (const QString& refusal : {no_candidate, no_airfoils}) {
        const std::string english = halvane::english_form(refusal.mid(7).toStdString());
        EXPECT_FALSE(halvane::contains_japanese(english)) << english;
    }
}

// A search on a number typed and not entered: a population "1,6" was read
// as 16, an emptied generation count searched with the count shown before.
// Each is told and nothing starts; the numbers typed again, not entered,
// start.
TEST_F(AutoSearch, ASearchOnANumberABoxCannotReadIsToldNotStarted) {
    auto d = open();
    type_over(Access::population(*d), QStringLiteral("1,6"));
    d->run_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|「")) &&
                prompts.shown[0].contains(QStringLiteral("1,6")))
        << prompts.shown[0].toStdString();
    EXPECT_FALSE(Access::worker(*d));
    type_over(Access::population(*d), QStringLiteral("16"));
    type_over(Access::generations(*d), QString());
    d->run_button->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[1].toStdString();
    EXPECT_FALSE(Access::worker(*d));
    type_over(Access::generations(*d), QStringLiteral("1"));
    d->run_button->click();
    ASSERT_TRUE(Access::worker(*d));
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    EXPECT_EQ(prompts.shown.size(), 2) << prompts.shown.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(Access::population(*d)->value(), 16);
    EXPECT_EQ(Access::generations(*d)->value(), 1);
}

TEST_F(AutoSearch, RunInWindowFillsLogTableAndStoresWithItsOwnSettings) {
    auto d = open();
    Access::start(*d);
    ASSERT_TRUE(Access::worker(*d));
    EXPECT_FALSE(d->run_button->isEnabled());
    EXPECT_TRUE(d->cancel_button->isEnabled());
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    EXPECT_EQ(d->log->toPlainText(),
              "探索を開始しました。\n\nXFOIL事前解析 完了: 使用 2 翼型\n  #1 AF1\n  #2 AF2\n除外 1 翼型:\n"
              "  ✗ BAD: Timeout: XFOILを90秒で打ち切りました\n\n第1世代: 最良 41.25 m / 平均 28.90 m");
    ASSERT_EQ(d->ranking->rowCount(), 50);
    EXPECT_EQ(d->ranking->item(0, 1)->text(), "41.25");
    EXPECT_EQ(d->ranking->item(0, 5)->text(), "5.3 / -1.5");
    EXPECT_EQ(d->ranking->item(0, 6)->text(), "AF1 / AF1 / AF2 / AF2");
    // The figures shown are those stored: none can be typed over.
    EXPECT_EQ(d->ranking->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(d->status->text().startsWith("探索完了: 最良 41.25 m  ("));
    EXPECT_TRUE(d->save_button->isEnabled());
    EXPECT_TRUE(d->run_button->isEnabled());
    EXPECT_FALSE(d->progress->isVisible());

    // A span changed after the search does not relabel the stored designs.
    const double searched_span = Access::spec(*d).span_m;
    Access::set_span(*d, searched_span + 5.0);
    // Only the first ten are stored, once.
    autocalc_db::initialize(db);
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_EQ(fake.labels, std::vector<std::string>{"GA自動探索"});
    EXPECT_EQ(fake.saved_sizes, std::vector<size_t>{10});
    EXPECT_EXACT(fake.saved_spans.front(), searched_span);
    EXPECT_TRUE(d->log->toPlainText().endsWith("\n\nautocalc.db に上位 10 件を保存しました (run_id=31〜40 / 総件数 0)"));
    EXPECT_FALSE(d->save_button->isEnabled());
    EXPECT_EQ(d->lower_tabs->currentIndex(), 1);
}

// A design whose half-step flight contradicts its distance shows the smaller
// distance, marked, and the log gives both figures, in either language.
TEST_F(AutoSearch, AContradictedDistanceIsShownMarkedWithBothFigures) {
    fake.first_half_step = 30.0;
    for (const char* language : {"ja", "en"}) {
        LanguageManager* manager = LanguageManager::install(qApp);
        manager->set_language(language, false);
        auto d = open();
        Access::start(*d);
        ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
        const QString log = d->log->toPlainText();
        const QString cell = d->ranking->item(0, 1)->text();
        const QString next = d->ranking->item(1, 1)->text();
        manager->set_language("ja", false);
        delete manager;
        EXPECT_EQ(cell, QStringLiteral("30.00 ⚠"));
        EXPECT_EQ(next, QStringLiteral("40.25"));
        if (std::string(language) == "ja") {
            EXPECT_TRUE(log.endsWith(QStringLiteral("⚠ 順位 1: 時間刻み 0.05 s の飛行距離 41.25 m は、半分の刻み 0.025 s では "
                                                    "30.00 m です(差 37.5 %)。小さい方の距離で順位を付けています。")))
                << log.toStdString();
        } else {
            const QString line = log.split('\n').last();
            EXPECT_FALSE(contains_japanese(line.toStdString())) << line.toStdString();
            for (const char* part : {"Rank 1", "0.05 s", "41.25 m", "0.025 s", "30.00 m", "37.5 %"})
                EXPECT_TRUE(line.contains(QString::fromUtf8(part))) << part << ": " << line.toStdString();
        }
    }
}

TEST_F(AutoSearch, TheLogOfAnEnglishSearchIsEnglishWithTheAirfoilNamesAsStored) {
    // Every line the search appends to the log (the polar library with its
    // airfoils, the generations, the storing, a failure) reads in English;
    // an airfoil's stored name stays as it is.
    fake.skipped_name = "翼型Ａ";
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    auto d = open();
    d->show();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    autocalc_db::initialize(db);
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    const QString searched = d->log->toPlainText();
    fake.candidates = 0;
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    const QString failed = d->log->toPlainText();
    manager->set_language("ja", false);
    delete manager;

    for (const QString& line : (searched + '\n' + failed).split('\n')) {
        EXPECT_FALSE(contains_japanese(QString(line).remove(QStringLiteral("翼型Ａ")).toStdString())) << line.toStdString();
    }
    for (const char* part : {"  #1 AF1", "  #2 AF2", "  ✗ 翼型Ａ: ", "41.25", "run_id=31"}) {
        EXPECT_TRUE(searched.contains(QString::fromUtf8(part))) << part << "\n" << searched.toStdString();
    }
    EXPECT_TRUE(failed.endsWith(QStringLiteral("Please widen the tolerance."))) << failed.toStdString();
}

// A generation whose fittest design failed is logged as a failure with its
// reason, in either language, never as a best of 0 m; a search that ranked
// nothing says so and offers nothing to store.
TEST_F(AutoSearch, AGenerationOfFailuresIsLoggedAsSuch) {
    const std::string reason = "Error: 非線形3DOFの計算が発散しました（時刻 0.33 s で全エネルギーが発進時を超えました）";
    fake.generation_record = {1, 0.0, 0.0, EvaluationRecord::failure(genome_of(1, 2), reason)};
    fake.ranked = 0;
    LanguageManager* manager = LanguageManager::install(qApp);
    for (const char* language : {"ja", "en"}) {
        manager->set_language(language, false);
        auto d = open();
        d->show();
        Access::start(*d);
        ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
        const QString last = d->log->toPlainText().split('\n').last();
        if (std::string(language) == "ja") {
            EXPECT_EQ(last, "第1世代: 有効な個体がありません — " + QString::fromStdString(reason));
            EXPECT_EQ(d->status->text(), "有効な個体が得られませんでした。");
        } else {
            EXPECT_FALSE(contains_japanese(last.toStdString())) << last.toStdString();
            EXPECT_TRUE(last.startsWith("Generation 1: no valid design — Error: ")) << last.toStdString();
        }
        EXPECT_FALSE(last.contains("0.00 m")) << last.toStdString();
        EXPECT_FALSE(d->save_button->isEnabled());
    }
    manager->set_language("ja", false);
    delete manager;
}

TEST_F(AutoSearch, QuittingWaitsForAStoreUnderWay) {
    auto d = open();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    fake.hold_save = true;
    Access::save(*d);
    ASSERT_TRUE(Access::saving(*d));
    fake.release = true;
    // The quit handler returns only once the store has been written.
    stop_all();
    EXPECT_EQ(fake.saves, 1);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_TRUE(d->log->toPlainText().contains("autocalc.db に上位 10 件を保存しました"));
}

TEST_F(AutoSearch, PartialStoreReportsItsRunsAndNeverStoresThemTwice) {
    fake.save_result = [this](size_t n) -> std::vector<int64_t> {
        if (fake.saves == 1) throw PartialSave("結果の保存に失敗しました(保存済み 4 / 10 件): disk full", {7, 8, 9, 10});
        std::vector<int64_t> ids;
        for (size_t i = 0; i < n; ++i) ids.push_back(static_cast<int64_t>(11 + i));
        return ids;
    };
    auto d = open();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_TRUE(d->log->toPlainText().contains("autocalc.db に上位 4 件を保存しました (run_id=7〜10)"));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.back().startsWith("データベース保存|PartialSave: 結果の保存に失敗しました"));
    EXPECT_TRUE(d->save_button->isEnabled());
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_EQ(fake.saved_sizes, (std::vector<size_t>{10, 6}));
    EXPECT_FALSE(d->save_button->isEnabled());
}

TEST_F(AutoSearch, ClosingHandsOverAndTheBackgroundSearchStoresTen) {
    FakeMain main;
    main.show();
    fake.hold_search = true;
    {
        auto d = open();
        Access::start(*d);
        ASSERT_TRUE(pump_until([&] { return d->status->text() == "hold"; }));
        QPointer<AutoSearchWorker> w = Access::worker(*d);
        d->reject();
        EXPECT_EQ(main.attached.data(), w.data());
        EXPECT_TRUE(w->detached);
    }
    fake.release = true;
    ASSERT_TRUE(pump_until([&] { return main.statusBar()->currentMessage().contains("件保存"); }));
    EXPECT_EQ(main.statusBar()->currentMessage(),
              "翼型自動選定＋GA探索が完了しました: 最良 41.25 m / autocalc.db へ 10 件保存");
    EXPECT_EQ(fake.labels, std::vector<std::string>{BACKGROUND_LABEL});
    EXPECT_EQ(fake.saved_sizes, std::vector<size_t>{10});
}

// The stop button ends a running search: it is said to have stopped, and no
// ranking (neither its own nor the one of the search before) can be stored.
TEST_F(AutoSearch, StoppingASearchKeepsNoRankingAndStoresNothing) {
    auto d = open();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    ASSERT_TRUE(d->save_button->isEnabled());

    fake.hold_search = true;
    prompts.answers = {QMessageBox::No};  // the ranking before goes unstored
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return d->status->text() == "hold"; }));
    ASSERT_TRUE(d->cancel_button->isEnabled());
    d->cancel_button->click();
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    EXPECT_TRUE(d->status->text().contains("探索を停止しました")) << d->status->text().toStdString();
    EXPECT_FALSE(d->status->text().startsWith("探索完了"));
    EXPECT_TRUE(d->log->toPlainText().endsWith("探索を停止しました")) << d->log->toPlainText().toStdString();
    EXPECT_EQ(d->ranking->rowCount(), 0);
    EXPECT_FALSE(d->save_button->isEnabled());
    EXPECT_FALSE(d->cancel_button->isEnabled());
    EXPECT_TRUE(d->run_button->isEnabled());
    Access::save(*d);
    EXPECT_FALSE(Access::saving(*d));
    EXPECT_EQ(fake.saves, 0);
}

// A stop after whole generations were scored keeps their designs: ranked,
// said to be stopped (no failure box) and stored under a label that says so.
TEST_F(AutoSearch, StoppingAfterWholeGenerationsShowsAndStoresTheirRanking) {
    fake.hold_search = fake.stop_keeps_ranking = true;
    auto d = open();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return d->status->text() == "hold"; }));
    d->cancel_button->click();
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    EXPECT_TRUE(d->status->text().startsWith("探索を停止しました。第 3 世代までの最良 41.25 m"))
        << d->status->text().toStdString();
    EXPECT_TRUE(d->log->toPlainText().contains("探索を停止しました。第 3 世代までの最良 41.25 m"))
        << d->log->toPlainText().toStdString();
    ASSERT_EQ(d->ranking->rowCount(), 50);
    EXPECT_EQ(d->ranking->item(0, 1)->text(), QStringLiteral("41.25"));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    ASSERT_TRUE(d->save_button->isEnabled());
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_EQ(fake.labels, std::vector<std::string>{"GA自動探索(途中停止)"});
    EXPECT_EQ(fake.saved_sizes, std::vector<size_t>{10});
    // Read whole in English.
    const std::string english = halvane::english_form("探索を停止しました。第 3 世代までの最良 41.25 m");
    EXPECT_FALSE(halvane::contains_japanese(english)) << english;
}

// A search stopped from the status bar after its window closed stores the
// designs of its whole generations, said to be stopped.
TEST_F(AutoSearch, ABackgroundSearchStoppedAfterWholeGenerationsStoresThem) {
    FakeMain main;
    main.show();
    fake.hold_search = fake.stop_keeps_ranking = true;
    QPointer<AutoSearchWorker> w;
    {
        auto d = open();
        Access::start(*d);
        ASSERT_TRUE(pump_until([&] { return d->status->text() == "hold"; }));
        w = Access::worker(*d);
        d->reject();
    }
    ASSERT_TRUE(w);
    w->requestInterruption();  // the status bar's stop
    ASSERT_TRUE(pump_until([&] { return main.statusBar()->currentMessage().contains("件保存"); }));
    EXPECT_EQ(main.statusBar()->currentMessage(),
              "翼型自動選定＋GA探索を停止しました: 第 3 世代までの最良 41.25 m / autocalc.db へ 10 件保存");
    EXPECT_EQ(fake.labels, std::vector<std::string>{std::string(BACKGROUND_LABEL) + STOPPED_LABEL_SUFFIX});
    const std::string english = halvane::english_form(main.statusBar()->currentMessage().toStdString());
    EXPECT_FALSE(halvane::contains_japanese(english)) << english;

    // Stopped for the quit (or another job): nothing is stored on the way out.
    {
        auto d = open();
        Access::start(*d);
        ASSERT_TRUE(pump_until([&] { return d->status->text() == "hold"; }));
        d->reject();
    }
    EXPECT_TRUE(stop_running_search(60000, &main));
    ASSERT_TRUE(pump_until([] { return active_searches().empty(); }));
    stop_all();  // a store begun on the way out has ended
    EXPECT_EQ(fake.saves, 1) << "only the search stopped by its own button stored";
}

TEST_F(AutoSearch, ClosingJustAfterTheSearchEndedStillStoresItsRanking) {
    FakeMain main;
    main.show();
    {
        auto d = open();
        Access::start(*d);
        QPointer<AutoSearchWorker> w = Access::worker(*d);
        ASSERT_TRUE(w);
        // The thread ends; its completion has not reached the window when it closes.
        ASSERT_TRUE(w->wait(30000));
        d->reject();
        EXPECT_TRUE(w->detached);
        EXPECT_EQ(d->ranking->rowCount(), 0);
    }
    ASSERT_TRUE(pump_until([&] { return main.statusBar()->currentMessage().contains("件保存"); }));
    EXPECT_EQ(fake.labels, std::vector<std::string>{BACKGROUND_LABEL});
    EXPECT_EQ(fake.saved_sizes, std::vector<size_t>{10});

    // Closed once the ranking is shown, the window leaves storing to the user.
    auto d = open();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return d->ranking->rowCount() == 50; }));
    d->reject();
    ASSERT_TRUE(pump_until([] { return active_searches().empty(); }));
    EXPECT_EQ(fake.saves, 1);
}

TEST_F(AutoSearch, ReopeningReattachesAndTheWindowKeepsTheResults) {
    FakeMain main;
    main.show();
    fake.hold_search = true;
    auto first = open();
    Access::start(*first);
    ASSERT_TRUE(pump_until([&] { return first->status->text() == "hold"; }));
    first->reject();
    first.reset();

    auto second = open();
    prompts.answers = {QMessageBox::No, QMessageBox::Yes};
    Access::start(*second);  // No: nothing happens
    EXPECT_FALSE(Access::worker(*second));
    EXPECT_EQ(second->status->text(), "条件を決めて「探索を開始」を押してください。");
    Access::start(*second);  // Yes: connected again
    ASSERT_TRUE(Access::worker(*second));
    EXPECT_FALSE(Access::worker(*second)->detached);
    EXPECT_EQ(main.detaches, 1);
    EXPECT_EQ(second->status->text(), "実行中の探索に接続しました。");
    EXPECT_TRUE(second->log->toPlainText().endsWith("実行中の探索に接続し直しました。"));
    fake.release = true;
    ASSERT_TRUE(pump_until([&] { return second->ranking->rowCount() == 50; }));
    ASSERT_TRUE(pump_until([] { return active_searches().empty(); }));
    EXPECT_EQ(fake.saves, 0);  // the window stores, not the clean-up
}

TEST_F(AutoSearch, ASearchThatEndsWhileTheReconnectQuestionIsOpenIsNotReconnected) {
    FakeMain main;
    main.show();
    fake.hold_search = true;
    {
        auto first = open();
        Access::start(*first);
        ASSERT_TRUE(pump_until([&] { return first->status->text() == "hold"; }));
        first->reject();
    }

    // While the question is open the event loop runs: the background search
    // ends there, is stored by its clean-up and its worker is released.
    struct EndingPrompts : halvane::testing::ScriptedPrompts {
        FakeEngine* fake = nullptr;
        bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
            fake->release = true;
            EXPECT_TRUE(pump_until([] { return active_searches().empty(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            answers = {QMessageBox::Yes};
            return ScriptedPrompts::ask_yes_no(parent, title, text);
        }
    } ending;
    ending.fake = &fake;
    auto second = open();
    second->prompts = &ending;
    Access::start(*second);
    EXPECT_EQ(ending.shown.size(), 1);
    // Nothing runs to connect to: the window stays idle and can start again.
    EXPECT_FALSE(Access::worker(*second));
    EXPECT_TRUE(second->run_button->isEnabled());
    EXPECT_FALSE(second->cancel_button->isEnabled());
    ASSERT_TRUE(pump_until([&] { return main.statusBar()->currentMessage().contains("件保存"); }));
    EXPECT_EQ(fake.saved_sizes, std::vector<size_t>{10});
}

// The search may end between the question's check that it runs and the
// connection: its run has returned (its ranking sent to no one yet connected)
// while its clean-up has not yet been served. The window stays idle and the
// clean-up stores the ranking, as if the search had ended a moment earlier.
TEST_F(AutoSearch, ASearchEndingAsTheWindowConnectsIsLeftToItsCleanUp) {
    FakeMain main;
    main.show();
    fake.hold_search = true;
    QPointer<AutoSearchWorker> w;
    {
        auto first = open();
        Access::start(*first);
        ASSERT_TRUE(pump_until([&] { return first->status->text() == "hold"; }));
        w = Access::worker(*first);
        first->reject();
    }
    fake.release = true;
    ASSERT_TRUE(w->wait(30000));  // ended, nothing of its end served yet

    auto second = open();
    Access::attach(*second, w);
    EXPECT_FALSE(Access::worker(*second));
    EXPECT_TRUE(second->run_button->isEnabled());
    EXPECT_FALSE(second->cancel_button->isEnabled());
    EXPECT_TRUE(w->detached);
    EXPECT_EQ(main.detaches, 0);  // the status bar keeps the search
    ASSERT_TRUE(pump_until([&] { return main.statusBar()->currentMessage().contains("件保存"); }));
    EXPECT_EQ(fake.saved_sizes, std::vector<size_t>{10});
    EXPECT_EQ(second->ranking->rowCount(), 0);
}

TEST_F(AutoSearch, ARankingIsStoredWithTheSettingsOfItsOwnSearch) {
    FakeMain main;
    main.show();
    auto d = open();
    const double own_span = Access::spec(*d).span_m;
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    ASSERT_TRUE(d->save_button->isEnabled());

    // Another window's search, with another span, goes on in the background.
    fake.hold_search = true;
    auto other = open();
    const double other_span = own_span + 5.0;
    Access::set_span(*other, other_span);
    Access::start(*other);
    ASSERT_TRUE(pump_until([&] { return other->status->text() == "hold"; }));
    other->reject();
    other.reset();

    // Connected to it, the window still shows and stores its own ranking, under its own settings.
    prompts.answers = {QMessageBox::Yes};
    Access::start(*d);
    ASSERT_TRUE(Access::worker(*d));
    EXPECT_EQ(d->ranking->rowCount(), 50);
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    ASSERT_EQ(fake.saved_spans.size(), 1u);
    EXPECT_NEAR(fake.saved_spans.back(), own_span, 1e-9);

    // The attached search's ranking goes with its settings, all ten of it.
    fake.release = true;
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    ASSERT_TRUE(pump_until([] { return active_searches().empty(); }));
    ASSERT_TRUE(d->save_button->isEnabled());
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    ASSERT_EQ(fake.saved_spans.size(), 2u);
    EXPECT_NEAR(fake.saved_spans.back(), other_span, 1e-9);
    EXPECT_EQ(fake.saved_sizes, (std::vector<size_t>{10, 10}));
}

TEST_F(AutoSearch, BatchConflict) {
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        std::optional<bool> stops;
        bool starts;
        QString status;
        QString warning;
    };
    const std::vector<Case> cases{
        {"keep the batch", QMessageBox::No, true, false, "バッチ解析を優先しました(GA探索は開始していません)。", ""},
        {"stop it", QMessageBox::Yes, true, true, "バッチ解析を停止しました。GA探索を始めます。", ""},
        {"stop times out", QMessageBox::Yes, false, false, "バッチ解析が止まりませんでした。",
         "バッチ解析の停止|バッチ解析が時間内に止まりませんでした。\nしばらく待ってからもう一度お試しください。"},
        {"stop raises", QMessageBox::Yes, std::nullopt, false,
         "バッチ解析を停止しています…(実行中のケースが終わるまで数秒かかります)",
         "バッチ解析の停止|InvalidValue: runner gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBatch batch;
        batch.stops = c.stops;
        FakeMain main;
        main.page = &batch;
        main.show();
        prompts.shown.clear();
        prompts.answers = {c.answer};
        auto d = open();
        Access::start(*d);
        EXPECT_EQ(Access::worker(*d) != nullptr, c.starts);
        EXPECT_EQ(batch.stop_calls, c.answer == QMessageBox::Yes ? 1 : 0);
        ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
        if (!c.starts) {
            EXPECT_EQ(d->status->text(), c.status);
        } else {
            EXPECT_TRUE(d->status->text().startsWith("探索完了"));
        }
        EXPECT_EQ(prompts.shown.size(), c.warning.isEmpty() ? 1 : 2);
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(prompts.shown.back(), c.warning);
        }
    }
}

TEST_F(AutoSearch, ManualReynoldsList) {
    auto d = open();
    const QString below = "レイノルズ数は1,000以上で指定してください";
    const QString none = "レイノルズ数を1つ以上指定するか、「自動算出する」を有効にしてください";
    struct Case {
        QString text;
        std::vector<double> values;
        QString error;
    };
    const std::vector<Case> cases{
        {"300000; 200000,200000", {200000.0, 300000.0}, ""},
        {"1000", {1000.0}, ""},
        {"999.5", {}, below},
        {"100,000", {}, below},
        {"", {}, none},
        {" ; , ", {}, none},
        {"nan", {}, below},
        {"inf", {}, below},
        {"2e5, 1e300", {}, "レイノルズ数は1,000,000,000以下で指定してください"},
        {"2e5, abc", {}, "数値として読めません: abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Access::set_manual_reynolds(*d, c.text);
        if (c.error.isEmpty()) {
            EXPECT_EXACT(Access::reynolds_list(*d), c.values);
        } else {
            try {
                Access::reynolds_list(*d);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidValue& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
            }
        }
    }
    // Unticking with an empty field shows the reason in the note at once.
    auto fresh = open();
    Access::set_manual_reynolds(*fresh, "");
    EXPECT_EQ(Access::note(*fresh), "レイノルズ数を算出できません: " + none);
    // The form's percentages are fractions in the settings.
    const SearchSpec spec = Access::spec(*open());
    EXPECT_DOUBLE_EQ(spec.root_thickness, 0.12);
    EXPECT_DOUBLE_EQ(spec.thickness_tolerance, 0.006);
    EXPECT_TRUE(spec.reynolds_list.empty());
}

TEST_F(AutoSearch, FormErrorAtStartChangesNothing) {
    auto d = open();
    d->log->setPlainText("earlier");
    Access::set_manual_reynolds(*d, "500");
    Access::start(*d);
    EXPECT_FALSE(Access::worker(*d));
    EXPECT_EQ(prompts.shown, QStringList{"入力エラー|レイノルズ数は1,000以上で指定してください"});
    EXPECT_EQ(d->log->toPlainText(), "earlier");
    EXPECT_TRUE(d->run_button->isEnabled());
}

// An elite as large as the population, which both boxes allow (at most 20
// elites, at least 4 designs), would leave no place for a child: every
// generation would carry the first one over unchanged. Refused at the start.
TEST_F(AutoSearch, AnEliteAsLargeAsThePopulationIsRefused) {
    const struct {
        int population, elite;
    } cases[] = {{4, 20}, {4, 4}, {20, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.population) + " / " + std::to_string(c.elite));
        prompts.shown.clear();
        auto d = open();
        Access::set_ga(*d, c.population, c.elite);
        ASSERT_EQ(Access::spec(*d).population, c.population);
        ASSERT_EQ(Access::spec(*d).elite, c.elite);
        Access::start(*d);
        EXPECT_FALSE(Access::worker(*d));
        EXPECT_EQ(prompts.shown, QStringList{"入力エラー|エリート数は個体数より少なくしてください。"});
        EXPECT_TRUE(d->run_button->isEnabled());
    }
}

TEST_F(AutoSearch, CandidateCheckLog) {
    fake.candidates = 8;
    auto d = open();
    Access::set_manual_reynolds(*d, "150000, 250000, 400000");
    Access::check_candidates(*d);
    const QStringList lines = d->log->toPlainText().split('\n');
    EXPECT_EQ(lines.front(), "翼厚 12.00% ±0.60% の候補 8 翼型:");
    EXPECT_EQ(lines[1], "  #    1  AF1   t/c=12.00%");
    EXPECT_EQ(lines.back(), "XFOIL 実行回数の見込み: 8 翼型 × 3 レイノルズ数 = 24 件(1件あたり最大 90 秒で打ち切り)");

    d->log->setPlainText("kept");
    Access::set_manual_reynolds(*d, "12");
    Access::check_candidates(*d);
    EXPECT_EQ(d->log->toPlainText(), "kept");
    EXPECT_EQ(prompts.shown.back(), "候補翼型|InvalidValue: レイノルズ数は1,000以上で指定してください");

    fake.candidates = 0;
    Access::set_manual_reynolds(*d, "150000");
    Access::check_candidates(*d);
    EXPECT_EQ(d->log->toPlainText(), "該当する翼型がありません。許容幅を広げてください。");
}

// The candidate check listed the airfoils for a thickness box emptied or
// holding a number it cannot read, with the thickness the box held before
// the typing. It is told with the box's range and the log stays; a number
// typed and not entered is the one checked.
TEST_F(AutoSearch, TheCandidateCheckOnAThicknessItsBoxCannotReadIsToldNotListed) {
    fake.candidates = 8;
    for (const char* typed : {"", "1,500"}) {
        SCOPED_TRACE(typed);
        auto d = open();
        QDoubleSpinBox* box = Access::root_thickness(*d);
        box->setLocale(QLocale::c());
        d->log->setPlainText("kept");
        const std::size_t told = static_cast<std::size_t>(prompts.shown.size());
        type_over(box, QString::fromLatin1(typed));
        const QString shown = box->text();
        d->check_button->click();
        ASSERT_EQ(static_cast<std::size_t>(prompts.shown.size()), told + 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown.back()))
            << prompts.shown.back().toStdString();
        EXPECT_EQ(d->log->toPlainText(), "kept");
        EXPECT_EQ(box->text(), shown);

        select_and_type(box, QStringLiteral("10"));
        d->check_button->click();
        EXPECT_EQ(static_cast<std::size_t>(prompts.shown.size()), told + 1);
        EXPECT_TRUE(d->log->toPlainText().startsWith("翼厚 10.00% ±")) << d->log->toPlainText().toStdString();
    }
}

// An airfoil of the band that the candidate step passed over for a damaged
// point count is named with its reason in the candidate check, in the log of
// the preparation with the airfoils it dropped, and in the refusal of a band
// holding no other, in either language; it was left out without a word.
// A stored airfoil name that reads as the program's words ("翼型" is
// "airfoil") stays as stored in the English log: in the candidates' list and
// in the search's log, whatever order the lines and the language pass come in.
TEST_F(AutoSearch, StoredNamesStayAsStoredInTheEnglishLog) {
    fake.passed_over = {{"翼型Ｂ", DAMAGED_POINT_COUNT}};
    fake.skipped_name = "翼型Ａ";
    halvane::testing::InstalledLanguage installed;
    installed.manager->set_language("en", false);
    auto d = open();
    d->show();
    Access::check_candidates(*d);
    halvane::testing::settle();
    const QString checked = d->log->toPlainText();
    EXPECT_TRUE(checked.contains(QStringLiteral("✗ 翼型Ｂ: The stored number of coordinate points is not a whole number")))
        << checked.toStdString();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    halvane::testing::settle();
    const QString searched = d->log->toPlainText();
    for (const QString& name : {QStringLiteral("✗ 翼型Ｂ: "), QStringLiteral("✗ 翼型Ａ: ")})
        EXPECT_TRUE(searched.contains(name)) << searched.toStdString();
    EXPECT_FALSE(searched.contains(QStringLiteral("airfoilsＡ"))) << searched.toStdString();
}

TEST_F(AutoSearch, AnAirfoilPassedOverForADamagedPointCountIsNamedAsLeftOut) {
    fake.passed_over = {{"MH 32", DAMAGED_POINT_COUNT}};
    fake.skipped_name = "翼型Ａ";
    halvane::testing::InstalledLanguage installed;
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        installed.manager->set_language(language, false);
        const bool english = std::string(language) == "en";
        fake.candidates = 2;
        auto d = open();
        d->show();
        Access::check_candidates(*d);
        halvane::testing::settle();  // a text replaced on screen is translated once the loop is back
        const QString checked = d->log->toPlainText();
        Access::start(*d);
        ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
        halvane::testing::settle();
        const QString searched = d->log->toPlainText();
        fake.candidates = 0;
        Access::check_candidates(*d);
        halvane::testing::settle();
        const QString none_checked = d->log->toPlainText();
        prompts.answers = {QMessageBox::No};  // the ranking before goes unstored
        Access::start(*d);
        ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
        // The status line's failure is translated once the loop is back too.
        halvane::testing::settle();
        const QString none_searched = d->log->toPlainText();
        const QString status = d->status->text();
        // Lines compared without their indents (the English check log, a
        // text translated whole, closes up its runs of blanks).
        const auto lines_of = [](const QString& text) {
            QStringList lines = text.split('\n');
            for (QString& line : lines) line = line.trimmed();
            return lines;
        };
        const QString damaged = english ? QStringLiteral("✗ MH 32: The stored number of coordinate points is not a whole number")
                                        : QStringLiteral("✗ MH 32: 保存された座標点の数が整数ではありません");
        const QString timeout = QStringLiteral("✗ 翼型Ａ: Timeout: ");
        for (const QString& log : {checked, none_checked, none_searched, status}) {
            const QStringList lines = lines_of(log);
            const auto at = lines.indexOf(damaged);
            ASSERT_GE(at, 1) << log.toStdString();
            EXPECT_EQ(lines[at - 1], english ? QStringLiteral("Left out: 1 airfoil:") : QStringLiteral("除外 1 翼型:"))
                << log.toStdString();
        }
        // The preparation's log lists it first among the two left out.
        const QStringList lines = lines_of(searched);
        const auto at = lines.indexOf(damaged);
        ASSERT_GE(at, 1) << searched.toStdString();
        EXPECT_EQ(lines[at - 1], english ? QStringLiteral("Left out: 2 airfoils:") : QStringLiteral("除外 2 翼型:"));
        ASSERT_LT(at + 1, lines.size());
        EXPECT_TRUE(lines[at + 1].startsWith(timeout)) << searched.toStdString();
        if (english) {
            for (const QString& line : (checked + '\n' + searched + '\n' + none_checked + '\n' + none_searched).split('\n')) {
                EXPECT_FALSE(contains_japanese(QString(line).remove(QStringLiteral("翼型Ａ")).toStdString()))
                    << line.toStdString();
            }
        }
    }
}

// The real engine names the airfoil of the band it passed over: a band that
// holds only an airfoil of damaged point count is refused naming it, where
// the refusal told only of a band too narrow.
TEST_F(AutoSearch, TheRealEngineNamesAnAirfoilPassedOverForADamagedPointCount) {
    halvane::testing::ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("MH 32", halvane::testing::naca4(0, 0, 12));
    halvane::testing::write_by_hand(cat.path, "UPDATE airfoils SET max_thickness = 0.12, point_count = 'many' WHERE id = " +
                                                  std::to_string(id));
    autocalc_engine() = AutocalcEngine::standard();
    EXPECT_EQ(run_worker().join(QStringLiteral(" | ")).toStdString(),
              "failed 指定した翼根翼厚の範囲に該当する翼型がありません。許容幅を広げてください。\n除外 1 翼型:\n"
              "  ✗ MH 32: 保存された座標点の数が整数ではありません | finished");
}

// On a first start the catalogue file is not made until the airfoil mode is
// first shown: the real engine then finds no airfoil and says how to add
// some, in the candidate check and in a search, instead of a store that
// cannot be opened.
TEST_F(AutoSearch, ACatalogueNotMadeYetIsAnEmptyOne) {
    const std::filesystem::path catalogue = dir / "first start" / "airfoils.sqlite3";
    airfoil_source::set_catalogue_file(catalogue);
    autocalc_engine() = AutocalcEngine::standard();
    auto d = open();
    Access::check_candidates(*d);
    EXPECT_EQ(d->log->toPlainText(), empty_catalogue_text());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    EXPECT_EQ(run_worker(), QStringList({"failed " + empty_catalogue_text(), "finished"}));
    EXPECT_FALSE(std::filesystem::exists(catalogue));
    airfoil_source::set_catalogue_file({});
}

TEST_F(AutoSearch, HumanBytes) {
    const std::vector<std::pair<double, QString>> cases{{0, "0.0 B"},        {1023, "1023.0 B"},
                                                        {1024, "1.0 KB"},    {1536, "1.5 KB"},
                                                        {1048576, "1.0 MB"}, {1099511627776.0, "1.0 TB"}};
    for (const auto& [size, text] : cases) EXPECT_EQ(AutoSearchDialogTestAccess::human_bytes(size), text);
}

void insert_runs(const std::filesystem::path& db, int n) {
    autocalc_db::initialize(db);
    sqlite::Connection conn = autocalc_db::connect(db);
    sqlite::Transaction tx(conn);
    for (int i = 0; i < n; ++i) {
        conn.exec("INSERT INTO autocalc_runs (created_at, label, distance_m, duration_s, total_mass_kg, span_m, "
                  "wing_setting_deg, root_thickness) VALUES ('2026-12-18T10:42:07', 'GA自動探索', " +
                  std::to_string(10 + i) + ", 5.125, 95, 13.4, " + (i == 0 ? "NULL" : "4.25") + ", 0.12)");
    }
    tx.commit();
}

TEST_F(AutoSearch, StoredRunsPage) {
    {
        auto d = open();
        EXPECT_EQ(d->saved_table->rowCount(), 0);
        EXPECT_EQ(d->saved_summary->text(), "autocalc.db の保存済み計算 0 件");
        Access::delete_all(*d);
        EXPECT_EQ(prompts.shown.back(), "自動計算DB|削除する記録がありません。");
    }
    insert_runs(db, 503);
    auto d = open();
    ASSERT_EQ(d->saved_table->rowCount(), 500);
    EXPECT_EQ(d->saved_summary->text(), "上位 500 件を表示 / autocalc.db の保存済み計算 503 件");
    EXPECT_EQ(d->saved_table->item(0, 0)->text(), "1");
    EXPECT_EQ(d->saved_table->item(0, 2)->text(), "2026-12-18 10:42");
    EXPECT_EQ(d->saved_table->item(0, 3)->text(), "512.00");
    EXPECT_EQ(d->saved_table->item(0, 9)->text(), "4.2 / ");
    EXPECT_EQ(d->saved_table->item(0, 10)->text(), "0.120");
    EXPECT_EQ(d->saved_table->item(0, 12)->text(), "GA自動探索");

    prompts.answers = {QMessageBox::No, QMessageBox::Yes};
    const QString before = d->status->text();
    Access::delete_all(*d);
    EXPECT_EQ(d->status->text(), before);
    EXPECT_EQ(d->saved_table->rowCount(), 500);
    EXPECT_EQ(prompts.shown.back(),
              "自動計算DBを全削除|autocalc.db の保存済み計算 503 件をすべて削除しますか?\nこの操作は元に戻せません。");
    Access::delete_all(*d);
    EXPECT_EQ(d->status->text(), "autocalc.db から 503 件を削除しました。");
    EXPECT_EQ(d->saved_table->rowCount(), 0);

    Access::vacuum(*d);
    EXPECT_TRUE(prompts.shown.back().startsWith("VACUUM完了|autocalc.db: "));
}

// The deletion's status line reads as an English sentence with its count
// (the Japanese words around the number do not translate one by one).
TEST_F(AutoSearch, TheDeletionsStatusReadsInEnglish) {
    insert_runs(db, 1234);
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    auto d = open();
    d->show();
    prompts.answers = {QMessageBox::Yes};
    Access::delete_all(*d);
    const QString shown = d->status->text();
    manager->set_language("ja", false);
    delete manager;
    EXPECT_EQ(shown, "Runs deleted from autocalc.db: 1,234.");
    EXPECT_EQ(d->saved_table->rowCount(), 0);
}

// Deleting every stored run, and the compaction after it, run off the
// window's thread behind a busy box: while another program holds the store
// the window goes on serving its events, and the runs go once the store is
// free.
TEST_F(AutoSearch, DeletingAllLeavesTheWindowServingItsEvents) {
    insert_runs(db, 3);
    auto d = open();
    // Another writer holds the store until the busy box is up.
    prompts.answers = {QMessageBox::Yes};
    const halvane::testing::WhileHeld held = halvane::testing::run_while_store_held(
        db, [&] { return autocalc_db::run_count(db); }, [&] { Access::delete_all(*d); });
    ASSERT_TRUE(held.held);
    EXPECT_EQ(held.busy_label, "保存済み自動計算を削除しています…");
    EXPECT_EQ(held.stored_meanwhile, 3);
    EXPECT_EQ(autocalc_db::run_count(db), 0);
    EXPECT_EQ(d->status->text(), "autocalc.db から 3 件を削除しました。");
    EXPECT_EQ(d->saved_table->rowCount(), 0);
    EXPECT_EQ(english_form("保存済み自動計算を削除しています…"), "Deleting the stored automatic runs…");
}

// A stored run's notes show on its row in the language on show: as every
// cell's tool tip and as the mark on its distance; a run without notes stays
// unmarked.
TEST_F(AutoSearch, StoredRunsShowTheirNotes) {
    insert_runs(db, 2);
    {
        sqlite::Connection conn = autocalc_db::connect(db);
        conn.prepare("UPDATE autocalc_runs SET notes=? WHERE distance_m=11")
            .bind_all(std::string("⚠ 断面C_Lが1.55を超えた区間があり、失速している可能性があります。\n"
                                  "⚠ 主翼の循環分布の反復が収束しなかった時刻があります。"))
            .run();
    }
    for (const char* language : {"ja", "en"}) {
        const bool english = std::string(language) == "en";
        LanguageManager* manager = LanguageManager::install(qApp);
        manager->set_language(language, false);
        auto d = open();
        d->show();
        d->lower_tabs->setCurrentIndex(1);
        ASSERT_TRUE(halvane::testing::window_exposed(d.get()));
        ASSERT_EQ(d->saved_table->rowCount(), 2);
        const auto tip = [&](int row, int column) { return d->saved_table->item(row, column)->toolTip(); };
        const bool shown = halvane::testing::eventually(
            [&] { return !tip(0, 3).isEmpty() && contains_japanese(tip(0, 3).toStdString()) != english; });
        QStringList tips, plain_tips;
        for (int c = 0; c < d->saved_table->columnCount(); ++c) {
            tips << tip(0, c);
            plain_tips << tip(1, c);
        }
        const QString marked = d->saved_table->item(0, 3)->text(), plain = d->saved_table->item(1, 3)->text();
        manager->set_language("ja", false);
        delete manager;
        EXPECT_TRUE(shown) << language;
        EXPECT_EQ(marked, QStringLiteral("11.00 ⚠"));
        EXPECT_EQ(plain, QStringLiteral("10.00"));
        EXPECT_EQ(tips.filter(tips.front()).size(), tips.size());
        EXPECT_TRUE(plain_tips.join(QString()).isEmpty());
        const QString& notes = tips.front();
        EXPECT_EQ(notes.count(QLatin1Char('\n')), 1) << notes.toStdString();
        EXPECT_EQ(notes.count(QStringLiteral("⚠")), 2) << notes.toStdString();
        EXPECT_TRUE(notes.contains(english ? QStringLiteral("C_L of 1.55") : QStringLiteral("1.55を超えた")))
            << notes.toStdString();
    }
}

TEST_F(AutoSearch, DamagedAndUnwritableDatabases) {
    {
        std::ofstream(db, std::ios::binary) << std::string(4096, 'x');
        auto d = open();
        EXPECT_EQ(d->saved_table->rowCount(), 0);
        EXPECT_TRUE(d->saved_summary->text().startsWith("autocalc.db を読み込めません: "));
        Access::vacuum(*d);
        EXPECT_TRUE(prompts.shown.back().startsWith("VACUUMに失敗しました|"));
        // Deleting from a store that cannot be read says so and keeps the file.
        const size_t shown = prompts.shown.size();
        Access::delete_all(*d);
        ASSERT_EQ(prompts.shown.size(), shown + 1);
        EXPECT_TRUE(prompts.shown.back().startsWith("自動計算DBを全削除|"));
        EXPECT_EQ(std::filesystem::file_size(db), 4096u);
    }
    // A store that fails keeps the button on and the log as it was.
    fake.save_result = [](size_t) -> std::vector<int64_t> { throw sqlite::DatabaseError("attempt to write a readonly database", 8); };
    auto d = open();
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d); }));
    const QString log = d->log->toPlainText();
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_TRUE(d->save_button->isEnabled());
    EXPECT_EQ(d->log->toPlainText(), log);
    EXPECT_TRUE(prompts.shown.back().startsWith("データベース保存|"));
}

// The settings panes of the search windows scroll only up and down: at the
// least size the window allows, in either language, every field and caption
// keeps its width (they were cut at the right with a sideways scroll bar
// while the results beside them had room to spare), and the window still
// takes the small screen.
TEST(SearchWindowPanes, TheSettingsKeepTheirWidthAtTheLeastSize) {
    halvane::testing::TempDir stores;
    set_store_folder(stores.path());
    const std::shared_ptr<void> stores_dropped(nullptr, [](void*) { set_store_folder({}); });
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> windows[] = {
        {"automatic search", [] { return std::make_unique<AutoSearchDialog>(); }},
        {"pilot GA", [] { return std::make_unique<pilot_ga::PilotOptimisationDialog>(); }},
        {"3-DOF glide",
         [&] { return std::make_unique<Nonlinear3DOFDialog>(airframe, flight::glider_spec(), "glider", nullptr,
                                                            stores / "autocalc.db"); }},
    };
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const auto& [name, open] : windows) {
            SCOPED_TRACE(std::string(name) + " / " + code);
            const std::unique_ptr<QDialog> window = open();
            window->show();
            ASSERT_TRUE(halvane::testing::window_exposed(window.get()));
            EXPECT_TRUE(halvane::testing::opens_within_its_screen(window.get()));
            window->resize(halvane::testing::least_size(window.get()));
            halvane::testing::settle();
            const QSize least = halvane::testing::least_size(window.get());
            EXPECT_TRUE(halvane::testing::fits_small_screen(window.get())) << least.width() << "×" << least.height();
            EXPECT_EQ(halvane::testing::panes_cut_at_the_side(window.get()).join("; ").toStdString(), "");
        }
    }
}

// The manual Reynolds-number field stands empty while the numbers are
// computed, and its placeholder says so: it must show whole, not cut to an
// ellipsis, at the window's least size in either language.
TEST(SearchWindowPanes, TheManualReynoldsHintShowsWholeAtTheLeastSize) {
    halvane::testing::TempDir stores;
    set_store_folder(stores.path());
    const std::shared_ptr<void> stores_dropped(nullptr, [](void*) { set_store_folder({}); });
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        AutoSearchDialog window;
        window.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&window));
        window.resize(halvane::testing::least_size(&window));
        halvane::testing::settle();
        int hints = 0;
        for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
            const QString hint = edit->placeholderText();
            if (hint.isEmpty() || !edit->isVisibleTo(&window)) continue;
            ++hints;
            // The room QLineEdit gives its text: the style's contents
            // rectangle less the text margins and 2 px at each side.
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
            const QRect contents =
                edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
            const int room = contents.width() - 2 * 2;
            EXPECT_EQ(edit->fontMetrics().elidedText(hint, Qt::ElideRight, room).toStdString(), hint.toStdString())
                << room << " px for " << edit->fontMetrics().horizontalAdvance(hint);
        }
        EXPECT_GE(hints, 1);
    }
}

TEST(AutoSearchIdle, NoSearchRunning) {
    EXPECT_EQ(running_auto_search(), nullptr);
    EXPECT_TRUE(stop_running_search(0));
    EXPECT_GE(default_workers(), 1);
}

}  // namespace
}  // namespace halvane::optimisation::ui
