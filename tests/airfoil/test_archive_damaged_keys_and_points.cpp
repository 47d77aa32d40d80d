// A catalogue written by another program may hold text, a blob, a fraction or
// an infinity in a run's whole-number key fields (iter_limit, panel_count), or
// text or a blob in a point's figures (cl, cd, ...). The export still writes
// the archive: such a run is carried by the no-number rule (null, named in the
// record) and an import leaves it out with a note; such a figure goes as null
// and the point reads as having none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "common/language.h"
#include "support/test_support.h"
#include "archive_test_catalogue.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using data_archive::ExportRequest;

namespace {

const std::set<std::string> ANALYSES_ONLY = {SECTION_ANALYSES};

using halvane::testing::archive_members;
using halvane::testing::member_records;
using halvane::testing::row_count;
using halvane::testing::stored_type;
using halvane::testing::two_run_catalogue;
using halvane::testing::write_by_hand;
using halvane::testing::write_archive_members;

// One airfoil, two runs of one point each (run 1 at Mach 0.1, run 2 at 0.2).
void make_catalogue(const Path& db) {
    two_run_catalogue(db,
                      "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, "
                      "top_xtr, bot_xtr) VALUES (1, 0, 2.0, 1, 2.0, 0.5, 0.01, 0.004, -0.05, 0.6, 0.9), "
                      "(2, 0, 2.0, 1, 2.0, 0.4, 0.012, 0.005, -0.04, 0.55, 0.85);");
}

std::vector<Json> analysis_records(const Path& archive) {
    return member_records(archive_members(archive).at(ANALYSES));
}

}  // namespace

// Run 2's iteration limit or panel count holds no whole number: the export
// writes the archive, run 2 goes by the no-number rule, a fresh catalogue
// takes run 1 and names run 2's field in a note, and the catalogue written
// from takes the archive back as already present.
TEST(ArchiveDamagedKeysAndPoints, ARunWhoseKeyFieldHoldsNoWholeNumberDoesNotStopTheExport) {
    struct Case {
        const char* column;
        const char* stored;  // an SQL literal
        const char* type;    // what SQLite keeps it as
    };
    const std::vector<Case> cases = {
        {"iter_limit", "'many'", "text"}, {"panel_count", "''", "text"},  {"panel_count", "x'3132'", "blob"},
        {"iter_limit", "2.5", "real"},    {"panel_count", "9e999", "real"},
    };
    auto check = [](const Case& c) {
        halvane::testing::TempDir dir;
        const Path source = dir / "source.db";
        make_catalogue(source);
        write_by_hand(source, std::string("UPDATE analysis_runs SET ") + c.column + " = " + c.stored + " WHERE id = 2");
        ASSERT_EQ(stored_type(source, std::string("SELECT typeof(") + c.column + ") FROM analysis_runs WHERE id = 2"),
                  c.type);
        const Path archive = dir / "all.b2c";
        ASSERT_NO_THROW(export_archive(ExportRequest{source, archive, true, true, ANALYSES_ONLY}, OtherStores{}));
        const std::vector<Json> records = analysis_records(archive);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_FALSE(records[0].contains(RUN_NO_NUMBER));
        EXPECT_EQ(records[0]["run"][c.column], c.column == std::string("iter_limit") ? Json(100) : Json(160));
        EXPECT_TRUE(records[1]["run"][c.column].is_null()) << dump_json(records[1], JsonStyle::compact());
        EXPECT_EQ(records[1].value(RUN_NO_NUMBER, Json::array()), Json::array({c.column}));
        EXPECT_NE(records[0].value("key", ""), records[1].value("key", ""));

        const Path fresh = dir / "fresh.db";
        data_archive::ImportResult r;
        ASSERT_NO_THROW(r = import_archive(fresh, archive, OtherStores{}));
        EXPECT_EQ(r.counts.of("airfoils_added"), 1);
        EXPECT_EQ(r.counts.of("runs_added"), 1);
        EXPECT_EQ(row_count(fresh, "analysis_runs"), 1);
        EXPECT_EQ(row_count(fresh, "polar_points"), 1);
        EXPECT_EQ(stored_type(fresh, "SELECT created_at FROM analysis_runs"), "2024-05-01 10:00:00");
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_THAT(r.notes[0], ::testing::HasSubstr(std::string("条件 ") + c.column + " "));
        set_current_language(LANG_EN);
        const std::string english = tr(r.notes[0]);
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;

        // The catalogue written from holds the damaged run: its keys are read
        // without failing, and both runs are already present.
        data_archive::ImportResult again;
        ASSERT_NO_THROW(again = import_archive(source, archive, OtherStores{}));
        EXPECT_EQ(again.counts.of("runs_added"), 0);
        EXPECT_EQ(again.counts.of("runs_skipped"), 2);
        EXPECT_TRUE(again.notes.empty());
        EXPECT_EQ(row_count(source, "analysis_runs"), 2);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
        check(c);
    }
}

// A point figure of run 2 holding text or a blob: the archive carries null
// there, and a fresh catalogue takes both runs with that figure NULL and the
// point's other figures as stored.
TEST(ArchiveDamagedKeysAndPoints, APointFigureHoldingNoNumberGoesAsNoFigure) {
    struct Case {
        const char* column;
        const char* stored;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"cl", "'abc'", "text"},        {"cd", "''", "text"},         {"cm", "x'3132'", "blob"},
        {"alpha", "'2 deg'", "text"},   {"cdp", "x''", "blob"},       {"top_xtr", "'0,55'", "text"},
        {"bot_xtr", "'n/a'", "text"},
    };
    const std::map<std::string, double> run2 = {{"alpha", 2.0}, {"cl", 0.4},      {"cd", 0.012},  {"cdp", 0.005},
                                                {"cm", -0.04},  {"top_xtr", 0.55}, {"bot_xtr", 0.85}};
    auto check = [&](const Case& c) {
        halvane::testing::TempDir dir;
        const Path source = dir / "source.db";
        make_catalogue(source);
        write_by_hand(source, std::string("UPDATE polar_points SET ") + c.column + " = " + c.stored + " WHERE run_id = 2");
        ASSERT_EQ(stored_type(source, std::string("SELECT typeof(") + c.column + ") FROM polar_points WHERE run_id = 2"),
                  c.type);
        const Path archive = dir / "all.b2c";
        ASSERT_NO_THROW(export_archive(ExportRequest{source, archive, true, true, ANALYSES_ONLY}, OtherStores{}));
        const std::vector<Json> records = analysis_records(archive);
        ASSERT_EQ(records.size(), 2u);
        const size_t at = static_cast<size_t>(
            std::find(POINT_COLUMNS.begin(), POINT_COLUMNS.end(), std::string_view(c.column)) - POINT_COLUMNS.begin());
        ASSERT_LT(at, POINT_COLUMNS.size());
        EXPECT_TRUE(records[1]["points"][0][at].is_null()) << dump_json(records[1], JsonStyle::compact());
        EXPECT_FALSE(records[0]["points"][0][at].is_null());

        const Path fresh = dir / "fresh.db";
        data_archive::ImportResult r;
        ASSERT_NO_THROW(r = import_archive(fresh, archive, OtherStores{}));
        EXPECT_EQ(r.counts.of("runs_added"), 2);
        EXPECT_EQ(row_count(fresh, "polar_points"), 2);
        EXPECT_TRUE(r.notes.empty());
        sqlite::Connection conn = database::connect(fresh);
        const std::vector<sqlite::Row> points = sqlite::all_rows(
            conn, "SELECT p.* FROM polar_points p JOIN analysis_runs r ON r.id = p.run_id WHERE r.mach > 0.15");
        ASSERT_EQ(points.size(), 1u);
        for (const auto& [name, expected] : run2) {
            SCOPED_TRACE(name);
            if (name == c.column) {
                EXPECT_TRUE(points[0].is_null(name));
            } else {
                ASSERT_TRUE(points[0].real(name).has_value());
                EXPECT_NEAR(*points[0].real(name), expected, 1e-12);
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
        check(c);
    }
}
