// The Eppler program as a catalogue theory engine: settings and their
// checks, the outline preparation, the sweep in blocks, the mapping of the
// results onto the catalogue's points, the log, progress and cancellation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/eppler_analysis.h"
#include "airfoil_theory/eppler_api.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "eppler_test_checks.h"
#include "common/text.h"
#include "support/test_support.h"

namespace ea = halvane::eppler_analysis;
using halvane::InvalidValue;
using halvane::Json;

namespace {

Eigen::MatrixXd naca(const char* code, int n, bool closed_te = true) {
    const auto c = halvane::theodorsen::naca4(code, n, closed_te);
    Eigen::MatrixXd m(c.x.size(), 2);
    m.col(0) = c.x.matrix();
    m.col(1) = c.y.matrix();
    return m;
}

// The points of a file of the airfoil collection, when it is there.
std::optional<Eigen::MatrixXd> data_file(const char* name) {
    const auto data = halvane::testing::airfoil_data_dir();
    if (data.empty() || !std::filesystem::exists(data / name)) return std::nullopt;
    halvane::eppler::Eppler reader;
    reader.load_selig(data / name);
    const auto [x, y] = reader.coordinates();
    Eigen::MatrixXd m(x.size(), 2);
    m.col(0) = x;
    m.col(1) = y;
    return m;
}

struct Progress {
    std::vector<int> steps;
    std::vector<int> totals;
    std::vector<std::string> texts;
    halvane::ProgressFn fn() {
        return [this](int s, int t, const std::string& m) {
            steps.push_back(s);
            totals.push_back(t);
            texts.push_back(m);
        };
    }
};

TEST(EpplerAdapter, SweepValues) {
    ea::EpplerConfig c;
    EXPECT_EQ(c.sweep_values().size(), 19u);
    c.step = 0.0;
    EXPECT_EXACT(c.sweep_values(), std::vector<double>{-4.0});
    c = {};
    c.start = c.end = 3.0;
    EXPECT_EXACT(c.sweep_values(), std::vector<double>{3.0});
    c.end = 3.0 * (1.0 + 1e-10);
    EXPECT_EQ(c.sweep_values().size(), 1u);
    c = {};
    c.start = 14.0;
    c.end = -4.0;
    for (const double step : {1.0, -1.0}) {
        c.step = step;
        const auto v = c.sweep_values();
        ASSERT_EQ(v.size(), 19u);
        EXPECT_EXACT(v.front(), 14.0);
        EXPECT_EXACT(v.back(), -4.0);
    }
    c = {};
    c.start = 0.0;
    c.end = 1.0;
    c.step = 0.3;
    const auto v = c.sweep_values();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_DOUBLE_EQ(v[3], 0.9);
}

TEST(EpplerAdapter, OutlinePreparation) {
    const Eigen::MatrixXd m = naca("2412", 121);
    // 81 points: 41 on the upper surface, the leading edge once.
    const Eigen::MatrixX2d p = ea::prepare_coordinates(m, 81);
    ASSERT_EQ(p.rows(), 81);
    EXPECT_DOUBLE_EQ(p(40, 0), 0.0);
    EXPECT_GT(p(20, 1), 0.0);
    EXPECT_LT(p(60, 1), 0.0);
    EXPECT_DOUBLE_EQ(p(0, 0), 1.0);
    // The points close in on both edges: next to the trailing and the
    // leading edge they lie about a fifth of the mid-surface spacing apart.
    const auto gap = [&p](int k) { return (p.row(k + 1) - p.row(k)).norm(); };
    EXPECT_NEAR(gap(0) / gap(20), 0.21, 0.02);
    EXPECT_NEAR(gap(39) / gap(20), 0.21, 0.02);
    EXPECT_NEAR(gap(40) / gap(20), 0.21, 0.02);
    EXPECT_EQ(ea::prepare_coordinates(m, 10).rows(), 31);
    EXPECT_EQ(ea::prepare_coordinates(m, 500).rows(), 220);
    EXPECT_EQ(ea::prepare_coordinates(m, 80).rows(), 80);

    // Lower surface first, any unit: the same outline.
    const Eigen::MatrixXd reversed = 3.0 * m.colwise().reverse();
    EXPECT_TRUE(ea::prepare_coordinates(reversed, 81).isApprox(p, 1e-12));
    // A loop listed from a point along its upper or lower surface: the
    // same outline.
    for (Eigen::Index start : {30, 90}) {
        const Eigen::Index n = m.rows() - 1;  // the trailing edge is not repeated in the turned list
        Eigen::MatrixXd turned(n, 2);
        for (Eigen::Index k = 0; k < n; ++k) turned.row(k) = m.row((start + k) % n);
        EXPECT_TRUE(ea::prepare_coordinates(turned, 81).isApprox(p, 1e-12)) << start;
    }
    // Repeated and non-finite rows are dropped.
    Eigen::MatrixXd dirty(m.rows() + 2, 2);
    dirty << m.topRows(10), m.row(9), Eigen::RowVector2d(NAN, 0.0), m.bottomRows(m.rows() - 10);
    EXPECT_TRUE(ea::prepare_coordinates(dirty, 81).isApprox(p, 1e-12));

    EXPECT_INVALID(ea::prepare_coordinates(m.topRows(4), 81), "翼型座標が不足しています");
    EXPECT_INVALID(ea::prepare_coordinates(Eigen::MatrixXd::Ones(10, 3), 81),
                   "翼型座標が不足しています");
    Eigen::MatrixXd five = m.topRows(5);
    five(2, 0) = NAN;
    EXPECT_INVALID(ea::prepare_coordinates(five, 81),
                   "後縁→上面→前縁→下面→後縁の座標順ではありません");
    // Starting at the leading edge.
    const Eigen::MatrixXd from_le = m.bottomRows(61);
    EXPECT_INVALID(ea::prepare_coordinates(from_le, 81),
                   "後縁→上面→前縁→下面→後縁の座標順ではありません");
    Eigen::MatrixXd flat = m;
    flat.col(0).setConstant(0.5);
    EXPECT_INVALID(ea::prepare_coordinates(flat, 81), "翼弦長が0です");
}

// NACA 0012 half thickness of the classic blunt-edged form.
double naca0012_half_thickness(double x) {
    return 0.6 * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x -
                  0.1015 * x * x * x * x);
}

TEST(EpplerAdapter, CoarseOutlineGivesTheSmoothSection) {
    // A catalogue-like file of 69 points: the prepared points lie on the
    // section itself, not on the chords between the file's points, whose
    // kinks would show as wiggles in the velocities and trip the laminar
    // layer early.
    const Eigen::MatrixXd coarse = naca("0012", 69, false), fine = naca("0012", 1001, false);
    for (const int n : {81, 161}) {
        const Eigen::MatrixX2d p = ea::prepare_coordinates(coarse, n);
        for (Eigen::Index k = 0; k < p.rows(); ++k) {
            if (p(k, 0) < 0.02) continue;
            EXPECT_NEAR(std::fabs(p(k, 1)), naca0012_half_thickness(p(k, 0)), 1e-5)
                << n << " " << k;
        }
    }
    const Json settings{{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0}};
    const ea::EpplerRun a = ea::run("coarse", coarse, settings);
    const ea::EpplerRun b = ea::run("fine", fine, settings);
    for (size_t i = 0; i < 2; ++i) {
        const auto& va = a.result.points[i].values;
        const auto& vb = b.result.points[i].values;
        EXPECT_NEAR(*va.at("Top_Xtr"), *vb.at("Top_Xtr"), 0.005) << i;
        EXPECT_NEAR(*va.at("Bot_Xtr"), *vb.at("Bot_Xtr"), 0.005) << i;
        EXPECT_NEAR(*va.at("CD"), *vb.at("CD"), 0.01 * *vb.at("CD")) << i;
    }
}

// Catalogue files as stored (repaired), inviscid at 4 degrees, against
// XFOIL 6.99 run by hand on the stored coordinates written with eight
// decimals: LOAD, PPAR N 300, OPER, PACC, ALFA 0 4 8 (-4 0 4 8 12 for the
// files with no base or one below 2 % of the chord), the CL column of the
// polar file. A lift within 2.5 % of XFOIL's is shown; one that misses it is
// withheld with the reason: where a surface hooks down into a wide base
// (S9104BTE), a tab ends the upper surface (FX 77-W-270), and on sections
// with a thin base (S9104, 0.4 %; NASA SC(2)-0606) or none (E 378).
//
// Sections whose last segment hooks by 35 to 48 degrees over the last 0.1 %
// of the chord (FX 80-080, AH 81-K-144 W-F Klappe, AH 80-129) take the
// reference of PPAR N 400 T 10 instead: XFOIL's default trailing-edge panels
// are longer than the hook, and its lift there moves by up to 16 % as they
// shrink (FX 80-080 at 4 degrees: 0.8682 with N 300, 0.9749 with N 350 T 10,
// 0.9753 with N 400 T 10). The method's points do not resolve the hook
// either: FX 80-080 and the Klappe file miss by 10 and 13 % and are
// withheld; AH 80-129, whose lift the hook hardly moves, is shown.
TEST(EpplerAdapter, LiftIsHeldAgainstThePanelSolution) {
    struct Case {
        const char* file;
        double xfoil_cl;
        bool shown;
    };
    for (const Case& c : {Case{"hs1430.dat", 1.0785, true}, Case{"fx79w660a.dat", 0.8845, true},
                          Case{"naca4412.dat", 0.9903, true}, Case{"fx80080.dat", 0.9753, false},
                          Case{"ah81k144wfKlappe.dat", 0.9537, false}, Case{"ah80129.dat", 0.8092, true},
                          Case{"s9104BTE.dat", 2.7348, false}, Case{"fx77w270.dat", 1.1093, false},
                          Case{"naca23021.dat", 0.6001, true}, Case{"s9104.dat", 3.1010, false},
                          Case{"sc20606.dat", 0.7846, false}, Case{"e378.dat", 1.0220, false}}) {
        SCOPED_TRACE(c.file);
        HALVANE_NEED_AIRFOIL_DATA(c.file);
        const Eigen::MatrixX2d coords =
            halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / c.file, true).coordinates;
        const halvane::Json settings = {{"alpha_start", 4.0}, {"alpha_end", 4.0}, {"want_cp", false}, {"want_bl", false}};
        const ea::EpplerRun run = ea::run(c.file, coords, settings);
        ASSERT_EQ(run.result.points.size(), 1u);
        const halvane::TheoryPoint& p = run.result.points[0];
        const bool noted = run.result.log.find("(揚力がパネル法の解と合いません。この値は信頼できません)") != std::string::npos &&
                           run.result.log.find("パネル法の確認: 1 個の迎角で") != std::string::npos;
        const double miss = std::abs(p.values.at("CL").value() - c.xfoil_cl);
        EXPECT_EQ(p.converged, c.shown);
        EXPECT_EQ(noted, !c.shown);
        if (c.shown) {
            EXPECT_LT(miss, 0.025 * c.xfoil_cl);
        } else {
            EXPECT_GT(miss, 0.025 * c.xfoil_cl);
        }
    }
}

// A symmetric section is analysed symmetrically at odd and even point
// counts: a mirror-symmetric outline, no lift at 0 degrees, lift and
// transition mirrored between +alpha and -alpha, inviscid and viscous.
TEST(EpplerAdapter, SymmetricSectionIsAnalysedSymmetrically) {
    std::vector<std::pair<std::string, Eigen::MatrixXd>> sections{
        {"NACA 0012, 69 points", naca("0012", 69, false)}};
    HALVANE_NEED_AIRFOIL_DATA("naca0012.dat");
    if (const auto file = data_file("naca0012.dat")) sections.emplace_back("naca0012.dat", *file);
    for (const auto& [label, m] : sections) {
        for (const int n : {80, 81, 160, 161}) {
            SCOPED_TRACE(label + ", " + std::to_string(n) + " points");
            const Eigen::MatrixX2d p = ea::prepare_coordinates(m, n);
            ASSERT_EQ(p.rows(), n);
            EXPECT_LT((p - p.colwise().reverse() * Eigen::DiagonalMatrix<double, 2>(1.0, -1.0))
                          .cwiseAbs()
                          .maxCoeff(),
                      1e-12);
            for (const bool viscous : {false, true}) {
                const ea::EpplerRun r = ea::run(label, m,
                                                {{"alpha_start", -4.0},
                                                 {"alpha_end", 4.0},
                                                 {"alpha_step", 4.0},
                                                 {"n_panel", n},
                                                 {"want_cp", false},
                                                 {"want_bl", viscous}});
                const auto& pts = r.result.points;
                ASSERT_EQ(pts.size(), 3u);
                const auto cl = [&pts](size_t i) { return *pts[i].values.at("CL"); };
                EXPECT_NEAR(cl(1), 0.0, 1e-4) << viscous;
                EXPECT_NEAR(cl(2), -cl(0), 1e-4) << viscous;
                if (!viscous) {
                    // 0.483 is the inviscid lift of the section by an
                    // independent panel code (XFOIL, 160 panels).
                    EXPECT_NEAR(cl(2), 0.483, 0.01 * 0.483);
                    continue;
                }
                const auto v = [&pts](size_t i, const char* key) { return *pts[i].values.at(key); };
                EXPECT_NEAR(v(1, "Top_Xtr"), v(1, "Bot_Xtr"), 1e-4);
                EXPECT_NEAR(v(2, "Top_Xtr"), v(0, "Bot_Xtr"), 1e-4);
                EXPECT_NEAR(v(2, "Bot_Xtr"), v(0, "Top_Xtr"), 1e-4);
                EXPECT_NEAR(v(2, "CD"), v(0, "CD"), 1e-6);
            }
        }
    }
}

TEST(EpplerAdapter, DefaultRun) {
    const Eigen::MatrixXd m = naca("0012", 121);
    Progress pr;
    const ea::EpplerRun run = ea::run("NACA 0012", m, Json::object(), pr.fn());
    const ea::EpplerConfig& c = run.config;
    EXPECT_EXACT(c.reynolds, 1e6);
    EXPECT_EXACT(c.mach, 0.0);
    EXPECT_EXACT(c.ncrit, 4.0);
    EXPECT_EQ(c.mu, 4);
    EXPECT_EQ(c.iter_limit, 1);
    EXPECT_EQ(c.n_panel, 81);
    EXPECT_EQ(c.airfoil_label, "NACA 0012");
    EXPECT_TRUE(c.want_cp && c.want_bl);
    EXPECT_EQ(run.engine_file, ea::engine_file());
    EXPECT_NE(run.engine_file.find("eppler_api"), std::string::npos);

    const auto& pts = run.result.points;
    ASSERT_EQ(pts.size(), 19u);
    EXPECT_FALSE(run.result.aborted);
    EXPECT_EQ(pr.steps.front(), 0);
    EXPECT_EQ(pr.steps[1], 2);
    EXPECT_EQ(pr.steps.back(), 21);
    EXPECT_EQ(pr.steps.size(), 21u);
    for (const int t : pr.totals) EXPECT_EQ(t, 21);
    EXPECT_EQ(pr.texts[1], "Eppler解析 α=-4°");
    EXPECT_EQ(pr.texts.back(), "Eppler解析結果を整理しています…");

    for (const auto& p : pts) {
        // From 13 degrees on more than a quarter of the upper surface is
        // separated (72 % at 14 degrees, CL 0.66).
        EXPECT_EQ(p.converged, p.request < 12.5) << p.request << " " << p.extra->at("separation_upper");
        EXPECT_EQ(p.values.keys(), (std::vector<std::string>{"alpha", "CL", "CD", "CDp", "CM",
                                                             "Top_Xtr", "Bot_Xtr"}));
        EXPECT_FALSE(p.values.at("CDp").has_value());
        // Transition positions as x/c.
        const double xt = *p.values.at("Top_Xtr"), xb = *p.values.at("Bot_Xtr");
        EXPECT_GE(xt, 0.0);
        EXPECT_LE(xt, 1.0);
        EXPECT_GE(xb, 0.0);
        EXPECT_LE(xb, 1.0);
        // Measured along the surface from the trailing edge, the arc length
        // to the transition point is about 1 - x/c on a thin section.
        EXPECT_NEAR(1.0 - xt, p.extra->at("transition_arc_upper").get<double>(), 0.06);
        ASSERT_TRUE(p.cp.has_value());
        EXPECT_EQ(p.cp->rows(), 81);
        EXPECT_EQ(p.cp->cols(), 3);
        ASSERT_TRUE(p.extra.has_value());
        EXPECT_EQ(p.extra->at("mu").get<int>(), 4);
        EXPECT_TRUE(p.extra->at("cd_upper").is_number());
    }
    // Lift slope 0.11 per degree, less a little for the short separated
    // stretch just ahead of the trailing edge; drag nearly even; the suction
    // side transition moves forward.
    const auto& a4 = pts[8];  // 4 degrees
    const auto& m4 = pts[0];  // -4 degrees
    EXPECT_EXACT(a4.request, 4.0);
    EXPECT_NEAR(*a4.values.at("CL") - *m4.values.at("CL"), 0.88, 0.005);
    EXPECT_NEAR(*a4.values.at("CD"), *m4.values.at("CD"), 0.1 * *a4.values.at("CD"));
    EXPECT_LT(*a4.values.at("Top_Xtr"), *a4.values.at("Bot_Xtr"));
    EXPECT_LT(*m4.values.at("Bot_Xtr"), *m4.values.at("Top_Xtr"));
    EXPECT_LE(a4.cp->col(2).maxCoeff(), 1.0);

    // The log: six header lines, one line per point, the engine report.
    const auto lines = halvane::split(run.result.log, "\n");
    EXPECT_NE(lines[0].find("PROFIL"), std::string::npos);
    EXPECT_EQ(lines[1], "翼型: NACA 0012");
    EXPECT_EQ(lines[2], "入力点数: 121 / Epplerパネル点数: 81");
    EXPECT_EQ(lines[3], "Re=1e+06  Mach=0.0000  MU=4");
    EXPECT_EQ(lines[4].rfind("alpha0(Eppler符号)=", 0), 0u);
    EXPECT_EQ(lines[5].rfind("dCL/dalpha=", 0), 0u);
    EXPECT_EQ(lines[5].substr(lines[5].size() - 5), " /rad");
    EXPECT_EQ(lines[6].rfind("alpha= -4.000  CL= -0.4", 0), 0u);
    EXPECT_EQ(lines[14].rfind("alpha= +4.000  CL= +0.4", 0), 0u);
    EXPECT_NE(lines[14].find("  CD= 0.00"), std::string::npos);
    EXPECT_EQ(lines[25], "");
    EXPECT_EQ(lines[26], "");  // the report starts with its own empty line
    EXPECT_NE(run.result.log.find(" SUMMARY AIRFOIL NACA 0012"), std::string::npos);
}

TEST(EpplerAdapter, SettingsAndTheirChecks) {
    const Eigen::MatrixXd m = naca("0012", 61);
    const Json one = {{"alpha_start", 2.0}, {"alpha_step", 0.0}, {"n_panel", 41}};
    auto with = [&](const char* key, Json value) {
        Json s = one;
        s[key] = std::move(value);
        return s;
    };
    EXPECT_INVALID(ea::run("N", m, with("reynolds", 999.9)),
                   "Reynolds数は1,000以上で指定してください");
    EXPECT_NO_THROW(ea::run("N", m, with("reynolds", 1000)));
    EXPECT_INVALID(ea::run("N", m, with("mach", 1.0)), "Mach数は0以上1未満で指定してください");
    EXPECT_INVALID(ea::run("N", m, with("mach", -0.1)), "Mach数は0以上1未満で指定してください");
    EXPECT_THROW(ea::run("N", m, with("reynolds", "many")), InvalidValue);
    EXPECT_EXACT(ea::run("N", m, with("reynolds", "2e5")).config.reynolds, 2e5);
    EXPECT_EQ(ea::run("N", m, with("n_panel", 40.7)).config.n_panel, 40);
    // A count that no integer holds is refused, not wrapped into one.
    EXPECT_INVALID(ea::run("N", m, with("n_panel", 1e12)), "設定 n_panel が範囲外です");
    EXPECT_INVALID(ea::run("N", m, with("n_panel", "nan")), "設定 n_panel が範囲外です");
    EXPECT_INVALID(ea::run("N", m.topRows(4), one), "翼型座標が不足しています");

    // Compressibility raises the inviscid lift (by between the
    // Prandtl-Glauert 1/sqrt(1 - M^2) and 1/(1 - M^2)).
    Json inviscid = with("want_bl", false);
    const double cl0 = *ea::run("N", m, inviscid).result.points[0].values.at("CL");
    inviscid["mach"] = 0.3;
    const ea::EpplerRun r3 = ea::run("N", m, inviscid);
    const double cl3 = *r3.result.points[0].values.at("CL");
    EXPECT_GT(cl3 / cl0, 1.0 / std::sqrt(1.0 - 0.09) - 0.01);
    EXPECT_LT(cl3 / cl0, 1.0 / (1.0 - 0.09) + 0.01);
    EXPECT_NE(r3.result.log.find("Mach=0.3000"), std::string::npos);

    // A Reynolds number or an applied transition position that is not a
    // number of the chord is refused, not run as a transition at the nose
    // (or, for a negative lower one, as trip steps).
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_INVALID(ea::run("N", m, with("reynolds", inf)), "Reynolds数は有限の値で指定してください");
    Json no_bl = with("want_bl", false);
    no_bl["reynolds"] = inf;
    EXPECT_INVALID(ea::run("N", m, no_bl), "Reynolds数は有限の値で指定してください");
    for (const int mu : {1, 2}) {
        for (const char* key : {"xtr_top", "xtr_bot"}) {
            for (const double xtr : {nan, -0.5, 1.5}) {
                Json s = with("mu", mu);
                s[key] = xtr;
                SCOPED_TRACE(std::string(key) + " " + std::to_string(xtr) + " mu " + std::to_string(mu));
                EXPECT_INVALID(ea::run("N", m, s), "強制遷移位置 x/c は0以上1以下で指定してください");
            }
        }
    }
    Json ignored = with("mu", 4);
    ignored["xtr_top"] = nan;
    EXPECT_EXACT(ea::run("N", m, ignored).config.xtr_top, 1.0);

    // Forced transition applies to the fixed-position modes only, and is
    // stored only where it applies.
    Json forced = one;
    forced["mu"] = 1;
    forced["xtr_top"] = 0.3;
    forced["xtr_bot"] = 0.5;
    const ea::EpplerRun f = ea::run("N", m, forced);
    EXPECT_EXACT(f.config.xtr_top, 0.3);
    EXPECT_NEAR(*f.result.points[0].values.at("Top_Xtr"), 0.3, 0.03);
    EXPECT_NEAR(*f.result.points[0].values.at("Bot_Xtr"), 0.5, 0.03);
    forced["mu"] = 5;
    const ea::EpplerRun free = ea::run("N", m, forced);
    EXPECT_EXACT(free.config.xtr_top, 1.0);
    EXPECT_EXACT(free.config.xtr_bot, 1.0);
    EXPECT_EXACT(free.config.ncrit, 5.0);
}

TEST(EpplerAdapter, InviscidAndWithoutPressures) {
    const Eigen::MatrixXd m = naca("2412", 81);
    const Json s = {{"alpha_start", 0},
                    {"alpha_end", 4},
                    {"alpha_step", 2},
                    {"want_bl", false},
                    {"want_cp", false}};
    const ea::EpplerRun r = ea::run("N", m, s);
    ASSERT_EQ(r.result.points.size(), 3u);
    for (const auto& p : r.result.points) {
        EXPECT_TRUE(p.converged);
        EXPECT_EXACT(*p.values.at("CD"), 0.0);
        EXPECT_FALSE(p.values.at("Top_Xtr").has_value());
        EXPECT_FALSE(p.values.at("Bot_Xtr").has_value());
        EXPECT_FALSE(p.cp.has_value());
        EXPECT_TRUE(p.extra->at("cd_upper").is_null());
        EXPECT_EQ(p.extra->at("bubble_lower").get<bool>(), false);
    }
    // Thin-airfoil lift slope and the zero-lift angle of a 2 % camber.
    const double cl0 = *r.result.points[0].values.at("CL");
    const double cl4 = *r.result.points[2].values.at("CL");
    EXPECT_NEAR((cl4 - cl0) / (4.0 * M_PI / 180.0), 2.0 * M_PI * 1.1, 0.6);
    EXPECT_NEAR(r.result.points[0].extra->at("alpha0_eppler_deg").get<double>(), 2.1, 0.3);
    EXPECT_NEAR(r.result.points[1].extra->at("alpha_internal_deg").get<double>(),
                2.0 + r.result.points[1].extra->at("alpha0_eppler_deg").get<double>(), 1e-12);
}

TEST(EpplerAdapter, BlocksProgressAndCancellation) {
    const Eigen::MatrixXd m = naca("0012", 61);
    const Json s = {{"alpha_start", -3.0},
                    {"alpha_end", 5.7},
                    {"alpha_step", 0.3},
                    {"n_panel", 41},
                    {"want_cp", false}};
    Progress pr;
    const ea::EpplerRun r = ea::run("N", m, s, pr.fn());
    ASSERT_EQ(r.result.points.size(), 30u);
    ASSERT_EQ(pr.steps.size(), 32u);
    EXPECT_EQ(pr.steps[0], 0);
    for (int k = 1; k <= 30; ++k) EXPECT_EQ(pr.steps[static_cast<size_t>(k)], k + 1);
    EXPECT_EQ(pr.steps.back(), 32);
    // Blocks of 14: three boundary-layer summaries for angles 1, 15 and 29.
    EXPECT_NEAR(r.result.points[14].request, -3.0 + 14 * 0.3, 1e-12);
    EXPECT_TRUE(r.result.points[29].values.at("Top_Xtr").has_value());

    // Already cancelled: no point, the six header lines and the report.
    Progress none;
    const ea::EpplerRun c = ea::run("N", m, s, none.fn(), [] { return true; });
    EXPECT_TRUE(c.result.aborted);
    EXPECT_TRUE(c.result.points.empty());
    const auto lines = halvane::split(c.result.log, "\n");
    EXPECT_EQ(lines.size(), 8u);  // six lines, the empty line, an empty report
    EXPECT_EQ(none.steps, (std::vector<int>{0, 32}));

    // Cancelled while the first block is being mapped.
    int polls = 0;
    const ea::EpplerRun half = ea::run("N", m, s, {}, [&polls] { return ++polls > 6; });
    EXPECT_TRUE(half.result.aborted);
    EXPECT_EQ(half.result.points.size(), 5u);
}

TEST(EpplerAdapter, TheoryEngineInterface) {
    const ea::EpplerEngine engine;
    EXPECT_EQ(engine.solver_name(), "Eppler-PROFIL");
    EXPECT_EQ(engine.solver_version(), ea::SOLVER_VERSION);
    EXPECT_TRUE(engine.available());
    const Eigen::MatrixXd m = naca("0012", 61);
    const halvane::TheoryRun r = engine.run_airfoil("N", m,
                                                    {{"alpha_start", 1.0},
                                                     {"alpha_step", 0.0},
                                                     {"n_panel", 500},
                                                     {"reynolds", 3e5},
                                                     {"want_cp", false}});
    EXPECT_EQ(r.settings.n_panel, 220);
    EXPECT_EXACT(r.settings.reynolds, 3e5);
    EXPECT_EXACT(r.settings.ncrit, 4.0);
    EXPECT_EQ(r.settings.iter_limit, 1);
    EXPECT_EQ(r.result.points.size(), 1u);
    EXPECT_EQ(r.engine_file, engine.engine_file());
    EXPECT_FALSE(r.config.has_value());
}

// Points the method cannot vouch for are stored as not converged, with the
// reason in the log: a march that gave a panel up (S1210 at 8 degrees), and a
// turbulent layer that separated as soon as it began behind a transition at
// the nose (e387 at Re 2e5 on 160 points: at 7 degrees the whole upper
// surface would count as separated and the lift drop to a third of XFOIL's
// 1.13; the 6 per cent symmetric EA 8(-1)-006 at Re 1e6: at 4 degrees the
// turbulent layer behind the nose ran attached for 2.6 per cent of the arc,
// the rest of the upper surface counted as separated and the lift came out
// 0.017, where thin-airfoil theory gives 2 pi (1 + 0.77 t) alpha = 0.46 and
// 3 degrees gave 0.33).
TEST(EpplerAdapter, PointsTheMarchCannotVouchForAreNotConverged) {
    HALVANE_NEED_AIRFOIL_DATA("s1210.dat", "e387.dat", "ea81006.dat");
    struct Case {
        const char* file;
        halvane::Json settings;
        const char* reason;
    };
    const Case cases[] = {
        {"s1210.dat", {{"alpha_start", 4.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}}, "(境界層計算が収束していません)"},
        {"e387.dat",
         {{"alpha_start", 4.0}, {"alpha_end", 7.0}, {"alpha_step", 3.0}, {"reynolds", 2e5}, {"n_panel", 160}},
         "(遷移直後に乱流境界層が剥離しました。この揚力は信頼できません)"},
        {"ea81006.dat", {{"alpha_start", 3.0}, {"alpha_end", 4.0}, {"alpha_step", 1.0}},
         "(遷移直後に乱流境界層が剥離しました。この揚力は信頼できません)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = data_file(c.file);
        ASSERT_TRUE(file);
        const ea::EpplerRun r = ea::run(c.file, *file, c.settings);
        ASSERT_EQ(r.result.points.size(), 2u);
        EXPECT_TRUE(r.result.points[0].converged);
        EXPECT_FALSE(r.result.points[1].converged);
        EXPECT_EQ(r.result.converged_points().size(), 1u);
        EXPECT_NE(r.result.log.find(c.reason), std::string::npos);
    }
}

// Past turbulent separation the method keeps the drag of the separation
// point, which for a stalled section is far below even the free-streamline
// drag of a flat plate with a dead-air wake (Kirchhoff-Rayleigh:
// CD = sin(a) 2 pi sin(a) / (4 + pi sin(a)), 0.145 at 20 degrees, itself
// well below measured stall drag). NACA 0012 at Re 3e6: 16 and 20 degrees,
// with 73 % and 91 % of the upper surface separated, were filed as converged
// with CD 0.026 and 0.042; a quarter of the arc separated is the limit.
TEST(EpplerAdapter, WidelySeparatedPointsAreNotConverged) {
    const ea::EpplerRun r = ea::run(
        "N", naca("0012", 161),
        Json{{"reynolds", 3e6}, {"alpha_start", 0.0}, {"alpha_end", 20.0}, {"alpha_step", 4.0}, {"want_cp", false}});
    ASSERT_EQ(r.result.points.size(), 6u);
    int stalled = 0;
    for (const halvane::TheoryPoint& p : r.result.points) {
        SCOPED_TRACE(p.request);
        const double separated = p.extra->at("separation_upper").get<double>();
        const double a = p.request * std::numbers::pi / 180.0;
        const double kirchhoff = std::sin(a) * 2.0 * std::numbers::pi * std::sin(a) / (4.0 + std::numbers::pi * std::sin(a));
        if (p.request < 13.0) {
            EXPECT_LT(separated, 0.25);
            EXPECT_TRUE(p.converged);
        } else if (separated > 0.5) {
            ++stalled;
            EXPECT_LT(*p.values.at("CD"), kirchhoff);
            EXPECT_FALSE(p.converged);
        }
    }
    EXPECT_EQ(stalled, 2);
    EXPECT_NE(r.result.log.find("(乱流境界層が翼面の広い範囲で剥離しています。この抵抗と揚力は信頼できません)"),
              std::string::npos);
    EXPECT_NE(r.result.log.find("SEPARATED OVER MUCH OF THE SURFACE: NOT RELIABLE"), std::string::npos);
}

// A closed section of chord c holds a continuum of diameter at least c, whose
// logarithmic capacity is at least c/4, so its potential-flow lift slope is
// at least 2 pi per radian (the flat plate's). Sections too thin for the
// spacing of their contour points gave the panel solution less, or even a
// negative slope and a zero-lift angle of 180 degrees: NACA 0002 with 81
// points CL 0.162 at 2 degrees, NACA 0001 with 161 points CL 19.8 at 0
// degrees, both filed as converged. Real sections of the collection stay
// above 6.49 per radian.
TEST(EpplerAdapter, PanelSolutionBelowTheFlatPlateLiftSlopeIsNotConverged) {
    struct Case {
        const char* code;
        int n_panel;
    };
    const double two_pi = 2.0 * std::numbers::pi;
    for (const Case c : {Case{"0001", 81}, Case{"0001", 121}, Case{"0001", 161}, Case{"0002", 81},
                         Case{"0002", 121}, Case{"0003", 81}}) {
        for (const bool bl : {false, true}) {
            SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.n_panel) + (bl ? " viscous" : ""));
            const ea::EpplerRun r = ea::run("N", naca(c.code, 161),
                                            Json{{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0},
                                                 {"n_panel", c.n_panel}, {"want_cp", false}, {"want_bl", bl}});
            const auto pos = r.result.log.find("dCL/dalpha=");
            ASSERT_NE(pos, std::string::npos);
            const bool below = std::stod(r.result.log.substr(pos + 11)) < 0.98 * two_pi;
            EXPECT_EQ(below, r.result.log.find("(パネル解の揚力傾斜が平板の 2π/rad を下回っています。この値は信頼できません)") !=
                                 std::string::npos);
            ASSERT_EQ(r.result.points.size(), 2u);
            for (const halvane::TheoryPoint& p : r.result.points) {
                if (below) {
                    EXPECT_FALSE(p.converged);
                }
                if (!p.converged) continue;
                const double cl = two_pi * p.request * std::numbers::pi / 180.0;
                EXPECT_NEAR(*p.values.at("CL"), cl, 0.1 * two_pi * 2.0 * std::numbers::pi / 180.0) << p.request;
            }
        }
    }
    // The thickest of them is sound.
    const ea::EpplerRun r = ea::run("N", naca("0003", 161), Json{{"alpha_start", 2.0}, {"alpha_end", 2.0}});
    EXPECT_TRUE(r.result.points.at(0).converged);
}

// NACA 0012 (61 cosine stations a surface, closed trailing edge), each
// surface thickened by root/2 at x = 1, carried on by a thin plate that
// tapers linearly to an edge at 1 + length over `stations` rows: trailing
// edge, upper surface, nose, lower surface, trailing edge.
Eigen::MatrixXd section_with_tail_plate(double root, double length, int stations) {
    const int n = 61;
    std::vector<Eigen::RowVector2d> upper;
    for (int i = 0; i < n; ++i) {
        const double x = 0.5 * (1.0 - std::cos(std::numbers::pi * i / (n - 1)));
        const double t = 0.6 * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x -
                                0.1036 * x * x * x * x);
        upper.emplace_back(x, t + 0.5 * root * x);
    }
    for (int k = 1; k <= stations; ++k) {
        const double f = static_cast<double>(k) / stations;
        upper.emplace_back(1.0 + length * f, 0.5 * root * (1.0 - f));
    }
    const Eigen::Index m = static_cast<Eigen::Index>(upper.size());
    Eigen::MatrixXd loop(2 * m - 1, 2);
    for (Eigen::Index i = 0; i < m; ++i) {
        loop.row(i) = upper[static_cast<size_t>(m - 1 - i)];
        loop.row(m - 1 + i) = Eigen::RowVector2d(upper[static_cast<size_t>(i)][0], -upper[static_cast<size_t>(i)][1]);
    }
    return loop;
}

// A thin plate behind a thick section bends the outline sharply where it
// begins; the spline through the rows overshoots there and, at the default
// 81 points, lays one surface across the other. The panels then meet in a
// speed far beyond any of the section's, and the march gave drags of 7 and
// 9.9 (a section with a plate for tail has the drag of the section and the
// plate's friction, below 0.02 here; XFOIL gives 0.0064 for the first at
// 0 degrees and Re 1e6), filed as converged at 0 degrees.
// Thicker plates keep the outline apart and are analysed as before.
TEST(EpplerAdapter, OutlineThatCrossesItselfIsNotConverged) {
    struct Case {
        double root, length;
        int stations;
        bool crosses;
    };
    for (const Case c : {Case{0.0005, 0.2, 6, true}, Case{0.0, 0.05, 1, true}, Case{0.002, 0.2, 6, false},
                         Case{0.005, 0.05, 6, false}}) {
        SCOPED_TRACE(std::to_string(c.root) + " " + std::to_string(c.length));
        const Eigen::MatrixXd m = section_with_tail_plate(c.root, c.length, c.stations);
        const ea::EpplerRun r =
            ea::run("T", m, Json{{"alpha_start", 0.0}, {"alpha_end", 4.0}, {"alpha_step", 4.0}, {"want_cp", false}});
        ASSERT_EQ(r.result.points.size(), 2u);
        EXPECT_EQ(r.result.log.find("(パネル点の輪郭が自己交差しています。この値は信頼できません)") != std::string::npos,
                  c.crosses);
        for (const halvane::TheoryPoint& p : r.result.points) {
            if (c.crosses) {
                EXPECT_FALSE(p.converged) << p.request;
            }
            if (!p.converged) continue;
            EXPECT_GT(*p.values.at("CD"), 0.004) << p.request;
            EXPECT_LT(*p.values.at("CD"), 0.02) << p.request;
        }
        if (!c.crosses) {
            EXPECT_TRUE(r.result.points[0].converged);
        }
    }
}

// The largest speed ratio of each angle of an incompressible sweep.
std::vector<double> largest_speeds(const Eigen::MatrixXd& m, const Json& sweep) {
    Json s = sweep;
    s["want_bl"] = false;
    const ea::EpplerRun r = ea::run("N", m, s);
    std::vector<double> v;
    for (const auto& p : r.result.points) v.push_back(std::sqrt(1.0 - p.cp->col(2).minCoeff()));
    return v;
}

// At a high Mach number the speed near the nose can be too high for the
// Mach correction: where the incompressible speed passes
// sqrt(1 + (1 - M^2)/M^3) the correction has no value, and the speeds, lift
// and moment of that angle stand uncorrected. NACA 0012 at M 0.6 from 7
// degrees on (8 degrees was filed as converged with CL 1.248).
TEST(EpplerAdapter, AnglesTheMachCorrectionCannotServeAreNotConverged) {
    const Eigen::MatrixXd m = naca("0012", 81);
    const Json sweep = {{"alpha_start", 4.0}, {"alpha_end", 10.0}};
    const std::vector<double> vmax = largest_speeds(m, sweep);
    const double mach = 0.6;
    const double limit = std::sqrt(1.0 + (1.0 - mach * mach) / (mach * mach * mach));
    for (const bool bl : {false, true}) {
        SCOPED_TRACE(bl);
        Json s = sweep;
        s["mach"] = mach;
        s["want_bl"] = bl;
        const ea::EpplerRun r = ea::run("N", m, s);
        ASSERT_EQ(r.result.points.size(), vmax.size());
        int uncorrected = 0;
        for (size_t k = 0; k < vmax.size(); ++k) {
            const halvane::TheoryPoint& p = r.result.points[k];
            SCOPED_TRACE(p.request);
            EXPECT_TRUE(std::isfinite(*p.values.at("CL")));
            if (vmax[k] > limit) {
                EXPECT_FALSE(p.converged);
                ++uncorrected;
            } else if (!bl) {
                EXPECT_TRUE(p.converged);
            }
        }
        EXPECT_EQ(uncorrected, 4);
        EXPECT_NE(r.result.log.find("MACH-CORRECTION IMPOSSIBLE"), std::string::npos);
        EXPECT_NE(r.result.log.find("(局所速度が高すぎて圧縮性の補正ができない点があります"),
                  std::string::npos);
    }
}

// Further up the speed goes past the limit of the compressible pressure
// relation (a pressure below vacuum) and the angle has no result at all; the
// other angles of the sweep keep theirs. NACA 0012 at M 0.7: the angles from
// 7 degrees on made the whole sweep fail, the sound angles with it.
TEST(EpplerAdapter, AnglesPastThePressureLimitLoseOnlyTheirOwnResult) {
    const Eigen::MatrixXd m = naca("0012", 81);
    const std::vector<double> vmax = largest_speeds(m, Json::object());
    const double mach = 0.7;
    const double limit = std::sqrt(1.0 + (1.0 - mach * mach) / (mach * mach * mach));
    const ea::EpplerRun full = ea::run("N", m, {{"mach", mach}});
    ASSERT_EQ(full.result.points.size(), 19u);
    int without_result = 0;
    for (size_t k = 0; k < vmax.size(); ++k) {
        const halvane::TheoryPoint& p = full.result.points[k];
        SCOPED_TRACE(p.request);
        EXPECT_NEAR(*p.values.at("alpha"), p.request, 1e-12);
        if (std::fabs(vmax[k] - limit) > 1e-3 * limit) {
            EXPECT_EQ(p.converged, vmax[k] < limit);
        }
        if (!p.values.at("CL")) {
            ++without_result;
            EXPECT_FALSE(p.converged);
            EXPECT_FALSE(p.values.at("CD").has_value());
            EXPECT_FALSE(p.values.at("CM").has_value());
            EXPECT_FALSE(p.cp.has_value());
        }
    }
    EXPECT_EQ(without_result, 8);  // 7 .. 14 degrees
    EXPECT_NE(full.result.log.find("(局所速度が高すぎて圧縮性の補正ができず"), std::string::npos);

    // The angles the correction serves keep the results they have in a
    // sweep that stays clear of the trouble.
    const ea::EpplerRun low =
        ea::run("N", m, {{"mach", mach}, {"alpha_start", -3.0}, {"alpha_end", 3.0}});
    ASSERT_EQ(low.result.points.size(), 7u);
    EXPECT_EQ(full.result.converged_points().size(), 7u);
    for (size_t k = 0; k < 7; ++k) {
        const halvane::TheoryPoint& a = full.result.points[k + 1];
        const halvane::TheoryPoint& b = low.result.points[k];
        SCOPED_TRACE(a.request);
        EXPECT_TRUE(a.converged);
        EXPECT_TRUE(b.converged);
        for (const char* key : {"CL", "CD", "CM", "Top_Xtr"})
            EXPECT_NEAR(*a.values.at(key), *b.values.at(key), 1e-9) << key;
    }
}

// The transition point of a run lies on the section: x/c from 0 to 1 on
// both surfaces, on two coarse noses where the suction side turns turbulent
// at the nose. goe777.dat: the smooth nose through its sparse rows reaches
// 0.0025 chord ahead of the row (0, 0), and x/c was measured from that row
// (-0.0025). goe443.dat at 18 degrees: the two points behind the stagnation
// point lie inside the +-0.1 band with their flow already running towards
// the lower surface; the upper march started on one of them, with a step of
// negative length, and put its transition 2.7 chords ahead of the nose.
TEST(EpplerAdapter, TransitionLiesOnTheSection) {
    struct Case {
        const char* file;
        int points;
        double alpha;
    };
    for (const Case& c : {Case{"goe777.dat", 41, 12.0}, Case{"goe443.dat", 31, 18.0}}) {
        SCOPED_TRACE(c.file);
        HALVANE_NEED_AIRFOIL_DATA(c.file);
        const Eigen::MatrixX2d coords =
            halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / c.file).coordinates;
        const ea::EpplerRun run = ea::run(c.file, coords,
                                          {{"reynolds", 1e7}, {"mu", 9}, {"n_panel", c.points},
                                           {"alpha_start", c.alpha}, {"alpha_end", c.alpha}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), 1u);
        const auto& v = run.result.points[0].values;
        const double top = v.at("Top_Xtr").value(), bottom = v.at("Bot_Xtr").value();
        EXPECT_GE(top, 0.0);
        EXPECT_LT(top, 0.01);  // at the suction peak on the nose
        EXPECT_GE(bottom, 0.0);
        EXPECT_LE(bottom, 1.0);

        // The program itself gives the transition on its contour.
        const Eigen::MatrixX2d outline = ea::prepare_coordinates(coords, c.points);
        halvane::eppler::Eppler e({.verbose_panel = 0});
        e.load_coordinates(Eigen::VectorXd(outline.col(0)), Eigen::VectorXd(outline.col(1)));
        e.analyze({c.alpha}, false, true);
        halvane::eppler::Eppler::BoundaryLayerOptions o;
        o.mu = 9;
        const auto r = e.boundary_layer({1e7}, o).at(0).re.at(1e7);
        for (const double x : {r.x_trans_upper, r.x_trans_lower}) {
            EXPECT_GE(x, outline.col(0).minCoeff());
            EXPECT_LE(x, outline.col(0).maxCoeff());
        }
    }
}

}  // namespace
