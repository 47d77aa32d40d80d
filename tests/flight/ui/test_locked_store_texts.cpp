// A flight store whose file another program holds locked is said to be in
// use, in either language: never that it could not be opened (it may well be
// open here), and the flights waiting for it are kept and stored once the
// file is free.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "flight/flight_record_support.h"
#include "flight/simulation_db.h"
#include "flight/ui/simulation_db_view.h"
#include "support/test_support.h"

using namespace halvane;
using simulation_db::SimulationDB;

namespace {

class LockedFlightStore : public ::testing::Test {
protected:
    void SetUp() override { set_store_folder(dir.path()); }
    void TearDown() override {
        set_current_language("ja");
        set_store_folder({});
    }

    static SimulationLibraryPanel::FinishedFlight flight(const std::string& name) {
        return {name, halvane::testing::flight_outcome(40.0), aircraft::AircraftSpec{}, std::nullopt,
                lake_scene::SceneConfig{}, halvane::testing::flight_track(3)};
    }

    halvane::testing::TempDir dir;
    const QString glider = QStringLiteral("glider");
};

TEST_F(LockedFlightStore, IsSaidToBeInUseWhetherOpenHereOrNot) {
    const std::filesystem::path file = simulation_db::default_path(simulation_db::KIND_GLIDER);
    for (const bool open_here : {true, false}) {
        SCOPED_TRACE(open_here ? "store open" : "store not open at start");
        std::filesystem::remove_all(file);
        if (!open_here) std::filesystem::create_directories(file);  // cannot be opened at start
        SimulationLibraryPanel panel;
        ASSERT_EQ(panel.dbs.contains(glider), open_here);
        if (!open_here) std::filesystem::remove(file);
        SimulationDB other(simulation_db::KIND_GLIDER);  // the other program's store of the file
        sqlite::Connection holder(file);
        holder.exec("BEGIN EXCLUSIVE");
        panel.held_flights[glider] = {flight("a")};
        const SimulationLibraryPanel::HeldStored done = panel.store_held_flights(glider);
        EXPECT_TRUE(done.ids.empty());
        ASSERT_EQ(panel.held_flights.at(glider).size(), 1u);  // kept

        const std::string failure = done.failure.toStdString();
        EXPECT_EQ(failure.find("開けません"), std::string::npos) << failure;
        EXPECT_NE(failure.find("ロックしていて使用中"), std::string::npos) << failure;
        EXPECT_NE(failure.find(file.string()), std::string::npos) << failure;
        EXPECT_NE(failure.find("database is locked"), std::string::npos) << failure;
        set_current_language("en");
        const std::string shown = tr(failure);
        set_current_language("ja");
        EXPECT_FALSE(contains_japanese(shown)) << shown;
        EXPECT_NE(shown.find("is locked"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("could not be opened"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("cannot be opened"), std::string::npos) << shown;

        holder.exec("ROLLBACK");
        const SimulationLibraryPanel::HeldStored later = panel.store_held_flights(glider);
        ASSERT_EQ(later.ids.size(), 1u) << later.failure.toStdString();
        EXPECT_EQ(other.get(later.ids[0])->text("attempt_name"), "a");
        EXPECT_FALSE(panel.held_flights.contains(glider));
    }
}

}  // namespace
