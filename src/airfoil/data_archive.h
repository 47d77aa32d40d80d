// The all-data archive (*.b2c) and the per-run CSV files, as the catalogue
// window reaches them. The work itself (the archive format, the CSV layout,
// counting the other stores) lives with the archive module, which installs
// its operations here at start-up; until an operation is installed the
// window's command that needs it is disabled as not available yet.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"

namespace halvane::data_archive {

using Path = std::filesystem::path;

// The archive's file extension and the file dialogs' filter.
inline constexpr const char* SUFFIX = ".b2c";
inline constexpr const char* FILE_FILTER = "Brisane データ書庫 (*.b2c)";

// An archive that cannot be read, or is not one of this application's; the
// message is a complete sentence for the user.
class ArchiveError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ArchiveError"; }
};

// Whole-number counts by name; a missing name counts 0.
struct Counts : std::map<std::string, long long> {
    using std::map<std::string, long long>::map;
    long long of(const std::string& name) const {
        const auto it = find(name);
        return it == end() ? 0 : it->second;
    }
};

// Counts of the other stores. A store that could not be read counts 0 and
// is named in `unreadable` ("<file>: <what went wrong>").
struct StoreCounts {
    Counts counts;
    std::vector<std::string> unreadable;
};

// progress(items done, item total, text naming the current item).
using Progress = std::function<void(long long, long long, const std::string&)>;
// Asked between items; true stops the operation.
using IsCancelled = std::function<bool()>;

struct ExportRequest {
    Path db_path;
    Path out_path;
    bool include_cp = true;
    bool all_airfoils = false;
    std::set<std::string> sections;  // the section keys of catalogue_dialogs.h
};

struct ExportResult {
    bool cancelled = false;
    Path path;           // the file written (not after a cancel)
    long long size = 0;  // its size in bytes
    // runs, points, airfoils, aircraft, propellers, flights, flight_samples, autocalc
    Counts counts;
};

// The manifest of an archive.
struct ArchiveDescription {
    // runs, airfoils, aircraft, propellers, flights, flight_samples, autocalc
    Counts counts;
    bool include_cp = true;
    std::string app_version;  // "" when unknown
    std::string created_at;   // "" when absent
    bool newer = false;       // written by a newer version or format
    // (section, reason this version does not read it)
    std::vector<std::pair<std::string, std::string>> skipped;
};

struct ImportResult {
    bool cancelled = false;
    std::vector<std::string> renamed;           // one per row added under a new name
    std::vector<std::string> skipped_sections;  // "<section>（<reason>）"
    std::set<std::string> dropped_columns;
    // Rows kept with an airfoil id that no airfoil of the archive had: the
    // id is left as it came ("<row> の <field>: …").
    std::vector<std::string> notes;
    // runs_added, runs_skipped, points, airfoils_added, airfoils_skipped,
    // aircraft_added, aircraft_skipped, propellers_added, propellers_skipped,
    // flights_added, flights_skipped, flight_samples_added, autocalc_added,
    // autocalc_skipped
    Counts counts;
};

// The operations of the archive module.
struct Operations {
    // Counts of the catalogue: runs, points, cp_points, airfoils,
    // used_airfoils, own_airfoils, and export_airfoils (the airfoil records
    // an export of every section writes) where the other stores are known.
    std::function<Counts(const Path& db_path)> database_counts;
    // Counts of the other stores, built-in rows left out: aircraft,
    // propellers, flights, flight_samples, autocalc.
    std::function<StoreCounts()> other_counts;
    // The version text of this program, as archives record it.
    std::string app_version;
    std::function<ExportResult(const ExportRequest&, const Progress&, const IsCancelled&)> export_archive;
    // ArchiveError when the file is no archive of this application.
    std::function<ArchiveDescription(const Path& path)> describe_archive;
    std::function<ImportResult(const Path& db_path, const Path& in_path, const Progress&, const IsCancelled&)>
        import_archive;
    // Writes one run's CSV files into `folder` (created when missing);
    // returns their paths, the polar file first. InvalidValue
    // "解析結果が見つかりません" for an unknown run; Cancelled when stopped.
    std::function<std::vector<Path>(const Path& db_path, long long run_id, const Path& folder,
                                    const std::string& airfoil_name, const Progress&, const IsCancelled&)>
        export_run;

    // Whether the export commands (counts, export) can run.
    bool export_ready() const { return database_counts && other_counts && export_archive; }
    // Whether the import commands (describe, import) can run.
    bool import_ready() const { return describe_archive && import_archive; }
    // Whether every archive command can run.
    bool archive_ready() const { return export_ready() && import_ready(); }
};

// Installs the archive module's operations; returns the previous ones.
Operations set_operations(Operations operations);
// The installed operations (all empty until the archive module installs them).
const Operations& operations();

}  // namespace halvane::data_archive
