// Storing, matching, reading and deleting analysis runs of XFOIL and of the
// built-in theories through the one save_analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "airfoil/analysis_archive.h"
#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_interface.h"
#include "common/number_text.h"
#include "naca_coordinates.h"
#include "airfoil_test_support.h"
#include "support/damaged_copies.h"
#include "support/file_size_limit.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::database;
using halvane::testing::TempDir;

namespace {

Table table(std::initializer_list<std::initializer_list<double>> rows) {
    Table t(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(rows.begin()->size()));
    Eigen::Index r = 0;
    for (const auto& row : rows) {
        Eigen::Index c = 0;
        for (double v : row) t(r, c++) = v;
        ++r;
    }
    return t;
}

xfoil::RunConfig xfoil_config() {
    xfoil::RunConfig cfg;
    cfg.reynolds = 2e5;
    cfg.ncrit = 7;
    cfg.xtr_top = 0.9;
    cfg.iter_limit = 150;
    cfg.start = -2;
    cfg.end = 2;
    cfg.step = 2;
    cfg.n_panel = 160;
    return cfg;
}

// Three points: converged with all values and arrays, not converged, and
// converged without transition columns.
xfoil::RunResult xfoil_result() {
    xfoil::RunResult r("label", xfoil_config());
    r.log = "XFOIL log";
    xfoil::OperPoint a(-2.0);
    a.converged = true;
    for (const auto& [k, v] : std::vector<std::pair<std::string, double>>{
             {"alpha", -2.0}, {"CL", -0.22}, {"CD", 0.0061}, {"CDp", 0.001}, {"CM", 0.002}, {"Top_Xtr", 0.9},
             {"Bot_Xtr", 0.4}, {"Top_Itr", 5.0}}) {
        a.values[k] = v;
    }
    a.cp = table({{1.0, 0.001, 0.2}, {0.5, 0.06, -0.3}});
    a.bl = table({{0, 1, 0, 0.9, 0.003, 0.002, 0.002, 1.6}, {0.1, 1.1, 0, 0.95, 0.002, 0.002, 0, 1.1}});
    xfoil::OperPoint b(0.0);
    xfoil::OperPoint c(2.0);
    c.converged = true;
    c.values["alpha"] = 2.0;
    c.values["CL"] = 0.22;
    r.points = {a, b, c};
    return r;
}

class CatalogueRuns : public ::testing::Test {
protected:
    void SetUp() override {
        Eigen::MatrixX2d foil = halvane::testing::naca4(0, 0, 12, 6);
        airfoil = save_airfoil(db, "foil", "foil.dat", foil, "t");
        other = save_airfoil(db, "other", "other.dat", foil, "t");
    }
    TempDir dir;
    Path db = dir / "airfoils.sqlite3";
    int64_t airfoil = 0;
    int64_t other = 0;
};

}  // namespace

TEST_F(CatalogueRuns, XfoilRunIsStoredAndReadBack) {
    const auto cfg = xfoil_config();
    const auto result = xfoil_result();
    const int64_t run = save_analysis(db, airfoil, cfg, &result, "/usr/bin/xfoil");
    const auto [record, points] = get_analysis_run(db, run);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, STATUS_COMPLETED);
    EXPECT_EQ(record->solver_name, "XFOIL");
    EXPECT_EQ(record->solver_version, "6.99");
    EXPECT_EXACT(record->reynolds, 2e5);
    EXPECT_EXACT(record->ncrit, 7);
    EXPECT_EXACT(record->xtr_top, 0.9);
    EXPECT_EQ(record->iter_limit, 150);
    EXPECT_EXACT(record->alpha_start, -2);
    EXPECT_EXACT(record->alpha_end, 2);
    EXPECT_EXACT(record->alpha_step, 2);
    EXPECT_EQ(record->panel_count, 160);
    EXPECT_EQ(record->converged_count, 2);
    EXPECT_EQ(record->requested_count, 3);
    EXPECT_EQ(record->log, "XFOIL log");
    EXPECT_EQ(record->error_message, "");
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(points[i].sequence, static_cast<int64_t>(i));
    EXPECT_EXACT(points[0].cl, -0.22);
    EXPECT_EXACT(points[0].bot_xtr, 0.4);
    EXPECT_EQ(*points[0].cp_json, "[[1.0,0.001,0.2],[0.5,0.06,-0.3]]");
    EXPECT_FALSE(points[0].solver_data_json);  // XFOIL points carry none
    EXPECT_EQ(points[1].converged, std::optional<bool>(false));
    EXPECT_FALSE(points[1].alpha || points[1].cl || points[1].cd || points[1].cdp || points[1].cm ||
                 points[1].top_xtr || points[1].bot_xtr);
    EXPECT_FALSE(points[1].cp_json || points[1].bl_json);
    EXPECT_TRUE(points[2].cl && !points[2].top_xtr && !points[2].bot_xtr);

    const auto [summary_run, summary] = get_analysis_run_summary(db, run);
    EXPECT_TRUE(summary[0].has_cp && summary[0].has_bl);
    EXPECT_FALSE(summary[1].has_cp || summary[1].has_bl);
    const auto cp = get_point_cp(db, summary[0].id);
    ASSERT_TRUE(cp);
    EXPECT_EXACT(*cp, *result.points[0].cp);
    const auto bl = get_point_bl(db, summary[0].id);
    ASSERT_TRUE(bl);
    EXPECT_EXACT(*bl, *result.points[0].bl);
    EXPECT_FALSE(get_point_cp(db, summary[1].id));
    EXPECT_FALSE(get_point_cp(db, 987654));
}

TEST_F(CatalogueRuns, AValueThatIsNotFiniteIsStoredAsNoValue) {
    // A solver that reports an infinite drag on a converged point: the point
    // keeps its place with no drag (as a NaN already comes back), since an
    // infinity would reach the polars and make the catalogue's archive one
    // that no import accepts.
    auto result = xfoil_result();
    result.points[0].values["CD"] = std::numeric_limits<double>::infinity();
    result.points[0].values["CM"] = -std::numeric_limits<double>::infinity();
    result.points[2].values["CL"] = std::numeric_limits<double>::quiet_NaN();
    const int64_t run = save_analysis(db, airfoil, xfoil_config(), &result, "x");
    const auto [record, points] = get_analysis_run(db, run);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].converged, std::optional<bool>(true));
    EXPECT_EXACT(points[0].cl, -0.22);
    EXPECT_FALSE(points[0].cd) << *points[0].cd;
    EXPECT_FALSE(points[0].cm) << *points[0].cm;
    EXPECT_FALSE(points[2].cl);

    const Path archive = dir / "all.b2c";
    analysis_archive::export_archive(data_archive::ExportRequest{db, archive, true, false, {"analyses"}}, {});
    const Path copy = dir / "copy.sqlite3";
    const auto imported = analysis_archive::import_archive(copy, archive, {});
    EXPECT_EQ(imported.counts.of("runs_added"), 1);
}

TEST_F(CatalogueRuns, TheoryRunIsStoredByTheSameOperation) {
    TheoryRun run;
    run.settings = RunSettings{0, 0, 0, 1, 1, 60, -4, 4, 4, 512};
    TheoryPoint p(-4.0);
    p.values["alpha"] = -4.0;
    p.values["CL"] = -0.48;
    p.values["CD"] = std::nullopt;
    run.result.points.push_back(p);
    run.result.points.emplace_back(0.0);
    run.result.points.back().extra = Json{{"循環", 1.5}, {"a0", -0.0}};
    run.result.points.back().cp = Table(0, 3);
    run.result.points.emplace_back(4.0);
    run.result.points.back().extra = Json::object();
    run.result.points.back().cp = table({{std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY}});
    const int64_t id =
        save_analysis(db, airfoil, run.settings, &run.result, "theodorsen", "", "Theodorsen-Garrick", "NACA TR-452");
    const auto [record, points] = get_analysis_run(db, id);
    EXPECT_EQ(record->solver_name, "Theodorsen-Garrick");
    EXPECT_EQ(record->converged_count, 3);
    EXPECT_TRUE(points[0].cl && !points[0].cd);
    EXPECT_EQ(*points[1].solver_data_json, "{\"循環\":1.5,\"a0\":-0.0}");
    EXPECT_EQ(*points[1].cp_json, "[]");
    EXPECT_EQ(*points[2].solver_data_json, "{}");
    EXPECT_EQ(*points[2].cp_json, "[[NaN,Infinity,-Infinity]]");
    const auto empty = get_point_cp(db, points[1].id);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rows(), 0);
    const auto nonfinite = get_point_cp(db, points[2].id);
    ASSERT_TRUE(nonfinite);
    EXPECT_TRUE(std::isnan((*nonfinite)(0, 0)));
    EXPECT_EXACT((*nonfinite)(0, 2), -INFINITY);
}

TEST_F(CatalogueRuns, StatusRules) {
    const auto cfg = xfoil_config();
    auto result = xfoil_result();
    auto status = [&](int64_t run) { return get_analysis_run(db, run).first->status; };
    EXPECT_EQ(status(save_analysis(db, airfoil, cfg, &result, "x", "boom")), STATUS_FAILED);
    result.aborted = true;
    EXPECT_EQ(status(save_analysis(db, airfoil, cfg, &result, "x")), STATUS_ABORTED);
    EXPECT_EQ(status(save_analysis(db, airfoil, cfg, &result, "x", "boom")), STATUS_FAILED);

    const int64_t null_run = save_analysis(db, airfoil, run_settings_of(cfg), nullptr, "x");
    EXPECT_EQ(status(null_run), STATUS_COMPLETED);
    EXPECT_EQ(get_analysis_run(db, null_run).first->requested_count, 0);
    EXPECT_EQ(get_analysis_run(db, null_run).first->log, "");

    // A sweep that converged nowhere is a failure, so that a batch runs it again.
    xfoil::RunResult nothing("l", cfg);
    nothing.points = {xfoil::OperPoint(-2.0), xfoil::OperPoint(0.0)};
    const int64_t failed = save_analysis(db, airfoil, cfg, &nothing, "x");
    EXPECT_EQ(status(failed), STATUS_FAILED);
    EXPECT_EQ(get_analysis_run(db, failed).first->error_message, "収束した点がありません");
    xfoil::RunResult empty("l", cfg);
    EXPECT_EQ(status(save_analysis(db, airfoil, cfg, &empty, "x")), STATUS_FAILED);
    empty.aborted = true;
    EXPECT_EQ(status(save_analysis(db, airfoil, cfg, &empty, "x")), STATUS_ABORTED);
}

TEST_F(CatalogueRuns, SolverRowIsSharedAndKeepsItsFirstExecutable) {
    const auto cfg = xfoil_config();
    const auto result = xfoil_result();
    save_analysis(db, airfoil, cfg, &result, "/first/xfoil");
    save_analysis(db, airfoil, cfg, &result, "/second/xfoil");
    save_analysis(db, airfoil, cfg, &result, "/third/xfoil", "", "XFOIL", "7.0");
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM solvers"), 2);
    Connection conn = connect(db);
    auto stmt = conn.prepare("SELECT executable FROM solvers WHERE version='6.99'");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.get_text(0), "/first/xfoil");
}

TEST_F(CatalogueRuns, AnalysisExistsMatchesOnlyEqualCompletedRuns) {
    const auto cfg = xfoil_config();
    auto result = xfoil_result();
    save_analysis(db, airfoil, cfg, &result, "x", "", "XFOIL", "6.98");
    auto exists = [&](double re, int panels, int iters, const std::string& solver = "XFOIL", int64_t id = -1) {
        return analysis_exists(db, id < 0 ? airfoil : id, re, 0.0, 7, -2, 2, 2, 0.9, 1.0, panels, iters, solver);
    };
    EXPECT_TRUE(exists(2e5, 160, 150));          // another version of the same solver
    EXPECT_TRUE(exists(2e5 + 0.4, 160, 150));
    EXPECT_FALSE(exists(2e5 + 0.5, 160, 150));
    EXPECT_FALSE(exists(2e5, 200, 150));
    EXPECT_FALSE(exists(2e5, 160, 100));
    EXPECT_FALSE(exists(2e5, 160, 150, "Theory"));
    EXPECT_FALSE(exists(2e5, 160, 150, "XFOIL", other));
    EXPECT_FALSE(exists(std::numeric_limits<double>::quiet_NaN(), 160, 150));
    EXPECT_FALSE(analysis_exists(db, airfoil, 2e5, 0.0, 7, -2, 2, 2.0 + 1e-7, 0.9, 1.0, 160, 150));

    delete_analysis_runs_for_airfoil(db, airfoil);
    result.aborted = true;
    save_analysis(db, airfoil, cfg, &result, "x");
    save_analysis(db, airfoil, cfg, &result, "x", "failed");
    EXPECT_FALSE(exists(2e5, 160, 150));
}

TEST_F(CatalogueRuns, ListingReadingAndDeleting) {
    EXPECT_TRUE(list_analysis_runs(db, airfoil).empty());
    const auto cfg = xfoil_config();
    const auto result = xfoil_result();
    const int64_t first = save_analysis(db, airfoil, cfg, &result, "x");
    const int64_t second = save_analysis(db, airfoil, cfg, &result, "x");
    save_analysis(db, other, cfg, &result, "x");
    const auto runs = list_analysis_runs(db, airfoil);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, second);
    EXPECT_EQ(runs[1].id, first);

    // Points stored out of order read in sequence order; broken payloads read
    // as nothing, even though the summary still flags them.
    {
        Connection conn = connect(db);
        conn.exec("DELETE FROM polar_points WHERE run_id = " + std::to_string(first));
        conn.prepare("INSERT INTO polar_points(run_id, sequence, request_alpha, converged, cp_json, bl_json) "
                     "VALUES (?, 2, 2.0, 1, '[[1,2', 12)")
            .bind(1, first)
            .run();
        conn.prepare("INSERT INTO polar_points(run_id, sequence, request_alpha, converged, cp_json) VALUES (?, 0, -2.0, 1, '')")
            .bind(1, first)
            .run();
    }
    const auto [run, points] = get_analysis_run_summary(db, first);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].sequence, 0);
    EXPECT_EQ(points[1].sequence, 2);
    EXPECT_TRUE(points[1].has_cp);
    EXPECT_FALSE(get_point_cp(db, points[1].id));
    EXPECT_FALSE(get_point_bl(db, points[1].id));
    EXPECT_FALSE(get_point_cp(db, points[0].id));

    delete_analysis_run(db, first);
    EXPECT_FALSE(get_analysis_run(db, first).first);
    EXPECT_TRUE(get_analysis_run(db, first).second.empty());
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM polar_points WHERE run_id=" + std::to_string(first)), 0);
    delete_analysis_run(db, first);
    delete_analysis_run(db, 99999);
    EXPECT_EQ(list_analysis_runs(db, airfoil).size(), 1u);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM solvers"), 1);
}

// Another program deleted the newest run without the cascade (SQLite's
// foreign keys off): its points stay under its id, which the table gives out
// again. The next run stored takes an id past them and reads only its own
// points; they are kept.
TEST_F(CatalogueRuns, ANewRunNeverTakesUpThePointsOfADeletedOne) {
    const auto cfg = xfoil_config();
    const auto result = xfoil_result();
    save_analysis(db, airfoil, cfg, &result, "x");
    const int64_t deleted = save_analysis(db, other, cfg, &result, "x");
    halvane::testing::write_by_hand(db, "DELETE FROM analysis_runs WHERE id = " + std::to_string(deleted));

    const int64_t next = save_analysis(db, airfoil, cfg, &result, "x");
    EXPECT_GT(next, deleted);
    EXPECT_EQ(get_analysis_run(db, next).second.size(), result.points.size());
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM polar_points WHERE run_id=" + std::to_string(deleted)),
              static_cast<int64_t>(result.points.size()));
}

// Another copy of the program deletes the newest run a list shows and stores
// a run, which takes the deleted run's id again: deleting the listed run then
// deletes nothing, and the other copy's run, of either airfoil, stays.
TEST_F(CatalogueRuns, AListedRunIsDeletedOnlyWhileItIsStillTheRunOfItsId) {
    const auto cfg = xfoil_config();
    const auto result = xfoil_result();
    save_analysis(db, airfoil, cfg, &result, "x");
    for (const int64_t later_airfoil : {airfoil, other}) {
        SCOPED_TRACE(later_airfoil == airfoil ? "a later run of the same airfoil" : "a later run of another airfoil");
        const int64_t newest = save_analysis(db, airfoil, cfg, &result, "x");
        // Stored a while ago, as a run a window lists usually was.
        connect(db).exec("UPDATE analysis_runs SET created_at='2026-12-01 10:00:00' WHERE id=" + std::to_string(newest));
        const RunRecord listed = list_analysis_runs(db, airfoil).front();
        ASSERT_EQ(listed.id, newest);

        delete_analysis_run(db, newest);
        const int64_t later = save_analysis(db, later_airfoil, cfg, &result, "x");
        ASSERT_EQ(later, newest);  // SQLite hands the id out again

        EXPECT_EQ(delete_listed_runs(db, {{listed.id, listed.airfoil_id, listed.created_at}}), 0);
        ASSERT_TRUE(get_analysis_run(db, later).first);
        EXPECT_EQ(get_analysis_run(db, later).first->airfoil_id, later_airfoil);
        EXPECT_EQ(get_analysis_run(db, later).second.size(), result.points.size());

        // The run as now listed is deleted.
        const auto now_listed = list_analysis_runs(db, later_airfoil);
        const RunRecord& shown = now_listed.front();
        EXPECT_EQ(delete_listed_runs(db, {{shown.id, shown.airfoil_id, shown.created_at}}), 1);
        EXPECT_FALSE(get_analysis_run(db, later).first);
    }
    EXPECT_EQ(list_analysis_runs(db, airfoil).size(), 1u);
}

// The runs counted for a deletion of many, and meanwhile another copy of the
// program deletes two of them and stores runs, one under the newest counted
// id (same airfoil, later time): the deletion takes the counted runs still
// stored, each once, and leaves every run stored since with its points.
TEST_F(CatalogueRuns, ADeletionOfManyTakesOnlyTheRunsCounted) {
    const auto cfg = xfoil_config();
    const auto result = xfoil_result();
    for (int i = 0; i < 4; ++i) save_analysis(db, i % 2 == 0 ? airfoil : other, cfg, &result, "x");
    // Stored a while ago, as runs counted usually were.
    connect(db).exec("UPDATE analysis_runs SET created_at='2026-12-01 10:00:00'");
    auto counted = analysis_run_keys(db);
    ASSERT_EQ(counted.size(), 4u);
    EXPECT_EQ(counted[3].airfoil_id, other);
    EXPECT_EQ(counted[3].created_at, "2026-12-01 10:00:00");

    delete_analysis_run(db, counted[1].id);
    delete_analysis_run(db, counted[3].id);
    const int64_t reused = save_analysis(db, other, cfg, &result, "x");
    ASSERT_EQ(reused, counted[3].id);  // SQLite hands the id out again
    const int64_t later = save_analysis(db, airfoil, cfg, &result, "x");

    counted.push_back(counted[0]);
    EXPECT_EQ(delete_listed_runs(db, counted), 2);
    const auto left = analysis_run_keys(db);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, reused);
    EXPECT_EQ(left[1].id, later);
    EXPECT_EQ(get_analysis_run(db, reused).second.size(), result.points.size());
    EXPECT_EQ(delete_listed_runs(db, left), 2);
    EXPECT_EQ(count_analysis_runs(db), 0);
}

TEST_F(CatalogueRuns, AWriteThatFailsPartWayStoresNothing) {
    auto result = xfoil_result();
    result.points[2].request = std::numeric_limits<double>::quiet_NaN();  // request_alpha is NOT NULL
    EXPECT_THROW(save_analysis(db, airfoil, xfoil_config(), &result, "x", "", "NewSolver", "1"), DatabaseError);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM analysis_runs"), 0);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM polar_points"), 0);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM solvers"), 0);
    const auto ok = xfoil_result();
    EXPECT_THROW(save_analysis(db, 12345, xfoil_config(), &ok, "x"), DatabaseError);  // no such airfoil
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM analysis_runs"), 0);
}

// A batch stores the runs that came back together. The table: what each
// run of the group is, and whether it is stored; every stored run must read
// back as the same run saved alone, and a run that fails must take nothing of
// itself or of the others with it.
TEST_F(CatalogueRuns, RunsStoredTogetherAreStoredAsEachAloneAndOneThatFailsTakesNoOtherDown) {
    const xfoil::RunResult whole = xfoil_result();
    xfoil::RunResult aborted = xfoil_result();
    aborted.aborted = true;
    xfoil::RunResult cut = xfoil_result();
    cut.points[2].request = std::numeric_limits<double>::quiet_NaN();  // fails at its last point
    struct Case {
        const char* what;
        bool known_airfoil;
        const xfoil::RunResult* result;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"a whole run", true, &whole, true},
        {"a run of an airfoil deleted meanwhile", false, &whole, false},
        {"a run that fails part-way", true, &cut, false},
        {"an aborted run", true, &aborted, true},
        {"no result", true, nullptr, true},
        {"the whole run again", true, &whole, true},
    };
    // The same runs saved one by one into a catalogue of the same airfoils.
    TempDir alone_dir;
    const Path alone = alone_dir / "airfoils.sqlite3";
    const Eigen::MatrixX2d foil = halvane::testing::naca4(0, 0, 12, 6);
    ASSERT_EQ(save_airfoil(alone, "foil", "foil.dat", foil, "t"), airfoil);
    ASSERT_EQ(save_airfoil(alone, "other", "other.dat", foil, "t"), other);

    std::vector<AnalysisResult> views;
    views.reserve(cases.size());
    std::vector<RunToSave> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        views.push_back(c.result ? analysis_result_of(*c.result) : AnalysisResult{});
        const int64_t id = !c.known_airfoil ? 12345 : i % 2 == 0 ? airfoil : other;
        runs.push_back({id, run_settings_of(xfoil_config()), c.result ? &views.back() : nullptr, "/usr/bin/xfoil",
                        "XFOIL", "6.99"});
    }
    const std::vector<SavedRun> saved = save_analyses(db, runs);
    ASSERT_EQ(saved.size(), cases.size());
    int64_t stored_points = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(saved[i].error == nullptr, cases[i].stored);
        if (!cases[i].stored) {
            EXPECT_THROW(save_analysis(alone, runs[i].airfoil_id, runs[i].settings, runs[i].result, "/usr/bin/xfoil",
                                       "", "XFOIL", "6.99"),
                         DatabaseError);
            continue;
        }
        const int64_t id = save_analysis(alone, runs[i].airfoil_id, runs[i].settings, runs[i].result,
                                         "/usr/bin/xfoil", "", "XFOIL", "6.99");
        const auto [together, together_points] = get_analysis_run(db, saved[i].run_id);
        const auto [by_itself, by_itself_points] = get_analysis_run(alone, id);
        ASSERT_TRUE(together && by_itself);
        EXPECT_EQ(together->airfoil_id, by_itself->airfoil_id);
        EXPECT_EQ(together->status, by_itself->status);
        EXPECT_EQ(together->converged_count, by_itself->converged_count);
        EXPECT_EQ(together->requested_count, by_itself->requested_count);
        EXPECT_EQ(together->log, by_itself->log);
        EXPECT_EQ(together->error_message, by_itself->error_message);
        EXPECT_EQ(together->solver_name, by_itself->solver_name);
        ASSERT_EQ(together_points.size(), by_itself_points.size());
        for (size_t k = 0; k < together_points.size(); ++k) {
            const PointRecord& a = together_points[k];
            const PointRecord& b = by_itself_points[k];
            EXPECT_EQ(a.sequence, b.sequence);
            EXPECT_EQ(a.converged, b.converged);
            EXPECT_EXACT(a.cl, b.cl);
            EXPECT_EXACT(a.bot_xtr, b.bot_xtr);
            EXPECT_EQ(a.cp_json, b.cp_json);
            EXPECT_EQ(a.bl_json, b.bl_json);
        }
        stored_points += static_cast<int64_t>(together_points.size());
    }
    EXPECT_EQ(count_analysis_runs(db), 4);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM polar_points"), stored_points);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM polar_points"),
              halvane::testing::query_int(alone, "SELECT COUNT(*) FROM polar_points"));
}

// A disk that fills up part-way through a group ends SQLite's transaction
// there: the runs before the failure go with it, and any written after it
// would stand outside a transaction. The group then fails as a whole and
// stores none of its runs; a run reported stored is always in the file. The
// save runs in a child process, which alone carries the limit on the size of
// its files.
TEST_F(CatalogueRuns, AFullDiskPartWayThroughRunsStoredTogetherStoresNoneAndSaysSo) {
    xfoil::RunResult large = xfoil_result();
    Table cp(400, 3);
    for (Eigen::Index i = 0; i < cp.rows(); ++i) cp.row(i) << 1.0 - i / 400.0, 1e-4 * i, -0.3 + 1e-3 * i;
    for (xfoil::OperPoint& point : large.points) point.cp = cp;
    const AnalysisResult view = analysis_result_of(large);
    const std::vector<RunToSave> runs(150, RunToSave{airfoil, run_settings_of(xfoil_config()), &view,
                                                     "/usr/bin/xfoil", "XFOIL", "6.99"});
    for (const rlim_t room : {rlim_t{64} << 10, rlim_t{1} << 20, rlim_t{256} << 20}) {
        SCOPED_TRACE("room " + std::to_string(room));
        const Path copy = dir / ("full-" + std::to_string(room) + ".sqlite3");
        std::string report;
        ASSERT_NO_FATAL_FAILURE(halvane::testing::report_of_store_with_room(
            db, copy, room,
            [&](const Path& full) {
                std::string stored = "stored ";
                for (const SavedRun& saved : save_analyses(full, runs)) stored += saved.error ? '-' : '+';
                return stored;
            },
            report));
        const int64_t held = count_analysis_runs(copy);
        ASSERT_TRUE(report.starts_with("stored ") || report.starts_with("refused ")) << report;
        if (report.starts_with("stored ")) {
            EXPECT_EQ(held, std::count(report.begin(), report.end(), '+')) << report;
        } else {
            EXPECT_TRUE(halvane::testing::refused_for_room(report)) << report;
            EXPECT_EQ(held, 0) << report;
        }
        if (room <= (rlim_t{1} << 20)) {
            EXPECT_TRUE(report.starts_with("refused ")) << "the group does not fit: " << report;
        } else {
            EXPECT_EQ(report, "stored " + std::string(runs.size(), '+'));
        }
    }
}

// The one check before a group is the check before every save: a file
// damaged since it was checked takes none of the runs.
TEST_F(CatalogueRuns, RunsStoredTogetherGoIntoNoFileDamagedSinceItWasChecked) {
    const xfoil::RunResult whole = xfoil_result();
    for (int i = 0; i < 20; ++i) save_analysis(db, airfoil, xfoil_config(), &whole, "/usr/bin/xfoil");
    const AnalysisResult view = analysis_result_of(whole);
    const std::vector<RunToSave> runs(3, RunToSave{other, run_settings_of(xfoil_config()), &view, "/usr/bin/xfoil",
                                                   "XFOIL", "6.99"});
    const std::string sound = halvane::testing::read_file(db);
    int refused = 0;
    for (const auto& copy : halvane::testing::damaged_copies(sound)) {
        if (!copy.must_be_refused) continue;
        SCOPED_TRACE(copy.label);
        halvane::testing::write_file(db, copy.bytes);  // the same file, damaged in place
        EXPECT_THROW(save_analyses(db, runs), sqlite::StoreDamaged);
        EXPECT_TRUE(halvane::testing::read_file(db) == copy.bytes) << "the damaged file was changed";
        ++refused;
    }
    EXPECT_GT(refused, 0);
}

TEST_F(CatalogueRuns, ConcurrentSavesDuringAFolderImportAllLand) {
    // A folder of 80 files, imported once; the airfoils keep their ids and
    // their runs when the same folder is imported again.
    const Path folder = dir / "foils";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 80; ++i) {
        const auto foil = halvane::testing::naca4(i % 5, 4, 8 + i % 10, 16);
        std::string text = "foil " + std::to_string(i) + "\n";
        for (Eigen::Index r = 0; r < foil.rows(); ++r) text += cformat("%.6f %.6f\n", foil(r, 0), foil(r, 1));
        std::ofstream(folder / ("f" + std::to_string(i) + ".dat")) << text;
    }
    import_directory(db, folder, {}, false);
    const auto foils = all_airfoils(db);
    ASSERT_EQ(foils.size(), 82u);

    const auto cfg = xfoil_config();
    const auto result = xfoil_result();
    constexpr int THREADS = 8;
    constexpr int RUNS_PER_THREAD = 6;
    std::atomic<bool> importing{false};
    std::atomic<int> issued{0};
    std::atomic<int> failures{0};
    std::vector<std::string> messages(THREADS);
    // The savers read and write while the import holds the write lock and its
    // transaction is open: the import waits at its first file until every
    // saver has issued its first write.
    std::thread importer([&] {
        import_directory(db, folder,
                         [&](int i, int, const std::string&) {
                             if (i != 1) return;
                             importing = true;
                             while (issued.load() < THREADS) std::this_thread::yield();
                         },
                         false);
    });
    std::vector<std::thread> savers;
    for (int t = 0; t < THREADS; ++t) {
        savers.emplace_back([&, t] {
            while (!importing.load()) std::this_thread::yield();
            try {
                for (int k = 0; k < RUNS_PER_THREAD; ++k) {
                    const auto& foil = foils[static_cast<size_t>((t * RUNS_PER_THREAD + k) % foils.size())];
                    analysis_exists(db, foil.id, 2e5, 0, 7, -2, 2, 2, 0.9, 1.0, 160, 150);
                    if (k == 0) ++issued;
                    save_analysis(db, foil.id, cfg, &result, "x");
                }
            } catch (const std::exception& e) {
                ++failures;
                messages[static_cast<size_t>(t)] = e.what();
            }
        });
    }
    for (auto& s : savers) s.join();
    importer.join();
    for (const auto& m : messages) EXPECT_EQ(m, "");
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count_analysis_runs(db), THREADS * RUNS_PER_THREAD);
    EXPECT_EQ(halvane::testing::query_int(db, "SELECT COUNT(*) FROM polar_points"), THREADS * RUNS_PER_THREAD * 3);
    EXPECT_EQ(all_airfoils(db).size(), 82u);
}
