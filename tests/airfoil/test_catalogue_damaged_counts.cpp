// Whole-number fields (a run's iteration limit, panel count and point
// counts, an airfoil's point count) that a catalogue written by another
// program holds as text, a blob, a fraction or an infinity: they read as
// unknown, never as the 0 (or the 2 of 2.5) SQLite makes of them, and the
// row is read all the same. NULL, which such a file may hold where its
// columns allow one, still reads as 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/analysis_csv.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "support/sqlite_by_hand.h"

namespace halvane {
namespace {

using testing::ScopedCatalogue;
using testing::write_by_hand;

std::string stored_type(const std::filesystem::path& file, const std::string& sql) {
    auto conn = database::connect(file);
    auto st = conn.prepare(sql);
    return st.step() ? st.get_text(0) : std::string("(no row)");
}

std::optional<int64_t> field(const database::RunRecord& r, const std::string& column) {
    if (column == "iter_limit") return r.iter_limit;
    if (column == "panel_count") return r.panel_count;
    if (column == "converged_count") return r.converged_count;
    return r.requested_count;
}

// What ScopedCatalogue::add_run stores for a run of two converged points.
const std::vector<std::pair<std::string, int64_t>> SOUND = {
    {"iter_limit", 200}, {"panel_count", 160}, {"converged_count", 2}, {"requested_count", 2}};

// A literal, the type SQLite keeps it as in an INTEGER column, and whether
// it reads as unknown (else as the default of NULL, 0).
struct Damage {
    const char* literal;
    const char* type;
    bool unknown;
};
const std::vector<Damage> DAMAGES = {
    {"'many'", "text", true}, {"''", "text", true}, {"x'3132'", "blob", true},
    {"2.5", "real", true},    {"9e999", "real", true}, {"NULL", "null", false},
};

// The other program's tables let these fields be NULL.
void allow_null(const std::filesystem::path& db, const std::string& table, const std::vector<std::string>& columns) {
    std::string sql = "sql";
    for (const std::string& c : columns) {
        sql = "replace(" + sql + ", '" + c + " INTEGER NOT NULL DEFAULT 0', '" + c + " INTEGER')";
        sql = "replace(" + sql + ", '" + c + " INTEGER NOT NULL', '" + c + " INTEGER')";
    }
    write_by_hand(db, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = " + sql + " WHERE name = '" + table +
                          "'; PRAGMA writable_schema = OFF;");
}

TEST(CatalogueDamagedCounts, ARunsWholeNumberFieldsHoldingNoWholeNumberReadAsUnknown) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    allow_null(cat.path, "analysis_runs", {"iter_limit", "panel_count", "converged_count", "requested_count"});
    struct Case {
        std::string column;
        Damage damage;
        int64_t run = 0;
    };
    std::vector<Case> cases;
    for (const auto& [column, value] : SOUND)
        for (const Damage& d : DAMAGES) cases.push_back({column, d});
    for (Case& c : cases) {
        c.run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}});
        write_by_hand(cat.path, "UPDATE analysis_runs SET " + c.column + " = " + c.damage.literal +
                                    " WHERE id = " + std::to_string(c.run));
        ASSERT_EQ(stored_type(cat.path, "SELECT typeof(" + c.column + ") FROM analysis_runs WHERE id = " +
                                            std::to_string(c.run)),
                  c.damage.type)
            << c.column << " = " << c.damage.literal;
    }
    const std::vector<database::RunRecord> listed = database::list_analysis_runs(cat.path, id);
    ASSERT_EQ(listed.size(), cases.size()) << "every run is listed";
    for (const Case& c : cases) {
        const std::string what = c.column + " = " + c.damage.literal;
        const auto [summary, summary_points] = database::get_analysis_run_summary(cat.path, c.run);
        const auto [full, full_points] = database::get_analysis_run(cat.path, c.run);
        ASSERT_TRUE(summary && full) << what;
        EXPECT_EQ(full_points.size(), 2u) << what;
        const auto in_list = std::find_if(listed.begin(), listed.end(), [&](const auto& r) { return r.id == c.run; });
        ASSERT_NE(in_list, listed.end()) << what;
        for (const database::RunRecord* r : {&*summary, &*full, &*in_list}) {
            for (const auto& [column, value] : SOUND) {
                const std::optional<int64_t> read = field(*r, column);
                if (column != c.column) {
                    EXPECT_EQ(read, std::optional<int64_t>(value)) << what << ": " << column;
                } else if (c.damage.unknown) {
                    EXPECT_FALSE(read.has_value()) << what << " read as " << *read;
                } else {
                    EXPECT_EQ(read, std::optional<int64_t>(0)) << what;  // the default of NULL, as it always read
                }
            }
        }
    }
}

// An airfoil's point count, in every record the catalogue reads of it.
TEST(CatalogueDamagedCounts, AnAirfoilsPointCountHoldingNoWholeNumberReadsAsUnknown) {
    for (const Damage& d : DAMAGES) {
        SCOPED_TRACE(d.literal);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
        const int64_t sound = cat.add_airfoil("NACA 0012", testing::naca4(0, 0, 12, 20));
        allow_null(cat.path, "airfoils", {"point_count"});
        write_by_hand(cat.path, std::string("UPDATE airfoils SET point_count = ") + d.literal +
                                    " WHERE id = " + std::to_string(id));
        ASSERT_EQ(stored_type(cat.path, "SELECT typeof(point_count) FROM airfoils WHERE id = " + std::to_string(id)),
                  d.type);
        const std::optional<int64_t> expected = d.unknown ? std::nullopt : std::optional<int64_t>(0);
        const std::optional<int64_t> stored_sound = database::find_airfoil(cat.path, sound)->point_count;
        ASSERT_TRUE(stored_sound.has_value());
        EXPECT_GT(*stored_sound, 0);

        const auto found = database::find_airfoil(cat.path, id);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->point_count, expected);
        const auto [record, points] = database::get_airfoil(cat.path, id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->point_count, expected);
        EXPECT_GT(points.rows(), 0) << "the airfoil's points are read all the same";
        const std::vector<database::SearchRecord> searched = database::search(cat.path);
        ASSERT_EQ(searched.size(), 2u) << "the airfoil is listed";
        for (const auto& r : searched) EXPECT_EQ(r.point_count, r.id == id ? expected : stored_sound) << r.name;
        const std::vector<database::AirfoilSummary> all = database::all_airfoils(cat.path);
        ASSERT_EQ(all.size(), 2u);
        for (const auto& r : all) EXPECT_EQ(r.point_count, r.id == id ? expected : stored_sound) << r.name;
    }
}

// The CSV heading of a run whose panel count is text leaves the panel row
// out, as for a run that stored none, where it read as the count 0 or 2.
TEST(CatalogueDamagedCounts, ARunsCsvHeadingLeavesAnUnknownPanelCountOut) {
    for (const char* literal : {"'many'", "2.5"}) {
        SCOPED_TRACE(literal);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
        const int64_t sound = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}});
        const int64_t run = cat.add_run(id, 3e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}});
        write_by_hand(cat.path, std::string("UPDATE analysis_runs SET panel_count = ") + literal +
                                    " WHERE id = " + std::to_string(run));
        auto heading_of = [&](int64_t which, const std::string& folder) {
            const auto written = analysis_csv::export_run(cat.path, which, cat.dir / folder, "NACA 2412");
            EXPECT_EQ(written.size(), 1u);
            std::ifstream in(written.at(0), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        EXPECT_NE(heading_of(sound, "sound").find("# パネル数,160"), std::string::npos);
        const std::string damaged = heading_of(run, "damaged");
        EXPECT_EQ(damaged.find("# パネル数"), std::string::npos) << damaged;
        EXPECT_NE(damaged.find("# 迎角 [deg]"), std::string::npos) << damaged;
    }
}

}  // namespace
}  // namespace halvane
