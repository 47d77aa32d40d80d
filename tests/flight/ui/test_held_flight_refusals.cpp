// Flights held while their store could not take them: one that the store
// refuses for itself is let go, said by name and cause, instead of holding
// back every flight after it; a file found locked without waiting is not
// said to have been waited for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

class HeldFlights : public ::testing::Test {
protected:
    void SetUp() override { set_store_folder(dir.path()); }
    void TearDown() override { set_store_folder({}); }

    static SimulationLibraryPanel::FinishedFlight flight(const std::string& name, bool storable = true) {
        std::vector<simulation_db::FlightSample> track = halvane::testing::flight_track(3);
        // Two samples of one sequence number: against the store's rules,
        // whenever and however often it is tried.
        if (!storable)
            for (auto& sample : track) sample.sequence = 0;
        return {name, halvane::testing::flight_outcome(40.0), aircraft::AircraftSpec{}, std::nullopt,
                lake_scene::SceneConfig{}, track};
    }
    std::vector<std::string> held_names(const SimulationLibraryPanel& panel) const {
        std::vector<std::string> names;
        if (const auto it = panel.held_flights.find(glider); it != panel.held_flights.end())
            for (const auto& f : it->second) names.push_back(f.attempt_name);
        return names;
    }

    halvane::testing::TempDir dir;
    const QString glider = QStringLiteral("glider");
};

}  // namespace

TEST_F(HeldFlights, AFlightTheStoreRefusesForItselfNoLongerHoldsBackThoseAfterIt) {
    SimulationLibraryPanel panel;
    ASSERT_TRUE(panel.dbs.contains(glider));
    SimulationDB& store = *panel.dbs.at(glider);
    panel.held_flights[glider] = {flight("a"), flight("never", false), flight("b")};

    SimulationLibraryPanel::HeldStored done = panel.store_held_flights(glider);
    EXPECT_TRUE(done.failure.isEmpty()) << done.failure.toStdString();
    ASSERT_EQ(done.ids.size(), 2u);
    EXPECT_EQ(store.get(done.ids[0])->text("attempt_name"), "a");
    EXPECT_EQ(store.get(done.ids[1])->text("attempt_name"), "b");
    EXPECT_EQ(store.count(), 2);
    EXPECT_TRUE(held_names(panel).empty());
    ASSERT_EQ(done.refused.size(), 1);
    EXPECT_TRUE(done.refused[0].contains(QStringLiteral("never"))) << done.refused[0].toStdString();
    EXPECT_TRUE(done.refused[0].contains(QStringLiteral("保持をやめました"))) << done.refused[0].toStdString();
    EXPECT_FALSE(done.newest_refused);

    // The newest flight refused: said so, so that no rank of an older one is
    // taken for it.
    panel.held_flights[glider] = {flight("c"), flight("never again", false)};
    done = panel.store_held_flights(glider);
    ASSERT_EQ(done.ids.size(), 1u);
    EXPECT_EQ(store.get(done.ids[0])->text("attempt_name"), "c");
    EXPECT_TRUE(done.newest_refused);
    EXPECT_TRUE(held_names(panel).empty());

    // The texts read in English too.
    panel.held_flights[glider] = {flight("x", false)};
    done = panel.store_held_flights(glider);
    ASSERT_EQ(done.refused.size(), 1);
    set_current_language("en");
    const std::string shown = tr(done.refused[0].toStdString());
    set_current_language("ja");
    EXPECT_FALSE(contains_japanese(shown)) << shown;
}

// A file locked by another connection, found so at once: the flights wait
// for a later landing, and the cause does not tell of a wait that ran out.
TEST_F(HeldFlights, AStoreFoundLockedWithoutWaitingIsSaidSo) {
    SimulationLibraryPanel panel;
    ASSERT_TRUE(panel.dbs.contains(glider));
    sqlite::Connection holder(simulation_db::default_path(simulation_db::KIND_GLIDER));
    holder.exec("BEGIN EXCLUSIVE");
    panel.held_flights[glider] = {flight("a")};
    const SimulationLibraryPanel::HeldStored done = panel.store_held_flights(glider);
    holder.exec("ROLLBACK");
    EXPECT_TRUE(done.ids.empty());
    EXPECT_EQ(held_names(panel), std::vector<std::string>{"a"});
    const std::string failure = done.failure.toStdString();
    EXPECT_EQ(failure.find("待っても"), std::string::npos) << failure;
    EXPECT_NE(failure.find("待たずに"), std::string::npos) << failure;
    EXPECT_NE(failure.find("database is locked"), std::string::npos) << failure;
    set_current_language("en");
    const std::string shown = tr(failure);
    set_current_language("ja");
    EXPECT_FALSE(contains_japanese(shown)) << shown;
    EXPECT_EQ(shown.find("after waiting"), std::string::npos) << shown;
}
