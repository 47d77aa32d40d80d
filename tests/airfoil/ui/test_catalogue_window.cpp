// The catalogue window on a small catalogue: its frame, menus and tool bar,
// the result table and the selection (which stays on one airfoil through a
// filter change), the run list and the result pages, the folder import and
// the DAT and CSV exports, the repair commands and the inverse-design tab.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/airfoil_repair_dialog.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/inverse_design_page.h"
#include "airfoil/ui/solver_polar_page.h"
#include "catalogue_window_support.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "modal_driver.h"
#include "support/test_support.h"
#include "support/ui/image_checks.h"
#include "support/ui/event_wait.h"
#include "support/ui/modal_answers.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::airfoil_database_main {

struct MainWindowTestAccess {
    static void load_results(MainWindow& w) { w._load_results(); }
    static void repair_all(MainWindow& w) { w._repair_all_airfoils(); }
    static void repair_selected(MainWindow& w) { w._repair_airfoil(); }
    static void import_folder(MainWindow& w) { w._import(); }
    static void export_dat(MainWindow& w) { w._export_dat(); }
    static void export_csv(MainWindow& w) { w._export_csv(); }
    static void open_design(MainWindow& w, std::optional<std::string> key) { w._open_inverse_design(key); }
};

namespace {

using Access = MainWindowTestAccess;
using halvane::testing::ModalDriver;
using halvane::testing::colour_hits;
using halvane::testing::read_file;

// A page derived from the window, as the airfoil analysis mode makes it.
class DerivedPage : public MainWindow {
public:
    explicit DerivedPage(const std::filesystem::path& db) : MainWindow(db, DeferLoad{}) { _load_results(); }
    int loads = 0;
    int batches = 0;

protected:
    void _load_results() override {
        ++loads;
        MainWindow::_load_results();
    }
    void _start_batch() override { ++batches; }
};

class CatalogueWindowTest : public ::testing::Test {
protected:
    int64_t add(const std::string& name, const Eigen::MatrixX2d& points) {
        return database::save_airfoil(db, name, name + ".dat", points, "test");
    }
    // Selects the listed row of an airfoil as the user does.
    void select(MainWindow& w, int64_t id) {
        const auto row = w.results_model->row_of(id);
        ASSERT_TRUE(row);
        w.results->selectRow(*row);
    }
    QAction* action(MainWindow& w, const QString& text) {
        for (QAction* a : w.findChildren<QAction*>()) {
            if (a->text() == text) return a;
        }
        return nullptr;
    }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
};

// Counts, by run, the run summaries read on every catalogue connection
// opened while it lives: a summary is the one query of a run's points with
// their has_cp flags.
class SummaryReads {
public:
    SummaryReads() {
        active_ = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&SummaryReads::attach));
    }
    ~SummaryReads() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&SummaryReads::attach));
        active_ = nullptr;
    }
    SummaryReads(const SummaryReads&) = delete;
    SummaryReads& operator=(const SummaryReads&) = delete;

    std::map<int64_t, int> by_run;

private:
    static int attach(sqlite3* db, const char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &SummaryReads::traced, nullptr);
        return SQLITE_OK;
    }
    static int traced(unsigned, void*, void* statement, void*) {
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        const std::string text = sql != nullptr ? sql : "";
        sqlite3_free(sql);
        static const std::string SUMMARY = "AS has_bl FROM polar_points WHERE run_id = ";
        const size_t at = text.find(SUMMARY);
        if (active_ != nullptr && at != std::string::npos) ++active_->by_run[std::stoll(text.substr(at + SUMMARY.size()))];
        return 0;
    }
    static inline SummaryReads* active_ = nullptr;
};

}  // namespace

TEST_F(CatalogueWindowTest, FrameMenusAndToolbar) {
    database::set_auto_repair(db, false);
    add("NACA 2412", halvane::testing::naca4(2, 4, 12, 30));
    MainWindow w(db);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("2D翼型データベース"));
    EXPECT_EQ(w.size(), QSize(1280, 800));
    QStringList tabs;
    for (int i = 0; i < w.plot_tabs->count(); ++i) tabs << w.plot_tabs->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"翼型形状", "逆翼型設計", "XFOIL", "Epplerコード", "今井コード", "Theodorsenコード",
                                 "守屋コード", "森口コード", "水野BEMコード"}));
    std::vector<std::string> keys;
    for (const auto& [name, page] : w.solver_polars) keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"XFOIL", "Eppler-PROFIL", "Imai-1942", "Theodorsen-Garrick",
                                              "Moriya-1941", "Moriguchi-1938", "Mizuno-BEM"}));
    EXPECT_EQ(w.stats->text(), QStringLiteral("検索結果: 1 件    DB: airfoils.sqlite3"));
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("準備完了"));
    EXPECT_EQ(w.info->text(), QStringLiteral("翼型を選択してください"));
    EXPECT_TRUE(w.run_button->isEnabled());
    EXPECT_FALSE(w.export_csv_button->isEnabled() || w.delete_run_button->isEnabled() ||
                 w.delete_all_runs_button->isEnabled());
    EXPECT_FALSE(w.current_id);
    EXPECT_EQ(w.current_coords->rows(), 0);

    QStringList menus;
    for (QAction* a : w.menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"ファイル(&F)", "表示(&V)", "解析(&A)", "設計(&D)", "設定(&S)", "ヘルプ(&H)"}));
    EXPECT_EQ(action(w, QStringLiteral("終了"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(action(w, QStringLiteral("選択エンジンで単一翼型を解析…"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    EXPECT_EQ(w.qspec_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(w.repair_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

    auto* bar = w.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("データ操作"));
    EXPECT_EQ(w.toolBarArea(bar), Qt::BottomToolBarArea);
    EXPECT_FALSE(bar->isMovable() || bar->isFloatable());
    EXPECT_TRUE(bar->actions().contains(w.point_action));
    EXPECT_TRUE(bar->actions().contains(w.batch_action));
    QAction* export_button = nullptr;
    for (QAction* a : bar->actions()) {
        if (a->text() == QStringLiteral("一括保存")) export_button = a;
    }
    ASSERT_NE(export_button, nullptr);
    EXPECT_EQ(export_button->toolTip(), w.archive_export_action->toolTip());

    // The stored automatic-repair switch shows, and building the menu did
    // not store it again or say anything.
    EXPECT_FALSE(w.auto_repair_action->isChecked());
    EXPECT_FALSE(database::auto_repair_enabled(db));

    w.point_action->trigger();
    EXPECT_TRUE(w.plot->show_points);
    w.point_action->trigger();
    EXPECT_FALSE(w.plot->show_points);

    EXPECT_TRUE(w.qspec_action->isEnabled());
}

TEST_F(CatalogueWindowTest, DerivedPageReplacesTheReloadAndTheBatch) {
    add("a", halvane::testing::naca4(0, 0, 12, 20));
    DerivedPage page(db);
    EXPECT_EQ(page.loads, 1);
    EXPECT_EQ(page.results_model->rowCount(), 1);
    page.filters->query->setText(QStringLiteral("x"));
    EXPECT_EQ(page.loads, 2);
    page.solver_panel->batch->click();
    page.batch_action->trigger();
    EXPECT_EQ(page.batches, 2);
}

// The main action button keeps its blue only while it can be pressed: an
// engine that runs from the inverse-design tab leaves it disabled, and it
// must look so, as every other button does.
TEST_F(CatalogueWindowTest, ADisabledMainButtonLooksDisabled) {
    MainWindow w(db);
    w.show();
    QPushButton* single = w.solver_panel->single;
    ASSERT_EQ(single->objectName(), QStringLiteral("primaryButton"));
    const QColor primary("#2563a8");
    EXPECT_GT(colour_hits(single->grab().toImage(), primary, 10).count, 100);
    w.solver_panel->combo->setCurrentIndex(w.solver_panel->combo->findData(QStringLiteral("sato")));
    ASSERT_FALSE(single->isEnabled());
    EXPECT_EQ(colour_hits(single->grab().toImage(), primary, 10).count, 0);
}

TEST_F(CatalogueWindowTest, TableSelectionAndDescription) {
    Eigen::MatrixX2d cambered = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t b = add("<b>NACA</b> 2412", cambered);
    const int64_t a = add("clark y", halvane::testing::naca4(0, 0, 9, 30));
    {
        database::Connection conn = database::connect(db);
        conn.prepare("UPDATE airfoils SET max_camber = -0.0215, repair_note = 'NORM / DERO / PANE' WHERE id = ?")
            .bind(1, a)
            .run();
    }
    MainWindow w(db);
    ASSERT_EQ(w.results_model->rowCount(), 2);
    // By name without regard to case: "<b>..." sorts before "clark".
    EXPECT_EQ(w.results_model->index(1, 0).data().toString(), QStringLiteral("clark y"));
    EXPECT_EQ(w.results_model->index(1, 4).data().toString(), QStringLiteral("2.15"));
    EXPECT_EQ(w.results_model->index(1, 3).data(Qt::UserRole).toLongLong(), a);
    EXPECT_EQ(w.results_model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("翼厚 [%]"));

    select(w, a);
    EXPECT_EQ(w.current_id, a);
    EXPECT_EQ(w.plot->name, "clark y");
    EXPECT_EQ(w.coords_table->rowCount(), w.current_coords->rows());
    EXPECT_EQ(w.coords_table->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(w.coords_table->item(0, 1)->text(), QStringLiteral("1.0000000"));
    EXPECT_TRUE(w.info->text().contains(QStringLiteral("-2.15%（x/c=")));
    EXPECT_TRUE(w.info->text().endsWith(QStringLiteral("<br><br>座標の自動修正: NORM<br>\u3000DERO<br>\u3000PANE")));
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("clark y を表示"));

    // Names go into the rich text escaped.
    select(w, b);
    EXPECT_TRUE(w.info->text().startsWith(QStringLiteral("<b>&lt;b&gt;NACA&lt;/b&gt; 2412</b><br>")));
    EXPECT_EQ(MainWindow::percent_text(0.1234), "12.34");
    EXPECT_EQ(MainWindow::percent_text(-0.0123), "-1.23");
    EXPECT_EQ(MainWindow::percent_text(std::nullopt), "—");
}

// In English the positions of the largest thickness and camber are set off
// in plain brackets, as the rest of the English interface writes them.
TEST_F(CatalogueWindowTest, EnglishDescriptionSetsOffThePositionsInPlainBrackets) {
    const int64_t id = add("NACA 2412", halvane::testing::naca4(2, 4, 12, 30));
    set_current_language("en");
    MainWindow w(db);
    select(w, id);
    const QString info = w.info->text();
    set_current_language("ja");
    for (const char* line : {"Maximum thickness: 12.00% (x/c=0.", "Maximum camber: 2.00% (x/c=0."}) {
        EXPECT_TRUE(info.contains(QString::fromUtf8(line))) << info.toStdString();
    }
    EXPECT_FALSE(info.contains(QChar(0xFF08)) || info.contains(QChar(0xFF09))) << info.toStdString();
}

TEST_F(CatalogueWindowTest, SelectionStaysOnOneAirfoilThroughAFilterChange) {
    const int64_t first = add("alpha", halvane::testing::naca4(0, 0, 12, 20));
    const int64_t second = add("beta", halvane::testing::naca4(0, 0, 12, 20));
    add("gamma", halvane::testing::naca4(0, 0, 12, 20));
    MainWindow w(db);
    select(w, second);  // row 1
    ASSERT_EQ(w.current_id, second);
    // "beta" moves to row 0: the selection follows it.
    w.filters->query->setText(QStringLiteral("ta"));
    const auto selected = [&w] {
        std::vector<int64_t> ids;
        for (const QModelIndex& i : w.results->selectionModel()->selectedRows()) {
            ids.push_back(i.data(Qt::UserRole).toLongLong());
        }
        return ids;
    };
    EXPECT_EQ(selected(), std::vector<int64_t>{second});
    EXPECT_EQ(w.current_id, second);
    // Filtered out: no row is selected, the side panel keeps "beta".
    w.filters->query->setText(QStringLiteral("alp"));
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(w.current_id, second);
    EXPECT_EQ(w.plot->name, "beta");
    w.filters->clear();
    EXPECT_EQ(selected(), std::vector<int64_t>{second});
    select(w, first);
    EXPECT_EQ(w.current_id, first);
}

// A bound takes in every airfoil that the table lists at its value: the
// table shows hundredths of a percent, and stored figures carry more digits.
TEST_F(CatalogueWindowTest, SearchBoundsTakeInTheAirfoilsListedAtThem) {
    struct Stored {
        const char* name;
        double thickness, camber;
        bool listed_at_bounds;  // 12.00 % thick and 2.00 % cambered as the table shows them
    };
    const Stored stored[] = {{"above", 0.1200313, -0.0200313, true},
                             {"below", 0.1199957, 0.0199957, true},
                             {"thicker", 0.1201, 0.02, false},
                             {"thinner", 0.1199, 0.02, false},
                             {"more cambered", 0.12, 0.0201, false},
                             {"less cambered", 0.12, -0.0199, false}};
    std::vector<int64_t> ids;
    {
        for (const Stored& s : stored) ids.push_back(add(s.name, halvane::testing::naca4(2, 4, 12, 20)));
        sqlite::Connection conn = database::connect(db);
        for (size_t i = 0; i < ids.size(); ++i) {
            conn.prepare("UPDATE airfoils SET max_thickness = ?, max_camber = ? WHERE id = ?")
                .bind_all(stored[i].thickness, stored[i].camber, ids[i])
                .run();
        }
    }
    MainWindow w(db);
    ASSERT_EQ(w.results_model->rowCount(), 6);
    w.filters->tmin->setValue(12.0);
    w.filters->tmax->setValue(12.0);
    w.filters->cmin->setValue(2.0);
    w.filters->cmax->setValue(2.0);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(w.results_model->row_of(ids[i]).has_value(), stored[i].listed_at_bounds) << stored[i].name;
    }
    for (int row = 0; row < w.results_model->rowCount(); ++row) {
        EXPECT_EQ(w.results_model->index(row, 3).data().toString(), QStringLiteral("12.00"));
        EXPECT_EQ(w.results_model->index(row, 4).data().toString(), QStringLiteral("2.00"));
    }
}

TEST_F(CatalogueWindowTest, RunListAndResultPages) {
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t id = add("NACA 2412", outline);
    using halvane::testing::StoredRun;
    StoredRun xfoil_run;
    StoredRun theory;
    theory.solver = "Theodorsen-Garrick";
    theory.version = "NACA TR-452";
    StoredRun mizuno;
    mizuno.solver = "Mizuno-BEM";
    mizuno.version = "SNG_B";
    std::vector<int64_t> ids;
    for (const StoredRun* r : {&xfoil_run, &theory, &mizuno, &xfoil_run, &theory}) {
        ids.push_back(halvane::testing::store_run(db, id, outline, *r));
    }
    mizuno.extra = Json{{"circulation", 0.246563}, {"gamma", Json::array({1.0, 2.0, 3.0})}};
    mizuno.alphas = {4.0};
    ids.push_back(halvane::testing::store_run(db, id, outline, mizuno));

    MainWindow w(db);
    select(w, id);
    ASSERT_EQ(w.runs_table->rowCount(), 6);
    EXPECT_EQ(w.runs_table->item(0, 0)->text(), QString::number(ids[5]));  // newest first
    EXPECT_EQ(w.runs_table->item(0, 1)->text(), QStringLiteral("Mizuno-BEM SNG_B"));
    EXPECT_EQ(w.runs_table->item(2, 2)->text(), QStringLiteral("Re=2e+05, M=0"));
    EXPECT_EQ(w.runs_table->item(1, 2)->text(), QStringLiteral("非粘性・Re非適用"));
    EXPECT_EQ(w.runs_table->item(2, 3)->text(), QStringLiteral("4/4"));
    EXPECT_TRUE(w.delete_all_runs_button->isEnabled());
    EXPECT_TRUE(w.delete_run_button->isEnabled());

    // Each page shows the newest run of its engine; the newest run is selected.
    SolverPolarPage* xfoil_page = w.solver_page("XFOIL");
    EXPECT_EQ(xfoil_page->plot->title, "NACA 2412  XFOIL 6.99  Re=2e+05  M=0.000");
    EXPECT_EQ(w.solver_page("Theodorsen-Garrick")->plot->title, "NACA 2412  Theodorsen-Garrick NACA TR-452  非粘性・Re非適用");
    EXPECT_EQ(w.solver_page("Eppler-PROFIL")->plot->title, "解析結果がありません");
    EXPECT_EQ(w.plot_tabs->currentWidget(), w.solver_page("Mizuno-BEM"));
    EXPECT_TRUE(w.run_log->toPlainText().endsWith(
        QStringLiteral("保存された循環・渦強度データ:\nα=+4.00°  CL=+0.600000  Γ=+0.24656300  γ節点=3")));

    // An older run of an engine replaces the page's run and comes to the front.
    w.runs_table->selectRow(5);
    EXPECT_EQ(w.plot_tabs->currentWidget(), xfoil_page);
    auto [older, points] = database::get_analysis_run_summary(db, ids[0]);
    EXPECT_EQ(xfoil_page->plot->points.size(), points.size());
    EXPECT_EQ(w.run_log->toPlainText().toStdString(), older->log);
}

// Showing an airfoil reads each run it shows once: the newest run is read
// for its engine's page, and the run list's selection of its row shows that
// summary; a newest run of an engine without a page is read by the selection.
TEST_F(CatalogueWindowTest, ShowingAnAirfoilReadsEachRunOnce) {
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t first = add("NACA 2412", outline);
    const int64_t second = add("NACA 4412", halvane::testing::naca4(4, 4, 12, 30));
    using halvane::testing::StoredRun;
    StoredRun xfoil_run;
    StoredRun theory;
    theory.solver = "Theodorsen-Garrick";
    theory.version = "NACA TR-452";
    StoredRun retired;
    retired.solver = "Retired-Engine";
    const auto store = [&](int64_t airfoil, const StoredRun& run) {
        return halvane::testing::store_run(db, airfoil, outline, run);
    };
    store(first, xfoil_run);
    const int64_t theory_run = store(first, theory);
    const int64_t newest_xfoil = store(first, xfoil_run);
    const int64_t second_xfoil = store(second, xfoil_run);
    const int64_t retired_run = store(second, retired);

    MainWindow w(db);
    struct Case {
        const char* what;
        int64_t airfoil;
        int64_t newest;
        std::map<int64_t, int> reads;
    };
    const std::vector<Case> cases = {
        {"newest run on a page", first, newest_xfoil, {{newest_xfoil, 1}, {theory_run, 1}}},
        {"newest run without a page", second, retired_run, {{second_xfoil, 1}, {retired_run, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SummaryReads reads;
        select(w, c.airfoil);
        EXPECT_EQ(reads.by_run, c.reads);
        ASSERT_GT(w.runs_table->rowCount(), 0);
        EXPECT_EQ(w.runs_table->item(0, 0)->text(), QString::number(c.newest));
        EXPECT_EQ(w.run_log->toPlainText().toStdString(), database::get_analysis_run_summary(db, c.newest).first->log);
        EXPECT_EQ(w.solver_page("XFOIL")->plot->points.size(), xfoil_run.alphas.size());
    }
    // A later selection of the row reads its run anew.
    select(w, first);
    SummaryReads again;
    w.runs_table->clearSelection();
    w.runs_table->selectRow(0);
    EXPECT_EQ(again.by_run, (std::map<int64_t, int>{{newest_xfoil, 1}}));
    EXPECT_EQ(w.plot_tabs->currentWidget(), w.solver_page("XFOIL"));
}

// In English the stored circulation lines the window adds under a vortex
// run's log read in English with their heading.
TEST_F(CatalogueWindowTest, EnglishCirculationLinesUnderTheRunLog) {
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t id = add("NACA 2412", outline);
    halvane::testing::StoredRun mizuno;
    mizuno.solver = "Mizuno-BEM";
    mizuno.version = "SNG_B";
    mizuno.extra = Json{{"circulation", 0.246563}, {"gamma", Json::array({1.0, 2.0, 3.0})}};
    mizuno.alphas = {4.0};
    halvane::testing::store_run(db, id, outline, mizuno);
    set_current_language("en");
    MainWindow w(db);
    select(w, id);
    const QString log = w.run_log->toPlainText();
    set_current_language("ja");
    const QString block = log.mid(log.lastIndexOf(QStringLiteral("\n\n")) + 2);
    EXPECT_EQ(block, QStringLiteral("Stored circulation and vortex strength data:\nα=+4.00°  CL=+0.600000  Γ=+0.24656300  γ nodes=3"));
    EXPECT_FALSE(contains_japanese(block.toStdString())) << block.toStdString();
}

// The folder import asks for its folder through the window's prompts, like
// every other question of the window, and says what it did through them:
// answered with a folder of real coordinate files it takes them all in;
// with a folder without DAT files it says so; cancelled it does nothing. No
// other window comes up meanwhile but the import's progress.
TEST_F(CatalogueWindowTest, FolderImportAsksThroughThePrompts) {
    HALVANE_NEED_AIRFOIL_DATA();
    const auto real = dir / "real";
    std::filesystem::create_directories(real / "more");
    const char* files[] = {"2032c.dat", "AV-1.7-8.dat", "BE5030FVNC2t.dat", "DP1,68-8,37_DS.dat", "DP1,72-8,16_DS.dat"};
    for (size_t k = 0; k < std::size(files); ++k) {
        std::filesystem::copy_file(halvane::testing::airfoil_data_dir() / files[k],
                                   (k < 3 ? real : real / "more") / files[k]);
    }
    std::filesystem::create_directories(dir / "empty");
    halvane::testing::write_file(dir / "empty" / "notes.txt", "no coordinates here\n");
    database::set_auto_repair(db, false);

    struct Case {
        std::optional<std::filesystem::path> folder;  // none: the question is cancelled
        int rows;
        const char* told;  // the box shown after the question; none when empty
    };
    const Case cases[] = {
        {std::nullopt, 0, ""},
        {dir / "empty", 0, "取込|DATファイルが見つかりません。"},
        {real, 5, "取込完了|5件を取り込みました。\n座標の自動修正は切ってあるので、ファイルのまま登録しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder ? c.folder->string() : "cancelled");
        halvane::testing::ScriptedPrompts prompts;
        MainWindow w(db);
        w.prompts = &prompts;
        prompts.paths = {c.folder ? QString::fromStdString(c.folder->string()) : QString()};
        QStringList other_windows;
        halvane::testing::answering(
            [&](QWidget* modal) {
                if (qobject_cast<QProgressDialog*>(modal)) return;
                other_windows << QString::fromLatin1(modal->metaObject()->className()) + "|" + modal->windowTitle();
                modal->close();
            },
            [&] { Access::import_folder(w); });
        EXPECT_TRUE(other_windows.isEmpty()) << other_windows.join("\n").toStdString();
        ASSERT_GE(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0], QStringLiteral("Selig形式DATフォルダを選択|") +
                                        QString::fromStdString(MainWindow::default_data_dir().string()));
        const QStringList told = prompts.shown.mid(1);
        EXPECT_EQ(told, *c.told ? QStringList{QString::fromUtf8(c.told)} : QStringList{});
        EXPECT_EQ(w.results_model->rowCount(), c.rows);
    }
    std::set<std::string> stored, copied(std::begin(files), std::end(files));
    for (const auto& airfoil : database::all_airfoils(db)) stored.insert(airfoil.filename);
    EXPECT_EQ(stored, copied);
}

TEST_F(CatalogueWindowTest, ImportAndExportDatAndCsv) {
    // Two files in a subfolder, one of them unreadable.
    const auto folder = dir / "dat" / "sub";
    std::filesystem::create_directories(folder);
    const std::string text =
        "Flat test foil\n  1.000000  0.001260\n  0.500000  0.060000\n  0.250000  0.055000\n  0.000000  0.000000\n"
        "  0.250000 -0.045000\n  0.500000 -0.040000\n  1.000000 -0.001260\n";
    halvane::testing::write_file(folder / "flat.dat", text);
    halvane::testing::write_file(folder / "BROKEN.DAT", "nothing here\n");
    database::set_auto_repair(db, false);

    ModalDriver modal;
    MainWindow w(db);
    modal.file = QString::fromStdString((dir / "dat").string());
    Access::import_folder(w);
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_TRUE(modal.boxes[0].startsWith(QStringLiteral("取込完了|1件を取り込みました。\n"
                                                         "座標の自動修正は切ってあるので、ファイルのまま登録しました。\nエラー: 1件\n")));
    ASSERT_EQ(w.results_model->rowCount(), 1);

    w.results->selectRow(0);
    const auto dat = dir / "out.dat";
    modal.file = QString::fromStdString(dat.string());
    Access::export_dat(w);
    EXPECT_EQ(modal.proposed.back(), QStringLiteral("flat.dat"));
    EXPECT_EQ(read_file(dat), text);  // the file as it was imported, byte for byte
    EXPECT_TRUE(w.statusBar()->currentMessage().startsWith(QStringLiteral("保存しました: ")));

    // The CSV of a four-point airfoil.
    Eigen::MatrixX2d four(4, 2);
    four << 1.0, 0.0, 0.5, 0.0001, 0.0, 0.0, 0.5, -1e-05;
    const int64_t tiny = add("tiny", four);
    Access::load_results(w);
    select(w, tiny);
    const auto csv = dir / "tiny.csv";
    w.export_csv_to(csv);
    EXPECT_EQ(read_file(csv),
              "\xEF\xBB\xBFsequence,x/c,y/c\r\n1,1.0,0.0\r\n2,0.5,0.0001\r\n3,0.0,0.0\r\n4,0.5,-1e-05\r\n");
}

TEST_F(CatalogueWindowTest, RepairCommandsAndArchiveTexts) {
    ModalDriver modal;
    MainWindow w(db);
    Access::repair_all(w);
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_EQ(modal.boxes[0], QStringLiteral("一括修正|翼型が登録されていません。"));

    Eigen::MatrixX2d tilted = halvane::testing::naca4(0, 0, 12, 30);
    tilted.col(0) *= 2.0;  // chord 2: NORM changes it
    add("wide", tilted);
    add("plain", halvane::testing::naca4(0, 0, 12, 30));
    Access::load_results(w);
    modal.answer = QMessageBox::No;
    Access::repair_all(w);
    EXPECT_EQ(modal.boxes.size(), 2u);  // the question, nothing more
    modal.answer = QMessageBox::Yes;
    Access::repair_all(w);
    ASSERT_EQ(modal.boxes.size(), 4u);
    EXPECT_TRUE(modal.boxes[2].contains(QStringLiteral("登録済みの 2 件すべてに")));
    EXPECT_TRUE(modal.boxes[3].startsWith(QStringLiteral("一括修正|2 件を処理しました。\n\u3000直した翼型: ")));

    w.auto_repair_action->setChecked(!w.auto_repair_action->isChecked());
    EXPECT_EQ(database::auto_repair_enabled(db), w.auto_repair_action->isChecked());
    EXPECT_TRUE(w.statusBar()->currentMessage().startsWith(QStringLiteral("読み込み時の座標の自動修正を")));

    std::vector<std::pair<std::string, std::string>> skipped;
    for (int i = 0; i < 8; ++i) skipped.emplace_back("s" + std::to_string(i), "この版には無い種類");
    const std::string block = MainWindow::skipped_entries_block(skipped);
    EXPECT_EQ(block.rfind("\n\nこの版に実装されていないものは取り込みません:\n・s0（この版には無い種類）", 0), 0u);
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 2 + 1 + 5);
    EXPECT_EQ(MainWindow::skipped_sections_block({}), "");
    EXPECT_FALSE(MainWindow::archive_has_data({{"runs", 0}, {"airfoils", 5}}));
    EXPECT_TRUE(MainWindow::archive_has_data({{"runs", 0}, {"autocalc", 1}}));
}

// An export to a place that cannot be written is refused with a message; the
// failure does not leave the command (a slot would take the window down).
TEST_F(CatalogueWindowTest, ExportToAnUnwritablePlaceIsRefusedWithAMessage) {
    const int64_t id = add("plain", halvane::testing::naca4(0, 0, 12, 20));
    ModalDriver modal;
    MainWindow w(db);
    select(w, id);
    modal.file = QString::fromStdString((dir / "no such folder" / "out.dat").string());
    EXPECT_NO_THROW(Access::export_dat(w));
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_TRUE(modal.boxes[0].startsWith(QStringLiteral("DAT出力|保存できませんでした: "))) << modal.boxes[0].toStdString();
    modal.file = QString::fromStdString((dir / "no such folder" / "out.csv").string());
    EXPECT_NO_THROW(Access::export_csv(w));
    ASSERT_EQ(modal.boxes.size(), 2u);
    EXPECT_TRUE(modal.boxes[1].startsWith(QStringLiteral("CSV出力|保存できませんでした: "))) << modal.boxes[1].toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

// The DAT and CSV exports choose their file in the application's save
// dialog: a name typed without a suffix takes the file type's one, and the
// file it then stands for is asked about before it is replaced; No leaves it
// as it was, Yes writes the export over it.
TEST_F(CatalogueWindowTest, ExportsAskBeforeReplacingTheFileTheNameStandsFor) {
    const int64_t id = add("plain", halvane::testing::naca4(0, 0, 12, 20));
    MainWindow w(db);
    select(w, id);
    const QString folder = QString::fromStdString(dir.path().string());
    struct Case {
        const char* existing;
        void (*save)(MainWindow&);
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {
        {"out.dat", &Access::export_dat, QMessageBox::No},
        {"out.dat", &Access::export_dat, QMessageBox::Yes},
        {"out.csv", &Access::export_csv, QMessageBox::No},
        {"out.csv", &Access::export_csv, QMessageBox::Yes},
    };
    // What each export writes to a fresh file.
    w.export_dat_to(dir / "reference.dat");
    w.export_csv_to(dir / "reference.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + (c.answer == QMessageBox::Yes ? " Yes" : " No"));
        const std::filesystem::path existing = dir / c.existing;
        halvane::testing::write_file(existing, "kept");
        const halvane::testing::ReplaceQuestion question =
            halvane::testing::answer_replace_question(folder, "out", c.answer, [&] { c.save(w); });
        EXPECT_TRUE(question.text.contains(QString::fromUtf8(c.existing))) << question.text.toStdString();
        const std::string now = read_file(existing);
        const auto reference = dir / ("reference" + existing.extension().string());
        EXPECT_EQ(now, c.answer == QMessageBox::No ? std::string("kept") : read_file(reference)) << now.substr(0, 60);
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

TEST_F(CatalogueWindowTest, EnglishExportRefusalsKeepTheChosenPathAsTyped) {
    const int64_t id = add("plain", halvane::testing::naca4(0, 0, 12, 20));
    ModalDriver modal;
    MainWindow w(db);
    select(w, id);
    const QString missing = QString::fromStdString((dir / "翼データなし").string());
    const QString dat = missing + QStringLiteral("/機体.dat"), csv = missing + QStringLiteral("/機体.csv");
    set_current_language("en");
    modal.file = dat;
    Access::export_dat(w);
    modal.file = csv;
    Access::export_csv(w);
    set_current_language("ja");
    ASSERT_EQ(modal.boxes.size(), 2u);
    // Each refusal names the missing folder.
    for (const QString& box : modal.boxes) {
        const QString text = box.section('|', 1);
        EXPECT_TRUE(text.contains(missing)) << text.toStdString();
        EXPECT_FALSE(contains_japanese(QString(text).remove(missing).toStdString())) << text.toStdString();
    }
}

// The repair commands ask and tell through the window's prompts, as its
// other commands do, and hand them to the repair dialog they open: answered
// No nothing changes, answered Yes the coordinates are rewritten; no other
// window comes up but the repair's progress.
TEST_F(CatalogueWindowTest, RepairCommandsAskThroughThePrompts) {
    database::set_auto_repair(db, false);
    halvane::testing::ScriptedPrompts prompts;
    MainWindow w(db);
    w.prompts = &prompts;
    QStringList other_windows;
    const auto run = [&](const std::function<void()>& command) {
        halvane::testing::answering(
            [&](QWidget* modal) {
                if (qobject_cast<QProgressDialog*>(modal)) return;
                other_windows << QString::fromLatin1(modal->metaObject()->className()) + "|" + modal->windowTitle();
                modal->close();
            },
            [&] {
                command();
                return 0;
            });
    };
    run([&] { Access::repair_all(w); });
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("一括修正|翼型が登録されていません。")});
    run([&] { Access::repair_selected(w); });
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("座標の自動修正|翼型を選択してください。"));

    Eigen::MatrixX2d wide = halvane::testing::naca4(0, 0, 12, 30);
    wide.col(0) *= 2.0;  // chord 2: the repair scales it to 1
    const int64_t id = add("wide", wide);
    Access::load_results(w);
    const auto chord = [&] { return database::get_airfoil(db, id).second.col(0).maxCoeff(); };
    prompts.shown.clear();
    run([&] { Access::repair_all(w); });  // no answer: No
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("一括修正|登録済みの 1 件すべてに"))) << prompts.shown[0].toStdString();
    EXPECT_NEAR(chord(), 2.0, 1e-9);
    prompts.answers = {QMessageBox::Yes};
    run([&] { Access::repair_all(w); });
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_TRUE(prompts.shown[2].startsWith(QStringLiteral("一括修正|1 件を処理しました。\n\u3000直した翼型: 1 件")))
        << prompts.shown[2].toStdString();
    EXPECT_NEAR(chord(), 1.0, 1e-3);

    // One airfoil: its dialog runs through the prompts and asks through them.
    const int64_t other = add("other", wide);
    Access::load_results(w);
    select(w, other);
    prompts.shown.clear();
    prompts.dialogs.push_back([&](QDialog& dialog) {
        auto& repair = dynamic_cast<AirfoilRepairDialog&>(dialog);
        EXPECT_EQ(repair.prompts, &prompts);
        prompts.answers = {QMessageBox::Yes};
        repair.apply_button->click();
        return repair.result();
    });
    run([&] { Access::repair_selected(w); });
    EXPECT_EQ(prompts.dialog_titles.size(), 1);
    ASSERT_EQ(prompts.shown.size(), 2) << prompts.shown.join("\n#").toStdString();
    EXPECT_EQ(prompts.shown[0].section('|', 1).left(prompts.shown[0].section('|', 1).indexOf(QStringLiteral(" の座標を"))),
              halvane::LanguageManager::user_part(QStringLiteral("other")));
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("座標を直しました|"))) << prompts.shown[1].toStdString();
    EXPECT_NEAR(database::get_airfoil(db, other).second.col(0).maxCoeff(), 1.0, 1e-3);
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("座標を直しました"));
    EXPECT_TRUE(other_windows.isEmpty()) << other_windows.join("\n").toStdString();
}

TEST_F(CatalogueWindowTest, EnglishImportSummaryKeepsTheFileNamesAsTyped) {
    const auto folder = dir / "翼データ";
    std::filesystem::create_directories(folder);
    halvane::testing::write_file(folder / "機体.dat", "nothing here\n");
    std::filesystem::create_directories(folder / "穴.dat");  // a folder, named in its error by its path
    const QString hole = QString::fromStdString((folder / "穴.dat").string());
    ModalDriver modal;
    MainWindow w(db);
    modal.file = QString::fromStdString(folder.string());
    set_current_language("en");
    Access::import_folder(w);
    set_current_language("ja");
    ASSERT_EQ(modal.boxes.size(), 1u);
    const QString text = modal.boxes[0].section('|', 1);
    for (const QString& typed : {QStringLiteral("\n機体.dat: "), QStringLiteral("\n穴.dat: "), hole}) {
        EXPECT_TRUE(text.contains(typed)) << text.toStdString();
    }
    const QString rest = QString(text).remove(hole).remove(QStringLiteral("機体.dat")).remove(QStringLiteral("穴.dat"));
    EXPECT_FALSE(contains_japanese(rest.toStdString())) << text.toStdString();
}

TEST_F(CatalogueWindowTest, EnglishRepairSummaryKeepsTheFailedAirfoilsName) {
    add("試作機", halvane::testing::naca4(0, 0, 12, 30));
    sqlite::Connection(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON airfoils BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ModalDriver modal;
    MainWindow w(db);
    set_current_language("en");
    Access::repair_all(w);
    set_current_language("ja");
    ASSERT_EQ(modal.boxes.size(), 2u);  // the question, the summary
    const QString text = modal.boxes[1].section('|', 1);
    EXPECT_TRUE(text.contains(QStringLiteral("\n試作機: "))) << text.toStdString();
    EXPECT_FALSE(contains_japanese(QString(text).remove(QStringLiteral("試作機")).toStdString())) << text.toStdString();
    // The one stored airfoil is counted in the singular, in the question and the summary.
    const QRegularExpression one_in_plural(QStringLiteral("(^|[^0-9.,])1 [a-z ]*airfoils"));
    for (const QString& box : modal.boxes) EXPECT_FALSE(box.contains(one_in_plural)) << box.toStdString();
}

// The airfoil on display after a repair of all shows, and hands to the next
// analysis, the coordinates now stored.
TEST_F(CatalogueWindowTest, RepairedAirfoilOnDisplayShowsTheStoredCoordinates) {
    ModalDriver modal;
    modal.answer = QMessageBox::Yes;
    Eigen::MatrixX2d wide = halvane::testing::naca4(0, 0, 12, 30);
    wide.col(0) *= 2.0;  // chord 2: the repair scales it to 1
    const int64_t id = add("wide", wide);
    add("plain", halvane::testing::naca4(0, 0, 12, 30));
    MainWindow w(db);
    select(w, id);
    ASSERT_NEAR(w.current_coords->col(0).maxCoeff(), 2.0, 1e-9);
    Access::repair_all(w);
    const Eigen::MatrixX2d stored = database::get_airfoil(db, id).second;
    ASSERT_NEAR(stored.col(0).maxCoeff(), 1.0, 1e-3);
    ASSERT_EQ(w.current_id, id);
    ASSERT_EQ(w.current_coords->rows(), stored.rows());
    EXPECT_TRUE(w.current_coords->isApprox(stored, 1e-12));
    EXPECT_EQ(w.coords_table->rowCount(), stored.rows());
    EXPECT_EQ(w.plot->coords.get(), w.current_coords.get());
}

// The automatic-repair switch of a catalogue held by another connection: the
// store's refusal is shown and the switch goes back to the stored state.
TEST_F(CatalogueWindowTest, AutoRepairSwitchOfALockedCatalogueStaysAsStored) {
    database::set_auto_repair(db, false);
    ModalDriver modal;
    MainWindow w(db);
    ASSERT_FALSE(w.auto_repair_action->isChecked());
    sqlite::Connection other(db);
    other.exec("BEGIN IMMEDIATE");
    EXPECT_NO_THROW(w.auto_repair_action->setChecked(true));
    other.exec("ROLLBACK");
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_TRUE(modal.boxes[0].startsWith(QStringLiteral("設定|設定を保存できませんでした: "))) << modal.boxes[0].toStdString();
    EXPECT_FALSE(database::auto_repair_enabled(db));
    EXPECT_FALSE(w.auto_repair_action->isChecked());
}

TEST_F(CatalogueWindowTest, ACatalogueThatCannotBeOpenedIsToldAfterTheSplash) {
    // The stand-alone start keeps events flowing under its splash before it
    // shows the window: a catalogue that cannot be opened is told once the
    // splash has gone, never in a box before the window, under the splash.
    const std::filesystem::path unopenable = dir / "a-folder.sqlite3";
    std::filesystem::create_directory(unopenable);
    QSplashScreen splash(QPixmap(60, 30));
    splash.show();
    halvane::testing::ScriptedPrompts prompts;
    MainWindow w(unopenable);
    w.prompts = &prompts;
    const auto told = [&prompts] { return !prompts.shown.isEmpty(); };
    EXPECT_FALSE(halvane::testing::pump_until(told, std::chrono::milliseconds(500)));
    splash.close();
    ASSERT_TRUE(halvane::testing::pump_until(told));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("翼型データベースを開けません|"))) << prompts.shown[0].toStdString();
}

// The file is replaced while the window is open (a newer program's
// catalogue, or a copy that lacks a table): the next listing refuses it as
// the start does, lists nothing of it and leaves the window only its help
// and the way out; the file stays as it is.
TEST_F(CatalogueWindowTest, ACatalogueReplacedWhileOpenIsRefusedAtTheNextListing) {
    add("NACA 0012", halvane::testing::naca4(0, 0, 12, 30));
    for (const auto& [what, change, told] :
         {std::tuple{"newer program", "PRAGMA user_version = 99", "はこのプログラムより新しい版で作られています"},
          std::tuple{"table dropped", "DROP TABLE coordinates", "（表 coordinates がありません）"}}) {
        SCOPED_TRACE(what);
        const std::filesystem::path file = dir / (std::string(what) + ".sqlite3");
        std::filesystem::copy_file(db, file);
        halvane::testing::ScriptedPrompts prompts;
        MainWindow w(file);
        w.prompts = &prompts;
        ASSERT_EQ(w.results_model->rowCount(), 1);
        const std::filesystem::path replacement = dir / "replacement.sqlite3";
        std::filesystem::copy_file(file, replacement);
        sqlite::Connection(replacement).exec(change);
        std::filesystem::rename(replacement, file);
        const std::string bytes = read_file(file);
        Access::load_results(w);
        EXPECT_EQ(w.results_model->rowCount(), 0);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("翼型データベースを開けません|"))) << prompts.shown[0].toStdString();
        EXPECT_TRUE(prompts.shown[0].contains(QString::fromStdString(file.string() + " "))) << prompts.shown[0].toStdString();
        EXPECT_TRUE(prompts.shown[0].contains(QString::fromUtf8(told))) << prompts.shown[0].toStdString();
        EXPECT_FALSE(w.centralWidget()->isEnabled());
        EXPECT_EQ(read_file(file), bytes);
    }
}

// Another program holds the catalogue past the busy time-out when the window
// first opens it: the window is not refused for its life, as it was. It
// lists nothing and, once it is on screen, says that the file is in use and
// can be tried again; the lock gone, the next listing lists the catalogue.
TEST_F(CatalogueWindowTest, ACatalogueHeldAtTheOpeningIsToldAndListedNextTime) {
    add("NACA 0012", halvane::testing::naca4(0, 0, 12, 30));
    // A copy this process never opened: the window's opening is the first.
    const std::filesystem::path file = dir / "held.sqlite3";
    std::filesystem::copy_file(db, file);
    halvane::testing::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    {
        sqlite::Connection other(file);
        other.exec("BEGIN EXCLUSIVE");
        w = std::make_unique<MainWindow>(file);
        w->prompts = &prompts;
        EXPECT_EQ(w->results_model->rowCount(), 0);
        ASSERT_TRUE(halvane::testing::eventually([&prompts] { return !prompts.shown.isEmpty(); }));
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("翼型データベースを読めませんでした|"))) << prompts.shown[0].toStdString();
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("もう一度試してください"))) << prompts.shown[0].toStdString();
    EXPECT_TRUE(w->store_problem.isEmpty());
    EXPECT_TRUE(w->centralWidget()->isEnabled());
    w->filters->query->setText(QStringLiteral("NACA"));
    EXPECT_EQ(w->results_model->rowCount(), 1);
    halvane::testing::settle();
    EXPECT_EQ(prompts.shown.size(), 1);
}

TEST_F(CatalogueWindowTest, InverseDesignTab) {
    MainWindow w(db);
    QComboBox* methods = w.inverse_design->method_combo();
    Access::open_design(w, std::nullopt);
    EXPECT_EQ(w.plot_tabs->currentWidget(), w.inverse_design);
    EXPECT_EQ(methods->currentData().toString(), QString::fromUtf8(METHOD_EPPLER));
    for (const auto& [key, method] : {std::pair{"sato_eng", METHOD_SATO_ENG}, std::pair{"lighthill", METHOD_LIGHTHILL},
                                      std::pair{"sato", METHOD_SATO_JP}}) {
        w.plot_tabs->setCurrentIndex(0);
        Access::open_design(w, key);
        EXPECT_EQ(w.plot_tabs->currentWidget(), w.inverse_design) << key;
        EXPECT_EQ(methods->currentData().toString(), QString::fromUtf8(method)) << key;
    }
    w.plot_tabs->setCurrentIndex(0);
    Access::open_design(w, "xfoil");
    EXPECT_EQ(w.plot_tabs->currentWidget(), w.inverse_design);
    EXPECT_EQ(methods->currentData().toString(), QString::fromUtf8(METHOD_SATO_JP));

    // A stored design is listed and selected.
    const int64_t id = add("designed", halvane::testing::naca4(0, 0, 10, 20));
    emit w.inverse_design->databaseChanged(id);
    EXPECT_EQ(w.current_id, id);
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("逆設計翼型をデータベースへ登録しました"));
    // One that the search filter leaves out is not selected; the message
    // still shows.
    w.filters->query->setText(QStringLiteral("designed"));
    w.statusBar()->clearMessage();
    const int64_t hidden = add("other", halvane::testing::naca4(0, 0, 8, 20));
    emit w.inverse_design->databaseChanged(hidden);
    EXPECT_EQ(w.current_id, id);
    EXPECT_FALSE(w.results_model->row_of(hidden).has_value());
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("逆設計翼型をデータベースへ登録しました"));
}

}  // namespace halvane::airfoil_database_main
