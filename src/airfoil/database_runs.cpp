// Analysis runs: storing, matching, reading and deleting.
#include <algorithm>
#include <cmath>

#include "airfoil/database.h"
#include "common/json_text.h"
#include "common/number_text.h"

namespace halvane::database {

namespace {

// A value that is not finite is stored as none: SQLite turns a NaN into NULL
// on its own, and an infinity would reach the polars and make an archive of
// the catalogue that no import takes.
std::optional<double> value_of(const PointValues* values, const char* key) {
    if (values == nullptr) return std::nullopt;
    auto it = values->find(key);
    if (it == values->end() || !it->second || !std::isfinite(*it->second)) return std::nullopt;
    return it->second;
}

}  // namespace

std::string filed_failure(const AnalysisResult& result) {
    if (!result.failure.empty()) return result.failure;
    if (result.aborted) return {};
    for (const AnalysisPoint& p : result.points)
        if (p.converged) return {};
    return NO_CONVERGED_POINT;
}

std::string table_payload(const Table& table) {
    std::string out = "[";
    for (Eigen::Index r = 0; r < table.rows(); ++r) {
        if (r > 0) out += ',';
        out += '[';
        for (Eigen::Index c = 0; c < table.cols(); ++c) {
            if (c > 0) out += ',';
            out += json_number_text(table(r, c));
        }
        out += ']';
    }
    out += ']';
    return out;
}

int64_t save_analysis(const Path& db_path, int64_t airfoil_id, const RunSettings& cfg, const AnalysisResult* result,
                      const std::string& solver_executable, const std::string& error_message,
                      const std::string& solver_name, const std::string& solver_version) {
    std::lock_guard lock(WRITE_LOCK);
    initialize(db_path);
    return save_analysis_locked(db_path, airfoil_id, cfg, result, solver_executable, error_message, solver_name,
                                solver_version);
}

namespace {

// The rows of one run, written on `conn` inside its open transaction.
int64_t insert_run(Connection& conn, int64_t airfoil_id, const RunSettings& cfg, const AnalysisResult* result,
                   const std::string& solver_executable, const std::string& error_message,
                   const std::string& solver_name, const std::string& solver_version) {
    conn.prepare("INSERT OR IGNORE INTO solvers(name, version, executable) VALUES (?, ?, ?)")
        .bind_all(solver_name, solver_version, solver_executable)
        .run();
    auto solver = conn.prepare("SELECT id FROM solvers WHERE name=? AND version=?");
    solver.bind_all(solver_name, solver_version);
    if (!solver.step()) throw DatabaseError("solver row missing", 1);
    const int64_t solver_id = solver.get_int(0);

    static const std::vector<AnalysisPoint> no_points;
    const auto& points = result != nullptr ? result->points : no_points;
    int64_t converged = 0;
    for (const auto& p : points) converged += p.converged ? 1 : 0;

    const std::string message =
        !error_message.empty() ? error_message : result != nullptr ? filed_failure(*result) : std::string();
    const std::string status = !message.empty()                      ? STATUS_FAILED
                               : result != nullptr && result->aborted ? STATUS_ABORTED
                                                                      : STATUS_COMPLETED;

    // The table gives the id of its last run out again once that run is
    // deleted (it has no AUTOINCREMENT), and the points of a run that another
    // program deleted without the cascade keep that id: the new run's id lies
    // past theirs (detail::run_rows), so that it never takes them up.
    const std::optional<int64_t> new_id = sqlite::id_past_references(conn, "analysis_runs", detail::run_rows());
    if (!new_id) throw InvalidValue("翼型データベースに新しい解析の番号が残っていないため、解析結果を保存しませんでした");
    const int64_t run_id = *new_id;
    conn.prepare(
            "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count, log, "
            "error_message, settings_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(run_id, airfoil_id, solver_id, status, cfg.reynolds, cfg.mach, cfg.ncrit, cfg.xtr_top, cfg.xtr_bot,
                  cfg.iter_limit, cfg.start, cfg.end, cfg.step, cfg.n_panel, converged,
                  static_cast<int64_t>(points.size()), result != nullptr ? result->log : std::string(), message,
                  cfg.settings_key)
        .run();

    auto insert = conn.prepare(
        "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, top_xtr, "
        "bot_xtr, cp_json, bl_json, solver_data_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (size_t i = 0; i < points.size(); ++i) {
        const AnalysisPoint& p = points[i];
        std::optional<std::string> cp, bl, extra;
        if (p.cp != nullptr) cp = table_payload(*p.cp);
        if (p.bl != nullptr) bl = table_payload(*p.bl);
        if (p.extra != nullptr && !p.extra->is_null()) extra = dump_json(*p.extra, JsonStyle::compact());
        insert.reset();
        insert
            .bind_all(run_id, static_cast<int64_t>(i), p.request, p.converged, value_of(p.values, "alpha"),
                      value_of(p.values, "CL"), value_of(p.values, "CD"), value_of(p.values, "CDp"),
                      value_of(p.values, "CM"), value_of(p.values, "Top_Xtr"), value_of(p.values, "Bot_Xtr"), cp,
                      bl, extra)
            .run();
    }
    return run_id;
}

}  // namespace

int64_t save_analysis_locked(const Path& db_path, int64_t airfoil_id, const RunSettings& cfg,
                             const AnalysisResult* result, const std::string& solver_executable,
                             const std::string& error_message, const std::string& solver_name,
                             const std::string& solver_version) {
    // A file damaged since this process first checked it is refused with its
    // bytes as they are, as by the deletions: the run is not written into it.
    sqlite::check_database_file_before_write(db_path);
    Connection conn = connect(db_path);
    sqlite::Transaction tx(conn);
    const int64_t run_id =
        insert_run(conn, airfoil_id, cfg, result, solver_executable, error_message, solver_name, solver_version);
    tx.commit();
    return run_id;
}

std::vector<SavedRun> save_analyses(const Path& db_path, const std::vector<RunToSave>& runs) {
    std::vector<SavedRun> saved(runs.size());
    if (runs.empty()) return saved;
    std::lock_guard lock(WRITE_LOCK);
    initialize(db_path);
    // The check of the whole file, as before a single save, once for all the runs.
    sqlite::check_database_file_before_write(db_path);
    Connection conn = connect(db_path);
    sqlite::Transaction tx(conn);
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunToSave& r = runs[i];
        try {
            sqlite::Savepoint one(conn, "run");
            saved[i].run_id = insert_run(conn, r.airfoil_id, r.settings, r.result, r.solver_executable, "",
                                         r.solver_name, r.solver_version);
            one.release();
        } catch (...) {
            // A failure after which SQLite has rolled the whole transaction
            // back (a full disk) stores none of the runs.
            if (!conn.in_transaction()) throw;
            saved[i].error = std::current_exception();
        }
    }
    tx.commit();
    return saved;
}

bool analysis_exists(const Path& db_path, int64_t airfoil_id, double reynolds, double mach, double ncrit,
                     double alpha_start, double alpha_end, double alpha_step, double xtr_top, double xtr_bot,
                     int panel_count, int iter_limit, const std::string& solver_name,
                     const std::optional<std::string>& settings_key) {
    const RunSettings settings{reynolds,  mach,      ncrit,       xtr_top, xtr_bot, iter_limit, alpha_start,
                               alpha_end, alpha_step, panel_count, settings_key};
    // A run without one usable point (every flag or figure damaged) holds
    // no result to keep: it counts as not stored, and a batch runs it again.
    return find_analysis_run(db_path, airfoil_id, settings, solver_name, 1).has_value();
}

std::string settings_key(const Json& settings, const std::vector<std::string>& ignored) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (settings.is_object()) {
        for (const auto& [key, value] : settings.items()) {
            if (std::find(ignored.begin(), ignored.end(), key) != ignored.end()) continue;
            std::string text;
            if (value.is_number() && !value.is_boolean()) {
                text = format_repr(value.get<double>());
            } else {
                text = dump_json(value, JsonStyle::compact());
            }
            entries.emplace_back(key, std::move(text));
        }
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& [key, text] : entries) {
        if (!out.empty()) out += ';';
        out += key + '=' + text;
    }
    return out;
}

namespace {

// The SQL test that a run's stored `column` is a number: text or a blob that
// another program stored there, which SQL's arithmetic reads as 0 (or as the
// number the text begins with) and orders above every number, is none.
std::string stored_number(const char* column) {
    return std::string("typeof(r.") + column + ") IN ('integer', 'real')";
}

// The SQL test that a run's stored `column` is a whole number, as
// Statement::get_whole_or reads one: an integer, or a real without a fraction
// within the integers' range. A fraction (2.5 would meet a request for two)
// or an infinity is damage, which the run's record reads as unknown.
std::string stored_whole(const char* column) {
    const std::string c = std::string("r.") + column;
    return "(typeof(" + c + ") = 'integer' OR (typeof(" + c + ") = 'real' AND ABS(" + c + ") < 9.2e18 AND " + c +
           " = CAST(" + c + " AS INTEGER)))";
}

// The SQL test that a run's stored condition is the parameter's number to
// within `tolerance`.
std::string same_condition(const char* column, const char* tolerance) {
    return "(" + stored_number(column) + " AND ABS(r." + column + " - ?) < " + tolerance + ")";
}

}  // namespace

std::optional<int64_t> find_analysis_run(const Path& db_path, int64_t airfoil_id, const RunSettings& settings,
                                         const std::string& solver_name, int64_t min_converged) {
    return detail::reading(db_path, [&]() -> std::optional<int64_t> {
        Connection conn = connect(db_path);
        auto stmt = conn.prepare(
            "SELECT r.id FROM analysis_runs r JOIN solvers s ON s.id = r.solver_id "
            "WHERE r.airfoil_id = ? AND r.status = 'completed' AND s.name = ? AND " + same_condition("reynolds", "0.5") +
            " AND " + same_condition("mach", "1e-8") + " AND " + same_condition("ncrit", "1e-8") + " AND " +
            same_condition("alpha_start", "1e-8") + " AND " + same_condition("alpha_end", "1e-8") + " AND " +
            same_condition("alpha_step", "1e-8") + " AND " + same_condition("xtr_top", "1e-8") + " AND " +
            same_condition("xtr_bot", "1e-8") + " AND r.panel_count = ? AND r.iter_limit = ? AND " +
            stored_whole("converged_count") +
            " AND r.converged_count >= ? AND (SELECT COUNT(*) FROM polar_points p WHERE p.run_id = r.id AND " +
            detail::usable_point("p.") +
            ") >= ? AND (? IS NULL OR r.settings_key = ?) ORDER BY r.id DESC LIMIT 1");
        // The stored count alone would take a run whose point flags or figures
        // are damaged, whose polar then has too few points: such a run is none,
        // as a run that is not there, and a caller runs the analysis again.
        stmt.bind_all(airfoil_id, solver_name, settings.reynolds, settings.mach, settings.ncrit, settings.start,
                      settings.end, settings.step, settings.xtr_top, settings.xtr_bot, settings.n_panel,
                      settings.iter_limit, min_converged, min_converged, settings.settings_key, settings.settings_key);
        if (!stmt.step()) return std::nullopt;
        return stmt.get_int(0);
    });
}

// ------------------------------------------------------------------ reading

namespace {

constexpr const char* RUN_SELECT =
    "SELECT r.*, s.name AS solver_name, s.version AS solver_version FROM analysis_runs r "
    "JOIN solvers s ON s.id = r.solver_id ";

RunRecord read_run(const sqlite::Statement& s) {
    RunRecord r;
    r.id = s.get_int("id");
    r.airfoil_id = s.get_int("airfoil_id");
    r.solver_id = s.get_int("solver_id");
    r.status = s.get_text("status");
    // A condition that another program stored as text or a blob holds no
    // number: it reads as NaN, which the windows show as a dash and the CSV
    // files leave empty, not as the 0 (or the number the text begins with)
    // SQLite makes of it. NULL reads as 0, as it always has.
    r.reynolds = s.get_number_or("reynolds", 0.0);
    r.mach = s.get_number_or("mach", 0.0);
    r.ncrit = s.get_number_or("ncrit", 0.0);
    r.xtr_top = s.get_number_or("xtr_top", 0.0);
    r.xtr_bot = s.get_number_or("xtr_bot", 0.0);
    r.iter_limit = s.get_whole_or("iter_limit", 0);
    r.alpha_start = s.get_number_or("alpha_start", 0.0);
    r.alpha_end = s.get_number_or("alpha_end", 0.0);
    r.alpha_step = s.get_number_or("alpha_step", 0.0);
    // A whole-number field holding text, a blob or a fraction holds none
    // (unknown, a dash), not the 0 (or 2 of 2.5) SQLite makes of it.
    r.panel_count = s.get_whole_or("panel_count", 0);
    r.converged_count = s.get_whole_or("converged_count", 0);
    r.requested_count = s.get_whole_or("requested_count", 0);
    r.log = s.get_text("log");
    r.error_message = s.get_text("error_message");
    r.created_at = s.get_text("created_at");
    r.solver_name = s.get_text("solver_name");
    r.solver_version = s.get_text("solver_version");
    return r;
}

void read_point_base(const sqlite::Statement& s, PointRecordBase& p) {
    p.id = s.get_int("id");
    p.run_id = s.get_int("run_id");
    // Text, a blob or a fraction there holds no sequence and no flag: none
    // (unknown), not the 0 or the 2 of 2.5 that get_int would give.
    p.sequence = s.get_whole_or("sequence", 0);
    p.request_alpha = s.get_number_or("request_alpha", 0.0);
    // The store writes the flag as 0 or 1; any other number (2, -1) is
    // damage and marks no converged point, as the polar query's
    // "converged = 1" reads it (airfoil_source::run_points).
    const std::optional<int64_t> flag = s.get_whole_or("converged", 0);
    p.converged = flag && (*flag == 0 || *flag == 1) ? std::optional<bool>(*flag == 1) : std::nullopt;
    // A figure that is no finite number (an infinity or text that another
    // program wrote) reads as none, as such a figure is stored.
    p.alpha = s.get_finite("alpha");
    p.cl = s.get_finite("cl");
    p.cd = s.get_finite("cd");
    p.cdp = s.get_finite("cdp");
    p.cm = s.get_finite("cm");
    p.top_xtr = s.get_finite("top_xtr");
    p.bot_xtr = s.get_finite("bot_xtr");
    p.solver_data_json = s.get_optional_text("solver_data_json");
}

std::optional<RunRecord> read_run_by_id(Connection& conn, int64_t run_id) {
    auto stmt = conn.prepare(std::string(RUN_SELECT) + "WHERE r.id = ?");
    stmt.bind(1, run_id);
    if (!stmt.step()) return std::nullopt;
    return read_run(stmt);
}

// The SQL flag (1 or 0) that a point holds a payload in `column`: text that
// is not empty, as decode_table reads one. An empty text or a blob that
// another program left there decodes as none, and a point listed as holding
// one would show an empty plot.
std::string stored_payload(const char* column) {
    const std::string c(column);
    return "(CASE WHEN typeof(" + c + ") = 'text' AND " + c + " <> '' THEN 1 ELSE 0 END)";
}

// A stored payload as a numeric table; absent when it is not a JSON array of
// equally long arrays of numbers.
std::optional<Table> decode_table(const Path& db_path, int64_t point_id, const char* column) {
    return detail::reading(db_path, [&]() -> std::optional<Table> {
        Connection conn = connect(db_path);
        auto stmt = conn.prepare(std::string("SELECT ") + column + ", typeof(" + column +
                                 ") AS kind FROM polar_points WHERE id = ?");
        stmt.bind(1, point_id);
        if (!stmt.step() || stmt.get_text("kind") != "text") return std::nullopt;
        const std::string text = stmt.get_text(0);
        if (text.empty()) return std::nullopt;
        const Json json = try_parse_json(text);
        if (json.is_discarded() || !json.is_array()) return std::nullopt;
        if (json.empty()) return Table(0, 0);
        const size_t cols = json.front().is_array() ? json.front().size() : 0;
        Table table(static_cast<Eigen::Index>(json.size()), static_cast<Eigen::Index>(cols));
        for (size_t r = 0; r < json.size(); ++r) {
            const Json& row = json[r];
            if (!row.is_array() || row.size() != cols) return std::nullopt;
            for (size_t c = 0; c < cols; ++c) {
                if (!row[c].is_number()) return std::nullopt;
                table(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = row[c].get<double>();
            }
        }
        return table;
    });
}

}  // namespace

std::vector<RunRecord> list_analysis_runs(const Path& db_path, int64_t airfoil_id) {
    return detail::reading(db_path, [&]() -> std::vector<RunRecord> {
        initialize(db_path);
        Connection conn = connect(db_path);
        auto stmt = conn.prepare(std::string(RUN_SELECT) + "WHERE r.airfoil_id = ? ORDER BY r.id DESC");
        stmt.bind(1, airfoil_id);
        std::vector<RunRecord> out;
        while (stmt.step()) out.push_back(read_run(stmt));
        return out;
    });
}

std::pair<std::optional<RunRecord>, std::vector<PointRecord>> get_analysis_run(const Path& db_path, int64_t run_id) {
    return detail::reading(db_path, [&]() -> std::pair<std::optional<RunRecord>, std::vector<PointRecord>> {
        Connection conn = connect(db_path);
        auto run = read_run_by_id(conn, run_id);
        auto stmt = conn.prepare("SELECT * FROM polar_points WHERE run_id = ? ORDER BY sequence");
        stmt.bind(1, run_id);
        std::vector<PointRecord> points;
        while (stmt.step()) {
            PointRecord p;
            read_point_base(stmt, p);
            p.cp_json = stmt.get_optional_text("cp_json");
            p.bl_json = stmt.get_optional_text("bl_json");
            points.push_back(std::move(p));
        }
        return {std::move(run), std::move(points)};
    });
}

std::pair<std::optional<RunRecord>, std::vector<PointSummary>> get_analysis_run_summary(const Path& db_path,
                                                                                       int64_t run_id) {
    return detail::reading(db_path, [&]() -> std::pair<std::optional<RunRecord>, std::vector<PointSummary>> {
        Connection conn = connect(db_path);
        auto run = read_run_by_id(conn, run_id);
        auto stmt = conn.prepare(
            "SELECT id, run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, top_xtr, bot_xtr, "
            "solver_data_json, " + stored_payload("cp_json") + " AS has_cp, " + stored_payload("bl_json") +
            " AS has_bl FROM polar_points WHERE run_id = ? ORDER BY sequence");
        stmt.bind(1, run_id);
        std::vector<PointSummary> points;
        while (stmt.step()) {
            PointSummary p;
            read_point_base(stmt, p);
            p.has_cp = stmt.get_int("has_cp") != 0;
            p.has_bl = stmt.get_int("has_bl") != 0;
            points.push_back(std::move(p));
        }
        return {std::move(run), std::move(points)};
    });
}

std::optional<Table> get_point_cp(const Path& db_path, int64_t point_id) {
    return decode_table(db_path, point_id, "cp_json");
}

std::optional<Table> get_point_bl(const Path& db_path, int64_t point_id) {
    return decode_table(db_path, point_id, "bl_json");
}

void delete_analysis_run(const Path& db_path, int64_t run_id) {
    std::lock_guard lock(WRITE_LOCK);
    // A damaged file is refused with its bytes as they are (see locked_delete).
    sqlite::check_database_file_before_write(db_path);
    Connection conn = connect(db_path);
    sqlite::Transaction tx(conn);
    conn.prepare("DELETE FROM analysis_runs WHERE id=?").bind(1, run_id).run();
    tx.commit();
}

}  // namespace halvane::database
