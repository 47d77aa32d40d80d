// Reading an all-data archive from outside: the inspection that judges, per
// section, what this version imports, and the record streams of its
// JSON-lines members. Archives are untrusted input: the manifest, each line,
// the inflated bytes, the number of members, the nesting of JSON and the
// memory its values take are capped, and every refusal is an ArchiveError
// whose message is written for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/data_archive.h"
#include "airfoil/zip_file.h"
#include "common/json_text.h"

namespace halvane::analysis_archive {

// The limits on an archive's contents.
inline constexpr size_t MANIFEST_CAP = 1 << 20;          // bytes of the manifest
inline constexpr size_t LINE_CAP = size_t{256} << 20;    // bytes of one record line
inline constexpr int JSON_DEPTH_CAP = 64;                // nesting of one JSON value
// The memory one parsed JSON value may take: 1 GiB, or eight times its text
// when that is more (a record of short numbers and texts takes four to seven
// times its text; a line of empty objects more than twenty-five).
inline constexpr size_t JSON_MEMORY_CAP = size_t{1} << 30;
inline constexpr size_t JSON_MEMORY_PER_BYTE = 8;
// The memory the records an import holds all at once (the aircraft rows,
// then the propeller rows, before they are merged) may take together, by
// json_memory: a stored aircraft row takes about 5 kB, a propeller row 2.5 kB,
// so that some 25,000 aircraft fit.
inline constexpr size_t HELD_RECORDS_CAP = size_t{128} << 20;

// The reason given for a section whose store this installation lacks.
inline constexpr const char* NOT_AVAILABLE_YET = "まだ利用できません";

// The numbers in a version text, in order ("0.05" -> 0, 5;
// "version-1.2.10b" -> 1, 2, 10); a number too large for 64 bits counts as
// the largest. Null, "", 0 and false give nothing.
std::vector<long long> version_tuple(const Json& text);

// The largest count a manifest may state (2^40).
inline constexpr long long COUNT_CAP = 1LL << 40;
// A count stated in a manifest as a whole number in 0..COUNT_CAP: an integer
// or a finite real (truncated) is held to that range before it is converted;
// anything else (NaN, infinities, text, null) counts 0.
long long manifest_count(const Json& value);

// Parses one JSON text of an archive: NaN and the infinities are accepted,
// nesting deeper than JSON_DEPTH_CAP, integers beyond 64 bits and a value
// that would take more memory than JSON_MEMORY_CAP (or JSON_MEMORY_PER_BYTE
// times the text) are refused, and so is a leading byte-order mark:
// InvalidValue for these,
// nlohmann::json::parse_error for text that is no JSON.
Json parse_archive_json(std::string_view text);

// The memory a parsed value takes, by the weights parse_archive_json
// estimates it with before parsing.
size_t json_memory(const Json& value);

// The manifest judged section by section: the manifest's own keys plus
// `readable` (section names), `skipped` ([name, reason] pairs) and `newer`.
struct Inspection {
    Json manifest;
    std::vector<std::string> readable;
    std::vector<std::pair<std::string, std::string>> skipped;
    bool newer = false;

    bool reads(const std::string& section) const;
    // The manifest with the three judged keys set.
    Json result() const;
};

// Opens an archive for reading; ArchiveError "データ書庫として読めません: …"
// when it cannot be opened as a ZIP file.
zip_file::ZipReader open_archive(const std::filesystem::path& path);

// Judges the open archive. `autocalc_ready` false (this installation has no
// automatic-calculation store yet) lists that section as not available.
Inspection inspect_archive(zip_file::ZipReader& archive, bool autocalc_ready = true);

// Opens, judges and closes the archive at `path`; writes nothing. An
// ArchiveError names the file (naming_archive).
Inspection describe_archive(const std::filesystem::path& path, bool autocalc_ready = true);

// An error about the archive itself ("データ書庫として読めません: …", "Brisane
// のデータ書庫ではありません。") with the archive's file added at its end as the
// caller named it, "…（ファイル: <path>）": a user who keeps several archives
// learns which one was refused. Any other error (about a store the archive
// is read into) stays as it is.
data_archive::ArchiveError naming_archive(const data_archive::ArchiveError& error, const std::filesystem::path& path);

// The window's summary of an inspection.
data_archive::ArchiveDescription description_of(const Inspection& inspection);

// The records of one JSON-lines member, one line at a time. Blank lines are
// passed over; a member the archive lacks gives no records. A line that is
// too long, not UTF-8 or not JSON throws ArchiveError naming the member and
// line when it is reached (and again at every later call). `check` (the
// caller's cancel test, may be empty) runs on the caller's thread before
// every line and before every block inflated, and may throw to stop.
//
// A helper thread inflates the member and cuts it into batches of lines a
// little ahead of the caller, and a few batches (at most eight, and
// max_workers()) are parsed at once on threads of their own, so that
// inflating and parsing overlap the caller's use of the records; each batch
// holds about half a megabyte of records, or of inflated text (a long line
// still reaches the caller's cancel test every half megabyte). While a
// stream is open, nothing else reads its archive.
class RecordStream {
public:
    RecordStream(zip_file::ZipReader& archive, const std::string& name, std::function<void()> check = {});
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    // The next record; false at the end.
    bool next(Json& record);

private:
    struct Batch;
    struct Reader;

    std::function<void()> check_;
    std::unique_ptr<Reader> reader_;  // null for a missing member
    std::unique_ptr<Batch> batch_;    // the batch at hand
    size_t at_ = 0;                   // its next line
};

}  // namespace halvane::analysis_archive
