// The store files of an installation are safe from a store export written
// over them: every store a mode opens counts as one in use from the start,
// before its mode has opened it in this run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "app/archive_operations.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "flight/simulation_db.h"
#include "optimisation/autocalc_db.h"
#include "propeller/propeller_db.h"
#include "support/test_support.h"

namespace halvane {
namespace {

using Path = std::filesystem::path;

class InstallationStores : public ::testing::Test {
protected:
    void SetUp() override {
        catalogue_before = airfoil_source::catalogue_file();
        set_store_folder(dir.path());
        airfoil_source::set_catalogue_file(dir / database::CATALOGUE_FILE_NAME);
        install_store_protection();
    }
    void TearDown() override {
        sqlite::set_configured_stores({});
        airfoil_source::set_catalogue_file(catalogue_before);
        set_store_folder({});
    }
    testing::TempDir dir;
    Path catalogue_before;
};

// Each store file of the installation, already on disk from an earlier run
// but not opened in this one, refuses an export written over it with the
// message of a store in use, in either language, and keeps its rows.
TEST_F(InstallationStores, AnExportNeverReplacesAStoreNotYetOpened) {
    const std::vector<Path> stores = installation_store_files();
    ASSERT_GE(stores.size(), 8u);
    for (const Path& store : stores) {
        sqlite::Connection(store).exec("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('the user''s rows')");
    }
    testing::TempDir elsewhere;
    const Path source = elsewhere / "backup-source.db";
    sqlite::Connection(source).exec("CREATE TABLE p (y TEXT)");
    for (const Path& store : stores) {
        SCOPED_TRACE(store.string());
        const std::string message =
            testing::error_message<Error>([&] { sqlite::export_file(source, store); });
        EXPECT_EQ(message, "書き出し先 " + store.string() +
                               " はこのアプリケーションが使っているデータベースです。別のファイルを選んでください。");
        set_current_language("en");
        const std::string shown = tr(message);
        set_current_language("ja");
        EXPECT_EQ(shown, "The export target " + store.string() +
                             " is a database this application is using. Choose another file.");
        sqlite::Connection check(store, sqlite::Access::ReadOnly);
        EXPECT_EQ(sqlite::all_rows(check, "SELECT x FROM t").size(), 1u);
    }
    // Another file beside them is written as asked.
    const Path other = dir / "my-backup.db";
    sqlite::export_file(source, other);
    sqlite::Connection copy(other, sqlite::Access::ReadOnly);
    EXPECT_TRUE(sqlite::all_rows(copy, "SELECT y FROM p").empty());
}

// A store of the installation not yet made (its mode has not started in this
// folder) is as safe: an export to its place, also through a link to its
// folder, is refused with the same message and makes no file there, which
// the store would take for its own when its mode starts.
TEST_F(InstallationStores, AnExportNeverTakesThePlaceOfAStoreNotYetMade) {
    testing::TempDir elsewhere;
    const Path source = elsewhere / "backup-source.db";
    sqlite::Connection(source).exec("CREATE TABLE p (y TEXT)");
    const Path linked_folder = elsewhere / "stores";
    std::filesystem::create_directory_symlink(dir.path(), linked_folder);
    for (const Path& store : installation_store_files()) {
        ASSERT_FALSE(std::filesystem::exists(store)) << store;
        for (const Path& target : {store, linked_folder / store.filename()}) {
            SCOPED_TRACE(target.string());
            EXPECT_EQ(testing::error_message<Error>([&] { sqlite::export_file(source, target); }),
                      sqlite::store_in_use_text(target));
            EXPECT_FALSE(std::filesystem::exists(store));
        }
    }
    // A new file beside them is written as asked.
    sqlite::export_file(source, dir / "my-backup.db");
    EXPECT_TRUE(std::filesystem::exists(dir / "my-backup.db"));
}

// The list is the stores' own: every file the stores of each mode make in
// an empty store folder when they are opened is one of them.
TEST_F(InstallationStores, NameEveryFileTheStoresMake) {
    database::initialize(airfoil_source::catalogue_file());
    propeller_db::PropellerDB{};
    for (std::string_view kind : aircraft_db::KINDS) {
        aircraft_db::AircraftDB{kind};
        simulation_db::SimulationDB{kind};
    }
    autocalc_db::initialize();
    const std::vector<Path> stores = installation_store_files();
    int made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal")) continue;
        ++made;
        EXPECT_TRUE(std::any_of(stores.begin(), stores.end(),
                                [&](const Path& store) { return std::filesystem::equivalent(store, entry.path()); }))
            << name;
    }
    EXPECT_GE(made, 7);
}

}  // namespace
}  // namespace halvane
