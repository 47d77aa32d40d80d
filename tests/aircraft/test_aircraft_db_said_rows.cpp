// What the aircraft stores take over from the older single file and from
// another store file without losing a word: a propeller value that comes over
// as its default, rows of names equal once trimmed, and rows taken in whose
// fuselage table the body reads in part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "common/data_location.h"
#include "common/language.h"
#include "propeller/geometry.h"
#include "support/log_capture.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft_db;
using halvane::testing::LogCapture;
using halvane::testing::TempDir;
using halvane::testing::write_by_hand;
using Path = std::filesystem::path;

namespace {

class SaidRows : public ::testing::Test {
protected:
    void SetUp() override { set_store_folder(dir.path()); }
    void TearDown() override { set_store_folder({}); }
    // A store file of another program's making: an empty database, then `sql`.
    static void write_file(const Path& file, const std::string& sql) {
        { sqlite::Connection create(file); }
        write_by_hand(file, sql);
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    TempDir dir;
};

// One line of a log per message, "[source] text".
std::vector<std::string> lines_of(const std::string& log) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(log.substr(start, end - start));
    return out;
}

}  // namespace

// The older file's propeller is read as it always was: a member outside
// today's range keeps its default, and text that is no propeller comes over
// as none. Each is said in the log with the row, the field and the value,
// as a row left behind is; a propeller that fits is said nowhere.
TEST_F(SaidRows, AnOlderPropellerValueThatComesOverAsItsDefaultIsSaid) {
    write_file(legacy_db_path(),
               "CREATE TABLE aircraft (id INTEGER PRIMARY KEY, kind TEXT, name TEXT, note TEXT, span_m REAL, "
               "has_propeller INTEGER, prop_json TEXT);"
               "INSERT INTO aircraft (kind, name, note, span_m, has_propeller, prop_json) VALUES "
               "('hpa', 'fits', '', 25.0, 1, '{\"n_blades\": 3, \"diameter_mm\": 2800}'),"
               "('hpa', 'many blades', '', 26.0, 1, '{\"n_blades\": 99, \"diameter_mm\": 2900}'),"
               "('hpa', 'worded pitch', '', 27.0, 1, '{\"pitch_mm\": \"steep\"}'),"
               "('hpa', 'garbled', '', 28.0, 1, 'not a propeller');");
    LogCapture log;
    AircraftDB planes(KIND_HPA);
    const std::vector<std::string> said = lines_of(log.take());

    const geometry::PropellerSpec preset = geometry::default_propeller_spec();
    ASSERT_TRUE(planes.find("many blades"));
    const auto many = AircraftDB::to_prop_spec(*planes.find("many blades"));
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->n_blades, preset.n_blades);
    EXPECT_NEAR(many->diameter_mm, 2900.0, 1e-9);
    const auto worded = AircraftDB::to_prop_spec(*planes.find("worded pitch"));
    ASSERT_TRUE(worded.has_value());
    EXPECT_NEAR(worded->pitch_mm, preset.pitch_mm, 1e-9);
    ASSERT_TRUE(planes.find("garbled"));
    EXPECT_FALSE(AircraftDB::to_prop_spec(*planes.find("garbled")).has_value());
    EXPECT_EQ(AircraftDB::to_prop_spec(*planes.find("fits"))->n_blades, 3);

    const struct {
        const char* row;
        std::vector<std::string> parts;
    } expected[] = {{"many blades", {"n_blades", "99", "既定値"}},
                    {"worded pitch", {"pitch_mm", "steep", "既定値"}},
                    {"garbled", {"prop_json", "プロペラなし"}}};
    ASSERT_EQ(said.size(), std::size(expected)) << log.take();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(said[i]);
        EXPECT_TRUE(has(said[i], "[aircraft_db]"));
        EXPECT_TRUE(has(said[i], std::string("「") + expected[i].row + "」"));
        for (const std::string& part : expected[i].parts) EXPECT_TRUE(has(said[i], part)) << part;
    }
}

// Rows of the older file whose names are the same once trimmed would be saved
// as one row, each over the one before, and the first user's airframe gone
// unsaid. The first comes over; each later one stays behind in the old file,
// said as such.
TEST_F(SaidRows, OlderRowsNamedTheSameOnceTrimmedAreNotWrittenOverEachOther) {
    write_file(legacy_db_path(),
               "CREATE TABLE aircraft (id INTEGER PRIMARY KEY, kind TEXT, name TEXT, note TEXT, span_m REAL);"
               "INSERT INTO aircraft (kind, name, note, span_m) VALUES "
               "('glider', 'twin', 'one', 11.0), ('glider', 'twin ', 'two', 12.0), ('glider', '  twin', 'three', 13.0),"
               "('glider', 'other', '', 14.0);");
    LogCapture log;
    AircraftDB gliders(KIND_GLIDER);
    const std::vector<std::string> said = lines_of(log.take());

    ASSERT_TRUE(gliders.find("twin"));
    EXPECT_EQ(gliders.find("twin")->text("note"), "one");
    EXPECT_NEAR(AircraftDB::to_spec(*gliders.find("twin")).span_m, 11.0, 1e-12);
    EXPECT_FALSE(gliders.find("twin "));
    EXPECT_TRUE(gliders.find("other"));
    EXPECT_EQ(gliders.count(), 4);  // twin, other and the two built-in rows every glider store keeps
    ASSERT_EQ(said.size(), 2u);
    EXPECT_TRUE(has(said[0], "「twin 」"));
    EXPECT_TRUE(has(said[1], "「  twin」"));
    for (const std::string& line : said) EXPECT_TRUE(has(line, sqlite::NamedRowTable::SAME_NAME_IN_FILE)) << line;
}

// A row of another store file whose fuselage table reads, but with rows the
// body leaves out (a t that is no number, a ring of two points, a ring that
// crosses itself), is taken in with its table as it is, and the report says
// each left-out row now, as the loading of the row later will; a row whose
// tables are whole is said nowhere.
TEST_F(SaidRows, ARowTakenInWithSectionsTheBodyLeavesOutIsSaid) {
    const std::string ring = "[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]";
    const std::string table = "[[0," + ring + "],[\"x\"," + ring + "],[0.4,[[0.1,0],[-0.1,0]]],"
                              "[0.6,[[0.2,-0.1],[0.2,0.1],[-0.1,-0.05],[-0.1,0.05],[0.2,-0.1]]],[1," + ring + "]]";
    AircraftDB store(KIND_GLIDER);
    const Path source = dir / "other.db";
    write_file(source, "CREATE TABLE aircraft (name TEXT, note TEXT, span_m REAL, fuselage_json TEXT);"
                       "INSERT INTO aircraft VALUES ('patched', '', 12.0, '" + table + "'), ('whole', '', 13.0, '[[0," +
                           ring + "],[1," + ring + "]]');");
    const ImportReport report = store.import_from(source);
    EXPECT_EQ(report.saved, 2);
    EXPECT_TRUE(report.problems.empty());
    ASSERT_TRUE(store.find("patched"));
    EXPECT_EQ(store.find("patched")->text("fuselage_json"), table);

    std::vector<std::string> read;
    AircraftDB::to_spec(*store.find("patched"), read);
    ASSERT_EQ(read.size(), 3u);
    ASSERT_EQ(report.notes.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(report.notes[i], "「patched」: " + read[i]);
    EXPECT_TRUE(has(report.notes[0], "断面の表の行 2 "));
    EXPECT_TRUE(has(report.notes[1], "断面の表の行 3 "));
    EXPECT_TRUE(has(report.notes[2], "t = 0.6 "));
    for (const std::string& note : report.notes) {
        const std::string english = english_form(note);
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// The take-over of the older file brings such a row over with its table as
// it is, and says in the log each row the body leaves out, in the words of
// the loading of the row (it said them on the load alone); rows whose tables
// are whole are said nowhere.
TEST_F(SaidRows, ARowTakenOverWithSectionsTheBodyLeavesOutIsSaid) {
    const std::string ring = "[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]";
    const std::string table = "[[0," + ring + "],[{\"t\":0.3}],[0.4,[[0.1,0],[-0.1,0]]],"
                              "[0.6,[[0.2,-0.1],[0.2,0.1],[-0.1,-0.05],[-0.1,0.05],[0.2,-0.1]]],[1," + ring + "]]";
    write_file(legacy_db_path(),
               "CREATE TABLE aircraft (id INTEGER PRIMARY KEY, kind TEXT, name TEXT, note TEXT, span_m REAL, "
               "fuselage_json TEXT);"
               "INSERT INTO aircraft (kind, name, note, span_m, fuselage_json) VALUES "
               "('glider', 'patched', '', 12.0, '" + table + "'),"
               "('glider', 'whole', '', 13.0, '[[0," + ring + "],[1," + ring + "]]');");
    LogCapture log;
    AircraftDB gliders(KIND_GLIDER);
    const std::vector<std::string> said = lines_of(log.take());

    ASSERT_TRUE(gliders.find("patched"));
    EXPECT_EQ(gliders.find("patched")->text("fuselage_json"), table);
    EXPECT_TRUE(gliders.find("whole"));
    std::vector<std::string> read;
    AircraftDB::to_spec(*gliders.find("patched"), read);
    ASSERT_EQ(read.size(), 3u);
    ASSERT_EQ(said.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(said[i], "[aircraft_db] 旧ファイルの機体「patched」: " + read[i]);
    }
    EXPECT_TRUE(has(said[0], "断面の表の行 2 "));
    EXPECT_TRUE(has(said[1], "断面の表の行 3 "));
    EXPECT_TRUE(has(said[2], "t = 0.6 "));
}

// A propeller member that is no number is refused on import with its value,
// as a number out of range is, in English too.
TEST_F(SaidRows, AnImportedPropellerMemberThatIsNoNumberIsNamedWithItsValue) {
    AircraftDB store(KIND_HPA);
    const Path source = dir / "other.db";
    write_file(source, "CREATE TABLE aircraft (name TEXT, note TEXT, prop_json TEXT);"
                       "INSERT INTO aircraft VALUES ('worded', '', '{\"pitch_mm\": \"steep\"}'),"
                       "('many', '', '{\"n_blades\": 99}');");
    const ImportReport report = store.import_from(source);
    EXPECT_EQ(report.saved, 0);
    ASSERT_EQ(report.problems.size(), 2u);
    const struct {
        const char* row;
        const char* field;
        const char* value;
    } expected[] = {{"worded", "pitch_mm", "\"steep\""}, {"many", "n_blades", "99.0"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const std::string& said = report.problems[i];
        SCOPED_TRACE(said);
        EXPECT_EQ(said.rfind(std::string("「") + expected[i].row + "」: ", 0), 0u);
        EXPECT_TRUE(has(said, std::string(expected[i].field) + " の値 " + expected[i].value + " は使えません"));
        const std::string english = english_form(said);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_TRUE(has(english, expected[i].value)) << english;
    }
}
