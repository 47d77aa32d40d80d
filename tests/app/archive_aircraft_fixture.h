// What the tests of an aircraft archive between two installations share: a
// source installation (its own data folder, a catalogue and the aircraft
// stores as a new installation lays them out) made current before each test,
// the export of its stores, and the import into a target installation of its
// own beside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "aircraft/aircraft_db.h"
#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "app/archive_operations.h"
#include "common/data_location.h"
#include "support/test_support.h"

namespace halvane::testing {

class AircraftArchiveBetweenInstallations : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"source", "target"}) std::filesystem::create_directories(dir / folder);
        set_store_folder(dir / "source");
        database::initialize(source_db);
        for (std::string_view kind : aircraft_db::KINDS) aircraft_db::AircraftDB{kind};
    }
    void TearDown() override { set_store_folder({}); }

    // Writes the source's catalogue and the stores of `sections` to `archive`.
    void export_source(const std::set<std::string>& sections) const {
        analysis_archive::export_archive({source_db, archive, true, true, sections}, installation_stores());
    }
    // Makes the target installation current and takes `archive` in there.
    data_archive::ImportResult import_into_target() const {
        set_store_folder(dir / "target");
        return analysis_archive::import_archive(target_db, archive, installation_stores());
    }

    TempDir dir;
    const std::filesystem::path source_db = dir / "source" / "catalogue.sqlite3";
    const std::filesystem::path target_db = dir / "target" / "catalogue.sqlite3";
    const std::filesystem::path archive = dir / "moved.b2c";
};

}  // namespace halvane::testing
