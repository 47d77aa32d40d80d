// The propeller store: named propeller descriptions in the SQLite file
// "propeller.db" of the application's data folder, one row per propeller in
// the table `propeller`: id, name (unique), note, created_at, updated_at, then
// one column per field of PropellerSpec in field order (the designed blade as
// JSON text). A new file receives six ready-made propellers; the standard one
// can never be deleted.
//
// Every operation opens its own connection and closes it before it returns; a
// write commits when the operation ends normally and rolls back on an error.
// Values are always bound as parameters: only field names of PropellerSpec are
// written into statements. Database failures reach the caller as
// sqlite::DatabaseError. The store keeps no state but its path, so several
// objects on one file and calls from any thread are harmless.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/library_store.h"
#include "common/named_row_table.h"
#include "common/sqlite_db.h"
#include "propeller/geometry.h"
#include "propeller/propeller_fields.h"

namespace halvane::propeller_db {

using geometry::BladeDesign;
using geometry::PropellerSpec;
using sqlite::Row;

inline constexpr const char* DB_FILE_NAME = "propeller.db";
inline constexpr const char* STANDARD_PROP_NAME = "標準 10x5 (2枚・既定)";
// Names of the rows that cannot be deleted.
inline constexpr std::array<std::string_view, 1> PROTECTED_NAMES{STANDARD_PROP_NAME};

using geometry::MAX_BLADES;
using geometry::MAX_DIAMETER_MM;

// InvalidValue naming the first field that geometry::propeller_problem
// refuses (a blade count outside 1..MAX_BLADES, a diameter outside
// (0, MAX_DIAMETER_MM], a value that is not finite...), or the design when
// its stored text would not read back as a design (a value in it that is not
// finite): the bounds of a propeller that is saved or taken in from a file.
void check_bounds(const PropellerSpec& spec);

// "propeller.db" in the application's data folder.
std::filesystem::path default_path();

// "INTEGER" for an integer or flag field, "REAL" for a real field, "TEXT" for
// text and the design.
const char* sql_type(geometry::PropellerFieldKind kind);
// (column name, SQL type) per field of PropellerSpec, in field order.
std::vector<std::pair<std::string, std::string>> spec_columns();

// The design column's text: one JSON object with the members name, r_m,
// chord_m and beta_rad, every number rounded to 6 decimals, non-ASCII
// characters as \u escapes. Nothing for no design.
std::optional<std::string> design_to_json(const std::optional<BladeDesign>& design);
// The design of a design text; nothing for no text, empty text, or text that
// is not a usable design (geometry::design_from_json, or a largest chord or
// tip radius past the ranges of max_chord_mm and diameter_mm). Never fails.
std::optional<BladeDesign> design_from_json(const std::optional<std::string>& text);

class PropellerDB : public LibraryStore {
public:
    // Opens the file at `path` (the default file when empty), creating it
    // when missing: the table is created or widened to the current fields,
    // and a new file (missing, empty or without tables) receives the six
    // built-in rows. A file that fails the opening check (not a database,
    // damaged, of another layout) raises sqlite::StoreDamaged and is left
    // untouched; a path that cannot be opened fails with the database error.
    explicit PropellerDB(std::filesystem::path path = {});

    const std::filesystem::path& path() const { return path_; }
    std::string filename() const override;

    int64_t count() const;
    // Newest first: updated_at descending, then id descending.
    std::vector<Row> list() const override;
    std::optional<Row> get(int64_t rec_id) const override;
    // Exact match, case and blanks count.
    std::optional<Row> find(const std::string& name) const override;
    // Saves under the name stripped of surrounding blanks ("無題" when none is
    // left): a new row, or the row of that name with its id and created_at
    // kept and its note replaced. Returns the row's id. A propeller that
    // check_bounds refuses is not saved (InvalidValue).
    int64_t save(const std::string& name, const PropellerSpec& spec, const std::string& note = "");
    bool is_protected(int64_t rec_id) const override;
    // False, with nothing deleted, for a protected row; true otherwise (also
    // when no row has the id).
    bool delete_row(int64_t rec_id) override;
    // Fails with the unique-constraint error when another row has the name.
    void rename(int64_t rec_id, const std::string& new_name);
    bool can_vacuum() const override { return true; }
    std::pair<uintmax_t, uintmax_t> vacuum() override;
    void export_to(const std::filesystem::path& target) const override;
    std::vector<std::string> import_conflicts(const std::filesystem::path& source) const override;
    // Rows whose values cannot be used (checked_spec) are left out with a
    // message; every other row is saved as save() does (with its name
    // stripped), keeping nothing of the source's ids and times.
    ImportReport import_from(const std::filesystem::path& source, bool overwrite = true) override;

    // The propeller of a row: the default propeller with every field that
    // has a non-null column of its name taken over. n_blades is read as a
    // whole number (a real only when it is whole, a text read as a decimal
    // integer; InvalidValue otherwise); a design text that cannot be used only loses
    // the design; a value of another kind than its field keeps the default.
    static PropellerSpec to_spec(const Row& row);
    // As to_spec, but InvalidValue names the first value that cannot be used:
    // a value of another kind than its field, a number outside its field's
    // range (geometry::propeller_field_problem), a design text that is no
    // usable design or a station table whose rows do not all read back.
    static PropellerSpec checked_spec(const Row& row);
    // As to_spec; every value that kept its default because it could not be
    // used is described in `problems`.
    static PropellerSpec to_spec(const Row& row, std::vector<std::string>& problems);
    // As to_spec(row, problems); the name of each such field (its column's)
    // also goes to `defaulted`, for a figure that rests on it.
    static PropellerSpec to_spec(const Row& row, std::vector<std::string>& problems, std::vector<std::string>& defaulted);
    // The propeller as save() and to_spec() give it back (the design's values
    // rounded to 6 decimals).
    static PropellerSpec stored_form(const PropellerSpec& spec);

    // The six built-in rows, saved in their order.
    void seed_defaults();

private:
    std::filesystem::path path_;
    sqlite::NamedRowTable rows_;
};

}  // namespace halvane::propeller_db
