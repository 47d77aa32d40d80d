// The catalogue adapter of the boundary-element method: resampling, the
// settings, progress and cancellation, bad input, the trailing-edge closure
// and the reference chord, NACA 0012 against its peers, and the panel check
// of the lift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/mizuno_bem.h"
#include "airfoil_theory/mizuno_bem_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theory_engines.h"
#include "common/errors.h"
#include "imai_test_sections.h"
#include "mizuno_test_sections.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::mizuno_bem_analysis;
using cd = std::complex<double>;

namespace {

constexpr double kPi = std::numbers::pi;

Eigen::MatrixXd naca(const char* code, bool closed_te, int n = 161) {
    const theodorsen::Contour s = theodorsen::naca4(code, n, closed_te);
    Eigen::MatrixXd c(s.x.size(), 2);
    c.col(0) = s.x.matrix();
    c.col(1) = s.y.matrix();
    return c;
}

const Json kFour = {{"alpha_start", 4.0}, {"alpha_end", 4.0}, {"alpha_step", 1.0}};

double cl_at_4(const Eigen::MatrixXd& c, int n = 40) {
    Json s = kFour;
    s["n_elements"] = n;
    return *run("x", c, s).result.points.at(0).values.at("CL");
}

}  // namespace

TEST(MizunoBemAnalysis, ResamplingAtEqualArcLength) {
    Eigen::MatrixXd square(4, 2);
    square << 0, 0, 1, 0, 1, 1, 0, 1;
    const std::vector<cd> four = closed_resample(square, 4);
    const std::vector<cd> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    ASSERT_EQ(four.size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(std::abs(four[k] - expected[k]), 0.0, 1e-15) << k;
    EXPECT_NEAR(std::abs(closed_resample(square, 8)[1] - cd(0.5, 0)), 0.0, 1e-15);

    // Repeated points within 1e-12 count once; a loop that nearly closes is
    // closed on its first point, one that does not gets it appended.
    Eigen::MatrixXd repeated(5, 2);
    repeated << 0, 0, 1e-12, 0, 1, 0, 1, 1, 0, 1;
    EXPECT_EXACT(closed_resample(repeated, 4)[1], cd(1, 0));
    Eigen::MatrixXd near(5, 2);
    near << 0, 0, 1, 0, 1, 1, 0, 1, 5e-11, 0;
    EXPECT_NEAR(std::abs(closed_resample(near, 4)[3] - cd(0, 1)), 0.0, 1e-9);
    Eigen::MatrixXd open(5, 2);
    open << 0, 0, 1, 0, 1, 1, 0, 1, 0.001, 0;
    const std::vector<cd> o = closed_resample(open, 4);
    EXPECT_EXACT(o.front(), o.back());
    EXPECT_GT(std::abs(o[3] - cd(0, 1)), 1e-4);  // the perimeter grew by the closing piece

    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { closed_resample(square.topRows(3)); }),
              "翼型座標が不足しています");
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([] { closed_resample(Eigen::MatrixXd::Ones(4, 2)); }),
              "翼型輪郭長が0です");
}

TEST(MizunoBemAnalysis, DefaultRunProgressAndCancellation) {
    const Eigen::MatrixXd c = naca("0012", true);
    std::vector<std::tuple<int, int, std::string>> calls;
    const ProgressFn progress = [&](int i, int n, const std::string& m) { calls.emplace_back(i, n, m); };
    const Json defaults = {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}};
    const MizunoRun r = run("NACA 0012", c, defaults, progress);
    ASSERT_EQ(r.result.points.size(), 19u);
    EXPECT_EQ(r.config.n_panel, 40);
    EXPECT_EQ(r.config.iter_limit, 1);
    const TheoryPoint& p = r.result.points[8];
    EXPECT_EQ(p.extra->at("gamma").size(), 41u);
    EXPECT_EQ(p.extra->at("nodes").size(), 41u);
    EXPECT_EQ(p.extra->at("nodes").front(), p.extra->at("nodes").back());
    EXPECT_FALSE(p.values.at("CM").has_value());
    EXPECT_FALSE(p.cp.has_value());
    EXPECT_TRUE(p.converged);
    EXPECT_EQ(r.result.log,
              "水野BEM / SNG_B  線形分布渦法\n翼型: NACA 0012\n要素数: 40\n前提: 非粘性・非圧縮。CD=0、Cm・Cp・Reynolds数は非適用。");
    ASSERT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls[0], std::make_tuple(0, 19, std::string("α=-4° をBEM解析中…")));
    EXPECT_EQ(calls[19], std::make_tuple(19, 19, std::string("水野BEM解析結果を整理しています…")));

    // Every angle's strengths are those of the one-case solve on the nodes
    // the run reports.
    std::vector<cd> nodes;
    for (const Json& z : p.extra->at("nodes")) nodes.emplace_back(z.at(0).get<double>(), z.at(1).get<double>());
    for (const TheoryPoint& point : r.result.points) {
        const mizuno_bem::Result one = mizuno_bem::sng_b(mizuno_bem::Case{"NACA 0012", 1.0, point.request, nodes});
        const Json& gamma = point.extra->at("gamma");
        for (size_t m = 0; m < gamma.size(); ++m)
            EXPECT_NEAR(gamma[m].get<double>(), one.gamma[m + 1], 1e-13 * std::fabs(one.gamma[1]))
                << point.request << " " << m;
    }

    for (const auto& [given, used] : std::vector<std::pair<Json, int>>{{100, 49}, {2, 4}, {10.9, 10}}) {
        Json s = kFour;
        s["n_elements"] = given;
        EXPECT_EQ(run("x", c, s).config.n_panel, used) << given.dump();
    }

    calls.clear();
    const MizunoRun none = run("x", c, defaults, progress, [] { return true; });
    EXPECT_TRUE(none.result.aborted);
    EXPECT_TRUE(none.result.points.empty());
    EXPECT_FALSE(none.result.log.empty());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<0>(calls[0]), 19);
}

TEST(MizunoBemAnalysis, BadInputFailsClearly) {
    const Eigen::MatrixXd c = naca("0012", true, 41);
    for (const char* key : {"alpha_start", "alpha_end", "alpha_step"}) {
        Json s = {{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 1.0}};
        s.erase(key);
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run("x", c, s); }),
                  std::string("設定がありません: ") + key);
        s[key] = "nan";
        EXPECT_THROW(run("x", c, s), InvalidValue) << key;
    }
    EXPECT_THROW(run("x", c, {{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 1.0}, {"n_elements", "x"}}),
                 InvalidValue);
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run("x", c.topRows(3), kFour); }),
              "翼型座標が不足しています");
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run("x", Eigen::MatrixXd::Ones(4, 2), kFour); }),
              "翼型輪郭長が0です");
    // The lower surface drawn above the upper one over mid-chord: the
    // elements gave C_L 0.13 at 0° for it and showed it.
    Eigen::MatrixXd crossed = naca("0012", true);
    Eigen::Index le = 0;
    crossed.col(0).minCoeff(&le);
    for (Eigen::Index i = le + 1; i < crossed.rows(); ++i)
        if (crossed(i, 0) > 0.3 && crossed(i, 0) < 0.6) crossed(i, 1) = 0.1;
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run("x", crossed, kFour); }),
              "翼型の座標の輪郭が自己交差しています。座標を見直してください");
}

TEST(MizunoBemAnalysis, NacaSectionAgainstItsPeersAndTheOpenEdge) {
    // NACA 0012 at 4 degrees: 0.483 by the exact mapping theories.
    const double closed = cl_at_4(naca("0012", true));
    EXPECT_NEAR(closed, 0.483, 0.015 * 0.483);
    const auto theodorsen = theory_engines::engine("theodorsen");
    const double t =
        *theodorsen->run_airfoil("x", naca("0012", true), {{"alpha_start", 4.0}, {"alpha_end", 4.0}, {"alpha_step", 1.0}})
             .result.points.at(0)
             .values.at("CL");
    EXPECT_NEAR(closed, t, 0.015 * t);
    // The open trailing edge is closed before resampling: the lift stays
    // with the closed section, at 40 elements and under refinement.
    const MizunoRun open = run("open", naca("0012", false), kFour);
    EXPECT_NEAR(*open.result.points.at(0).values.at("CL"), closed, 0.02 * closed);
    EXPECT_NE(open.result.log.find("後縁の開き"), std::string::npos);
    // The same contour listed the other way round carries the same lift.
    const Eigen::MatrixXd reversed = naca("0012", true).colwise().reverse();
    EXPECT_NEAR(cl_at_4(reversed), closed, 1e-9);
    // The coefficient refers to the contour's chord whatever the element count.
    const MizunoRun r = run("x", naca("0012", true), kFour);
    EXPECT_NEAR(r.result.points[0].extra->at("reference_chord").get<double>(), 1.0, 1e-12);
    EXPECT_NEAR(*r.result.points[0].values.at("CL"),
                -2 * r.result.points[0].extra->at("circulation").get<double>(), 1e-12);
}

TEST(MizunoBemAnalysis, LoopThatDoesNotStartAtItsTrailingEdge) {
    // The Karman-Trefftz section at 4 degrees against its exact lift, listed
    // from its trailing edge and from points part-way along a surface: the
    // Kutta condition belongs to the trailing edge whatever the first row.
    const halvane::testing::KarmanTrefftzLoop kt(400);
    const Eigen::Index m = kt.coordinates.rows() - 1;
    const double exact = kt.cl(4 * kPi / 180);
    for (const auto& [start, repeated] : {std::pair<Eigen::Index, bool>{0, true}, {60, true}, {150, false}, {300, true}}) {
        SCOPED_TRACE(start);
        Eigen::MatrixXd c(m + (repeated ? 1 : 0), 2);
        for (Eigen::Index k = 0; k < c.rows(); ++k) c.row(k) = kt.coordinates.row((start + k) % m);
        EXPECT_NEAR(cl_at_4(c), exact, 0.015 * exact);
    }
}

// A loop whose upper surface stops at x = 0.95 (NACA 4421 without its rows
// aft of that, as a file that lost its upper edge rows lists it): the ends
// lie 5 % of the chord apart along it, and the run refuses it with the
// reason instead of a made-up lift. NACA 23021, whose edge rows read
// "1.0000 (0.0022)", ends at x = 1 on both surfaces and is analysed as
// listed and repaired (as stored), as is NACA 6412, whose ends meet.
TEST(MizunoBemAnalysis, TrailingEdgeEndsApartAlongTheChordAreRefused) {
    struct Case {
        const char* file;
        bool repaired;
        bool refused;
    };
    const Eigen::MatrixXd whole = naca("4421", false);
    Eigen::Index cut = 0;
    while (whole(cut, 0) > 0.95) ++cut;
    const Eigen::MatrixX2d short_upper = whole.bottomRows(whole.rows() - cut);
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run("cut", short_upper, kFour); }),
              "後縁の両端が翼弦方向に翼弦の1%以上離れている翼型は水野BEMでは解析できません");
    for (const Case& c : {Case{"naca23021.dat", false, false}, Case{"naca23021.dat", true, false},
                          Case{"naca6412.dat", true, false}}) {
        SCOPED_TRACE(std::string(c.file) + (c.repaired ? ", repaired" : ", as listed"));
        HALVANE_NEED_AIRFOIL_DATA(c.file);
        const Eigen::MatrixX2d coords =
            database::parse_dat(halvane::testing::airfoil_data_dir() / c.file, c.repaired).coordinates;
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run(c.file, coords, kFour); }),
                  c.refused ? "後縁の両端が翼弦方向に翼弦の1%以上離れている翼型は水野BEMでは解析できません" : "(accepted)");
    }
}

// Straight elements run short of the lift of a curved contour: a point the
// panel solution of the contour disowns is not filed as converged, and the
// log says how many and asks for more elements. Reference: the exact lift
// of a cambered Joukowski section (at 10 elements 7 to 11 % short, at the
// default 40 within 2.2 % of max(|C_L|, 1)).
TEST(MizunoBemAnalysis, TooFewElementsToCarryTheLiftGiveNoPoints) {
    const halvane::testing::JoukowskiSection j(0.8, 6 * kPi / 180, 400);
    struct Case {
        int elements;
        bool shown;
    };
    for (const Case c : {Case{4, false}, Case{10, false}, Case{40, true}}) {
        SCOPED_TRACE(c.elements);
        const MizunoRun r = run("Joukowski", j.coordinates,
                                {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}, {"n_elements", c.elements}});
        ASSERT_EQ(r.result.points.size(), 3u);
        for (const TheoryPoint& p : r.result.points) {
            EXPECT_EQ(p.converged, c.shown) << "α = " << p.request;
            if (!p.converged) continue;
            const double exact = j.cl(p.request * kPi / 180);
            EXPECT_NEAR(*p.values.at("CL"), exact, LIFT_CHECK_CL * std::max(std::abs(exact), 1.0)) << "α = " << p.request;
        }
        EXPECT_EQ(r.result.log.find("パネル法の確認: 3 個の迎角で") != std::string::npos, !c.shown) << r.result.log;
        EXPECT_EQ(r.result.log.find("要素数を増やしてください") != std::string::npos, !c.shown) << r.result.log;
    }
}
