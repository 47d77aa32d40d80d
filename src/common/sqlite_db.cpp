#include "common/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "common/atomic_file.h"
#include "common/number_text.h"

namespace halvane::sqlite {

namespace {

// What a primary result code means to the user.
const char* meaning_of(int code) {
    switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "データベースのファイルをほかの処理が使っていて、待っても読み書きできませんでした。しばらくしてから"
                   "もう一度試してください";
        case SQLITE_FULL: return "ディスクがいっぱいのため、データベースに書き込めませんでした";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return "データベースのファイルが壊れているか、データベースではありません";
        case SQLITE_READONLY: return "データベースのファイルに書き込めません（読み取り専用です）";
        case SQLITE_CANTOPEN: return "データベースのファイルを開けませんでした";
        case SQLITE_IOERR: return "データベースのファイルを読み書きできませんでした";
        case SQLITE_PERM:
        case SQLITE_AUTH: return "データベースのファイルを使う権限がありません";
        case SQLITE_CONSTRAINT: return "データベースの決まりに合わない値のため、保存できませんでした";
        case SQLITE_NOMEM: return "メモリが足りないため、データベースを扱えませんでした";
        case SQLITE_TOOBIG: return "値が大きすぎて、データベースに保存できません";
        default: return "データベースの操作に失敗しました";
    }
}

// The failure SQLite reported with `text` on `files` (the file or files it
// was working on, empty for a database in memory), as the user reads it.
DatabaseError sqlite_failure(int rc, const std::string& text, const std::string& files) {
    const int code = rc & 0xff;
    return DatabaseError(failure_text(meaning_of(code), files, text), code, failure_text(meaning_of(code), {}, text));
}

// One file a connection works on: its schema ("main" or an attached one),
// the name a failure gives it, and the file SQLite opened.
struct ConnectionFile {
    std::string schema, name, path;
};

// The files a connection works on: its main file as the caller named it
// (nothing for a database in memory), then every file attached to it.
std::vector<ConnectionFile> connection_files(sqlite3* db, const std::string& main_file) {
    std::vector<ConnectionFile> files;
    if (const char* main = sqlite3_db_filename(db, "main"); main != nullptr && *main != '\0') {
        files.push_back({"main", main_file.empty() ? std::string(main) : main_file, main});
    }
    // 0 is main and 1 temp; attached databases follow.
    for (int i = 2; const char* schema = sqlite3_db_name(db, i); ++i) {
        const char* file = sqlite3_db_filename(db, schema);
        if (file == nullptr || *file == '\0') continue;
        files.push_back({schema, file, file});
    }
    return files;
}

std::string joined(const std::vector<ConnectionFile>& files) {
    std::string out;
    for (const ConnectionFile& file : files) {
        if (!out.empty()) out += "、";
        out += file.name;
    }
    return out;
}

// Whether another connection (of this program or another) holds `path`
// locked against writing: a connection of its own, which neither waits nor
// creates the file, tries to take the write lock and lets it go at once.
bool held_by_another(const std::string& path) {
    sqlite3* probe = nullptr;
    if (sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(probe);
        return false;
    }
    sqlite3_busy_timeout(probe, 0);
    const int rc = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (!sqlite3_get_autocommit(probe)) sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(probe);
    return (rc & 0xff) == SQLITE_BUSY;
}

// Of a connection's several files, the ones whose lock failed after the
// busy time-out, so that a user with several stores learns which of them
// another program holds:
// - a commit that could not take a file's exclusive lock (a reader of
//   another connection still on it) leaves that file, and only that one, at
//   the pending lock;
// - else the lock failed on a file this connection was not yet writing: one
//   another connection holds the write lock of.
// Every file when neither tells (the other connection has let go since).
std::vector<ConnectionFile> locked_files(sqlite3* db, const std::vector<ConnectionFile>& files) {
    std::vector<ConnectionFile> locked;
    for (const ConnectionFile& file : files) {
        int lock = SQLITE_LOCK_NONE;
        if (sqlite3_file_control(db, file.schema.c_str(), SQLITE_FCNTL_LOCKSTATE, &lock) == SQLITE_OK &&
            lock == SQLITE_LOCK_PENDING)
            locked.push_back(file);
    }
    if (locked.empty()) {
        for (const ConnectionFile& file : files)
            if (sqlite3_txn_state(db, file.schema.c_str()) != SQLITE_TXN_WRITE && held_by_another(file.path))
                locked.push_back(file);
    }
    return locked.empty() ? files : locked;
}

// The files a failure of the connection names: every file it works on, or
// for a lock that failed, the ones whose lock it was.
std::string files_of(sqlite3* db, const std::string& main_file, int rc = SQLITE_OK) {
    if (db == nullptr) return main_file;
    const std::vector<ConnectionFile> files = connection_files(db, main_file);
    if ((rc & 0xff) == SQLITE_BUSY && files.size() > 1) return joined(locked_files(db, files));
    return joined(files);
}

[[noreturn]] void raise(sqlite3* db, int rc, const std::string& main_file) {
    const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const std::string report = text != nullptr ? text : sqlite3_errstr(rc);
    throw sqlite_failure(rc, report, files_of(db, main_file, rc));
}

// The name of a file opened at `path`, as a failure names it: none for a
// database in memory.
std::string file_name_of(const std::string& path) {
    return path.empty() || path == ":memory:" ? std::string() : path;
}

// The file at `path` as a URI filename of SQLite's with "immutable" set: the
// path made absolute, every byte other than a letter, a digit or one of
// "/-._~" written as %XX (so that "?", "#" and "%" in a name stay the name's).
std::string immutable_uri(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : (ec ? path : absolute).string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 15];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

std::string failure_text(std::string_view meaning, const std::string& files, std::string_view report) {
    std::string out(meaning);
    if (!files.empty()) out += "（ファイル: " + files + "）";
    return out + "。SQLite の報告: " + std::string(report);
}

// ---------------------------------------------------------------------- Row

const Value* Row::find(std::string_view name) const {
    auto it = values_.find(std::string(name));
    return it == values_.end() ? nullptr : &it->second;
}

bool Row::is_null(std::string_view name) const {
    const Value* v = find(name);
    return v == nullptr || std::holds_alternative<std::monostate>(*v);
}

namespace {

// A whole number kept as a real is that number; 2.5 (or an infinity) in a
// whole-number column is damage, not 2.
std::optional<int64_t> whole_of(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18 || std::trunc(d) != d) return std::nullopt;
    return static_cast<int64_t>(trunc_to_int(d));
}

}  // namespace

std::optional<int64_t> Row::integer(std::string_view name) const {
    const Value* v = find(name);
    if (v == nullptr) return std::nullopt;
    if (auto i = std::get_if<int64_t>(v)) return *i;
    if (auto d = std::get_if<double>(v)) return whole_of(*d);
    if (auto t = std::get_if<std::string>(v)) {
        auto parsed = parse_int(*t);
        if (parsed) return static_cast<int64_t>(*parsed);
    }
    return std::nullopt;
}

std::optional<double> Row::real(std::string_view name) const {
    const Value* v = find(name);
    if (v == nullptr) return std::nullopt;
    if (auto i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(v)) return *d;
    if (auto t = std::get_if<std::string>(v)) return parse_double(*t);
    return std::nullopt;
}

std::string Row::text(std::string_view name) const {
    const Value* v = find(name);
    if (v == nullptr) return {};
    if (auto t = std::get_if<std::string>(v)) return *t;
    if (auto i = std::get_if<int64_t>(v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(v)) return format_repr(*d);
    return {};
}

std::optional<std::string> Row::optional_text(std::string_view name) const {
    const Value* v = find(name);
    if (v == nullptr) return std::nullopt;
    if (auto t = std::get_if<std::string>(v)) return *t;
    return std::nullopt;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(sqlite3* db, std::string_view sql, std::string file) : db_(db), file_(std::move(file)) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        raise(db, rc, file_);
    }
}

Statement::~Statement() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), file_(std::move(other.file_)),
      names_(std::move(other.names_)) {}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) raise(db_, rc, file_);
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

Statement& Statement::bind(int index, const Value& value) {
    return std::visit(
        [&](const auto& v) -> Statement& {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return bind_null(index);
            else return bind(index, v);
        },
        value);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    raise(db_, rc, file_);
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
    if (it == names_.end()) {
        throw sqlite_failure(SQLITE_ERROR, "no such column: " + std::string(name), files_of(db_, file_));
    }
    return it->second;
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

double Statement::get_double(int column) const { return sqlite3_column_double(stmt_, column); }

double Statement::get_number(int column) const {
    const int type = sqlite3_column_type(stmt_, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? get_double(column) : std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> Statement::get_finite(int column) const {
    const double value = get_number(column);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

double Statement::get_number_or(int column, double if_null) const {
    return is_null(column) ? if_null : get_number(column);
}

std::optional<int64_t> Statement::get_whole_or(int column, int64_t if_null) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL: return if_null;
        case SQLITE_INTEGER: return get_int(column);
        case SQLITE_FLOAT: return whole_of(get_double(column));
        default: return std::nullopt;  // text or a blob
    }
}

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

Value Statement::get_value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL: return std::monostate{};
        case SQLITE_INTEGER: return get_int(column);
        case SQLITE_FLOAT: return get_double(column);
        default: return get_text(column);
    }
}

Row Statement::row() const {
    Row out;
    const int n = column_count();
    for (int i = 0; i < n; ++i) out.set(column_name(i), get_value(i));
    return out;
}

// --------------------------------------------------------------- Connection

Connection::Connection(const std::filesystem::path& path, Access access) : file_(file_name_of(path.string())) {
    const std::string name = access == Access::Immutable ? immutable_uri(path) : path.string();
    const int flags = access == Access::ReadWrite  ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                      : access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                   : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw sqlite_failure(rc, message, file_);
    }
    sqlite3_extended_result_codes(db_, 0);
}

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), file_(std::move(other.file_)) {}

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
        throw sqlite_failure(rc, message, files_of(db_, file_, rc));
    }
}

Statement Connection::prepare(std::string_view sql) { return Statement(db_, sql, file_); }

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

void Connection::backup_into(Connection& target) {
    sqlite3_backup* backup = sqlite3_backup_init(target.db_, "main", db_, "main");
    if (backup == nullptr) raise(target.db_, sqlite3_errcode(target.db_), target.file_);
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    // A step fails mostly for the file read (locked by another program).
    if (step != SQLITE_DONE) raise(nullptr, step, file_);
    if (finish != SQLITE_OK) raise(target.db_, finish, target.file_);
}

std::string Connection::serialize() {
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(db_, "main", &size, 0);
    if (data == nullptr) {
        if (size == 0) return {};
        throw DatabaseError("データベースを書き出す領域を確保できませんでした", SQLITE_NOMEM);
    }
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    sqlite3_free(data);
    return bytes;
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

std::vector<std::string> user_table_names(Connection& conn) {
    std::vector<std::string> names;
    for (const Row& row :
         all_rows(conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
                        "ORDER BY name"))
        names.push_back(row.text("name"));
    return names;
}

std::vector<Row> all_rows(Connection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    std::vector<Row> rows;
    while (stmt.step()) rows.push_back(stmt.row());
    return rows;
}

int64_t delete_rows_by_id(Connection& conn, std::string_view table, std::vector<int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    constexpr size_t GROUP = 500;
    auto statement_for = [&](size_t count) {
        std::string sql = "DELETE FROM " + std::string(table) + " WHERE id IN (";
        for (size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
        return conn.prepare(sql + ")");
    };
    std::optional<Statement> full;
    int64_t deleted = 0;
    for (size_t start = 0; start < ids.size(); start += GROUP) {
        const size_t count = std::min(GROUP, ids.size() - start);
        std::optional<Statement> part;
        if (count == GROUP && !full) full.emplace(statement_for(GROUP));
        if (count != GROUP) part.emplace(statement_for(count));
        Statement& stmt = count == GROUP ? *full : *part;
        for (size_t i = 0; i < count; ++i) stmt.bind(static_cast<int>(i) + 1, ids[start + i]);
        stmt.run();
        deleted += conn.changes();
        stmt.reset();
    }
    return deleted;
}

std::optional<int64_t> id_past_references(Connection& conn, std::string_view table,
                                          const std::vector<IdReference>& references, std::string_view schema) {
    const std::string in = schema.empty() ? std::string() : "\"" + std::string(schema) + "\".";
    int64_t top = 0;
    const auto take = [&conn, &top](const std::string& sql) {
        Statement stmt = conn.prepare(sql);
        if (stmt.step() && !stmt.is_null(0)) top = std::max(top, stmt.get_int(0));
    };
    take("SELECT max(id) FROM " + in + std::string(table));
    // Highest first (along the column's index, where it has one): a text or
    // blob, which sorts above every number, is passed over.
    for (const IdReference& reference : references) {
        const std::string column(reference.column);
        take("SELECT " + column + " FROM " + in + std::string(reference.table) + " WHERE typeof(" + column +
             ") = 'integer' ORDER BY " + column + " DESC LIMIT 1");
    }
    Statement counter_table =
        conn.prepare("SELECT 1 FROM " + in + "sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
    if (counter_table.step()) {
        Statement counter =
            conn.prepare("SELECT seq FROM " + in + "sqlite_sequence WHERE name = ? AND typeof(seq) = 'integer'");
        counter.bind(1, table);
        if (counter.step() && !counter.is_null(0)) top = std::max(top, counter.get_int(0));
    }
    if (top == std::numeric_limits<int64_t>::max()) return std::nullopt;
    return top + 1;
}

// -------------------------------------------------------------- store files

namespace {
bool unchangeable_wal_file(const std::filesystem::path& path);
}

Connection open_store(const std::filesystem::path& path) {
    const auto opened = [&path](Access access) {
        Connection conn(path, access);
        conn.exec("PRAGMA foreign_keys = ON");
        conn.exec("PRAGMA busy_timeout = " + std::to_string(BUSY_TIMEOUT_MS));
        return conn;
    };
    Connection conn = opened(Access::ReadWrite);
    if (!unchangeable_wal_file(path)) return conn;
    // SQLite's own way first: it makes the log wherever this process may (the
    // superuser passes over every permission), and then reads and writes as
    // ever. Where it cannot, its first read fails as a write.
    try {
        (void)user_version(conn);
        return conn;
    } catch (const DatabaseError& e) {
        // A folder that may not be written fails as read-only, a file system
        // mounted read-only as "cannot open" (the log cannot be made there);
        // any other failure the store's own read reports.
        if (e.code() != SQLITE_READONLY && e.code() != SQLITE_CANTOPEN) return conn;
    }
    conn.close();
    return opened(Access::Immutable);
}

namespace {

int64_t single_int(Connection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    return stmt.step() ? stmt.get_int(0) : 0;
}

// Which file a path names on disk. A file deleted and made again, or another
// file renamed over the path, differs in its inode or its birth time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t birth_s = 0;   // 0 where the file system keeps no birth time
    uint32_t birth_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Absent as well for an empty file: that one holds no schema yet, whatever
// file was there before.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME | STATX_SIZE, &info) != 0) return std::nullopt;
    if (info.stx_size == 0) return std::nullopt;
    FileIdentity id;
    id.device = (static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    id.inode = info.stx_ino;
    if ((info.stx_mask & STATX_BTIME) != 0) {
        id.birth_s = info.stx_btime.tv_sec;
        id.birth_ns = info.stx_btime.tv_nsec;
    }
    return id;
}

// The files whose schema this process has brought up to date, by canonical
// path: which file it was and the version it reached.
struct KnownFile {
    FileIdentity identity;
    int version = 0;
};

std::mutex known_files_mutex;
std::map<std::string, KnownFile> known_files;

// The canonical path and identity of an existing file; absent when either
// cannot be had (the file is missing or empty).
std::optional<std::pair<std::string, FileIdentity>> locate(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec) return std::nullopt;
    auto identity = identity_of(canonical);
    if (!identity) return std::nullopt;
    return std::make_pair(canonical.string(), *identity);
}

bool known_current(const std::filesystem::path& path, const Schema& schema) {
    const auto where = locate(path);
    if (!where) return false;
    std::lock_guard guard(known_files_mutex);
    auto it = known_files.find(where->first);
    return it != known_files.end() && it->second.identity == where->second && it->second.version == schema.latest();
}

std::mutex configured_stores_mutex;
std::function<std::vector<std::filesystem::path>()> configured_stores;

// The configured stores' files, none when no function names them.
std::vector<std::filesystem::path> configured_store_files() {
    std::function<std::vector<std::filesystem::path>()> configured;
    {
        std::lock_guard guard(configured_stores_mutex);
        configured = configured_stores;
    }
    return configured ? configured() : std::vector<std::filesystem::path>{};
}

// Where a file not yet on disk would be made: its folder's canonical path
// and its name; empty when the folder cannot be found. A link left dangling
// is not followed: a save replaces the link itself.
std::filesystem::path place_of_missing(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !absolute.has_filename()) return {};
    const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), ec);
    if (ec) return {};
    return folder / absolute.filename();
}

}  // namespace

bool store_in_use(const std::filesystem::path& path) {
    // A store's rollback journal, write-ahead log and its index are part of
    // the store, made or not: a file written in their place is played back
    // into the store, or replaces its last commits.
    const std::string name = path.filename().string();
    for (const std::string_view companion : {"-journal", "-wal", "-shm"}) {
        if (name.size() > companion.size() && name.ends_with(companion) &&
            store_in_use(path.parent_path() / name.substr(0, name.size() - companion.size())))
            return true;
    }
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec) {
        // A configured store not yet made is made at its place when its mode
        // starts, and would take a file written there first for itself.
        const std::filesystem::path place = place_of_missing(path);
        if (place.empty()) return false;
        for (const std::filesystem::path& store : configured_store_files()) {
            if (!std::filesystem::exists(store, ec) && place_of_missing(store) == place) return true;
        }
        return false;
    }
    {
        std::lock_guard guard(known_files_mutex);
        if (known_files.contains(canonical.string())) return true;
        for (const auto& entry : known_files) {
            if (std::filesystem::equivalent(entry.first, canonical, ec)) return true;
        }
    }
    for (const std::filesystem::path& store : configured_store_files()) {
        if (std::filesystem::equivalent(store, canonical, ec)) return true;
    }
    return false;
}

std::string store_in_use_text(const std::filesystem::path& target) {
    return "書き出し先 " + target.string() +
           " はこのアプリケーションが使っているデータベースです。別のファイルを選んでください。";
}

namespace {

void remember(const std::filesystem::path& path, int version) {
    const auto where = locate(path);
    if (!where) return;
    std::lock_guard guard(known_files_mutex);
    known_files[where->first] = KnownFile{where->second, version};
}

// Refuses a file of a version this program does not know: above every
// migration (made by a newer program) or below 0.
void refuse_unknown(const std::filesystem::path& path, const Schema& schema, int version) {
    if (version >= 0 && version <= schema.latest()) return;
    throw SchemaTooNew("「" + schema.name + "」のファイル " + path.string() +
                           (version > 0 ? " はこのプログラムより新しい版で作られています"
                                        : " はこのプログラムの知らない版です") +
                           "（ファイルの版 " + std::to_string(version) + "、このプログラムが扱える版 " +
                           std::to_string(schema.latest()) + " まで）。ファイルには手を加えていません。",
                       SQLITE_ERROR);
}

// Runs the migrations the file lacks, each in its own transaction, and
// returns the version reached. A file from before versions were recorded is
// taken up in one transaction with every step, and kept only when the steps
// gave it the whole layout.
// A table's name, its columns in order and the column that is its integer
// primary key (the rowid's alias, which the stores' rows are known by), or
// empty.
struct TableLayout {
    std::string name;
    std::vector<std::string> columns;
    std::string rowid_alias;
};
using Layout = std::vector<TableLayout>;
Layout user_tables(Connection& conn);
Layout expected_tables(const Schema& schema, int version);
void remember_layout(const Schema& schema, int version, Layout layout);
std::optional<std::string> missing_part(const Layout& expected, const Layout& present);
[[noreturn]] void refuse_damaged(const std::filesystem::path& path, const Schema& schema, const std::string& reason);

// `laid_out` is set when this call laid out an empty file, judged inside
// the write transaction: a file another thread or process laid out while
// this one waited is no new file to this caller.
int migrate(Connection& conn, const std::filesystem::path& path, const Schema& schema, bool& laid_out) {
    // Outside any transaction: the steps may rebuild tables without cascades.
    conn.exec("PRAGMA foreign_keys = OFF");
    constexpr const char* dangling = "SELECT COUNT(*) FROM pragma_foreign_key_check";
    std::optional<bool> from_empty;
    for (;;) {
        Transaction tx(conn);
        int version = user_version(conn);
        refuse_unknown(path, schema, version);
        if (version == schema.latest()) return version;
        if (!from_empty) from_empty = version == 0 && user_tables(conn).empty();
        // The tables of an unversioned file may be another program's under the
        // same names: what the steps cannot complete is found before anything
        // of them is kept.
        const bool unversioned = version == 0 && !*from_empty;
        do {
            const Migration& step = schema.migrations[static_cast<size_t>(version)];
            if (step.version != version + 1) throw std::logic_error("schema migrations must be numbered 1, 2, ...");
            const int64_t dangling_before = single_int(conn, dangling);
            if (!step.sql.empty()) conn.exec(step.sql);
            if (step.apply) step.apply(conn);
            if (single_int(conn, dangling) > dangling_before) {
                throw DatabaseError("「" + schema.name + "」の版 " + std::to_string(step.version) +
                                        "への移行で参照先のない行ができたため、移行を取り消しました",
                                    SQLITE_CONSTRAINT);
            }
            conn.exec("PRAGMA user_version = " + std::to_string(step.version));
            version = step.version;
        } while (unversioned && version < schema.latest());
        if (unversioned) {
            if (auto missing = missing_part(expected_tables(schema, schema.latest()), user_tables(conn))) {
                refuse_damaged(path, schema, *missing);
            }
        }
        // A file laid out from empty is the schema's layout at each version:
        // known before anyone can read that version, so no check lays it out
        // again.
        if (*from_empty) remember_layout(schema, version, user_tables(conn));
        tx.commit();
        laid_out = *from_empty;
    }
}

// ------------------------------------------------------------ the check

// What the user can do about a store file that cannot be used.
constexpr const char* DAMAGED_REMEDY =
    "ファイルには手を加えていません。このファイルはこのままでは使えません。プログラムを終了してから、バックアップが"
    "あれば戻すか、このファイルを別の名前に変えて退避してください（次に開くときに新しいファイルが作られます）。";

[[noreturn]] void refuse_damaged(const std::filesystem::path& path, const Schema& schema, const std::string& reason) {
    throw StoreDamaged("「" + schema.name + "」のファイル " + path.string() + " は" + reason + "。" + DAMAGED_REMEDY,
                       SQLITE_CORRUPT);
}

// The column of `table` that is the alias of its rowid: its only primary-key
// column, declared INTEGER; empty for none.
std::string rowid_alias(Connection& conn, const std::string& table) {
    auto stmt = conn.prepare("SELECT name, upper(type) FROM pragma_table_info(?) WHERE pk > 0");
    stmt.bind(1, table);
    std::vector<std::pair<std::string, std::string>> keys;
    while (stmt.step()) keys.emplace_back(stmt.get_text(0), stmt.get_text(1));
    return keys.size() == 1 && keys.front().second == "INTEGER" ? keys.front().first : std::string();
}

// The tables of the open database (SQLite's own left out), each with its
// columns in order and its rowid's alias.
Layout user_tables(Connection& conn) {
    Layout out;
    for (const std::string& name : user_table_names(conn))
        out.push_back({name, table_columns(conn, name), rowid_alias(conn, name)});
    return out;
}

// The first table or column of `expected` that `present` lacks, as the
// reason of a refusal; nothing when every one is there.
// A key column that is not the rowid's alias (another program's "id TEXT")
// holds values the rows cannot be known by, and is refused as well.
std::optional<std::string> missing_part(const Layout& expected, const Layout& present) {
    for (const TableLayout& table : expected) {
        const auto it = std::find_if(present.begin(), present.end(), [&](const auto& t) { return t.name == table.name; });
        if (it == present.end()) return "この種類のデータベースの形ではありません（表 " + table.name + " がありません）";
        for (const std::string& column : table.columns) {
            if (std::find(it->columns.begin(), it->columns.end(), column) == it->columns.end()) {
                return "この種類のデータベースの形ではありません（表 " + table.name + " に列 " + column + " がありません）";
            }
        }
        if (!table.rowid_alias.empty() && it->rowid_alias != table.rowid_alias) {
            return "この種類のデータベースの形ではありません（表 " + table.name + " の列 " + table.rowid_alias +
                   " が整数の主キーではありません）";
        }
    }
    return std::nullopt;
}

// The layouts known so far, by schema: its name and its steps' statements.
std::mutex layouts_mutex;
std::map<std::string, Layout> layouts;

// The key of the layout that the first `version` steps of the schema give.
std::string layout_key(const Schema& schema, int version) {
    std::string key = schema.name + '\x1e' + std::to_string(version);
    for (const Migration& step : schema.migrations) {
        if (step.version > version) break;
        key += '\x1f' + std::to_string(step.version) + ':' + step.sql;
    }
    return key;
}

void remember_layout(const Schema& schema, int version, Layout layout) {
    std::lock_guard guard(layouts_mutex);
    layouts.emplace(layout_key(schema, version), std::move(layout));
}

// The tables and columns that the steps up to `version` lay out, as they lay
// them into an empty database: once per schema and version (the steps run on
// a scratch database only when no file of this schema was laid out from
// empty in this process).
Layout expected_tables(const Schema& schema, int version) {
    const std::string key = layout_key(schema, version);
    {
        std::lock_guard guard(layouts_mutex);
        if (auto it = layouts.find(key); it != layouts.end()) return it->second;
    }
    Connection scratch(":memory:");
    for (const Migration& step : schema.migrations) {
        if (step.version > version) break;
        if (!step.sql.empty()) scratch.exec(step.sql);
        if (step.apply) step.apply(scratch);
    }
    Layout layout = user_tables(scratch);
    remember_layout(schema, version, layout);
    return layout;
}

// The first page of a SQLite file: its magic text and page size.
struct FileHead {
    bool is_sqlite = false;
    uint32_t page_size = 0;  // 0 when the header's value is no valid page size
    bool wal = false;        // in write-ahead-log mode
};

std::optional<FileHead> read_head(const std::filesystem::path& path, uintmax_t size) {
    static constexpr char MAGIC[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    unsigned char head[100] = {};
    // Read through a SQLite connection's own file handle, never a descriptor
    // of ours: closing any descriptor of a file drops every POSIX lock this
    // process holds on it, those of its other connections included, and
    // another process would then write beside a transaction still open here
    // (both commit, one of them is lost). SQLite keeps its descriptors of a
    // file open while any of its connections holds a lock on it.
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    bool whole = false;
    sqlite3_file* file = nullptr;
    if (opened == SQLITE_OK && sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
        file != nullptr && file->pMethods != nullptr) {
        const int rc = file->pMethods->xRead(file, head, sizeof head, 0);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) file = nullptr;
        whole = rc == SQLITE_OK;
    } else {
        file = nullptr;
    }
    sqlite3_close_v2(db);
    if (file == nullptr) return std::nullopt;
    FileHead out;
    out.is_sqlite = whole && size >= sizeof head && std::memcmp(head, MAGIC, sizeof MAGIC) == 0;
    if (!out.is_sqlite) return out;
    const uint32_t raw = (static_cast<uint32_t>(head[16]) << 8) | head[17];
    const uint32_t page = raw == 1 ? 65536u : raw;
    if (page >= 512 && page <= 65536 && (page & (page - 1)) == 0) out.page_size = page;
    out.wal = head[18] == 2 && head[19] == 2;
    return out;
}

// Whether the file at `path` is one open_store may open Immutable, should
// SQLite fail to read it: a SQLite file in write-ahead-log mode (both
// version bytes of its head 2) without its -wal and -shm, where no log can
// be made beside it (see open_store). Only the file's head is read.
bool unchangeable_wal_file(const std::filesystem::path& path) {
    const std::string name = path.string();
    struct stat file {};
    if (::stat(name.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size < 100) return false;
    for (const char* companion : {"-wal", "-shm"}) {
        struct stat log {};
        if (::lstat((name + companion).c_str(), &log) == 0 || errno != ENOENT) return false;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
    struct stat dir {};
    if (ec || ::stat(folder.c_str(), &dir) != 0) return false;
    constexpr mode_t ANY_WRITE = S_IWUSR | S_IWGRP | S_IWOTH;
    if ((file.st_mode & ANY_WRITE) != 0 && (dir.st_mode & ANY_WRITE) != 0) {
        struct statvfs volume {};
        if (::statvfs(name.c_str(), &volume) != 0 || (volume.f_flag & ST_RDONLY) == 0) return false;
    }
    const auto head = read_head(path, static_cast<uintmax_t>(file.st_size));
    return head && head->is_sqlite && head->wal;
}

// Checks an existing, non-empty store file without writing to it and returns
// its version. Throws StoreDamaged or SchemaTooNew; other failures of SQLite
// (a lock held too long, an unreadable file) pass as they are. `fresh` is
// set for a database that holds no table and no version yet.
// What is wrong with the head of a non-empty database file of `size` bytes,
// or nothing. Throws when the file cannot be read.
std::optional<std::string> head_problem(const std::filesystem::path& path, uintmax_t size) {
    const auto head = read_head(path, size);
    if (!head) throw sqlite_failure(SQLITE_CANTOPEN, "cannot read its first page", path.string());
    if (!head->is_sqlite) return "SQLite のデータベースではありません";
    if (head->page_size == 0) return "壊れています（ページの大きさが読めません）";
    // A database file is whole pages: anything else was cut short or grown
    // by something other than SQLite, and the part page reads as zeros
    // (rows whose bytes stood there come back with other values).
    if (size % head->page_size != 0) {
        return "途中で切れています（" + std::to_string(size) + " バイトが " + std::to_string(head->page_size) +
               " バイトのページの区切りに合いません）";
    }
    return std::nullopt;
}

// What SQLite's own check finds wrong in the open database, or nothing.
std::optional<std::string> integrity_problem(Connection& conn) {
    std::vector<std::string> problems;
    for (const Row& row : all_rows(conn, "PRAGMA quick_check")) problems.push_back(row.text("quick_check"));
    if (problems.size() == 1 && problems.front() == "ok") return std::nullopt;
    return "壊れています（SQLite の検査: " + (problems.empty() ? std::string("?") : problems.front()) +
           (problems.size() > 1 ? " ほか " + std::to_string(problems.size() - 1) + " 件" : "") + "）";
}

int check_existing(const std::filesystem::path& path, uintmax_t size, const Schema& schema, bool& fresh) {
    if (const auto problem = head_problem(path, size)) refuse_damaged(path, schema, *problem);
    try {
        Connection conn = open_store(path);
        conn.exec("PRAGMA query_only = ON");
        const int version = user_version(conn);
        refuse_unknown(path, schema, version);
        if (const auto problem = integrity_problem(conn)) refuse_damaged(path, schema, *problem);
        const auto present = user_tables(conn);
        fresh = version == 0 && present.empty();
        // A file part-way through its versions holds what the steps it has
        // done lay out; one that lacks part of it is refused before a later
        // step is run on it.
        const auto expected = expected_tables(schema, version == 0 ? schema.latest() : version);
        if (version != 0) {
            if (auto missing = missing_part(expected, present)) refuse_damaged(path, schema, *missing);
            return version;
        }
        // The steps lay out what an unversioned file lacks; the migration
        // checks what they leave.
        const bool any_of_ours = std::any_of(expected.begin(), expected.end(), [&](const auto& table) {
            return std::any_of(present.begin(), present.end(), [&](const auto& t) { return t.name == table.name; });
        });
        if (!present.empty() && !any_of_ours) {
            refuse_damaged(path, schema, "この種類のデータベースではありません（知らない表 " + present.front().name + " があります）");
        }
        return version;
    } catch (const StoreDamaged&) {
        throw;
    } catch (const SchemaTooNew&) {
        throw;
    } catch (const DatabaseError& e) {
        if (!is_damage(e)) throw;
        refuse_damaged(path, schema, "壊れています（" + e.reason() + "）");
    }
}

// The answer of check_existing for one state of a file (its identity, size
// and modification time), by canonical path and schema: a file is checked
// again only once it changed.
struct CheckedFile {
    FileIdentity identity;
    uintmax_t size = 0;
    int64_t modified_ns = 0;
    int version = 0;
    bool fresh = false;
    std::exception_ptr failure;  // StoreDamaged or SchemaTooNew
};

std::map<std::tuple<std::string, std::string, int>, CheckedFile> checked_files;

std::optional<int64_t> modified_ns(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME, &info) != 0) return std::nullopt;
    return static_cast<int64_t>(info.stx_mtime.tv_sec) * 1000000000 + info.stx_mtime.tv_nsec;
}

int check_once(const std::filesystem::path& path, uintmax_t size, const Schema& schema, bool& fresh) {
    const auto where = locate(path);
    const auto modified = modified_ns(path);
    if (!where || !modified) return check_existing(path, size, schema, fresh);
    const auto key = std::make_tuple(where->first, schema.name, schema.latest());
    {
        std::lock_guard guard(known_files_mutex);
        const auto it = checked_files.find(key);
        if (it != checked_files.end() && it->second.identity == where->second && it->second.size == size &&
            it->second.modified_ns == *modified) {
            if (it->second.failure) std::rethrow_exception(it->second.failure);
            fresh = it->second.fresh;
            return it->second.version;
        }
    }
    CheckedFile entry{where->second, size, *modified, 0, false, nullptr};
    try {
        entry.version = check_existing(path, size, schema, entry.fresh);
    } catch (const StoreDamaged&) {
        entry.failure = std::current_exception();
    } catch (const SchemaTooNew&) {
        entry.failure = std::current_exception();
    }
    {
        std::lock_guard guard(known_files_mutex);
        checked_files[key] = entry;
    }
    if (entry.failure) std::rethrow_exception(entry.failure);
    fresh = entry.fresh;
    return entry.version;
}

}  // namespace

int user_version(Connection& conn) { return static_cast<int>(single_int(conn, "PRAGMA user_version")); }

void add_missing_columns(Connection& conn, std::string_view table,
                         const std::vector<std::pair<std::string, std::string>>& columns) {
    const std::vector<std::string> present = table_columns(conn, table);
    for (const auto& [name, declaration] : columns) {
        if (std::find(present.begin(), present.end(), name) != present.end()) continue;
        conn.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + name + " " + declaration);
    }
}

bool ensure_schema(const std::filesystem::path& path, const Schema& schema, std::recursive_mutex& write_lock) {
    if (known_current(path, schema)) return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    bool fresh = ec || size == 0;
    bool look_again = false;
    if (!fresh) {
        // A file already up to date is only read.
        try {
            const int version = check_once(path, size, schema, fresh);
            if (version == schema.latest()) {
                remember(path, version);
                return false;
            }
        } catch (const SchemaTooNew&) {
            throw;
        } catch (const DatabaseError&) {
            // Another thread may be writing the file (a new store half set
            // up reads as cut short, or as busy): judge it once that is done.
            look_again = true;
        }
    }
    std::lock_guard lock(write_lock);
    if (look_again) {
        const uintmax_t now = std::filesystem::file_size(path, ec);
        fresh = ec || now == 0;
        if (!fresh) check_once(path, now, schema, fresh);
    }
    Connection conn = open_store(path);
    bool laid_out = false;
    const int version = migrate(conn, path, schema, laid_out);
    conn.close();
    remember(path, version);
    return laid_out;
}

void check_store_file(const std::filesystem::path& path, const Schema& schema) {
    if (known_current(path, schema)) return;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) return;
    bool fresh = false;
    check_once(path, size, schema, fresh);
}

bool is_damage(const DatabaseError& e) { return e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB; }

void refuse_damaged_read(const std::filesystem::path& path, const Schema& schema, const DatabaseError& e) {
    if (dynamic_cast<const StoreDamaged*>(&e) != nullptr) throw StoreDamaged(e.what(), e.code());
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (!is_damage(e)) {
        // A table or column the statement did not find in a file this
        // process checked: another program's database written over it, say.
        // The check of its layout tells; a file it finds sound keeps the
        // failure as it is.
        if (e.code() != SQLITE_ERROR || ec || size == 0) return;
        try {
            bool fresh = false;
            check_once(path, size, schema, fresh);
        } catch (const StoreDamaged&) {
            throw;
        } catch (const SchemaTooNew&) {
            throw;
        } catch (const DatabaseError&) {
            // Not to be checked now (held busy, say): the failure tells.
        }
        return;
    }
    std::optional<std::string> problem;
    if (!ec && size > 0) {
        try {
            problem = head_problem(path, size);
        } catch (const DatabaseError&) {
            // The head cannot be read either: the read's own failure tells.
        }
    }
    refuse_damaged(path, schema, problem ? *problem : "壊れています（" + e.reason() + "）");
}

void check_database_file(const std::filesystem::path& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) return;
    const auto refuse = [&](const std::string& reason) {
        throw StoreDamaged("データベースのファイル " + path.string() + " は" + reason, SQLITE_CORRUPT);
    };
    if (const auto problem = head_problem(path, size)) refuse(*problem);
    try {
        Connection conn(path, Access::ReadOnly);
        conn.exec("PRAGMA busy_timeout = " + std::to_string(BUSY_TIMEOUT_MS));
        if (const auto problem = integrity_problem(conn)) refuse(*problem);
    } catch (const StoreDamaged&) {
        throw;
    } catch (const DatabaseError& e) {
        if (!is_damage(e)) throw;
        refuse("壊れています（" + e.reason() + "）");
    }
}

void check_database_file_before_write(const std::filesystem::path& path) {
    try {
        check_database_file(path);
        return;
    } catch (const StoreDamaged&) {
        throw;
    } catch (const DatabaseError& e) {
        // A read-only look at a file is refused as a write only when the
        // file needs SQLite's recovery first: a rollback journal left hot by
        // a writer that died part-way (another process killed during a
        // save), which no read may pass over.
        if (e.code() != SQLITE_READONLY) throw;
    }
    {
        // The first read of a connection that may write plays the journal
        // back, as the write's own connection would: the file is then as
        // the dead writer's transaction found it.
        Connection conn = open_store(path);
        try {
            (void)all_rows(conn, "SELECT COUNT(*) FROM sqlite_master");
        } catch (const DatabaseError& e) {
            if (!is_damage(e)) throw;  // the check below tells the damage
        }
    }
    check_database_file(path);
}

// --------------------------------------------------------- file maintenance

std::string now_text() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

uintmax_t file_size_or_zero(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;
    return std::filesystem::file_size(path);
}

std::pair<uintmax_t, uintmax_t> vacuum_file(const std::filesystem::path& path) {
    const uintmax_t before = file_size_or_zero(path);
    {
        Connection conn = open_store(path);
        conn.exec("VACUUM");
    }
    return {before, file_size_or_zero(path)};
}

void set_configured_stores(std::function<std::vector<std::filesystem::path>()> stores) {
    std::lock_guard guard(configured_stores_mutex);
    configured_stores = std::move(stores);
}

void export_file(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(source, target, ec)) {
        throw Error("書き出し先 " + target.string() +
                    " はこのデータベースのファイルそのものです。別のファイルを選んでください。");
    }
    // Replacing another store the application is using, or will open when a
    // mode starts, would drop all its rows at once (and leave its other
    // readers with a file of another kind); a copy put where a configured
    // store is yet to be made would be opened as that store.
    if (store_in_use(target)) throw Error(store_in_use_text(target));
    std::string bytes;
    {
        Connection conn = open_store(source);
        Connection copy(":memory:");
        conn.backup_into(copy);
        conn.close();
        bytes = copy.serialize();
    }
    save_file(target, bytes);
}

}  // namespace halvane::sqlite
