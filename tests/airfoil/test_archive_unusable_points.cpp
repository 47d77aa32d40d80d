// A catalogue written by another program may hold text, a blob or an
// infinity in a point's sequence, requested angle or converged flag, or an
// infinity in a figure. The export writes such values as they are; an import
// of that archive takes the rest: a point whose sequence, angle or flag
// holds no number is left out, a figure that is no finite number goes in as
// none, and a note names each such point. (Text in a figure, which no export
// writes, still refuses the archive: test_archive_import.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "common/language.h"
#include "archive_test_catalogue.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using data_archive::ExportRequest;

namespace {

const std::set<std::string> ANALYSES_ONLY = {SECTION_ANALYSES};

using halvane::testing::archive_members;
using halvane::testing::stored_type;
using halvane::testing::two_run_catalogue;
using halvane::testing::write_by_hand;
using halvane::testing::write_archive_members;

// One airfoil; run 1 (Mach 0.1) of one point, run 2 (Mach 0.2) of the points
// at 0, 2, 4, ... degrees in sequence 0, 1, 2, ...
void make_catalogue(const Path& db, int run2_points = 2) {
    std::string points = "(1, 0, 2.0, 1, 2.0, 0.5, 0.01, 0.004, -0.05, 0.6, 0.9)";
    for (int k = 0; k < run2_points; ++k) {
        const std::string a = std::to_string(2 * k) + ".0";
        points += ", (2, " + std::to_string(k) + ", " + a + ", 1, " + a + ", " + std::to_string(0.1 * (k + 1)) +
                  ", 0.012, 0.005, -0.04, 0.55, 0.85)";
    }
    two_run_catalogue(db,
                      "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, "
                      "top_xtr, bot_xtr) VALUES " +
                          points + ";",
                      run2_points);
}

std::vector<sqlite::Row> run2_points(const Path& db) {
    sqlite::Connection conn = database::connect(db);
    return sqlite::all_rows(conn, "SELECT p.* FROM polar_points p JOIN analysis_runs r ON r.id = p.run_id "
                                  "WHERE r.mach > 0.15 ORDER BY p.sequence");
}

std::string english(const std::string& text) {
    set_current_language(LANG_EN);
    std::string out = tr(text);
    set_current_language(LANG_JA);
    return out;
}

struct Damage {
    const char* column;
    const char* stored;  // an SQL literal
    const char* type;    // what SQLite keeps it as
};

// The catalogue written from takes its own archive back as all present,
// without a note.
void expect_taken_back_as_present(const Path& source, const Path& archive) {
    data_archive::ImportResult again;
    ASSERT_NO_THROW(again = import_archive(source, archive, OtherStores{}));
    EXPECT_EQ(again.counts.of("runs_added"), 0);
    EXPECT_EQ(again.counts.of("runs_skipped"), 2);
    EXPECT_TRUE(again.notes.empty());
}

}  // namespace

// Run 2's second point holds no number (text, a blob, an infinity) in its
// sequence, requested angle or converged flag: a fresh catalogue takes both
// runs, run 2 with its first point alone, and a note names the point and the
// column.
TEST(ArchiveUnusablePoints, APointWhoseSequenceAngleOrFlagHoldsNoNumberIsLeftOut) {
    const std::vector<Damage> cases = {
        {"sequence", "'abc'", "text"},         {"sequence", "x'31'", "blob"},     {"sequence", "9e999", "real"},
        {"request_alpha", "'2 deg'", "text"},  {"request_alpha", "x'32'", "blob"},
        {"request_alpha", "9e999", "real"},    {"request_alpha", "-9e999", "real"},
        {"converged", "'yes'", "text"},        {"converged", "x''", "blob"},      {"converged", "-9e999", "real"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
        halvane::testing::TempDir dir;
        const Path source = dir / "source.db";
        make_catalogue(source);
        write_by_hand(source, std::string("UPDATE polar_points SET ") + c.column + " = " + c.stored +
                                  " WHERE run_id = 2 AND request_alpha = 2.0");
        ASSERT_EQ(stored_type(source, std::string("SELECT typeof(") + c.column +
                                          ") FROM polar_points WHERE run_id = 2 AND alpha = 2.0"),
                  c.type);
        const Path archive = dir / "all.b2c";
        ASSERT_NO_THROW(export_archive(ExportRequest{source, archive, true, true, ANALYSES_ONLY}, OtherStores{}));

        const Path fresh = dir / "fresh.db";
        data_archive::ImportResult r;
        ASSERT_NO_THROW(r = import_archive(fresh, archive, OtherStores{}));
        EXPECT_EQ(r.counts.of("airfoils_added"), 1);
        EXPECT_EQ(r.counts.of("runs_added"), 2);
        EXPECT_EQ(r.counts.of("points"), 2);
        const std::vector<sqlite::Row> points = run2_points(fresh);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].integer("sequence"), 0);
        ASSERT_TRUE(points[0].real("cl"));
        EXPECT_NEAR(*points[0].real("cl"), 0.1, 1e-12);
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_THAT(r.notes[0], ::testing::HasSubstr(user_part("XFOIL") + " / " + user_part("a.dat")));
        EXPECT_THAT(r.notes[0], ::testing::HasSubstr(std::string("計算点 2 番目の ") + c.column + " "));
        EXPECT_FALSE(contains_japanese(english(r.notes[0]))) << english(r.notes[0]);
        expect_taken_back_as_present(source, archive);
    }
}

// An infinity in a figure of run 2's second point: the point is taken with
// that figure none (as the catalogue reads it) and its others as stored.
TEST(ArchiveUnusablePoints, AnInfiniteFigureGoesInAsNoFigure) {
    const std::map<std::string, double> second = {{"alpha", 2.0}, {"cl", 0.2},      {"cd", 0.012},  {"cdp", 0.005},
                                                  {"cm", -0.04},  {"top_xtr", 0.55}, {"bot_xtr", 0.85}};
    for (const auto& [column, value] : second) {
        for (const char* stored : {"9e999", "-9e999"}) {
            SCOPED_TRACE(column + " = " + stored);
            halvane::testing::TempDir dir;
            const Path source = dir / "source.db";
            make_catalogue(source);
            write_by_hand(source, "UPDATE polar_points SET " + column + " = " + stored +
                                      " WHERE run_id = 2 AND sequence = 1");
            const Path archive = dir / "all.b2c";
            ASSERT_NO_THROW(export_archive(ExportRequest{source, archive, true, true, ANALYSES_ONLY}, OtherStores{}));

            const Path fresh = dir / "fresh.db";
            data_archive::ImportResult r;
            ASSERT_NO_THROW(r = import_archive(fresh, archive, OtherStores{}));
            EXPECT_EQ(r.counts.of("runs_added"), 2);
            EXPECT_EQ(r.counts.of("points"), 3);
            const std::vector<sqlite::Row> points = run2_points(fresh);
            ASSERT_EQ(points.size(), 2u);
            for (const auto& [name, expected] : second) {
                SCOPED_TRACE(name);
                if (name == column) {
                    EXPECT_TRUE(points[1].is_null(name));
                } else {
                    ASSERT_TRUE(points[1].real(name).has_value());
                    EXPECT_NEAR(*points[1].real(name), expected, 1e-12);
                }
            }
            ASSERT_EQ(r.notes.size(), 1u);
            EXPECT_THAT(r.notes[0], ::testing::HasSubstr("計算点 2 番目の " + column + " "));
            EXPECT_FALSE(contains_japanese(english(r.notes[0]))) << english(r.notes[0]);
            expect_taken_back_as_present(source, archive);
        }
    }
}

// Many such points in one run are named by their first ten numbers and how
// many more; points left out are not named again for their figures.
TEST(ArchiveUnusablePoints, ANoteNamesTheFirstTenPointsAndHowManyMore) {
    halvane::testing::TempDir dir;
    const Path source = dir / "source.db";
    make_catalogue(source, 14);
    write_by_hand(source, "UPDATE polar_points SET cd = 9e999 WHERE run_id = 2 AND sequence >= 1;"
                          "UPDATE polar_points SET converged = 'yes' WHERE run_id = 2 AND sequence = 13");
    const Path archive = dir / "all.b2c";
    ASSERT_NO_THROW(export_archive(ExportRequest{source, archive, true, true, ANALYSES_ONLY}, OtherStores{}));
    const Path fresh = dir / "fresh.db";
    data_archive::ImportResult r;
    ASSERT_NO_THROW(r = import_archive(fresh, archive, OtherStores{}));
    EXPECT_EQ(run2_points(fresh).size(), 13u);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_THAT(r.notes, ::testing::Contains(::testing::HasSubstr("計算点 14 番目の converged ")));
    EXPECT_THAT(r.notes, ::testing::Contains(::testing::HasSubstr("計算点 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 番目ほか 2 点の cd ")));
    for (const std::string& note : r.notes) EXPECT_FALSE(contains_japanese(english(note))) << english(note);
}
