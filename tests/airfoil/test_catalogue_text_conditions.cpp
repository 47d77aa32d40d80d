// Run conditions that a catalogue written by another program holds as text or
// a blob in their REAL columns (SQLite keeps such a value as it was given):
// they read as no number, never as 0 nor as the number their text starts
// with. A NULL, which such a file may hold where its columns allow one, still
// reads as 0. The stores are damaged through SQLite's C API, as that program
// would write them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/airfoil_polar.h"
#include "airfoil/analysis_csv.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "support/floating_compare.h"
#include "support/sqlite_by_hand.h"

namespace halvane {
namespace {

using testing::ScopedCatalogue;

using halvane::testing::write_by_hand;

// The stored type of one run column, as SQLite reports it.
std::string stored_type(const std::filesystem::path& file, const std::string& column, int64_t run_id) {
    auto conn = database::connect(file);
    auto st = conn.prepare("SELECT typeof(" + column + ") FROM analysis_runs WHERE id = ?");
    st.bind(1, run_id);
    return st.step() ? st.get_text(0) : std::string();
}

double field(const database::RunRecord& r, const std::string& column) {
    if (column == "reynolds") return r.reynolds;
    if (column == "mach") return r.mach;
    if (column == "ncrit") return r.ncrit;
    if (column == "xtr_top") return r.xtr_top;
    if (column == "xtr_bot") return r.xtr_bot;
    if (column == "alpha_start") return r.alpha_start;
    if (column == "alpha_end") return r.alpha_end;
    return r.alpha_step;
}

// The figures ScopedCatalogue::add_run stores.
const std::vector<std::pair<std::string, double>> SOUND = {
    {"reynolds", 2e5},  {"mach", 0.0},        {"ncrit", 9.0},     {"xtr_top", 1.0},
    {"xtr_bot", 1.0},   {"alpha_start", -4.0}, {"alpha_end", 8.0}, {"alpha_step", 1.0},
};

TEST(CatalogueTextConditions, TextOrABlobReadsAsNoNumberAndNullStillAsZero) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    // The other program's table lets the conditions be NULL.
    write_by_hand(cat.path,
                  "PRAGMA writable_schema = ON;"
                  "UPDATE sqlite_master SET sql = replace(replace(sql, 'reynolds REAL NOT NULL', 'reynolds REAL'), "
                  "'mach REAL NOT NULL', 'mach REAL') WHERE name = 'analysis_runs';"
                  "PRAGMA writable_schema = OFF;");
    struct Case {
        std::string column;
        std::string stored;  // an SQL literal
        bool is_null = false;
    };
    std::vector<Case> cases;
    for (const auto& [column, value] : SOUND)
        for (const char* literal : {"'abc'", "''", "'2e5 Re'", "x'3132'"}) cases.push_back({column, literal});
    cases.push_back({"reynolds", "NULL", true});
    cases.push_back({"mach", "NULL", true});

    std::vector<int64_t> runs;
    for (const Case& c : cases) {
        const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}});
        write_by_hand(cat.path, "UPDATE analysis_runs SET " + c.column + " = " + c.stored +
                                    " WHERE id = " + std::to_string(run));
        // SQLite keeps the value as it was given: no number in a REAL column.
        const char* kept = c.is_null ? "null" : c.stored.starts_with("x'") ? "blob" : "text";
        ASSERT_EQ(stored_type(cat.path, c.column, run), kept) << c.column << " = " << c.stored;
        runs.push_back(run);
    }
    const std::vector<database::RunRecord> listed = database::list_analysis_runs(cat.path, id);
    ASSERT_EQ(listed.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string what = c.column + " = " + c.stored;
        const auto [summary, summary_points] = database::get_analysis_run_summary(cat.path, runs[i]);
        const auto [full, full_points] = database::get_analysis_run(cat.path, runs[i]);
        ASSERT_TRUE(summary && full) << what;
        const auto in_list =
            std::find_if(listed.begin(), listed.end(), [&](const auto& r) { return r.id == runs[i]; });
        ASSERT_NE(in_list, listed.end()) << what;
        EXPECT_EQ(full_points.size(), 2u) << what;
        for (const database::RunRecord* r : {&*summary, &*full, &*in_list}) {
            for (const auto& [column, value] : SOUND) {
                const double read = field(*r, column);
                if (column != c.column) {
                    EXPECT_NEAR(read, value, 1e-12) << what << ": " << column;
                } else if (c.is_null) {
                    EXPECT_EXACT(read, 0.0) << what;  // the default of NULL, as it always read
                } else {
                    EXPECT_TRUE(std::isnan(read)) << what << " read as " << read;
                }
            }
        }
    }
}

TEST(CatalogueTextConditions, APointsRequestedAngleStoredAsTextReadsAsNoNumber) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}});
    write_by_hand(cat.path, "UPDATE polar_points SET request_alpha = '2 deg' WHERE run_id = " + std::to_string(run) +
                                " AND sequence = 0");
    const auto [record, points] = database::get_analysis_run_summary(cat.path, run);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(std::isnan(points[0].request_alpha)) << points[0].request_alpha;
    EXPECT_NEAR(points[1].request_alpha, 2.0, 1e-12);
    ASSERT_TRUE(points[0].alpha);
    EXPECT_NEAR(*points[0].alpha, 0.0, 1e-12);
}

// A stored run is taken for a new request only where its conditions are the
// request's numbers: text, which SQL's arithmetic reads as 0, is none of them.
TEST(CatalogueTextConditions, ARunWhoseConditionIsTextIsNotTakenForARequestAtZero) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    const auto stored_at = [&](double start) {
        return database::analysis_exists(cat.path, id, 2e5, 0.0, 9.0, start, 8.0, 1.0, 1.0, 1.0, 160, 200, "XFOIL");
    };
    const std::vector<testing::PolarRow> rows{{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}};
    const int64_t mach_run = cat.add_run(id, 2e5, rows, "", "XFOIL", 0, false, 0.0, -4.0);
    const int64_t start_run = cat.add_run(id, 2e5, rows, "", "XFOIL", 0, false, 0.0, 0.0);
    ASSERT_TRUE(stored_at(-4.0));
    ASSERT_TRUE(stored_at(0.0));
    write_by_hand(cat.path, "UPDATE analysis_runs SET mach = 'abc' WHERE id = " + std::to_string(mach_run) + ";" +
                                "UPDATE analysis_runs SET alpha_start = '' WHERE id = " + std::to_string(start_run));
    EXPECT_FALSE(stored_at(-4.0)) << "a run of Mach 'abc' was taken for Mach 0";
    EXPECT_FALSE(stored_at(0.0)) << "a run starting at '' was taken for a start at 0";
    // A converged count stored as text sorts above every number in SQL.
    const int64_t count_run = cat.add_run(id, 2e5, rows, "", "XFOIL", 0, false, 0.0, 1.0);
    RunSettings settings{2e5, 0.0, 9.0, 1.0, 1.0, 200, 1.0, 8.0, 1.0, 160};
    ASSERT_TRUE(database::find_analysis_run(cat.path, id, settings, "XFOIL", 2));
    write_by_hand(cat.path, "UPDATE analysis_runs SET converged_count = 'many' WHERE id = " + std::to_string(count_run));
    EXPECT_FALSE(database::find_analysis_run(cat.path, id, settings, "XFOIL", 2));
}

// The polars of design work: a run whose Reynolds number is text that begins
// like a number ("2e5 Re") gives no curve, where SQLite's reading of it as
// 200000 made one.
TEST(CatalogueTextConditions, ARunWhoseReynoldsNumberIsTextGivesNoCurve) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 30));
    const int64_t damaged = cat.add_run(id, 2e5, testing::linear_polar(-4, 8));
    cat.add_run(id, 4e5, testing::linear_polar(-4, 8, 0.105));
    write_by_hand(cat.path, "UPDATE analysis_runs SET reynolds = '2e5 Re', mach = 'abc' WHERE id = " +
                                std::to_string(damaged));
    airfoil_polar::clear_cache();
    const auto rows = airfoil_polar::runs(id);
    ASSERT_EQ(rows->size(), 2u);
    for (const auto& row : *rows) {
        if (row.id != damaged) continue;
        EXPECT_FALSE(std::isfinite(row.reynolds)) << row.reynolds;
        EXPECT_FALSE(std::isfinite(row.mach)) << row.mach;
        EXPECT_NEAR(row.ncrit, 9.0, 1e-12);
    }
    const auto curves = airfoil_polar::curves(id);
    ASSERT_EQ(curves->re_list.size(), 1);
    EXPECT_NEAR(curves->re_list[0], 4e5, 1e-6);
    airfoil_polar::clear_cache();
}

// The CSV files of such a run: no Reynolds part in their name and an empty
// cell, as for a point's missing figure, where the heading gave "0.0" or the
// number the text begins with.
TEST(CatalogueTextConditions, ARunsCsvHeadingLeavesATextConditionEmpty) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}});
    write_by_hand(cat.path, "UPDATE analysis_runs SET reynolds = '2e5 Re', mach = 'abc', alpha_step = x'31' "
                            "WHERE id = " + std::to_string(run));
    const std::filesystem::path folder = cat.dir / "csv";
    const std::vector<std::filesystem::path> written = analysis_csv::export_run(cat.path, run, folder, "NACA 2412");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename().string(), "NACA_2412_XFOIL_polar.csv");
    std::ifstream in(written[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    for (std::istringstream all(text.str()); std::getline(all, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const auto row_of = [&](const std::string& heading) {
        for (const std::string& l : lines)
            if (l.starts_with(heading + ",")) return l;
        return std::string("(no row " + heading + ")");
    };
    EXPECT_EQ(row_of("# Reynolds数"), "# Reynolds数,");
    EXPECT_EQ(row_of("# Mach数"), "# Mach数,");
    EXPECT_EQ(row_of("# Ncrit"), "# Ncrit,9.0");
    EXPECT_EQ(row_of("# 迎角 [deg] 開始・終了・刻み"), "# 迎角 [deg] 開始・終了・刻み,-4.0,8.0,");
}

}  // namespace
}  // namespace halvane
