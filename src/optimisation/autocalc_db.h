// The result database of the longitudinal glide calculations, "autocalc.db":
// one row per stored glide in autocalc_runs (distance, duration, airframe
// dimensions, calculation conditions), its planform panels in
// autocalc_sections and its thinned flight path in autocalc_track. Ordered by
// distance the runs are the ranking. The search stores its best designs here,
// the glide window its single runs; the archive reads and writes the three
// tables through connect(), initialize() and db_path().
//
// Every operation opens its own connection (foreign keys on, busy time-out
// 5 s) and closes it before it returns; the file runs in write-ahead-log mode.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlite_db.h"

namespace halvane::aircraft {
struct AircraftSpec;
}
namespace halvane::flight {
struct ZephrimParams;
}
namespace halvane::optimisation {
struct Nonlinear3DOFResult;
}
namespace halvane::wing {
struct SectionCase;
}

namespace halvane::autocalc_db {

inline constexpr const char* FILE_NAME = "autocalc.db";
// The most track samples stored per run.
inline constexpr int TRACK_POINTS = 200;

// The tables and indexes (version 1 of the file; never widened).
extern const char* const SCHEMA;

// "autocalc.db" in the folder of the store files.
std::filesystem::path db_path();
// The file a call given `path` works on: `path`, or db_path() when empty.
std::filesystem::path file_of(const std::filesystem::path& path);

// An open connection to `path` (db_path() when empty): foreign keys on, busy
// time-out 5 s. Lays down no schema.
sqlite::Connection connect(const std::filesystem::path& path = {});
// Creates the tables and indexes where missing and sets the journal to WAL.
void initialize(const std::filesystem::path& path = {});

struct SaveOptions {
    std::filesystem::path path;  // empty: db_path()
    std::string label;
    std::string kind = "glider";
    std::string engine = "nonlinear3dof";
    double launch_height_m = 10.0;
    std::optional<double> pilot_mass_kg;
    std::optional<double> airframe_mass_kg;
    std::optional<double> root_thickness;
    bool ground_effect = true;
    double dt_s = 0.02;
    int strips = 28;
    std::array<std::optional<double>, 3> alpha_range{};  // start, end, step of the polar sweep
    bool store_track = true;
};

// Stores one glide with its panels and thinned path in one transaction and
// returns the run's id; a failure stores nothing of the run. A real that is
// not finite is stored as NULL (a range over a series holding one as no
// range); a distance or duration that is not finite is refused with
// InvalidValue, storing nothing.
int64_t save_run(const optimisation::Nonlinear3DOFResult& result, const flight::ZephrimParams& params,
                 const aircraft::AircraftSpec& airframe, const std::vector<wing::SectionCase>& cases,
                 const SaveOptions& options = {});

// Up to `limit` runs, longest glide first (equal distances: longer flight
// first), those whose distance is no finite number last; `kind` empty lists
// all kinds. It and run_count write nothing to a file that holds the schema
// (nor switch its journal), so that a store that may not be written is read
// all the same; a missing or empty file is laid out as by initialize().
std::vector<sqlite::Row> ranking(int limit = 100, const std::string& kind = "", const std::filesystem::path& path = {});
// The runs of ranking(limit) each with a last column "airfoils": the panels'
// airfoil names in panel order joined by " / " ("?" for a missing name, and
// for one that damaged_columns finds damaged, a number say), after a column
// "damaged_airfoil_names": how many of its panels hold such a damaged name.
std::vector<sqlite::Row> ranking_with_airfoils(int limit = 200, const std::filesystem::path& path = {});
// A run's section rows by panel, its track rows by sequence (no schema laid down).
std::vector<sqlite::Row> sections_of(int64_t run_id, const std::filesystem::path& path = {});
std::vector<sqlite::Row> track_of(int64_t run_id, const std::filesystem::path& path = {});
int64_t run_count(const std::filesystem::path& path = {});
// How many runs the runs table no longer holds whose panel or track rows are
// still there: left by a delete without the cascade (another program's, with
// SQLite's foreign keys off). Nothing proves whose they are, so they are
// kept; save_run never gives their id to a new run. Like ranking it writes
// nothing to a file that holds the schema. On a store of this program's
// making its work grows with the number of runs, not with their tracks.
int64_t orphaned_runs(const std::filesystem::path& path = {});

// The three tables, for damaged_columns.
enum class Table { Runs, Sections, Track };
// The columns of a row read from `table` whose value no writer of this
// program puts there: missing; text or a blob for a number; a fraction for
// a whole number; an infinity or a NaN (stored as NULL by save_run); NULL
// where the column holds none; or out of the column's range (a negative
// mass, span or duration, a time step of zero, a flag other than 0 or 1, a
// thickness or span fraction outside 0 to 1). In the table's column order;
// empty for a sound row. Readers show such a value as unknown, never as a
// number.
std::vector<std::string> damaged_columns(const sqlite::Row& row, Table table);

// Deletes one run with its sections and track; an unknown id changes nothing.
void delete_run(int64_t run_id, const std::filesystem::path& path = {});
// Deletes every run, then compacts the file; returns the number of runs deleted.
int64_t delete_all(const std::filesystem::path& path = {});
// Compacts the file: (size before, size after) in bytes.
std::pair<uintmax_t, uintmax_t> vacuum(const std::filesystem::path& path = {});

namespace detail {
// The query of orphaned_runs: one row, the count.
extern const char* const ORPHANED_RUNS_QUERY;
// At most `count` samples: all when there are no more, else the samples at
// floor(k (n - 1) / (count - 1)), the last exactly the last one.
std::vector<double> thin(const std::vector<double>& values, int count = TRACK_POINTS);
// The run ids in chunks of at most `size`, in order: one name query each.
std::vector<std::vector<int64_t>> id_chunks(const std::vector<int64_t>& ids, size_t size = 500);
// The catalogue's maximum thickness of an airfoil; absent on any failure.
std::optional<double> thickness_of(int64_t airfoil_id);
}  // namespace detail

}  // namespace halvane::autocalc_db
