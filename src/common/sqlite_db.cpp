#include "common/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace halvane::sqlite {

namespace {

[[noreturn]] void raise(sqlite3* db, int rc) {
    const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw DatabaseError(text != nullptr ? text : sqlite3_errstr(rc), rc & 0xff);
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        raise(db, rc);
    }
}

Statement::~Statement() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), names_(std::move(other.names_)) {}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) raise(db_, rc);
}

Statement& Statement::bind_null(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    raise(db_, rc);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name != nullptr ? name : "";
}

int Statement::column_index(std::string_view name) const {
    if (names_.empty()) {
        for (int i = 0; i < column_count(); ++i) names_.emplace(column_name(i), i);
    }
    auto it = names_.find(std::string(name));
    if (it == names_.end()) throw DatabaseError("no such column: " + std::string(name), SQLITE_ERROR);
    return it->second;
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

double Statement::get_double(int column) const { return sqlite3_column_double(stmt_, column); }

int64_t Statement::get_int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::get_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<double> Statement::get_optional_double(int column) const {
    if (is_null(column)) return std::nullopt;
    return get_double(column);
}

std::optional<std::string> Statement::get_optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return get_text(column);
}

// --------------------------------------------------------------- Connection

Connection::Connection(const std::filesystem::path& path) {
    const std::string name = path.string();
    const int rc = sqlite3_open_v2(name.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(message, rc & 0xff);
    }
    sqlite3_extended_result_codes(db_, 0);
}

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

void Connection::close() {
    if (db_ == nullptr) return;
    // Closing with an open transaction rolls it back.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseError(message, rc & 0xff);
    }
}

Statement Connection::prepare(std::string_view sql) { return Statement(db_, sql); }

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int Connection::changes() const { return sqlite3_changes(db_); }

bool Connection::in_transaction() const { return db_ != nullptr && !sqlite3_get_autocommit(db_); }

void Connection::begin() { exec("BEGIN IMMEDIATE"); }

void Connection::commit() {
    if (in_transaction()) exec("COMMIT");
}

void Connection::rollback() {
    if (in_transaction()) exec("ROLLBACK");
}

// -------------------------------------------------------------- Transaction

Transaction::~Transaction() {
    if (!done_) {
        try {
            conn_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    conn_.commit();
    done_ = true;
}

Savepoint::Savepoint(Connection& conn, std::string name) : conn_(conn), name_(std::move(name)) {
    conn_.exec("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
    if (done_) return;
    try {
        conn_.exec("ROLLBACK TO " + name_);
        conn_.exec("RELEASE " + name_);
    } catch (...) {
    }
}

void Savepoint::release() {
    conn_.exec("RELEASE " + name_);
    done_ = true;
}

std::vector<std::string> table_columns(Connection& conn, std::string_view table) {
    auto stmt = conn.prepare("SELECT name FROM pragma_table_info(?)");
    stmt.bind(1, table);
    std::vector<std::string> names;
    while (stmt.step()) names.push_back(stmt.get_text(0));
    return names;
}

}  // namespace halvane::sqlite
