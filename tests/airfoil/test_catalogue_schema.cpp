// Catalogue file layout, widening, settings, cascades and maintenance.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "airfoil/database.h"
#include "airfoil_test_support.h"
#include "support/damaged_copies.h"
#include "support/killed_writer.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::database;
using halvane::testing::TempDir;

namespace {

std::vector<std::string> schema_objects(const Path& db) {
    Connection conn = connect(db);
    auto stmt = conn.prepare("SELECT type || ':' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1");
    std::vector<std::string> out;
    while (stmt.step()) out.push_back(stmt.get_text(0));
    return out;
}

// Every row of every table (sqlite_sequence included), column by column, as text.
std::string dump_rows(const Path& db) {
    Connection conn = connect(db);
    auto tables = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::string out;
    while (tables.step()) {
        const std::string table = tables.get_text(0);
        out += "[" + table + "]\n";
        auto rows = conn.prepare("SELECT * FROM " + table + " ORDER BY rowid");
        while (rows.step()) {
            for (int c = 0; c < rows.column_count(); ++c) {
                out += rows.column_name(c) + "=" + (rows.is_null(c) ? "NULL" : rows.get_text(c)) + ";";
            }
            out += "\n";
        }
    }
    return out;
}

int file_version(const Path& db) {
    Connection conn = connect(db);
    return sqlite::user_version(conn);
}

Eigen::MatrixX2d square_loop() {
    Eigen::MatrixX2d p(5, 2);
    p << 1, 0, 0.5, 0.05, 0, 0, 0.5, -0.05, 1, 0;
    return p;
}

// A run of `n` points with a log; statuses come from `aborted` / `error`.
int64_t add_run(const Path& db, int64_t airfoil_id, const std::string& log = "", bool aborted = false,
                const std::string& error = "") {
    TheoryResult result;
    result.log = log;
    result.aborted = aborted;
    TheoryPoint p(1.0);
    p.values["CL"] = 0.1;
    result.points.push_back(p);
    RunSettings settings{1e5, 0, 9, 1, 1, 100, 0, 1, 1, 120};
    return save_analysis(db, airfoil_id, settings, &result, "/bin/engine", error, "Theory", "1");
}

class CatalogueSchema : public ::testing::Test {
protected:
    TempDir dir;
    Path db = dir / "airfoils.sqlite3";
};

}  // namespace

TEST_F(CatalogueSchema, InitializeLaysDownSixTablesAndFiveIndexesOnce) {
    initialize(db);
    const auto objects = schema_objects(db);
    const std::vector<std::string> expected = {
        "index:idx_airfoils_camber", "index:idx_airfoils_name", "index:idx_airfoils_thickness",
        "index:idx_polar_run",       "index:idx_runs_airfoil",  "table:airfoils",
        "table:analysis_runs",       "table:app_settings",      "table:coordinates",
        "table:polar_points",        "table:solvers"};
    EXPECT_EQ(objects, expected);
    save_airfoil(db, "a", "a.dat", square_loop(), "test");
    initialize(db);
    EXPECT_EQ(schema_objects(db), expected);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM airfoils"), 1);
}

TEST_F(CatalogueSchema, InitializeWidensAnOlderFile) {
    {
        Connection conn = connect(db);
        conn.exec(
            "CREATE TABLE airfoils (id INTEGER PRIMARY KEY, name TEXT NOT NULL, filename TEXT NOT NULL UNIQUE, "
            "source TEXT NOT NULL DEFAULT 'x', source_format TEXT NOT NULL DEFAULT 'Selig', point_count INTEGER "
            "NOT NULL, max_thickness REAL, max_thickness_x REAL, max_camber REAL, max_camber_x REAL, raw_text TEXT "
            "NOT NULL, imported_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
            "CREATE TABLE polar_points (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, sequence INTEGER NOT NULL, "
            "request_alpha REAL NOT NULL, converged INTEGER NOT NULL, alpha REAL, cl REAL, cd REAL, cdp REAL, "
            "cm REAL, top_xtr REAL, bot_xtr REAL, cp_json TEXT, bl_json TEXT, UNIQUE(run_id, sequence));"
            "INSERT INTO airfoils(name, filename, point_count, raw_text) VALUES ('old', 'old.dat', 0, '');"
            "INSERT INTO polar_points(run_id, sequence, request_alpha, converged) VALUES (1, 0, 0.0, 1);");
    }
    initialize(db);
    Connection conn = connect(db);
    auto cols = sqlite::table_columns(conn, "airfoils");
    EXPECT_EQ(cols[cols.size() - 2], "repair_note");
    EXPECT_EQ(cols.back(), "original_text");
    EXPECT_EQ(sqlite::table_columns(conn, "polar_points").back(), "solver_data_json");
    auto a = conn.prepare("SELECT repair_note FROM airfoils");
    ASSERT_TRUE(a.step());
    EXPECT_EQ(a.get_text("repair_note"), "");
    auto p = conn.prepare("SELECT solver_data_json FROM polar_points");
    ASSERT_TRUE(p.step());
    EXPECT_TRUE(p.is_null("solver_data_json"));
    // Reading by name gives the same record as in a new file.
    EXPECT_EQ(get_airfoil(db, 1).first->repair_note, "");
    EXPECT_EQ(file_version(db), SCHEMA_VERSION);
}

TEST_F(CatalogueSchema, ACatalogueMadeBeforeVersionsKeepsEveryRow) {
    // The file as the program made it before versions were recorded: the
    // schema script alone, a row in every table, one airfoil deleted.
    {
        Connection conn = connect(db);
        conn.exec(SCHEMA);
        conn.exec(
            "INSERT INTO airfoils(name, filename, point_count, max_thickness, raw_text, repair_note) VALUES "
            "('a', 'a.dat', 2, 0.12, 'a\n1 0\n0 0\n', 'note'), ('gone', 'gone.dat', 0, NULL, '', ''),"
            "('b', 'b.dat', 1, NULL, 'b', '');"
            "DELETE FROM airfoils WHERE name = 'gone';"
            "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.0), (3, 0, 0.5, 0.25);"
            "INSERT INTO solvers(name, version, executable) VALUES ('XFOIL', '6.99', '/usr/bin/xfoil'),"
            "('Theory', '1', NULL);"
            "INSERT INTO analysis_runs(airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count, log) "
            "VALUES (1, 1, 'completed', 2e5, 0, 9, 1, 1, 100, -2, 2, 2, 160, 1, 2, 'ログ'),"
            "(3, 2, 'failed', 1e5, 0.1, 7, 0.5, 1, 50, 0, 0, 1, 120, 0, 1, '');"
            "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cp_json, bl_json, "
            "solver_data_json) VALUES (1, 0, -2, 1, -2.0, 0.1, '[[1,0,0.5]]', '[]', '{\"k\":1}'),"
            "(1, 1, 2, 0, NULL, NULL, NULL, NULL, NULL), (2, 0, 0, 0, NULL, NULL, NULL, NULL, NULL);"
            "INSERT INTO app_settings VALUES ('xfoil_executable', '/opt/xfoil'), ('airfoil_auto_repair', '0');");
    }
    const std::string before = dump_rows(db);
    ASSERT_EQ(file_version(db), 0);
    for (const char* table : {"airfoils", "coordinates", "solvers", "analysis_runs", "polar_points", "app_settings"}) {
        EXPECT_GT(halvane::testing::query_int(db, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }

    EXPECT_EQ(get_setting(db, XFOIL_EXECUTABLE_KEY), "/opt/xfoil");  // a read migrates it
    EXPECT_EQ(file_version(db), SCHEMA_VERSION);
    // Every row as it was; the airfoils gained the empty original_text, the
    // runs the empty settings_key.
    std::string after = dump_rows(db);
    for (const std::string added : {"original_text=NULL;", "settings_key=NULL;"}) {
        for (size_t at; (at = after.find(added)) != std::string::npos;) after.erase(at, added.size());
    }
    EXPECT_EQ(after, before);
    EXPECT_FALSE(auto_repair_enabled(db));
    EXPECT_EQ(get_airfoil(db, 1).second.rows(), 2);
    EXPECT_EQ(list_analysis_runs(db, 3).front().solver_name, "Theory");
    // The id of the deleted airfoil stays used.
    EXPECT_EQ(save_airfoil(db, "c", "c.dat", square_loop(), "test"), 4);
}

TEST_F(CatalogueSchema, ACatalogueOfANewerProgramIsRefusedUntouched) {
    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    add_run(db, a);
    // A copy is another file to this process, not yet checked.
    const Path newer = dir / "newer.sqlite3";
    std::filesystem::copy_file(db, newer);
    connect(newer).exec("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION + 1));
    const std::string bytes = halvane::testing::read_file(newer);
    const Path foils = dir / "foils";
    std::filesystem::create_directories(foils);
    halvane::testing::write_file(foils / "x.dat", "x\n1 0\n0.5 0.1\n0 0\n0.5 -0.1\n1 0\n");

    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"get_setting", [&] { get_setting(newer, "k"); }},
        {"set_setting", [&] { set_setting(newer, "k", "v"); }},
        {"save_airfoil", [&] { save_airfoil(newer, "b", "b.dat", square_loop(), "test"); }},
        {"import_directory", [&] { import_directory(newer, foils); }},
        {"save_analysis", [&] { add_run(newer, a); }},
        {"list_analysis_runs", [&] { list_analysis_runs(newer, a); }},
    };
    for (const auto& [name, operation] : operations) {
        const std::string message = halvane::testing::error_message<sqlite::SchemaTooNew>(operation);
        EXPECT_NE(message.find("「翼型データベース」"), std::string::npos) << name << ": " << message;
        EXPECT_NE(message.find("newer.sqlite3"), std::string::npos) << name << ": " << message;
    }
    EXPECT_EQ(halvane::testing::read_file(newer), bytes);
}

TEST_F(CatalogueSchema, ReadsTakeNoWriteLockForTheSchema) {
    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    const Path copy = dir / "copy.sqlite3";
    std::filesystem::copy_file(db, copy);  // up to date, but not yet seen by this process
    std::unique_lock held(WRITE_LOCK);
    auto reader = std::async(std::launch::async, [&] {
        for (const Path& file : {db, copy}) {
            get_setting(file, "k");
            auto_repair_enabled(file);
            list_analysis_runs(file, a);
        }
        return file_version(copy);
    });
    const bool finished = reader.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    held.unlock();
    EXPECT_EQ(reader.get(), SCHEMA_VERSION);
    EXPECT_TRUE(finished);
}

TEST_F(CatalogueSchema, SettingsDefaultsReplaceAndRepairSwitch) {
    EXPECT_FALSE(std::filesystem::exists(db));
    EXPECT_EQ(get_setting(db, "missing"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(db));
    EXPECT_EQ(get_setting(db, "missing", std::string("dflt")), "dflt");
    set_setting(db, "xfoil_executable", "/a");
    set_setting(db, "xfoil_executable", "/b");
    EXPECT_EQ(get_setting(db, "xfoil_executable"), "/b");
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM app_settings"), 1);

    EXPECT_TRUE(auto_repair_enabled(db));  // no row
    for (const auto& [value, expected] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"0", false}, {"yes", true}, {"", true}, {"00", true}}) {
        set_setting(db, AUTO_REPAIR_KEY, value);
        EXPECT_EQ(auto_repair_enabled(db), expected) << value;
    }
    set_auto_repair(db, true);
    EXPECT_EQ(get_setting(db, AUTO_REPAIR_KEY), "1");
    set_auto_repair(db, false);
    EXPECT_EQ(get_setting(db, AUTO_REPAIR_KEY), "0");
    EXPECT_FALSE(auto_repair_enabled(db));
}

TEST_F(CatalogueSchema, NotADatabaseFailsWithDatabaseErrorButRepairSwitchReadsOn) {
    std::ofstream(db) << "this is not a database file at all, just some text that is long enough";
    EXPECT_THROW(initialize(db), DatabaseError);
    EXPECT_THROW(get_setting(db, "k"), DatabaseError);
    EXPECT_TRUE(auto_repair_enabled(db));
}

TEST_F(CatalogueSchema, AnEmptyFileIsSetUpAndDamagedCopiesAreNeverWrittenNorReadWithRowsMissing) {
    std::ofstream{db};
    initialize(db);
    EXPECT_EQ(file_version(db), SCHEMA_VERSION);
    EXPECT_TRUE(usable(db));

    for (int i = 0; i < 3; ++i) {
        const int64_t id = save_airfoil(db, "loop" + std::to_string(i), "loop" + std::to_string(i) + ".dat",
                                        square_loop(), "text");
        add_run(db, id, std::string(3000, 'x'));
    }
    const int refused = halvane::testing::expect_damage_reported(
        dir.path(), halvane::testing::read_file(db),
        [](const Path& p) {
            const bool usable_before = usable(p);
            initialize(p);
            EXPECT_TRUE(usable_before);
            return count_analysis_runs(p) * 100 + static_cast<int64_t>(search(p, "").size());
        },
        303);
    EXPECT_GT(refused, 0);
    // The catalogue lookups take a damaged file as no catalogue.
    const Path noise = dir / "noise.sqlite3";
    halvane::testing::write_file(noise, std::string(8192, 'z'));
    EXPECT_FALSE(usable(noise));
    EXPECT_FALSE(usable(dir / "missing.sqlite3"));
}

TEST_F(CatalogueSchema, ConstraintsAndCascades) {
    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    const int64_t b = save_airfoil(db, "b", "A.dat", square_loop(), "test");  // case differs: accepted
    EXPECT_NE(a, b);
    add_run(db, a);
    add_run(db, b);
    {
        Connection conn = connect(db);
        EXPECT_THROW(conn.prepare("INSERT INTO coordinates VALUES (999, 0, 0.0, 0.0)").run(), DatabaseError);
        EXPECT_THROW(conn.prepare("INSERT INTO airfoils(name, filename, point_count, raw_text) VALUES "
                                  "('x', 'a.dat', 0, '')")
                         .run(),
                     DatabaseError);
        EXPECT_THROW(conn.prepare("DELETE FROM solvers").run(), DatabaseError);  // runs refer to it
    }
    EXPECT_TRUE(delete_airfoil(db, a));
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM coordinates WHERE airfoil_id=" + std::to_string(a)), 0);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM analysis_runs"), 1);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM polar_points"), 1);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM solvers"), 1);
    EXPECT_FALSE(delete_airfoil(db, a));
    EXPECT_FALSE(delete_airfoil(db, 424242));
}

TEST_F(CatalogueSchema, DeletedIdIsNeverReused) {
    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    const int64_t b = save_airfoil(db, "b", "b.dat", square_loop(), "test");
    ASSERT_TRUE(delete_airfoil(db, b));
    const int64_t c = save_airfoil(db, "c", "c.dat", square_loop(), "test");
    EXPECT_GT(c, b);
    EXPECT_GT(b, a);
}

TEST_F(CatalogueSchema, WriteLockIsReentrantForInitialize) {
    std::lock_guard outer(WRITE_LOCK);
    initialize(db);  // takes the lock again on the same thread
    set_setting(db, "k", "v");
    EXPECT_EQ(get_setting(db, "k"), "v");
}

TEST_F(CatalogueSchema, MaintenanceCountsSizesAndDeletes) {
    initialize(db);
    EXPECT_EQ(count_analysis_runs(db), 0);
    EXPECT_EQ(analysis_data_size(db), 0);
    EXPECT_EQ(delete_all_analysis_runs(db), 0);

    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    const int64_t b = save_airfoil(db, "b", "b.dat", square_loop(), "test");
    EXPECT_EQ(delete_analysis_runs_for_airfoil(db, a), 0);
    add_run(db, a, "0123456789");                    // completed
    add_run(db, a, "", true);                        // aborted
    add_run(db, a, "", false, "失敗");               // failed
    add_run(db, b, "ログ文字列ログ文字列ログ");      // 12 characters, not bytes
    EXPECT_EQ(count_analysis_runs(db), 4);
    EXPECT_EQ(analysis_data_size(db), 10 + 2 + 12);

    EXPECT_EQ(delete_analysis_runs_for_airfoil(db, a), 3);
    EXPECT_EQ(count_analysis_runs(db), 1);
    EXPECT_EQ(get_airfoil(db, a).second.rows(), 5);

    set_setting(db, "k", "v");
    EXPECT_EQ(delete_all_analysis_runs(db), 1);
    EXPECT_EQ(count_analysis_runs(db), 0);
    EXPECT_EQ(analysis_data_size(db), 0);
    EXPECT_EQ(all_airfoils(db).size(), 2u);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM solvers"), 1);
    EXPECT_EQ(get_setting(db, "k"), "v");
}

TEST_F(CatalogueSchema, MaintenanceWritesNothingIntoADamagedFile) {
    // Damage that came after the catalogue was opened (another program, the
    // disk): a deletion went on writing into the file and told how many runs
    // it had deleted, fewer than the file held, and VACUUM failed as if the
    // disk were full.
    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    const int64_t b = save_airfoil(db, "b", "b.dat", square_loop(), "test");
    std::vector<int64_t> runs;
    for (int i = 0; i < 12; ++i) runs.push_back(add_run(db, i % 2 == 0 ? a : b, std::string(3000, 'x')));
    const auto listed = analysis_run_keys(db);
    const std::string sound = halvane::testing::read_file(db);
    const Path file = dir / "damaged.sqlite3";
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"delete_airfoil", [&] { delete_airfoil(file, a); }},
        {"delete_analysis_runs_for_airfoil", [&] { delete_analysis_runs_for_airfoil(file, b); }},
        {"delete_all_analysis_runs", [&] { delete_all_analysis_runs(file); }},
        {"delete_listed_runs", [&] { delete_listed_runs(file, listed); }},
        {"delete_analysis_run", [&] { delete_analysis_run(file, runs.front()); }},
        {"vacuum", [&] { vacuum(file); }},
    };
    for (const auto& copy : halvane::testing::damaged_copies(sound)) {
        if (!copy.must_be_refused) continue;
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(copy.label + ", " + name);
            halvane::testing::write_file(file, copy.bytes);
            try {
                write();
                ADD_FAILURE() << "done on a damaged file";
            } catch (const sqlite::StoreDamaged& e) {
                EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            } catch (const DatabaseError& e) {
                ADD_FAILURE() << "not told as damage: " << e.what();
            }
            EXPECT_TRUE(halvane::testing::read_file(file) == copy.bytes) << "the damaged file was written";
        }
    }
    // The sound file is still worked on.
    EXPECT_EQ(delete_analysis_runs_for_airfoil(db, b), 6);
    EXPECT_TRUE(delete_airfoil(db, a));
    EXPECT_EQ(count_analysis_runs(db), 0);
}

TEST_F(CatalogueSchema, SavesWriteNothingIntoAFileDamagedAfterItWasOpened) {
    // The catalogue is checked when this process first opens it; damage that
    // came later (another program, the disk) was written into by the saves
    // of airfoils and runs, the folder import and the repair, which relied on
    // that first check alone.
    const Path file = dir / "used.sqlite3";
    const int64_t a = save_airfoil(file, "a", "a.dat", square_loop(), "test");
    for (int i = 0; i < 12; ++i) add_run(file, a, std::string(3000, 'x'));
    const std::string sound = halvane::testing::read_file(file);
    const Path folder = dir / "dat";
    std::filesystem::create_directories(folder);
    halvane::testing::write_file(folder / "new.dat", "NEW\n1 0\n0.5 0.06\n0 0\n0.5 -0.04\n1 0\n");
    int saved = 0;
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"save_airfoil", [&] { save_airfoil(file, "b", "b" + std::to_string(++saved) + ".dat", square_loop(), "test"); }},
        {"save_analysis", [&] { add_run(file, a); }},
        {"import_directory", [&] { import_directory(file, folder, {}, false); }},
        {"repair_airfoil", [&] { repair_airfoil(file, a); }},
    };
    for (const auto& copy : halvane::testing::damaged_copies(sound)) {
        if (!copy.must_be_refused) continue;
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(copy.label + ", " + name);
            halvane::testing::write_file(file, copy.bytes);  // the same file, damaged in place
            try {
                write();
                ADD_FAILURE() << "written into a damaged file";
            } catch (const sqlite::StoreDamaged& e) {
                EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            } catch (const std::exception& e) {
                // The repair reads the airfoil before it writes; a read that
                // meets the damage may refuse what it read.
                if (std::string_view(name) != "repair_airfoil") ADD_FAILURE() << "not told as damage: " << e.what();
            }
            EXPECT_TRUE(halvane::testing::read_file(file) == copy.bytes) << "the damaged file was written";
        }
    }
    // The file made sound again is written as before.
    halvane::testing::write_file(file, sound);
    EXPECT_GT(save_airfoil(file, "c", "c.dat", square_loop(), "test"), a);
    EXPECT_GT(add_run(file, a), 0);
    EXPECT_EQ(import_directory(file, folder, {}, false).imported, 1);
}

// Another instance of the program on the same catalogue, killed part-way
// through a save, leaves its rollback journal beside the file. The next
// write plays it back, as SQLite does on the next connection that reads the
// file, and goes on: every write was refused ("attempt to write a readonly
// database") by the check it makes first, which looked at the file read-only.
TEST_F(CatalogueSchema, WritesGoOnAfterAWriterKilledMidTransaction) {
    const Path file = dir / "shared.sqlite3";
    const int64_t a = save_airfoil(file, "a", "a.dat", square_loop(), "test");
    const int64_t b = save_airfoil(file, "b", "b.dat", square_loop(), "test");
    std::vector<int64_t> runs;
    for (int i = 0; i < 8; ++i) runs.push_back(add_run(file, i % 2 == 0 ? a : b, std::string(3000, 'x')));
    const auto listed = analysis_run_keys(file);
    const Path folder = dir / "dat";
    std::filesystem::create_directories(folder);
    halvane::testing::write_file(folder / "new.dat", "NEW\n1 0\n0.5 0.06\n0 0\n0.5 -0.04\n1 0\n");
    // Rows changed, and more pages written than its cache holds.
    const std::string dead_save =
        "UPDATE airfoils SET name = 'lost';"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO app_settings(key, value) SELECT 'lost ' || i, hex(randomblob(800)) FROM n";
    const std::pair<const char*, std::function<bool()>> writes[] = {
        {"save_airfoil", [&] { return save_airfoil(file, "c", "c.dat", square_loop(), "test") > b; }},
        {"save_analysis", [&] { return add_run(file, a) > runs.back(); }},
        {"import_directory", [&] { return import_directory(file, folder, {}, false).imported == 1; }},
        {"repair_airfoil", [&] { return repair_airfoil(file, a).first.rows() > 0; }},
        {"delete_analysis_run", [&] { return delete_analysis_run(file, runs[0]), true; }},
        {"delete_listed_runs", [&] { return delete_listed_runs(file, {listed[1], listed[2]}) == 2; }},
        {"delete_analysis_runs_for_airfoil", [&] { return delete_analysis_runs_for_airfoil(file, b) == 3; }},
        {"delete_all_analysis_runs", [&] { return delete_all_analysis_runs(file) > 0; }},
        {"delete_airfoil", [&] { return delete_airfoil(file, b); }},
        {"vacuum", [&] { return vacuum(file), true; }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(halvane::testing::kill_a_writer_mid_transaction(file, dead_save));
        try {
            EXPECT_TRUE(write()) << "the write did not do its work";
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
        EXPECT_EQ(halvane::testing::query_int(file, "SELECT COUNT(*) FROM app_settings WHERE key LIKE 'lost%'"), 0);
        EXPECT_EQ(halvane::testing::query_int(file, "SELECT COUNT(*) FROM airfoils WHERE name = 'lost'"), 0);
        Connection conn = connect(file);
        EXPECT_EQ(sqlite::all_rows(conn, "PRAGMA quick_check").front().text("quick_check"), "ok");
    }
    EXPECT_EQ(halvane::testing::query_int(file, "SELECT COUNT(*) FROM airfoils"), 3);  // a, c and NEW
}

// A file damaged where the dead writer's journal does not reach is damaged
// still once the journal is played back: it is refused as damaged, and
// nothing of the save reaches it.
TEST_F(CatalogueSchema, AFileDamagedBesideAHotJournalIsRefused) {
    const Path file = dir / "shared.sqlite3";
    const int64_t a = save_airfoil(file, "a", "a.dat", square_loop(), "test");
    for (int i = 0; i < 8; ++i) add_run(file, a, std::string(3000, 'x'));
    const int64_t root =
        halvane::testing::query_int(file, "SELECT rootpage FROM sqlite_master WHERE name = 'polar_points'");
    const auto page = static_cast<size_t>(halvane::testing::query_int(file, "PRAGMA page_size"));
    ASSERT_NO_FATAL_FAILURE(halvane::testing::kill_a_writer_mid_transaction(
        file, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
              "INSERT INTO app_settings(key, value) SELECT 'lost ' || i, hex(randomblob(800)) FROM n"));
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(static_cast<std::streamoff>(static_cast<size_t>(root - 1) * page));
        bytes << std::string(page, '\x55');
    }
    try {
        save_airfoil(file, "unwanted", "unwanted.dat", square_loop(), "test");
        ADD_FAILURE() << "written into a damaged file";
    } catch (const sqlite::StoreDamaged& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not told as damage: " << e.what();
    }
    const std::string after = halvane::testing::read_file(file);
    EXPECT_EQ(after.find("unwanted"), std::string::npos) << "the save reached the file";
    EXPECT_TRUE(after.substr(static_cast<size_t>(root - 1) * page, page) == std::string(page, '\x55'))
        << "the damage was changed";
}

TEST_F(CatalogueSchema, AnalysisDataSizeCountsPointPayloads) {
    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    TheoryResult result;
    result.log = "0123456789";
    result.points.emplace_back(0.0);
    result.points.back().cp = Table::Zero(1, 3);  // "[[0.0,0.0,0.0]]": 15 characters
    save_analysis(db, a, RunSettings{}, &result, "", "", "T", "1");
    EXPECT_EQ(analysis_data_size(db), 10 + 15);
}

TEST_F(CatalogueSchema, VacuumShrinksAfterDeletesAndKeepsContent) {
    const int64_t a = save_airfoil(db, "a", "a.dat", square_loop(), "test");
    for (int i = 0; i < 20; ++i) add_run(db, a, std::string(20000, 'x'));
    delete_all_analysis_runs(db);
    const auto before = std::filesystem::file_size(db);
    vacuum(db);
    EXPECT_LT(std::filesystem::file_size(db), before);
    EXPECT_EQ(get_airfoil(db, a).first->name, "a");
    vacuum(db);
    EXPECT_EQ(all_airfoils(db).size(), 1u);
}

TEST_F(CatalogueSchema, MaintenanceOnAFileWithoutTablesFails) {
    EXPECT_THROW(count_analysis_runs(db), DatabaseError);
    EXPECT_THROW(delete_airfoil(db, 1), DatabaseError);
    EXPECT_THROW(delete_all_analysis_runs(db), DatabaseError);
}
