// A store file damaged after this process opened it once (another program
// wrote over it, or put a folder in its place): the panels that list the
// store, built again or refreshed, say so in their problem line and leave
// the file as it is; none throws out of its constructor or its refresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_panels.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "flight/simulation_db.h"
#include "flight/ui/simulation_db_view.h"
#include "propeller/propeller_db.h"
#include "propeller/ui/propeller_db_view.h"
#include "support/test_support.h"
#include "support/ui/library_dock_stores.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"

using namespace halvane;

namespace {

// One way a store file is damaged in place.
enum class Damage { Noise, Folder };

const std::string NOISE(9000, 'Z');

void damage(const std::filesystem::path& file, Damage how) {
    if (how == Damage::Noise) {
        // Written over in place: the file keeps its identity on disk.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << NOISE;
        ASSERT_TRUE(out.good());
        return;
    }
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
}

// Whether the damaged file is still as the damage left it.
bool kept(const std::filesystem::path& file, Damage how) {
    if (how == Damage::Folder) return std::filesystem::is_directory(file);
    std::ifstream in(file, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return content == NOISE;
}

// A panel over the store: what its problem line says ("" while hidden), its
// refresh, and its description of the first row, selected anew.
struct Reader {
    std::unique_ptr<QWidget> panel;
    std::function<QString()> problem;
    std::function<void()> refresh;
    std::function<QString()> select_first;
};

QString shown(const QLabel* label) { return label->isHidden() ? QString() : label->text(); }

std::function<QString()> selecting_first(QTableWidget* table, QPlainTextEdit* detail) {
    return [table, detail] {
        table->clearSelection();
        table->selectRow(0);
        return detail->toPlainText();
    };
}

// One record to select, made before the first panel lists the store.
void store_a_flight() {
    simulation_db::SimulationDB(simulation_db::KIND_GLIDER)
        .save_flight("試技", {}, {}, std::nullopt, lake_scene::SceneConfig{});
}

Reader flight_records() {
    auto panel = std::make_unique<SimulationLibraryPanel>();
    SimulationLibraryPanel* p = panel.get();
    return {std::move(panel), [p] { return shown(p->problem); }, [p] { p->reload(); },
            selecting_first(p->table, p->detail)};
}

// The flight panel's picker of stored airframes or propellers: its header
// tells what it cannot list.
template <class Selector>
Reader flight_picker(Selector* SimulationLibraryPanel::*picker) {
    auto panel = std::make_unique<SimulationLibraryPanel>();
    Selector* s = panel.get()->*picker;
    return {std::move(panel), [s] { return s->header->wordWrap() ? s->header->text() : QString(); },
            [s] { s->refresh(); }, selecting_first(s->table, s->detail)};
}

template <class Panel>
Reader library() {
    auto panel = std::make_unique<Panel>();
    Panel* p = panel.get();
    return {std::move(panel), [p] { return shown(p->problem); }, [p] { p->refresh(); },
            selecting_first(p->table, p->detail)};
}

// A panel that lists a store: the store's file, the table its rows are in,
// the panel made anew, and what is stored before it first lists the file.
struct Listing {
    const char* name;
    std::function<std::filesystem::path()> file;
    const char* table;
    std::function<Reader()> open;
    std::function<void()> fill = [] {};  // the built-in rows are there to select
};

std::vector<Listing> listings() {
    return {
        {"flight records", [] { return simulation_db::default_path(simulation_db::KIND_GLIDER); }, "flights",
         flight_records, store_a_flight},
        {"airframes (library)", [] { return aircraft_db::default_path(aircraft_db::KIND_GLIDER); }, "aircraft",
         library<AircraftLibraryPanel>},
        {"airframes (flight picker)", [] { return aircraft_db::default_path(aircraft_db::KIND_GLIDER); }, "aircraft",
         [] { return flight_picker(&SimulationLibraryPanel::glider_selector); }},
        {"propellers (library)", [] { return propeller_db::default_path(); }, "propeller",
         library<PropellerLibraryPanel>},
        {"propellers (flight picker)", [] { return propeller_db::default_path(); }, "propeller",
         [] { return flight_picker(&SimulationLibraryPanel::propeller_selector); }},
    };
}

class StoreDamagedAfterOpening : public halvane::testing::LibraryDockStoresTest {};

}  // namespace

TEST_F(StoreDamagedAfterOpening, EveryListingSaysSoAndKeepsTheFile) {
    for (const auto& store : listings()) {
        for (const Damage how : {Damage::Noise, Damage::Folder}) {
            SCOPED_TRACE(std::string(store.name) + (how == Damage::Noise ? ", noise" : ", folder"));
            // Each case in a store folder of its own, so that every store is
            // first opened sound here.
            halvane::testing::TempDir folder;
            set_store_folder(folder.path());
            const std::filesystem::path file = store.file();
            store.fill();
            Reader first = store.open();
            ASSERT_TRUE(first.problem().isEmpty()) << first.problem().toStdString();
            ASSERT_TRUE(std::filesystem::is_regular_file(file));

            damage(file, how);
            const QString file_name = QString::fromStdString(file.filename().string());
            // A row listed before is selected again, then the list refreshed.
            QString detail;
            EXPECT_NO_THROW(detail = first.select_first());
            EXPECT_TRUE(detail.contains(file_name)) << detail.toStdString();
            EXPECT_NO_THROW(first.refresh());
            EXPECT_TRUE(first.problem().contains(file_name)) << first.problem().toStdString();

            Reader again;
            EXPECT_NO_THROW(again = store.open());
            if (again.panel) {
                EXPECT_TRUE(again.problem().contains(file_name)) << again.problem().toStdString();
            }
            EXPECT_TRUE(kept(file, how));
        }
    }
}

// What a listing tells of its file damaged in place after it opened it: the
// store's own sentence, as its opening would say it (the file, that it is
// damaged or of another kind and is left as it is, and what to do), never
// that the file could not be opened; in English nothing but the path is in
// Japanese.
TEST_F(StoreDamagedAfterOpening, EveryListingTellsTheDamageInTheStoresOwnWords) {
    halvane::testing::InstalledLanguage language;
    // Each gives the bytes the store's file is to hold, from the file and its
    // table of rows.
    const struct {
        const char* name;
        std::function<std::string(const std::filesystem::path& file, const std::string& table)> bytes;
    } damages[] = {
        {"not a SQLite file", [](const auto&, const auto&) { return NOISE; }},
        {"the root page of its rows overwritten",
         [](const std::filesystem::path& file, const std::string& table) {
             int64_t page_size = 0, root = 0;
             {
                 sqlite::Connection conn(file, sqlite::Access::ReadOnly);
                 page_size = *sqlite::all_rows(conn, "PRAGMA page_size").front().integer("page_size");
                 auto stmt = conn.prepare("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?");
                 stmt.bind(1, table);
                 EXPECT_TRUE(stmt.step()) << table;
                 root = stmt.get_int(0);
             }
             std::string bytes = halvane::testing::read_file(file);
             // No kind of page starts with this byte.
             bytes.replace(static_cast<size_t>((root - 1) * page_size), 64, std::string(64, 'Z'));
             return bytes;
         }},
        {"another program's database",
         [](const std::filesystem::path& file, const std::string&) {
             const std::filesystem::path other = file.parent_path() / "other.db";
             sqlite::Connection(other).exec("CREATE TABLE measurements (id INTEGER PRIMARY KEY, value REAL);"
                                            "INSERT INTO measurements (value) VALUES (1.5);"
                                            "PRAGMA user_version = 1");
             return halvane::testing::read_file(other);
         }},
    };
    for (const Listing& listing : listings()) {
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(listing.name) + ", " + damage.name);
            halvane::testing::TempDir folder;
            set_store_folder(folder.path());
            const std::filesystem::path file = listing.file();
            listing.fill();
            Reader first = listing.open();
            ASSERT_TRUE(first.problem().isEmpty()) << first.problem().toStdString();
            const std::string bytes = damage.bytes(file, listing.table);
            {
                // Written over in place: the file keeps its identity on disk.
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << bytes;
                ASSERT_TRUE(out.good());
            }
            EXPECT_NO_THROW(first.refresh());
            Reader again;
            EXPECT_NO_THROW(again = listing.open());
            const QString path = QString::fromStdString(file.string());
            for (const Reader* reader : {&first, &again}) {
                if (!reader->panel) continue;
                const QString told = reader->problem();
                EXPECT_TRUE(told.contains(path)) << told.toStdString();
                EXPECT_TRUE(told.contains(QStringLiteral("ファイルには手を加えていません"))) << told.toStdString();
                EXPECT_TRUE(told.contains(QStringLiteral("別の名前に変えて退避"))) << told.toStdString();
                EXPECT_FALSE(told.contains(QStringLiteral("開けませんでした"))) << told.toStdString();
            }
            language.manager->set_language("en", false);
            const QString english = first.problem();
            EXPECT_TRUE(english.contains(path)) << english.toStdString();
            EXPECT_FALSE(halvane::contains_japanese(QString(english).remove(path).toStdString())) << english.toStdString();
            language.manager->set_language("ja", false);
            EXPECT_TRUE(halvane::testing::read_file(file) == bytes) << "the damaged file was written";
        }
    }
}

// The file put back as it was: the next refresh lists it again, with the
// note the user had typed for the selected row and not stored.
TEST_F(StoreDamagedAfterOpening, ALibraryListsTheFileAgainOnceItIsSound) {
    AircraftLibraryPanel panel;
    const std::filesystem::path file = aircraft_db::default_path(aircraft_db::KIND_GLIDER);
    const int rows = panel.table->rowCount();
    ASSERT_GT(rows, 0);
    const auto selected = panel.selected_row();
    ASSERT_TRUE(selected.has_value());
    panel.note_edit->setText("typed, not stored");
    std::string sound;
    {
        std::ifstream in(file, std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    damage(file, Damage::Noise);
    panel.refresh();
    EXPECT_FALSE(shown(panel.problem).isEmpty());
    EXPECT_EQ(panel.table->rowCount(), 0);
    EXPECT_TRUE(panel.holds_unstored_note());

    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << sound;
    }
    panel.refresh();
    EXPECT_TRUE(shown(panel.problem).isEmpty()) << shown(panel.problem).toStdString();
    EXPECT_EQ(panel.table->rowCount(), rows);
    EXPECT_EQ(panel.selected_row(), selected);
    EXPECT_EQ(panel.note_edit->text(), "typed, not stored");
}

// The airfoil catalogue's window lists its file again whenever a filter
// changes.
TEST_F(StoreDamagedAfterOpening, TheCatalogueWindowRefusesTheFileAndKeepsIt) {
    for (const Damage how : {Damage::Noise, Damage::Folder}) {
        SCOPED_TRACE(how == Damage::Noise ? "noise" : "folder");
        halvane::testing::TempDir folder;
        const std::filesystem::path file = folder / "airfoils.sqlite3";
        airfoil_database_main::MainWindow window(file);
        halvane::testing::ScriptedPrompts prompts;
        window.prompts = &prompts;
        ASSERT_TRUE(window.store_problem.isEmpty()) << window.store_problem.toStdString();

        damage(file, how);
        EXPECT_NO_THROW(emit window.filters->changed());
        EXPECT_TRUE(window.store_problem.contains("airfoils.sqlite3")) << window.store_problem.toStdString();
        EXPECT_TRUE(kept(file, how));
    }
}
