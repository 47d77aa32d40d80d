#include "common/named_row_table.h"

#include <algorithm>

#include <sqlite3.h>

#include "common/errors.h"
#include "common/text.h"

namespace halvane::sqlite {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The rollback journal beside `file` when it holds anything: what a writer
// that stopped part-way through a save (killed, or its machine gone down)
// leaves for the next writer to play back. A reader without the right to
// write cannot play it back, and SQLite refuses it the file as read-only.
std::optional<std::filesystem::path> unfinished_write_beside(const std::filesystem::path& file) {
    std::filesystem::path journal = file;
    journal += "-journal";
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(journal, ec);
    if (ec || size == 0) return std::nullopt;
    return journal;
}

}  // namespace

NamedRowTable::NamedRowTable(std::filesystem::path path, std::string table, const Schema& schema)
    : path_(std::move(path)), table_(std::move(table)), schema_(&schema) {}

std::string NamedRowTable::normalised_name(const std::string& name) {
    std::string stripped = strip(name);
    return stripped.empty() ? "無題" : stripped;
}

int64_t NamedRowTable::count() const {
    return on_file([&] {
        Connection conn = open_store(path_);
        auto stmt = conn.prepare("SELECT COUNT(*) FROM " + table_);
        stmt.step();
        return stmt.get_int(0);
    });
}

std::vector<Row> NamedRowTable::list() const {
    return on_file([&] {
        Connection conn = open_store(path_);
        return all_rows(conn, "SELECT * FROM " + table_ + " ORDER BY updated_at DESC, id DESC");
    });
}

std::optional<Row> NamedRowTable::get(int64_t id) const {
    return on_file([&]() -> std::optional<Row> {
        Connection conn = open_store(path_);
        auto stmt = conn.prepare("SELECT * FROM " + table_ + " WHERE id = ?");
        stmt.bind(1, id);
        if (!stmt.step()) return std::nullopt;
        return stmt.row();
    });
}

std::optional<Row> NamedRowTable::find(const std::string& name) const {
    return on_file([&]() -> std::optional<Row> {
        Connection conn = open_store(path_);
        auto stmt = conn.prepare("SELECT * FROM " + table_ + " WHERE name = ?");
        stmt.bind(1, name);
        if (!stmt.step()) return std::nullopt;
        return stmt.row();
    });
}

int64_t NamedRowTable::save(const std::string& name, const std::string& note, const Columns& columns,
                            const Columns& insert_only) {
    return on_file([&] {
        Connection conn = open_store(path_);
        Transaction tx(conn);
        const int64_t id = save_on(conn, name, note, columns, insert_only);
        tx.commit();
        return id;
    });
}

std::vector<int64_t> NamedRowTable::save_all(const std::vector<Entry>& entries) {
    if (entries.empty()) return {};
    return on_file([&] {
        std::vector<int64_t> ids;
        Connection conn = open_store(path_);
        Transaction tx(conn);
        for (const Entry& entry : entries) ids.push_back(save_on(conn, entry.name, entry.note, entry.columns, entry.insert_only));
        tx.commit();
        return ids;
    });
}

int64_t NamedRowTable::save_on(Connection& conn, const std::string& name, const std::string& note,
                               const Columns& columns, const Columns& insert_only) const {
    const std::string stored_name = normalised_name(name);
    const std::string now = now_text();
    // A row is known first by its name as stored: one whose name has blanks
    // at an end (an older file's, an archive's) is saved over under its own
    // name, never the row of the trimmed name beside it.
    auto lookup = conn.prepare("SELECT id FROM " + table_ + " WHERE name IN (?1, ?2) ORDER BY name = ?1 DESC LIMIT 1");
    lookup.bind(1, name);
    lookup.bind(2, stored_name);
    if (lookup.step()) {
        const int64_t id = lookup.get_int(0);
        Columns values{{"note", note}};
        values.insert(values.end(), columns.begin(), columns.end());
        update_on(conn, id, values);
        return id;
    }
    Columns values = insert_only;
    values.insert(values.end(), {{"name", stored_name}, {"note", note}, {"created_at", now}, {"updated_at", now}});
    values.insert(values.end(), columns.begin(), columns.end());
    std::string names, placeholders;
    for (const auto& [column, value] : values) {
        names += (names.empty() ? "" : ", ") + quoted(column);
        placeholders += placeholders.empty() ? "?" : ", ?";
    }
    auto stmt = conn.prepare("INSERT INTO " + table_ + " (" + names + ") VALUES (" + placeholders + ")");
    int index = 0;
    for (const auto& [column, value] : values) stmt.bind(++index, value);
    stmt.run();
    return conn.last_insert_rowid();
}

int NamedRowTable::update(int64_t id, const Columns& columns) {
    return on_file([&] {
        Connection conn = open_store(path_);
        Transaction tx(conn);
        const int changed = update_on(conn, id, columns);
        tx.commit();
        return changed;
    });
}

int NamedRowTable::update_on(Connection& conn, int64_t id, const Columns& columns) const {
    std::string assignments = "updated_at = ?";
    for (const auto& [column, value] : columns) assignments += ", " + quoted(column) + " = ?";
    auto stmt = conn.prepare("UPDATE " + table_ + " SET " + assignments + " WHERE id = ?");
    int index = 1;
    stmt.bind(1, now_text());
    for (const auto& [column, value] : columns) stmt.bind(++index, value);
    stmt.bind(++index, id);
    stmt.run();
    return conn.changes();
}

void NamedRowTable::remove(int64_t id) {
    on_file([&] {
        Connection conn = open_store(path_);
        Transaction tx(conn);
        conn.prepare("DELETE FROM " + table_ + " WHERE id = ?").bind(1, id).run();
        tx.commit();
    });
}

void NamedRowTable::rename(int64_t id, const std::string& new_name) { update(id, {{"name", strip(new_name)}}); }

std::vector<Row> NamedRowTable::rows_of_file(const std::filesystem::path& source, const std::string& where,
                                             const std::vector<Value>& parameters) const {
    try {
        return read_rows_of_file(source, where, parameters);
    } catch (const DatabaseError& e) {
        // A file with a save left unfinished in it, not a file that cannot
        // be written: the reader is told what to do about it.
        if (e.code() != SQLITE_READONLY) throw;
        const auto journal = unfinished_write_beside(source);
        if (!journal) throw;
        throw DatabaseError("取り込むファイル " + source.string() +
                                " には書きかけの変更が残っています（そのファイルを書いていたプログラムが保存の途中で"
                                "終わり、" + journal->filename().string() +
                                " が横に残っています）。このままでは正しく読めないため、取り込みませんでした。"
                                "ファイルには手を加えていません。そのファイルを使っているプログラムで一度開いて"
                                "書きかけの変更を片付けてもらうか、片付いたあとのファイルのコピーを受け取ってから、"
                                "もう一度取り込んでください",
                            SQLITE_READONLY);
    }
}

std::vector<Row> NamedRowTable::read_rows_of_file(const std::filesystem::path& source, const std::string& where,
                                                  const std::vector<Value>& parameters) const {
    // A pipe or a device so named would block the open (on the GUI thread)
    // until some program writes to it: only a plain file is read.
    std::error_code ec;
    const auto kind = std::filesystem::status(source, ec).type();
    if (!ec && kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found)
        throw DatabaseError("ファイルを読み込めません: " + source.string(), SQLITE_CANTOPEN);
    // A copy cut short or otherwise damaged would hand out rows with other
    // values than were saved, and an import would write them over good ones.
    check_database_file(source);
    Connection conn(source, Access::ReadOnly);
    conn.exec("PRAGMA busy_timeout = " + std::to_string(BUSY_TIMEOUT_MS));
    // Only stored values are read: another file's view or virtual table of
    // this name runs that file's own query on reading (a recursive one never
    // ends), and so does a generated column. No store of ours has either.
    // (A view's or virtual table's root page is 0.)
    auto table = conn.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND rootpage <> 0 AND name = ? COLLATE NOCASE");
    table.bind(1, table_);
    if (!table.step()) throw DatabaseError("取り込むファイルに " + table_ + " 表がありません", SQLITE_ERROR);
    auto generated = conn.prepare("SELECT COUNT(*) FROM pragma_table_xinfo(?) WHERE hidden <> 0");
    generated.bind(1, table_);
    generated.step();
    if (generated.get_int(0) != 0) {
        throw DatabaseError("取り込むファイルの " + table_ + " 表には計算で作られる列があるため取り込めません", SQLITE_ERROR);
    }
    auto stmt = conn.prepare("SELECT * FROM " + table_ + (where.empty() ? "" : " WHERE " + where));
    int index = 0;
    for (const Value& p : parameters) stmt.bind(++index, p);
    std::vector<Row> rows;
    while (stmt.step()) rows.push_back(stmt.row());
    return rows;
}

std::vector<std::string> NamedRowTable::taken_names(const std::vector<Row>& rows) const {
    std::vector<std::string> names;
    for (const Row& row : rows) {
        const std::string name = normalised_name(row.text("name"));
        if (std::find(names.begin(), names.end(), name) == names.end() && find(name)) names.push_back(name);
    }
    return names;
}

ImportReport NamedRowTable::import_rows(const std::vector<Row>& rows, bool overwrite, const std::string& no_name,
                                        const std::function<Entry(const Row&, const std::string&)>& entry_of) {
    ImportReport report;
    std::vector<Entry> entries;
    std::vector<std::string> queued;
    for (const Row& row : rows) {
        // Without names every row would be saved as "無題" over the one before.
        if (!row.has("name")) throw InvalidValue(no_name);
        const std::string name = normalised_name(row.text("name"));
        const bool earlier = std::find(queued.begin(), queued.end(), name) != queued.end();
        if (!overwrite && (earlier || find(name))) {
            ++report.skipped_existing;
            continue;
        }
        // The file's first row of a name is taken; a later one would be
        // written over it and counted as taken in too.
        if (earlier) {
            report.problems.push_back("「" + name + "」: " + SAME_NAME_IN_FILE);
            continue;
        }
        try {
            entries.push_back(entry_of(row, name));
        } catch (const InvalidValue& e) {
            report.problems.push_back("「" + name + "」: " + e.what());
            continue;
        }
        queued.push_back(name);
    }
    // All rows or none: a write refused part-way (a locked or full disk, a
    // constraint) leaves the store as it was and fails the import.
    save_all(entries);
    report.saved = static_cast<int>(entries.size());
    return report;
}

}  // namespace halvane::sqlite
