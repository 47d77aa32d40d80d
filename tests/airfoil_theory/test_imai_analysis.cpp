// The catalogue adapter of Imai's method: settings and clamps, the sweep,
// progress and cancellation, bad contours, the stored values against the
// exact Joukowski flow and the Theodorsen adapter, the trailing-edge
// closure and the marking of unusable mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/imai_analysis.h"
#include "airfoil_theory/cancel_during_mapping.h"
#include "airfoil_theory/theory_engines.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "imai_test_sections.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::imai_analysis;

namespace {

constexpr double kPi = std::numbers::pi;

struct Reports {
    std::vector<std::tuple<int, int, std::string>> calls;
    ProgressFn fn() {
        return [this](int i, int n, const std::string& m) { calls.emplace_back(i, n, m); };
    }
};

double value(const TheoryPoint& p, const char* key) { return *p.values.at(key); }

// Zero-lift angle (degrees) and CL at 4 degrees from the sweep 0, 4 of a
// result, as CL = k sin(alpha - alpha0).
std::pair<double, double> lift_line(const TheoryResult& r) {
    const double c0 = value(r.points.at(0), "CL"), c4 = value(r.points.at(1), "CL");
    const double s = std::sin(4 * kPi / 180), c = std::cos(4 * kPi / 180);
    return {std::atan2(-c0, (c4 - c * c0) / s) * 180 / kPi, c4};
}

const Json kZeroFour = {{"alpha_start", 0.0}, {"alpha_end", 4.0}, {"alpha_step", 4.0}, {"want_cp", false}};

}  // namespace

TEST(ImaiAnalysis, SettingsClampsAndSweep) {
    const ImaiConfig d = config_from_settings("A", Json::object());
    EXPECT_EQ(d.n_panel, 512);
    EXPECT_EQ(d.n_harmonics, 40);
    EXPECT_EQ(d.iter_limit, 120);
    EXPECT_EXACT(d.tolerance, 1e-10);
    EXPECT_EXACT(d.relax, 0.3);
    EXPECT_TRUE(d.want_cp);
    EXPECT_EQ(d.airfoil_label, "A");
    EXPECT_EQ(d.sweep_values().size(), 19u);

    struct Case {
        Json settings;
        int n_panel, n_harmonics, iter_limit;
        double relax;
    };
    const Case cases[] = {
        {{{"resolution", 100}}, 128, 40, 120, 0.3},
        {{{"resolution", 5000}}, 4096, 40, 120, 0.3},
        {{{"resolution", 512.9}}, 512, 40, 120, 0.3},
        {{{"n_harmonics", 1}}, 512, 4, 120, 0.3},
        {{{"n_harmonics", 300}}, 512, 255, 120, 0.3},
        {{{"resolution", 128}, {"n_harmonics", 64}}, 128, 63, 120, 0.3},
        {{{"max_iter", 0}}, 512, 40, 5, 0.3},
        {{{"relax", 0}}, 512, 40, 120, 0.05},
        {{{"relax", 2}}, 512, 40, 120, 1.0},
        {{{"relax", "nan"}}, 512, 40, 120, 0.05},
        {{{"resolution", 256}, {"n_harmonics", 60}, {"max_iter", 30}, {"relax", 0.5}}, 256, 60, 30, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        const ImaiConfig cfg = config_from_settings("A", c.settings);
        EXPECT_EQ(cfg.n_panel, c.n_panel);
        EXPECT_EQ(cfg.n_harmonics, c.n_harmonics);
        EXPECT_EQ(cfg.iter_limit, c.iter_limit);
        EXPECT_EXACT(cfg.relax, c.relax);
    }
    EXPECT_THROW(config_from_settings("A", {{"resolution", "x"}}), InvalidValue);

    const auto sweep = [](double start, double end, double step) {
        ImaiConfig c;
        c.start = start;
        c.end = end;
        c.step = step;
        return c.sweep_values();
    };
    EXPECT_EXACT(sweep(5, -5, 2), (std::vector<double>{5, 3, 1, -1, -3, -5}));
    EXPECT_EXACT(sweep(-4, 14, -1), sweep(-4, 14, 1));
    EXPECT_EXACT(sweep(2, 9, 0), std::vector<double>{2.0});
    EXPECT_EQ(sweep(0, 1, 0.3).size(), 4u);
    EXPECT_NEAR(sweep(0, 0.3, 0.1).back(), 0.3, 1e-15);
    EXPECT_EQ(sweep(-4, 12, 0.1).size(), 161u);
}

TEST(ImaiAnalysis, DefaultRunProgressAndRecords) {
    const Eigen::MatrixXd c = halvane::testing::naca4_coordinates("4412", true, 161);
    Reports reports;
    const ImaiRun r = run("NACA 4412", c, Json::object(), reports.fn());
    ASSERT_EQ(r.result.points.size(), 19u);
    EXPECT_FALSE(r.result.aborted);
    EXPECT_EQ(r.engine_file, engine_file());
    // One report before each approximation of the mapping, then one per angle.
    const int steps = r.result.points[0].extra->at("mapping_iterations").get<int>();
    ASSERT_EQ(reports.calls.size(), static_cast<size_t>(steps + 20));
    for (int k = 0; k < steps; ++k)
        EXPECT_EQ(reports.calls[k], std::make_tuple(k, 122, std::string("今井法の逐次写像を計算しています…")));
    EXPECT_EQ(reports.calls[steps], std::make_tuple(0, 19, std::string("α=-4° の今井理論を計算中…")));
    EXPECT_EQ(reports.calls[steps + 19], std::make_tuple(19, 19, std::string("今井コード解析結果を整理しています…")));

    const TheoryPoint& p = r.result.points[4];
    EXPECT_EXACT(p.request, 0.0);
    ASSERT_TRUE(p.cp.has_value());
    EXPECT_EQ(p.cp->rows(), 1024);
    EXPECT_EQ(p.cp->cols(), 3);
    EXPECT_EXACT(value(p, "CD"), 0.0);
    EXPECT_FALSE(p.values.at("Top_Xtr").has_value());
    const Json& e = *p.extra;
    for (const char* key : {"alpha0_deg", "alpha_ideal_deg", "aerodynamic_center_x", "aerodynamic_center_y",
                            "delta_deg", "beta_deg", "mapping_converged", "mapping_iterations", "shape_error",
                            "constraint_residuals", "CmF"})
        EXPECT_TRUE(e.contains(key)) << key;
    EXPECT_EQ(e.at("constraint_residuals").size(), 4u);
    // The moment about the quarter chord follows from CmF about F.
    const double cl = value(p, "CL");
    EXPECT_NEAR(value(p, "CM"),
                -e.at("CmF").get<double>() - cl * (e.at("aerodynamic_center_x").get<double>() - 0.25), 1e-15);
    // The stagnation point: Cp reaches 1 near the leading edge, and the
    // trailing edge is the rear stagnation point.
    EXPECT_NEAR(p.cp->col(2).maxCoeff(), 1.0, 1e-3);
    EXPECT_EXACT((*p.cp)(0, 2), 1.0);

    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        size_t a = 0;
        for (size_t b; (b = r.result.log.find('\n', a)) != std::string::npos; a = b + 1)
            out.push_back(r.result.log.substr(a, b - a));
        out.push_back(r.result.log.substr(a));
        return out;
    }();
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[2], "翼型: NACA 4412");
    EXPECT_EQ(lines[3], "入力点数: 161 / 写像格子: 512 / 調和次数: 40");
    EXPECT_EQ(lines[5], "緩和係数=0.300  許容誤差=1.000e-10");
    EXPECT_EQ(lines[9].rfind("拘束残差: eq2.10=", 0), 0u);
    EXPECT_EQ(lines[10], "前提: 非粘性・非圧縮の二次元ポテンシャル流。CD=0、Reynolds数は非適用。");

    // Without pressure, no pressure rows; without a callback, no report.
    const ImaiRun q = run("NACA 4412", c, {{"want_cp", false}, {"alpha_start", 2.0}, {"alpha_end", 2.0}});
    ASSERT_EQ(q.result.points.size(), 1u);
    EXPECT_FALSE(q.result.points[0].cp.has_value());
    EXPECT_EXACT(value(q.result.points[0], "CL"), value(r.result.points[6], "CL"));
}

TEST(ImaiAnalysis, Cancellation) {
    const Eigen::MatrixXd c = halvane::testing::naca4_coordinates("2412", true, 121);
    Reports early;
    const ImaiRun none = run("x", c, kZeroFour, early.fn(), [] { return true; });
    EXPECT_TRUE(none.result.aborted);
    EXPECT_TRUE(none.result.points.empty());
    EXPECT_TRUE(none.result.log.empty());
    EXPECT_EQ(early.calls.size(), 1u);

    Reports later;
    const ImaiRun some = run("x", c, Json::object(), later.fn(), [&] {  // before angle 3
        return !later.calls.empty() && std::get<0>(later.calls.back()) == 2 && std::get<1>(later.calls.back()) == 19;
    });
    EXPECT_TRUE(some.result.aborted);
    EXPECT_EQ(some.result.points.size(), 3u);
    EXPECT_FALSE(some.result.log.empty());
    EXPECT_EQ(later.calls.back(), std::make_tuple(19, 19, std::string("今井コード解析結果を整理しています…")));
}

// Cancel during the mapping stops it within an approximation: each reports
// its progress, and a run cut short has no point to call converged.
TEST(ImaiAnalysis, CancelStopsTheMappingBetweenApproximations) {
    const Eigen::MatrixXd c = halvane::testing::naca4_coordinates("2412", true, 121);
    Json settings = kZeroFour;
    settings["max_iter"] = 500;
    halvane::testing::CancelDuringMapping stop{502, 3};
    const ImaiRun r = run("x", c, settings, stop.progress(), stop.cancelled());
    EXPECT_TRUE(r.result.aborted);
    EXPECT_TRUE(r.result.points.empty());
    EXPECT_EQ(stop.seen, 3);
}

TEST(ImaiAnalysis, BadContoursAreRefusedBeforeAnyReport) {
    const Eigen::MatrixXd good = halvane::testing::naca4_coordinates("0012", true, 41);
    Eigen::MatrixXd nonfinite = good.topRows(5);
    nonfinite(2, 1) = std::nan("");
    Eigen::MatrixXd flat = good;
    flat.col(0).setConstant(0.5);
    Eigen::MatrixXd from_le = good.bottomRows(21);
    // The lower surface raised over mid-chord through the upper one: no
    // section (the mapping gave C_L 0.49 at 4 deg on it).
    Eigen::MatrixXd raised = good;
    Eigen::Index nose = 0;
    raised.col(0).minCoeff(&nose);
    for (Eigen::Index k = nose + 1; k < raised.rows(); ++k)
        if (raised(k, 0) > 0.3 && raised(k, 0) < 0.6) raised(k, 1) = 0.1;
    const std::vector<std::pair<Eigen::MatrixXd, std::string>> cases = {
        {raised, "翼型の座標の輪郭が自己交差しています。座標を見直してください"},
        {good.topRows(4), "翼型座標が不足しています"},
        {nonfinite, "有効な翼型座標が不足しています"},
        {flat, "翼弦長が0です"},
        {from_le, "後縁→上面→前縁→下面→後縁の閉輪郭を認識できません"},
    };
    for (const auto& [coords, message] : cases) {
        SCOPED_TRACE(message);
        Reports reports;
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run("x", coords, kZeroFour, reports.fn()); }),
                  message);
        EXPECT_TRUE(reports.calls.empty());
    }
    // Under three distinct abscissae on a surface.
    Eigen::MatrixXd thin(6, 2);
    thin << 1, 0, 1, 0.01, 0, 0, 0.5, -0.05, 0.7, -0.03, 1, -0.01;
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { run("x", thin, kZeroFour); }),
              "上面または下面の座標点が不足しています");
}

TEST(ImaiAnalysis, JoukowskiMomentAboutTheQuarterChord) {
    // Checked in the engine against the exact flow; here the stored moment.
    const halvane::testing::JoukowskiSection j(0.9, 6 * kPi / 180, 800);
    const ImaiRun r = run("Joukowski", j.coordinates,
                          {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 8.0}, {"want_cp", false}});
    ASSERT_EQ(r.result.points.size(), 2u);
    EXPECT_NEAR(value(r.result.points[0], "CL"), j.cl(0.0), 1e-3);
    EXPECT_NEAR(value(r.result.points[0], "CM"), -0.1652, 1e-3);
    EXPECT_NEAR(value(r.result.points[1], "CM"), -0.1725, 1e-3);
    EXPECT_TRUE(r.result.points[0].converged);
}

// A mapping stopped short of its tolerance gives its points only while it
// reproduces the contour to a thousandth of the chord: on a 12 % symmetric
// Joukowski section of 69 points, 127 harmonics stopped after 5
// approximations are 9e-3 chords off while the lift is 1.3 % off; given
// 500 the same mapping converges and meets the exact lift.
TEST(ImaiAnalysis, AMappingThatMissedItsToleranceFarFromTheContourGivesNoPoints) {
    const halvane::testing::JoukowskiSection j(1.0 / 1.09, 0.0, 68);
    const Json settings = {{"resolution", 1024}, {"n_harmonics", 127}, {"relax", 0.3}, {"tolerance", 1e-10}, {"alpha_start", 7.0},
                           {"alpha_end", 7.0},   {"alpha_step", 1.0},  {"want_cp", false}};
    Json loose = settings, settled = settings;
    loose["max_iter"] = 5;
    settled["max_iter"] = 500;
    const ImaiRun missed = run("Joukowski", j.coordinates, loose);
    ASSERT_EQ(missed.result.points.size(), 1u);
    EXPECT_FALSE(missed.result.points[0].converged);
    const ImaiRun met = run("Joukowski", j.coordinates, settled);
    ASSERT_EQ(met.result.points.size(), 1u);
    EXPECT_TRUE(met.result.points[0].converged);
    EXPECT_NEAR(value(met.result.points[0], "CL") / j.cl(7.0 * kPi / 180.0), 1.0, 1e-3);
}

// The finest harmonic order the dialog offers, with its largest limit of
// approximations, settles on the exact lift; the log says how far the
// relaxation had to come down on the way, beside the one asked for.
TEST(ImaiAnalysis, TheFinestHarmonicsSettleAndTheLogNamesTheLoweredRelaxation) {
    const halvane::testing::JoukowskiSection j(0.9, 6 * kPi / 180, 800);
    Json settings = kZeroFour;
    settings["n_harmonics"] = 160;
    settings["max_iter"] = 500;
    const ImaiRun r = run("Joukowski", j.coordinates, settings);
    ASSERT_EQ(r.result.points.size(), 2u);
    for (const TheoryPoint& p : r.result.points) {
        EXPECT_TRUE(p.converged) << p.request;
        EXPECT_TRUE(p.extra->at("mapping_converged").get<bool>());
        EXPECT_LT(p.extra->at("mapping_iterations").get<int>(), 500);
        EXPECT_NEAR(value(p, "CL") / j.cl(p.request * kPi / 180), 1.0, 1e-3) << p.request;
    }
    EXPECT_NE(r.result.log.find("緩和係数=0.300  "), std::string::npos);
    const std::string lead = "緩和係数は係数変化が続けて増えたため一時 ";
    const size_t at = r.result.log.find(lead);
    ASSERT_NE(at, std::string::npos);
    const std::string line = r.result.log.substr(at, r.result.log.find('\n', at) - at);
    const std::string figure = line.substr(lead.size(), 5);
    const double lowest = parse_double(figure).value_or(NAN);
    EXPECT_GE(lowest, 0.05);
    EXPECT_LT(lowest, 0.3);
    EXPECT_EQ(english_form(line), "The relaxation factor was lowered for a while, to as little as " + figure +
                                      ", as the coefficient change kept growing");
}

// The catalogue's NACA 2412 of 241 points at the finest harmonic order: the
// leading-edge angle feeds back on itself so strongly there that it swung
// about its answer for 2000 passes at every relaxation the dialog offers.
// Each relaxation now settles within the dialog's largest limit, on one
// fixed point, which agrees with the Theodorsen-Garrick map of the contour.
TEST(ImaiAnalysis, TheCatalogueNaca2412SettlesAtTheFinestHarmonicsFromAnyRelaxation) {
    const Eigen::MatrixXd c = halvane::testing::naca4_coordinates("2412", true);
    Json ts = kZeroFour;
    ts["resolution"] = 512;
    const auto [t0, tcl4] = lift_line(theory_engines::engine("theodorsen")->run_airfoil("2412", c, ts).result);
    std::vector<double> lifts;
    for (const double relax : {0.3, 0.5, 1.0}) {
        SCOPED_TRACE(relax);
        Json settings = kZeroFour;
        settings["n_harmonics"] = 160;
        settings["max_iter"] = 500;
        settings["relax"] = relax;
        const ImaiRun r = run("2412", c, settings);
        ASSERT_EQ(r.result.points.size(), 2u);
        for (const TheoryPoint& p : r.result.points) {
            EXPECT_TRUE(p.converged) << p.request;
            EXPECT_TRUE(p.extra->at("mapping_converged").get<bool>());
            EXPECT_LT(p.extra->at("mapping_iterations").get<int>(), 500);
        }
        const auto [a0, cl4] = lift_line(r.result);
        EXPECT_NEAR(a0, t0, 0.1);
        EXPECT_NEAR(cl4, tcl4, 0.01 * tcl4);
        lifts.push_back(cl4);
    }
    EXPECT_NEAR(lifts[1], lifts[0], 1e-6);
    EXPECT_NEAR(lifts[2], lifts[0], 1e-6);
}

TEST(ImaiAnalysis, NacaSectionsAgreeWithTheodorsenAndOpenEdgesAreClosed) {
    const auto theodorsen = theory_engines::engine("theodorsen");
    for (const char* code : {"0012", "2412", "4412"}) {
        SCOPED_TRACE(code);
        const Eigen::MatrixXd c = halvane::testing::naca4_coordinates(code, true);
        const auto [a0, cl4] = lift_line(run(code, c, kZeroFour).result);
        Json ts = kZeroFour;
        ts["resolution"] = 512;
        const auto [t0, tcl4] = lift_line(theodorsen->run_airfoil(code, c, ts).result);
        EXPECT_NEAR(a0, t0, 0.1);
        EXPECT_NEAR(cl4, tcl4, 0.01 * tcl4);
    }
    // NACA 4412 with its 0.25 % gap is closed before the mapping.
    const ImaiRun closed = run("closed", halvane::testing::naca4_coordinates("4412", true), kZeroFour);
    const ImaiRun open = run("open", halvane::testing::naca4_coordinates("4412", false), kZeroFour);
    const auto [ca0, ccl] = lift_line(closed.result);
    const auto [oa0, ocl] = lift_line(open.result);
    EXPECT_NEAR(oa0, ca0, 0.02);
    EXPECT_NEAR(ocl, ccl, 0.005 * ccl);
    EXPECT_NE(open.result.log.find("後縁の開き"), std::string::npos);
    EXPECT_EQ(closed.result.log.find("後縁の開き"), std::string::npos);
}

TEST(ImaiAnalysis, MappingsThatMissTheirToleranceAreMarked) {
    const Eigen::MatrixXd c = halvane::testing::naca4_coordinates("4412", true);
    // A limit cycle a little above the tolerance still reproduces the
    // contour: the points stand, the log says so.
    const ImaiRun routine = run("x", c, {{"alpha_start", 0.0}, {"alpha_end", 0.0}, {"max_iter", 20}});
    const TheoryPoint& p = routine.result.points.at(0);
    EXPECT_FALSE(p.extra->at("mapping_converged").get<bool>());
    EXPECT_EQ(p.extra->at("mapping_iterations").get<int>(), 20);
    EXPECT_TRUE(p.converged);
    EXPECT_NE(routine.result.log.find("  収束=False  "), std::string::npos);
    EXPECT_EQ(routine.result.log.substr(routine.result.log.rfind('\n') + 1),
              "警告: 指定反復回数内で写像係数が許容誤差まで収束しませんでした。");

    // Stopped far short of a strongly cambered section: five approximations
    // at the smallest relaxation have hardly left the flat plate.
    const ImaiRun wild = run("x", halvane::testing::naca4_coordinates("6412", true),
                             {{"alpha_start", 0.0}, {"alpha_end", 0.0}, {"relax", 0.05}, {"max_iter", 5}});
    const TheoryPoint& w = wild.result.points.at(0);
    EXPECT_GT(w.extra->at("shape_error").get<double>(), 0.01);
    EXPECT_FALSE(w.converged);
    EXPECT_NE(wild.result.log.find("全点を未収束として扱います"), std::string::npos);
}

// A mapping of too few harmonics settles on a contour that misses the lift
// of a cambered section by per cent: such points are held against the panel
// solution of the contour and not filed as converged. Reference: the exact
// lift of a cambered Joukowski section.
TEST(ImaiAnalysis, TooFewHarmonicsToCarryTheLiftGiveNoPoints) {
    // A thick one (c 0.8): with 4 harmonics the lift comes out 4.1 % short of
    // the exact 0.730 at 0 degrees and 2.4 % short of 1.252 at 4.
    const halvane::testing::JoukowskiSection j(0.8, 6 * kPi / 180, 400);
    Json settings = kZeroFour;
    settings["n_harmonics"] = 4;
    const ImaiRun r = run("Joukowski", j.coordinates, settings);
    ASSERT_EQ(r.result.points.size(), 2u);
    for (const TheoryPoint& p : r.result.points) {
        if (!p.converged) continue;
        const double exact = j.cl(p.request * kPi / 180);
        EXPECT_NEAR(value(p, "CL"), exact, 0.02 * exact) << "α = " << p.request;
    }
}

TEST(ImaiAnalysis, MappingsStoppedShortOfTheirEndConditionsGiveNoPoints) {
    // A cambered Joukowski section: every point filed as converged must carry
    // the exact lift to 1 %. Stopping the iteration early, or asking for more
    // harmonics than it settles with, leaves an iterate that fits the outline
    // to a few thousandths of the chord but misses the lift by 2 %.
    const halvane::testing::JoukowskiSection j(0.9, 4 * kPi / 180, 400);
    const Json cases[] = {Json::object(), {{"max_iter", 10}}, {{"n_harmonics", 80}, {"resolution", 1024}}};
    for (const Json& extra : cases) {
        SCOPED_TRACE(extra.dump());
        Json settings = kZeroFour;
        settings.update(extra);
        const ImaiRun r = run("Joukowski", j.coordinates, settings);
        ASSERT_EQ(r.result.points.size(), 2u);
        if (extra.empty()) {
            EXPECT_TRUE(r.result.points[0].converged);
        }
        for (const TheoryPoint& p : r.result.points) {
            if (!p.converged) continue;
            const double exact = j.cl(p.request * kPi / 180);
            EXPECT_NEAR(value(p, "CL"), exact, 0.01 * exact) << "α = " << p.request;
        }
    }
}

// Old section tables of 33 points: within 1 % of XFOIL's inviscid lift on
// the same points (Debian's xfoil 6.99 by hand: LOAD of the points with the
// trailing edge closed as the adapter closes it, PPAR N 300, OPER, PACC,
// ALFA 0 and 4). Read by straight lines in x, GOE 164 came out 2.6 % low;
// Dayton-Wright 6, a blunt nose, kept swinging between two leading-edge
// angles once the mapping read the smooth contour.
TEST(ImaiAnalysis, SparseFilesAgainstXfoil) {
    const struct {
        const char* file;
        double cl[2];
    } files[] = {
        {"goe164.dat", {0.8362, 1.3040}},
        {"daytonwright6.dat", {0.7049, 1.1924}},
    };
    for (const auto& f : files) {
        HALVANE_NEED_AIRFOIL_DATA(f.file);
        SCOPED_TRACE(f.file);
        const Eigen::MatrixX2d points =
            database::parse_dat(halvane::testing::airfoil_data_dir() / f.file, false).coordinates;
        const ImaiRun r = run(f.file, points, kZeroFour);
        ASSERT_EQ(r.result.points.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const TheoryPoint& p = r.result.points[i];
            EXPECT_TRUE(p.converged) << p.request;
            EXPECT_NEAR(value(p, "CL"), f.cl[i], 0.01 * f.cl[i]) << p.request;
        }
    }
}
