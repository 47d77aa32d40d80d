// What the library panels of the modelling docks require of a store of named
// designs (the propeller and aircraft stores): listing, reading, deleting,
// copying the file out, taking rows in from another file and compacting.
// Saving is each store's own operation, since what is saved differs.
//
// Rows are library rows: every column's value by name, with at least `id`
// (unique integer), `name` (unique text), `note` (text, may be empty),
// `created_at` and `updated_at` (local time "%Y-%m-%d %H:%M:%S").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlite_db.h"

namespace halvane {

// What an import did.
struct ImportReport {
    // Rows written: inserted under a new name, or written over the row of
    // the same name.
    int saved = 0;
    // Rows left out because their name was taken (here, or by an earlier row
    // of the other file) and overwriting was off.
    int skipped_existing = 0;
    // One message per row left out because its values could not be used, or,
    // with overwriting on, because an earlier row of the other file has its
    // name (the row's name, then the reason).
    std::vector<std::string> problems;
    // One message per value of a row taken in that reading the row will not
    // use (a table row that is no section, say): the value is stored as it
    // came, and said here as it will be where the row is read (the row's
    // name, then the value).
    std::vector<std::string> notes;
};

class LibraryStore {
public:
    virtual ~LibraryStore() = default;

    // All rows, the most recently updated first (of two rows with the same
    // time, the higher id first).
    virtual std::vector<sqlite::Row> list() const = 0;
    virtual std::optional<sqlite::Row> get(int64_t id) const = 0;
    // The row with exactly this name.
    virtual std::optional<sqlite::Row> find(const std::string& name) const = 0;
    // False, with nothing deleted, for a built-in row.
    virtual bool delete_row(int64_t id) = 0;
    // True for a built-in row that may not be deleted.
    virtual bool is_protected(int64_t /*id*/) const { return false; }
    // Writes a complete copy of the store file to `path`; the store's own
    // file and any other store file the application uses are refused.
    virtual void export_to(const std::filesystem::path& path) const = 0;
    // The names of the rows of the other store file that this store has
    // too, in the other file's order. Fails like import_from for a file that
    // is not a store of this kind.
    virtual std::vector<std::string> import_conflicts(const std::filesystem::path& path) const = 0;
    // Takes the rows of another store file in; rows whose name is present
    // here are overwritten, or left out when `overwrite` is false; of rows of
    // one name (white space around it aside) in the other file only the
    // first is taken. A file that is not a store of this kind fails before
    // anything is written; the rows are written in one transaction, so a
    // write that fails part-way keeps none of them.
    virtual ImportReport import_from(const std::filesystem::path& path, bool overwrite = true) = 0;
    // Whether vacuum() is offered.
    virtual bool can_vacuum() const { return false; }
    // Compacts the file; its size in bytes before and after.
    virtual std::pair<uintmax_t, uintmax_t> vacuum() { return {0, 0}; }
    // The file name without its folder, for messages.
    virtual std::string filename() const = 0;
};

}  // namespace halvane
