// The catalogue window on a file damaged in place after this process opened
// it (cut short, a page or the head overwritten by another program or by the
// disk): opening the window on it, selecting an airfoil and listing its runs
// each refuse the file as the window's start refuses a damaged one, in
// Japanese and in English. The window lists and shows nothing of the file,
// names it with what the user can do, keeps help and quit, and the file keeps
// its bytes.
#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_panels.h"
#include "catalogue_window_support.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::airfoil_database_main {
namespace {

using halvane::testing::read_file;
using halvane::testing::write_file;

constexpr size_t PAGE = 4096;

std::string noise(size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(engine() & 0xff);
    return bytes;
}

class DamagedCatalogueWindow : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        database::set_auto_repair(db, false);
        for (int i = 0; i < 8; ++i) {
            const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 10 + i, 60);
            const int64_t id = database::save_airfoil(db, "NACA 24" + std::to_string(10 + i),
                                                      "naca24" + std::to_string(10 + i) + ".dat", outline, "test");
            ids.push_back(id);
            halvane::testing::store_run(db, id, outline, {});
        }
        sound = read_file(db);
        ASSERT_EQ(sound.size() % PAGE, 0u);
    }

    // The sound file with the first page of a table's tree overwritten.
    std::string page_overwritten(const std::string& tree) {
        sqlite::Connection conn(db);
        auto stmt = conn.prepare("SELECT rootpage FROM sqlite_master WHERE name = ?");
        stmt.bind(1, tree);
        EXPECT_TRUE(stmt.step()) << tree;
        std::string bytes = sound;
        bytes.replace(static_cast<size_t>(stmt.get_int(0) - 1) * PAGE, PAGE, noise(PAGE, 11));
        return bytes;
    }

    struct Damage {
        std::string what;
        std::string bytes;
    };
    // Three damages that reach the table `tree` a reader needs.
    std::vector<Damage> damages(const std::string& tree) {
        return {{"cut in the middle", sound.substr(0, sound.size() / 2 + 1000)},
                {"page of " + tree + " overwritten", page_overwritten(tree)},
                {"head overwritten", noise(100, 5) + sound.substr(100)}};
    }

    // The window refused the file: one warning naming it with what to do,
    // in the language on show, nothing listed or shown of it, only help and
    // quit left, the file as the damage left it.
    void expect_refused(MainWindow& w, const std::string& bytes, bool english) {
        ASSERT_TRUE(halvane::testing::pump_until([&] { return !prompts.shown.isEmpty(); }));
        EXPECT_EQ(prompts.shown.size(), 1) << prompts.shown.join('\n').toStdString();
        const QString path = QString::fromStdString(db.string());
        const QString warning = LanguageManager::compose(prompts.shown.front());
        if (english) {
            EXPECT_TRUE(warning.startsWith(QStringLiteral("The airfoil database cannot be opened|The airfoil "
                                                          "database file ") + path + QStringLiteral(" is ")))
                << warning.toStdString();
            EXPECT_TRUE(warning.contains(QStringLiteral("The file has not been changed."))) << warning.toStdString();
            EXPECT_FALSE(contains_japanese(QString(warning).remove(path).toStdString())) << warning.toStdString();
        } else {
            EXPECT_TRUE(warning.startsWith(QStringLiteral("翼型データベースを開けません|「翼型データベース」のファイル ") +
                                           path + QStringLiteral(" は")))
                << warning.toStdString();
            EXPECT_TRUE(warning.contains(QStringLiteral("ファイルには手を加えていません。"))) << warning.toStdString();
        }
        EXPECT_FALSE(w.store_problem.isEmpty());
        EXPECT_EQ(w.results_model->rowCount(), 0);
        EXPECT_FALSE(w.current_id.has_value());
        EXPECT_EQ(w.coords_table->rowCount(), 0);
        EXPECT_EQ(w.runs_table->rowCount(), 0);
        EXPECT_FALSE(w.centralWidget()->isEnabled());
        for (QAction* action : w.findChildren<QAction*>()) {
            if (action->text().startsWith(QStringLiteral("終了"))) {
                EXPECT_TRUE(action->isEnabled());
            }
        }
        QStringList labels;
        for (const QLabel* label : w.statusBar()->findChildren<QLabel*>()) labels << label->text();
        EXPECT_EQ(labels.filter(path).size(), 1) << labels.join('\n').toStdString();
        EXPECT_TRUE(read_file(db) == bytes) << "the damaged file was written";
    }

    void select(MainWindow& w, int64_t id) {
        const auto row = w.results_model->row_of(id);
        ASSERT_TRUE(row);
        w.results->selectRow(*row);
    }

    // Runs `meet` on a window open on the sound file after `bytes` were
    // written over it, in both languages.
    void for_each_language(const std::vector<Damage>& list,
                           const std::function<void(const Damage&, bool english)>& meet) {
        for (const bool english : {false, true}) {
            for (const Damage& damage : list) {
                SCOPED_TRACE(damage.what + (english ? " (English)" : " (Japanese)"));
                write_file(db, sound);
                database::initialize(db);  // the process knows the file as sound
                ASSERT_EQ(database::search(db).size(), ids.size());
                halvane::testing::InstalledLanguage language;
                language.manager->set_language(english ? "en" : "ja", false);
                prompts.shown.clear();
                meet(damage, english);
            }
        }
        write_file(db, sound);
    }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    halvane::testing::ScriptedPrompts prompts;
    std::vector<int64_t> ids;
    std::string sound;
};

TEST_F(DamagedCatalogueWindow, OpeningTheWindowRefusesTheFile) {
    for_each_language(damages("airfoils"), [&](const Damage& damage, bool english) {
        write_file(db, damage.bytes);
        MainWindow w(db);
        w.prompts = &prompts;
        w.show();
        expect_refused(w, damage.bytes, english);
    });
}

TEST_F(DamagedCatalogueWindow, SelectingAnAirfoilRefusesTheFile) {
    for_each_language(damages("coordinates"), [&](const Damage& damage, bool english) {
        MainWindow w(db);
        w.prompts = &prompts;
        w.show();
        ASSERT_EQ(w.results_model->rowCount(), static_cast<int>(ids.size()));
        write_file(db, damage.bytes);
        select(w, ids[3]);
        expect_refused(w, damage.bytes, english);
        // A further selection or a reload neither warns again nor lists.
        w.results->selectRow(0);
        w.filters->changed();
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(w.results_model->rowCount(), 0);
    });
}

TEST_F(DamagedCatalogueWindow, ListingTheRunsRefusesTheFile) {
    for (const char* tree : {"analysis_runs", "polar_points"}) {
        for_each_language(damages(tree), [&](const Damage& damage, bool english) {
            MainWindow w(db);
            w.prompts = &prompts;
            w.show();
            select(w, ids[1]);
            ASSERT_EQ(w.runs_table->rowCount(), 1);
            // With a page of the runs overwritten, the airfoil and its
            // coordinates stay readable and the list of its runs meets it.
            write_file(db, damage.bytes);
            select(w, ids[4]);
            expect_refused(w, damage.bytes, english);
        });
    }
}

}  // namespace
}  // namespace halvane::airfoil_database_main
