// A thin layer over the SQLite 3 C API for the application's stores: one
// connection per operation, values always bound as parameters, columns read
// by name or by position, and every failure raised as DatabaseError with
// SQLite's own message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace halvane::sqlite {

// A failure reported by SQLite (busy, constraint, missing table, not a
// database...). The message is SQLite's text.
class DatabaseError : public Error {
public:
    DatabaseError(const std::string& message, int code) : Error(message), code_(code) {}
    const char* kind() const noexcept override { return "DatabaseError"; }
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT...).
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A prepared statement. Parameters are numbered from 1; result columns from 0.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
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
    int64_t get_int(int column) const;
    std::string get_text(int column) const;
    std::optional<double> get_optional_double(int column) const;
    std::optional<std::string> get_optional_text(int column) const;

    bool is_null(std::string_view name) const { return is_null(column_index(name)); }
    double get_double(std::string_view name) const { return get_double(column_index(name)); }
    int64_t get_int(std::string_view name) const { return get_int(column_index(name)); }
    std::string get_text(std::string_view name) const { return get_text(column_index(name)); }
    std::optional<double> get_optional_double(std::string_view name) const {
        return get_optional_double(column_index(name));
    }
    std::optional<std::string> get_optional_text(std::string_view name) const {
        return get_optional_text(column_index(name));
    }

private:
    void check(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    mutable std::unordered_map<std::string, int> names_;
};

// An open database file. Closing discards a transaction that was not
// committed. A connection belongs to the thread that opened it.
class Connection {
public:
    // Opens (and creates when missing) the database file at `path`.
    explicit Connection(const std::filesystem::path& path);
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

private:
    sqlite3* db_ = nullptr;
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

}  // namespace halvane::sqlite
