// An aircraft row of a data archive whose tables the aircraft store's reading
// leaves out in part (a body section that crosses itself, one whose t is no
// number, a ring of two points; a planform or centreline table read as the
// default) is taken in as it came, and the import says each such value in
// its notes, as the import of another store file does; a row whose tables
// are whole is said nowhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "app/archive_aircraft_fixture.h"
#include "common/language.h"
#include "support/sqlite_by_hand.h"

namespace halvane {
namespace {

using ::testing::HasSubstr;

class ArchiveAircraftTablesSaid : public testing::AircraftArchiveBetweenInstallations {};

TEST_F(ArchiveAircraftTablesSaid, ARowTakenInWithTablesItsReadingLeavesOutIsSaid) {
    aircraft_db::AircraftDB gliders(aircraft_db::KIND_GLIDER);
    aircraft::AircraftSpec spec = aircraft_db::AircraftDB::to_spec(*gliders.find(aircraft_db::STANDARD_GLIDER_NAME));
    for (const char* name : {"patched", "unread tables", "whole"}) gliders.save(name, spec);
    const std::string ring = "[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]";
    const std::string body = "[[0," + ring + "],[\"x\"," + ring + "],[0.4,[[0.1,0],[-0.1,0]]],"
                             "[0.6,[[0.2,-0.1],[0.2,0.1],[-0.1,-0.05],[-0.1,0.05],[0.2,-0.1]]],[1," + ring + "]]";
    testing::write_by_hand(gliders.path(),
                           "UPDATE aircraft SET fuselage_json = '" + body + "' WHERE name = 'patched';"
                           "UPDATE aircraft SET planform_json = '[[\"a\"]]', fuselage_spine_json = '[[\"b\"]]' "
                           "WHERE name = 'unread tables';");
    export_source({"aircraft"});

    const data_archive::ImportResult r = import_into_target();
    EXPECT_EQ(r.counts.of("aircraft_added"), 3);
    aircraft_db::AircraftDB target(aircraft_db::KIND_GLIDER);
    ASSERT_TRUE(target.find("patched"));
    EXPECT_EQ(target.find("patched")->text("fuselage_json"), body) << "the table comes in as it was";

    std::vector<std::string> patched, unread;
    for (const std::string& note : r.notes) {
        if (note.starts_with("機体「" + user_part("patched") + "」: ")) patched.push_back(note);
        else if (note.starts_with("機体「" + user_part("unread tables") + "」: ")) unread.push_back(note);
        else ADD_FAILURE() << "a note of no such row: " << note;
    }
    ASSERT_EQ(patched.size(), 3u) << ::testing::PrintToString(r.notes);
    EXPECT_THAT(patched[0], HasSubstr("fuselage_json の値が使えません（断面の表の行 2 が断面として読めません）"));
    EXPECT_THAT(patched[1], HasSubstr("fuselage_json の値が使えません（断面の表の行 3 が断面として読めません）"));
    EXPECT_THAT(patched[2], HasSubstr("（断面 t = 0.6 が自分と交差しています）"));
    ASSERT_EQ(unread.size(), 2u) << ::testing::PrintToString(r.notes);
    EXPECT_THAT(unread[0], HasSubstr("planform_json の値が使えません"));
    EXPECT_THAT(unread[1], HasSubstr("fuselage_spine_json の値が使えません"));
    // What loading the row will say of it, as it is stored here.
    std::vector<std::string> read;
    aircraft_db::AircraftDB::to_spec(*target.find("patched"), read);
    ASSERT_EQ(read.size(), patched.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_THAT(patched[i], ::testing::EndsWith(": " + read[i]));
    for (const std::string& note : r.notes) {
        const std::string english = english_form(note);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_THAT(english, ::testing::AnyOf(HasSubstr("patched"), HasSubstr("unread tables"))) << english;
    }
}

}  // namespace
}  // namespace halvane
