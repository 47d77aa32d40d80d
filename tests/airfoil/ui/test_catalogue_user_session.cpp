// The catalogue window as its user meets it in a first session: a folder
// imported again over the airfoil on display, the side panel and result
// pages of an airfoil with a Japanese name after a switch to English, figures
// another program stored too large to show, and the warnings and clean-up
// dialog of a catalogue kept in a folder with a Japanese name.
#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <fstream>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_dialogs.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/cp_plot.h"
#include "airfoil/ui/solver_polar_page.h"
#include "catalogue_window_support.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_export.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::airfoil_database_main {

namespace {

// The texts a plot paints, read from its exported picture and run together
// (the picture splits a line where the script changes).
QString painted(QWidget& plot) {
    QString joined;
    QXmlStreamReader reader(plot_svg(plot));
    bool in_text = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("text")) {
            in_text = true;
        } else if (reader.isEndElement() && reader.name() == QLatin1String("text")) {
            in_text = false;
        } else if (in_text && reader.isCharacters()) {
            joined += reader.text().toString();
        }
    }
    EXPECT_FALSE(reader.hasError());
    return joined;
}

QString without(QString text, const QString& part) { return text.remove(part); }

bool has_japanese(const QString& text) { return contains_japanese(text.toStdString()); }

void trigger(MainWindow& w, const QString& text) {
    for (QAction* action : w.findChildren<QAction*>()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no action " << text.toStdString();
}

class CatalogueUserSession : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        database::set_auto_repair(db, false);
    }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    halvane::testing::ScriptedPrompts prompts;
};

// The user imports a folder again after editing one of its files: the stored
// airfoil of that file gets the new points and loses the runs made on the old
// ones. The side panel showing it must follow; its old points would
// otherwise go to the next analysis, stored under the new ones.
TEST_F(CatalogueUserSession, AFolderImportedAgainOverTheShownAirfoilShowsItsNewPoints) {
    const std::filesystem::path folder = dir / "foils";
    std::filesystem::create_directories(folder);
    const auto write_file = [&](int thickness) {
        const Eigen::MatrixX2d c = halvane::testing::naca4(0, 0, thickness, 30);
        std::ofstream out(folder / "mine.dat");
        out << "MY FOIL\n";
        for (Eigen::Index i = 0; i < c.rows(); ++i) out << c(i, 0) << ' ' << c(i, 1) << '\n';
    };
    write_file(12);
    database::import_directory(db, folder);
    const int64_t id = database::all_airfoils(db).front().id;
    halvane::testing::store_run(db, id, halvane::testing::naca4(0, 0, 12, 30), {});

    MainWindow w(db);
    w.prompts = &prompts;
    w.results->selectRow(0);
    ASSERT_EQ(w.current_id, id);
    ASSERT_EQ(w.runs_table->rowCount(), 1);
    ASSERT_TRUE(w.info->text().contains(QStringLiteral("最大翼厚: 12.00%")));

    write_file(18);
    prompts.paths.push_back(QString::fromStdString(folder.string()));
    prompts.answers.push_back(QMessageBox::Yes);  // replace the stored airfoil of that file
    trigger(w, QStringLiteral("UIUC DATフォルダを取り込む…"));
    ASSERT_TRUE(prompts.shown.last().startsWith(QStringLiteral("取込完了|1件を取り込みました。")))
        << prompts.shown.last().toStdString();
    ASSERT_TRUE(database::list_analysis_runs(db, id).empty());  // the store dropped the old runs

    EXPECT_EQ(w.current_id, id);
    EXPECT_TRUE(w.info->text().contains(QStringLiteral("最大翼厚: 18.00%"))) << w.info->text().toStdString();
    const Eigen::MatrixX2d stored = database::get_airfoil(db, id).second;
    ASSERT_EQ(w.current_coords->rows(), stored.rows());
    EXPECT_NEAR((*w.current_coords - stored).cwiseAbs().maxCoeff(), 0.0, 1e-12);
    EXPECT_EQ(w.runs_table->rowCount(), 0);
    EXPECT_EQ(w.solver_page("XFOIL")->plot->title, "解析結果がありません");
}

// After a switch to English the side panel and the result pages are in
// English, and the airfoil's name is shown as the user typed it (not a
// translation of its words), also when switched back.
TEST_F(CatalogueUserSession, InEnglishTheAirfoilsNameStaysAsTypedAndTheWordsAroundItAreEnglish) {
    const QString name = QStringLiteral("自作翼A");
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t id = database::save_airfoil(db, name.toStdString(), "jisaku.dat", outline, "test");
    halvane::testing::store_run(db, id, outline, {});
    halvane::testing::StoredRun theory;
    theory.solver = "Theodorsen-Garrick";
    theory.version = "NACA TR-452";
    halvane::testing::store_run(db, id, outline, theory);

    halvane::testing::InstalledLanguage language;
    MainWindow w(db);
    w.prompts = &prompts;
    w.show();
    w.results->selectRow(0);
    ASSERT_EQ(w.current_id, id);
    language.manager->set_language("en", false);

    const QString info = w.info->text();
    EXPECT_TRUE(info.startsWith(QStringLiteral("<b>") + name + QStringLiteral("</b><br>File: jisaku.dat")))
        << info.toStdString();
    EXPECT_FALSE(has_japanese(without(info, name))) << info.toStdString();

    struct Page {
        const char* solver;
        const char* words;  // after the name
    };
    for (const Page& page : {Page{"XFOIL", "  XFOIL 6.99  Re=2e+05"}, Page{"Theodorsen-Garrick", "Theodorsen-Garrick"}}) {
        SolverPolarPage* result = w.solver_page(page.solver);
        ASSERT_NE(result, nullptr);
        result->plot->resize(640, 420);
        const QString texts = painted(*result->plot);
        EXPECT_TRUE(texts.contains(name)) << page.solver << ": " << texts.toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(page.words))) << page.solver << ": " << texts.toStdString();
        EXPECT_FALSE(has_japanese(without(texts, name))) << page.solver << ": " << texts.toStdString();
    }
    // A page without a run of this airfoil says so in English in its Cp view too.
    SolverPolarPage* empty = w.solver_page("Eppler-PROFIL");
    ASSERT_NE(empty, nullptr);
    empty->cp_plot->resize(820, 520);
    const QString cp_texts = painted(*empty->cp_plot);
    EXPECT_TRUE(cp_texts.contains(QStringLiteral("No analysis results"))) << cp_texts.toStdString();
    EXPECT_FALSE(has_japanese(cp_texts)) << cp_texts.toStdString();

    language.manager->set_language("ja", false);
    EXPECT_TRUE(w.info->text().startsWith(QStringLiteral("<b>") + name + QStringLiteral("</b><br>ファイル: jisaku.dat")))
        << w.info->text().toStdString();
}

// A window opened in English and switched to Japanese shows the search count,
// the run list and the result page in Japanese, and back in English again.
TEST_F(CatalogueUserSession, AWindowOpenedInEnglishFollowsASwitchToJapanese) {
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t id = database::save_airfoil(db, "NACA 2412", "n2412.dat", outline, "test");
    halvane::testing::StoredRun theory;
    theory.solver = "Theodorsen-Garrick";
    theory.version = "NACA TR-452";
    halvane::testing::store_run(db, id, outline, theory);

    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    MainWindow w(db);
    w.prompts = &prompts;
    w.show();
    w.results->selectRow(0);
    w.detail_tabs->setCurrentIndex(1);  // the run list
    SolverPolarPage* page = w.solver_page("Theodorsen-Garrick");
    ASSERT_NE(page, nullptr);
    page->plot->resize(640, 420);
    struct Shown {
        const char* code;
        QString count, condition;
    };
    for (const Shown& c : {Shown{"en", QStringLiteral("Search results: 1"), QStringLiteral("Inviscid, no Re")},
                           Shown{"ja", QStringLiteral("検索結果: 1 件"), QStringLiteral("非粘性・Re非適用")},
                           Shown{"en", QStringLiteral("Search results: 1"), QStringLiteral("Inviscid, no Re")}}) {
        language.manager->set_language(QString::fromLatin1(c.code), false);
        EXPECT_TRUE(w.stats->text().startsWith(c.count)) << c.code << ": " << w.stats->text().toStdString();
        ASSERT_EQ(w.runs_table->rowCount(), 1);
        EXPECT_EQ(w.runs_table->item(0, 2)->text().toStdString(), c.condition.toStdString()) << c.code;
        const QString texts = painted(*page->plot);
        EXPECT_TRUE(texts.contains(c.condition)) << c.code << ": " << texts.toStdString();
    }
}

// A thickness or camber that another program stored too large to be written
// in percent (finite as a fraction, beyond the range of doubles times 100)
// shows a dash in the list and the side panel, never "inf".
TEST_F(CatalogueUserSession, AStoredFigureTooLargeForPercentShowsADash) {
    const int64_t id = database::save_airfoil(db, "NACA 2412", "n2412.dat", halvane::testing::naca4(2, 4, 12, 30), "test");
    {
        sqlite::Connection conn = database::connect(db);
        conn.exec("UPDATE airfoils SET max_thickness = 1e307, max_camber = -1e307 WHERE id = " + std::to_string(id));
    }
    MainWindow w(db);
    w.prompts = &prompts;
    ASSERT_EQ(w.results_model->rowCount(), 1);
    w.results->selectRow(0);
    for (int column : {3, 4}) {
        EXPECT_EQ(w.results_model->index(0, column).data().toString(), QStringLiteral("—")) << column;
    }
    const QString info = w.info->text();
    EXPECT_TRUE(info.contains(QStringLiteral("最大翼厚: —%"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("最大キャンバー: —%"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("inf"), Qt::CaseInsensitive)) << info.toStdString();
}

// A catalogue file that cannot be opened is named in the warning and in the
// status bar, for the user to restore or set aside: in English it is named
// as it is on disk, not with the folder's name translated.
TEST_F(CatalogueUserSession, InEnglishACatalogueThatCannotBeOpenedIsNamedAsItIs) {
    const std::filesystem::path folder = dir / "翼型ツール";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "damaged.sqlite3";
    std::ofstream(file) << std::string(5000, 'x');
    const QString path = QString::fromStdString(file.string());

    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    MainWindow w(file);
    w.prompts = &prompts;
    w.show();
    ASSERT_TRUE(halvane::testing::pump_until([&] { return !prompts.shown.isEmpty(); }));
    ASSERT_FALSE(w.store_problem.isEmpty());
    const QString warning = LanguageManager::compose(prompts.shown.front());
    EXPECT_TRUE(warning.startsWith(QStringLiteral("The airfoil database cannot be opened|"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(path + QStringLiteral(" is not a SQLite database."))) << warning.toStdString();
    QStringList labels;
    for (const QLabel* label : w.statusBar()->findChildren<QLabel*>()) labels << label->text();
    EXPECT_EQ(labels.filter(path + QStringLiteral(" is not a SQLite database.")).size(), 1)
        << labels.join('\n').toStdString();
}

// The clean-up dialog names the catalogue file it works on: in English its
// path is shown as it is on disk, not with the folder's name translated.
TEST_F(CatalogueUserSession, InEnglishTheCleanupDialogShowsTheCataloguePathAsItIs) {
    const std::filesystem::path folder = dir / "翼型ツール";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "airfoils.sqlite3";
    database::initialize(file);
    const QString path = QString::fromStdString(file.string());

    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    DatabaseCleanupDialog dialog(file);
    QSignalSpy refreshed(&dialog, &DatabaseCleanupDialog::statusRefreshed);
    dialog.show();
    // While the figures are read, "…" stands in their place in English too.
    const QString pending = dialog.status->text();
    EXPECT_TRUE(pending.startsWith(QStringLiteral("Analysis results: …"))) << pending.toStdString();
    EXPECT_FALSE(has_japanese(without(pending, path))) << pending.toStdString();
    ASSERT_TRUE(halvane::testing::pump_until([&] { return refreshed.count() > 0; }));
    const QString shown = dialog.status->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Analysis results: 0"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("DB file size: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
    EXPECT_FALSE(has_japanese(without(shown, path))) << shown.toStdString();
}

}  // namespace
}  // namespace halvane::airfoil_database_main
