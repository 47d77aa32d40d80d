// Airfoils entering the catalogue (folder import, registration, repair) and
// the airfoil lookups.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "common/text.h"

namespace halvane::database {

namespace {

Eigen::MatrixX2d read_coordinates(Connection& conn, int64_t airfoil_id) {
    auto stmt = conn.prepare("SELECT x, y FROM coordinates WHERE airfoil_id = ? ORDER BY sequence");
    stmt.bind(1, airfoil_id);
    std::vector<double> xs, ys;
    while (stmt.step()) {
        // A value that is no number stays visible as NaN, which the outline
        // check refuses, instead of reading as 0.
        xs.push_back(stmt.get_number(0));
        ys.push_back(stmt.get_number(1));
    }
    Eigen::MatrixX2d out(static_cast<Eigen::Index>(xs.size()), 2);
    for (size_t i = 0; i < xs.size(); ++i) {
        out(static_cast<Eigen::Index>(i), 0) = xs[i];
        out(static_cast<Eigen::Index>(i), 1) = ys[i];
    }
    return out;
}

// One prepared insert of coordinate rows, reused for every airfoil of an
// operation (the batched insert).
class CoordinateWriter {
public:
    explicit CoordinateWriter(Connection& conn)
        : insert_(conn.prepare("INSERT INTO coordinates(airfoil_id, sequence, x, y) VALUES (?, ?, ?, ?)")),
          clear_(conn.prepare("DELETE FROM coordinates WHERE airfoil_id = ?")) {}

    void replace(int64_t airfoil_id, const Eigen::MatrixX2d& points) {
        clear_.reset();
        clear_.bind(1, airfoil_id).run();
        for (Eigen::Index i = 0; i < points.rows(); ++i) {
            insert_.reset();
            insert_.bind_all(airfoil_id, static_cast<int64_t>(i), points(i, 0), points(i, 1)).run();
        }
    }

private:
    sqlite::Statement insert_;
    sqlite::Statement clear_;
};

// The id of an airfoil about to be stored, in its write transaction: past
// every id of an airfoil the catalogue's rows hold (detail::airfoil_rows), so
// that a new airfoil never takes up the points or runs of one that another
// program deleted without the cascade, with the table's counter reset.
int64_t new_airfoil_id(Connection& conn) {
    const std::optional<int64_t> id = sqlite::id_past_references(conn, "airfoils", detail::airfoil_rows());
    if (!id) throw InvalidValue("翼型データベースに新しい翼型の番号が残っていないため、翼型を登録しませんでした");
    return *id;
}

// The columns every airfoil record shares, read by name.
template <class Record>
void read_identity(const sqlite::Statement& s, Record& r) {
    r.id = s.get_int("id");
    r.name = s.get_text("name");
    r.filename = s.get_text("filename");
    // Text, a blob or a fraction there holds no count: none (a dash), not 0.
    r.point_count = s.get_whole_or("point_count", 0);
    if constexpr (requires { r.max_thickness; }) {
        // A measure that is no finite number (an infinity or text another
        // program wrote) reads as none, which the windows show as a dash.
        r.max_thickness = s.get_finite("max_thickness");
        r.max_thickness_x = s.get_finite("max_thickness_x");
        r.max_camber = s.get_finite("max_camber");
        r.max_camber_x = s.get_finite("max_camber_x");
    }
}

bool same_points(const Eigen::MatrixX2d& a, const Eigen::MatrixX2d& b) {
    return a.rows() == b.rows() && (a.array() == b.array()).all();
}

// Stores one parsed file: a new row, or the existing row of the same file name
// updated in place so that its id stays (raw_text is the file's text again, so
// no earlier original text is kept). Runs made on other coordinates go.
// Returns the id of an existing airfoil whose points changed.
std::optional<int64_t> store_parsed(Connection& conn, CoordinateWriter& coords, const ParsedAirfoil& parsed,
                                    const std::string& raw_text) {
    auto find = conn.prepare("SELECT id FROM airfoils WHERE filename = ?");
    find.bind(1, parsed.filename);
    if (find.step()) {
        const int64_t id = find.get_int(0);
        const bool unchanged = same_points(read_coordinates(conn, id), parsed.coordinates);
        conn.prepare(
                "UPDATE airfoils SET name = ?, source = ?, source_format = 'Selig', point_count = ?, "
                "max_thickness = ?, max_thickness_x = ?, max_camber = ?, max_camber_x = ?, raw_text = ?, "
                "repair_note = ?, original_text = NULL, imported_at = CURRENT_TIMESTAMP WHERE id = ?")
            .bind_all(parsed.name, DEFAULT_SOURCE, parsed.point_count, parsed.max_thickness, parsed.max_thickness_x,
                      parsed.max_camber, parsed.max_camber_x, raw_text, parsed.repair_note, id)
            .run();
        if (unchanged) return std::nullopt;
        coords.replace(id, parsed.coordinates);
        conn.prepare("DELETE FROM analysis_runs WHERE airfoil_id = ?").bind(1, id).run();
        return id;
    }
    const int64_t id = new_airfoil_id(conn);
    conn.prepare(
            "INSERT INTO airfoils(id, name, filename, point_count, max_thickness, max_thickness_x, max_camber, "
            "max_camber_x, raw_text, repair_note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, parsed.name, parsed.filename, parsed.point_count, parsed.max_thickness, parsed.max_thickness_x,
                  parsed.max_camber, parsed.max_camber_x, raw_text, parsed.repair_note)
        .run();
    coords.replace(id, parsed.coordinates);
    return std::nullopt;
}

// The coordinate listeners, by handle.
std::mutex listeners_mutex;
std::map<int, CoordinatesListener> listeners;
int next_listener = 1;

void notify_coordinates_changed(const Path& db_path, const std::vector<int64_t>& ids) {
    if (ids.empty()) return;
    std::vector<CoordinatesListener> current;
    {
        std::lock_guard lock(listeners_mutex);
        for (const auto& [handle, listener] : listeners) current.push_back(listener);
    }
    for (const int64_t id : ids) {
        for (const auto& listener : current) {
            try {
                listener(db_path, id);
            } catch (...) {
                // A lookup that cannot forget is no failure of the write.
            }
        }
    }
}

// Every "*.dat" entry below `directory` (files and anything else so named),
// sorted by path, part by part, in lower case.
std::vector<Path> coordinate_files(const Path& directory) {
    std::vector<Path> files;
    std::error_code ec;
    auto options = std::filesystem::directory_options::skip_permission_denied;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, options, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = to_lower_ascii(it->path().filename().string());
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".dat") == 0) files.push_back(it->path());
    }
    auto key = [&directory](const Path& p) {
        std::vector<std::string> parts;
        for (const auto& part : p.lexically_relative(directory)) parts.push_back(to_lower_ascii(part.string()));
        return parts;
    };
    std::vector<std::pair<std::vector<std::string>, Path>> keyed;
    keyed.reserve(files.size());
    for (auto& f : files) keyed.emplace_back(key(f), std::move(f));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    files.clear();
    for (auto& [k, p] : keyed) files.push_back(std::move(p));
    return files;
}

// One coordinate file of a folder import as read: its text and what the
// parser made of it, or why it could not (the exception's text).
struct ParsedFile {
    std::string raw_text;
    std::optional<ParsedAirfoil> parsed;
    std::string error;
};

// files[first, first + count) read and parsed in parallel, in their order.
std::vector<ParsedFile> parse_block(const std::vector<Path>& files, int first, int count, bool do_repair,
                                    const std::optional<RepairOptions>& options) {
    std::vector<ParsedFile> out(static_cast<size_t>(count));
    parallel_for(count, [&](long k) {
        const Path& file = files[static_cast<size_t>(first + k)];
        ParsedFile& one = out[static_cast<size_t>(k)];
        try {
            one.raw_text = read_text(file);
            one.parsed = detail::parse_dat_text(one.raw_text, file, do_repair, options);
        } catch (const std::exception& e) {
            one.parsed.reset();
            one.error = error_message(e);
        }
    });
    return out;
}

// The failure of a folder import that the store refused: nothing of the
// import is kept (the transaction is rolled back as a whole).
[[noreturn]] void throw_import_undone(const Path& file, const DatabaseError& e) {
    throw DatabaseError("データベースに書き込めなかったため、翼型の取り込み全体を取り消しました" +
                            (file.empty() ? std::string() : "（" + file.filename().string() + " で停止）") +
                            "。データベースは取り込みの前のままです。" + e.what(),
                        e.code());
}

}  // namespace

ImportResult import_directory(const Path& db_path, const Path& directory, const ImportProgress& progress,
                              std::optional<bool> repair, const std::optional<RepairOptions>& options) {
    initialize(db_path);
    // The stored switch is read only when the caller does not decide.
    const bool do_repair = repair ? *repair : auto_repair_enabled(db_path);
    const std::vector<Path> files = coordinate_files(directory);
    const int total = static_cast<int>(files.size());

    ImportResult result;
    std::vector<int64_t> changed;
    {
        std::lock_guard lock(WRITE_LOCK);
        // A file damaged since this process first checked it takes no
        // airfoil: it is refused with its bytes as they are.
        sqlite::check_database_file_before_write(db_path);
        Connection conn = connect(db_path);
        sqlite::Transaction tx(conn);
        CoordinateWriter coords(conn);
        // The files are read, parsed and repaired a block at a time on the
        // worker threads (each file alone, on its own outputs), then stored
        // one by one in sorted order on this thread: the store, the error
        // lines and the progress calls are those of a serial import, and a
        // cancel from the progress waits for one block at most.
        constexpr int BLOCK = 64;
        std::vector<ParsedFile> block;
        for (int i = 0; i < total; ++i) {
            const Path& file = files[static_cast<size_t>(i)];
            const int in_block = i % BLOCK;
            if (in_block == 0) block = parse_block(files, i, std::min(BLOCK, total - i), do_repair, options);
            std::string& raw_text = block[static_cast<size_t>(in_block)].raw_text;
            std::optional<ParsedAirfoil>& parsed = block[static_cast<size_t>(in_block)].parsed;
            if (!block[static_cast<size_t>(in_block)].error.empty()) {
                result.errors.push_back(file.filename().string() + ": " + block[static_cast<size_t>(in_block)].error);
            }
            if (parsed) {
                // A file that cannot be read is that file's error; a failure of
                // the store (a full disk, a lock, an I/O error) ends the whole
                // import: SQLite may already have rolled the transaction back,
                // and files after it must not commit on their own.
                try {
                    sqlite::Savepoint savepoint(conn, "import_file");
                    const auto replaced = store_parsed(conn, coords, *parsed, raw_text);
                    savepoint.release();
                    if (replaced) changed.push_back(*replaced);
                    ++result.imported;
                } catch (const DatabaseError& e) {
                    throw_import_undone(file, e);
                } catch (const std::exception& e) {
                    // A value of the file that the store refuses: the file's
                    // savepoint is undone and the others go on.
                    result.errors.push_back(file.filename().string() + ": " + error_message(e));
                }
            }
            if (progress) progress(i + 1, total, file.filename().string());
        }
        try {
            tx.commit();
        } catch (const DatabaseError& e) {
            throw_import_undone({}, e);
        }
    }
    notify_coordinates_changed(db_path, changed);
    return result;
}

ImportOverlap import_overlap(const Path& db_path, const Path& directory) {
    return detail::reading(db_path, [&]() -> ImportOverlap {
        // The file names as the import stores them; a name met in two subfolders
        // replaces its stored airfoil once.
        std::set<std::string> names;
        for (const Path& file : coordinate_files(directory)) names.insert(airfoil_coordinates::file_name_text(file));
        ImportOverlap overlap;
        if (names.empty()) return overlap;
        Connection conn = connect(db_path);
        auto find = conn.prepare(
            "SELECT (SELECT COUNT(*) FROM analysis_runs r WHERE r.airfoil_id = a.id) FROM airfoils a WHERE a.filename = ?");
        for (const std::string& name : names) {
            find.reset();
            find.bind(1, name);
            if (!find.step()) continue;
            ++overlap.airfoils;
            overlap.runs += static_cast<int>(find.get_int(0));
        }
        return overlap;
    });
}

int add_coordinates_listener(CoordinatesListener listener) {
    std::lock_guard lock(listeners_mutex);
    const int handle = next_listener++;
    listeners.emplace(handle, std::move(listener));
    return handle;
}

void remove_coordinates_listener(int handle) {
    std::lock_guard lock(listeners_mutex);
    listeners.erase(handle);
}

int64_t save_airfoil(const Path& db_path, const std::string& name, const std::string& filename,
                     const Eigen::MatrixX2d& coordinates, const std::string& source,
                     const std::string& source_format) {
    if (coordinates.rows() < 4) throw InvalidValue("有効な座標が4点未満です");
    // A NaN would fail the table's NOT NULL as a bare store error, and an
    // infinity would be stored as a point.
    if (!coordinates.allFinite()) throw InvalidValue("座標に有限でない値があります");
    const std::string clean_name = strip(name);
    const std::string clean_file = strip(filename);
    if (clean_name.empty() || clean_file.empty()) throw InvalidValue("翼型名とファイル名を指定してください");
    const SectionMetrics m = geometry_metrics(coordinates);
    // The stored text is what "DAT" export writes: a number-like name is
    // headed so that reading the file back gives the name, not a point.
    std::string raw_text = airfoil_coordinates::name_line(clean_name, clean_name) + "\n";
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i) {
        raw_text += cformat("%.9f %.9f\n", coordinates(i, 0), coordinates(i, 1));
    }

    initialize(db_path);
    std::lock_guard lock(WRITE_LOCK);
    sqlite::check_database_file_before_write(db_path);  // damaged meanwhile: refused, its bytes kept
    Connection conn = connect(db_path);
    sqlite::Transaction tx(conn);
    auto exists = conn.prepare("SELECT 1 FROM airfoils WHERE filename=?");
    exists.bind(1, clean_file);
    if (exists.step()) throw InvalidValue("同じファイル名がすでに登録されています: " + clean_file);
    const int64_t id = new_airfoil_id(conn);
    conn.prepare(
            "INSERT INTO airfoils(id, name, filename, source, source_format, point_count, max_thickness, "
            "max_thickness_x, max_camber, max_camber_x, raw_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, clean_name, clean_file, source, source_format, static_cast<int64_t>(coordinates.rows()),
                  m.max_thickness, m.max_thickness_x, m.max_camber, m.max_camber_x, raw_text)
        .run();
    CoordinateWriter(conn).replace(id, coordinates);
    tx.commit();
    return id;
}

std::pair<Eigen::MatrixX2d, RepairReport> repair_airfoil(const Path& db_path, int64_t airfoil_id,
                                                         const std::optional<RepairOptions>& options,
                                                         bool update_raw) {
    initialize(db_path);
    auto [record, points] = get_airfoil(db_path, airfoil_id);
    if (!record) throw InvalidValue("翼型が見つかりません: id=" + std::to_string(airfoil_id));
    // Points that no coordinate file could hold (a damaged store) are not
    // repaired into another outline: they stay as they are, for the user to see.
    airfoil_coordinates::check_outline(points, user_part(record->name));
    auto [repaired, report] = repair(points, options.value_or(RepairOptions{}));
    const SectionMetrics m = geometry_metrics(repaired);
    const std::string raw_text = update_raw ? format_dat(record->name, repaired) : record->raw_text;
    const bool moved = !same_points(points, repaired);

    {
        std::lock_guard lock(WRITE_LOCK);
        sqlite::check_database_file_before_write(db_path);  // damaged meanwhile: refused, its bytes kept
        Connection conn = connect(db_path);
        sqlite::Transaction tx(conn);
        // The text that the rewrite replaces is kept once: the first repair
        // keeps the imported file, later ones keep that.
        conn.prepare(
                "UPDATE airfoils SET point_count = ?, max_thickness = ?, max_thickness_x = ?, max_camber = ?, "
                "max_camber_x = ?, original_text = CASE WHEN original_text IS NULL AND raw_text <> ? "
                "THEN raw_text ELSE original_text END, raw_text = ?, repair_note = ? WHERE id = ?")
            .bind_all(static_cast<int64_t>(repaired.rows()), m.max_thickness, m.max_thickness_x, m.max_camber,
                      m.max_camber_x, raw_text, raw_text, report.one_line(), airfoil_id)
            .run();
        CoordinateWriter(conn).replace(airfoil_id, repaired);
        if (moved) {
            conn.prepare("UPDATE analysis_runs SET status = ? WHERE airfoil_id = ? AND status = ?")
                .bind_all(STATUS_OUTDATED, airfoil_id, STATUS_COMPLETED)
                .run();
        }
        tx.commit();
    }
    if (moved) notify_coordinates_changed(db_path, {airfoil_id});
    return {repaired, report};
}

// ----------------------------------------------------------------- lookups

std::string detail::finite_number(const std::string& column) {
    return "(typeof(" + column + ") IN ('integer', 'real') AND abs(" + column + ") <= 1.7976931348623157e308)";
}

std::string detail::usable_point(const std::string& table) {
    return table + "converged = 1 AND " + finite_number(table + "alpha") + " AND " + finite_number(table + "cl") +
           " AND " + finite_number(table + "cd");
}

std::vector<SearchRecord> search(const Path& db_path, const std::string& query, std::optional<double> min_thickness,
                                 std::optional<double> max_thickness, std::optional<double> min_camber,
                                 std::optional<double> max_camber, int limit) {
    return detail::reading(db_path, [&]() -> std::vector<SearchRecord> {
        std::vector<std::string> conditions;
        const std::string text = strip(query);
        // instr of the lower-cased texts, not LIKE: the text is matched as typed
        // (no wildcards), lower() folds ASCII letters only, as LIKE does, and a
        // text of any length is taken (LIKE refuses a pattern beyond 50,000 bytes).
        if (!text.empty())
            conditions.emplace_back("(instr(lower(name), lower(?)) > 0 OR instr(lower(filename), lower(?)) > 0)");
        // A bound takes only a measure known to meet it: one that reads as
        // unknown (text, a blob or an infinity another program stored, shown as a
        // dash) meets none, where SQL orders it above every number and ABS reads
        // text as 0.
        if (min_thickness) conditions.emplace_back(detail::finite_number("max_thickness") + " AND max_thickness >= ?");
        if (max_thickness) conditions.emplace_back(detail::finite_number("max_thickness") + " AND max_thickness <= ?");
        if (min_camber) conditions.emplace_back(detail::finite_number("max_camber") + " AND ABS(max_camber) >= ?");
        if (max_camber) conditions.emplace_back(detail::finite_number("max_camber") + " AND ABS(max_camber) <= ?");
        std::string sql =
            "SELECT id, name, filename, point_count, max_thickness, max_thickness_x, max_camber, max_camber_x "
            "FROM airfoils";
        for (size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
        sql += " ORDER BY name COLLATE NOCASE LIMIT ?";

        // The list a window fills: a file replaced since the window opened it (by
        // a newer program, or by a damaged copy) is refused as initialize refuses
        // it, never listed as if it were this program's catalogue.
        check_file(db_path);
        Connection conn = connect(db_path);
        auto stmt = conn.prepare(sql);
        int index = 0;
        if (!text.empty()) {
            stmt.bind(++index, text);
            stmt.bind(++index, text);
        }
        for (const auto& bound : {min_thickness, max_thickness, min_camber, max_camber}) {
            if (bound) stmt.bind(++index, *bound);
        }
        stmt.bind(++index, limit);
        std::vector<SearchRecord> out;
        while (stmt.step()) {
            SearchRecord r;
            read_identity(stmt, r);
            out.push_back(std::move(r));
        }
        return out;
    });
}

std::optional<SearchRecord> find_airfoil(const Path& db_path, int64_t airfoil_id) {
    return detail::reading(db_path, [&]() -> std::optional<SearchRecord> {
        Connection conn = connect(db_path);
        auto stmt = conn.prepare(
            "SELECT id, name, filename, point_count, max_thickness, max_thickness_x, max_camber, max_camber_x "
            "FROM airfoils WHERE id = ?");
        stmt.bind(1, airfoil_id);
        if (!stmt.step()) return std::nullopt;
        SearchRecord r;
        read_identity(stmt, r);
        return r;
    });
}

std::pair<std::optional<AirfoilRecord>, Eigen::MatrixX2d> get_airfoil(const Path& db_path, int64_t airfoil_id) {
    return detail::reading(db_path, [&]() -> std::pair<std::optional<AirfoilRecord>, Eigen::MatrixX2d> {
        Connection conn = connect(db_path);
        std::optional<AirfoilRecord> record;
        auto stmt = conn.prepare("SELECT * FROM airfoils WHERE id = ?");
        stmt.bind(1, airfoil_id);
        if (stmt.step()) {
            AirfoilRecord r;
            read_identity(stmt, r);
            r.source = stmt.get_text("source");
            r.source_format = stmt.get_text("source_format");
            r.raw_text = stmt.get_text("raw_text");
            r.repair_note = stmt.get_text("repair_note");
            r.imported_at = stmt.get_text("imported_at");
            // A file not yet brought to version 2 has no such column.
            for (int c = 0; c < stmt.column_count(); ++c) {
                if (stmt.column_name(c) == "original_text") r.original_text = stmt.get_optional_text(c);
            }
            record = std::move(r);
        }
        return {std::move(record), read_coordinates(conn, airfoil_id)};
    });
}

std::vector<AirfoilSummary> all_airfoils(const Path& db_path) {
    return detail::reading(db_path, [&]() -> std::vector<AirfoilSummary> {
        Connection conn = connect(db_path);
        auto stmt = conn.prepare("SELECT id, name, filename, point_count FROM airfoils ORDER BY name COLLATE NOCASE");
        std::vector<AirfoilSummary> out;
        while (stmt.step()) {
            AirfoilSummary r;
            read_identity(stmt, r);
            out.push_back(std::move(r));
        }
        return out;
    });
}

}  // namespace halvane::database
