// The state of the specified-velocity design window: opening, flow update,
// undo and the target edits, both inverse runs, the report and the outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "airfoil/database.h"
#include "airfoil_theory/qspec_design_state.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/errors.h"
#include "common/language.h"
#include "inverse_test_contours.h"
#include "mapped_circle_flows.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::qspec_design;
using halvane::testing::MappedCircle;

namespace {

Eigen::MatrixX2d points_of(const Contour& c) {
    Eigen::MatrixX2d p(c.x.size(), 2);
    p.col(0) = c.x.matrix();
    p.col(1) = c.y.matrix();
    return p;
}

Eigen::MatrixX2d naca4412() { return points_of(theodorsen::naca4("4412", 161)); }

// One opening with the real engines, shared by the tests (the map fit takes a while).
const QspecDesignState& opened() {
    static const QspecDesignState state("NACA 4412", naca4412());
    return state;
}

// The usable upper-surface point of the target nearest to chord station x.
Eigen::Index upper_point_near(const QspecDesignState& s, double x) {
    Eigen::Index best = -1;
    for (Eigen::Index i = 0; i < s.q_x().size(); ++i)
        if (s.upper_mask()[i] && s.usable()[i] &&
            (best < 0 || std::abs(s.q_x()[i] - x) < std::abs(s.q_x()[best] - x)))
            best = i;
    return best;
}

// A bump on the upper surface between 0.3 and 0.6 chords.
void drag_upper_bump(QspecDesignState& s) {
    const Eigen::Index best = upper_point_near(s, 0.45);
    const Samples base = s.qspec();
    const double sign = base[best] < 0 ? -1.0 : 1.0;
    s.drag_target(base, best, base[best] + sign * 0.04, 18);
}

std::string line_of(const std::string& text, const std::string& head) {
    const auto at = text.find(head);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST(QspecDesignState, OpeningAnExactSectionGivesItsSpeedAndLift) {
    // A Karman-Trefftz section with a trailing-edge angle, and a Joukowski
    // section with its cusp.
    for (const MappedCircle& m :
         {halvane::testing::test_karman_trefftz(), MappedCircle::karman_trefftz(2.0, {-0.1, 0.04})}) {
        Eigen::ArrayXd x, y;
        m.contour(400, x, y);
        const QspecDesignState s("Joukowski", points_of(Contour{x, y}));
        const double alpha = START_ALPHA * std::numbers::pi / 180.0;
        EXPECT_NEAR(s.flow()->cl(), m.cl(alpha), 0.01 * std::abs(m.cl(alpha)));
        // The exact speed at the point of a fine circle-angle grid nearest to each panel midpoint.
        m.contour(8000, x, y);
        const Samples xr = (x - x.minCoeff()) / (x.maxCoeff() - x.minCoeff());
        const Samples yr = y / (x.maxCoeff() - x.minCoeff());
        int checked = 0;
        for (Eigen::Index i = 0; i < s.q_x().size(); ++i) {
            if (s.q_x()[i] > 0.9 || s.q_x()[i] < 0.01) continue;
            Eigen::Index k = 0;
            ((xr - s.flow()->mid_x[i]).square() + (yr - s.flow()->mid_y[i]).square()).minCoeff(&k);
            const double omega = m.omega_te + 2.0 * std::numbers::pi * k / 8000.0;
            const double exact = m.speed(omega, alpha);
            EXPECT_NEAR(std::abs(s.q_now()[i]), exact, 0.01 * exact + 0.01) << "x/c " << s.q_x()[i];
            ++checked;
        }
        EXPECT_GT(checked, 100);
    }
}

TEST(QspecDesignState, OpensOnTheResampledContourWithTheMixedMethod) {
    const QspecDesignState& s = opened();
    EXPECT_NEAR(s.coords().x.minCoeff(), 0.0, 1e-12);
    EXPECT_NEAR(s.coords().x.maxCoeff(), 1.0, 1e-12);
    EXPECT_LE(s.coords().x.size(), 219);
    EXPECT_EQ(s.method(), METHOD_PANEL);
    EXPECT_EQ(s.mode(), MODE_QSPEC);
    ASSERT_TRUE(s.section());
    EXPECT_FALSE(s.map_failed());
    EXPECT_TRUE(s.exec_enabled());
    EXPECT_EQ(s.origin_section(), s.section());
    EXPECT_EQ(s.origin_flow(), s.flow());
    EXPECT_TRUE((s.qspec() == s.q_now()).all());
    EXPECT_TRUE((s.origin_speed() == s.q_now()).all());
    EXPECT_EQ(s.q_now().size(), s.flow()->q.size());
    const std::string text = s.report_text();
    EXPECT_EQ(line_of(text, "C_L"), "C_L     " + std::string(s.flow()->cl() >= 0 ? "+" : "-") +
                                        line_of(text, "C_L").substr(9, 6) + "  (α=2.00°)");
    EXPECT_NE(text.find("厚み    0.1"), std::string::npos);
    EXPECT_NE(text.find("キャンバ +0.0"), std::string::npos);
    EXPECT_NE(text.find("α_0L    -"), std::string::npos);
    EXPECT_EQ(text.find("逆解法:"), std::string::npos);
    EXPECT_EQ(s.output_name(), "NACA 4412 (逆設計 α=2.0°)");
    EXPECT_EQ(s.default_dat_name(), "NACA_4412_inv.dat");
}

TEST(QspecDesignState, MethodAndAngleChangesResetTheTarget) {
    QspecDesignState s = opened();
    drag_upper_bump(s);
    s.set_alpha(4.0);
    EXPECT_TRUE((s.qspec() == s.q_now()).all());
    EXPECT_DOUBLE_EQ(s.flow()->alpha_deg, 4.0);
    EXPECT_NE(s.report_text().find("(α=4.00°)"), std::string::npos);
    EXPECT_FALSE((s.origin_speed() == opened().origin_speed()).all());

    s.set_method(METHOD_THEODORSEN);
    EXPECT_EQ(s.q_now().size(), s.section()->n_phi());
    EXPECT_TRUE((s.qspec() == s.q_now()).all());
    EXPECT_TRUE(s.filter_available());
    s.set_method(METHOD_PANEL);
    EXPECT_EQ(s.q_now().size(), s.flow()->q.size());
}

TEST(QspecDesignState, TargetEditsPushSnapshotsAndUndoRestoresThem) {
    struct Case {
        const char* name;
        std::function<void(QspecDesignState&)> edit;
        bool keeps_report;
    };
    const Case cases[] = {
        {"qset", [](QspecDesignState& s) { s.qset(); }, false},
        {"smooth", [](QspecDesignState& s) { s.smooth(); }, true},
        {"filter", [](QspecDesignState& s) { ASSERT_TRUE(s.filter(40)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QspecDesignState s = opened();
        if (std::string(c.name) == "filter") s.set_method(METHOD_THEODORSEN);
        drag_upper_bump(s);
        const Samples edited = s.qspec();
        const bool had_report = s.report().has_value();
        c.edit(s);
        EXPECT_EQ(s.history().size(), 1u);
        EXPECT_FALSE((s.qspec() == edited).all());
        EXPECT_EQ(s.report().has_value(), had_report && c.keeps_report);
        ASSERT_TRUE(s.undo());
        EXPECT_TRUE((s.qspec() == edited).all());
        EXPECT_FALSE(s.report().has_value());
        EXPECT_FALSE(s.undo());
    }
    // Filtering is for the full inverse only.
    QspecDesignState s = opened();
    EXPECT_FALSE(s.filter(40));
    EXPECT_TRUE(s.history().empty());
}

TEST(QspecDesignState, HistoryHoldsThirtySnapshots) {
    QspecDesignState s = opened();
    for (int i = 0; i < 35; ++i) s.push_undo();
    EXPECT_EQ(s.history().size(), HISTORY_LIMIT);
}

TEST(QspecDesignState, DragMovesOnlyTheGrabbedSurfaceInTheMixedMethod) {
    QspecDesignState s = opened();
    const Samples base = s.qspec();
    Eigen::Index i = 0;
    (s.q_x() - 0.4).abs().minCoeff(&i);  // the first such point lies on the upper surface
    ASSERT_TRUE(s.upper_mask()[i]);
    s.drag_target(base, i, base[i] + 0.1, 18);
    EXPECT_DOUBLE_EQ(s.qspec()[i], base[i] + 0.1);
    for (Eigen::Index k = 0; k < base.size(); ++k)
        if (!s.upper_mask()[k]) {
            EXPECT_EXACT(s.qspec()[k], base[k]);
        }
}

TEST(QspecDesignState, MixedAndFullRunsReachTowardsTheTarget) {
    for (const char* method : {METHOD_PANEL, METHOD_THEODORSEN}) {
        SCOPED_TRACE(method);
        QspecDesignState s = opened();
        s.set_method(method);
        drag_upper_bump(s);
        const Contour before = s.coords();
        ASSERT_TRUE(s.execute());
        ASSERT_TRUE(s.report());
        EXPECT_EQ(s.history().size(), 1u);
        EXPECT_TRUE((s.qspec() == s.q_now()).all());
        EXPECT_GT((s.coords().y.size() == before.y.size()) ? (s.coords().y - before.y).abs().maxCoeff() : 1.0,
                  1e-5);
        const std::string text = s.report_text();
        const bool mixed = std::string(method) == METHOD_PANEL;
        EXPECT_NE(text.find(mixed ? "混合逆解法: " : "完全逆解法: "), std::string::npos);
        EXPECT_EQ(text.find("輪郭を動かした量") != std::string::npos, mixed);
        EXPECT_NE(text.find("指定の実現率"), std::string::npos);
        ASSERT_TRUE(s.undo());
        EXPECT_TRUE((s.coords().y == before.y).all());
    }
}

// A full run on sections with an open trailing edge (0.25 % of the chord,
// as most catalogue files have): the designed contour keeps both ends of the
// gap, and its panel flow the section's own lift. Closing the gap with a hook
// on one surface once moved the Kutta point there (CL 0.004 for NACA 0012,
// 0.72 for NACA 2412 at 2 degrees, against 0.24 and 0.49).
TEST(QspecDesignState, FullRunKeepsAnOpenTrailingEdge) {
    for (const char* code : {"0012", "2412"}) {
        SCOPED_TRACE(code);
        const Contour c = theodorsen::naca4(code, 161);
        Eigen::Index le = 0;
        c.x.minCoeff(&le);
        Eigen::MatrixX2d p = points_of(c);
        for (Eigen::Index i = 0; i < p.rows(); ++i) p(i, 1) += (i < le ? 0.00125 : -0.00125) * p(i, 0);
        QspecDesignState s(code, p);
        s.set_method(METHOD_THEODORSEN);
        ASSERT_TRUE(s.section());
        const Eigen::Index best = upper_point_near(s, 0.45);
        const Samples base = s.qspec();
        s.drag_target(base, best, base[best] * 1.005, 18);
        ASSERT_TRUE(s.execute());
        const Contour& d = s.coords();
        const Eigen::Index n = d.x.size();
        EXPECT_NEAR(d.y[0] - d.y[n - 1], 0.0025, 1e-5);
        EXPECT_NEAR(s.flow()->cl(), s.section()->cl(s.alpha()), 0.01 * s.section()->cl(s.alpha()));
    }
}

// A target the full inverse cannot meet on NACA 4412 at 2 degrees (the
// upper speed at 0.45 chords reversed): the section it ends with loops over
// itself and is refused, the state left as it was.
TEST(QspecDesignState, FullRunRefusesAnOutlineThatCrossesItself) {
    for (const double factor : {-1.0, -0.5}) {
        SCOPED_TRACE(factor);
        QspecDesignState s = opened();
        s.set_method(METHOD_THEODORSEN);
        Eigen::Index best = -1;
        for (Eigen::Index i = 0; i < s.q_x().size(); ++i)
            if (s.upper_mask()[i] && (best < 0 || std::abs(s.q_x()[i] - 0.45) < std::abs(s.q_x()[best] - 0.45)))
                best = i;
        const Samples base = s.qspec();
        s.drag_target(base, best, factor * base[best], 20);
        const Contour before = s.coords();
        try {
            s.execute();
            FAIL() << "expected a refusal";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "設計された輪郭が自己交差します。目標の速度分布を見直してください");
        }
        EXPECT_TRUE((s.coords().y == before.y).all());
        EXPECT_FALSE(s.report());
    }
}

// The mixed inverse moves its stretch by up to 0.08 chords unpenalised, more
// than the thickness of NACA 0006. The upper speed at 2 degrees halved over
// 0.2 to 0.6 chords pushes the upper surface onto the lower one and 3e-5
// chords through it at 0.43 chords; reversed there, 0.007 chords through it
// at 0.5 chords. Either is refused as the full run's crossing is. A contour
// that crossed itself before the run (a point dragged through the lower
// surface) is not the run's doing and is not refused for it.
TEST(QspecDesignState, MixedRunRefusesAnOutlineItMakesCrossItself) {
    const QspecDesignState s("NACA 0006", points_of(theodorsen::naca4("0006", 161)));
    ASSERT_EQ(s.method(), METHOD_PANEL);
    const auto input = [&](double factor) {
        RunInput in;
        in.method = s.method();
        in.name = s.name();
        in.alpha = s.alpha();
        in.coords = s.coords();
        in.q_now = s.q_now();
        in.usable = s.usable();
        in.qspec = s.q_now();
        for (Eigen::Index i = 0; i < in.qspec.size(); ++i)
            if (s.upper_mask()[i] && s.q_x()[i] > 0.2 && s.q_x()[i] < 0.6) in.qspec[i] *= factor;
        return in;
    };
    for (const double factor : {0.5, -0.5}) {
        SCOPED_TRACE(factor);
        try {
            compute_run(input(factor), s.engines());
            FAIL() << "expected a refusal";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "設計された輪郭が自己交差します。目標の速度分布を見直してください");
        }
    }
    // The upper node nearest to 0.85 chords, put 0.1 chords lower.
    RunInput crossed = input(0.5);
    Eigen::Index k = 1;
    for (Eigen::Index i = 1; i < crossed.coords.x.size() / 2; ++i)
        if (std::abs(crossed.coords.x[i] - 0.85) < std::abs(crossed.coords.x[k] - 0.85)) k = i;
    crossed.coords.y[k] -= 0.1;
    EXPECT_NO_THROW(compute_run(crossed, s.engines()));
}

TEST(QspecDesignState, RefusesUnchangedAndUntrustedTargets) {
    QspecDesignState s = opened();
    EXPECT_FALSE(s.execute());
    EXPECT_TRUE(s.history().empty());

    // A change only at the untrusted panels next to the closed trailing edge.
    ASSERT_FALSE(s.usable()[0]);
    s.drag_target(s.qspec(), 0, s.qspec()[0] + 0.2, 3);
    try {
        s.execute();
        FAIL() << "expected a refusal";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "書き換えた範囲が狭すぎます");
    }
    EXPECT_EQ(s.history().size(), 1u);
    auto in = s.run_input();
    ASSERT_TRUE(in);
    in->method = METHOD_THEODORSEN;
    in->section = nullptr;
    try {
        compute_run(*in, s.engines());
        FAIL() << "expected a refusal";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "この翼型は Theodorsen 写像で扱えません");
    }
}

// A target holding a value that is no number is refused by either inverse
// with its own message: both inverses once ran on it (the full one then
// reported a NaN residual with the whole target met).
TEST(QspecDesignState, RefusesATargetThatIsNoNumber) {
    for (const char* method : {METHOD_PANEL, METHOD_THEODORSEN}) {
        QspecDesignState s = opened();
        s.set_method(method);
        ASSERT_EQ(s.method(), method);
        const Eigen::Index edited = upper_point_near(s, 0.45);
        ASSERT_GE(edited, 0);
        s.drag_target(s.qspec(), edited, s.qspec()[edited] + 0.04, 18);
        for (const double bad : {std::nan(""), HUGE_VAL}) {
            auto in = s.run_input();
            ASSERT_TRUE(in);
            in->qspec[edited] = bad;
            try {
                compute_run(*in, s.engines());
                ADD_FAILURE() << method << ": expected a refusal of " << bad;
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "目標の速度分布に数値でない値があります") << method << " " << bad;
            }
        }
    }
}

namespace {

// Engines around the real ones whose map fit and runs can be made to fail.
struct Faults {
    bool map = false;
    bool panel = false;
    bool run = false;
    int fits = 0;
};

Engines faulty(const std::shared_ptr<Faults>& f) {
    Engines e = Engines::standard();
    auto fit = e.fit_map;
    e.fit_map = [f, fit](const Samples& x, const Samples& y, const std::string& label, const CancelTest& c) {
        ++f->fits;
        if (f->map) throw inverse_design::InverseDesignError("写像できません\n二行目");
        return fit(x, y, label, c);
    };
    auto panel = e.panel_solve;
    e.panel_solve = [f, panel](const Samples& x, const Samples& y, double a) {
        if (f->panel) throw InvalidValue("パネルが足りません");
        return panel(x, y, a);
    };
    auto mixed = e.mixed_solve;
    e.mixed_solve = [f, mixed](const Samples& x, const Samples& y, double a, const Samples& q,
                               const Mask& m, const CancelTest& c) {
        if (f->run) throw InvalidValue("区間が短すぎます");
        return mixed(x, y, a, q, m, c);
    };
    auto full = e.full_solve;
    e.full_solve = [f, full](const MapSection& s, const Samples& u, const std::string& l, const CancelTest& c) {
        if (f->run) throw Error("解けません");
        return full(s, u, l, c);
    };
    return e;
}

void nudge_upper(QspecDesignState& s) {
    s.push_undo();
    const Contour base = s.coords();
    s.drag_contour(base, base.x.size() / 4, 0.0, 0.01, 18);
}

}  // namespace

TEST(QspecDesignState, UndoAfterAFailedMapBringsBackTheMapState) {
    auto f = std::make_shared<Faults>();
    QspecDesignState s("NACA 4412", naca4412(), {}, faulty(f));
    const SectionPtr first = s.section();
    s.set_method(METHOD_THEODORSEN);
    nudge_upper(s);
    f->map = true;
    EXPECT_TRUE(s.rebuild());  // gives way to the mixed method
    EXPECT_EQ(s.method(), METHOD_PANEL);
    EXPECT_TRUE(s.map_failed());
    EXPECT_FALSE(s.section());
    EXPECT_EQ(s.notes(), "完全逆解法は使えません: 写像できません");
    EXPECT_NE(s.report_text().find("完全逆解法は使えません"), std::string::npos);

    // Later contour edits skip the map until it is forced.
    const int fits = f->fits;
    nudge_upper(s);
    s.rebuild();
    EXPECT_EQ(f->fits, fits);

    // Two undos: the map state of the opening returns with its section, and
    // the next contour edit maps its own contour instead of keeping that one.
    ASSERT_TRUE(s.undo());
    ASSERT_TRUE(s.undo());
    EXPECT_FALSE(s.map_failed());
    EXPECT_EQ(s.section(), first);
    f->map = false;
    nudge_upper(s);
    s.rebuild();
    EXPECT_EQ(f->fits, fits + 1);
    ASSERT_TRUE(s.section());
    EXPECT_NE(s.section(), first);
}

TEST(QspecDesignState, FailuresLeaveEveryFieldUnchanged) {
    auto f = std::make_shared<Faults>();
    QspecDesignState s("NACA 4412", naca4412(), {}, faulty(f));
    for (const char* method : {METHOD_PANEL, METHOD_THEODORSEN}) {
        SCOPED_TRACE(method);
        s.set_method(method);
        drag_upper_bump(s);
        const QspecDesignState before = s;
        f->run = true;
        EXPECT_THROW(s.execute(), Error);
        f->run = false;
        EXPECT_EQ(s.history().size(), before.history().size() + 1);
        EXPECT_TRUE((s.coords().y == before.coords().y).all());
        EXPECT_TRUE((s.qspec() == before.qspec()).all());
        EXPECT_EQ(s.flow(), before.flow());
        EXPECT_EQ(s.section(), before.section());
        EXPECT_EQ(s.report().has_value(), before.report().has_value());
    }
    const QspecDesignState before = s;
    nudge_upper(s);
    f->panel = true;
    EXPECT_THROW(s.rebuild(true), InvalidValue);
    EXPECT_THROW(s.set_alpha(5.0), InvalidValue);
    EXPECT_EXACT(s.alpha(), before.alpha());
    EXPECT_EQ(s.flow(), before.flow());
    EXPECT_EQ(s.section(), before.section());
    EXPECT_TRUE((s.q_now() == before.q_now()).all());
}

TEST(QspecDesignState, OpeningRefusesAnOutlineNoCoordinateFileCouldHold) {
    auto f = std::make_shared<Faults>();
    f->panel = true;  // no solve may start
    struct Case {
        const char* what;
        std::function<void(Eigen::MatrixX2d&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"three chords tall", [](Eigen::MatrixX2d& p) { p.col(1) *= 30.0; },
         "輪郭の高さが翼弦長の 2 倍を超えています: "},
        {"no chord", [](Eigen::MatrixX2d& p) { p.col(0).setConstant(0.5); },
         "座標の x の範囲 (翼弦長) が正の有限値ではありません: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Eigen::MatrixX2d points = naca4412();
        c.spoil(points);
        try {
            prepare_opening(points, "主翼", faulty(f));
            ADD_FAILURE() << "expected a refusal";
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), c.message + user_part("主翼"));
        }
        EXPECT_EQ(f->fits, 0);
    }
}

TEST(QspecDesignState, ReportLinesOfARun) {
    Engines e = Engines::standard();
    struct Row {
        double requested, achieved;
        const char* line;
    };
    for (const Row& r : {Row{1.0, 12.5, "指定の実現率 999 %"}, Row{1.0, 0.873, "指定の実現率 87 %"}}) {
        e.mixed_solve = [r](const Samples& x, const Samples& y, double, const Samples&, const Mask&, const CancelTest&) {
            qspec_mixed::MixedResult out{x, y, {}, {}};
            out.report.requested = r.requested;
            out.report.achieved = r.achieved;
            out.report.iterations = 3;
            out.report.max_shift = 0.0123;
            out.report.nodes = 17;
            return out;
        };
        QspecDesignState s("NACA 4412", naca4412(), {}, e);
        drag_upper_bump(s);
        ASSERT_TRUE(s.execute());
        const std::string text = s.report_text();
        EXPECT_EQ(line_of(text, "指定の実現率"), r.line);
        EXPECT_EQ(line_of(text, "混合逆解法"), "混合逆解法: 打ち切り 3 回 0.00 秒");
        EXPECT_EQ(line_of(text, "輪郭を動かした量"), "輪郭を動かした量 最大 0.0123 翼弦 / 節点 17 個");
    }
}

TEST(QspecDesignState, OutputsAreClosedAndStoredOnce) {
    QspecDesignState s = opened();
    const Contour out = s.output_coords();
    const Eigen::Index n = out.x.size();
    EXPECT_EXACT(out.x[0], out.x[n - 1]);
    EXPECT_EXACT(out.y[0], out.y[n - 1]);
    EXPECT_EQ(n, s.coords().x.size() + (s.coords().y[0] != s.coords().y[s.coords().y.size() - 1]));

    const QspecDesignState odd("//**", naca4412());
    EXPECT_EQ(odd.default_dat_name(), "airfoil_inv.dat");

    halvane::testing::TempDir dir;
    s.save_dat((dir / "a.dat").string());
    std::ifstream in(dir / "a.dat");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, s.output_name());

    EXPECT_THROW(s.save_db("x"), Error);  // no catalogue
    const auto db = dir / "catalogue.db";
    database::initialize(db);
    const QspecDesignState with_db("NACA 4412", naca4412(), db.string());
    EXPECT_GT(with_db.save_db("  My design  "), 0);
    EXPECT_THROW(with_db.save_db("My design"), InvalidValue);
}

// The lengthy engines ask the cancel test inside their loops and stop with
// CalculationCancelled; the state is not touched.
TEST(QspecDesignState, EnginesStopWhenCancelled) {
    QspecDesignState s = opened();
    ASSERT_TRUE(s.section());
    drag_upper_bump(s);
    const auto mixed = s.run_input();
    ASSERT_TRUE(mixed);
    s.set_method(METHOD_THEODORSEN);
    drag_upper_bump(s);
    const auto full = s.run_input();
    ASSERT_TRUE(full);
    const Samples before = s.qspec();
    const Engines engines = Engines::standard();
    const std::function<void(const CancelTest&)> runs[] = {
        [&](const CancelTest& c) { engines.fit_map(s.coords().x, s.coords().y, "x", c); },
        [&](const CancelTest& c) { engines.mixed_solve(s.coords().x, s.coords().y, 2.0, mixed->qspec, Mask(mixed->qspec.size(), true), c); },
        [&](const CancelTest& c) {
            engines.full_solve(*s.section(), inverse_design::target_from_speed(*s.section(), full->qspec, 2.0), "x", c);
        },
    };
    for (const auto& run : runs) {
        int polls = 0;
        EXPECT_THROW(run([&] { return ++polls >= 1; }), CalculationCancelled);
        EXPECT_EQ(polls, 1);
    }
    int polls = 0;
    EXPECT_THROW(compute_run(*full, engines, [&] { return ++polls >= 2; }), CalculationCancelled);
    EXPECT_EQ(polls, 2);  // the first before the run, the second inside the engine
    EXPECT_TRUE((s.qspec() == before).all());
}
