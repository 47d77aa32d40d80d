#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/lighthill_design.h"
#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/naca4.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theodorsen_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_solver.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "support/test_support.h"
#include "validation/source_vortex_panels.h"

using namespace halvane;
using namespace halvane::theodorsen_analysis;
namespace th = halvane::theodorsen;

namespace {

constexpr double kPi = std::numbers::pi;
const std::string kPremise = "前提: 非粘性・非圧縮のポテンシャル流。CD=0、Reynolds数は非適用。";
const std::string kClosing = "Theodorsen解析結果を整理しています…";

Eigen::MatrixX2d coordinates(const th::Contour& c) {
    Eigen::MatrixX2d m(c.x.size(), 2);
    m.col(0) = c.x.matrix();
    m.col(1) = c.y.matrix();
    return m;
}

Json sweep(double start, double end, double step) {
    Json s = Json::object();
    s["alpha_start"] = start;
    s["alpha_end"] = end;
    s["alpha_step"] = step;
    s["resolution"] = 512;
    return s;
}

struct Progress {
    std::vector<std::tuple<int, int, std::string>> calls;
    ProgressFn fn() {
        return [this](int i, int total, const std::string& text) { calls.emplace_back(i, total, text); };
    }
};

// The coordinate rows of a Selig file: the name line, then x y pairs.
Eigen::MatrixX2d read_selig(const std::filesystem::path& path) {
    std::vector<std::string> lines = split_lines(halvane::testing::read_file(path));
    std::vector<double> xs, ys;
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto parts = split_whitespace(lines[i]);
        if (parts.size() < 2) continue;
        const auto x = parse_double(parts[0]), y = parse_double(parts[1]);
        if (!x || !y) continue;
        xs.push_back(*x);
        ys.push_back(*y);
    }
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(xs.size()), 2);
    for (size_t i = 0; i < xs.size(); ++i) {
        m(static_cast<Eigen::Index>(i), 0) = xs[i];
        m(static_cast<Eigen::Index>(i), 1) = ys[i];
    }
    return m;
}

// The value at the upper-surface point (y > 0) nearest to x = at.
double upper_value_at(const th::Samples& x, const th::Samples& y, const th::Samples& value, double at) {
    Eigen::Index best = -1;
    for (Eigen::Index k = 0; k < x.size(); ++k)
        if (y[k] > 0.0 && (best < 0 || std::abs(x[k] - at) < std::abs(x[best] - at))) best = k;
    return value[best];
}

}  // namespace

// NACA 2412 from a coarse sampling: the lift, moment and pressure of the
// panel solution of a dense sampling of the same section (an independent
// solution of the same potential flow), and the record of the run.
TEST(TheodorsenAnalysis, SweepOfNacaSection) {
    const th::Contour naca = th::naca4("2412", 121);
    const std::unique_ptr<TheoryEngine> engine = std::make_unique<TheodorsenEngine>();
    EXPECT_EQ(engine->solver_name(), "Theodorsen-Garrick");
    EXPECT_EQ(engine->solver_version(), "NACA TR-452");
    EXPECT_TRUE(engine->available());
    Progress progress;
    const TheoryRun run = engine->run_airfoil("NACA 2412", coordinates(naca), sweep(-2, 2, 2), progress.fn());

    const th::Contour dense = th::naca4("2412", 801);
    ASSERT_EQ(run.result.points.size(), 3u);
    EXPECT_FALSE(run.result.aborted);
    EXPECT_EQ(run.result.converged_points().size(), 3u);
    const double angles[] = {-2, 0, 2};
    for (size_t i = 0; i < 3; ++i) {
        const TheoryPoint& p = run.result.points[i];
        EXPECT_EXACT(p.request, angles[i]);
        EXPECT_TRUE(p.converged);
        std::vector<std::string> keys;
        for (const auto& [k, v] : p.values) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "CL", "CD", "CDp", "CM", "Top_Xtr", "Bot_Xtr"}));
        EXPECT_EXACT(*p.values.at("alpha"), angles[i]);
        const qspec_panel::PanelFlow panel = qspec_panel::solve(dense.x, dense.y, angles[i]);
        EXPECT_NEAR(*p.values.at("CL"), panel.cl(), 0.002) << angles[i];
        EXPECT_NEAR(*p.values.at("CM"), panel.cm(), 0.002) << angles[i];
        EXPECT_EXACT(*p.values.at("CD"), 0.0);
        EXPECT_EXACT(*p.values.at("CDp"), 0.0);
        EXPECT_FALSE(p.values.at("Top_Xtr").has_value());
        EXPECT_FALSE(p.values.at("Bot_Xtr").has_value());
        ASSERT_TRUE(p.cp.has_value());
        ASSERT_EQ(p.cp->rows(), 512);
        ASSERT_EQ(p.cp->cols(), 3);
        // Mid-chord on the upper surface, where both are smooth.
        EXPECT_NEAR(upper_value_at(p.cp->col(0).array(), p.cp->col(1).array(), p.cp->col(2).array(), 0.5),
                    upper_value_at(panel.mid_x, panel.mid_y, panel.cp(), 0.5), 0.01)
            << angles[i];
        EXPECT_FALSE(p.bl || p.extra);
    }

    ASSERT_TRUE(run.config.has_value());
    EXPECT_EQ(run.config->axis, "report");
    EXPECT_EQ(run.config->airfoil_label, "NACA 2412");
    EXPECT_EQ(run.config->n_panel, 512);
    EXPECT_EQ(run.config->iter_limit, 60);
    EXPECT_EXACT(run.settings.reynolds, 0.0);
    EXPECT_EXACT(run.settings.mach, 0.0);
    EXPECT_EXACT(run.settings.ncrit, 0.0);
    EXPECT_EXACT(run.settings.xtr_top, 1.0);
    EXPECT_EXACT(run.settings.xtr_bot, 1.0);
    EXPECT_EXACT(run.settings.start, -2.0);
    EXPECT_EXACT(run.settings.end, 2.0);
    EXPECT_EXACT(run.settings.step, 2.0);
    EXPECT_EQ(run.settings.n_panel, 512);
    EXPECT_EQ(run.engine_file, engine->engine_file());
    EXPECT_TRUE(run.engine_file.ends_with("theodorsen"));

    const std::vector<std::tuple<int, int, std::string>> expected = {
        {0, 3, "α=-2° を理論解析中…"}, {1, 3, "α=0° を理論解析中…"}, {2, 3, "α=2° を理論解析中…"}, {3, 3, kClosing}};
    EXPECT_EQ(progress.calls, expected);

    EXPECT_EQ(run.result.log.rfind("NACA TR-452  Theodorsen-Garrick 変換\n", 0), 0u);
    EXPECT_NE(run.result.log.find(kPremise), std::string::npos);
}

// A loop listed from a point along a surface, with a sharp or an open
// trailing edge, gives the lift of the same loop listed from its edge.
TEST(TheodorsenAnalysis, LoopListedFromAPointAlongASurface) {
    const TheodorsenEngine engine;
    for (const bool closed_te : {true, false}) {
        const Eigen::MatrixX2d m = coordinates(th::naca4("2412", 121, closed_te));
        const TheoryRun from_edge = engine.run_airfoil("2412", m, sweep(2, 2, 1));
        ASSERT_EQ(from_edge.result.converged_points().size(), 1u) << closed_te;
        const double cl = *from_edge.result.points[0].values.at("CL");
        for (const Eigen::Index start : {40, 90}) {
            // The turned list holds each point once: a repeated sharp edge is dropped.
            const Eigen::Index n = closed_te ? m.rows() - 1 : m.rows();
            Eigen::MatrixX2d turned(n, 2);
            for (Eigen::Index k = 0; k < n; ++k) turned.row(k) = m.row((start + k) % n);
            const TheoryRun run = engine.run_airfoil("2412", turned, sweep(2, 2, 1));
            ASSERT_EQ(run.result.converged_points().size(), 1u) << closed_te << " " << start;
            EXPECT_NEAR(*run.result.points[0].values.at("CL"), cl, 1e-6 * std::fabs(cl)) << closed_te << " " << start;
        }
    }
}

// A file whose chord lies above or below y = 0 describes the same section:
// the lift of the section on the axis, not a map withheld.
TEST(TheodorsenAnalysis, ContourOffTheAxisGivesTheSameLift) {
    const TheodorsenEngine engine;
    const Eigen::MatrixX2d m = coordinates(th::naca4("4412", 121));
    const TheoryRun on_axis = engine.run_airfoil("4412", m, sweep(-2, 4, 6));
    ASSERT_EQ(on_axis.result.converged_points().size(), 2u);
    for (const double shift : {0.5, -0.2}) {
        Eigen::MatrixX2d moved = m;
        moved.col(1).array() += shift;
        const TheoryRun run = engine.run_airfoil("4412", moved, sweep(-2, 4, 6));
        ASSERT_EQ(run.result.converged_points().size(), 2u) << shift;
        for (size_t i = 0; i < 2; ++i) {
            const double cl = *on_axis.result.points[i].values.at("CL");
            EXPECT_NEAR(*run.result.points[i].values.at("CL"), cl, 1e-6) << shift << " " << i;
        }
    }
}

TEST(TheodorsenAnalysis, SettingsVariants) {
    const th::Contour naca = th::naca4("0012", 81);
    TheodorsenEngine engine;

    // The segment asked for on the nose itself ("chord") makes a corner of
    // the mapped curve: the run maps with the other axis and says so.
    Json single = sweep(3, 3, 1);
    single["want_cp"] = false;
    single["axis"] = "chord";
    single["max_iter"] = 30;
    Progress progress;
    const TheoryRun one = engine.run_airfoil("0012", coordinates(naca), single, progress.fn());
    ASSERT_EQ(one.result.points.size(), 1u);
    EXPECT_FALSE(one.result.points[0].cp.has_value());
    EXPECT_TRUE(one.result.points[0].converged);
    EXPECT_EQ(one.config->axis, "report");
    EXPECT_NE(one.result.log.find("軸の取り方を report に変えて写像が成立しました"), std::string::npos);
    EXPECT_EQ(one.settings.iter_limit, 30);
    ASSERT_EQ(progress.calls.size(), 2u);
    EXPECT_EQ(std::get<2>(progress.calls[0]), "α=3° を理論解析中…");

    Json fractional = sweep(0, 0.3, 0.1);
    fractional["want_cp"] = 0;
    Progress p2;
    const TheoryRun frac = engine.run_airfoil("0012", coordinates(naca), fractional, p2.fn());
    ASSERT_EQ(frac.result.points.size(), 4u);
    EXPECT_FALSE(frac.result.points[3].cp.has_value());
    EXPECT_EQ(std::get<2>(p2.calls[3]), "α=0.3° を理論解析中…");  // 0.30000000000000004 in six digits

    for (const char* key : {"alpha_start", "alpha_end", "alpha_step"}) {
        Json missing = sweep(0, 2, 1);
        missing.erase(key);
        EXPECT_THROW(engine.run_airfoil("0012", coordinates(naca), missing), InvalidValue) << key;
    }
    Json bad_axis = sweep(0, 2, 1);
    bad_axis["axis"] = "neither";
    EXPECT_THROW(engine.run_airfoil("0012", coordinates(naca), bad_axis), InvalidValue);
}

// A map drawn on a circle of a few points loses the camber of the section and
// still converges: a grid of 2 points gave NACA 2412 no lift at 0 degrees, 9
// points a quarter too little. Such grids, and counts past any use, are
// refused; the smallest grid taken gives the section's lift. Reference: thin
// airfoil theory, alpha0 = -2.077 deg for the 2412 mean line, with the
// thickness factor 1 + 0.77 t of the lift slope (t = 0.12).
TEST(TheodorsenAnalysis, AGridTooCoarseForTheSectionIsRefused) {
    const th::Contour naca = th::naca4("2412", 81);
    TheodorsenEngine engine;
    const double reference = 2.0 * kPi * (1.0 + 0.77 * 0.12) * (2.077 * kPi / 180.0);
    for (const int points : {2, 3, 9, 63, 64}) {
        SCOPED_TRACE(points);
        Json s = sweep(0, 0, 1);
        s["resolution"] = points;
        s["want_cp"] = false;
        try {
            const TheoryRun run = engine.run_airfoil("2412", coordinates(naca), s);
            ASSERT_EQ(run.result.points.size(), 1u);
            ASSERT_TRUE(run.result.points[0].converged);
            EXPECT_NEAR(run.result.points[0].values.at("CL").value(), reference, 0.05 * reference);
        } catch (const InvalidValue&) {
            EXPECT_LT(points, 64);
        }
    }
    for (const auto& [key, value] : {std::pair{"resolution", 1e12}, {"resolution", 16385.0}, {"max_iter", 1e12},
                                     {"max_iter", -1.0}}) {
        SCOPED_TRACE(key);
        Json s = sweep(0, 0, 1);
        s[key] = value;
        EXPECT_THROW(engine.run_airfoil("2412", coordinates(naca), s), InvalidValue);
    }
}

TEST(TheodorsenAnalysis, Cancellation) {
    const th::Contour naca = th::naca4("2412", 81);
    TheodorsenEngine engine;

    // Polled before each iteration of the map: a run cancelled there stops
    // at once, with no points, no log and no progress.
    for (const int k : {0, 3}) {
        SCOPED_TRACE(k);
        int polls = 0;
        Progress at_once;
        const TheoryRun none = engine.run_airfoil("2412", coordinates(naca), sweep(-4, 4, 1), at_once.fn(),
                                                  [&] { return polls++ >= k; });
        EXPECT_TRUE(none.result.aborted);
        EXPECT_TRUE(none.result.points.empty());
        EXPECT_TRUE(none.result.log.empty());
        EXPECT_TRUE(at_once.calls.empty());
        EXPECT_EQ(polls, k + 1);
    }

    // Polled before every angle: the run stops after the angles already made.
    Progress later;
    const TheoryRun part = engine.run_airfoil("2412", coordinates(naca), sweep(-4, 4, 1), later.fn(),
                                              [&later] { return later.calls.size() == 2; });
    EXPECT_TRUE(part.result.aborted);
    ASSERT_EQ(part.result.points.size(), 2u);
    EXPECT_EXACT(part.result.points[1].request, -3.0);
    ASSERT_EQ(later.calls.size(), 3u);
    EXPECT_EQ(later.calls.back(), std::make_tuple(9, 9, kClosing));
    EXPECT_EQ(part.result.log.rfind("NACA TR-452  Theodorsen-Garrick 変換\n", 0), 0u);
    EXPECT_TRUE(part.result.log.ends_with(kPremise));
}

TEST(TheodorsenAnalysis, MapThatIsNotOneValuedGivesNoResults) {
    // Coordinates rounded to two decimals: the ripple breaks dε/dφ <= 1
    // whatever the axis and the choice of roots.
    th::Contour c = th::naca4("4412", 161);
    for (Eigen::Index k = 0; k < c.y.size(); ++k) c.y[k] = std::round(c.y[k] * 100.0) / 100.0;
    TheodorsenEngine engine;
    const TheoryRun run = engine.run_airfoil("rough", coordinates(c), sweep(0, 2, 1));

    ASSERT_EQ(run.result.points.size(), 3u);
    EXPECT_FALSE(run.result.aborted);
    EXPECT_TRUE(run.result.converged_points().empty());
    for (const TheoryPoint& p : run.result.points) {
        EXPECT_FALSE(p.converged);
        ASSERT_EQ(p.values.size(), 1u);
        EXPECT_EXACT(*p.values.at("alpha"), p.request);
        EXPECT_FALSE(p.cp.has_value());
    }
    EXPECT_EQ(run.config->axis, "report");
    const size_t warnings = run.result.log.find("\n\n警告:\n");
    ASSERT_NE(warnings, std::string::npos);
    EXPECT_EQ(run.result.log.find("この翼型では、翼型を円へ写す写像の一価条件", warnings),
              warnings + std::string("\n\n警告:\n").size());
}

// A cusped Joukowski section, whose mean line leaves the segment of the map
// at the trailing edge, is mapped through the segment's end: the lift and
// zero-lift angle of the exact flow.
TEST(TheodorsenAnalysis, CuspedTrailingEdgeIsMappedThroughTheSegmentEnd) {
    const halvane::testing::MappedCircle j = halvane::testing::MappedCircle::karman_trefftz(2.0, {-0.1, 0.05});
    th::Contour c;
    j.contour(240, c.x, c.y);
    TheodorsenEngine engine;
    const TheoryRun run = engine.run_airfoil("Joukowski", coordinates(c), sweep(0, 8, 4));
    ASSERT_EQ(run.result.converged_points().size(), 3u);
    for (const TheoryPoint& p : run.result.points) {
        const double exact = j.cl(p.request * kPi / 180);
        EXPECT_NEAR(*p.values.at("CL"), exact, 1e-3 * exact) << p.request;
    }
    EXPECT_NE(run.result.log.find("後縁を式(5) の線分の端として輪郭に沿って写像しました"), std::string::npos);
}

// Kármán–Trefftz sections tabulated as the old section tables give them:
// points of the exact contour at the 17 stations of each surface of N-22's
// file (x/c = 0, 0.0125, 0.025, 0.05, ..., 0.9, 0.95, 1), 33 points. The map
// of the contour read through them has the lift of the exact flow; a cubic of
// x on each surface, with a corner at the nose, gave the first section no
// map and natural spline ends, which straighten the last interval at the
// trailing edge, miss both by 0.3 to 0.4 %.
TEST(TheodorsenAnalysis, SparseTableOfAnExactSection) {
    struct Section {
        double n;
        std::complex<double> mu;
    };
    for (const Section s : {Section{1.95, {-0.05, 0.08}}, Section{1.9, {-0.1, 0.1}}}) {
        SCOPED_TRACE(s.n);
        const halvane::testing::MappedCircle j = halvane::testing::MappedCircle::karman_trefftz(s.n, s.mu);
        const Eigen::MatrixX2d table = j.table();
        const TheoryRun run = TheodorsenEngine().run_airfoil("Kármán–Trefftz", table, sweep(0, 4, 4));
        ASSERT_EQ(run.result.converged_points().size(), 2u) << run.result.log;
        for (const TheoryPoint& p : run.result.points) {
            const double exact = j.cl(p.request * kPi / 180);
            EXPECT_NEAR(*p.values.at("CL"), exact, 1e-3 * exact) << p.request;
        }
    }
}

// NACA four-digit sections with the classic open trailing edge (41 and 61
// points a surface): the ends lie x -/+ y_t sin(theta) apart in x, 1.7e-4 to
// 3.7e-4 of the chord, and the closure across the chord leaves a flat base
// along the segment of the map, whose forward end lies on the segment
// itself. That end took whichever root of eq. (5) the rounding gave: NACA
// 2412 at 4 degrees 0.7455 as listed and 0.7179 upside down at -4 (the
// Hess–Smith solution below 0.7443); and the base itself was only its two
// ends to the spline of psi(theta). As listed and upside down the lifts are
// now the same, and those of the Hess–Smith panel solution of the same
// closed contour (an independent solution: the base panelled, the Kutta
// condition on the panels at its aft end, where the map puts it).
TEST(TheodorsenAnalysis, FlatBaseAlongTheSegmentAsListedAndUpsideDown) {
    struct Section {
        halvane::naca4::Digits digits;
        int n;
    };
    for (const Section s : {Section{{0.02, 0.4, 0.12}, 41}, Section{{0.04, 0.4, 0.12}, 41}, Section{{0.06, 0.4, 0.09}, 61}}) {
        SCOPED_TRACE(s.digits.m);
        const halvane::naca4::Surfaces f = halvane::naca4::surfaces(s.digits, s.n, false);
        Eigen::MatrixX2d table(2 * s.n - 1, 2);
        for (int i = 0; i < s.n; ++i) table.row(i) << f.xu[s.n - 1 - i], f.yu[s.n - 1 - i];
        for (int i = 1; i < s.n; ++i) table.row(s.n - 1 + i) << f.xl[i], f.yl[i];

        // The reference: the closed contour as the analyses close it, from
        // its aft end (the upper one) round the nose, the base from the lower
        // end back to it panelled as a cosine whose end panels match those of
        // the surfaces next to it.
        Eigen::MatrixX2d loop = table;
        theory_adapter::close_loop_trailing_edge(loop);
        const auto [upper, lower] = theory_adapter::normalised_surfaces(loop, {5, "rows"});
        const Eigen::RowVector2d upper_end = upper.row(upper.rows() - 1), lower_end = lower.row(lower.rows() - 1);
        ASSERT_GT(upper_end[0] - lower_end[0], 1e-4);
        const auto [x, y] = theory_adapter::smooth_contour(upper, lower, 400, SplineEnds::parabolic);
        const double base = (upper_end - lower_end).norm(), end_panel = std::hypot(x[1] - x[0], y[1] - y[0]);
        const int base_panels = static_cast<int>(std::ceil(0.5 * kPi * std::sqrt(base / end_panel)));
        std::vector<double> px(x.begin(), x.end()), py(y.begin(), y.end());
        for (int k = 1; k < base_panels; ++k) {
            const double share = 0.5 * (1.0 - std::cos(kPi * k / base_panels));
            px.push_back(lower_end[0] + share * (upper_end[0] - lower_end[0]));
            py.push_back(lower_end[1] + share * (upper_end[1] - lower_end[1]));
        }
        const halvane::testing::SourceVortexPanels panels(px, py);

        Eigen::MatrixX2d mirrored = table;
        mirrored.col(1) *= -1.0;
        for (const double alpha : {0.0, 4.0, 8.0}) {
            SCOPED_TRACE(alpha);
            const TheoryRun listed = TheodorsenEngine().run_airfoil("NACA", table, sweep(alpha, alpha, 1));
            const TheoryRun upside_down = TheodorsenEngine().run_airfoil("NACA", mirrored, sweep(-alpha, -alpha, 1));
            ASSERT_TRUE(listed.result.points.at(0).converged && upside_down.result.points.at(0).converged);
            const double cl = *listed.result.points[0].values.at("CL");
            EXPECT_NEAR(-*upside_down.result.points[0].values.at("CL"), cl, 1e-9);
            EXPECT_NEAR(cl, panels.flow(alpha).cl, 1e-3 * std::max(cl, 0.5));
        }
    }
}

// Catalogue files as stored (repaired). Turning SC(2)-1010 and SC(2)-0606
// onto their chord lines leaves the corners of their bases 3e-4 and 5e-5
// chords apart in x, and ag18's file has them 2e-5 apart: their bases are
// closed along the base, not across the chord, and the surfaces stay apart
// as they do for the files' own coordinates. be6568's base is as thick as the
// section just ahead of it: shut, its surfaces would cross.
TEST(TheodorsenAnalysis, RepairedCatalogueBasesCloseUnlessTheSurfacesWouldCross) {
    struct Case {
        const char* file;
        const char* refusal;
    };
    for (const Case& c : {Case{"sc21010.dat", "(accepted)"}, Case{"sc20606.dat", "(accepted)"},
                          Case{"ag18.dat", "(accepted)"},
                          Case{"be6568.dat", "後縁の開きを閉じると翼型の輪郭が自己交差します"}}) {
        SCOPED_TRACE(c.file);
        HALVANE_NEED_AIRFOIL_DATA(c.file);
        const Eigen::MatrixX2d xy = database::parse_dat(halvane::testing::airfoil_data_dir() / c.file, true).coordinates;
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>(
                      [&] { TheodorsenEngine().run_airfoil(c.file, xy, sweep(2, 2, 1)); }),
                  c.refusal);
    }
}

// TsAGI R-3a's file ends its lower surface 0.9 % of the chord short of the
// upper surface's trailing edge and 0.24 % below it: an open edge, which
// read as the lower surface running on to the upper corner turned it up by
// 12.5 degrees and gave a lift 39, 15 and 9 % low. Against XFOIL's inviscid
// solution of the file as given (300 panels), run by hand.
TEST(TheodorsenAnalysis, LowerSurfaceStoppingShortOfAnOpenEdge) {
    HALVANE_NEED_AIRFOIL_DATA("tsagi_r3a.dat");
    const Eigen::MatrixX2d xy =
        database::parse_dat(halvane::testing::airfoil_data_dir() / "tsagi_r3a.dat", true).coordinates;
    const TheoryRun run = TheodorsenEngine().run_airfoil("tsagi_r3a", xy, sweep(0, 8, 4));
    const double xfoil[] = {0.2960, 0.7765, 1.2532};
    ASSERT_EQ(run.result.points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(4 * i);
        const TheoryPoint& p = run.result.points[static_cast<size_t>(i)];
        ASSERT_TRUE(p.converged);
        EXPECT_NEAR(*p.values.at("CL"), xfoil[i], 0.05 * xfoil[i]);
    }
}

// The successive approximations of a section that needs more of them than
// allowed (marske4's 33 points: between 60 and 100): no result, and the log
// says so; with more allowed, the lift of the panel solution of the same file.
TEST(TheodorsenAnalysis, SlowMapIsWithheldUntilItConverges) {
    HALVANE_NEED_AIRFOIL_DATA("marske4.dat");
    const Eigen::MatrixX2d xy = read_selig(halvane::testing::airfoil_data_dir() / "marske4.dat");
    TheodorsenEngine engine;
    Json settings = sweep(4, 4, 1);
    settings["resolution"] = 512;
    const TheoryRun cut = engine.run_airfoil("marske4", xy, settings);
    EXPECT_TRUE(cut.result.converged_points().empty());
    EXPECT_NE(cut.result.log.find("収束しませんでした (反復 60 回"), std::string::npos);
    settings["max_iter"] = 400;
    const TheoryRun full = engine.run_airfoil("marske4", xy, settings);
    ASSERT_EQ(full.result.converged_points().size(), 1u);
    const qspec_panel::Contour r = qspec_panel::resample(xy.col(0).array(), xy.col(1).array(), 200);
    EXPECT_NEAR(*full.result.points[0].values.at("CL"), qspec_panel::solve(r.x, r.y, 4.0).cl(), 0.005);
}

// A circular-arc plate of camber h and no thickness: CL = 2 pi sin(alpha +
// beta) / cos(beta), tan(beta) = 2h. Such a contour cannot enclose the segment
// of the map; a point shown must carry that lift, the others say why not.
TEST(TheodorsenAnalysis, CircularArcPlateIsExactOrWithheld) {
    for (const double h : {0.02, 0.04}) {
        SCOPED_TRACE(h);
        const double radius = (0.25 + h * h) / (2 * h);
        const int n = 81;
        Eigen::MatrixX2d arc(2 * n - 1, 2);
        for (int j = 0; j < n; ++j) {
            const double x = 0.5 * (1 + std::cos(kPi * j / (n - 1)));
            arc(j, 0) = x;
            arc(j, 1) = h - radius + std::sqrt(radius * radius - (x - 0.5) * (x - 0.5));
        }
        for (int j = 1; j < n; ++j) arc.row(n - 1 + j) = arc.row(n - 1 - j);
        const double beta = std::atan(2 * h);
        const TheoryRun run = TheodorsenEngine().run_airfoil(
            "arc", arc, Json{{"alpha_start", 0.0}, {"alpha_end", 4.0}, {"alpha_step", 4.0}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), 2u);
        for (const TheoryPoint& p : run.result.points) {
            const double exact = 2 * kPi * std::sin(p.request * kPi / 180 + beta) / std::cos(beta);
            if (p.converged) {
                EXPECT_NEAR(p.values.at("CL").value(), exact, 0.02 * exact) << p.request;
            } else {
                EXPECT_NE(run.result.log.find("与えた輪郭を再現していません"), std::string::npos) << run.result.log;
            }
        }
    }
}

// The notes that withhold a converged map open the log and read in English
// whole. The second (a contour that leaves the segment of eq. (5) yet maps
// onto a curve that reproduces it) was met by no catalogue section and no
// section built to cross the segment: the walk along the contour maps those,
// or the outer root breaks dε/dφ <= 1 first.
TEST(TheodorsenAnalysis, NotesOfAWithheldMapReadInEnglish) {
    const std::pair<const char*, const char*> notes[] = {
        {"写像した翼型が与えた輪郭を再現していません（厚みのない板翼などで、輪郭が式(5) の線分を囲みません）。"
         "この解析は結果を出さず未収束として扱います。",
         "does not reproduce the given contour"},
        {"輪郭が式(5) の線分を囲んでいません（後縁の手前で一方の面が後縁の高さを越えて反対側へ回り込んでいます）。"
         "写像は収束しても折り返した曲線へ収束するため、この解析は結果を出さず未収束として扱います。",
         "The contour does not enclose the segment of eq. (5)"},
    };
    for (const auto& [note, english] : notes) {
        const std::string shown = english_form(note);
        EXPECT_FALSE(contains_japanese(shown)) << shown;
        EXPECT_NE(shown.find(english), std::string::npos) << shown;
        EXPECT_NE(shown.find("counts as not converged"), std::string::npos) << shown;
    }
}

// Sections of Lighthill's design, whose lift 8 pi / chord sin(alpha from zero
// lift) is exact for their map, as the design page registers them (its
// contour on the chord line): the nose is a needle and the trailing edge a
// cusp, both at the ends of the segment of eq. (5), where the walk of the
// contour's roots once started on the wrong root. The page's default section
// then gave c_l 0.417 at 4 degrees against 0.453, and a reflexed one 0.158 at
// 6.4 degrees against 0.233, both shown as converged.
TEST(TheodorsenAnalysis, SectionsPointedAtBothEndsAreExactOrWithheld) {
    struct Case {
        Json harmonics;
        int grid;
        bool shown;  // every point must be shown
    };
    const std::vector<Case> cases = {
        {Json::parse("[[2, -0.1, 0.0], [3, 0.0, -0.025], [4, 0.015, 0.0]]"), 720, true},
        {Json::parse("[[2, -0.12, 0.0]]"), 720, true},
        {Json::parse("[[2, -0.1786, -0.2082], [3, 0.0236, -0.0949]]"), 2048, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.harmonics.dump());
        const lighthill_design::DesignResult d = lighthill_design::run_design({{"harmonics", k.harmonics}, {"n_grid", k.grid}});
        Eigen::MatrixX2d points(d.x_chord.size(), 2);
        points.col(0) = d.x_chord.matrix();
        points.col(1) = d.y_chord.matrix();
        const TheoryRun run = TheodorsenEngine().run_airfoil(
            "Lighthill", points, Json{{"alpha_start", -4.0}, {"alpha_end", 12.0}, {"alpha_step", 4.0}, {"want_cp", false}});
        ASSERT_EQ(run.result.points.size(), 5u);
        for (const TheoryPoint& p : run.result.points) {
            const double exact = 8 * kPi / d.chord * std::sin((p.request - d.alpha0_deg) * kPi / 180);
            if (k.shown) {
                EXPECT_TRUE(p.converged) << p.request;
            }
            if (p.converged) {
                EXPECT_NEAR(p.values.at("CL").value(), exact, 0.005 * std::max(std::abs(exact), 0.1)) << p.request;
            }
        }
    }
}

// The distance of points from a loop, against the unit square listed
// anticlockwise as 40 short sides: points 0.1 outside its sides, listed the
// other way round, alone and with one of them moved to the middle (0.5 from
// every side) or 0.25 out, first, part-way or last.
TEST(TheodorsenAnalysis, LargestDistanceFromALoop) {
    Eigen::MatrixX2d square(40, 2);
    for (int k = 0; k < 10; ++k) {
        const double t = k / 10.0;
        square.row(k) << t, 0.0;
        square.row(10 + k) << 1.0, t;
        square.row(20 + k) << 1.0 - t, 1.0;
        square.row(30 + k) << 0.0, 1.0 - t;
    }
    const double h = 0.1;
    Eigen::MatrixX2d around(48, 2);
    for (int k = 0; k < 12; ++k) {
        const double t = 0.05 + 0.9 * k / 11.0;
        around.row(k) << -h, t;
        around.row(12 + k) << t, 1.0 + h;
        around.row(24 + k) << 1.0 + h, 1.0 - t;
        around.row(36 + k) << 1.0 - t, -h;
    }
    EXPECT_NEAR(largest_distance_from_loop(around, square), h, 1e-15);
    const struct {
        Eigen::Index row;
        double x, y, distance;
    } cases[] = {{0, 0.5, 0.5, 0.5}, {20, 0.5, 0.5, 0.5}, {47, 0.5, 0.5, 0.5},
                 {0, 1.25, 0.5, 0.25}, {30, 0.5, -0.25, 0.25}, {47, -0.25, 0.3, 0.25}};
    for (const auto& c : cases) {
        Eigen::MatrixX2d points = around;
        points.row(c.row) << c.x, c.y;
        EXPECT_NEAR(largest_distance_from_loop(points, square), c.distance, 1e-15) << c.row << " " << c.x;
    }
    Eigen::MatrixX2d lost = around;
    lost(30, 1) = std::nan("");
    EXPECT_TRUE(std::isnan(largest_distance_from_loop(lost, square)));
}

TEST(TheodorsenAnalysis, MissingEngine) {
    struct Missing : TheodorsenEngine {
        bool available() const override { return false; }
    };
    const Missing engine;
    const th::Contour c = th::naca4("0012", 41);
    try {
        engine.run_airfoil("0012", coordinates(c), sweep(0, 1, 1));
        FAIL();
    } catch (const FileNotFound& e) {
        EXPECT_EQ(std::string(e.what()), "Theodorsenコードが見つかりません: " + engine.engine_file());
    }
}
