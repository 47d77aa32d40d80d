// A table of named rows in a store file: id (AUTOINCREMENT), name (unique),
// note, created_at and updated_at, then the columns of the stored record.
// The propeller and aircraft stores keep their designs in such tables. Every
// operation opens its own connection (open_store) and closes it before it
// returns; a write is one transaction; values are always bound. A file
// found damaged, or another program's database in its place, by an
// operation is refused as the store's opening refuses it (StoreDamaged,
// reading_store).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/library_store.h"
#include "common/sqlite_db.h"

namespace halvane::sqlite {

using Columns = std::vector<std::pair<std::string, Value>>;

class NamedRowTable {
public:
    // `table` is a name of the program's own, never text from outside;
    // `schema` (the store's, which outlives the table) names the store in a
    // refusal.
    NamedRowTable(std::filesystem::path path, std::string table, const Schema& schema);

    // The name a row is saved under: stripped of surrounding white space,
    // "無題" when nothing is left.
    static std::string normalised_name(const std::string& name);
    // Why an import leaves out a row whose normalised name an earlier row of
    // the same file has ("A" and "A "): both would be saved as one row, the
    // later written over the earlier without a word.
    static constexpr const char* SAME_NAME_IN_FILE = "取り込むファイルの先の行と名前が同じです（名前の前後の空白は除きます）";

    int64_t count() const;
    // Newest first: updated_at descending, then id descending.
    std::vector<Row> list() const;
    std::optional<Row> get(int64_t id) const;
    // Exact match on the name as given.
    std::optional<Row> find(const std::string& name) const;
    // Saves under normalised_name(name): a new row (with `insert_only` as
    // well, such as the row's kind), or the row of that name, whose id, name,
    // created_at and other columns stay while the note, updated_at and
    // `columns` are replaced. A row named exactly `name` is that row, also
    // when its name is not normalised. Returns the row's id.
    int64_t save(const std::string& name, const std::string& note, const Columns& columns,
                 const Columns& insert_only = {});
    // One row for save_all.
    struct Entry {
        std::string name;
        std::string note;
        Columns columns;
        Columns insert_only;
    };
    // Saves every entry as save does, in order, in one transaction on one
    // connection: when one write fails, none of them is kept and the error
    // reaches the caller. Returns the rows' ids in order.
    std::vector<int64_t> save_all(const std::vector<Entry>& entries);
    // Sets the columns and updated_at of the row; returns the number of rows
    // changed (0 when no row has the id).
    int update(int64_t id, const Columns& columns);
    void remove(int64_t id);
    // Fails with the unique-constraint error when another row has the name.
    void rename(int64_t id, const std::string& new_name);

    // The rows of the same table in another file, read on a read-only
    // connection (a missing file or one that is no database fails, and a
    // damaged one, cut short for one, fails with StoreDamaged as
    // check_database_file tells; nothing is created or changed). A file
    // whose rollback journal beside it holds a save left unfinished fails
    // with a DatabaseError saying so, not as a read-only file.
    std::vector<Row> rows_of_file(const std::filesystem::path& source, const std::string& where = "",
                                  const std::vector<Value>& parameters = {}) const;
    // The normalised names of `rows` that this table has, each once, in order.
    std::vector<std::string> taken_names(const std::vector<Row>& rows) const;
    // Takes `rows` (another store file's, rows_of_file) in as a store's
    // import does, all in one save_all: a row whose normalised name this table
    // has is written over, or left out and counted in skipped_existing when
    // `overwrite` is false; of the rows of one normalised name only the first
    // is taken (each later one said with SAME_NAME_IN_FILE, or counted as
    // skipped without overwriting). `entry_of` makes a row's entry under the
    // normalised name given; its InvalidValue leaves the row out, said with
    // the row's name. Rows without a name column fail with InvalidValue
    // `no_name` before anything is written.
    ImportReport import_rows(const std::vector<Row>& rows, bool overwrite, const std::string& no_name,
                             const std::function<Entry(const Row&, const std::string&)>& entry_of);

    const std::filesystem::path& path() const { return path_; }

private:
    std::vector<Row> read_rows_of_file(const std::filesystem::path& source, const std::string& where,
                                       const std::vector<Value>& parameters) const;
    int64_t save_on(Connection& conn, const std::string& name, const std::string& note, const Columns& columns,
                    const Columns& insert_only) const;
    int update_on(Connection& conn, int64_t id, const Columns& columns) const;
    // Runs `operation` on the table's own file through reading_store.
    template <class Operation>
    decltype(auto) on_file(Operation&& operation) const {
        return reading_store(path_, *schema_, std::forward<Operation>(operation));
    }
    std::filesystem::path path_;
    std::string table_;
    const Schema* schema_;
};

}  // namespace halvane::sqlite
