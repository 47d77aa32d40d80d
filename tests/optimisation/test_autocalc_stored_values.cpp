// autocalc.db holding values that no writer of this program stores (text or
// a blob for a number, an infinity, NaN as text, a negative span, a value
// out of range, a missing column, rows of a run that is gone, a very long
// text), read through the store's interface: every run is still read, the
// damaged value is named, a run of unknown distance ranks after the sound
// ones, a table short of a column is refused, and reading leaves the file's
// bytes as they were.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "optimisation/autocalc_stored_rows.h"
#include "common/sqlite_db.h"
#include "optimisation/autocalc_db.h"
#include "support/test_support.h"

namespace halvane::autocalc_db {
namespace {

using halvane::testing::DamagedValue;
using halvane::testing::HandWritten;
using halvane::testing::TempDir;

std::vector<double> distances(const std::vector<sqlite::Row>& runs) {
    std::vector<double> out;
    for (const auto& run : runs) out.push_back(run.real("distance_m").value_or(-1.0));
    return out;
}

TEST(AutocalcStoredValues, ADamagedValueIsNamedAndEveryRunStillReads) {
    for (const DamagedValue& damage : halvane::testing::damaged_values()) {
        SCOPED_TRACE(damage.what);
        TempDir dir;
        const auto file = dir / "autocalc.db";
        initialize(file);
        int64_t damaged = 0;
        {
            HandWritten store(file);
            store.sound_run(40.0, "first");
            damaged = store.sound_run(35.0, "damaged");
            store.sound_run(30.0, "third");
            // In a run's panels or samples, the last one takes the damage.
            const std::string table = damage.table;
            const std::string row =
                table == "autocalc_runs" ? "?" : "(SELECT MAX(id) FROM " + table + " WHERE run_id = ?)";
            store.run("UPDATE " + table + " SET " + damage.column + " = ? WHERE id = " + row, {damage.value, damaged});
        }
        const std::string bytes = halvane::testing::read_file(file);

        std::vector<sqlite::Row> runs;
        ASSERT_NO_THROW(runs = ranking_with_airfoils(200, file));
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(run_count(file), 3);
        const bool of_distance = std::string(damage.column) == "distance_m";
        // A run whose distance is not known ranks after every sound one.
        EXPECT_EQ(runs.back().integer("id") == damaged, of_distance);
        for (const sqlite::Row& run : runs) {
            const int64_t id = *run.integer("id");
            const bool is_damaged = id == damaged;
            std::vector<std::string> found = damaged_columns(run, Table::Runs);
            std::vector<sqlite::Row> sections, track;
            ASSERT_NO_THROW(sections = sections_of(id, file));
            ASSERT_NO_THROW(track = track_of(id, file));
            ASSERT_EQ(sections.size(), 2u);
            ASSERT_EQ(track.size(), 3u);
            for (const auto& row : sections) {
                for (auto& c : damaged_columns(row, Table::Sections)) found.push_back(c);
            }
            for (const auto& row : track) {
                for (auto& c : damaged_columns(row, Table::Track)) found.push_back(c);
            }
            EXPECT_EQ(found, is_damaged ? std::vector<std::string>{damage.column} : std::vector<std::string>{})
                << "run " << id;
            if (!is_damaged) {
                EXPECT_EQ(run.text("airfoils"), "翼型A / 翼型B");
            }
        }
        if (!of_distance) {
            const std::vector<double> expected{40.0, 35.0, 30.0};
            EXPECT_EXACT(distances(runs), expected);
        }
        EXPECT_TRUE(halvane::testing::read_file(file) == bytes) << "reading leaves the file as it was";
    }
}

// A table laid down by another program without some of the columns is
// refused as a whole, naming the column, the file left as it was; one with a
// column of its own reads, and the extra column is no damage.
TEST(AutocalcStoredValues, AMissingColumnIsRefusedAndAnExtraOneIsNot) {
    struct Case {
        const char* what;
        std::pair<std::string, std::string> edit;  // text of the schema, and what it becomes
        bool refused;
    };
    const std::vector<Case> cases{
        {"no span", {"span_m REAL, ", ""}, true},
        {"no label", {"label TEXT NOT NULL DEFAULT '', ", ""}, true},
        {"an extra column", {"notes TEXT NOT NULL DEFAULT ''", "notes TEXT NOT NULL DEFAULT '', pilot TEXT"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir / "autocalc.db";
        std::string schema = SCHEMA;
        schema.replace(schema.find(c.edit.first), c.edit.first.size(), c.edit.second);
        {
            sqlite::Connection conn(file);
            conn.exec(schema);
        }
        {
            HandWritten store(file);
            store.run("INSERT INTO autocalc_runs (created_at, distance_m, duration_s) VALUES (?, 12.5, 3.0)",
                      {std::string("2026-12-18T10:42:07")});
        }
        const std::string bytes = halvane::testing::read_file(file);
        if (c.refused) {
            EXPECT_THROW(ranking_with_airfoils(200, file), sqlite::StoreDamaged);
            EXPECT_THROW(run_count(file), sqlite::StoreDamaged);
        } else {
            std::vector<sqlite::Row> runs;
            ASSERT_NO_THROW(runs = ranking_with_airfoils(200, file));
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_TRUE(damaged_columns(runs[0], Table::Runs).empty());
            EXPECT_EXACT(runs[0].real("distance_m"), 12.5);
        }
        if (c.refused) {
            EXPECT_TRUE(halvane::testing::read_file(file) == bytes) << "a refused file is left as it was";
        }
    }
    // A row of another statement's making that lacks columns names them.
    sqlite::Row row;
    row.set("id", int64_t{1});
    row.set("run_id", int64_t{1});
    row.set("sequence", int64_t{0});
    row.set("time_s", 0.5);
    EXPECT_EQ(damaged_columns(row, Table::Track), (std::vector<std::string>{"x_m", "z_m", "pitch_deg", "speed_mps"}));
}

// Panels and samples left by a run that is gone (written with foreign keys
// off), and a label and airfoil name of a megabyte: the sound runs read with
// their own panels only, and the long texts come back whole.
TEST(AutocalcStoredValues, RowsOfAGoneRunAndVeryLongTextsLeaveTheSoundRunsAsStored) {
    TempDir dir;
    const auto file = dir / "autocalc.db";
    initialize(file);
    const std::string long_text(1 << 20, 'x');
    int64_t kept = 0;
    {
        HandWritten store(file);
        const int64_t gone = store.sound_run(50.0, "gone");
        kept = store.sound_run(40.0, long_text);
        store.run("DELETE FROM autocalc_runs WHERE id = ?", {gone});
        store.run("INSERT INTO autocalc_sections (run_id, panel, airfoil_name) VALUES (?, 2, ?)",
                  {gone + 100, long_text});
        store.run("UPDATE autocalc_sections SET airfoil_name = ? WHERE run_id = ? AND panel = 1", {long_text, kept});
    }
    const auto runs = ranking_with_airfoils(200, file);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].integer("id"), kept);
    EXPECT_EQ(runs[0].text("label"), long_text);
    EXPECT_EQ(runs[0].text("airfoils"), "翼型A / " + long_text);
    EXPECT_TRUE(damaged_columns(runs[0], Table::Runs).empty());
    EXPECT_EQ(sections_of(kept, file).size(), 2u);
    EXPECT_EQ(run_count(file), 1);
}

}  // namespace
}  // namespace halvane::autocalc_db
