// Catalogue file layout, connections, settings and maintenance.
#include "airfoil/database.h"

#include <string>

namespace halvane::database {

// airfoils.id carries AUTOINCREMENT so that the id of a deleted airfoil is
// never handed to another one: models refer to airfoils by id.
const char* const SCHEMA =
    "PRAGMA foreign_keys = ON;\n"
    "CREATE TABLE IF NOT EXISTS airfoils (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "filename TEXT NOT NULL UNIQUE, source TEXT NOT NULL DEFAULT 'UIUC Airfoil Coordinates Database', "
    "source_format TEXT NOT NULL DEFAULT 'Selig', point_count INTEGER NOT NULL, max_thickness REAL, "
    "max_thickness_x REAL, max_camber REAL, max_camber_x REAL, raw_text TEXT NOT NULL, "
    "repair_note TEXT NOT NULL DEFAULT '', imported_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);\n"
    "CREATE TABLE IF NOT EXISTS coordinates (airfoil_id INTEGER NOT NULL REFERENCES airfoils(id) ON DELETE "
    "CASCADE, sequence INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL, PRIMARY KEY (airfoil_id, sequence));\n"
    "CREATE INDEX IF NOT EXISTS idx_airfoils_name ON airfoils(name COLLATE NOCASE);\n"
    "CREATE INDEX IF NOT EXISTS idx_airfoils_thickness ON airfoils(max_thickness);\n"
    "CREATE INDEX IF NOT EXISTS idx_airfoils_camber ON airfoils(max_camber);\n"
    "CREATE TABLE IF NOT EXISTS solvers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, version TEXT NOT NULL, "
    "executable TEXT, UNIQUE(name, version));\n"
    "CREATE TABLE IF NOT EXISTS analysis_runs (id INTEGER PRIMARY KEY, airfoil_id INTEGER NOT NULL "
    "REFERENCES airfoils(id) ON DELETE CASCADE, solver_id INTEGER NOT NULL REFERENCES solvers(id), "
    "status TEXT NOT NULL, reynolds REAL NOT NULL, mach REAL NOT NULL, ncrit REAL NOT NULL, "
    "xtr_top REAL NOT NULL, xtr_bot REAL NOT NULL, iter_limit INTEGER NOT NULL, alpha_start REAL NOT NULL, "
    "alpha_end REAL NOT NULL, alpha_step REAL NOT NULL, panel_count INTEGER NOT NULL, "
    "converged_count INTEGER NOT NULL DEFAULT 0, requested_count INTEGER NOT NULL DEFAULT 0, "
    "log TEXT NOT NULL DEFAULT '', error_message TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);\n"
    "CREATE TABLE IF NOT EXISTS polar_points (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL "
    "REFERENCES analysis_runs(id) ON DELETE CASCADE, sequence INTEGER NOT NULL, request_alpha REAL NOT NULL, "
    "converged INTEGER NOT NULL, alpha REAL, cl REAL, cd REAL, cdp REAL, cm REAL, top_xtr REAL, bot_xtr REAL, "
    "cp_json TEXT, bl_json TEXT, solver_data_json TEXT, UNIQUE(run_id, sequence));\n"
    "CREATE INDEX IF NOT EXISTS idx_runs_airfoil ON analysis_runs(airfoil_id, created_at);\n"
    "CREATE INDEX IF NOT EXISTS idx_polar_run ON polar_points(run_id, sequence);\n"
    "CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n";

std::recursive_mutex WRITE_LOCK;

Connection connect(const Path& path) { return sqlite::open_store(path); }

// Version 1 is the catalogue as it was before versions were recorded: SCHEMA
// lays down what is missing, and a file from before the two later columns
// gains them (the added columns come last in their tables). Later changes of
// the file are further migrations appended here.
// Version 2: airfoils.original_text, the imported file text that a repair's
// rewrite of raw_text replaced (NULL while raw_text is that text).
// Version 3: analysis_runs.settings_key, the settings of a theory run that the
// ten condition columns do not hold (NULL for runs that need none).
const sqlite::Schema& detail::catalogue_schema() {
    static const sqlite::Schema schema{
        "翼型データベース",
        {{1, SCHEMA,
          [](Connection& conn) {
              sqlite::add_missing_columns(conn, "polar_points", {{"solver_data_json", "TEXT"}});
              sqlite::add_missing_columns(conn, "airfoils", {{"repair_note", "TEXT NOT NULL DEFAULT ''"}});
          }},
         {2, "",
          [](Connection& conn) { sqlite::add_missing_columns(conn, "airfoils", {{"original_text", "TEXT"}}); }},
         {3, "",
          [](Connection& conn) {
              sqlite::add_missing_columns(conn, "analysis_runs", {{"settings_key", "TEXT"}});
          }}}};
    return schema;
}

const std::vector<sqlite::IdReference>& detail::airfoil_rows() {
    static const std::vector<sqlite::IdReference> rows = {{"coordinates", "airfoil_id"}, {"analysis_runs", "airfoil_id"}};
    return rows;
}

const std::vector<sqlite::IdReference>& detail::run_rows() {
    static const std::vector<sqlite::IdReference> rows = {{"polar_points", "run_id"}};
    return rows;
}

void initialize(const Path& path) { sqlite::ensure_schema(path, detail::catalogue_schema(), WRITE_LOCK); }

void check_file(const Path& path) { sqlite::check_store_file(path, detail::catalogue_schema()); }

bool usable(const Path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        check_file(path);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

std::optional<std::string> get_setting(const Path& db_path, const std::string& key,
                                       const std::optional<std::string>& default_value) {
    initialize(db_path);
    return detail::reading(db_path, [&]() -> std::optional<std::string> {
        Connection conn = connect(db_path);
        auto stmt = conn.prepare("SELECT value FROM app_settings WHERE key=?");
        stmt.bind(1, key);
        if (stmt.step()) return stmt.get_text("value");
        return default_value;
    });
}

void set_setting(const Path& db_path, const std::string& key, const std::string& value) {
    set_settings(db_path, {{key, value}});
}

void set_settings(const Path& db_path, const std::vector<std::pair<std::string, std::string>>& values) {
    initialize(db_path);
    std::lock_guard lock(WRITE_LOCK);
    sqlite::check_database_file_before_write(db_path);  // damaged meanwhile: refused, its bytes kept
    Connection conn = connect(db_path);
    sqlite::Transaction tx(conn);
    auto upsert = conn.prepare(
        "INSERT INTO app_settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    for (const auto& [key, value] : values) {
        upsert.reset();
        upsert.bind_all(key, value).run();
    }
    tx.commit();
}

bool auto_repair_enabled(const Path& db_path) {
    try {
        return get_setting(db_path, AUTO_REPAIR_KEY, std::string("1")).value_or("1") != "0";
    } catch (const DatabaseError&) {
        return true;
    }
}

void set_auto_repair(const Path& db_path, bool enabled) { set_setting(db_path, AUTO_REPAIR_KEY, enabled ? "1" : "0"); }

// ---------------------------------------------------------------- maintenance

namespace {

// Runs one deleting statement under the write lock in its own transaction and
// returns the number of rows it deleted. A file damaged since this process
// opened it (by another program, by the disk) is refused first with its bytes
// as they are, as by every deletion and VACUUM: SQLite's DELETE goes on over
// pages it cannot read, deleting fewer rows than the file holds and telling
// no failure, and its VACUUM fails as if the disk were full. A missing file
// passes the check (and then has no tables).
int locked_delete(const Path& db_path, const char* sql, const std::vector<sqlite::Value>& values) {
    std::lock_guard lock(WRITE_LOCK);
    sqlite::check_database_file_before_write(db_path);
    Connection conn = connect(db_path);
    sqlite::Transaction tx(conn);
    auto stmt = conn.prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) stmt.bind(static_cast<int>(i) + 1, values[i]);
    stmt.run();
    const int deleted = conn.changes();
    tx.commit();
    return deleted;
}

// Deletes a run a list showed while its id still names it: the time
// compared as the list read it, a text, whatever kind another program stored
// it as.
constexpr const char* DELETE_LISTED_RUN =
    "DELETE FROM analysis_runs WHERE id=? AND airfoil_id=? AND COALESCE(CAST(created_at AS TEXT), '')=?";

int64_t single_value(Connection& conn, const char* sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt.step() || stmt.is_null(0)) return 0;
    return stmt.get_int(0);
}

}  // namespace

bool delete_airfoil(const Path& db_path, int64_t airfoil_id) {
    return locked_delete(db_path, "DELETE FROM airfoils WHERE id=?", {airfoil_id}) > 0;
}

int delete_analysis_runs_for_airfoil(const Path& db_path, int64_t airfoil_id) {
    return locked_delete(db_path, "DELETE FROM analysis_runs WHERE airfoil_id=?", {airfoil_id});
}

int64_t count_analysis_runs(const Path& db_path) {
    return detail::reading(db_path, [&] {
        Connection conn = connect(db_path);
        return single_value(conn, "SELECT COUNT(*) FROM analysis_runs");
    });
}

int64_t analysis_data_size(const Path& db_path) {
    return detail::reading(db_path, [&] {
        Connection conn = connect(db_path);
        const int64_t run_bytes = single_value(
            conn, "SELECT COALESCE(SUM(LENGTH(log)), 0) + COALESCE(SUM(LENGTH(error_message)), 0) FROM analysis_runs");
        const int64_t point_bytes = single_value(
            conn,
            "SELECT COALESCE(SUM(LENGTH(cp_json)), 0) + COALESCE(SUM(LENGTH(bl_json)), 0) + "
            "COALESCE(SUM(LENGTH(solver_data_json)), 0) FROM polar_points");
        return run_bytes + point_bytes;
    });
}

int delete_all_analysis_runs(const Path& db_path) {
    return locked_delete(db_path, "DELETE FROM analysis_runs", {});
}

std::vector<RunKey> analysis_run_keys(const Path& db_path) {
    return detail::reading(db_path, [&] {
        Connection conn = connect(db_path);
        auto stmt = conn.prepare(
            "SELECT id, airfoil_id, COALESCE(CAST(created_at AS TEXT), '') FROM analysis_runs ORDER BY id");
        std::vector<RunKey> keys;
        while (stmt.step()) keys.push_back({stmt.get_int(0), stmt.get_int(1), stmt.get_text(2)});
        return keys;
    });
}

int delete_listed_runs(const Path& db_path, const std::vector<RunKey>& listed) {
    std::lock_guard lock(WRITE_LOCK);
    sqlite::check_database_file_before_write(db_path);
    Connection conn = connect(db_path);
    sqlite::Transaction tx(conn);
    auto stmt = conn.prepare(DELETE_LISTED_RUN);
    int deleted = 0;
    for (const RunKey& run : listed) {
        stmt.reset();
        stmt.bind_all(run.id, run.airfoil_id, run.created_at).run();
        deleted += conn.changes();
    }
    tx.commit();
    return deleted;
}

void vacuum(const Path& db_path) {
    std::lock_guard lock(WRITE_LOCK);
    sqlite::check_database_file_before_write(db_path);
    Connection conn = connect(db_path);
    conn.exec("VACUUM");
}

}  // namespace halvane::database
