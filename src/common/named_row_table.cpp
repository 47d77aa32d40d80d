#include "common/named_row_table.h"

#include <algorithm>

#include "common/text.h"

namespace halvane::sqlite {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

NamedRowTable::NamedRowTable(std::filesystem::path path, std::string table)
    : path_(std::move(path)), table_(std::move(table)) {}

std::string NamedRowTable::normalised_name(const std::string& name) {
    std::string stripped = strip(name);
    return stripped.empty() ? "無題" : stripped;
}

int64_t NamedRowTable::count() const {
    Connection conn = open_store(path_);
    auto stmt = conn.prepare("SELECT COUNT(*) FROM " + table_);
    stmt.step();
    return stmt.get_int(0);
}

std::vector<Row> NamedRowTable::list() const {
    Connection conn = open_store(path_);
    return all_rows(conn, "SELECT * FROM " + table_ + " ORDER BY updated_at DESC, id DESC");
}

std::optional<Row> NamedRowTable::get(int64_t id) const {
    Connection conn = open_store(path_);
    auto stmt = conn.prepare("SELECT * FROM " + table_ + " WHERE id = ?");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return stmt.row();
}

std::optional<Row> NamedRowTable::find(const std::string& name) const {
    Connection conn = open_store(path_);
    auto stmt = conn.prepare("SELECT * FROM " + table_ + " WHERE name = ?");
    stmt.bind(1, name);
    if (!stmt.step()) return std::nullopt;
    return stmt.row();
}

int64_t NamedRowTable::save(const std::string& name, const std::string& note, const Columns& columns,
                            const Columns& insert_only) {
    const std::string stored_name = normalised_name(name);
    const std::string now = now_text();
    const auto old = find(stored_name);
    if (old) {
        const int64_t id = *old->integer("id");
        Columns values{{"note", note}};
        values.insert(values.end(), columns.begin(), columns.end());
        update(id, values);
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
    Connection conn = open_store(path_);
    Transaction tx(conn);
    auto stmt = conn.prepare("INSERT INTO " + table_ + " (" + names + ") VALUES (" + placeholders + ")");
    int index = 0;
    for (const auto& [column, value] : values) stmt.bind(++index, value);
    stmt.run();
    const int64_t id = conn.last_insert_rowid();
    tx.commit();
    return id;
}

int NamedRowTable::update(int64_t id, const Columns& columns) {
    std::string assignments = "updated_at = ?";
    for (const auto& [column, value] : columns) assignments += ", " + quoted(column) + " = ?";
    Connection conn = open_store(path_);
    Transaction tx(conn);
    auto stmt = conn.prepare("UPDATE " + table_ + " SET " + assignments + " WHERE id = ?");
    int index = 1;
    stmt.bind(1, now_text());
    for (const auto& [column, value] : columns) stmt.bind(++index, value);
    stmt.bind(++index, id);
    stmt.run();
    const int changed = conn.changes();
    tx.commit();
    return changed;
}

void NamedRowTable::remove(int64_t id) {
    Connection conn = open_store(path_);
    Transaction tx(conn);
    conn.prepare("DELETE FROM " + table_ + " WHERE id = ?").bind(1, id).run();
    tx.commit();
}

void NamedRowTable::rename(int64_t id, const std::string& new_name) { update(id, {{"name", strip(new_name)}}); }

std::vector<Row> NamedRowTable::rows_of_file(const std::filesystem::path& source, const std::string& where,
                                             const std::vector<Value>& parameters) const {
    Connection conn(source, Access::ReadOnly);
    conn.exec("PRAGMA busy_timeout = " + std::to_string(BUSY_TIMEOUT_MS));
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

}  // namespace halvane::sqlite
