// The Lighthill design adapter: the Fourier terms, the result map, the C_L–α
// table, the notes, the chord-line contour, progress and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

#include "airfoil_theory/lighthill_design.h"
#include "airfoil_theory/lighthill_inverse.h"
#include "airfoil_theory/theodorsen_analysis.h"
#include "common/errors.h"
#include "common/language.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::lighthill_design;

namespace {

constexpr double kPi = std::numbers::pi;

// The page's start rows with the thickness term's sign of a true aerofoil.
Json start_settings() {
    return Json{{"harmonics", Json::array({Json::array({2, -0.1, 0.0}), Json::array({3, 0.0, -0.025}),
                                           Json::array({4, 0.015, 0.0})})},
                {"n_grid", 720},
                {"enforce_closure", false},
                {"alpha_deg", 5.0},
                {"alpha_start", -4.0},
                {"alpha_end", 12.0},
                {"alpha_step", 2.0}};
}

std::string message(const Json& s) {
    return halvane::testing::error_message<InvalidValue>([&] { run_design(s); });
}

}  // namespace

TEST(LighthillDesign, StartStateResultMapAndProgress) {
    std::vector<std::tuple<int, int, std::string>> calls;
    const DesignResult r = run_design(start_settings(), [&](int s, int n, const std::string& m) { calls.emplace_back(s, n, m); });
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::get<0>(calls[3]), 3);
    EXPECT_EQ(std::get<2>(calls[3]), "完了");
    EXPECT_EQ(r.x.size(), 720);
    ASSERT_EQ(r.polar.size(), 9u);
    EXPECT_EXACT(r.polar.front().alpha, -4.0);
    EXPECT_EXACT(r.polar.back().alpha, 12.0);
    // From the chord line, which lies within grid rounding of the zero-lift line here.
    EXPECT_LT(std::fabs(r.alpha0_deg), 1e-4);
    EXPECT_NEAR(r.CL, 8 * kPi * std::sin((5 - r.alpha0_deg) * kPi / 180) / r.chord, 1e-14);
    EXPECT_EQ(r.notes, std::vector<std::string>{"式(7)の閉曲条件・幾何の閉じともに良好です。"});
    EXPECT_LT(r.closure_max_abs, 1e-12);
    const Json j = r.to_json();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    const std::vector<std::string> expected = {
        "label",        "x",            "y",           "chord",           "theta",         "q0",
        "log_q0",       "design_alpha_deg", "CL",      "Cm0",             "closure_mean",  "closure_cos1",
        "closure_sin1", "closure_max_abs", "closure_geo_error", "polar", "equations",     "notes",
        "x_chord",      "y_chord",      "alpha0_deg"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(j["label"], "Lighthillコード");
    EXPECT_EQ(j["equations"]["cm0"], "48");

    // The default table: -4..12 by 1.
    Json d = start_settings();
    d.erase("alpha_step");
    EXPECT_EQ(run_design(d).polar.size(), 17u);
}

TEST(LighthillDesign, TableCountsAndNotes) {
    const auto table = [](double start, double end, double step) {
        Json s = start_settings();
        s["alpha_start"] = start;
        s["alpha_end"] = end;
        s["alpha_step"] = step;
        std::vector<double> a;
        for (const PolarEntry& e : run_design(s).polar) a.push_back(e.alpha);
        return a;
    };
    EXPECT_EXACT(table(0, 5, 2), (std::vector<double>{0, 2, 4}));  // 2.5 rounds to even
    EXPECT_EXACT(table(0, 5, 3), (std::vector<double>{0, 3, 6}));  // beyond the end
    EXPECT_EXACT(table(4, 0, 1), std::vector<double>{4.0});

    // An n = 1 term breaks Eq. (7) and opens the contour.
    Json open = start_settings();
    open["harmonics"].push_back(Json::array({1, 0.01, 0.0}));
    const DesignResult o = run_design(open);
    ASSERT_EQ(o.notes.size(), 2u);
    EXPECT_EQ(o.notes[0].rfind("式(7)の閉曲条件の残差が大きめです（最大 ", 0), 0u);
    EXPECT_EQ(o.notes[1].rfind("幾何形状の閉じ残差 |Δz| = ", 0), 0u);
    // The gap is the series' own, 2π·a1 in the theory plane at any division: the
    // note does not promise that more divisions close it.
    EXPECT_NE(o.notes[1].find("分割数を増やしても小さくなりません"), std::string::npos) << o.notes[1];
    EXPECT_NEAR(o.closure_geo_error, 2.0 * std::numbers::pi * 0.01, 2e-3 * 2.0 * std::numbers::pi * 0.01) << o.chord;
    open["enforce_closure"] = true;
    const DesignResult e = run_design(open);
    EXPECT_EQ(e.notes, std::vector<std::string>{"式(7)の閉曲条件・幾何の閉じともに良好です。"});
    EXPECT_LT(lighthill_inverse::closure_conditions(e.theta, e.log_q0).max_abs(), 1e-12);

    // Terms add up; a negative order flips the sine.
    const Eigen::ArrayXd t = lighthill_inverse::theta_grid(32);
    const Eigen::ArrayXd twice = build_log_q0(t, Json::array({Json::array({2, 0.1, 0}), Json::array({2, 0.1, 0})}));
    EXPECT_LT((twice - 0.2 * (2 * t).cos()).abs().maxCoeff(), 1e-15);
    const Eigen::ArrayXd neg = build_log_q0(t, Json::array({Json::array({-3, 0.0, 0.1})}));
    EXPECT_LT((neg + 0.1 * (3 * t).sin()).abs().maxCoeff(), 1e-15);
}

TEST(LighthillDesign, ChordLineContourAndZeroLiftAngle) {
    // A sin 2θ term cambers the section: the chord line tilts against the
    // zero-lift line, the nose drops, and the chord-line contour runs from
    // (0, 0) to (1, 0).
    Json s = start_settings();
    s["harmonics"] = Json::array({Json::array({2, -0.1, 0.05})});
    const DesignResult r = run_design(s);
    EXPECT_LT(r.alpha0_deg, -0.5);
    EXPECT_GT(r.alpha0_deg, -2.0);
    EXPECT_NEAR(r.x_chord[0], 1.0, 1e-12);
    EXPECT_NEAR(r.y_chord[0], 0.0, 1e-12);
    EXPECT_NEAR(r.x_chord.minCoeff(), 0.0, 1e-12);
    EXPECT_NEAR(r.Cm0, -4 * kPi * 0.05 / (r.chord * r.chord), 1e-12);
}

// The stated lift belongs to the contour kept: the catalogue's conformal map
// analyses the chord-line contour at the polar's angles and the design's own
// angle. Angles taken from the zero-lift line instead stated CL 0 at 0°,
// where the first section gives 0.114, and 0.454 at 4° for its 0.567.
TEST(LighthillDesign, StatedLiftIsThatOfTheChordLineContour) {
    for (const char* terms : {"[[2, -0.1, 0.05]]", "[[2, -0.1, -0.04], [3, 0.0, -0.025]]"}) {
        SCOPED_TRACE(terms);
        Json s = start_settings();
        s["harmonics"] = Json::parse(terms);
        s["n_grid"] = 2048;
        s["alpha_start"] = 0.0;
        s["alpha_end"] = 8.0;
        s["alpha_step"] = 4.0;
        const DesignResult r = run_design(s);
        ASSERT_GT(std::fabs(r.alpha0_deg), 0.5);
        Eigen::MatrixX2d points(r.x_chord.size(), 2);
        points.col(0) = r.x_chord.matrix();
        points.col(1) = r.y_chord.matrix();
        const TheoryRun run = theodorsen_analysis::TheodorsenEngine().run_airfoil(
            "Lighthill", points, Json{{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), r.polar.size());
        for (size_t k = 0; k < r.polar.size(); ++k) {
            const TheoryPoint& p = run.result.points[k];
            ASSERT_TRUE(p.converged && p.values.contains("CL") && p.values.at("CL")) << p.request;
            EXPECT_NEAR(r.polar[k].alpha, p.request, 1e-12);
            EXPECT_NEAR(r.polar[k].CL, *p.values.at("CL"), 0.005 * std::max(std::fabs(*p.values.at("CL")), 0.1))
                << p.request;
        }
        // The representative angle (5°) on the same line as the polar.
        EXPECT_NEAR(r.CL, r.polar[1].CL * std::sin((5.0 - r.alpha0_deg) * kPi / 180) /
                              std::sin((4.0 - r.alpha0_deg) * kPi / 180), 1e-12);
    }
}

TEST(LighthillDesign, Refusals) {
    Json s = start_settings();
    s["harmonics"] = Json::array();
    EXPECT_EQ(message(s), "Fourier係数(n, a_n, b_n)を1つ以上指定してください");
    s = start_settings();
    s["harmonics"] = Json::array({Json::array({2, 0.1, 0.0}), Json::array({3, 0.0, -0.025})});  // inside out
    EXPECT_NE(message(s).find("翼型になりません"), std::string::npos);
    // So strong a thickness term that the raw contour spans beyond 1e154.
    s["harmonics"] = Json::array({Json::array({2, 700.0, 0.0})});
    EXPECT_NE(message(s).find("翼型になりません"), std::string::npos);
    s = start_settings();
    s["n_grid"] = 15;
    EXPECT_EQ(english_form(message(s)), "n must be at least 16");
    s["n_grid"] = "nan";
    EXPECT_THROW(run_design(s), InvalidValue);
    // An angle that is no finite number gives no lift to show.
    for (const char* key : {"alpha_deg", "alpha_start", "alpha_end", "alpha_step"}) {
        for (const char* bad : {"nan", "inf", "-inf"}) {
            s = start_settings();
            s[key] = bad;
            EXPECT_EQ(message(s), std::string("設定が有限の数値ではありません: ") + key) << key << " = " << bad;
        }
    }
    s = start_settings();
    s["alpha_step"] = 0.0;
    EXPECT_EQ(message(s), "迎角刻みは正の値でなければなりません");
    s = start_settings();
    s["harmonics"].push_back(Json::array({360, 0.001, 0.0}));
    EXPECT_NE(message(s).find("|n| < n_grid/2"), std::string::npos);
    s = start_settings();
    s["harmonics"].push_back(Json::array({1e30, 0.001, 0.0}));
    EXPECT_THROW(run_design(s), InvalidValue);
    s = start_settings();
    s["harmonics"].push_back(Json::array({2, 0.001}));
    EXPECT_THROW(run_design(s), InvalidValue);
    // A coefficient that is no number is named; number text is read.
    s = start_settings();
    s["harmonics"].push_back(Json::array({5, "much", 0.0}));
    EXPECT_EQ(message(s), "Fourier係数が数値ではありません: \"much\"");
    s = start_settings();
    s["harmonics"].push_back(Json::array({5, Json::object(), 0.0}));
    EXPECT_EQ(message(s), "Fourier係数が数値ではありません: {}");
    // A sweep of more angles than a table can hold is refused before it runs.
    s = start_settings();
    s["alpha_step"] = 1e-9;
    EXPECT_EQ(message(s), "C_L–α 表の点数が多すぎます（迎角の範囲と刻みを見直してください）");
    EXPECT_TRUE(available());
}
