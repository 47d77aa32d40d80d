// A catalogue written by another program may hold text, a blob or an infinity
// in a run's number column, which the catalogue reads as no finite number. The all-data
// archive carries such a run with null there and names the column; an import
// takes the rest of the archive and leaves that run out with a note, since
// the catalogue holds a number in each condition and a default would stand
// for a condition the run was never computed at. Hand-made archives are read
// as before: a null or absent condition takes its default, text is refused.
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
using halvane::testing::error_message;

namespace {

const std::set<std::string> ANALYSES_ONLY = {SECTION_ANALYSES};

using halvane::testing::archive_members;
using halvane::testing::member_records;
using halvane::testing::row_count;
using halvane::testing::stored_type;
using halvane::testing::two_run_catalogue;
using halvane::testing::write_by_hand;
using halvane::testing::write_archive_members;

// A catalogue of one airfoil with two runs of one point each: run 1 at Mach
// 0.1 and run 2 at Mach 0.2, both at Re 200000.
void make_catalogue(const Path& db) {
    two_run_catalogue(db,
                      "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd) VALUES "
                      "(1, 0, 2.0, 1, 2.0, 0.5, 0.01), (2, 0, 2.0, 1, 2.0, 0.4, 0.012);");
}

// The stored runs as (created_at, mach, typeof(mach)) in id order.
std::vector<std::tuple<std::string, double, std::string>> runs_of(const Path& db) {
    std::vector<std::tuple<std::string, double, std::string>> out;
    sqlite::Connection conn = database::connect(db);
    for (const sqlite::Row& r :
         sqlite::all_rows(conn, "SELECT created_at, mach, typeof(mach) AS t FROM analysis_runs ORDER BY id"))
        out.emplace_back(r.text("created_at"), r.real("mach").value_or(-1.0), r.text("t"));
    return out;
}

}  // namespace

// Each damaged column of run 2 in turn: the archive carries null and names
// the column, a fresh catalogue takes run 1 with its point and leaves run 2
// out with a note naming the column, and the catalogue written from takes
// the archive back as already present.
TEST(ArchiveNoNumberConditions, ARunHoldingTextInANumberColumnLeavesTheRestOfTheArchiveImportable) {
    struct Case {
        const char* column;
        const char* stored;  // an SQL literal
        const char* type;    // what SQLite keeps it as
    };
    const std::vector<Case> cases = {
        {"mach", "'abc'", "text"},           {"reynolds", "''", "text"},
        {"alpha_step", "x'3132'", "blob"},   {"xtr_top", "'2e5 Re'", "text"},
        {"converged_count", "'many'", "text"}, {"reynolds", "9e999", "real"},
        {"alpha_end", "-9e999", "real"},
    };
    // A case that fails stops itself, not the cases after it.
    auto check = [](const Case& c) {
        halvane::testing::TempDir dir;
        const Path source = dir / "source.db";
        make_catalogue(source);
        write_by_hand(source, std::string("UPDATE analysis_runs SET ") + c.column + " = " + c.stored + " WHERE id = 2");
        {
            sqlite::Connection conn = database::connect(source);
            auto st = conn.prepare(std::string("SELECT typeof(") + c.column + ") FROM analysis_runs WHERE id = 2");
            ASSERT_TRUE(st.step());
            ASSERT_EQ(st.get_text(0), c.type);
        }
        const Path archive = dir / "all.b2c";
        export_archive(ExportRequest{source, archive, true, true, ANALYSES_ONLY}, OtherStores{});

        const std::vector<Json> records = member_records(archive_members(archive)[ANALYSES]);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_FALSE(records[0].contains(RUN_NO_NUMBER));
        const Json& damaged = records[1];
        EXPECT_TRUE(damaged["run"][c.column].is_null()) << dump_json(damaged, JsonStyle::compact());
        EXPECT_EQ(damaged.value(RUN_NO_NUMBER, Json::array()), Json::array({c.column}));

        const Path fresh = dir / "fresh.db";
        data_archive::ImportResult r;
        ASSERT_NO_THROW(r = import_archive(fresh, archive, OtherStores{}));
        EXPECT_EQ(r.counts.of("airfoils_added"), 1);
        EXPECT_EQ(r.counts.of("runs_added"), 1);
        EXPECT_EQ(r.counts.of("runs_skipped"), 0);
        EXPECT_EQ(row_count(fresh, "polar_points"), 1);
        const auto runs = runs_of(fresh);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(std::get<0>(runs[0]), "2024-05-01 10:00:00");
        EXPECT_NEAR(std::get<1>(runs[0]), 0.1, 1e-12);
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_THAT(r.notes[0], ::testing::HasSubstr("a.dat"));
        EXPECT_THAT(r.notes[0], ::testing::HasSubstr(std::string("条件 ") + c.column + " "));
        set_current_language(LANG_EN);
        const std::string english = tr(r.notes[0]);
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;

        // The catalogue the archive came from holds both runs already.
        data_archive::ImportResult again;
        ASSERT_NO_THROW(again = import_archive(source, archive, OtherStores{}));
        EXPECT_EQ(again.counts.of("runs_added"), 0);
        EXPECT_EQ(again.counts.of("runs_skipped"), 2);
        EXPECT_TRUE(again.notes.empty());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
        check(c);
    }
}

// Archives not written by an export of such a store: a null or absent
// condition takes its default as before, text and NaN are still refused, and
// the list is held to its shape; it leaves a run out only where the named
// condition comes without a number.
TEST(ArchiveNoNumberConditions, HandMadeRecordsAreReadAsBefore) {
    halvane::testing::TempDir dir;
    const Path source = dir / "source.db";
    make_catalogue(source);
    const Path good = dir / "good.b2c";
    export_archive(ExportRequest{source, good, true, true, ANALYSES_ONLY}, OtherStores{});
    const auto m = archive_members(good);
    // Run 2's line with its run map and the record's list edited.
    auto run2 = [&](const std::function<void(Json&)>& edit) {
        Json record = member_records(m.at(ANALYSES))[1];
        record.erase("key");
        edit(record);
        auto changed = m;
        changed[ANALYSES] = m.at(ANALYSES).substr(0, m.at(ANALYSES).find('\n') + 1) +
                            dump_json(record, JsonStyle::compact()) + "\n";
        const Path path = dir / "edited.b2c";
        write_archive_members(path, changed);
        return path;
    };
    struct Taken {
        const char* what;
        std::function<void(Json&)> edit;
        double mach;  // as stored
    };
    const std::vector<Taken> taken = {
        {"mach null", [](Json& r) { r["run"]["mach"] = nullptr; }, 0.0},
        {"mach absent", [](Json& r) { r["run"].erase("mach"); }, 0.0},
        {"a list naming a condition that holds a number", [](Json& r) { r[RUN_NO_NUMBER] = Json::array({"mach"}); }, 0.2},
        {"a list naming no number column",
         [](Json& r) {
             r["run"]["mach"] = nullptr;
             r[RUN_NO_NUMBER] = Json::array({"status", "no such column"});
         },
         0.0},
    };
    for (const Taken& t : taken) {
        SCOPED_TRACE(t.what);
        const Path in = run2(t.edit);
        const Path fresh = dir / (std::string("fresh ") + t.what + ".db");
        data_archive::ImportResult r;
        ASSERT_NO_THROW(r = import_archive(fresh, in, OtherStores{}));
        EXPECT_EQ(r.counts.of("runs_added"), 2);
        EXPECT_TRUE(r.notes.empty());
        const auto runs = runs_of(fresh);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(std::get<2>(runs[1]), "real");
        EXPECT_NEAR(std::get<1>(runs[1]), t.mach, 1e-12);
    }
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> refused = {
        {"の値 \"abc\" は数値ではありません", [](Json& r) { r["run"]["mach"] = "abc"; }},
        {"有限の数値ではありません", [](Json& r) { r["run"]["mach"] = std::numeric_limits<double>::quiet_NaN(); }},
        {"no_number が一覧ではありません", [](Json& r) { r[RUN_NO_NUMBER] = "mach"; }},
        {"no_number に欄の名前でないものがあります", [](Json& r) { r[RUN_NO_NUMBER] = Json::array({1}); }},
    };
    for (const auto& [message, edit] : refused) {
        SCOPED_TRACE(message);
        const Path in = run2(edit);
        const Path fresh = dir / "refused.db";
        EXPECT_THAT(error_message<data_archive::ArchiveError>([&] { import_archive(fresh, in, OtherStores{}); }),
                    ::testing::HasSubstr(message));
        EXPECT_TRUE(runs_of(fresh).empty());
    }
}
