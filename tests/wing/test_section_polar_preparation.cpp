// Section polars from stored runs, or from XFOIL runs that are stored: with
// XFOIL's stand-in (fake_xfoil replaying a transcript of the real program),
// with the installed XFOIL, and with stored runs alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <list>
#include <sstream>

#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_test_support.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/errors.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"
#include "wing/nonlinear_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::linear_polar;
using halvane::testing::ScopedCatalogue;
using halvane::testing::ScopedEnv;

namespace {

const xfoil::SessionOptions HEADLESS{.read_timeout = std::chrono::milliseconds(20000), .private_display = false};

std::string transcript(const std::string& name) { return std::string(TRANSCRIPTS) + "/" + name + ".json"; }

Json read_transcript(const std::string& name) {
    std::ifstream in(transcript(name));
    std::stringstream text;
    text << in.rdbuf();
    return parse_json(text.str());
}

SectionCase naca0012_case(int64_t id, int panel = 1) {
    SectionCase c;
    c.panel = panel;
    c.airfoil_id = id;
    c.airfoil_name = "NACA 0012";
    c.reynolds = 1e6;
    c.chord_m = 1.0;
    return c;
}

class Preparation : public ::testing::Test {
protected:
    void SetUp() override {
        id = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
        database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
    }
    // The transcript of the preparation's run of NACA 0012 at Re 1e6, -2..4 by 2.
    void use(const std::string& name) { env_.emplace_back("FAKE_XFOIL_TRANSCRIPT", transcript(name)); }
    void use_steps(const Json& steps) {
        const auto path = cat.dir / "script.json";
        std::ofstream(path) << dump_json(Json{{"steps", steps}});
        env_.emplace_back("FAKE_XFOIL_TRANSCRIPT", path.string());
    }
    int64_t stored_runs() const {
        return halvane::testing::query_int(cat.path, "SELECT COUNT(*) FROM analysis_runs");
    }
    std::vector<SectionCase>& prepare(std::vector<SectionCase>& cases, const ProgressFn& progress = {},
                                      const CancelFn& cancel = {}, std::optional<double> timeout = std::nullopt) {
        return prepare_xfoil_polars(cases, 0.0, -2.0, 4.0, 2.0, progress, cancel, timeout, HEADLESS);
    }

    ScopedCatalogue cat;
    int64_t id = 0;
    std::list<ScopedEnv> env_;
};

}  // namespace

TEST_F(Preparation, NewRunIsStoredThenReused) {
    use("prepare_naca0012");
    const auto cached_runs = airfoil_polar::runs(id);
    EXPECT_TRUE(cached_runs->empty());

    std::vector<SectionCase> cases{naca0012_case(id, 1), naca0012_case(id, 2)};
    cases[1].reynolds = 1e6 + 0.04;  // the same to one decimal: one run, one polar
    std::vector<std::pair<double, std::string>> reports;
    auto& same = prepare(cases, [&](int done, int total, const std::string& text) {
        reports.emplace_back(static_cast<double>(done) / total, text);
    });
    EXPECT_EQ(&same, &cases);
    ASSERT_TRUE(cases[0].polar);
    EXPECT_EQ(cases[1].polar.get(), cases[0].polar.get());
    const XfoilPolar& p = *cases[0].polar;
    EXPECT_EQ(p.status, "新規解析・DB登録");
    EXPECT_EQ(p.name, "NACA 0012");
    EXPECT_EXACT(p.reynolds, 1e6);
    EXPECT_TRUE(p.alpha_deg.isApprox(Eigen::Array4d(-2, 0, 2, 4)));
    EXPECT_NEAR(p.cl[3], 0.4279, 1e-12);
    EXPECT_NEAR(p.cd[1], 0.00540, 1e-12);
    EXPECT_EQ(stored_runs(), 1);
    EXPECT_EQ(halvane::testing::query_int(cat.path, "SELECT COUNT(*) FROM analysis_runs WHERE status = 'completed'"), 1);

    ASSERT_GE(reports.size(), 3u);
    EXPECT_EXACT(reports.front(), std::make_pair(0.0, std::string("XFOIL: NACA 0012  Re=1,000,000")));
    EXPECT_EQ(reports.back().second, "新規解析・DB登録: NACA 0012  Run #" + std::to_string(p.run_id));
    EXPECT_DOUBLE_EQ(reports.back().first, 0.5);
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);

    // The stored-polar caches were cleared: the new run is seen.
    EXPECT_EQ(airfoil_polar::runs(id)->size(), 1u);

    // The same settings again: the stored run, without XFOIL.
    use("no_airfoil");
    std::vector<SectionCase> again{naca0012_case(id)};
    prepare(again);
    EXPECT_EQ(again[0].polar->status, "DB再利用");
    EXPECT_EQ(again[0].polar->run_id, p.run_id);
    EXPECT_EQ(stored_runs(), 1);
}

TEST_F(Preparation, HungXfoilEndsAtTheTimeOutAndNothingIsStored) {
    use("prepare_naca0012");
    const long line = [] {
        long n = 0;
        const Json doc = read_transcript("prepare_naca0012");
        for (const auto& step : doc.at("steps")) {
            if (!step.contains("in")) continue;
            ++n;
            if (step.at("in") == "ALFA 2.00000") return n;
        }
        return -1L;
    }();
    ScopedEnv stop_after("FAKE_XFOIL_STOP_AFTER", std::to_string(line));
    ScopedEnv mode("FAKE_XFOIL_STOP_MODE", "hang");
    std::vector<SectionCase> cases{naca0012_case(id)};
    try {
        prepare(cases, {}, {}, 1.0);
        FAIL() << "no time-out";
    } catch (const TimeoutError& e) {
        EXPECT_STREQ(e.what(), "NACA 0012 Re=1,000,000: XFOILを1秒で打ち切りました");
        try {
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "the driver's failure is not nested";
        } catch (const xfoil::XfoilError& cause) {
            EXPECT_STREQ(cause.what(), "中断されました");
        }
    }
    EXPECT_FALSE(cases[0].polar);
    EXPECT_EQ(stored_runs(), 0);
    EXPECT_TRUE(halvane::testing::running_children().empty());
}

TEST_F(Preparation, TooFewConvergedPointsAreStoredAsAFailedRun) {
    // The transcript with alpha 4 failing to converge, also on its retry and
    // on the try from a fresh boundary layer (XFOIL's answer to INIT as
    // captured before alpha -2).
    Json steps = read_transcript("prepare_naca0012").at("steps");
    Json init_answer;
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        if (steps[i].contains("in") && steps[i].at("in") == "INIT") init_answer = steps[i + 1];
    ASSERT_TRUE(init_answer.contains("out"));
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!(steps[i].contains("in") && steps[i].at("in") == "ALFA 4.00000")) continue;
        ASSERT_TRUE(steps[i + 1].contains("file"));
        steps.erase(steps.begin() + static_cast<long>(i) + 1);  // the polar keeps three rows
        std::string out = steps[i + 1].at("out").get<std::string>();
        const std::string added = "Point added to stored polar";
        ASSERT_NE(out.find(added), std::string::npos);
        out.replace(out.find(added), added.size(), "VISCAL:  Convergence failed");
        steps[i + 1]["out"] = out;
        const Json retries = Json::array({Json{{"in", "!"}}, Json{{"out", out}}, Json{{"in", "INIT"}}, init_answer,
                                          Json{{"in", "ALFA 4.00000"}}, Json{{"out", out}}});
        steps.insert(steps.begin() + static_cast<long>(i) + 2, retries.begin(), retries.end());
        break;
    }
    use_steps(steps);
    std::vector<SectionCase> cases{naca0012_case(id)};
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { prepare(cases); }),
              "NACA 0012 Re=1000000: XFOIL収束点が不足しています");
    EXPECT_EQ(halvane::testing::query_int(cat.path, "SELECT COUNT(*) FROM analysis_runs WHERE status = 'failed'"), 1);
    // Never reused: the next preparation runs XFOIL again.
    EXPECT_FALSE(detail::existing_run(cat.path, id, detail::polar_run_settings(1e6, 0.0, -2.0, 4.0, 2.0)));
}

TEST_F(Preparation, CancellationBeforeAndDuringARun) {
    use("prepare_naca0012");
    std::vector<SectionCase> cases{naca0012_case(id)};
    EXPECT_EQ(halvane::testing::error_message<Cancelled>([&] { prepare(cases, {}, [] { return true; }); }),
              "XFOIL非線形解析を停止しました");

    bool stop = false;
    EXPECT_EQ(halvane::testing::error_message<Cancelled>([&] {
                  prepare(
                      cases,
                      [&](int, int, const std::string& text) {
                          if (text.rfind("XFOIL: NACA 0012 ", 0) == 0 && text.find("Re=") == std::string::npos) {
                              stop = true;
                          }
                      },
                      [&] { return stop; });
              }),
              "XFOIL非線形解析を停止しました");
    EXPECT_TRUE(stop);
    EXPECT_EQ(stored_runs(), 0);
    EXPECT_FALSE(cases[0].polar);
}

TEST_F(Preparation, MissingExecutableOrAirfoil) {
    std::vector<SectionCase> none;
    EXPECT_EQ(&prepare(none), &none);
    {
        database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, (cat.dir / "nothing").string());
        ScopedEnv path("PATH", "");
        ScopedEnv xfoil_path("XFOIL_PATH", std::nullopt);
        EXPECT_EQ(halvane::testing::error_message<FileNotFound>([&] { prepare(none); }), "XFOIL 6.99が見つかりません");
    }
    database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
    std::vector<SectionCase> unknown{naca0012_case(id + 1)};
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { prepare(unknown); }),
              "翼型座標を読み込めません: NACA 0012");
}

// ------------------------------------------------------------ stored runs

TEST_F(Preparation, ReuseRules) {
    const Json wanted = detail::polar_run_settings(2e5, 0.0, -4.0, 8.0, 1.0);
    const auto rows = linear_polar(-4, 8);
    EXPECT_FALSE(detail::existing_run(cat.path, id, wanted));
    cat.add_run(id, 2e5 + 0.6, rows);
    EXPECT_FALSE(detail::existing_run(cat.path, id, wanted));
    const int64_t near = cat.add_run(id, 2e5 + 0.4, rows);
    EXPECT_EQ(detail::existing_run(cat.path, id, wanted), near);
    const int64_t newer = cat.add_run(id, 2e5, rows);
    EXPECT_EQ(detail::existing_run(cat.path, id, wanted), newer);
    // Failed, aborted, other solvers, other settings and runs with fewer than
    // four converged points are never reused.
    cat.add_run(id, 2e5, rows, "落ちました");
    cat.add_run(id, 2e5, rows, "", "XFOIL", 0, true);
    cat.add_run(id, 2e5, rows, "", "Eppler");
    cat.add_run(id, 2e5, rows, "", "XFOIL", 0, false, 0.01);
    cat.add_run(id, 2e5, {{0, 0.1, 0.01}, {1, 0.2, 0.01}, {2, 0.3, 0.01}}, "", "XFOIL", 20);
    EXPECT_EQ(detail::existing_run(cat.path, id, wanted), newer);

    // A preparation at 10 m/s (Mach 10/340) reuses a run stored at that Mach
    // number without running XFOIL.
    database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
    use("no_airfoil");
    const int64_t fast = cat.add_run(id, 3e5, rows, "", "XFOIL", 0, false, 10.0 / 340.0);
    std::vector<SectionCase> cases{naca0012_case(id)};
    cases[0].reynolds = 3e5;
    prepare_xfoil_polars(cases, 10.0, -4.0, 8.0, 1.0, {}, {}, std::nullopt, HEADLESS);
    EXPECT_EQ(cases[0].polar->run_id, fast);
    EXPECT_EQ(cases[0].polar->status, "DB再利用");
}

TEST_F(Preparation, AStoredRunWithTooFewUsablePointsIsRunAgainAsAMissingOne) {
    // Runs of the preparation's settings whose stored count (4) is sound but
    // one of whose four points another program left with a damaged flag or
    // figure: three usable points, too few for a polar.
    const Json wanted = detail::polar_run_settings(1e6, 0.0, -2.0, 4.0, 2.0);
    const std::vector<halvane::testing::PolarRow> rows{
        {-2.0, -0.21, 0.0056}, {0.0, 0.0, 0.0054}, {2.0, 0.21, 0.0056}, {4.0, 0.43, 0.0062}};
    const auto add = [&] { return cat.add_run(id, 1e6, rows, "", "XFOIL", 0, false, 0.0, -2.0, 4.0, 2.0); };
    const int64_t sound = add();
    ASSERT_EQ(detail::existing_run(cat.path, id, wanted), sound);
    for (const char* damage : {"converged = 2", "converged = 2.5", "converged = 'yes'", "alpha = X'00'",
                               "cl = 'abc'", "cd = 9e999"}) {
        SCOPED_TRACE(damage);
        const int64_t run = add();
        ASSERT_EQ(detail::existing_run(cat.path, id, wanted), run);
        halvane::testing::write_by_hand(cat.path, std::string("UPDATE polar_points SET ") + damage +
                                                      " WHERE run_id = " + std::to_string(run) + " AND sequence = 1");
        EXPECT_EQ(halvane::testing::query_int(cat.path, "SELECT converged_count FROM analysis_runs WHERE id = " +
                                                            std::to_string(run)),
                  4);
        // The newest run that gives a polar is taken, the damaged one passed over.
        EXPECT_EQ(detail::existing_run(cat.path, id, wanted), sound);
    }

    // With no sound run left, the preparation runs XFOIL again, as it does
    // for a run that is not there, rather than failing for too few points.
    database::delete_analysis_run(cat.path, sound);
    EXPECT_FALSE(detail::existing_run(cat.path, id, wanted));
    use("prepare_naca0012");
    std::vector<SectionCase> cases{naca0012_case(id)};
    prepare(cases);
    ASSERT_TRUE(cases[0].polar);
    EXPECT_EQ(cases[0].polar->status, "新規解析・DB登録");
    EXPECT_EQ(cases[0].polar->alpha_deg.size(), 4);
    EXPECT_EQ(detail::existing_run(cat.path, id, wanted), cases[0].polar->run_id);
}

TEST_F(Preparation, PolarsReadBack) {
    const int64_t four = cat.add_run(id, 2e5, {{3, 0.5, 0.01}, {1, 0.3, 0.01}, {1, 0.31, 0.02}, {2, 0.4, 0.01}, {0, 0.2, 0.01}});
    const auto p = detail::polar_from_db(cat.path, four, id, "NACA 0012", 2e5, "DB再利用");
    EXPECT_TRUE(p->alpha_deg.isApprox(Eigen::Array4d(0, 1, 2, 3)));
    EXPECT_EXACT(p->coefficients(-5.0).first, 0.2);
    EXPECT_EXACT(p->coefficients(9.0).first, 0.5);
    EXPECT_NEAR(p->coefficients(2.5).first, 0.45, 1e-15);
    const int64_t three = cat.add_run(id, 2e5, {{0, 0.2, 0.01}, {1, 0.3, 0.01}, {2, 0.4, 0.01}});
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>(
                  [&] { detail::polar_from_db(cat.path, three, id, "NACA 0012", 123456.7, "DB再利用"); }),
              "NACA 0012 Re=123457: XFOIL収束点が不足しています");
}

// ------------------------------------------------------------ real XFOIL

TEST(RealXfoilPreparation, Naca0012AtOneMillion) {
    if (!xfoil::find_xfoil_exe() || xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "xfoil or Xvfb is missing";
    const halvane::testing::PrivateDisplayStop display;
    ScopedCatalogue cat;
    database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, *xfoil::find_xfoil_exe());
    const int64_t id = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
    std::vector<SectionCase> cases{naca0012_case(id)};
    prepare_xfoil_polars(cases, 0.0, 0.0, 6.0, 2.0);
    const XfoilPolar& p = *cases[0].polar;
    ASSERT_EQ(p.alpha_deg.size(), 4);
    // XFOIL for NACA 0012 at Re 1e6, Ncrit 9: cd0 ≈ 0.0054, lift slope ≈ 0.107
    // per degree below stall.
    EXPECT_NEAR(p.cd[0], 0.0054, 0.0003);
    EXPECT_NEAR(p.cl[0], 0.0, 1e-3);
    EXPECT_NEAR(p.cl[2], 0.428, 0.01);
    EXPECT_NEAR(p.cl[3], 0.68, 0.04);
    EXPECT_GT(p.cd[3], p.cd[2]);
}
