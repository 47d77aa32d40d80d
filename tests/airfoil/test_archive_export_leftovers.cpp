// Files that earlier exports left beside their archives: an export removes
// those of its folder that no live writer can hold, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "airfoil/analysis_archive.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using data_archive::ExportRequest;

namespace {

std::vector<std::string> folder_listing(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write_aged(const Path& path, const std::string& bytes, std::chrono::minutes age) {
    std::ofstream(path, std::ios::binary) << bytes;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

}  // namespace

TEST(ArchiveExportLeftovers, FilesNoLiveWriterCanHoldAreRemovedOthersKept) {
    using std::chrono::hours;
    using std::chrono::minutes;
    halvane::testing::TempDir dir;
    const Path db = dir / "catalogue.db";
    database::initialize(db);
    const Path folder = dir / "out";
    std::filesystem::create_directory(folder);
    const std::string zip_start = std::string("PK\x03\x04", 4) + "partly written";
    struct Case {
        const char* name;
        std::string bytes;
        std::chrono::minutes age;
        bool removed;
    };
    const std::vector<Case> cases = {
        // An export of this version killed midway: its lock is free.
        {"other.b2c.part", zip_start, minutes(2), true},
        {"empty.b2c.part", "", minutes(2), true},
        {"UPPER.B2C.part", zip_start, minutes(2), true},
        // Just written: an earlier version renames such a file away at once.
        {"fresh.b2c.part", zip_start, minutes(0), false},
        // libzip's temporaries of earlier versions, this target's and another's.
        {"data.b2c.part.Ab12Cd", zip_start, hours(48), true},
        {"other.b2c.part.Xy98Zq", zip_start, hours(48), true},
        // An earlier version's writer may still fill it: no lock tells.
        {"other.b2c.part.Qw12Er", zip_start, hours(2), false},
        // Not an export's: another program's part file, the user's notes.
        {"download.part", zip_start, hours(48), false},
        {"film.mkv.part.Ab12Cd", zip_start, hours(48), false},
        {"notes.b2c.part", "my notes", hours(48), false},
        {"other.b2c.part.txt", zip_start, hours(48), false},
        {"other.b2c.part.Ab12C", zip_start, hours(48), false},
    };
    std::vector<std::string> kept = {"data.b2c", "held.b2c.part"};
    for (const Case& c : cases) {
        write_aged(folder / c.name, c.bytes, c.age);
        if (!c.removed) kept.push_back(c.name);
    }
    std::sort(kept.begin(), kept.end());

    // Another export of this version, alive, holds its file locked: however
    // old the file looks, it is not touched.
    const Path held = folder / "held.b2c.part";
    zip_file::ZipWriter live(held);
    std::filesystem::last_write_time(held, std::filesystem::file_time_type::clock::now() - hours(48));

    const data_archive::ExportResult result =
        export_archive(ExportRequest{db, folder / "data.b2c", true, true, {"analyses"}}, OtherStores{}, {}, {});
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(folder_listing(folder), kept);
    EXPECT_EQ(halvane::testing::read_file(folder / "notes.b2c.part"), "my notes");
}
