// What the archive tests share: a catalogue of one airfoil with two XFOIL runs
// written through SQLite's own interface (as another program would write it),
// an archive's members read and written whole, a member's records, and a
// stored value's type and a table's row count.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "common/json_text.h"
#include "common/sqlite_db.h"
#include "support/sqlite_by_hand.h"

namespace halvane::testing {

// One airfoil ('翼A', a.dat) and two runs at Re 200000, run 1 at Mach 0.1 and
// run 2 at Mach 0.2, run 2 counting `run2_points` points; `points` is the
// statement that writes their points.
inline void two_run_catalogue(const std::filesystem::path& db, const std::string& points, int run2_points = 1) {
    database::initialize(db);
    const std::string n = std::to_string(run2_points);
    write_by_hand(db,
                  "INSERT INTO airfoils(id, name, filename, source, source_format, point_count, raw_text, imported_at) "
                  "VALUES (1, '翼A', 'a.dat', 'own', 'Selig', 3, 'A\n1 0\n0 0\n1 0', '2024-01-01 00:00:00');"
                  "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.0), (1, 2, 1.0, 0.0);"
                  "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);"
                  "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, "
                  "xtr_bot, iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, "
                  "requested_count, created_at) VALUES "
                  "(1, 1, 1, 'completed', 200000.0, 0.1, 9.0, 1.0, 1.0, 100, -4.0, 8.0, 1.0, 160, 1, 1, '2024-05-01 10:00:00'),"
                  "(2, 1, 1, 'completed', 200000.0, 0.2, 9.0, 1.0, 1.0, 100, -4.0, 8.0, 1.0, 160, " +
                      n + ", " + n + ", '2024-05-01 11:00:00');" + points);
}

// Every member of an archive, by name.
inline std::map<std::string, std::string> archive_members(const std::filesystem::path& path) {
    zip_file::ZipReader zip(path);
    std::map<std::string, std::string> out;
    for (const std::string& name : zip.names()) out[name] = zip.read_all(name, 1 << 24);
    return out;
}

// Writes an archive of the given members.
inline void write_archive_members(const std::filesystem::path& path, const std::map<std::string, std::string>& members) {
    zip_file::ZipWriter zip(path);
    for (const auto& [name, content] : members) zip.add_bytes(name, content);
    zip.close();
}

// The first column of the first row `sql` selects as text, "(no row)" without one.
inline std::string stored_type(const std::filesystem::path& db, const std::string& sql) {
    sqlite::Connection conn = database::connect(db);
    auto st = conn.prepare(sql);
    return st.step() ? st.get_text(0) : "(no row)";
}

// The records of a member's text, one JSON value a line; blank lines are passed over.
inline std::vector<Json> member_records(const std::string& member) {
    std::vector<Json> out;
    std::istringstream in(member);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(parse_json(line));
    return out;
}

// How many rows `table` holds, -1 without an answer.
inline int64_t row_count(const std::filesystem::path& db, const std::string& table) {
    sqlite::Connection conn = database::connect(db);
    auto st = conn.prepare("SELECT COUNT(*) FROM " + table);
    return st.step() ? st.get_int(0) : -1;
}

}  // namespace halvane::testing
