// The catalogue window's working commands with scripted answers: a single
// theory analysis stored and reported, the refusals before it starts, the
// XFOIL program choice and status, the sequential batch with its summary and
// a re-run that skips everything, the run CSV export and the deletions.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>


#include "common/language.h"
#include "common/ui/language_manager.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "airfoil/analysis_archive.h"
#include "airfoil/archive_import.h"
#include "airfoil/data_archive.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/solver_registry.h"
#include "airfoil/ui/analysis_dialogs.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/inverse_design_page.h"
#include "airfoil/ui/solver_polar_page.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_location.h"
#include "airfoil_theory/theory_engines.h"
#include "common/errors.h"
#include "catalogue_window_support.h"
#include "support/ui/held_store.h"
#include "support/ui/installed_language.h"
#include "support/test_support.h"
#include "support/ui/modal_answers.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::airfoil_database_main {

struct MainWindowTestAccess {
    static void delete_run(MainWindow& w) { w._delete_selected_run(); }
    static void delete_all_runs(MainWindow& w) { w._delete_all_runs_for_airfoil(); }
    static void delete_airfoil(MainWindow& w) { w._delete_selected_airfoil(); }
    static void start_batch(MainWindow& w) { w._start_batch(); }
    static void export_run_csv(MainWindow& w) { w._export_selected_run_csv(); }
    static void export_archive(MainWindow& w) { w._export_archive(); }
    static void import_archive(MainWindow& w) { w._import_archive(); }
    static std::optional<std::string> choose_xfoil(MainWindow& w) { return w._choose_xfoil(); }
    static void analysis_completed(MainWindow& w, const std::shared_ptr<const AnalysisOutcome>& outcome) {
        w._analysis_completed(outcome);
    }
    static void xfoil_status(MainWindow& w) { w._show_xfoil_status(); }
    static const QStringList& batch_errors(MainWindow& w) { return w._batch_errors; }
    static void batch_case_error(MainWindow& w, const QString& m) { w._batch_case_error(m); }
};

namespace {

using halvane::testing::pump_until;

using Access = MainWindowTestAccess;
using halvane::testing::ScriptedPrompts;


int accept(QDialog&) { return QDialog::Accepted; }

class CatalogueCommands : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        database::set_auto_repair(db, false);
        a = database::save_airfoil(db, "NACA 0012", "n0012.dat", halvane::testing::naca4(0, 0, 12, 40), "test");
        b = database::save_airfoil(db, "NACA 2412", "n2412.dat", halvane::testing::naca4(2, 4, 12, 40), "test");
        w = std::make_unique<MainWindow>(db);
        w->prompts = &prompts;
    }
    void select(int64_t id) { w->results->selectRow(*w->results_model->row_of(id)); }
    void choose_engine(const char* key) {
        w->solver_panel->combo->setCurrentIndex(w->solver_panel->combo->findData(QString::fromUtf8(key)));
    }
    int run_rows() const { return w->runs_table->rowCount(); }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    int64_t a = 0, b = 0;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
};

TEST_F(CatalogueCommands, ATheoryAnalysisOfTheSelectedAirfoilIsStoredAndReported) {
    select(a);
    choose_engine("theodorsen");
    prompts.dialogs.push_back([](QDialog& d) {
        d.setProperty("seen", true);
        return QDialog::Accepted;
    });
    w->run_button->click();
    EXPECT_EQ(prompts.dialog_titles, QStringList{QStringLiteral("Theodorsen解析 — NACA 0012")});
    EXPECT_FALSE(w->run_button->isEnabled());
    pump_until([&] { return w->run_button->isEnabled(); });
    ASSERT_EQ(run_rows(), 1);
    const qlonglong run_id = w->runs_table->item(0, 0)->data(Qt::UserRole).toLongLong();
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("解析を保存しました: Run #") + QString::number(run_id));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("解析完了|Theodorsen-Garrickの解析結果を保存しました。\n計算点: ")))
        << prompts.shown[0].toStdString();
    EXPECT_TRUE(prompts.shown[0].endsWith(QStringLiteral(" 点")));
}

// A sweep without a converged angle is filed as failed: the window says so.
TEST_F(CatalogueCommands, ASweepWithoutAConvergedAngleIsReportedAsAFailure) {
    select(a);
    auto outcome = std::make_shared<AnalysisOutcome>();
    halvane::TheoryResult result;
    result.points.emplace_back(0.0).converged = false;
    outcome->result = result;
    outcome->solver_name = "Theodorsen-Garrick";
    Access::analysis_completed(*w, outcome);
    ASSERT_EQ(run_rows(), 1);
    const qlonglong run_id = w->runs_table->item(0, 0)->data(Qt::UserRole).toLongLong();
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("失敗した解析を記録しました: Run #") + QString::number(run_id));
    EXPECT_EQ(prompts.shown,
              QStringList{QStringLiteral("翼型解析エラー|Theodorsen-Garrickの解析に失敗しました: 収束した点がありません")});
}

TEST_F(CatalogueCommands, RefusalsBeforeAnAnalysisStarts) {
    // Nothing selected.
    w->run_button->click();
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("XFOIL解析|翼型を選択してください。")});
    EXPECT_TRUE(prompts.dialog_titles.isEmpty());
    // A design-only engine opens its page first, whether or not an airfoil is selected.
    prompts.shown.clear();
    for (int i = 0; i < w->solver_panel->combo->count(); ++i) {
        const std::string key = w->solver_panel->combo->itemData(i).toString().toStdString();
        if (halvane::get_solver(key).design_only) {
            w->solver_panel->combo->setCurrentIndex(i);
            break;
        }
    }
    w->run_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("解析エンジン|")));
    EXPECT_EQ(w->plot_tabs->currentWidget(), static_cast<QWidget*>(w->inverse_design));
    // A cancelled settings dialog starts nothing.
    select(a);
    choose_engine("theodorsen");
    w->run_button->click();
    EXPECT_TRUE(w->run_button->isEnabled());
    EXPECT_EQ(run_rows(), 0);
}

TEST_F(CatalogueCommands, ChoosingTheXfoilProgramChecksItsNameAndRemembersIt) {
    const auto program = dir / "XFOIL.EXE";
    std::ofstream(program) << "#!/bin/sh\n";
    prompts.paths = {QString::fromStdString((dir / "xfoil6.exe").string()), QString::fromStdString(program.string())};
    EXPECT_FALSE(Access::choose_xfoil(*w));
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("XFOIL設定|選択されたファイル名がxfoil.exeではありません。"));
    EXPECT_FALSE(database::get_setting(db, database::XFOIL_EXECUTABLE_KEY));
    const auto chosen = Access::choose_xfoil(*w);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, std::filesystem::canonical(program).string());
    EXPECT_EQ(database::get_setting(db, database::XFOIL_EXECUTABLE_KEY), *chosen);
    EXPECT_EQ(database::get_setting(db, xfoil_location::FOUND_KEY), "0");
}

// The status line that names the chosen program shows its path as typed in
// English, where the fixed words are translated.
TEST_F(CatalogueCommands, TheChosenXfoilProgramIsNamedAsTypedInEnglish) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    const auto folder = dir / "保存:%1";
    std::filesystem::create_directory(folder);
    const auto program = folder / "xfoil";
    std::ofstream(program) << "#!/bin/sh\n";
    prompts.paths = {QString::fromStdString(program.string())};
    ASSERT_TRUE(Access::choose_xfoil(*w));
    EXPECT_EQ(w->statusBar()->currentMessage().toStdString(), "XFOIL set to: " + program.string());
}

TEST_F(CatalogueCommands, XfoilStatusShowsTheProgramAndRemembersWhereItWasFound) {
    if (!xfoil::find_solver()) GTEST_SKIP() << "xfoil is not installed";
    Access::xfoil_status(*w);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("XFOIL検出状況|XFOIL 6.99を使用できます。\n\n実行ファイル:\n")));
    EXPECT_EQ(database::get_setting(db, database::XFOIL_EXECUTABLE_KEY), xfoil::find_solver());
    // A program found by the search does not count as the user's choice.
    EXPECT_EQ(database::get_setting(db, xfoil_location::FOUND_KEY), "1");
}

// A single XFOIL run offers Cancel: the stopped run is no error and stores
// nothing. Escape on its progress dialog stops it the same way (it used to
// put the dialog away and leave the run going).
TEST_F(CatalogueCommands, ASingleXfoilRunCanBeCancelled) {
    if (!xfoil::find_solver()) GTEST_SKIP() << "xfoil is not installed";
    select(a);
    choose_engine(theory_engines::XFOIL_KEY);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "its Cancel button");
        prompts.dialogs.push_back(accept);
        w->run_button->click();
        QProgressDialog* progress = nullptr;
        for (auto* shown : w->findChildren<QProgressDialog*>()) {
            if (shown->isVisible()) progress = shown;
        }
        ASSERT_NE(progress, nullptr);
        QPushButton* cancel = nullptr;
        for (QPushButton* button : progress->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("中止")) cancel = button;
        }
        ASSERT_NE(cancel, nullptr);
        if (escape) {
            QTest::keyClick(progress, Qt::Key_Escape);
        } else {
            cancel->click();
        }
        ASSERT_TRUE(pump_until([&] { return w->run_button->isEnabled(); }));
        EXPECT_EQ(run_rows(), 0);
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
        EXPECT_TRUE(w->statusBar()->currentMessage().contains(QStringLiteral("停止しました")))
            << w->statusBar()->currentMessage().toStdString();
    }
}

// Escape on the batch's progress dialog stops the batch as its 停止 button
// does; it used to put the dialog away and leave the batch running.
TEST_F(CatalogueCommands, EscapeOnTheBatchProgressStopsTheBatch) {
    if (!xfoil::find_solver()) GTEST_SKIP() << "xfoil is not installed";
    choose_engine(theory_engines::XFOIL_KEY);
    prompts.dialogs.push_back(accept);
    prompts.answers.push_back(QMessageBox::Yes);
    Access::start_batch(*w);
    ASSERT_FALSE(w->batch_action->isEnabled());
    QProgressDialog* progress = nullptr;
    for (auto* shown : w->findChildren<QProgressDialog*>()) {
        if (shown->isVisible()) progress = shown;
    }
    ASSERT_NE(progress, nullptr);
    QTest::keyClick(progress, Qt::Key_Escape);
    ASSERT_TRUE(pump_until([&] { return w->batch_action->isEnabled(); }));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("XFOILバッチ解析|バッチ解析を停止しました。")))
        << prompts.shown.back().toStdString();
}

TEST_F(CatalogueCommands, SequentialTheoryBatchSummarisesAndARerunSkipsAll) {
    choose_engine("theodorsen");
    prompts.dialogs.push_back([](QDialog& d) {
        auto& engine = static_cast<EngineDialog&>(d);
        EXPECT_FALSE(engine.cp->isChecked() || engine.cp->isEnabled());
        return QDialog::Accepted;
    });
    prompts.answers.push_back(QMessageBox::Yes);
    Access::start_batch(*w);
    ASSERT_EQ(prompts.dialog_titles, QStringList{QStringLiteral("Theodorsen解析 — 全翼型バッチ")});
    ASSERT_GE(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("バッチ解析の確認|")));
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("で全 2 翼型を解析します。\n非粘性理論で 2 ケースです。")));
    EXPECT_FALSE(w->batch_action->isEnabled());
    pump_until([&] { return w->batch_action->isEnabled(); });
    EXPECT_TRUE(w->run_button->isEnabled());
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1], QStringLiteral("XFOILバッチ解析|バッチ解析を完了しました。\n\n処理: 2/2\n新規保存: 2\n"
                                               "既存スキップ: 0\nエラー: 0"));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("バッチ解析を完了しました。"));

    prompts.dialogs.push_back(accept);
    prompts.answers.push_back(QMessageBox::Yes);
    Access::start_batch(*w);
    pump_until([&] { return w->batch_action->isEnabled(); });
    EXPECT_TRUE(prompts.shown.back().contains(QStringLiteral("新規保存: 0\n既存スキップ: 2")));
    // Declining the confirmation starts nothing.
    prompts.dialogs.push_back(accept);
    Access::start_batch(*w);
    EXPECT_TRUE(w->batch_action->isEnabled());
}

// In English the batch's progress names each airfoil as typed: a name that
// is also a word of the program's texts stays as it is.
TEST_F(CatalogueCommands, EnglishBatchProgressKeepsTheAirfoilsNameAsTyped) {
    const QString name = QStringLiteral("主翼");
    database::save_airfoil(db, name.toStdString(), "wing.dat", halvane::testing::naca4(0, 0, 12, 40), "test");
    w = std::make_unique<MainWindow>(db);  // the list with the new airfoil, the last by name
    w->prompts = &prompts;
    choose_engine("theodorsen");
    prompts.dialogs.push_back(accept);
    prompts.answers.push_back(QMessageBox::Yes);
    halvane::set_current_language(halvane::LANG_EN);
    Access::start_batch(*w);
    pump_until([&] { return w->batch_action->isEnabled(); });
    halvane::set_current_language(halvane::LANG_JA);
    const auto* dialog = w->findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    const QString last = dialog->findChild<QLabel*>()->text();
    EXPECT_TRUE(last.startsWith(QStringLiteral("Done: 主翼"))) << last.toStdString();
    EXPECT_FALSE(halvane::contains_japanese(QString(last).remove(name).toStdString())) << last.toStdString();
}

TEST_F(CatalogueCommands, BatchErrorListKeepsTheNewestThousand) {
    for (int i = 0; i < 1001; ++i) Access::batch_case_error(*w, QString::number(i));
    ASSERT_EQ(Access::batch_errors(*w).size(), 1000);
    EXPECT_EQ(Access::batch_errors(*w).front(), QStringLiteral("1"));
}

TEST_F(CatalogueCommands, RunCsvExportListsTheFilesWritten) {
    const auto outline = halvane::testing::naca4(0, 0, 12, 40);
    halvane::testing::store_run(db, a, outline, {});
    select(a);
    w->runs_table->selectRow(0);
    const auto previous = data_archive::set_operations({});
    Access::export_run_csv(*w);  // no CSV writer in this build
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("まだ利用できません"));

    data_archive::Operations ops;
    bool on_worker = false;
    ops.export_run = [&on_worker](const std::filesystem::path&, long long, const std::filesystem::path& folder,
                                  const std::string& name, const data_archive::Progress& progress,
                                  const data_archive::IsCancelled&) {
        on_worker = QThread::currentThread() != QCoreApplication::instance()->thread();
        progress(1, 2, "x");
        std::vector<std::filesystem::path> out;
        for (int i = 0; i < 7; ++i) out.push_back(folder / (name + "_" + std::to_string(i) + ".csv"));
        return out;
    };
    data_archive::set_operations(ops);
    prompts.paths = {QStringLiteral("/tmp/out")};
    Access::export_run_csv(*w);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()),
              QStringLiteral("解析データのCSV出力|7 件のファイルを書き出しました。\n\n/tmp/out\n\n"
                             "NACA 0012_0.csv\nNACA 0012_1.csv\nNACA 0012_2.csv\nNACA 0012_3.csv\nNACA 0012_4.csv\n"
                             "NACA 0012_5.csv\nほか 1 件"));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("CSV を 7 件書き出しました: /tmp/out"));
    EXPECT_TRUE(on_worker) << "the files are written off the window's thread";
    data_archive::set_operations(previous);
}

TEST_F(CatalogueCommands, EnglishRunCsvExportKeepsTheFolderAndFileNamesAsTyped) {
    halvane::testing::store_run(db, a, halvane::testing::naca4(0, 0, 12, 40), {});
    select(a);
    w->runs_table->selectRow(0);
    data_archive::Operations ops;
    ops.export_run = [](const std::filesystem::path&, long long, const std::filesystem::path& folder, const std::string&,
                        const data_archive::Progress&, const data_archive::IsCancelled&) {
        return std::vector<std::filesystem::path>{folder / "機体.csv"};
    };
    const auto previous = data_archive::set_operations(ops);
    const QString folder = QString::fromStdString((dir / "翼データ").string());
    prompts.paths = {folder};
    halvane::set_current_language(halvane::LANG_EN);
    Access::export_run_csv(*w);
    const QStringList shown = {LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1)),
                               w->statusBar()->currentMessage()};
    halvane::set_current_language(halvane::LANG_JA);
    data_archive::set_operations(previous);
    for (const QString& text : shown) {
        EXPECT_TRUE(text.contains(folder)) << text.toStdString();
        const QString rest = QString(text).remove(folder).remove(QStringLiteral("機体.csv"));
        EXPECT_FALSE(halvane::contains_japanese(rest.toStdString())) << text.toStdString();
    }
    EXPECT_TRUE(shown[0].contains(QStringLiteral("\n機体.csv"))) << shown[0].toStdString();
}

// Archive operations that record what they are asked and answer as set.
struct FakeArchive {
    data_archive::Counts counts{{"runs", 0}};
    data_archive::ExportRequest request;
    data_archive::ExportResult exported;
    data_archive::ArchiveDescription description;
    bool unreadable = false;
    std::vector<std::string> unreadable_stores;
    data_archive::ImportResult imported;
    bool on_worker = false;  // the last export ran off the window's thread

    data_archive::Operations operations() {
        data_archive::Operations ops;
        ops.database_counts = [this](const std::filesystem::path&) { return counts; };
        ops.other_counts = [this] { return data_archive::StoreCounts{{{"aircraft", 0}}, unreadable_stores}; };
        ops.export_archive = [this](const data_archive::ExportRequest& r, const data_archive::Progress& progress,
                                    const data_archive::IsCancelled&) {
            on_worker = QThread::currentThread() != QCoreApplication::instance()->thread();
            request = r;
            progress(0, 0, "x");
            return exported;
        };
        ops.describe_archive = [this](const std::filesystem::path&) {
            if (unreadable) throw data_archive::ArchiveError("データ書庫として読めません: 壊れています");
            return description;
        };
        ops.import_archive = [this](const std::filesystem::path&, const std::filesystem::path&,
                                    const data_archive::Progress&, const data_archive::IsCancelled&) { return imported; };
        return ops;
    }
};

TEST_F(CatalogueCommands, ArchiveExportChecksItsDataNamesTheFileAndSummarises) {
    FakeArchive fake;
    const auto previous = data_archive::set_operations(fake.operations());
    Access::export_archive(*w);
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("データを一括保存|書き出すデータがありません。"));

    fake.counts = {{"runs", 1234}, {"points", 5}};
    data_archive::set_operations(fake.operations());
    fake.exported.path = "/home/u/backup.b2c";
    fake.exported.size = 1536;
    fake.exported.counts = {{"runs", 1234}, {"points", 20000}, {"airfoils", 3}};
    prompts.dialogs.push_back(accept);
    prompts.paths = {QStringLiteral("/home/u/backup.b2c")};
    Access::export_archive(*w);
    EXPECT_EQ(fake.request.out_path, "/home/u/backup.b2c");
    EXPECT_TRUE(fake.request.include_cp);
    EXPECT_TRUE(fake.on_worker) << "the archive is written off the window's thread";
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()), QStringLiteral("データを一括保存|解析 1,234 件（計算点 20,000）/ 翼型 3 件 / 機体 0 件 / "
                                                   "プロペラ 0 件 / 飛行記録 0 件 / 再生時系列 0 サンプル / 自動計算 0 件\n"
                                                   "を保存しました。\n\n/home/u/backup.b2c\n1.5 KB"));
    // A typed upper-case suffix stays; a cancel says so in the status bar only.
    fake.exported.cancelled = true;
    data_archive::set_operations(fake.operations());
    const qsizetype boxes = prompts.shown.size();
    prompts.dialogs.push_back(accept);
    prompts.paths = {QStringLiteral("/home/u/DATA.B2C")};
    Access::export_archive(*w);
    EXPECT_EQ(fake.request.out_path, "/home/u/DATA.B2C");
    EXPECT_EQ(prompts.shown.size(), boxes + 1);  // the save question only
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("データの書き出しを中止しました"));

    // A store that cannot be read is named before the dialog, not shown as
    // an empty one.
    fake.unreadable_stores = {"propeller.db: file is not a database"};
    data_archive::set_operations(fake.operations());
    prompts.shown.clear();
    prompts.dialogs.push_back(accept);
    prompts.paths = {QStringLiteral("/home/u/backup.b2c")};
    Access::export_archive(*w);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.front(),
              QStringLiteral("データを一括保存|次のデータベースを読めないため、その件数を 0 としています。"
                             "その種類を選ぶと書き出しは失敗します。\n\npropeller.db: file is not a database"));
    data_archive::set_operations(previous);
}

// The archive goes to the file its save dialog asked about: "x.v2" typed
// where x.v2.b2c exists is asked about, and No writes nothing. (The other
// windows that save through that dialog are checked alike in the
// application's tests.)
TEST_F(CatalogueCommands, ArchiveExportAsksAboutTheFileItWouldReplace) {
    struct DialogSavePrompts : ScriptedPrompts {
        QString ask_save_path(QWidget* parent, const QString& title, const QString& proposed,
                              const QString& filter) override {
            return Prompts::ask_save_path(parent, title, proposed, filter);
        }
    } dialog_prompts;
    w->prompts = &dialog_prompts;
    FakeArchive fake;
    fake.counts = {{"runs", 1}};
    bool exported = false;
    data_archive::Operations ops = fake.operations();
    ops.export_archive = [&](const data_archive::ExportRequest&, const data_archive::Progress&,
                             const data_archive::IsCancelled&) {
        exported = true;
        return data_archive::ExportResult{};
    };
    const auto previous = data_archive::set_operations(ops);
    const QString folder = QString::fromStdString(dir.path().string());
    std::ofstream((dir / "x.v2.b2c").string()) << "kept";
    dialog_prompts.dialogs.push_back(accept);
    const halvane::testing::ReplaceQuestion question = halvane::testing::answer_replace_question(
        folder, "x.v2", QMessageBox::No, [&] { Access::export_archive(*w); });
    data_archive::set_operations(previous);
    w->prompts = &prompts;
    EXPECT_TRUE(question.text.contains(QStringLiteral("x.v2.b2c"))) << question.text.toStdString();
    EXPECT_FALSE(exported);
    EXPECT_EQ(halvane::testing::read_file(dir / "x.v2.b2c"), "kept");
}

TEST_F(CatalogueCommands, EnglishArchiveExportKeepsTheSavedPathAsTyped) {
    FakeArchive fake;
    fake.counts = {{"runs", 1}};
    fake.exported.path = "/tmp/翼データ/機体.b2c";
    const auto previous = data_archive::set_operations(fake.operations());
    prompts.dialogs.push_back(accept);
    prompts.paths = {QStringLiteral("/tmp/翼データ/機体")};
    halvane::set_current_language(halvane::LANG_EN);
    Access::export_archive(*w);
    const QStringList shown = {LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1)),
                               w->statusBar()->currentMessage()};
    halvane::set_current_language(halvane::LANG_JA);
    data_archive::set_operations(previous);
    const QString path = QStringLiteral("/tmp/翼データ/機体.b2c");
    for (const QString& text : shown) {
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_FALSE(halvane::contains_japanese(QString(text).remove(path).toStdString())) << text.toStdString();
    }
}

TEST_F(CatalogueCommands, ArchiveImportAsksWithTheDescriptionAndReportsWhatWasAdded) {
    FakeArchive fake;
    const auto previous = data_archive::set_operations(fake.operations());
    fake.unreadable = true;
    data_archive::set_operations(fake.operations());
    prompts.paths = {QStringLiteral("/x/a.b2c")};
    Access::import_archive(*w);
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("データを一括読み込み|データ書庫として読めません: 壊れています"));

    fake.unreadable = false;
    fake.description.include_cp = false;
    fake.imported.cancelled = true;
    for (int i = 0; i < 8; ++i) fake.imported.renamed.push_back("r" + std::to_string(i));
    for (int i = 0; i < 10; ++i) fake.imported.dropped_columns.insert("c" + std::to_string(9 - i));
    for (int i = 0; i < 7; ++i) fake.imported.notes.push_back("n" + std::to_string(i));
    fake.imported.counts = {{"runs_added", 2}};
    data_archive::set_operations(fake.operations());
    prompts.paths = {QStringLiteral("/x/a.b2c")};
    prompts.answers.push_back(QMessageBox::Yes);
    Access::import_archive(*w);
    ASSERT_GE(prompts.shown.size(), 3);
    const QString question = LanguageManager::compose(prompts.shown[prompts.shown.size() - 2]);
    EXPECT_TRUE(question.startsWith(QStringLiteral("データを一括読み込み|a.b2c\n作成日時: —\u3000作成した版: —\n解析 0 件")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("\n（Cp分布・境界層は入っていません）\n\n")));
    const QString report = LanguageManager::compose(prompts.shown.back());
    EXPECT_TRUE(report.startsWith(QStringLiteral("データを一括読み込み|取り込みを中止しました（そこまでの分は入っています）。\n\n"
                                                 "解析: 2 件を追加")));
    EXPECT_TRUE(report.contains(QStringLiteral("r5\nほか 2 件")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n\n取り込みの注意:\nn0\nn1\nn2\nn3\nn4\nn5\nほか 1 件")))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral("新しい版で増えた欄 10 個は落としました:\nc0、c1、c2、c3、c4、c5、c6、c7\u3000ほか")));
    EXPECT_EQ(w->statusBar()->currentMessage(),
              QStringLiteral("解析 2 件・機体 0 件・プロペラ 0 件・飛行記録 0 件・自動計算 0 件を取り込みました"));
    data_archive::set_operations(previous);
}

// An export or import that fails on its worker thread is reported as the
// failure it was, never as a saved or read archive.
TEST_F(CatalogueCommands, AFailedArchiveExportOrImportIsReportedAsAFailure) {
    struct Case {
        std::function<void()> raise;
        QString shown;  // after the title
    };
    const Case cases[] = {
        {[] { throw data_archive::ArchiveError("データ書庫として読めません: 途切れています"); },
         QStringLiteral("データ書庫として読めません: 途切れています")},
        {[] { throw sqlite::DatabaseError("database or disk is full", 13); },
         QStringLiteral("DatabaseError: database or disk is full")},
        {[] { throw std::runtime_error("bad_alloc"); },
         QStringLiteral("処理中にエラーが起きたため、中断しました。詳細: bad_alloc")},
        // Not the library's English "std::bad_alloc".
        {[] { throw std::bad_alloc(); }, QStringLiteral("処理中にエラーが起きたため、中断しました。詳細: メモリが足りません")},
    };
    FakeArchive idle;
    const auto previous = data_archive::set_operations(idle.operations());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        FakeArchive fake;
        fake.counts = {{"runs", 1}};
        data_archive::Operations ops = fake.operations();
        ops.export_archive = [&](const data_archive::ExportRequest&, const data_archive::Progress&,
                                 const data_archive::IsCancelled&) -> data_archive::ExportResult {
            c.raise();
            return {};
        };
        ops.import_archive = [&](const std::filesystem::path&, const std::filesystem::path&, const data_archive::Progress&,
                                 const data_archive::IsCancelled&) -> data_archive::ImportResult {
            c.raise();
            return {};
        };
        data_archive::set_operations(ops);
        prompts.shown.clear();
        prompts.dialogs.push_back(accept);
        prompts.paths = {QStringLiteral("/home/u/backup.b2c")};
        Access::export_archive(*w);
        ASSERT_EQ(prompts.shown.size(), 2) << "the save path, then the failure";
        EXPECT_EQ(prompts.shown.back(), QStringLiteral("データを一括保存|") + c.shown);

        prompts.shown.clear();
        prompts.paths = {QStringLiteral("/x/a.b2c")};
        prompts.answers.push_back(QMessageBox::Yes);
        Access::import_archive(*w);
        ASSERT_EQ(prompts.shown.size(), 3) << "the path, the question, then the failure";
        EXPECT_EQ(prompts.shown.back(), QStringLiteral("データを一括読み込み|") + c.shown);
    }
    data_archive::set_operations(previous);
}

TEST_F(CatalogueCommands, EnglishArchiveImportKeepsTheArchiveAndTheNamesAsTyped) {
    FakeArchive fake;
    const QString path = QStringLiteral("/tmp/翼データ/機体.b2c");
    fake.imported.renamed = {"機体 「試作機」→「試作機 (2)」"};
    fake.imported.notes = {"プロペラ「山田の翼」: 翼型番号 7 の翼型は書庫にないので、番号をそのままにしました"};
    const auto previous = data_archive::set_operations(fake.operations());
    prompts.paths = {path};
    prompts.answers.push_back(QMessageBox::Yes);
    halvane::set_current_language(halvane::LANG_EN);
    Access::import_archive(*w);
    ASSERT_GE(prompts.shown.size(), 2);
    const QString question = LanguageManager::compose(prompts.shown[prompts.shown.size() - 2].section(QLatin1Char('|'), 1));
    const QString report = LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1));
    halvane::set_current_language(halvane::LANG_JA);
    data_archive::set_operations(previous);
    const std::pair<QString, QStringList> cases[] = {
        {question, {QStringLiteral("機体.b2c")}},
        {report, {QStringLiteral("\"試作機 (2)\""), QStringLiteral("\"試作機\""), QStringLiteral("\"山田の翼\"")}},
    };
    for (const auto& [text, users] : cases) {
        QString rest = text;
        for (const QString& user : users) {
            EXPECT_TRUE(rest.contains(user)) << text.toStdString();
            rest.remove(user);
        }
        EXPECT_FALSE(halvane::contains_japanese(rest.toStdString())) << text.toStdString();
    }
}

TEST_F(CatalogueCommands, QspecDesignOpensOnTheSelectedAirfoilAndReloadsTheListAfterwards) {
    w->qspec_action->trigger();  // nothing selected
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("Qspec逆設計|翼型を選択してください。")});
    EXPECT_TRUE(prompts.dialog_titles.isEmpty());

    select(a);
    const std::shared_ptr<const Eigen::MatrixX2d> shown = w->current_coords;
    const Eigen::MatrixX2d before = *shown;
    int64_t designed = 0;
    // The dialog stores a design and is closed without anything else.
    prompts.dialogs.push_back([&](QDialog&) {
        designed = database::save_airfoil(db, "Qspec design", "qspec.dat", halvane::testing::naca4(4, 4, 10, 40), "test");
        return QDialog::Rejected;
    });
    w->qspec_action->trigger();
    EXPECT_EQ(prompts.dialog_titles, QStringList{QStringLiteral("Qspec逆設計 — NACA 0012")});
    EXPECT_EQ(prompts.shown.size(), 1);
    ASSERT_NE(designed, 0);
    EXPECT_TRUE(w->results_model->row_of(designed).has_value());  // the list was read again
    EXPECT_TRUE(shown->isApprox(before));                        // the dialog worked on its own copy
}

TEST_F(CatalogueCommands, DeletingARunAllRunsAndTheAirfoil) {
    const auto outline = halvane::testing::naca4(0, 0, 12, 40);
    const int64_t first = halvane::testing::store_run(db, a, outline, {});
    halvane::testing::store_run(db, a, outline, {});
    halvane::testing::store_run(db, a, outline, {});
    select(a);
    ASSERT_EQ(run_rows(), 3);
    // Declined: nothing changes.
    w->runs_table->selectRow(2);
    Access::delete_run(*w);
    EXPECT_EQ(run_rows(), 3);
    prompts.answers.push_back(QMessageBox::Yes);
    Access::delete_run(*w);
    EXPECT_EQ(run_rows(), 2);
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("解析結果 (ID=") + QString::number(first) +
                                                    QStringLiteral(") を削除しました"));

    prompts.answers.push_back(QMessageBox::Yes);
    Access::delete_all_runs(*w);
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()), QStringLiteral("解析結果を全削除|「NACA 0012」の解析結果をすべて削除します。よろしいですか？"));
    EXPECT_EQ(run_rows(), 0);
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("「NACA 0012」の解析結果を2件削除しました"));
    EXPECT_FALSE(w->delete_all_runs_button->isEnabled());

    prompts.answers.push_back(QMessageBox::Yes);
    Access::delete_airfoil(*w);
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()), QStringLiteral("翼型データを削除|「NACA 0012」(n0012.dat) をデータベースから削除しますか?\n"
                                                   "座標と、この翼型の全解析結果も削除されます。\nこの操作は元に戻せません。"));
    EXPECT_FALSE(w->current_id || w->current_row);
    EXPECT_EQ(w->current_coords->rows(), 0);
    EXPECT_EQ(w->info->text(), QStringLiteral("翼型を選択してください"));
    EXPECT_EQ(w->coords_table->rowCount(), 0);
    EXPECT_TRUE(w->run_log->toPlainText().isEmpty());
    EXPECT_FALSE(w->results_model->row_of(a));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("「NACA 0012」をデータベースから削除しました"));
    // Nothing selected now.
    Access::delete_airfoil(*w);
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("翼型データを削除|翼型を選択してください。"));
    // The status line is painted by the bar, not a widget text the language
    // manager swaps: it is written in the language shown.
    select(b);
    prompts.answers.push_back(QMessageBox::Yes);
    halvane::set_current_language(halvane::LANG_EN);
    Access::delete_airfoil(*w);
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("\"NACA 2412\" deleted from the database"));
}

// Another copy of the program deleted the run shown and stored one of another
// airfoil since, under the same id: the deletion asked for leaves that run
// alone, says the run shown is gone and shows what is stored.
TEST_F(CatalogueCommands, DeletingARunThatAnotherProgramReplacedLeavesItsRun) {
    const auto outline = halvane::testing::naca4(0, 0, 12, 40);
    const int64_t shown = halvane::testing::store_run(db, a, outline, {});
    database::connect(db).exec("UPDATE analysis_runs SET created_at='2026-12-01 10:00:00'");
    select(a);
    ASSERT_EQ(run_rows(), 1);
    w->runs_table->selectRow(0);

    database::delete_analysis_run(db, shown);
    ASSERT_EQ(halvane::testing::store_run(db, b, outline, {}), shown);

    prompts.answers.push_back(QMessageBox::Yes);
    Access::delete_run(*w);
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("解析結果を削除|対象データが見つかりませんでした。"));
    EXPECT_EQ(run_rows(), 0);
    const auto kept = database::get_analysis_run(db, shown).first;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->airfoil_id, b);
}

// A run whose time of storing another program wrote as a number, or as bytes
// that are no UTF-8 text, is still the run listed: the window deletes it,
// alone and with all the airfoil's runs.
TEST_F(CatalogueCommands, ARunStoredAtATimeOfAnyKindIsDeleted) {
    const auto outline = halvane::testing::naca4(0, 0, 12, 40);
    const char* const times[] = {"46000.25", "20261201", "CAST(X'323032362D3132FF3031' AS TEXT)",
                                 "X'323032FF36'"};
    for (const char* time : times) {
        SCOPED_TRACE(time);
        for (const bool all : {false, true}) {
            const int64_t run = halvane::testing::store_run(db, a, outline, {});
            database::connect(db).exec("UPDATE analysis_runs SET created_at=" + std::string(time));
            select(b);
            select(a);
            ASSERT_EQ(run_rows(), 1);
            w->runs_table->selectRow(0);
            prompts.answers.push_back(QMessageBox::Yes);
            const qsizetype asked = prompts.shown.size() + 1;  // the question alone, no note after it
            if (all) {
                Access::delete_all_runs(*w);
            } else {
                Access::delete_run(*w);
            }
            EXPECT_FALSE(database::get_analysis_run(db, run).first) << (all ? "all" : "one");
            EXPECT_EQ(run_rows(), 0);
            EXPECT_EQ(prompts.shown.size(), asked) << prompts.shown.back().toStdString();
            database::delete_all_analysis_runs(db);
        }
    }
}

// Scripted answers that first run what another copy of the program does
// while the question is open.
class PromptsBesideAnotherCopy : public ScriptedPrompts {
public:
    std::function<void()> meanwhile;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        if (meanwhile) std::exchange(meanwhile, {})();
        return ScriptedPrompts::ask_yes_no(parent, title, text);
    }
};

// While the question is open another copy of the program deletes the oldest
// and the newest of the three runs listed and stores one, which takes the
// newest one's id again: it stays, and the window says what was not as listed.
TEST_F(CatalogueCommands, DeletingAllRunsLeavesARunStoredUnderTheIdOfAListedOne) {
    const auto outline = halvane::testing::naca4(0, 0, 12, 40);
    std::vector<int64_t> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(halvane::testing::store_run(db, a, outline, {}));
    database::connect(db).exec("UPDATE analysis_runs SET created_at='2026-12-01 10:00:00'");
    PromptsBesideAnotherCopy beside;
    w->prompts = &beside;
    select(a);
    ASSERT_EQ(run_rows(), 3);

    int64_t stored = 0;
    beside.meanwhile = [&] {
        database::delete_analysis_run(db, runs[0]);
        database::delete_analysis_run(db, runs[2]);
        stored = halvane::testing::store_run(db, a, outline, {});
    };
    beside.answers.push_back(QMessageBox::Yes);
    Access::delete_all_runs(*w);
    ASSERT_EQ(stored, runs[2]);
    ASSERT_EQ(beside.shown.size(), 2);
    EXPECT_EQ(beside.shown[1], QStringLiteral("解析結果を全削除|「NACA 0012」の解析結果を1件削除しました\n"
                                               "表示した 3 件のうち 2 件は、その間に削除されていました。\n"
                                               "表示した後に保存された 1 件は削除していません。"));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("「NACA 0012」の解析結果を1件削除しました"));
    ASSERT_EQ(run_rows(), 1);
    EXPECT_EQ(w->runs_table->item(0, 0)->data(Qt::UserRole).toLongLong(), stored);
    EXPECT_FALSE(database::get_analysis_run(db, runs[1]).first);
    EXPECT_TRUE(database::get_analysis_run(db, stored).first);
}

// The deletions run off the window's thread behind a busy box: each first
// checks the whole catalogue file, and while another program holds the
// catalogue its write waits for it. The window goes on serving its events
// meanwhile, and the rows go once the catalogue is free.
TEST_F(CatalogueCommands, DeletionsLeaveTheWindowServingItsEvents) {
    const auto outline = halvane::testing::naca4(0, 0, 12, 40);
    for (int i = 0; i < 3; ++i) halvane::testing::store_run(db, a, outline, {});
    select(a);
    ASSERT_EQ(run_rows(), 3);
    struct Case {
        const char* name;
        int runs_added;  // to the airfoil before it is deleted
        std::function<void()> act;
        const char* label;
        int64_t runs_before, runs_after;
    };
    const std::vector<Case> cases{
        {"one run", 0, [&] { w->runs_table->selectRow(0); Access::delete_run(*w); }, "解析結果を削除しています…", 3, 2},
        {"the airfoil's runs", 0, [&] { Access::delete_all_runs(*w); }, "解析結果を削除しています…", 2, 0},
        {"the airfoil", 1, [&] { Access::delete_airfoil(*w); }, "翼型データを削除しています…", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.runs_added; ++i) halvane::testing::store_run(db, a, outline, {});
        // Another writer holds the catalogue until the busy box is up.
        prompts.answers = {QMessageBox::Yes};
        const halvane::testing::WhileHeld held = halvane::testing::run_while_store_held(
            db, [&] { return database::count_analysis_runs(db); }, c.act);
        ASSERT_TRUE(held.held);
        EXPECT_EQ(held.busy_label, c.label);
        EXPECT_EQ(held.stored_meanwhile, c.runs_before);
        EXPECT_EQ(database::count_analysis_runs(db), c.runs_after);
        EXPECT_TRUE(w->statusBar()->currentMessage().endsWith(QStringLiteral("削除しました")))
            << w->statusBar()->currentMessage().toStdString();
    }
    EXPECT_EQ(run_rows(), 0);
    EXPECT_FALSE(w->results_model->row_of(a));
    EXPECT_EQ(english_form("翼型データを削除しています…"), "Deleting the airfoil data…");
}

// In English the deletion questions and the status line name the airfoil
// and its file exactly as typed, around English wording.
TEST_F(CatalogueCommands, EnglishDeletionsKeepTheAirfoilsNameAsTyped) {
    const int64_t own = database::save_airfoil(db, "試作機", "機体.dat", halvane::testing::naca4(0, 0, 12, 40), "test");
    halvane::testing::store_run(db, own, halvane::testing::naca4(0, 0, 12, 40), {});
    w = std::make_unique<MainWindow>(db);  // the list with the new airfoil
    w->prompts = &prompts;
    select(own);
    QStringList shown;
    halvane::set_current_language(halvane::LANG_EN);
    const auto composed = [&] { return LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1)); };
    prompts.answers = {QMessageBox::Yes, QMessageBox::Yes};
    Access::delete_all_runs(*w);
    shown << composed() << w->statusBar()->currentMessage();
    Access::delete_airfoil(*w);
    shown << composed() << w->statusBar()->currentMessage();
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_FALSE(w->results_model->row_of(own));
    ASSERT_EQ(shown.size(), 4);
    for (const QString& text : shown) {
        EXPECT_TRUE(text.contains(QStringLiteral("\"試作機\""))) << text.toStdString();
        const QString rest = QString(text).remove(QStringLiteral("試作機")).remove(QStringLiteral("機体.dat"));
        EXPECT_FALSE(halvane::contains_japanese(rest.toStdString())) << text.toStdString();
    }
    EXPECT_TRUE(shown[2].contains(QStringLiteral("(機体.dat)"))) << shown[2].toStdString();
}

// Nothing of a deleted airfoil stays on show: not its outline, not the
// polars of its runs, and its run commands are off.
TEST_F(CatalogueCommands, ADeletedAirfoilLeavesNeitherItsOutlineNorItsResultsOnShow) {
    halvane::testing::store_run(db, a, halvane::testing::naca4(0, 0, 12, 40), {});
    select(a);
    ASSERT_EQ(run_rows(), 1);
    ASSERT_NE(w->solver_page("XFOIL")->plot->title, "解析結果がありません");
    ASSERT_EQ(w->plot->name, "NACA 0012");
    prompts.answers.push_back(QMessageBox::Yes);
    Access::delete_airfoil(*w);
    ASSERT_FALSE(w->current_id);
    EXPECT_EQ(w->plot->name, "");
    EXPECT_TRUE(!w->plot->coords || w->plot->coords->rows() == 0);
    EXPECT_EQ(w->solver_page("XFOIL")->plot->title, "解析結果がありません");
    EXPECT_TRUE(w->solver_page("XFOIL")->plot->points.empty());
    EXPECT_FALSE(w->delete_all_runs_button->isEnabled());
    EXPECT_FALSE(w->delete_run_button->isEnabled());
    EXPECT_FALSE(w->export_csv_button->isEnabled());
}

// The progress of an archive import names the records as the user typed
// them, the words around them in English: in English mode, an archive of
// airfoils named 主翼改 shows that name on the dialog, translated neither by
// the import's text nor by the language manager.
TEST_F(CatalogueCommands, EnglishArchiveImportProgressKeepsTheNamesAsTyped) {
    const std::filesystem::path source = dir / "source.sqlite3";
    database::initialize(source);
    database::set_auto_repair(source, false);
    for (int i = 0; i < 20; ++i)
        database::save_airfoil(source, "主翼改", "wing" + std::to_string(i) + ".dat", halvane::testing::naca4(0, 0, 12, 40), "test");
    const std::filesystem::path archive = dir / "wings.b2c";
    analysis_archive::export_archive(data_archive::ExportRequest{source, archive, true, true, {"analyses"}}, {});
    FakeArchive fake;
    data_archive::Operations ops = fake.operations();
    QStringList labels;
    ops.import_archive = [&](const std::filesystem::path& db_path, const std::filesystem::path& in_path,
                             const data_archive::Progress& progress, const data_archive::IsCancelled& cancelled) {
        // Each text as the dialog shows it once its window has taken it in.
        const data_archive::Progress watched = [&](long long done, long long total, const std::string& text) {
            progress(done, total, text);
            QMetaObject::invokeMethod(
                w.get(),
                [&] {
                    halvane::testing::settle();
                    if (auto* dialog = w->findChild<QProgressDialog*>())
                        if (auto* label = dialog->findChild<QLabel*>()) labels << label->text();
                },
                Qt::BlockingQueuedConnection);
        };
        return analysis_archive::import_archive(db_path, in_path, {}, watched, cancelled);
    };
    const auto previous = data_archive::set_operations(ops);
    LanguageManager manager(qApp);
    prompts.paths = {QString::fromStdString(archive.string())};
    prompts.answers.push_back(QMessageBox::Yes);
    halvane::set_current_language(halvane::LANG_EN);
    Access::import_archive(*w);
    halvane::set_current_language(halvane::LANG_JA);
    data_archive::set_operations(previous);
    const QString name = QStringLiteral("主翼改");
    const auto named = std::find_if(labels.begin(), labels.end(), [&](const QString& l) { return l.contains(name); });
    ASSERT_NE(named, labels.end()) << labels.join('\n').toStdString();
    EXPECT_FALSE(halvane::contains_japanese(QString(*named).remove(name).toStdString())) << named->toStdString();
}

// Stored points that a coordinate file could not hold (one flipped bit turns
// 0.05 into 4.6e307) start no analysis: the window says why and the stored
// outline stays as it is.
TEST_F(CatalogueCommands, ADamagedStoredOutlineStartsNoAnalysis) {
    database::connect(db).exec("UPDATE coordinates SET y = 4.6e307 WHERE airfoil_id = " + std::to_string(a) +
                               " AND sequence = 5");
    select(a);
    choose_engine("theodorsen");
    prompts.dialogs.push_back(accept);
    w->run_button->click();
    EXPECT_TRUE(prompts.dialog_titles.isEmpty());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("XFOIL解析|輪郭の高さが翼弦長の 2 倍を超えています: ")))
        << prompts.shown[0].toStdString();
    EXPECT_TRUE(w->run_button->isEnabled());
    EXPECT_EQ(run_rows(), 0);
    EXPECT_GT(database::get_airfoil(db, a).second.col(1).maxCoeff(), 1e307);
}

// Nor is a damaged stored outline (a value out of all proportion, one that
// is not finite) repaired or designed on: each command refuses it with the
// analysis's own words, and the stored points stay as they are.
TEST_F(CatalogueCommands, ADamagedStoredOutlineIsNeitherRepairedNorDesignedOn) {
    struct Command {
        QString title;
        std::function<void()> run;
    };
    const std::vector<Command> commands = {
        {QStringLiteral("XFOIL解析"), [&] { w->run_button->click(); }},
        {QStringLiteral("座標の自動修正"), [&] { w->repair_action->trigger(); }},
        {QStringLiteral("Qspec逆設計"), [&] { w->qspec_action->trigger(); }},
    };
    const auto damaged = [&] {
        const Eigen::MatrixX2d stored = database::get_airfoil(db, a).second;
        return !stored.allFinite() || stored.cwiseAbs().maxCoeff() > 1e307;
    };
    for (const char* damage : {"y = 4.6e307", "x = 9e999"}) {
        SCOPED_TRACE(damage);
        database::connect(db).exec(std::string("UPDATE coordinates SET ") + damage +
                                   " WHERE airfoil_id = " + std::to_string(a) + " AND sequence = 5");
        w = std::make_unique<MainWindow>(db);  // the points as stored now
        w->prompts = &prompts;
        select(a);
        choose_engine("theodorsen");
        QStringList reasons;
        for (const Command& c : commands) {
            prompts.shown.clear();
            prompts.dialog_titles.clear();
            prompts.dialogs = {accept};
            c.run();
            EXPECT_TRUE(prompts.dialog_titles.isEmpty()) << prompts.dialog_titles.join(", ").toStdString();
            ASSERT_EQ(prompts.shown.size(), 1) << prompts.shown.join("\n").toStdString();
            EXPECT_TRUE(prompts.shown[0].startsWith(c.title + QStringLiteral("|"))) << prompts.shown[0].toStdString();
            reasons << prompts.shown[0].section(QLatin1Char('|'), 1);
        }
        EXPECT_EQ(reasons.size(), 3);
        EXPECT_EQ(reasons.count(reasons.value(0)), 3) << reasons.join("\n").toStdString();
        // The repair of the whole catalogue takes it no more.
        EXPECT_THROW(database::repair_airfoil(db, a), InvalidValue);
        EXPECT_TRUE(damaged());
        EXPECT_EQ(run_rows(), 0);
    }
}

}  // namespace
}  // namespace halvane::airfoil_database_main
