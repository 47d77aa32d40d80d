// An all-data archive of the stores as a new installation has them, with
// every real airfoil file in the catalogue (its figures as read, unrepaired), comes into another installation whole and
// unchanged: the import's checks refuse nothing the program writes.
#include <gtest/gtest.h>

#include "aircraft/aircraft_db.h"
#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "app/archive_operations.h"
#include "common/data_location.h"
#include "flight/simulation_db.h"
#include "optimisation/autocalc_db.h"
#include "propeller/propeller_db.h"
#include "support/test_support.h"

namespace halvane {
namespace {

const std::set<std::string> ALL = {"analyses", "aircraft", "propellers", "flights", "autocalc"};

std::string member(const std::filesystem::path& archive, const char* name) {
    zip_file::ZipReader zip(archive);
    return zip.read_all(name, size_t{1} << 28);
}

class ArchiveRoundTrip : public ::testing::Test {
protected:
    void TearDown() override { set_store_folder({}); }
    testing::TempDir dir;
};

TEST_F(ArchiveRoundTrip, TheDefaultStoresAndRealAirfoilsComeBackUnchanged) {
    HALVANE_NEED_AIRFOIL_DATA();
    for (const char* folder : {"source", "target"}) std::filesystem::create_directories(dir / folder);
    set_store_folder(dir / "source");
    const std::filesystem::path source_db = dir / "source.sqlite3", target_db = dir / "target.sqlite3";
    database::initialize(source_db);
    const database::ImportResult read = database::import_directory(source_db, testing::airfoil_data_dir(), {}, false);
    ASSERT_GT(read.imported, 2000);
    for (std::string_view kind : aircraft_db::KINDS) aircraft_db::AircraftDB{kind};
    propeller_db::PropellerDB{};
    autocalc_db::initialize();
    const std::filesystem::path first = dir / "first.b2c", second = dir / "second.b2c";
    analysis_archive::export_archive({source_db, first, true, true, ALL}, installation_stores());

    set_store_folder(dir / "target");
    const data_archive::ImportResult r = analysis_archive::import_archive(target_db, first, installation_stores());
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.counts.of("airfoils_added"), read.imported);
    EXPECT_EQ(r.counts.of("airfoils_skipped"), 0);
    // The target's stores were made with the same built-in rows.
    EXPECT_EQ(r.counts.of("aircraft_added"), 0);
    EXPECT_GT(r.counts.of("aircraft_skipped"), 0);
    EXPECT_EQ(r.counts.of("propellers_added"), 0);
    EXPECT_GT(r.counts.of("propellers_skipped"), 0);
    // The archive holds no flight: no flight-record file is left for it.
    for (std::string_view kind : aircraft_db::KINDS)
        EXPECT_FALSE(std::filesystem::exists(simulation_db::default_path(kind))) << kind;
    analysis_archive::export_archive({target_db, second, true, true, ALL}, installation_stores());
    EXPECT_EQ(member(first, analysis_archive::AIRFOILS), member(second, analysis_archive::AIRFOILS));
    EXPECT_EQ(member(first, analysis_archive::AIRCRAFT).size(), member(second, analysis_archive::AIRCRAFT).size());
    EXPECT_EQ(member(first, analysis_archive::PROPELLERS).size(), member(second, analysis_archive::PROPELLERS).size());
}

}  // namespace
}  // namespace halvane
