// The result database of the glide calculations damaged in place after its
// windows listed it (another program wrote over it): the search window's
// page of stored runs and the glide window's ranking, refreshed or opened
// anew, say so in the store's own damaged-store sentence under their table,
// in either language, and leave the file as it is; so do the search
// window's deletion and compaction.
#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <QTableWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "flight/glider_spec.h"
#include "flight/zephrim3dof.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/nonlinear3dof.h"
#include "optimisation/ui/autocalc_window.h"
#include "optimisation/ui/autocalc_window_worker.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "support/test_support.h"
#include "support/ui/autocalc_window_access.h"
#include "support/ui/installed_language.h"
#include "support/ui/nonlinear3dof_dialog_access.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::optimisation::ui {
namespace {

namespace fs = std::filesystem;
using halvane::testing::read_file;
using halvane::testing::write_file;

void store_a_run(const fs::path& file) {
    Nonlinear3DOFResult r;
    r.time_s = {0.0, 1.0, 2.0};
    r.x_m = {0.0, 10.0, 20.0};
    r.z_m = r.pitch_deg = r.speed_mps = r.wing_cl = {1.0, 1.0, 1.0};
    r.distance_m = 20.0;
    r.duration_s = 2.0;
    wing::SectionCase panel;
    panel.airfoil_name = "A";
    autocalc_db::SaveOptions options;
    options.path = file;
    autocalc_db::save_run(r, flight::vr36_params(), aircraft::glider_airframe(), {panel}, options);
}

// A window over the store: its table of runs, what it says under it ("" for
// nothing), and its listing made again.
struct Listing {
    std::unique_ptr<QWidget> window;
    QTableWidget* table = nullptr;
    std::function<QString()> told;
    std::function<void()> refresh;
};

Listing search_window(halvane::testing::ScriptedPrompts& prompts, const fs::path&) {
    auto window = std::make_unique<AutoSearchDialog>();
    AutoSearchDialog* d = window.get();
    d->prompts = &prompts;
    return {std::move(window), d->saved_table, [d] { return d->saved_summary->text(); },
            [d] { d->refresh_saved_runs(); }};
}

Listing glide_window(halvane::testing::ScriptedPrompts& prompts, const fs::path& file) {
    auto window = std::make_unique<Nonlinear3DOFDialog>(aircraft::glider_airframe(), flight::glider_spec(), "glider",
                                                        nullptr, file);
    Nonlinear3DOFDialog* d = window.get();
    d->prompts = &prompts;
    return {std::move(window), d->ranking,
            [d] { return d->ranking_note->isHidden() ? QString() : d->ranking_note->text(); },
            [d] { Nonlinear3DOFDialogTestAccess::reload_ranking(*d); }};
}

// What a window says of the file: the store's sentence, naming the file,
// that it is left as it is and what to do; never that it could not be opened.
void expect_the_damaged_sentence(const QString& told, const QString& path) {
    EXPECT_TRUE(told.contains(path)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("「自動計算データベース」のファイル "))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("ファイルには手を加えていません"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("別の名前に変えて退避"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("開けませんでした"))) << told.toStdString();
}

class AutocalcWindowsDamagedAfterOpening : public ::testing::Test {
protected:
    void SetUp() override { autocalc_engine() = AutocalcEngine::standard(); }
    void TearDown() override {
        autocalc_engine() = AutocalcEngine::standard();
        set_store_folder({});
    }
    halvane::testing::ScriptedPrompts prompts;
};

TEST_F(AutocalcWindowsDamagedAfterOpening, BothWindowsTellTheDamageInTheStoresWordsAndKeepTheFile) {
    halvane::testing::InstalledLanguage language;
    const struct {
        const char* name;
        std::function<std::string(const fs::path& file)> bytes;
    } damages[] = {
        {"not a SQLite file", [](const fs::path&) { return std::string(9000, 'Z'); }},
        {"the root page of its runs overwritten",
         [](const fs::path& file) {
             int64_t page_size = 0, root = 0;
             {
                 sqlite::Connection conn(file, sqlite::Access::ReadOnly);
                 page_size = *sqlite::all_rows(conn, "PRAGMA page_size").front().integer("page_size");
                 root = *sqlite::all_rows(conn, "SELECT rootpage FROM sqlite_master WHERE name = 'autocalc_runs'")
                             .front()
                             .integer("rootpage");
             }
             std::string bytes = read_file(file);
             // No kind of page starts with this byte.
             bytes.replace(static_cast<size_t>((root - 1) * page_size), 64, std::string(64, 'Z'));
             return bytes;
         }},
        {"another program's database",
         [](const fs::path& file) {
             const fs::path other = file.parent_path() / "other.db";
             sqlite::Connection(other).exec("CREATE TABLE measurements (id INTEGER PRIMARY KEY, value REAL);"
                                            "INSERT INTO measurements (value) VALUES (1.5);"
                                            "PRAGMA user_version = 1");
             return read_file(other);
         }},
    };
    const std::pair<const char*, Listing (*)(halvane::testing::ScriptedPrompts&, const fs::path&)> windows[] = {
        {"search window", search_window},
        {"glide window", glide_window},
    };
    for (const auto& [window_name, open] : windows) {
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(window_name) + ", " + damage.name);
            // Each case in a store folder of its own, first listed sound.
            halvane::testing::TempDir folder;
            set_store_folder(folder.path());
            const fs::path file = autocalc_db::db_path();
            store_a_run(file);
            const QString path = QString::fromStdString(file.string());
            Listing first = open(prompts, file);
            ASSERT_EQ(first.table->rowCount(), 1);
            ASSERT_FALSE(first.told().contains(path)) << first.told().toStdString();

            const std::string bytes = damage.bytes(file);
            write_file(file, bytes);  // in place: the file keeps its identity on disk
            EXPECT_NO_THROW(first.refresh());
            Listing again;
            EXPECT_NO_THROW(again = open(prompts, file));
            for (const Listing* listing : {&first, &again}) {
                EXPECT_EQ(listing->table->rowCount(), 0);
                expect_the_damaged_sentence(listing->told(), path);
            }
            language.manager->set_language("en", false);
            const QString english = first.told();
            language.manager->set_language("ja", false);
            EXPECT_TRUE(english.contains(path)) << english.toStdString();
            EXPECT_FALSE(contains_japanese(QString(english).remove(path).toStdString())) << english.toStdString();
            EXPECT_TRUE(read_file(file) == bytes) << "the damaged file was written";
        }
    }
}

// Deleting every run and compacting the file meet it damaged: the box says
// the store's sentence, and the file is as the damage left it.
TEST_F(AutocalcWindowsDamagedAfterOpening, DeletingAndCompactingRefuseTheFileAndKeepIt) {
    halvane::testing::TempDir folder;
    set_store_folder(folder.path());
    const fs::path file = autocalc_db::db_path();
    store_a_run(file);
    AutoSearchDialog d;
    d.prompts = &prompts;
    ASSERT_EQ(d.saved_table->rowCount(), 1);
    const std::string noise(9000, 'Z');
    write_file(file, noise);
    const QString path = QString::fromStdString(file.string());
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"自動計算DBを全削除|", [&] { AutoSearchDialogTestAccess::delete_all(d); }},
        {"VACUUMに失敗しました|", [&] { AutoSearchDialogTestAccess::vacuum(d); }},
    };
    for (const auto& [title, command] : commands) {
        SCOPED_TRACE(title);
        const qsizetype shown = prompts.shown.size();
        EXPECT_NO_THROW(command());
        ASSERT_EQ(prompts.shown.size(), shown + 1);
        const QString box = prompts.shown.back();
        EXPECT_TRUE(box.startsWith(QString::fromUtf8(title))) << box.toStdString();
        expect_the_damaged_sentence(box, path);
        EXPECT_TRUE(read_file(file) == noise) << "the damaged file was written";
    }
}

}  // namespace
}  // namespace halvane::optimisation::ui
