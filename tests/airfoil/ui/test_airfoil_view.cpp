// The airfoil analysis mode page: the first airfoil selected after each
// reload, the moved shortcuts, the status text, and the parallel batch from
// its start through the worker-count dialog to its summary, its stops and
// the engines it cannot run in parallel.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_view.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/parallel_batch.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/job_guard.h"
#include "common/ui/qt_tr.h"
#include "common/processors.h"
#include "inline_pool.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/condition_wait.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane::airfoil_view {

struct AirfoilAnalysisViewTestAccess {
    static void start_batch(AirfoilAnalysisView& v) { v._start_batch(); }
    static void load_results(AirfoilAnalysisView& v) { v._load_results(); }
    static void notify(AirfoilAnalysisView& v, const QString& t) { v._notify(t); }
    static void progress(AirfoilAnalysisView& v, int d, int t, const QString& m = "m") { v._batch_progress_changed(d, t, m); }
    static void finished(AirfoilAnalysisView& v, const BatchSummary& s) { v._batch_finished(s); }
};

namespace {

using halvane::testing::pump_until;

using Access = AirfoilAnalysisViewTestAccess;
using halvane::testing::ScriptedPrompts;
using halvane::testing::select_and_type;
using halvane::testing::type_over;


class AirfoilPage : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        database::set_auto_repair(db, false);
    }
    int64_t add(const std::string& name, int thickness) {
        return database::save_airfoil(db, name, name + ".dat", halvane::testing::naca4(0, 0, thickness, 40), "test");
    }
    // A batch of one saved case ends while another program holds the
    // catalogue past the read's busy time.
    void finish_one_case_locked(AirfoilAnalysisView& page) {
        auto holder = database::connect(db);
        holder.exec("BEGIN EXCLUSIVE");
        BatchSummary summary;
        summary.done = summary.total = summary.saved = 1;
        summary.workers = 1;
        EXPECT_NO_THROW(Access::finished(page, summary));
        holder.exec("ROLLBACK");
    }
    std::unique_ptr<AirfoilAnalysisView> make_page() {
        auto page = std::make_unique<AirfoilAnalysisView>(nullptr, db);
        page->prompts = &prompts;
        page->catalogue = [this] {
            BatchCatalogue c = BatchCatalogue::standard();
            c.make_pool = [this](int n, const std::vector<std::string>&) -> std::unique_ptr<JobPool> {
                return std::make_unique<halvane::testing::InlinePool>(n, in_flight_max);
            };
            return c;
        };
        return page;
    }
    void choose_engine(AirfoilAnalysisView& v, const char* key) {
        v.solver_panel->combo->setCurrentIndex(v.solver_panel->combo->findData(QString::fromUtf8(key)));
    }
    // Starts the page's batch, its dialogs answered: go, on one worker.
    void start_on_one_worker(AirfoilAnalysisView& v) {
        prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
        prompts.dialogs.push_back([](QDialog& d) {
            static_cast<BatchWorkersDialog&>(d).spin->setValue(1);
            return QDialog::Accepted;
        });
        Access::start_batch(v);
    }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    ScriptedPrompts prompts;
    int in_flight_max = 0;
};

TEST_F(AirfoilPage, TheFirstAirfoilIsSelectedAfterEveryReload) {
    {
        auto empty = make_page();
        EXPECT_FALSE(empty->current_id);
        EXPECT_FALSE(empty->batch_running());
    }
    const int64_t a = add("AA 10", 10);
    const int64_t b = add("BB 12", 12);
    auto page = make_page();
    EXPECT_EQ(page->current_id, a);
    page->filters->query->setText(QStringLiteral("BB"));
    EXPECT_EQ(page->current_id, b);
    EXPECT_EQ(page->current_row->name, "BB 12");
    page->filters->query->setText(QStringLiteral("none"));
    EXPECT_TRUE(page->results->selectionModel()->selectedRows().isEmpty());
}

TEST_F(AirfoilPage, ShortcutsOfTheMainWindowAreLeftToIt) {
    auto page = make_page();
    for (QAction* action : page->findChildren<QAction*>()) {
        const QString text = action->text();
        if (text == QStringLiteral("終了")) {
            EXPECT_FALSE(action->isVisible());
            EXPECT_TRUE(action->shortcut().isEmpty());
        } else if (text == QStringLiteral("選択翼型をDATで保存…")) {
            EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));
            EXPECT_EQ(action->toolTip(), QStringLiteral("選択翼型をDATで保存…  (Ctrl+Alt+S)"));
        } else if (text == QStringLiteral("UIUC DATフォルダを取り込む…")) {
            EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+I")));
        } else if (text == QStringLiteral("選択エンジンで単一翼型を解析…")) {
            EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
        }
    }
}

// In English the status line keeps the stored airfoil's name as typed.
TEST_F(AirfoilPage, TheStatusLineNamesTheAirfoilAsTypedInEnglish) {
    auto page = make_page();
    add("翼データ", 10);
    Access::load_results(*page);
    set_current_language(LANG_EN);
    const QString english = LanguageManager::compose(page->status_text());
    set_current_language(LANG_JA);
    EXPECT_TRUE(english.startsWith(QStringLiteral("Airfoil: 翼データ "))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Engine: "))) << english.toStdString();
}

// In English a batch case's line on the status bar names its airfoil as typed.
TEST_F(AirfoilPage, TheBatchProgressLineNamesTheAirfoilAsTypedInEnglish) {
    auto page = make_page();
    set_current_language(LANG_EN);
    Access::progress(*page, 1, 3, QString::fromStdString("完了: " + user_part("主翼")));
    const QString shown = page->statusBar()->currentMessage();
    set_current_language(LANG_JA);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Done: 主翼"))) << shown.toStdString();
    EXPECT_FALSE(contains_japanese(QString(shown).remove(QStringLiteral("主翼")).toStdString())) << shown.toStdString();
}

TEST_F(AirfoilPage, StatusTextAndNotifications) {
    auto page = make_page();
    const QString tail = QStringLiteral("    解析エンジン: ") + page->solver_label();
    EXPECT_EQ(LanguageManager::compose(page->status_text()), page->stats->text() + tail);
    add("NACA 0012", 12);
    Access::load_results(*page);
    EXPECT_EQ(LanguageManager::compose(page->status_text()), QStringLiteral("翼型: NACA 0012    ") + page->stats->text() + tail);

    Access::notify(*page, QStringLiteral("one"));
    EXPECT_EQ(page->statusBar()->currentMessage(), QStringLiteral("one"));
    QStringList received;
    page->status_callback = [&](const QString& t) { received << t; };
    Access::notify(*page, QStringLiteral("two"));
    EXPECT_EQ(received, QStringList{QStringLiteral("two")});

    // One decimal, never rounded up to 100 % while a case is left.
    for (const auto& [done, total, end] : std::vector<std::tuple<int, int, QString>>{
             {1, 3, QStringLiteral("1 / 3 ケース (33.3 %)")},
             {2, 3, QStringLiteral("2 / 3 ケース (66.6 %)")},
             {6521, 6522, QStringLiteral("6,521 / 6,522 ケース (99.9 %)")},
             {6522, 6522, QStringLiteral("6,522 / 6,522 ケース (100.0 %)")}}) {
        Access::progress(*page, done, total);
        EXPECT_TRUE(page->batch_label->text().endsWith(end)) << page->batch_label->text().toStdString();
    }
    Access::progress(*page, 0, 0);
    EXPECT_EQ(page->batch_progress->maximum(), 1);
}

// The worker count's "開始" on a count its box cannot read (emptied, or
// grouped) tells it and keeps the dialog and the text as typed, instead of
// starting with the count the box held before; once mended the batch starts
// on the typed count.
TEST_F(AirfoilPage, AStartOnAWorkerCountItsBoxCannotReadTellsIt) {
    add("NACA 0012", 12);
    for (const char* typed : {"", "1,000"}) {
        SCOPED_TRACE(typed);
        prompts.shown.clear();
        auto page = make_page();
        choose_engine(*page, "theodorsen");
        prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
        prompts.dialogs.push_back([&](QDialog& d) {
            auto& workers = static_cast<BatchWorkersDialog&>(d);
            QPushButton* start = nullptr;
            for (auto* b : d.findChildren<QPushButton*>()) {
                if (b->text() == QStringLiteral("開始")) start = b;
            }
            if (!start) {
                ADD_FAILURE() << "no start button";
                return int(QDialog::Rejected);
            }
            workers.spin->setLocale(QLocale::c());
            // A box of one count (a machine of one processor) cannot be
            // emptied at all: it is given the room of two.
            workers.spin->setMaximum(std::max(2, workers.spin->maximum()));
            type_over(workers.spin, QString::fromLatin1(typed));
            const QString shown = workers.spin->text();
            start->click();
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_EQ(prompts.shown.size(), 1);
            EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown.value(0)))
                << prompts.shown.value(0).toStdString();
            EXPECT_EQ(workers.spin->text(), shown);

            select_and_type(workers.spin, QStringLiteral("1"));
            start->click();
            EXPECT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(workers.workers(), 1);
            return d.result();
        });
        Access::start_batch(*page);
        ASSERT_TRUE(page->batch_running());
        pump_until([&] { return !page->batch_running(); });
        EXPECT_TRUE(prompts.shown.back().endsWith(QStringLiteral("1 並列)"))) << prompts.shown.back().toStdString();
    }
}

TEST_F(AirfoilPage, ATheoryBatchRunsToItsSummaryAndARerunSkipsAll) {
    add("NACA 0009", 9);
    add("NACA 0012", 12);
    add("NACA 0015", 15);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    QSignalSpy finished(page.get(), &AirfoilAnalysisView::batchFinished);
    QString message;
    // Two workers, or one on a machine of one processor (the box offers no
    // more workers than processors).
    const int chosen = std::min(2, std::max(1, cpu_count()));
    prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
    prompts.dialogs.push_back([&](QDialog& d) {
        auto& workers = static_cast<BatchWorkersDialog&>(d);
        message = d.findChild<QLabel*>()->text();
        EXPECT_EQ(workers.spin->maximum(), std::max(1, cpu_count()));
        workers.spin->setValue(chosen);
        return QDialog::Accepted;
    });
    Access::start_batch(*page);
    EXPECT_TRUE(message.contains(QStringLiteral(" で全 3 翼型を解析します。\n非粘性理論で 3 ケースです。完了済みのケースはスキップされます。")));
    EXPECT_EQ(prompts.dialog_titles.value(1), QStringLiteral("全翼型 ") + page->solver_label() + QStringLiteral(" 自動解析"));
    EXPECT_TRUE(page->batch_running());
    EXPECT_FALSE(page->batch_action->isEnabled() || page->run_button->isEnabled() ||
                 page->solver_panel->batch->isEnabled());
    // A second start is refused while the first runs.
    Access::start_batch(*page);
    EXPECT_EQ(prompts.shown.value(0), QStringLiteral("バッチ解析|すでにバッチ解析が動いています。"));
    pump_until([&] { return !page->batch_running(); });
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("バッチ解析|翼型全解析バッチを完了しました  3/3 ケース (保存 3 / スキップ 0 / "
                                                   "エラー 0  %1 並列)")
                                        .arg(chosen));
    EXPECT_EQ(page->runs_table->rowCount(), 1);  // the selected airfoil's new run

    prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
    prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
    Access::start_batch(*page);
    pump_until([&] { return !page->batch_running(); });
    EXPECT_TRUE(prompts.shown.back().contains(QStringLiteral("(保存 0 / スキップ 3 / エラー 0")));
}

// In English the batch's question, progress and summary are whole English
// sentences with the numbers put in, and the question has room for its text.
TEST_F(AirfoilPage, TheBatchSpeaksWholeEnglishSentences) {
    add("NACA 0009", 9);
    add("NACA 0012", 12);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    struct English {
        English() { set_current_language(LANG_EN); }
        ~English() { set_current_language(LANG_JA); }
    } english;
    QString message;
    QString title;
    int label_width = 0;
    prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
    prompts.dialogs.push_back([&](QDialog& d) {
        message = d.findChild<QLabel*>()->text();
        title = d.windowTitle();
        label_width = d.findChild<QLabel*>()->minimumWidth();
        static_cast<BatchWorkersDialog&>(d).spin->setValue(1);
        return QDialog::Accepted;
    });
    Access::start_batch(*page);
    const QString name = halvane::tr(page->solver_label());
    EXPECT_TRUE(message.startsWith(name + QStringLiteral(" analyzes all 2 airfoils.\nInviscid theory: 2 cases. Cases "
                                                         "already done are skipped.")))
        << message.toStdString();
    EXPECT_EQ(title, QStringLiteral("Automatic Analysis of All Airfoils with ") + name);
    EXPECT_GE(label_width, 400);
    ASSERT_TRUE(pump_until([&] { return !page->batch_running(); }));
    EXPECT_EQ(prompts.shown.back().toStdString(),
              "バッチ解析|All-airfoil batch finished  2/2 cases (saved 2 / skipped 0 / errors 0  workers: 1)");
    for (const QString& text : {message, title, prompts.shown.back()}) {
        EXPECT_FALSE(contains_japanese(QString(text).remove(QStringLiteral("バッチ解析|")).toStdString()))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Details"))) << text.toStdString();
    }
}

TEST_F(AirfoilPage, CancellingTheWorkerCountStartsNothingAndAnEmptyBatchEndsAtOnce) {
    add("NACA 0012", 12);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
    Access::start_batch(*page);  // the worker-count dialog answers "やめる"
    EXPECT_FALSE(page->batch_running());
    EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());

    // A batch whose every case is done already ends with nothing run.
    start_on_one_worker(*page);
    ASSERT_TRUE(pump_until([&] { return !page->batch_running(); }));
    start_on_one_worker(*page);
    ASSERT_TRUE(pump_until([&] { return !page->batch_running(); }));
    EXPECT_FALSE(page->batch_bar->isVisibleTo(page.get()));
    EXPECT_EQ(prompts.shown.back(),
              QStringLiteral("バッチ解析|翼型全解析バッチを完了しました  1/1 ケース (保存 0 / スキップ 1 / エラー 0  1 並列)"));
    EXPECT_TRUE(page->stop_batch_and_wait(10));
}

// A new user's catalogue holds nothing: a batch or an analysis says how to
// bring airfoils in, before any settings dialog, and starts nothing (it
// once asked for the settings of a batch of no airfoil and then reported
// 0/0 cases done; the analysis asked to select an airfoil not there).
TEST_F(AirfoilPage, AnEmptyCatalogueSaysHowToImportInsteadOfRunningNothing) {
    auto page = make_page();
    const QString told = QString::fromUtf8(airfoil_database_main::EMPTY_CATALOGUE_TEXT);
    for (const char* engine : {"xfoil", "theodorsen", "moriya"}) {
        SCOPED_TRACE(engine);
        prompts.shown.clear();
        prompts.dialog_titles.clear();
        choose_engine(*page, engine);
        prompts.dialogs.push_back([](QDialog&) { return QDialog::Accepted; });
        Access::start_batch(*page);
        EXPECT_TRUE(prompts.dialog_titles.isEmpty()) << prompts.dialog_titles.join('/').toStdString();
        EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("バッチ解析|") + told});
        EXPECT_FALSE(page->batch_running());
        EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
        prompts.dialogs.clear();

        prompts.shown.clear();
        page->run_button->click();
        EXPECT_TRUE(prompts.dialog_titles.isEmpty());
        EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("XFOIL解析|") + told});
    }
    // The text is in the English interface too.
    halvane::set_current_language(halvane::LANG_EN);
    const QString english = halvane::tr(told);
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
}

TEST_F(AirfoilPage, StoppingForExitAndWithAWait) {
    for (int i = 0; i < 30; ++i) add("NACA 00" + std::to_string(10 + i), 10 + i % 10);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    const auto start = [&] { start_on_one_worker(*page); };
    start();
    ASSERT_TRUE(page->batch_running());
    const qsizetype boxes = prompts.shown.size();
    EXPECT_TRUE(page->stop_batch_and_wait());
    EXPECT_FALSE(page->batch_running());
    EXPECT_EQ(prompts.shown.size(), boxes);  // no summary box after a wait
    EXPECT_TRUE(page->statusBar()->currentMessage().startsWith(QStringLiteral("翼型全解析バッチを停止しました")));

    start();
    ASSERT_TRUE(page->batch_running());
    const qsizetype before_exit = prompts.shown.size();
    page->stop_batch_for_exit();
    EXPECT_FALSE(page->batch_running());
    QCoreApplication::processEvents();  // the runner's finish report
    EXPECT_EQ(prompts.shown.size(), before_exit);  // no box holds the quit
}

// The bar's stop button ends a running batch: the summary says it stopped,
// its saved count is what the catalogue holds, and the page can start again.
TEST_F(AirfoilPage, TheStopButtonEndsTheBatchAndTheSummarySaysWhatWasStored) {
    for (int i = 0; i < 30; ++i) add("NACA 00" + std::to_string(10 + i), 10 + i % 10);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    QSignalSpy finished(page.get(), &AirfoilAnalysisView::batchFinished);
    start_on_one_worker(*page);
    ASSERT_TRUE(page->batch_running());
    ASSERT_TRUE(page->batch_stop->isEnabled());
    page->batch_stop->click();
    EXPECT_FALSE(page->batch_stop->isEnabled()) << "one stop at a time";
    ASSERT_TRUE(pump_until([&] { return !page->batch_running(); }));
    ASSERT_EQ(finished.count(), 1);
    const auto summary = finished.at(0).at(0).value<BatchSummary>();
    EXPECT_TRUE(summary.stopped);
    EXPECT_LT(summary.done, summary.total);
    EXPECT_EQ(summary.errors, 0) << "a case cut short by the stop is no error";
    size_t stored = 0;
    for (const auto& a : database::all_airfoils(db)) stored += database::list_analysis_runs(db, a.id).size();
    EXPECT_EQ(stored, static_cast<size_t>(summary.saved));
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("バッチ解析|翼型全解析バッチを停止しました  ")))
        << prompts.shown.back().toStdString();
    EXPECT_FALSE(page->batch_bar->isVisibleTo(page.get()));
    EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
}

// A close that stopped the batch and was then cancelled: the released
// runner ends quietly, and a batch started before or after its finish keeps
// its own runner and shows its own summary.
TEST_F(AirfoilPage, ABatchAfterACancelledExitShowsItsOwnSummary) {
    for (int i = 0; i < 30; ++i) add("NACA 00" + std::to_string(10 + i), 10 + i % 10);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    QSignalSpy finished(page.get(), &AirfoilAnalysisView::batchFinished);
    const auto start = [&] { start_on_one_worker(*page); };
    const QString done = QStringLiteral("バッチ解析|翼型全解析バッチを完了しました  30/30 ケース");
    for (const bool new_before_old_finish : {true, false}) {
        SCOPED_TRACE(new_before_old_finish ? "started before the old finish" : "started after the old finish");
        finished.clear();
        start();
        ASSERT_TRUE(page->batch_running());
        const qsizetype boxes = prompts.shown.size();
        page->stop_batch_for_exit();
        if (!new_before_old_finish) {
            // The old runner's finish report, with no newer batch: the page
            // is free again and no box is shown.
            ASSERT_TRUE(pump_until([&] { return finished.count() == 1; }));
            EXPECT_EQ(prompts.shown.size(), boxes);
            EXPECT_FALSE(page->batch_bar->isVisibleTo(page.get()));
            EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
            finished.clear();
        }
        start();  // the close was cancelled: the user starts another batch
        ASSERT_TRUE(page->batch_running());
        ASSERT_TRUE(pump_until([&] { return !page->batch_running() && finished.count() >= 1; }));
        QCoreApplication::processEvents();
        ASSERT_EQ(finished.count(), 1);  // only the new batch's finish reaches the host
        const auto summary = finished.front().front().value<BatchSummary>();
        EXPECT_FALSE(summary.stopped);
        EXPECT_EQ(summary.done, 30);
        ASSERT_EQ(prompts.shown.size(), boxes + 1);
        EXPECT_TRUE(prompts.shown.back().startsWith(done)) << prompts.shown.back().toStdString();
        EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
    }
}

TEST_F(AirfoilPage, ALockedCatalogueRefusesTheBatchWithAWarning) {
    add("NACA 0009", 9);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    // Another program holds the catalogue past the read's busy time.
    auto holder = database::connect(db);
    holder.exec("BEGIN EXCLUSIVE");
    EXPECT_NO_THROW(page->batch_action->trigger());
    holder.exec("ROLLBACK");
    EXPECT_FALSE(page->batch_running());
    EXPECT_TRUE(prompts.dialog_titles.isEmpty());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown.front().startsWith(QStringLiteral("バッチ解析|バッチ解析を始められませんでした: ")));
    EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
}

TEST_F(AirfoilPage, TheBatchSummaryComesEvenWhenTheCatalogueIsLockedAtTheEnd) {
    add("NACA 0009", 9);
    auto page = make_page();
    ASSERT_TRUE(page->current_id);
    QSignalSpy finished(page.get(), &AirfoilAnalysisView::batchFinished);
    finish_one_case_locked(*page);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown.front().startsWith(QStringLiteral("バッチ解析|翼型全解析バッチを完了しました  1/1 ケース")));
    EXPECT_TRUE(page->statusBar()->currentMessage().startsWith(QStringLiteral("翼型データベースを読めませんでした: ")));
    EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
}

// In English the catalogue's path in that line stays as the user's folders
// have it ("保存" is a word of the English table, "%1" a placeholder).
TEST_F(AirfoilPage, TheUnreadableCatalogueAtTheEndNamesItsPathAsTypedInEnglish) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    db = dir / "保存:%1" / "airfoils.sqlite3";
    std::filesystem::create_directory(db.parent_path());
    SetUp();
    add("NACA 0009", 9);
    auto page = make_page();
    page->show();
    ASSERT_TRUE(page->current_id);
    finish_one_case_locked(*page);
    const QString shown = page->statusBar()->currentMessage();
    const QString path = QString::fromStdString(db.string());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The airfoil database could not be read: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
    EXPECT_FALSE(halvane::contains_japanese(QString(shown).remove(path).toStdString())) << shown.toStdString();
}

// Another program holds the catalogue past the read's busy time while the
// page lists it anew, or shows a listed airfoil: the page says that the file
// is in use and can be tried again, in place of the box of an unexpected
// error, and keeps its list and the airfoil on display; the catalogue is not
// refused, and the next load lists it. In English nothing but the path is in
// Japanese.
TEST_F(AirfoilPage, ABusyCatalogueAtALoadIsToldAndTriedAgain) {
    halvane::testing::InstalledLanguage language;
    const int64_t a = add("AA 10", 10);
    const int64_t b = add("BB 12", 12);
    auto page = make_page();
    ASSERT_EQ(page->current_id, a);
    const QString path = QString::fromStdString(db.string());
    // The warning as written, and composed in English.
    const auto told_busy = [&](const QString& shown) {
        EXPECT_TRUE(shown.startsWith(QStringLiteral("翼型データベースを読めませんでした|"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("ロックしていて使用中です"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("もう一度試してください"))) << shown.toStdString();
        const QString english = LanguageManager::compose(shown.section(QLatin1Char('|'), 1));
        EXPECT_TRUE(english.contains(path)) << english.toStdString();
        EXPECT_FALSE(halvane::contains_japanese(QString(english).remove(path).toStdString())) << english.toStdString();
    };
    language.manager->set_language("en", false);
    {
        auto holder = database::connect(db);
        holder.exec("BEGIN EXCLUSIVE");
        EXPECT_NO_THROW(page->filters->query->setText(QStringLiteral("BB")));
        ASSERT_EQ(prompts.shown.size(), 1);
        told_busy(prompts.shown.front());
        EXPECT_EQ(page->results_model->rowCount(), 2) << "the list as it was";
        const QModelIndexList selected = page->results->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << "the selection as it was";
        EXPECT_EQ(selected.front().row(), 0);
        EXPECT_NO_THROW(page->results->selectRow(1));
        ASSERT_EQ(prompts.shown.size(), 2);
        told_busy(prompts.shown.back());
        EXPECT_EQ(page->current_id, a);
        holder.exec("ROLLBACK");
    }
    EXPECT_TRUE(page->store_problem.isEmpty());
    page->filters->query->setText(QStringLiteral("B"));
    EXPECT_EQ(page->results_model->rowCount(), 1);
    EXPECT_EQ(page->current_id, b);
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(page->batch_action->isEnabled() && page->run_button->isEnabled());
}

// A search of the automatic calculation that runs until it is asked to stop.
class Search : public QThread {
protected:
    void run() override {
        halvane::testing::hold_until([this] { return isInterruptionRequested(); });
    }
};

TEST_F(AirfoilPage, ARunningSearchIsStoppedOnlyWhenTheUserChoosesTheBatch) {
    add("NACA 0012", 12);
    auto page = make_page();
    choose_engine(*page, "theodorsen");
    Search search;
    search.start();
    active_searches().add(&search);
    const QString conflict = QStringLiteral(
        "GA探索が実行中です|自動計算の「翼型自動選定＋最大飛距離 探索(GA)」が動いています。\n"
        "バッチ解析も XFOIL と翼型データベースを使うので、同時に回すとCPUの取り合いとデータベースの書き込み衝突が起きます。\n\n"
        "どちらを続けますか?");

    // Keeping the search starts nothing and asks for no settings.
    Access::start_batch(*page);
    EXPECT_EQ(prompts.shown, QStringList{conflict});
    EXPECT_TRUE(prompts.dialog_titles.isEmpty());
    EXPECT_TRUE(search.isRunning());
    EXPECT_FALSE(search.isInterruptionRequested());

    // Stopping it waits for the search, then goes on to the settings.
    prompts.answers.push_back(QMessageBox::Yes);
    Access::start_batch(*page);
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(search.isFinished());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(prompts.dialog_titles.size(), 1);  // rejected: no batch
    EXPECT_FALSE(page->batch_running());
    active_searches().clear();
}

TEST_F(AirfoilPage, MoriyaRunsInTheCataloguesOwnBatch) {
    add("NACA 0012", 12);
    auto page = make_page();
    choose_engine(*page, "moriya");
    Access::start_batch(*page);
    // Either its settings dialog opened or its engine said it is missing:
    // the start never ends silently.
    EXPECT_TRUE(!prompts.dialog_titles.isEmpty() || !prompts.shown.isEmpty());
    if (!prompts.dialog_titles.isEmpty()) {
        EXPECT_EQ(prompts.dialog_titles.front(), QStringLiteral("守屋コード解析 — 全翼型バッチ"));
    }
    EXPECT_FALSE(page->batch_running());
}

}  // namespace
}  // namespace halvane::airfoil_view
