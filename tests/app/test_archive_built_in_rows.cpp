// The built-in rows of the aircraft and propeller stores in an all-data
// archive: every installation lays them out, so they stay home as laid out,
// but a design the user wrote over one goes with the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "airfoil/analysis_archive.h"
#include "airfoil/archive_test_catalogue.h"
#include "app/archive_aircraft_fixture.h"
#include "propeller/propeller_db.h"
#include "support/test_support.h"

namespace halvane {
namespace {

const std::set<std::string> ALL = {"analyses", "aircraft", "propellers", "flights", "autocalc"};

class ArchiveBuiltInRows : public testing::AircraftArchiveBetweenInstallations {};

TEST_F(ArchiveBuiltInRows, ADesignWrittenOverABuiltInRowTravelsAndTheUntouchedOnesStayHome) {
    // The standard glider with a longer wing, saved under its name.
    aircraft_db::AircraftDB gliders(aircraft_db::KIND_GLIDER);
    const auto glider = gliders.find(aircraft_db::STANDARD_GLIDER_NAME);
    ASSERT_TRUE(glider.has_value());
    aircraft::AircraftSpec longer = aircraft_db::AircraftDB::to_spec(*glider);
    longer.span_m = 15.0;
    gliders.save(aircraft_db::STANDARD_GLIDER_NAME, longer);
    propeller_db::PropellerDB source_propellers;
    const auto standard = source_propellers.find(propeller_db::STANDARD_PROP_NAME);
    ASSERT_TRUE(standard.has_value());
    geometry::PropellerSpec mine = propeller_db::PropellerDB::to_spec(*standard);
    mine.diameter_mm = 305.0;  // a 12-inch propeller written over the standard one
    source_propellers.save(propeller_db::STANDARD_PROP_NAME, mine, "12 インチに変えた");

    // Counted before the export as it is carried: the built-in row written
    // over counts with the ordinary ones.
    const data_archive::StoreCounts counts = analysis_archive::other_counts(installation_stores());
    EXPECT_EQ(counts.counts.of("propellers"), source_propellers.count());
    {
        // The rows a new store lays out are made aside and leave nothing there.
        const testing::ScopedTmpdir tmp(dir / "tmp");
        export_source(ALL);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
    }
    // The archive itself holds, of the built-in rows, only the ones written
    // over, beside every ordinary row (the ready-made ones a new store lays
    // out too). The import passes over the rows its store holds alike, so
    // the import alone would not tell an untouched built-in row carried.
    const std::map<std::string, std::string> members = testing::archive_members(archive);
    ASSERT_TRUE(members.contains(analysis_archive::AIRCRAFT));
    ASSERT_TRUE(members.contains(analysis_archive::PROPELLERS));
    const auto built_in = [](const auto& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<std::pair<std::string, std::string>> built_in_aircraft;
    int64_t ordinary_aircraft = 0;
    for (const Json& record : testing::member_records(members.at(analysis_archive::AIRCRAFT))) {
        const std::string name = record.at("row").at("name").get<std::string>();
        if (built_in(aircraft_db::PROTECTED_NAMES, name))
            built_in_aircraft.emplace_back(record.at("kind").get<std::string>(), name);
        else
            ++ordinary_aircraft;
    }
    EXPECT_EQ(built_in_aircraft, (std::vector<std::pair<std::string, std::string>>{
                                     {std::string(aircraft_db::KIND_GLIDER), aircraft_db::STANDARD_GLIDER_NAME}}));
    int64_t stored_aircraft = 0;
    for (std::string_view kind : aircraft_db::KINDS) stored_aircraft += aircraft_db::AircraftDB(kind).count();
    EXPECT_EQ(ordinary_aircraft, stored_aircraft - static_cast<int64_t>(aircraft_db::PROTECTED_NAMES.size()));
    std::vector<std::string> built_in_propellers;
    int64_t ordinary_propellers = 0;
    for (const Json& record : testing::member_records(members.at(analysis_archive::PROPELLERS))) {
        const std::string name = record.at("row").at("name").get<std::string>();
        if (built_in(propeller_db::PROTECTED_NAMES, name))
            built_in_propellers.push_back(name);
        else
            ++ordinary_propellers;
    }
    EXPECT_EQ(built_in_propellers, std::vector<std::string>{propeller_db::STANDARD_PROP_NAME});
    EXPECT_EQ(ordinary_propellers, source_propellers.count() - 1);

    const data_archive::ImportResult r = import_into_target();
    // The user's propeller and glider come in beside this installation's
    // standard ones; no built-in row that was left as laid out comes in again.
    EXPECT_EQ(r.counts.of("propellers_added"), 1);
    EXPECT_EQ(r.counts.of("aircraft_added"), 1);
    propeller_db::PropellerDB target_propellers;
    const auto kept = target_propellers.find(propeller_db::STANDARD_PROP_NAME);
    ASSERT_TRUE(kept.has_value());
    EXPECT_NEAR(propeller_db::PropellerDB::to_spec(*kept).diameter_mm, 254.0, 1e-9);
    const auto moved = target_propellers.find(std::string(propeller_db::STANDARD_PROP_NAME) + " (取り込み)");
    ASSERT_TRUE(moved.has_value());
    EXPECT_NEAR(propeller_db::PropellerDB::to_spec(*moved).diameter_mm, 305.0, 1e-9);
    aircraft_db::AircraftDB target_gliders(aircraft_db::KIND_GLIDER);
    const auto moved_glider = target_gliders.find(std::string(aircraft_db::STANDARD_GLIDER_NAME) + " (取り込み)");
    ASSERT_TRUE(moved_glider.has_value());
    EXPECT_NEAR(aircraft_db::AircraftDB::to_spec(*moved_glider).span_m, 15.0, 1e-9);
    const auto own_glider = target_gliders.find(aircraft_db::STANDARD_GLIDER_NAME);
    ASSERT_TRUE(own_glider.has_value());
    EXPECT_NEAR(aircraft_db::AircraftDB::to_spec(*own_glider).span_m, 13.4, 1e-9);
}

}  // namespace
}  // namespace halvane
