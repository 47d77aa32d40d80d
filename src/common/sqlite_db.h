// A thin layer over the SQLite 3 C API for the application's stores: one
// connection per operation, values always bound as parameters, columns read
// by name or by position, and every failure raised as DatabaseError with
// SQLite's own message. The end of this header holds what every store file
// shares: how it is opened and how its schema is versioned and migrated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "common/ordered_map.h"

struct sqlite3;
struct sqlite3_stmt;

namespace halvane::sqlite {

// A failure reported by SQLite (busy, constraint, missing table, not a
// database...). A failure that SQLite reports itself carries a Japanese
// sentence that says what went wrong in the user's terms, the file it was
// about as the caller named it, and SQLite's own text
// ("…（ファイル: /data/propeller.db）。SQLite の報告: database is locked"): see
// failure_text.
class DatabaseError : public Error {
public:
    // `reason`: the message without the files it names, for a text that
    // names them itself; the message when none is given.
    DatabaseError(const std::string& message, int code, std::string reason = {})
        : Error(message), code_(code), reason_(reason.empty() ? message : std::move(reason)) {}
    const char* kind() const noexcept override { return "DatabaseError"; }
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT...).
    int code() const noexcept { return code_; }
    // What went wrong without the files: "… 。SQLite の報告: …".
    const std::string& reason() const noexcept { return reason_; }

private:
    int code_;
    std::string reason_;
};

// A store file written by a newer version of the program (its schema version
// is above every version this program knows, or below 0). The file is left
// as it is.
class SchemaTooNew : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A store file that fails the check made before a store uses it: not a
// SQLite database, reported damaged by SQLite's own check, cut short inside
// a page, or without the tables and columns of its schema. The file is left
// as it is; the message names the store and the file and says what the user
// can do. Code SQLITE_CORRUPT.
class StoreDamaged : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The text of a failure SQLite reported: `meaning` (the user's terms), then
// "（ファイル: <files>）" when `files` is not empty (the file, or the files
// joined by "、", that the connection was working on: its own file as the
// caller named it, then any file attached to it; for a lock that failed
// after the busy time-out, the one or ones whose lock it was), then
// "。SQLite の報告: " and SQLite's own `report`.
std::string failure_text(std::string_view meaning, const std::string& files, std::string_view report);

// One value as SQLite stores it: NULL, a 64-bit integer, a double or text
// (blobs are read as text).
using Value = std::variant<std::monostate, int64_t, double, std::string>;

// One result row: every column's value by the query's column name, in the
// query's column order. Readers go by name, since the columns of a widened
// older file come in another order.
class Row {
public:
    bool has(std::string_view name) const { return values_.contains(std::string(name)); }
    // The value, or nullptr when the row has no such column.
    const Value* find(std::string_view name) const;
    // True when the column is missing or NULL.
    bool is_null(std::string_view name) const;
    // The value as an integer (a double must be a whole number, text must
    // spell one); nothing for NULL, a missing column, a fraction or other text.
    std::optional<int64_t> integer(std::string_view name) const;
    // The value as a double (text must spell a number); nothing for NULL, a
    // missing column or other text.
    std::optional<double> real(std::string_view name) const;
    // The value as text (numbers in their stored form); empty for NULL or a
    // missing column.
    std::string text(std::string_view name) const;
    // Text of a TEXT value; nothing for anything else.
    std::optional<std::string> optional_text(std::string_view name) const;

    void set(const std::string& name, Value value) { values_.insert_or_assign(name, std::move(value)); }
    const OrderedMap<std::string, Value>& columns() const { return values_; }
    size_t size() const { return values_.size(); }

private:
    OrderedMap<std::string, Value> values_;
};

// A prepared statement. Parameters are numbered from 1; result columns from 0.
class Statement {
public:
    // `file`: the connection's file as its caller named it, which the
    // statement's failures name (empty for a database in memory).
    Statement(sqlite3* db, std::string_view sql, std::string file = {});
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind_null(int index);
    Statement& bind(int index, double value);
    Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, std::nullptr_t) { return bind_null(index); }
    Statement& bind(int index, const Value& value);
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind_null(index);
    }

    // Binds the values to parameters 1, 2, ... in order.
    template <class... Args>
    Statement& bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances to the next row: true when a row is there, false when done.
    bool step();
    // Steps to the end, ignoring any rows.
    void run();
    // Ready for another round of bind and step; bindings are cleared.
    void reset();

    int column_count() const;
    std::string column_name(int column) const;
    // Position of a result column by its name; fails for an unknown name.
    int column_index(std::string_view name) const;

    bool is_null(int column) const;
    double get_double(int column) const;
    // The column's value when it is stored as a number (integer or real);
    // NaN for NULL, text or a blob, which get_double would read as 0.
    double get_number(int column) const;
    int64_t get_int(int column) const;
    std::string get_text(int column) const;
    std::optional<double> get_optional_double(int column) const;
    // The column's value when it is a finite number; none for NULL, text, a
    // blob or an infinity (another program's file may hold any of them).
    std::optional<double> get_finite(int column) const;
    // The column's value when it is stored as a number; `if_null` for NULL,
    // and NaN for text or a blob, which hold no number (get_double would read
    // "abc" as 0 and "2e5 Re" as 200000). For a figure a reader keeps as a
    // plain double with a default for NULL.
    double get_number_or(int column, double if_null) const;
    // The column's value when it is stored as a whole number (an integer, or
    // a real without a fraction); `if_null` for NULL, and none for a
    // fraction, an infinity, text or a blob, which hold no whole number
    // (get_int would read "many" and "" as 0, 2.5 as 2). For a count or a
    // setting a reader shows as unknown (a dash) rather than as 0.
    std::optional<int64_t> get_whole_or(int column, int64_t if_null) const;
    std::optional<std::string> get_optional_text(int column) const;
    Value get_value(int column) const;
    // The current row, every column by name.
    Row row() const;

    bool is_null(std::string_view name) const { return is_null(column_index(name)); }
    double get_double(std::string_view name) const { return get_double(column_index(name)); }
    int64_t get_int(std::string_view name) const { return get_int(column_index(name)); }
    std::string get_text(std::string_view name) const { return get_text(column_index(name)); }
    std::optional<double> get_optional_double(std::string_view name) const {
        return get_optional_double(column_index(name));
    }
    std::optional<double> get_finite(std::string_view name) const { return get_finite(column_index(name)); }
    double get_number_or(std::string_view name, double if_null) const {
        return get_number_or(column_index(name), if_null);
    }
    std::optional<int64_t> get_whole_or(std::string_view name, int64_t if_null) const {
        return get_whole_or(column_index(name), if_null);
    }
    std::optional<std::string> get_optional_text(std::string_view name) const {
        return get_optional_text(column_index(name));
    }

private:
    void check(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string file_;
    mutable std::unordered_map<std::string, int> names_;
};

enum class Access {
    ReadWrite,  // the file is created when missing
    ReadOnly,   // a missing file fails; nothing is ever written
    // Read only, of a file that nothing changes while it is open (SQLite's
    // "immutable"): no locks are taken and no -wal or -shm is read or made.
    Immutable,
};

// An open database file. Closing discards a transaction that was not
// committed. A connection belongs to the thread that opened it.
class Connection {
public:
    // Opens the database file at `path` (":memory:" for a private database in
    // memory). Every failure of the connection and of its statements names
    // `path` as given here.
    explicit Connection(const std::filesystem::path& path, Access access = Access::ReadWrite);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one or several statements separated by semicolons, without
    // parameters (schema scripts and pragmas).
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);

    int64_t last_insert_rowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    bool in_transaction() const;

    // BEGIN IMMEDIATE: the write lock of the file is taken at once, waiting
    // under the busy time-out.
    void begin();
    void commit();
    void rollback();
    void close();

    // Copies the whole database into `target` with SQLite's online backup,
    // all pages in one step: a consistent copy while other connections use
    // the file. The target's previous content is replaced.
    void backup_into(Connection& target);
    // The whole database as the bytes of a database file.
    std::string serialize();

private:
    sqlite3* db_ = nullptr;
    std::string file_;  // the path as the caller named it; empty in memory
};

// Rolls the transaction back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& conn) : conn_(conn) { conn_.begin(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& conn_;
    bool done_ = false;
};

// A named savepoint inside an open transaction: released by release(),
// rolled back to (and released) when it goes out of scope otherwise.
class Savepoint {
public:
    Savepoint(Connection& conn, std::string name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release();

private:
    Connection& conn_;
    std::string name_;
    bool done_ = false;
};

// Column names of a table, from PRAGMA table_info.
std::vector<std::string> table_columns(Connection& conn, std::string_view table);

// The database's tables, SQLite's own left out, by name.
std::vector<std::string> user_table_names(Connection& conn);

// Every row of the query (no parameters), each with all its columns.
std::vector<Row> all_rows(Connection& conn, std::string_view sql);

// Deletes the rows of `table` (a name of the program's own, never text from
// outside) whose id is one of `ids`, repeats counted once, on the caller's
// connection and in its transaction. The ids are bound in groups of a fixed
// size, so any number of them stays within SQLite's limit of parameters of
// one statement. Returns the number of rows deleted.
int64_t delete_rows_by_id(Connection& conn, std::string_view table, std::vector<int64_t> ids);

// A column of `table` whose rows belong to the row of another table whose id
// it holds (names of the program's own, never text from outside).
struct IdReference {
    std::string_view table;
    std::string_view column;
};

// The id to give a new row of `table` (in the attached database `schema`, or
// the main one when empty) whose rows in `references` are found by its id
// alone: one past every id the table holds, every whole-number id those
// columns hold and the table's AUTOINCREMENT counter. Rows another program
// left behind when it deleted their row without the cascade (SQLite's
// foreign keys are off unless a connection turns them on) keep an id that
// the table may give out again (a table laid down without AUTOINCREMENT, or
// its counter reset); a new row with that id would take them up. Only whole
// numbers are looked at: a column of INTEGER affinity keeps every other
// value apart from an id. Nothing when no id is left past the top (the
// caller says so in its own words). Run it in the transaction of the insert.
std::optional<int64_t> id_past_references(Connection& conn, std::string_view table,
                                          const std::vector<IdReference>& references, std::string_view schema = {});

// ================================================================ store files
//
// Every store of the application (the airfoil catalogue, and the propeller,
// aircraft, flight-record and automatic-calculation stores) is one SQLite file
// that follows the same rules:
//
// - Each operation opens its own connection with open_store() and closes it
//   before it returns: foreign keys on, busy time-out BUSY_TIMEOUT_MS.
// - The file's schema version is its PRAGMA user_version. A store describes
//   its schema as a Schema: numbered migrations 1, 2, ... N, where step k
//   brings a file from version k-1 to version k.
// - Migration 1 is the store's baseline. It is written so that it also
//   accepts a file made before versions were recorded (version 0 with the
//   tables already there): CREATE TABLE / INDEX IF NOT EXISTS and
//   add_missing_columns(), never a statement that drops or rewrites rows.
//   Such a file is thus brought to version 1 with every row kept.
// - A published migration never changes. A store whose record grows adds a
//   further migration (typically add_missing_columns() for the new fields),
//   never an edit of an earlier one.
// - Before a store operation that needs the tables, the store calls
//   ensure_schema(). It does its work once per file per process; a file whose
//   version is above N is refused with SchemaTooNew and never touched.
//
// Typical use in a store:
//
//     const sqlite::Schema& store_schema() {
//         static const sqlite::Schema schema{"プロペラデータベース", {
//             {1, "CREATE TABLE IF NOT EXISTS propellers (...);"},
//             {2, "", [](sqlite::Connection& c) {
//                  sqlite::add_missing_columns(c, "propellers", {{"hub_mm", "REAL"}});
//              }},
//         }};
//         return schema;
//     }
//     ...
//     sqlite::ensure_schema(db_path, store_schema(), WRITE_LOCK);
//     sqlite::Connection conn = sqlite::open_store(db_path);

// How long a statement waits for another connection's lock before it fails
// with SQLite's busy error.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// Opens a store file (created empty when missing) with foreign keys on and
// the busy time-out set. Lays down no schema.
//
// A file in write-ahead-log mode that SQLite cannot read here because it
// cannot make the log and its index beside it (a folder this process may
// not write) is opened Immutable, read only, when nothing can change it
// meanwhile: neither log is there, so every commit is in the file itself
// and no connection has it open in that mode, and a writer would first have
// to make the log (the file or its folder without any write permission, or
// a file system mounted read-only; its owner may still change the
// permissions, and a file changed meanwhile reads as changed or damaged).
// Its writes then fail as those of any read-only file.
Connection open_store(const std::filesystem::path& path);

// PRAGMA user_version of the open file.
int user_version(Connection& conn);

// One numbered step of a store's schema: `sql` (a script of one or several
// statements, may be empty) runs first, then `apply` (may be empty).
struct Migration {
    int version = 0;  // the file's version once this step is done
    std::string sql;
    std::function<void(Connection&)> apply;
};

// A store's schema: its name as the user knows it (for messages, e.g.
// "翼型データベース") and its migrations in order, numbered 1, 2, ... without
// gaps.
struct Schema {
    std::string name;
    std::vector<Migration> migrations;
    // The version a file has once every migration is done.
    int latest() const { return static_cast<int>(migrations.size()); }
};

// Adds each (name, declaration) column that `table` lacks, in the given
// order; the columns it has stay as they are. The widening step of a store
// whose record grew. Added columns come last in the table, so readers name
// their columns and read values by name.
void add_missing_columns(Connection& conn, std::string_view table,
                         const std::vector<std::pair<std::string, std::string>>& columns);

// Brings the file at `path` (created when missing) to schema.latest().
// Returns true when the file was new (missing, empty, or a database without
// any table) and this call laid it out, so that the store puts its built-in
// rows in; false otherwise, also to every other thread or process that
// opened the same new file meanwhile.
//
// - An existing file is checked before anything is written to it: it must
//   be a SQLite database whose size is whole pages, PRAGMA quick_check must
//   find nothing, and a file at version k must hold every table and column
//   that migrations 1..k lay out. A file that fails raises
//   StoreDamaged and is neither written nor remembered; so does a file
//   without a version that holds tables, none of them the schema's.
// - Each migration runs in one transaction (BEGIN IMMEDIATE) together with
//   setting user_version, so a failing step leaves the file at the version
//   before it with nothing of the step applied. The version is read again
//   inside each transaction, so two threads or processes never run a step
//   twice. A file without a version that holds tables runs all its steps in
//   one transaction, kept only when they leave every table and column of
//   the schema: otherwise StoreDamaged, and the file is as it was.
// - Migrations run with foreign keys off, so that a step may rebuild a table
//   (create, copy, drop, rename) without cascading deletes; a step after
//   which more rows point nowhere than before fails and is rolled back.
// - `write_lock` (the store's process-wide lock of writers) is taken only
//   when the file is behind. A file already at the latest version is only
//   read (its user_version), with no lock and no write.
// - The work is done once per file per process: after success the file's
//   canonical path is remembered together with its identity on disk
//   (device, inode and birth time), and later calls return at once without
//   opening the file. A file that was deleted, or replaced by another file
//   (a rename over it), has another identity and is checked again.
// - A file whose version is above schema.latest() (or below 0) raises
//   SchemaTooNew with a Japanese message naming the store, the file and both
//   versions; the file is neither downgraded nor written.
// - The answer of the check is remembered while the file stays as it is
//   (the same identity, size and modification time): a damaged file is
//   refused again at once, and checked again once it was replaced.
// Thread-safe.
bool ensure_schema(const std::filesystem::path& path, const Schema& schema, std::recursive_mutex& write_lock);

// The check that ensure_schema makes of an existing file, alone: nothing is
// created or written. A missing or empty file passes; a file that fails
// raises StoreDamaged or SchemaTooNew. Thread-safe.
void check_store_file(const std::filesystem::path& path, const Schema& schema);

// Whether a failure of SQLite's means that the file itself is unusable:
// SQLITE_CORRUPT or SQLITE_NOTADB (a StoreDamaged counts too).
bool is_damage(const DatabaseError& e);

// The refusal of a store file that an operation of a store found damaged or
// replaced: `e` is the failure that a statement of the operation met on the
// file at `path`, which the check of ensure_schema did not see (the file was
// damaged in place after this process checked it, by another program or by
// the disk, or another program's database was written over it). Raises
// StoreDamaged with the check's text, naming the store and the file and
// saying what the user can do:
// - for damage (is_damage), reading only the file's head again (a file no
//   longer SQLite's, or cut short inside a page, is said so); SQLite's own
//   check is not run;
// - for a table or column the statement did not find (SQLITE_ERROR), when
//   the file fails the check of ensure_schema (SchemaTooNew for a version
//   above the schema's); a file that passes it, or that cannot be checked
//   now (held busy by another program, say), is no refusal.
// Returns when `e` is no refusal of the file (a busy file, a constraint):
// the caller raises `e` as it is. Nothing is written, and an operation that
// succeeds costs nothing. A StoreDamaged `e` is raised again as it is.
void refuse_damaged_read(const std::filesystem::path& path, const Schema& schema, const DatabaseError& e);

// Runs `read`, one operation on the store file at `path`; a failure of
// SQLite's that refuses the file is raised as refuse_damaged_read raises it,
// any other failure as it is.
template <class Read>
decltype(auto) reading_store(const std::filesystem::path& path, const Schema& schema, Read&& read) {
    try {
        return read();
    } catch (const DatabaseError& e) {
        refuse_damaged_read(path, schema, e);
        throw;
    }
}

// The part of that check which holds for any database file, for a file read
// without being one of this process's stores (another store file whose rows
// are taken in): a SQLite database of whole pages that PRAGMA quick_check
// finds sound. A file that fails raises StoreDamaged naming the file; a
// missing or empty file passes (its reader tells what it lacks). Nothing is
// created or written. Thread-safe.
void check_database_file(const std::filesystem::path& path);
// That check of a store file this process is about to write, made under the
// store's write lock. A rollback journal that a writer which died part-way
// (another instance of the program killed during a save) left hot beside the
// file is played back first, as SQLite does on the next connection that
// reads the file, and the file is checked as the write will find it; a read-
// only look would refuse every write until some reader had played it back.
// A file that fails the check raises StoreDamaged and takes no write (a
// damage the journal does not cover stays as it is). Thread-safe.
void check_database_file_before_write(const std::filesystem::path& path);

// --------------------------------------------------------- file maintenance

// The local time as the stores write it in their time stamp columns:
// "%Y-%m-%d %H:%M:%S" (text order is time order).
std::string now_text();

// Size of the file in bytes; 0 when it does not exist.
uintmax_t file_size_or_zero(const std::filesystem::path& path);

// VACUUM of the store file at `path` on a connection of its own (closed also
// when the statement fails). Returns the file size before and after.
std::pair<uintmax_t, uintmax_t> vacuum_file(const std::filesystem::path& path);

// Writes a complete copy of the store file `source` to `target`: an online
// backup into memory, saved through the saving helper (a temporary file
// renamed over the target), so that a failure leaves the target as it was.
// The target's previous content is replaced. A target that is the store file
// itself or another store file this process uses (under any name: one it has
// opened, or one of the configured stores, made or not) is refused with an
// Error, and so is a target folder that does not exist.
void export_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Whether `path` names, under any name, a store file of this process: one
// whose schema ensure_schema() has seen to, which the application reads and
// writes while it runs, or one of the configured stores, which it opens when
// a mode starts (opened in this run or not). A missing file counts where it
// is the place of a configured store not yet made, which its mode would
// take for the store; any other missing file does not. The store's
// "-journal", "-wal" and "-shm" files, there or not, count as the store.
bool store_in_use(const std::filesystem::path& path);
// Why a write over such a store is refused, naming `target`: the one text of
// the export and of every save the user chooses.
std::string store_in_use_text(const std::filesystem::path& target);

// Names the store files the application opens when a mode starts, asked
// afresh at each export (so that a store folder chosen later is followed):
// export_file refuses to write over one of them, whether or not this run has
// opened it yet. An empty function names none (the default).
void set_configured_stores(std::function<std::vector<std::filesystem::path>()> stores);

}  // namespace halvane::sqlite
