#include "optimisation/autocalc_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "aircraft/aircraft_spec.h"
#include "airfoil/airfoil_source.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "flight/zephrim3dof.h"
#include "optimisation/nonlinear3dof.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::autocalc_db {

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS autocalc_runs (id INTEGER PRIMARY KEY AUTOINCREMENT, created_at TEXT NOT NULL, "
    "label TEXT NOT NULL DEFAULT '', engine TEXT NOT NULL DEFAULT 'nonlinear3dof', "
    "kind TEXT NOT NULL DEFAULT 'glider', distance_m REAL NOT NULL, duration_s REAL NOT NULL, "
    "touchdown INTEGER NOT NULL DEFAULT 0, stalled INTEGER NOT NULL DEFAULT 0, launch_height_m REAL, "
    "launch_speed_mps REAL, launch_pitch_deg REAL, pilot_mass_kg REAL, airframe_mass_kg REAL, total_mass_kg REAL, "
    "span_m REAL, wing_area_m2 REAL, aspect_ratio REAL, wing_setting_deg REAL, tail_setting_deg REAL, "
    "root_thickness REAL, ground_effect INTEGER NOT NULL DEFAULT 1, dt_s REAL, strips INTEGER, "
    "alpha_min_deg REAL, alpha_max_deg REAL, alpha_step_deg REAL, speed_min_mps REAL, speed_max_mps REAL, "
    "cl_min REAL, cl_max REAL, notes TEXT NOT NULL DEFAULT '');\n"
    "CREATE TABLE IF NOT EXISTS autocalc_sections (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "run_id INTEGER NOT NULL REFERENCES autocalc_runs(id) ON DELETE CASCADE, panel INTEGER NOT NULL, "
    "eta_start REAL, eta_end REAL, chord_m REAL, dihedral_deg REAL, airfoil_id INTEGER, airfoil_name TEXT, "
    "thickness REAL, reynolds REAL);\n"
    "CREATE TABLE IF NOT EXISTS autocalc_track (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "run_id INTEGER NOT NULL REFERENCES autocalc_runs(id) ON DELETE CASCADE, sequence INTEGER NOT NULL, "
    "time_s REAL, x_m REAL, z_m REAL, pitch_deg REAL, speed_mps REAL);\n"
    "CREATE INDEX IF NOT EXISTS idx_runs_distance ON autocalc_runs(distance_m DESC);\n"
    "CREATE INDEX IF NOT EXISTS idx_sections_run ON autocalc_sections(run_id, panel);\n"
    "CREATE INDEX IF NOT EXISTS idx_track_run ON autocalc_track(run_id, sequence);\n";

namespace {

std::recursive_mutex WRITE_LOCK;

const sqlite::Schema& store_schema() {
    static const sqlite::Schema schema{"自動計算データベース", {{1, SCHEMA, {}}}};
    return schema;
}

// Runs `operation` on the store file at `file`: a file an operation finds
// damaged, or another program's database in its place, is refused as the
// opening refuses it.
template <class Operation>
decltype(auto) on_store(const std::filesystem::path& file, Operation&& operation) {
    return sqlite::reading_store(file, store_schema(), std::forward<Operation>(operation));
}

std::vector<sqlite::Row> rows_of(sqlite::Statement& stmt) {
    std::vector<sqlite::Row> rows;
    while (stmt.step()) rows.push_back(stmt.row());
    return rows;
}

// JSON, and so the archive, has no text for an infinity or NaN, and an
// archive holding one is refused on import: a real that is not finite is
// stored as NULL, which the nullable columns take and the readers read as
// absent. A run whose distance or duration (NOT NULL) is not finite is
// refused before anything of it is written.
std::optional<double> finite_or_null(double value) {
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<double> finite_or_null(const std::optional<double>& value) {
    return value ? finite_or_null(*value) : std::nullopt;
}

// The range of a series; nothing for none, or when a value is not finite
// (the range of a glide that blew up is not known).
std::optional<std::pair<double, double>> min_max(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return std::make_pair(*lo, *hi);
}

// The id of a run about to be stored, in its write transaction. A run's
// panels and track are found by its id alone: the new id lies past every run
// id the three tables and the table's counter hold, so that a new run never
// takes up the rows of a run another program deleted without the cascade.
int64_t next_run_id(sqlite::Connection& conn) {
    const std::optional<int64_t> id =
        sqlite::id_past_references(conn, "autocalc_runs", {{"autocalc_sections", "run_id"}, {"autocalc_track", "run_id"}});
    if (!id) throw InvalidValue("自動計算データベースに新しい記録の番号が残っていないため、この滑空は保存しませんでした");
    return *id;
}

// Local time to the second, "YYYY-MM-DDThh:mm:ss".
std::string created_at() {
    std::string text = sqlite::now_text();
    text[10] = 'T';
    return text;
}

}  // namespace

std::filesystem::path db_path() { return store_file(FILE_NAME); }

std::filesystem::path file_of(const std::filesystem::path& path) { return path.empty() ? db_path() : path; }

sqlite::Connection connect(const std::filesystem::path& path) { return sqlite::open_store(file_of(path)); }

namespace {

// Sets the file's journal to WAL; a file already in WAL mode is only read.
// The switch writes the file: it is made only in a file that holds the
// store's tables, never in another program's database written over it.
void use_wal(const std::filesystem::path& file) {
    sqlite::Connection conn = connect(file);
    const auto mode = [&conn] { return sqlite::all_rows(conn, "PRAGMA journal_mode").front().text("journal_mode"); };
    if (mode() == "wal") return;
    conn.prepare("SELECT 1 FROM autocalc_runs, autocalc_sections, autocalc_track");
    // The switch needs the file to itself and fails at once, without the busy
    // wait, while another connection reads it: it is tried again for a while.
    std::lock_guard lock(WRITE_LOCK);
    for (int attempt = 0;; ++attempt) {
        try {
            conn.exec("PRAGMA journal_mode = WAL");
            return;
        } catch (const sqlite::DatabaseError& e) {
            if (mode() == "wal") return;
            // A file or folder that may not be written stays so: no wait.
            if (attempt >= 100 || e.code() == SQLITE_READONLY) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What a read of the runs needs: the schema, laid out in a missing or empty
// file (which then takes the WAL journal too). A file that holds it is only
// read, so that a store the user may not write (a read-only file or folder)
// still shows its runs.
void prepare_read(const std::filesystem::path& file) {
    if (sqlite::ensure_schema(file, store_schema(), WRITE_LOCK)) use_wal(file);
}

}  // namespace

void initialize(const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    on_store(file, [&] {
        sqlite::ensure_schema(file, store_schema(), WRITE_LOCK);
        use_wal(file);
    });
}

namespace {

// save_run's work, on the store file `file`.
int64_t store_run(const std::filesystem::path& file, const optimisation::Nonlinear3DOFResult& result,
                  const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                  const std::vector<wing::SectionCase>& cases, const SaveOptions& options) {
    initialize(file);
    // A glide that blew up has no distance to rank: said in words, where the
    // NULL its column refuses gave SQLite's constraint message.
    if (!std::isfinite(result.distance_m))
        throw InvalidValue("滑空距離が有限の数値ではないため、この滑空は保存しませんでした");
    if (!std::isfinite(result.duration_s))
        throw InvalidValue("滑空時間が有限の数値ではないため、この滑空は保存しませんでした");
    const double span = airframe.span_m;
    const double area = airframe.wing_area();
    const double aspect = span * span / std::max(area, 1e-09);
    const auto speed = min_max(result.speed_mps);
    const auto cl = min_max(result.wing_cl);
    std::string notes;
    for (size_t i = 0; i < result.notes.size(); ++i) notes += (i ? "\n" : "") + result.notes[i];

    sqlite::Connection conn = connect(file);
    sqlite::Transaction tx(conn);
    const int64_t run_id = next_run_id(conn);
    conn.prepare(
            "INSERT INTO autocalc_runs (id, created_at, label, engine, kind, distance_m, duration_s, touchdown, stalled, "
            "launch_height_m, launch_speed_mps, launch_pitch_deg, pilot_mass_kg, airframe_mass_kg, total_mass_kg, "
            "span_m, wing_area_m2, aspect_ratio, wing_setting_deg, tail_setting_deg, root_thickness, ground_effect, "
            "dt_s, strips, alpha_min_deg, alpha_max_deg, alpha_step_deg, speed_min_mps, speed_max_mps, cl_min, "
            "cl_max, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?)")
        .bind_all(run_id, created_at(), options.label, options.engine, options.kind, finite_or_null(result.distance_m),
                  finite_or_null(result.duration_s), result.touchdown, result.stalled,
                  finite_or_null(options.launch_height_m), finite_or_null(params.vel0),
                  finite_or_null(params.theta_deg0), finite_or_null(options.pilot_mass_kg),
                  finite_or_null(options.airframe_mass_kg), finite_or_null(params.mass), finite_or_null(span),
                  finite_or_null(area), finite_or_null(aspect), finite_or_null(params.wsetang),
                  finite_or_null(params.tsetang), finite_or_null(options.root_thickness), options.ground_effect,
                  finite_or_null(options.dt_s), static_cast<int64_t>(options.strips),
                  finite_or_null(options.alpha_range[0]), finite_or_null(options.alpha_range[1]),
                  finite_or_null(options.alpha_range[2]), speed ? std::optional(speed->first) : std::nullopt,
                  speed ? std::optional(speed->second) : std::nullopt, cl ? std::optional(cl->first) : std::nullopt,
                  cl ? std::optional(cl->second) : std::nullopt, notes)
        .run();

    // Every panel of a run carries the inner dihedral; the outer one and the
    // break are not stored.
    sqlite::Statement section = conn.prepare(
        "INSERT INTO autocalc_sections (run_id, panel, eta_start, eta_end, chord_m, dihedral_deg, airfoil_id, "
        "airfoil_name, thickness, reynolds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const wing::SectionCase& c : cases) {
        section.bind_all(run_id, static_cast<int64_t>(c.panel), finite_or_null(c.eta_start),
                         finite_or_null(c.eta_end), finite_or_null(c.chord_m), finite_or_null(airframe.dihedral_deg),
                         c.airfoil_id, c.airfoil_name, finite_or_null(detail::thickness_of(c.airfoil_id)),
                         finite_or_null(c.reynolds));
        section.run();
        section.reset();
    }

    if (options.store_track && !result.x_m.empty()) {
        const auto time = detail::thin(result.time_s), x = detail::thin(result.x_m), z = detail::thin(result.z_m),
                   pitch = detail::thin(result.pitch_deg), speed_track = detail::thin(result.speed_mps);
        const auto at = [](const std::vector<double>& v, size_t k) {
            return k < v.size() ? finite_or_null(v[k]) : std::nullopt;
        };
        sqlite::Statement track = conn.prepare(
            "INSERT INTO autocalc_track (run_id, sequence, time_s, x_m, z_m, pitch_deg, speed_mps) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (size_t k = 0; k < x.size(); ++k) {
            track.bind_all(run_id, static_cast<int64_t>(k), at(time, k), at(x, k), at(z, k), at(pitch, k),
                           at(speed_track, k));
            track.run();
            track.reset();
        }
    }
    tx.commit();
    return run_id;
}

}  // namespace

int64_t save_run(const optimisation::Nonlinear3DOFResult& result, const flight::ZephrimParams& params,
                 const aircraft::AircraftSpec& airframe, const std::vector<wing::SectionCase>& cases,
                 const SaveOptions& options) {
    const std::filesystem::path file = file_of(options.path);
    return on_store(file, [&] { return store_run(file, result, params, airframe, cases, options); });
}

std::vector<sqlite::Row> ranking(int limit, const std::string& kind, const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    std::string sql = "SELECT * FROM autocalc_runs";
    if (!kind.empty()) sql += " WHERE kind=?";
    // A distance that is no finite number (text or a blob, which sort above
    // every number, or an infinity: another program's writing) has no place
    // in the ranking: such runs go after the sound ones, which keep their
    // places under the limit.
    sql += " ORDER BY (typeof(distance_m) NOT IN ('integer', 'real') OR abs(distance_m) = 9e999), "
           "distance_m DESC, duration_s DESC LIMIT ?";
    return on_store(file, [&] {
        prepare_read(file);
        sqlite::Connection conn = connect(file);
        sqlite::Statement stmt = conn.prepare(sql);
        if (kind.empty()) {
            stmt.bind_all(static_cast<int64_t>(limit));
        } else {
            stmt.bind_all(kind, static_cast<int64_t>(limit));
        }
        return rows_of(stmt);
    });
}

std::vector<sqlite::Row> ranking_with_airfoils(int limit, const std::filesystem::path& path) {
    std::vector<sqlite::Row> rows = ranking(limit, "", path);
    if (rows.empty()) return rows;
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.integer("id").value_or(0));
    std::map<int64_t, std::vector<std::string>> names;
    std::map<int64_t, int64_t> damaged_names;
    const std::filesystem::path file = file_of(path);
    on_store(file, [&] {
        sqlite::Connection conn = connect(file);
        for (const auto& chunk : detail::id_chunks(ids)) {
            std::string marks;
            for (size_t i = 0; i < chunk.size(); ++i) marks += i ? ",?" : "?";
            sqlite::Statement stmt = conn.prepare("SELECT * FROM autocalc_sections WHERE run_id IN (" + marks +
                                                  ") ORDER BY run_id, panel");
            for (size_t i = 0; i < chunk.size(); ++i) stmt.bind(static_cast<int>(i) + 1, chunk[i]);
            while (stmt.step()) {
                const sqlite::Row section = stmt.row();
                const auto broken = damaged_columns(section, Table::Sections);
                const bool damaged = std::find(broken.begin(), broken.end(), "airfoil_name") != broken.end();
                const std::string name = damaged ? "" : section.text("airfoil_name");
                const int64_t run_id = section.integer("run_id").value_or(0);
                names[run_id].push_back(name.empty() ? "?" : name);
                if (damaged) ++damaged_names[run_id];
            }
        }
    });
    for (auto& row : rows) {
        const int64_t id = row.integer("id").value_or(0);
        std::string text;
        const auto& list = names[id];
        for (size_t i = 0; i < list.size(); ++i) text += (i ? " / " : "") + list[i];
        row.set("damaged_airfoil_names", damaged_names[id]);
        row.set("airfoils", text);
    }
    return rows;
}

std::vector<sqlite::Row> sections_of(int64_t run_id, const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    return on_store(file, [&] {
        sqlite::Connection conn = connect(file);
        sqlite::Statement stmt = conn.prepare("SELECT * FROM autocalc_sections WHERE run_id=? ORDER BY panel");
        stmt.bind_all(run_id);
        return rows_of(stmt);
    });
}

std::vector<sqlite::Row> track_of(int64_t run_id, const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    return on_store(file, [&] {
        sqlite::Connection conn = connect(file);
        sqlite::Statement stmt = conn.prepare("SELECT * FROM autocalc_track WHERE run_id=? ORDER BY sequence");
        stmt.bind_all(run_id);
        return rows_of(stmt);
    });
}

int64_t run_count(const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    return on_store(file, [&] {
        prepare_read(file);
        sqlite::Connection conn = connect(file);
        sqlite::Statement stmt = conn.prepare("SELECT COUNT(*) FROM autocalc_runs");
        stmt.step();
        return stmt.get_int(0);
    });
}

int64_t orphaned_runs(const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    return on_store(file, [&] {
        prepare_read(file);
        sqlite::Connection conn = connect(file);
        sqlite::Statement stmt = conn.prepare(detail::ORPHANED_RUNS_QUERY);
        stmt.step();
        return stmt.get_int(0);
    });
}

namespace {

// What a column holds as this program writes it.
enum class Kind { Text, Real, Whole };
inline constexpr double ANY = std::numeric_limits<double>::infinity();

struct ColumnRule {
    const char* name;
    Kind kind;
    bool nullable;
    double lo = -ANY;
    double hi = ANY;
};

const std::vector<ColumnRule>& rules_of(Table table) {
    static const std::vector<ColumnRule> runs{
        {"id", Kind::Whole, false, 1},
        {"created_at", Kind::Text, false},
        {"label", Kind::Text, false},
        {"engine", Kind::Text, false},
        {"kind", Kind::Text, false},
        {"distance_m", Kind::Real, false},
        {"duration_s", Kind::Real, false, 0},
        {"touchdown", Kind::Whole, false, 0, 1},
        {"stalled", Kind::Whole, false, 0, 1},
        {"launch_height_m", Kind::Real, true},
        {"launch_speed_mps", Kind::Real, true},
        {"launch_pitch_deg", Kind::Real, true},
        {"pilot_mass_kg", Kind::Real, true, 0},
        {"airframe_mass_kg", Kind::Real, true, 0},
        {"total_mass_kg", Kind::Real, true, 0},
        {"span_m", Kind::Real, true, 0},
        {"wing_area_m2", Kind::Real, true, 0},
        {"aspect_ratio", Kind::Real, true, 0},
        {"wing_setting_deg", Kind::Real, true},
        {"tail_setting_deg", Kind::Real, true},
        {"root_thickness", Kind::Real, true, 0, 1},
        {"ground_effect", Kind::Whole, false, 0, 1},
        {"dt_s", Kind::Real, true, std::numeric_limits<double>::denorm_min()},
        {"strips", Kind::Whole, true, 1},
        {"alpha_min_deg", Kind::Real, true},
        {"alpha_max_deg", Kind::Real, true},
        {"alpha_step_deg", Kind::Real, true},
        {"speed_min_mps", Kind::Real, true, 0},
        {"speed_max_mps", Kind::Real, true, 0},
        {"cl_min", Kind::Real, true},
        {"cl_max", Kind::Real, true},
        {"notes", Kind::Text, false},
    };
    static const std::vector<ColumnRule> sections{
        {"id", Kind::Whole, false, 1},
        {"run_id", Kind::Whole, false, 1},
        {"panel", Kind::Whole, false},
        {"eta_start", Kind::Real, true, 0, 1},
        {"eta_end", Kind::Real, true, 0, 1},
        {"chord_m", Kind::Real, true, 0},
        {"dihedral_deg", Kind::Real, true},
        {"airfoil_id", Kind::Whole, true},
        {"airfoil_name", Kind::Text, true},
        {"thickness", Kind::Real, true, 0, 1},
        {"reynolds", Kind::Real, true, 0},
    };
    static const std::vector<ColumnRule> track{
        {"id", Kind::Whole, false, 1},
        {"run_id", Kind::Whole, false, 1},
        {"sequence", Kind::Whole, false, 0},
        {"time_s", Kind::Real, true, 0},
        {"x_m", Kind::Real, true},
        {"z_m", Kind::Real, true},
        {"pitch_deg", Kind::Real, true},
        {"speed_mps", Kind::Real, true, 0},
    };
    switch (table) {
        case Table::Runs: return runs;
        case Table::Sections: return sections;
        case Table::Track: break;
    }
    return track;
}

bool sound(const sqlite::Value& value, const ColumnRule& rule) {
    if (std::holds_alternative<std::monostate>(value)) return rule.nullable;
    // A blob reads as text: in a number column both are damage.
    if (std::holds_alternative<std::string>(value)) return rule.kind == Kind::Text;
    if (rule.kind == Kind::Text) return false;
    double number = 0.0;
    if (const auto* whole = std::get_if<int64_t>(&value)) {
        number = static_cast<double>(*whole);
    } else {
        // A real in a whole-number column is a fraction or beyond 64 bits:
        // the column's affinity turns every other one into an integer.
        if (rule.kind == Kind::Whole) return false;
        number = std::get<double>(value);
    }
    return std::isfinite(number) && number >= rule.lo && number <= rule.hi;
}

}  // namespace

std::vector<std::string> damaged_columns(const sqlite::Row& row, Table table) {
    std::vector<std::string> damaged;
    for (const ColumnRule& rule : rules_of(table)) {
        const sqlite::Value* value = row.find(rule.name);
        if (value == nullptr || !sound(*value, rule)) damaged.emplace_back(rule.name);
    }
    return damaged;
}

void delete_run(int64_t run_id, const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    on_store(file, [&] {
        sqlite::Connection conn = connect(file);
        sqlite::Transaction tx(conn);
        conn.prepare("DELETE FROM autocalc_runs WHERE id=?").bind_all(run_id).run();
        tx.commit();
    });
}

int64_t delete_all(const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    return on_store(file, [&] {
        initialize(file);
        int64_t deleted = 0;
        {
            sqlite::Connection conn = connect(file);
            sqlite::Transaction tx(conn);
            conn.exec("DELETE FROM autocalc_runs");
            deleted = conn.changes();
            tx.commit();
        }
        connect(file).exec("VACUUM");
        return deleted;
    });
}

std::pair<uintmax_t, uintmax_t> vacuum(const std::filesystem::path& path) {
    const std::filesystem::path file = file_of(path);
    return on_store(file, [&] {
        initialize(file);
        return sqlite::vacuum_file(file);
    });
}

namespace detail {

// Both windows count on every refresh, so the panel and track rows are not
// read one by one: each walk seeks from one run id to the next along its
// table's index (one seek per run, whatever the length of its track), in the
// index's order, which is that of SQLite's comparison, so that a fraction,
// text or a blob another program wrote there counts as a run id like any
// other. Rows without a run id, where a table laid down by another program
// lets them be, count as one run. A walk takes at most four run ids per run
// and a few thousand more, about what the ranking reads; a table holding
// more (deleted runs of a row or two each) is counted over its every row,
// which then costs less than the seeks. So is a table whose run ids no index
// leads with, compared as SQLite compares them by default (another program's
// table, or one whose index was dropped): there each seek would read the
// whole table, and a collation of its own would pair other ids than the
// plain count does.
const char* const ORPHANED_RUNS_QUERY =
    "WITH RECURSIVE "
    "seekable(ok) AS (SELECT (SELECT COUNT(DISTINCT m.name) FROM sqlite_schema AS m, pragma_index_list(m.name) AS l, "
    "pragma_index_xinfo(l.name) AS x WHERE m.type = 'table' AND m.name IN ('autocalc_sections', 'autocalc_track') "
    "AND x.seqno = 0 AND x.name = 'run_id' AND x.coll = 'BINARY') = 2), "
    "budget(steps) AS (SELECT CASE WHEN (SELECT ok FROM seekable) THEN 4 * COUNT(*) + 4096 ELSE 0 END "
    "FROM autocalc_runs), "
    "panel_runs(id, step) AS (SELECT (SELECT min(run_id) FROM autocalc_sections), 1 UNION ALL "
    "SELECT (SELECT min(run_id) FROM autocalc_sections WHERE run_id > p.id), p.step + 1 "
    "FROM panel_runs AS p, budget WHERE p.id IS NOT NULL AND p.step <= budget.steps), "
    "track_runs(id, step) AS (SELECT (SELECT min(run_id) FROM autocalc_track), 1 UNION ALL "
    "SELECT (SELECT min(run_id) FROM autocalc_track WHERE run_id > t.id), t.step + 1 "
    "FROM track_runs AS t, budget WHERE t.id IS NOT NULL AND t.step <= budget.steps), "
    // `over`: the run id a walk stopped at, short of its table's end.
    "walked(id, over) AS (SELECT id, id IS NOT NULL AND step > (SELECT steps FROM budget) FROM panel_runs "
    "UNION SELECT id, id IS NOT NULL AND step > (SELECT steps FROM budget) FROM track_runs), "
    "counted(orphans, stopped) AS (SELECT COUNT(*) FILTER (WHERE id IS NOT NULL AND NOT over AND "
    "NOT EXISTS (SELECT 1 FROM autocalc_runs AS r WHERE r.id = w.id)), max(over) FROM walked AS w) "
    "SELECT CASE WHEN stopped THEN (SELECT COUNT(*) FROM (SELECT run_id FROM autocalc_sections UNION "
    "SELECT run_id FROM autocalc_track) AS o WHERE NOT EXISTS (SELECT 1 FROM autocalc_runs AS r WHERE r.id = o.run_id)) "
    "ELSE orphans + (EXISTS (SELECT 1 FROM autocalc_sections WHERE run_id IS NULL) OR "
    "EXISTS (SELECT 1 FROM autocalc_track WHERE run_id IS NULL)) END FROM counted";

std::vector<double> thin(const std::vector<double>& values, int count) {
    const size_t n = values.size();
    if (count < 1 || n <= static_cast<size_t>(count)) return values;
    std::vector<double> out;
    const double step = static_cast<double>(n - 1) / static_cast<double>(count - 1);
    for (int k = 0; k < count; ++k) {
        const size_t index = k == count - 1 ? n - 1 : static_cast<size_t>(static_cast<double>(k) * step);
        out.push_back(values[index]);
    }
    return out;
}

std::vector<std::vector<int64_t>> id_chunks(const std::vector<int64_t>& ids, size_t size) {
    std::vector<std::vector<int64_t>> chunks;
    for (size_t start = 0; start < ids.size(); start += size) {
        chunks.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start),
                            ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + size)));
    }
    return chunks;
}

std::optional<double> thickness_of(int64_t airfoil_id) {
    try {
        const std::filesystem::path catalogue = airfoil_source::catalogue_file();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(catalogue, ec)) return std::nullopt;
        sqlite::Connection conn(catalogue, sqlite::Access::ReadOnly);
        sqlite::Statement stmt = conn.prepare("SELECT max_thickness FROM airfoils WHERE id=?");
        stmt.bind_all(airfoil_id);
        if (!stmt.step()) return std::nullopt;
        return stmt.get_optional_double(0);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace detail

}  // namespace halvane::autocalc_db
