// The result database of the glide calculations damaged in place after this
// process opened it (another program wrote over it): every operation refuses
// the file in the store's own damaged-store sentence and leaves its bytes as
// they are; a lock another program holds stays a lock.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/data_location.h"
#include "common/sqlite_db.h"
#include "flight/zephrim3dof.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/nonlinear3dof.h"
#include "support/short_glide.h"
#include "support/test_support.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::autocalc_db {
namespace {

namespace fs = std::filesystem;
using halvane::testing::read_file;
using halvane::testing::TempDir;
using halvane::testing::write_file;

using halvane::testing::short_glide;

int64_t store(const fs::path& file, double distance) {
    wing::SectionCase panel;
    panel.panel = 1;
    panel.eta_end = 1.0;
    panel.chord_m = 1.0;
    panel.airfoil_name = "A";
    SaveOptions options;
    options.path = file;
    return save_run(short_glide(distance), flight::vr36_params(), aircraft::glider_airframe(), {panel}, options);
}

// One operation of the store; `reads_rows`: it reads the rows of a table.
struct Operation {
    const char* name;
    std::function<void()> run;
    bool reads_rows = true;
};

// Every operation of the store on `file`; `id` is a stored run's.
std::vector<Operation> operations(const fs::path& file, int64_t id) {
    return {
        {"initialize", [=] { initialize(file); }, false},
        {"save_run", [=] { store(file, 12.0); }},
        {"ranking", [=] { ranking(100, "", file); }},
        {"ranking of a kind", [=] { ranking(100, "glider", file); }},
        {"ranking_with_airfoils", [=] { ranking_with_airfoils(200, file); }},
        {"sections_of", [=] { sections_of(id, file); }},
        {"track_of", [=] { track_of(id, file); }},
        {"run_count", [=] { run_count(file); }},
        {"orphaned_runs", [=] { orphaned_runs(file); }},
        {"delete_run", [=] { delete_run(id, file); }},
        {"delete_all", [=] { delete_all(file); }},
        {"vacuum", [=] { vacuum(file); }},
    };
}

// The bytes of another program's database, of a table of its own.
std::string other_programs_database(const fs::path& folder) {
    const fs::path other = folder / "other.db";
    fs::remove(other);
    sqlite::Connection(other).exec(
        "CREATE TABLE measurements (id INTEGER PRIMARY KEY, value REAL);"
        "INSERT INTO measurements (value) VALUES (1.5);"
        "PRAGMA user_version = 1");
    return read_file(other);
}

// The file with the first bytes of the root page of every table and index
// overwritten (no kind of page starts with 'Z'): its head and schema are
// sound, its rows cannot be read.
std::string root_pages_overwritten(const fs::path& file) {
    int64_t page_size = 0;
    std::vector<int64_t> roots;
    {
        sqlite::Connection conn(file, sqlite::Access::ReadOnly);
        page_size = *sqlite::all_rows(conn, "PRAGMA page_size").front().integer("page_size");
        for (const auto& row : sqlite::all_rows(conn, "SELECT rootpage FROM sqlite_master WHERE rootpage > 1"))
            roots.push_back(*row.integer("rootpage"));
    }
    EXPECT_GE(roots.size(), 6u);
    std::string bytes = read_file(file);
    for (const int64_t root : roots)
        bytes.replace(static_cast<size_t>((root - 1) * page_size), 64, std::string(64, 'Z'));
    return bytes;
}

// The airfoil catalogue save_run reads thicknesses from is a test's own.
class AutocalcDamagedAfterOpening : public ::testing::Test {
protected:
    void SetUp() override { set_store_folder(stores.path()); }
    void TearDown() override { set_store_folder({}); }
    TempDir stores;
};

TEST_F(AutocalcDamagedAfterOpening, EveryOperationRefusesTheFileInTheStoresWordsAndKeepsIt) {
    const struct {
        const char* name;
        std::function<std::string(const fs::path& file)> bytes;
        bool rows_only = false;  // the damage lies in the rows alone
    } damages[] = {
        {"not a SQLite file", [](const fs::path&) { return std::string(9000, 'Z'); }},
        {"the root pages of its tables and indexes overwritten", root_pages_overwritten, true},
        {"another program's database",
         [](const fs::path& file) { return other_programs_database(file.parent_path()); }},
    };
    for (const auto& damage : damages) {
        TempDir dir;
        const fs::path file = dir / "autocalc.db";
        const int64_t id = store(file, 20.0);
        for (const Operation& operation : operations(file, id)) {
            SCOPED_TRACE(std::string(damage.name) + ", " + operation.name);
            // Each operation meets the file sound first, then damaged in place
            // (the file keeps its identity on disk).
            ASSERT_NO_THROW(run_count(file));
            const std::string sound = read_file(file);
            const std::string bytes = damage.bytes(file);
            write_file(file, bytes);
            try {
                operation.run();
                // An operation that reads no row cannot see rows damaged.
                EXPECT_TRUE(damage.rows_only && !operation.reads_rows) << "the damaged file was not refused";
            } catch (const sqlite::StoreDamaged& e) {
                const std::string told = e.what();
                const std::string store_and_file = "「自動計算データベース」のファイル " + file.string() + " は";
                EXPECT_NE(told.find(store_and_file), std::string::npos) << told;
                EXPECT_NE(told.find("ファイルには手を加えていません"), std::string::npos) << told;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not refused as damaged: " << e.what();
            }
            EXPECT_TRUE(read_file(file) == bytes) << "the damaged file was written";
            write_file(file, sound);
        }
    }
}

// A writer of another program holding the file: the store waits its busy
// time-out and fails as busy; the file is no damaged one.
TEST_F(AutocalcDamagedAfterOpening, AFileHeldByAnotherWriterIsBusyNotDamaged) {
    TempDir dir;
    const fs::path file = dir / "autocalc.db";
    const int64_t id = store(file, 20.0);
    sqlite::Connection other(file);
    other.exec("BEGIN IMMEDIATE");
    try {
        delete_run(id, file);
        ADD_FAILURE() << "the held file was written";
    } catch (const sqlite::StoreDamaged& e) {
        ADD_FAILURE() << "a lock told as damage: " << e.what();
    } catch (const sqlite::DatabaseError& e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY) << e.what();
    }
    other.rollback();
    EXPECT_EQ(run_count(file), 1);
}

}  // namespace
}  // namespace halvane::autocalc_db
