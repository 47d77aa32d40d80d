// A stored point's sequence and converged flag, and a run's converged count
// as the design polars read it, that a catalogue written by another program
// holds as text, a blob, a fraction or an infinity: they read as unknown,
// never as the 0 (not converged), the 2 of 2.5 (converged) or the largest
// integer of an infinity SQLite makes of them. A point of unknown flag is no
// converged point, and its CSV row leaves the flag empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/airfoil_polar.h"
#include "airfoil/analysis_csv.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "support/sqlite_by_hand.h"

namespace halvane {
namespace {

using testing::ScopedCatalogue;
using testing::write_by_hand;

// A literal that holds no whole number in an INTEGER column.
const std::vector<const char*> DAMAGES = {"'yes'", "''", "x'3132'", "2.5", "9e999"};

int64_t point_id(const std::filesystem::path& db, int64_t run, int sequence) {
    auto conn = database::connect(db);
    auto st = conn.prepare("SELECT id FROM polar_points WHERE run_id = ? AND sequence = ?");
    st.bind_all(run, static_cast<int64_t>(sequence));
    return st.step() ? st.get_int(0) : -1;
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(CatalogueDamagedPoints, ASequenceOrFlagHoldingNoWholeNumberReadsAsUnknown) {
    for (const char* column : {"sequence", "converged"}) {
        for (const char* literal : DAMAGES) {
            SCOPED_TRACE(std::string(column) + " = " + literal);
            ScopedCatalogue cat;
            const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
            const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}, {4.0, 0.65, 0.011}});
            const int64_t damaged = point_id(cat.path, run, 1);
            write_by_hand(cat.path, std::string("UPDATE polar_points SET ") + column + " = " + literal +
                                        " WHERE id = " + std::to_string(damaged));
            const auto [record, full] = database::get_analysis_run(cat.path, run);
            const auto [summary_record, summary] = database::get_analysis_run_summary(cat.path, run);
            ASSERT_EQ(full.size(), 3u) << "every point is read";
            ASSERT_EQ(summary.size(), 3u);
            auto check = [&](const database::PointRecordBase& p) {
                const bool is_damaged = p.id == damaged;
                if (std::string(column) == "sequence") {
                    EXPECT_EQ(p.sequence.has_value(), !is_damaged) << "point " << p.id << " read as " << *p.sequence;
                    EXPECT_EQ(p.converged, std::optional<bool>(true));
                } else {
                    EXPECT_EQ(p.converged.has_value(), !is_damaged) << "point " << p.id << " read as " << *p.converged;
                    EXPECT_EQ(p.is_converged(), !is_damaged);
                    ASSERT_TRUE(p.sequence.has_value());
                }
                ASSERT_TRUE(p.alpha.has_value()) << "the point's figures are read all the same";
            };
            for (const auto& p : full) check(p);
            for (const auto& p : summary) check(p);
        }
    }
}

// The polar CSV leaves the flag it does not know empty, where it wrote the
// "0" of a point that did not converge; the sound points keep their "1".
TEST(CatalogueDamagedPoints, ThePolarCsvLeavesAnUnknownFlagEmpty) {
    for (const char* literal : {"'yes'", "2.5"}) {
        SCOPED_TRACE(literal);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
        const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}, {4.0, 0.65, 0.011}});
        write_by_hand(cat.path, std::string("UPDATE polar_points SET converged = ") + literal +
                                    " WHERE id = " + std::to_string(point_id(cat.path, run, 1)));
        const auto written = analysis_csv::export_run(cat.path, run, cat.dir / "csv", "NACA 2412");
        ASSERT_EQ(written.size(), 1u);
        const std::vector<std::string> lines = lines_of(written[0]);
        const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("alpha_deg,"); });
        ASSERT_NE(header, lines.end());
        const std::vector<std::string> rows(header + 1, lines.end());
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_TRUE(rows[0].ends_with(",1")) << rows[0];
        EXPECT_TRUE(rows[1].starts_with("2.0,") && rows[1].ends_with(",")) << rows[1];
        EXPECT_TRUE(rows[2].ends_with(",1")) << rows[2];
    }
}

// Three converged points at one angle with pressure rows and sequences that
// are text each get a pressure file of their own, where all of them read as
// sequence 0 and two shared a file name.
TEST(CatalogueDamagedPoints, PointsOfUnknownSequenceAtOneAngleKeepAPressureFileEach) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    const int64_t run = cat.add_run(id, 2e5, {{2.0, 0.45, 0.009}, {2.0, 0.45, 0.009}, {2.0, 0.45, 0.009}});
    write_by_hand(cat.path, "UPDATE polar_points SET cp_json = '[[1.0,0.0,0.2],[0.0,0.0,1.0]]', "
                            "sequence = 'n' || sequence WHERE run_id = " + std::to_string(run));
    for (const auto& p : database::get_analysis_run_summary(cat.path, run).second)
        ASSERT_FALSE(p.sequence.has_value()) << *p.sequence;
    const auto written = analysis_csv::export_run(cat.path, run, cat.dir / "csv", "NACA 2412");
    std::vector<std::string> pressure;
    for (const auto& file : written)
        if (file.filename().string().find("_cp_") != std::string::npos) pressure.push_back(file.filename().string());
    std::sort(pressure.begin(), pressure.end());
    EXPECT_EQ(std::unique(pressure.begin(), pressure.end()), pressure.end()) << ::testing::PrintToString(pressure);
    EXPECT_EQ(pressure.size(), 3u) << ::testing::PrintToString(pressure);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(cat.dir / "csv")) files += entry.is_regular_file();
    EXPECT_EQ(files, 4u) << "the polar and three pressure files";
}

// Of two runs at one Reynolds number the one with the most converged points
// gives the design curve: a run whose count is an infinity or a fraction
// holds no count and loses to a sound one (an infinity read as the largest
// integer won), yet still gives the curve when it is the only run there.
TEST(CatalogueDamagedPoints, ARunOfUnknownConvergedCountLosesToOneWithACount) {
    for (const char* literal : {"9e999", "'many'", "12.5"}) {
        SCOPED_TRACE(literal);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 30));
        // The sound run's lift slope is 0.1 per degree, the damaged one's 0.05.
        cat.add_run(id, 2e5, testing::linear_polar(-4, 8, 0.1));
        const int64_t damaged = cat.add_run(id, 2e5, testing::linear_polar(-4, 8, 0.05));
        const int64_t alone = cat.add_run(id, 4e5, testing::linear_polar(-4, 8, 0.05));
        write_by_hand(cat.path, std::string("UPDATE analysis_runs SET converged_count = ") + literal +
                                    " WHERE id IN (" + std::to_string(damaged) + ", " + std::to_string(alone) + ")");
        airfoil_polar::clear_cache();
        const auto rows = airfoil_polar::runs(id);
        ASSERT_EQ(rows->size(), 3u);
        for (const auto& row : *rows)
            EXPECT_EQ(row.converged_count.has_value(), row.id != damaged && row.id != alone) << row.id;
        const auto curves = airfoil_polar::curves(id);
        ASSERT_EQ(curves->re_list.size(), 2);
        EXPECT_NEAR(curves->re_list[0], 2e5, 1e-6);
        EXPECT_NEAR(curves->re_list[1], 4e5, 1e-6);
        for (const auto& [k, slope] : {std::pair{0, 0.1}, std::pair{1, 0.05}}) {
            const airfoil_polar::PolarCurve& c = curves->polars[static_cast<size_t>(k)];
            ASSERT_GE(c.cl.size(), 2);
            EXPECT_NEAR((c.cl[1] - c.cl[0]) / (c.alpha_deg[1] - c.alpha_deg[0]), slope, 1e-9) << "curve " << k;
        }
        airfoil_polar::clear_cache();
    }
}

}  // namespace
}  // namespace halvane
