// A folder import over airfoils already in the catalogue: the window asks
// before the files replace them (and take their runs), names how many, and
// a No leaves the catalogue as it was. A folder of new files is imported
// without a question.
#include <QAction>
#include <QTableView>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "catalogue_window_support.h"
#include "common/language.h"
#include "support/test_support.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::airfoil_database_main {

namespace {

void trigger(MainWindow& w, const QString& text) {
    for (QAction* action : w.findChildren<QAction*>()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no action " << text.toStdString();
}

void write_dat(const std::filesystem::path& file, int thickness) {
    std::filesystem::create_directories(file.parent_path());
    const Eigen::MatrixX2d c = halvane::testing::naca4(0, 0, thickness, 30);
    std::ofstream out(file, std::ios::binary);
    out << "FOIL " << thickness << "\n";
    for (Eigen::Index i = 0; i < c.rows(); ++i) out << c(i, 0) << ' ' << c(i, 1) << '\n';
}

// What the catalogue holds: per airfoil id its file name, point count,
// thickness and number of runs.
struct Stored {
    std::string filename;
    int64_t points = 0;
    double thickness = 0.0;
    size_t runs = 0;
    bool operator==(const Stored&) const = default;
    friend void PrintTo(const Stored& s, std::ostream* os) {
        *os << s.filename << " (" << s.points << " points, thickness " << s.thickness << ", " << s.runs << " runs)";
    }
};
std::map<int64_t, Stored> stored(const std::filesystem::path& db) {
    std::map<int64_t, Stored> out;
    for (const auto& a : database::all_airfoils(db)) {
        const auto [record, points] = database::get_airfoil(db, a.id);
        out[a.id] = {a.filename, points.rows(), record->max_thickness.value_or(-1.0),
                     database::list_analysis_runs(db, a.id).size()};
    }
    return out;
}

class CatalogueImportQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        database::set_auto_repair(db, false);
    }
    int64_t add(const std::string& filename, int runs) {
        const Eigen::MatrixX2d outline = halvane::testing::naca4(0, 0, 12, 30);
        const int64_t id = database::save_airfoil(db, filename, filename, outline, "test");
        for (int k = 0; k < runs; ++k) {
            halvane::testing::StoredRun run;
            run.reynolds = 100000.0 * (k + 1);
            halvane::testing::store_run(db, id, outline, run);
        }
        return id;
    }
    // The folder import as the user starts it from the menu.
    void import(MainWindow& w, const std::filesystem::path& folder) {
        prompts.shown.clear();
        prompts.paths = {QString::fromStdString(folder.string())};
        trigger(w, QStringLiteral("UIUC DATフォルダを取り込む…"));
    }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    halvane::testing::ScriptedPrompts prompts;
};

// Stored: a.dat (2 runs), b.dat (1 run), café.dat (1 run) and d.dat
// (4 runs). The folder holds a.dat twice (in two subfolders), b.dat, the
// file of café.dat under its Latin-1 name and a new c.dat, all with other
// points than stored: 3 airfoils would be replaced, with 4 runs.
TEST_F(CatalogueImportQuestion, AFolderOverStoredAirfoilsAsksFirstAndNoKeepsEverything) {
    const std::filesystem::path first = dir / "new";
    write_dat(first / "x.dat", 10);
    write_dat(first / "sub" / "y.dat", 14);
    add("X.DAT", 1);  // another file name: letter case counts, as in the store
    MainWindow w(db);
    w.prompts = &prompts;
    import(w, first);
    EXPECT_EQ(prompts.shown.mid(1), (QStringList{QStringLiteral(
                                        "取込完了|2件を取り込みました。\n"
                                        "座標の自動修正は切ってあるので、ファイルのまま登録しました。")}))
        << prompts.shown.join("\n#").toStdString();

    add("a.dat", 2);
    add("b.dat", 1);
    add("café.dat", 1);
    add("d.dat", 4);
    const std::filesystem::path folder = dir / "foils";
    write_dat(folder / "one" / "a.dat", 18);
    write_dat(folder / "two" / "a.dat", 18);
    write_dat(folder / "b.dat", 18);
    write_dat(folder / "c.dat", 18);
    write_dat(folder / "caf\xE9.dat", 18);
    const auto before = stored(db);
    ASSERT_EQ(before.size(), 7u);
    const int listed = w.results_model->rowCount();

    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        set_current_language(language);
        prompts.answers = {QMessageBox::No};
        import(w, folder);
        set_current_language("ja");
        ASSERT_EQ(prompts.shown.size(), 2) << prompts.shown.join("\n#").toStdString();
        const QString question = prompts.shown[1];
        EXPECT_TRUE(question.startsWith(QStringLiteral("取込|"))) << question.toStdString();
        if (*language == 'j') {
            EXPECT_TRUE(question.contains(QStringLiteral("\n置き換わる登録済みの翼型: 3\n削除されうる解析結果: 4\n")))
                << question.toStdString();
        } else {
            EXPECT_TRUE(question.contains(
                QStringLiteral("\nImporting replaces those airfoils with the files' contents (repaired coordinates too), "
                               "and deletes the analysis results of every airfoil whose coordinates change.\n"
                               "Stored airfoils replaced: 3\nAnalysis results that may be deleted: 4\n")))
                << question.toStdString();
            EXPECT_FALSE(contains_japanese(question.section('|', 1).toStdString())) << question.toStdString();
        }
        EXPECT_EQ(stored(db), before);
        EXPECT_EQ(w.results_model->rowCount(), listed);  // not reloaded: nothing changed
    }

    // Yes imports as before: the files replace the stored airfoils, whose
    // runs go with their points.
    prompts.answers = {QMessageBox::Yes};
    import(w, folder);
    ASSERT_EQ(prompts.shown.size(), 3) << prompts.shown.join("\n#").toStdString();
    EXPECT_TRUE(prompts.shown[2].startsWith(QStringLiteral("取込完了|5件を取り込みました。")))
        << prompts.shown[2].toStdString();
    const auto after = stored(db);
    EXPECT_EQ(after.size(), 8u);
    int replaced = 0;
    for (const auto& [id, airfoil] : after) {
        if (airfoil.filename != "a.dat" && airfoil.filename != "b.dat" && airfoil.filename != "café.dat") continue;
        SCOPED_TRACE(airfoil.filename);
        ++replaced;
        EXPECT_NEAR(airfoil.thickness, 0.18, 1e-3);
        EXPECT_EQ(airfoil.runs, 0u);
    }
    EXPECT_EQ(replaced, 3);
    EXPECT_EQ(w.results_model->rowCount(), 8);
}

}  // namespace

}  // namespace halvane::airfoil_database_main
