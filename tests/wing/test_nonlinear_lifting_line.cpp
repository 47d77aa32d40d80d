// Section cases of the main wing, the spanwise lookup of their polars and the
// nonlinear lifting line on them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "support/test_support.h"
#include "wing/nonlinear_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::ConvergenceState;
using Eigen::ArrayXd;
using std::numbers::pi;

namespace {

// A polar from -15° to 25° in steps of 1°: cl = 2π (α - α0) up to cl_max,
// then flat; constant drag.
std::shared_ptr<const XfoilPolar> polar(double cl_max = 1e9, double cd = 0.0, double alpha0_deg = 0.0,
                                        double lift_scale = 1.0) {
    auto p = std::make_shared<XfoilPolar>();
    p->alpha_deg = ArrayXd::LinSpaced(41, -15.0, 25.0);
    p->cl = (lift_scale * 2.0 * pi * (p->alpha_deg - alpha0_deg) * pi / 180.0).min(cl_max);
    p->cd = ArrayXd::Constant(41, cd);
    p->name = "test";
    return p;
}

SectionCase panel(int number, double from, double to, std::shared_ptr<const XfoilPolar> p) {
    SectionCase c;
    c.panel = number;
    c.eta_start = from;
    c.eta_end = to;
    c.eta_mid = 0.5 * (from + to);
    c.airfoil_id = 1;
    c.polar = std::move(p);
    return c;
}

WingGeometry elliptic(double AR) { return straight_wing_geometry(1.0, 8.0 / (pi * AR)); }

// Wings with a real tip chord: a straight one of taper 0.5 and aspect ratio
// 10, and the default glider's planform (its chords, quarter-chord sweep and
// linear washout).
WingGeometry tapered() {
    WingGeometry g;
    g.y0 = 1.0;
    g.quarter_chord = zero_fn;
    g.quarter_chord_slope = zero_fn;
    g.chord = [](const ArrayXd& eta) { return ArrayXd(4.0 / 15.0 * (1.0 - 0.5 * eta.abs().min(1.0))); };
    return g;
}

WingGeometry glider_wing(const aircraft::AircraftSpec& plane) {
    WingGeometry g;
    g.y0 = 0.5 * plane.span_m;
    const double y0 = g.y0;
    const double sweep = std::tan(plane.sweep_deg * pi / 180.0);
    const double washout = plane.twist_deg * pi / 180.0;
    g.quarter_chord = [=](const ArrayXd& eta) { return ArrayXd(eta.abs() * y0 * sweep); };
    g.chord = [plane](const ArrayXd& eta) {
        return ArrayXd(eta.unaryExpr([&](double e) { return plane.chord_at(std::fabs(e)); }));
    };
    g.twist = [=](const ArrayXd& eta) { return ArrayXd(washout * eta.abs().min(1.0)); };
    return g;
}


// XFOIL 6.99 run by hand on SD7037 at Re 150 000 (Ncrit 9, 160 panels, ITER
// 200; ASEQ 0 20 1, INIT, ASEQ -1 -12 -1; −6° did not converge): α, cl, cd.
// It stalls at 13° (cl 1.3138) and at −7° (cl −0.4117); past the negative
// stall its lift scatters (−0.3642 at −9°) and is least at the table's last
// angle (−0.4127 at −12°).
std::shared_ptr<const XfoilPolar> sd7037_re150k() {
    constexpr double rows[][3] = {
        {-12, -0.4127, 0.13703}, {-11, -0.3900, 0.12445}, {-10, -0.3991, 0.11399}, {-9, -0.3642, 0.09901},
        {-8, -0.3987, 0.08895},  {-7, -0.4117, 0.07811},  {-5, -0.4005, 0.05023},  {-4, -0.2627, 0.02714},
        {-3, -0.1018, 0.01931},  {-2, 0.0500, 0.01435},   {-1, 0.2198, 0.01254},   {0, 0.3715, 0.01179},
        {1, 0.4845, 0.01118},    {2, 0.5930, 0.01087},    {3, 0.6962, 0.01127},    {4, 0.7965, 0.01216},
        {5, 0.8930, 0.01340},    {6, 0.9849, 0.01505},    {7, 1.0717, 0.01716},    {8, 1.1516, 0.01986},
        {9, 1.2212, 0.02286},    {10, 1.2709, 0.02686},   {11, 1.2726, 0.03474},   {12, 1.3021, 0.04337},
        {13, 1.3138, 0.05451},   {14, 1.2815, 0.07101},   {15, 1.2011, 0.09779},   {16, 1.0860, 0.14276},
        {17, 0.8244, 0.20696},   {18, 0.8042, 0.22174},   {19, 0.8153, 0.23792},   {20, 0.8337, 0.25274}};
    auto p = std::make_shared<XfoilPolar>();
    const Eigen::Index n = std::size(rows);
    p->alpha_deg.resize(n);
    p->cl.resize(n);
    p->cd.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        p->alpha_deg[i] = rows[i][0];
        p->cl[i] = rows[i][1];
        p->cd[i] = rows[i][2];
    }
    p->name = "SD7037";
    return p;
}

// cl = 2π (α + 2°) from −8° to 10°, falling by 0.1 a degree beyond either
// stall (down to 0.7 above); with `late_rise` the lift climbs again from 20°
// on, above its value at the stall, as XFOIL's scatter deep in a stall may.
std::shared_ptr<const XfoilPolar> stalling_polar(bool late_rise) {
    constexpr double STALL_DEG = 10.0, NEGATIVE_STALL_DEG = -8.0, RISE = 2.0 * pi * pi / 180.0;
    auto p = std::make_shared<XfoilPolar>(*polar(1e9, 0.01, -2.0));
    for (Eigen::Index i = 0; i < p->alpha_deg.size(); ++i) {
        const double a = p->alpha_deg[i];
        if (a > STALL_DEG) p->cl[i] = std::max(RISE * (STALL_DEG + 2.0) - 0.1 * (a - STALL_DEG), 0.7);
        if (a < NEGATIVE_STALL_DEG) p->cl[i] = RISE * (NEGATIVE_STALL_DEG + 2.0) + 0.1 * (NEGATIVE_STALL_DEG - a);
        if (late_rise && a >= 20.0) p->cl[i] = 1.35 + 0.02 * (a - 20.0);
    }
    return p;
}
}  // namespace

TEST(SectionCases, OnePerPanelWithAirfoilChordAndReynoldsNumber) {
    aircraft::AircraftSpec plane;
    plane.wing_airfoil_id = 880001;  // not in any catalogue
    const auto single = section_cases(plane, 10.0, 1.5e-05);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].panel, 1);
    EXPECT_EXACT(single[0].eta_start, 0.0);
    EXPECT_EXACT(single[0].eta_end, 1.0);
    EXPECT_EXACT(single[0].eta_mid, 0.5);
    EXPECT_DOUBLE_EQ(single[0].chord_m, plane.chord_at(0.5));
    EXPECT_EQ(single[0].airfoil_id, 880001);
    EXPECT_EQ(single[0].airfoil_name, "翼型 #880001");
    EXPECT_DOUBLE_EQ(single[0].reynolds, 10.0 * plane.chord_at(0.5) / 1.5e-05);
    EXPECT_FALSE(single[0].polar);
    EXPECT_EXACT(section_cases(plane, 0.0, 1.5e-05)[0].reynolds, 1000.0);
    EXPECT_EXACT(section_cases(plane, 10.0, 0.0)[0].reynolds, 10.0 * plane.chord_at(0.5) / 1e-12);

    plane.set_planform_sections({{0.0, 1.0, 880002}, {0.5, 1.0, 0}, {1.0, 0.5, 880003}});
    const auto three = section_cases(plane, 10.0, 1.5e-05);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[0].airfoil_id, 880002);
    EXPECT_EQ(three[1].airfoil_id, 880001);  // the wing's airfoil; the tip's id is never used
    EXPECT_DOUBLE_EQ(three[1].reynolds, 10.0 * 0.75 / 1.5e-05);

    plane.wing_airfoil_id = 0;
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { section_cases(plane, 10.0, 1.5e-05); }),
              "主翼の第2区間に翼型が選択されていません。\n平面図またはモデリングツリーで翼型DBの翼型を選択してください。");
}

TEST(SpanwisePolars, PanelChoiceAndOneSidedBlend) {
    const auto inner = polar(1e9, 0.01), outer = polar(1e9, 0.02, -2.0);
    XfoilPolar one = *inner;
    EXPECT_EXACT(one.coefficients(-30.0), std::make_pair(one.cl[0], 0.01));
    EXPECT_EXACT(one.coefficients(40.0).first, one.cl[40]);
    EXPECT_EXACT(one.coefficients(3.0).first, one.cl[18]);

    const std::vector<SectionCase> cases{panel(1, 0.0, 0.5, inner), panel(2, 0.5, 1.0, outer)};
    const SpanwisePolars sp(cases, 0.05);
    auto cl_at = [&](double eta) { return sp.coefficients(ArrayXd::Constant(1, eta), ArrayXd::Constant(1, 4.0)).first[0]; };
    const double cl_in = inner->coefficients(4.0).first, cl_out = outer->coefficients(4.0).first;
    EXPECT_EXACT(cl_at(0.5), cl_in);
    EXPECT_NEAR(cl_at(0.5 + 1e-9), cl_in, 1e-6);
    EXPECT_NEAR(cl_at(0.52), 0.6 * cl_in + 0.4 * cl_out, 1e-12);
    EXPECT_EXACT(cl_at(0.55), cl_out);
    EXPECT_EXACT(cl_at(-0.52), cl_at(0.52));
    EXPECT_EXACT(cl_at(1.3), cl_out);
    EXPECT_NEAR(sp.coefficients(ArrayXd::Constant(1, 0.52), ArrayXd::Constant(1, 4.0)).second[0], 0.014, 1e-15);

    EXPECT_EXACT(SpanwisePolars(cases, -1.0).blend_fraction, 0.0);
    const SpanwisePolars abrupt(cases, 0.0);
    EXPECT_EXACT(abrupt.coefficients(ArrayXd::Constant(1, 0.500001), ArrayXd::Constant(1, 4.0)).first[0], cl_out);

    // A narrow middle panel: the outer one blends from it alone.
    const auto third = polar(1e9, 0.03, -4.0);
    const std::vector<SectionCase> narrow{panel(1, 0.0, 0.5, inner), panel(2, 0.5, 0.52, outer),
                                          panel(3, 0.52, 1.0, third)};
    const SpanwisePolars sn(narrow, 0.05);
    auto cd_at = [&](double eta) { return sn.coefficients(ArrayXd::Constant(1, eta), ArrayXd::Constant(1, 0.0)).second[0]; };
    EXPECT_NEAR(cd_at(0.51), 0.5 * 0.01 + 0.5 * 0.02, 1e-12);
    EXPECT_NEAR(cd_at(0.545), 0.5 * 0.02 + 0.5 * 0.03, 1e-12);
    EXPECT_NEAR(cd_at(0.57), 0.03, 1e-15);

    // A gap between two cases belongs to the outer case at factor 0.
    const std::vector<SectionCase> gap{panel(1, 0.0, 0.4, inner), panel(2, 0.6, 1.0, outer)};
    EXPECT_EXACT(SpanwisePolars(gap, 0.05).coefficients(ArrayXd::Constant(1, 0.5), ArrayXd::Constant(1, 0.0)).second[0],
              0.01);
}

TEST(NonlinearLiftingLine, LinearPolarsReproduceTheLinearSolution) {
    aircraft::AircraftSpec plane;
    for (double AR : {6.0, 20.0}) {
        const WingGeometry g = elliptic(AR);
        const std::vector<SectionCase> cases{panel(1, 0.0, 1.0, polar())};
        std::vector<int> reported;
        NonlinearOptions options;
        options.progress = [&](int it, int, const std::string& text) {
            reported.push_back(it);
            EXPECT_NE(text.find("非線形反復 "), std::string::npos);
        };
        const NonlinearLoads nl = analyze_nonlinear(g, plane, cases, 5.0, 10.0, 1.225, options);
        EXPECT_TRUE(nl.convergence.converged());
        EXPECT_EQ(nl.convergence.iterations(), 5);
        EXPECT_LT(nl.convergence.last_residual(), 1e-9);
        EXPECT_EQ(reported, std::vector<int>{1});

        const WingLoads lin = analyze_wing(g, 5.0, 10.0, 1.225, 51, 51);
        EXPECT_NEAR(nl.CL / lin.CL, 1.0, 0.01) << AR;
        EXPECT_NEAR(nl.CD / lin.CD, 1.0, 0.01) << AR;
        EXPECT_NEAR(nl.CL / lin.CL, 1.0, 1e-6) << AR;  // in fact the same circulation
        const double e = nl.CL * nl.CL / (pi * nl.AR * nl.CD);
        EXPECT_GE(e, 0.98);
        EXPECT_LE(e, 1.0);
        EXPECT_NEAR(nl.CD, nl.CDi + nl.CD_profile, 1e-15);
        EXPECT_EXACT(nl.CD_profile, 0.0);
        EXPECT_NEAR(nl.CL_roll, 0.0, 1e-12);
        EXPECT_NEAR(nl.CN, 0.0, 1e-12);
        EXPECT_EQ(nl.section_cases.size(), 1u);
    }
}

TEST(NonlinearLiftingLine, LinearPolarsOfAnySlopeReproduceTheLinearSolution) {
    aircraft::AircraftSpec plane;
    for (double AR : {6.0, 20.0}) {
        for (double scale : {0.8, 1.2}) {
            WingGeometry g = elliptic(AR);
            const NonlinearLoads nl =
                analyze_nonlinear(g, plane, {panel(1, 0.0, 1.0, polar(1e9, 0.0, -2.0, scale))}, 5.0, 10.0, 1.225);
            ASSERT_TRUE(nl.convergence.converged()) << nl.convergence.message();
            g.cl_alpha = [scale](const ArrayXd& e) { return ArrayXd(ArrayXd::Constant(e.size(), scale * 2.0 * pi)); };
            g.alpha0L = [](const ArrayXd& e) { return ArrayXd(ArrayXd::Constant(e.size(), -2.0 * pi / 180.0)); };
            const WingLoads lin = analyze_wing(g, 5.0, 10.0, 1.225, 51, 51);
            EXPECT_NEAR(nl.CL / lin.CL, 1.0, 1e-4) << "AR " << AR << " scale " << scale;
            EXPECT_NEAR(nl.CD / lin.CD, 1.0, 1e-3) << "AR " << AR << " scale " << scale;
        }
    }
}

TEST(NonlinearLiftingLine, LinearPolarsReproduceTheLinearSolutionOfASweptWing) {
    // The section's own two-dimensional wash y0 G / (π c) holds on a swept
    // quarter-chord line too; reduced by cos Λ it took 13 % off the lift at
    // 45°.
    aircraft::AircraftSpec plane;
    const std::vector<SectionCase> cases{panel(1, 0.0, 1.0, polar())};
    for (double sweep_deg : {30.0, 45.0}) {
        WingGeometry g;
        g.y0 = 1.0;
        const double t = std::tan(sweep_deg * pi / 180.0);
        g.quarter_chord = [t](const ArrayXd& eta) { return ArrayXd(t * eta.abs()); };
        g.chord = [](const ArrayXd& eta) { return ArrayXd(ArrayXd::Constant(eta.size(), 0.4)); };
        const NonlinearLoads nl = analyze_nonlinear(g, plane, cases, 4.0, 10.0, 1.225);
        ASSERT_TRUE(nl.convergence.converged()) << nl.convergence.message();
        const WingLoads lin = analyze_wing(g, 4.0, 10.0, 1.225, 51, 51);
        EXPECT_NEAR(nl.CL / lin.CL, 1.0, 1e-3) << sweep_deg;
    }
}

TEST(NonlinearLiftingLine, APolarThatIsNotANumberDiverges) {
    aircraft::AircraftSpec plane;
    auto broken = std::make_shared<XfoilPolar>(*polar());
    broken->cl.segment(15, 11).setConstant(std::numeric_limits<double>::quiet_NaN());  // 0° … 10°
    const NonlinearLoads nl = analyze_nonlinear(elliptic(8.0), plane, {panel(1, 0.0, 1.0, broken)}, 5.0, 10.0, 1.225);
    EXPECT_EQ(nl.convergence.state(), ConvergenceState::diverged);
    EXPECT_EQ(nl.convergence.iterations(), 1);
    EXPECT_EQ(nl.convergence.message().rfind("発散しました", 0), 0u) << nl.convergence.message();
}

TEST(NonlinearLiftingLine, StallCapsTheSectionLift) {
    aircraft::AircraftSpec plane;
    const WingGeometry g = elliptic(8.0);
    const std::vector<SectionCase> cases{panel(1, 0.0, 1.0, polar(0.9, 0.012))};
    const NonlinearLoads nl = analyze_nonlinear(g, plane, cases, 14.0, 10.0, 1.225);
    const WingLoads lin = analyze_wing(g, 14.0, 10.0, 1.225, 51, 51);
    EXPECT_TRUE(nl.convergence.converged());
    EXPECT_LT(nl.CL, 0.91);
    EXPECT_GT(nl.CL, 0.85);
    EXPECT_GT(lin.CL, 1.0);
    EXPECT_LT(nl.cl_local.maxCoeff(), 0.9 + 0.01);
    EXPECT_NEAR(nl.CD_profile, 0.012, 2e-4);
    EXPECT_NEAR(nl.CD, nl.CDi + nl.CD_profile, 1e-15);
    EXPECT_NEAR(nl.CM * nl.MAC, nl.x_cp * nl.CL, 1e-12);
}

// XFOIL stops converging somewhere past stall; beyond the last converged
// point a polar only holds its end values, and a circulation that settles on
// them is no result of the section data.
TEST(NonlinearLiftingLine, AnglesPastTheLastConvergedPointAreNoResult) {
    aircraft::AircraftSpec plane;
    auto short_polar = std::make_shared<XfoilPolar>(*polar());
    short_polar->alpha_deg = short_polar->alpha_deg.head(26).eval();  // -15° … 10°
    short_polar->cl = short_polar->cl.head(26).eval();
    short_polar->cd = short_polar->cd.head(26).eval();
    const WingGeometry g = elliptic(8.0);
    struct Case {
        std::vector<SectionCase> cases;
        const char* panel;
    };
    const Case table[] = {
        {{panel(1, 0.0, 1.0, short_polar)}, "区間 1 "},
        {{panel(1, 0.0, 0.5, polar()), panel(2, 0.5, 1.0, short_polar)}, "区間 2 "},
    };
    for (const Case& c : table) {
        // Within the converged points the run stands.
        EXPECT_TRUE(analyze_nonlinear(g, plane, c.cases, 5.0, 10.0, 1.225).convergence.converged()) << c.panel;
        // Linear theory puts the effective angle near 11° at 14°.
        const NonlinearLoads nl = analyze_nonlinear(g, plane, c.cases, 14.0, 10.0, 1.225);
        EXPECT_GT(nl.local_incidence_deg.maxCoeff(), 10.0) << c.panel;
        EXPECT_FALSE(nl.convergence.converged()) << c.panel;
        const std::string message = nl.convergence.message();
        EXPECT_NE(message.find("XFOIL収束点の範囲を外れています"), std::string::npos) << message;
        EXPECT_NE(message.find(c.panel), std::string::npos) << message;
    }
}

// Past its largest lift a section's lift falls with the angle and the
// equations have many circulations, one per way of spreading the stall over
// the stations: on the wing of taper 0.5 at 12°, with a section stalling at
// 10° and losing 0.1 per degree beyond, the iteration settled at CL 1.160 with
// 41 terms, 1.197 with 51 and 1.190 with 61, and at 12.5° at 1.084, each
// called converged. Such a circulation is no result: what is called converged
// has every station on the rising side of its section lift.
TEST(NonlinearLiftingLine, ACirculationSettledInTheStallIsNoResult) {
    aircraft::AircraftSpec plane;
    // cl = 2π (α + 2°) from -8° to 10°; beyond, falling by 0.1 a degree (down
    // to 0.7 above, a negative stall below).
    constexpr double STALL_DEG = 10.0, NEGATIVE_STALL_DEG = -8.0;
    auto stalling = std::make_shared<XfoilPolar>(*polar(1e9, 0.01, -2.0));
    for (Eigen::Index i = 0; i < stalling->alpha_deg.size(); ++i) {
        const double a = stalling->alpha_deg[i];
        const double rise = 2.0 * pi * pi / 180.0;
        if (a > STALL_DEG) stalling->cl[i] = std::max(rise * (STALL_DEG + 2.0) - 0.1 * (a - STALL_DEG), 0.7);
        if (a < NEGATIVE_STALL_DEG) stalling->cl[i] = rise * (NEGATIVE_STALL_DEG + 2.0) + 0.1 * (NEGATIVE_STALL_DEG - a);
    }
    const WingGeometry g = tapered();
    int refused = 0;
    auto run = [&](const std::vector<SectionCase>& cases, double alpha_deg, int terms, double share) {
        NonlinearOptions options;
        options.terms = options.quadrature = terms;
        options.fading_memory = share;
        const NonlinearLoads nl = analyze_nonlinear(g, plane, cases, alpha_deg, 10.0, 1.225, options);
        const std::string message = nl.convergence.message();
        if (message.find("解が一つに定まりません") != std::string::npos) ++refused;
        return nl;
    };
    const std::vector<SectionCase> one{panel(1, 0.0, 1.0, stalling)};
    for (int terms : {41, 51, 61}) {
        for (double share : {0.05, 1.0}) {
            const std::string what = " terms " + std::to_string(terms) + " share " + std::to_string(share);
            // Below the stall everywhere: one circulation, found from any start.
            const NonlinearLoads attached = run(one, 11.0, terms, share);
            EXPECT_TRUE(attached.convergence.converged()) << what << attached.convergence.message();
            for (double alpha : {12.0, 12.5, -12.0}) {
                const NonlinearLoads nl = run(one, alpha, terms, share);
                if (!nl.convergence.converged()) continue;
                EXPECT_LE(nl.local_incidence_deg.maxCoeff(), STALL_DEG + 1e-9) << "α " << alpha << what;
                EXPECT_GE(nl.local_incidence_deg.minCoeff(), NEGATIVE_STALL_DEG - 1e-9) << "α " << alpha << what;
            }
        }
    }
    EXPECT_GT(refused, 0);
    // Only the tip panel's section stalls, and the reason names it.
    const std::vector<SectionCase> tip_stalls{panel(1, 0.0, 0.5, polar(1e9, 0.01, -2.0)), panel(2, 0.5, 1.0, stalling)};
    const NonlinearLoads tip = run(tip_stalls, 13.0, 51, 0.05);
    EXPECT_FALSE(tip.convergence.converged());
    const std::string message = tip.convergence.message();
    if (message.find("解が一つに定まりません") != std::string::npos) {
        EXPECT_NE(message.find("解が一つに定まりません: 区間 2 "), std::string::npos) << message;
    }
}

// The stall at either end of the lift curve is where the curve turns, not the
// polar's overall extreme, which XFOIL's scatter past a stall sets at the
// table's end: with SD7037's least lift at −12° the default glider at −6°,
// −8° and −10° (31 terms) and at −6° (51) settled with stations down to
// −11.5°, far past the negative stall at −7°, and each was called converged;
// so was the wing of taper 0.5 at −8° (to −8.2°), and at 12.5° on a polar
// whose lift climbs again deep in the stall (stations to 11.6°, past 10°).
TEST(NonlinearLiftingLine, AStationPastEitherStallIsNoResult) {
    const aircraft::AircraftSpec plane;
    struct Case {
        const char* what;
        WingGeometry g;
        std::shared_ptr<const XfoilPolar> polar;
        std::vector<double> alphas;
        std::vector<int> terms;
        double low_deg, high_deg;  // the two stalls of the polar
        const char* stall;         // the one a refusal names
    };
    const Case table[] = {
        {"SD7037, glider", glider_wing(plane), sd7037_re150k(), {-6.0, -8.0, -10.0}, {31, 51}, -7.0, 13.0,
         "最小揚力 cl=-0.412 (α=-7"},
        {"SD7037, taper 0.5", tapered(), sd7037_re150k(), {-8.0}, {31, 51}, -7.0, 13.0, "最小揚力 cl=-0.412 (α=-7"},
        {"late rise, taper 0.5", tapered(), stalling_polar(true), {12.2, 12.5}, {51, 61}, -8.0, 10.0,
         "最大揚力 cl=1.316 (α=10"},
    };
    for (const Case& c : table) {
        int refused = 0;
        for (double alpha : c.alphas) {
            for (int terms : c.terms) {
                for (double share : {0.05, 1.0}) {
                    NonlinearOptions options;
                    options.terms = options.quadrature = terms;
                    options.fading_memory = share;
                    const NonlinearLoads nl =
                        analyze_nonlinear(c.g, plane, {panel(1, 0.0, 1.0, c.polar)}, alpha, 10.0, 1.225, options);
                    const std::string what = std::string(c.what) + " α " + std::to_string(alpha) + " terms " +
                                             std::to_string(terms) + " share " + std::to_string(share);
                    if (nl.convergence.converged()) {
                        EXPECT_GE(nl.local_incidence_deg.minCoeff(), c.low_deg - 1e-9) << what;
                        EXPECT_LE(nl.local_incidence_deg.maxCoeff(), c.high_deg + 1e-9) << what;
                        continue;
                    }
                    const std::string message = nl.convergence.message();
                    if (message.find("解が一つに定まりません") == std::string::npos) continue;
                    ++refused;
                    EXPECT_NE(message.find(c.stall), std::string::npos) << what << ": " << message;
                }
            }
        }
        EXPECT_GT(refused, 0) << c.what;
    }
}

// Where a circulation exists with every station short of its stalls it is the
// one answer, whatever path the first search took: on the wing of taper 0.5 at
// 12° (section stall at 10°) the iteration settled in the stall at CL 1.159,
// 1.197 and 1.190 with 41, 51 and 61 terms and was refused, while one with
// every station below 10° exists. On the straight part of the polar that
// circulation is the linear lifting line's with the section's zero-lift angle,
// and it exists exactly while the linear one keeps every station short of the
// stall: found below that angle, refused above it.
TEST(NonlinearLiftingLine, ACirculationShortOfTheStallIsFoundWhereItExists) {
    const aircraft::AircraftSpec plane;
    constexpr double STALL_DEG = 10.0, ALPHA0_DEG = -2.0, MARGIN_DEG = 0.05;
    const std::vector<SectionCase> one{panel(1, 0.0, 1.0, stalling_polar(false))};
    WingGeometry linear_g = tapered();
    linear_g.alpha0L = [](const ArrayXd& eta) {
        return ArrayXd(ArrayXd::Constant(eta.size(), ALPHA0_DEG * pi / 180.0));
    };
    int found = 0, none = 0;
    for (double alpha : {11.5, 12.0, 12.3, 12.5}) {
        for (int terms : {41, 51, 61}) {
            const WingLoads lin = analyze_wing(linear_g, alpha, 10.0, 1.225, terms, terms);
            // Its stations' effective angles: α0 + cl / 2π.
            const ArrayXd cl = 2.0 * lin.circulation / (10.0 * linear_g.chord(lin.eta));
            const double highest_deg = ALPHA0_DEG + cl.maxCoeff() / (2.0 * pi) * 180.0 / pi;
            for (double share : {0.05, 1.0}) {
                NonlinearOptions options;
                options.terms = options.quadrature = terms;
                options.fading_memory = share;
                const NonlinearLoads nl = analyze_nonlinear(tapered(), plane, one, alpha, 10.0, 1.225, options);
                const std::string what = "α " + std::to_string(alpha) + " terms " + std::to_string(terms) +
                                         " share " + std::to_string(share) + " " + nl.convergence.message();
                if (highest_deg < STALL_DEG - MARGIN_DEG) {
                    ++found;
                    EXPECT_TRUE(nl.convergence.converged()) << what;
                    // The polar's drag turned by the induced angle takes 3e-4 off.
                    EXPECT_NEAR(nl.CL / lin.CL, 1.0, 1e-3) << what;
                    EXPECT_LE(nl.local_incidence_deg.maxCoeff(), STALL_DEG + 1e-9) << what;
                } else if (highest_deg > STALL_DEG + MARGIN_DEG) {
                    ++none;
                    EXPECT_FALSE(nl.convergence.converged()) << what;
                }
            }
        }
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(none, 0);
}

TEST(NonlinearLiftingLine, LimitsCancellationAndZeroLift) {
    aircraft::AircraftSpec plane;
    const WingGeometry g = elliptic(6.0);
    const std::vector<SectionCase> cases{panel(1, 0.0, 1.0, polar())};

    NonlinearOptions none;
    none.max_iterations = 0;
    const NonlinearLoads linear = analyze_nonlinear(g, plane, cases, 5.0, 10.0, 1.225, none);
    EXPECT_EQ(linear.convergence.iterations(), 0);
    EXPECT_EQ(linear.convergence.state(), ConvergenceState::not_converged);
    EXPECT_GT(linear.CL, 0.3);

    NonlinearOptions stop;
    int asked = 0;
    stop.is_cancelled = [&] { return ++asked > 0; };
    EXPECT_EQ(halvane::testing::error_message<Cancelled>([&] { analyze_nonlinear(g, plane, cases, 5.0, 10.0, 1.2, stop); }),
              "非線形揚力線解析を停止しました");
    EXPECT_EQ(asked, 1);

    // A limit reached without convergence is no error.
    NonlinearOptions short_run;
    short_run.max_iterations = 3;
    short_run.tolerance = 0.0;
    const NonlinearLoads limited = analyze_nonlinear(g, plane, cases, 5.0, 10.0, 1.225, short_run);
    EXPECT_EQ(limited.convergence.state(), ConvergenceState::not_converged);
    EXPECT_EQ(limited.convergence.iterations(), 3);
    // Below the tolerance, but not for consecutive_required passes in a row.
    NonlinearOptions few;
    few.max_iterations = 3;
    const NonlinearLoads early = analyze_nonlinear(g, plane, cases, 5.0, 10.0, 1.225, few);
    EXPECT_LT(early.convergence.last_residual(), few.tolerance);
    EXPECT_EQ(early.convergence.state(), ConvergenceState::not_converged);
    EXPECT_NE(early.convergence.message().find("5回続きませんでした"), std::string::npos) << early.convergence.message();

    const NonlinearLoads zero = analyze_nonlinear(g, plane, cases, 0.0, 10.0, 1.225);
    EXPECT_TRUE(zero.convergence.converged());
    EXPECT_EQ(zero.convergence.iterations(), 5);
    EXPECT_EXACT(zero.convergence.last_residual(), 0.0);
    EXPECT_EXACT(zero.CL, 0.0);
    EXPECT_EXACT(zero.CDi, 0.0);
    EXPECT_TRUE(std::isnan(zero.x_cp));
}

// A finite tip chord makes the plain fading-memory update diverge once the
// stations near the tip lie closer than the chord (it did at m = 51 with the
// default share 0.05); the damped Newton update converges to the same fixed
// point, which on polars of slope 2π is the linear solution.
TEST(NonlinearLiftingLine, WingsWithATipChordConvergeAtManyStations) {
    const aircraft::AircraftSpec plane;
    // Cambered sections: cl = 2π (α + 3°), stalling flat at 1.3.
    const std::vector<SectionCase> cases{panel(1, 0.0, 1.0, polar(1.3, 0.01, -3.0))};
    // Planform areas: 2 y0 c_root (1 + λ) / 2 and the airframe's own.
    const std::map<std::string, double> area{{"taper 0.5", 2.0 * 4.0 / 15.0 * 0.75}, {"glider", plane.wing_area()}};
    for (const auto& [name, g] : {std::pair{"taper 0.5", tapered()}, std::pair{"glider", glider_wing(plane)}}) {
        WingGeometry linear_g = g;
        linear_g.alpha0L = [](const ArrayXd& eta) { return ArrayXd(ArrayXd::Constant(eta.size(), -3.0 * pi / 180.0)); };
        for (int m : {51, 101}) {
            NonlinearOptions options;
            options.terms = m;
            options.quadrature = m;
            const NonlinearLoads nl = analyze_nonlinear(g, plane, cases, 4.0, 10.0, 1.225, options);
            ASSERT_TRUE(nl.convergence.converged()) << name << " m=" << m << " " << nl.convergence.message();
            EXPECT_LT(nl.convergence.iterations(), 100) << name << " m=" << m;
            const WingLoads lin = analyze_wing(linear_g, 4.0, 10.0, 1.225, m, m);
            EXPECT_NEAR(nl.CL / lin.CL, 1.0, 0.01) << name << " m=" << m;
            EXPECT_NEAR(nl.CDi / lin.CD, 1.0, 0.01) << name << " m=" << m;
            EXPECT_LT((nl.lift_per_length - lin.lift_per_length).abs().maxCoeff(),
                      0.01 * lin.lift_per_length.abs().maxCoeff())
                << name << " m=" << m;
            EXPECT_NEAR(nl.CL_roll, 0.0, 1e-9);
            // The coefficients are on the whole planform, tip strips included.
            EXPECT_NEAR(nl.S / area.at(name), 1.0, 2e-4) << name << " m=" << m;
            EXPECT_NEAR(nl.lift / (0.5 * 1.225 * 100.0 * area.at(name) * nl.CL), 1.0, 2e-4) << name << " m=" << m;

            // Where the sections stall the answer does not depend on the
            // share taken first.
            NonlinearOptions full = options;
            full.fading_memory = 1.0;
            const NonlinearLoads stall = analyze_nonlinear(g, plane, cases, 14.0, 10.0, 1.225, options);
            const NonlinearLoads stall_full = analyze_nonlinear(g, plane, cases, 14.0, 10.0, 1.225, full);
            ASSERT_TRUE(stall.convergence.converged() && stall_full.convergence.converged()) << name << " m=" << m;
            EXPECT_NEAR(stall.CL / stall_full.CL, 1.0, 1e-3) << name << " m=" << m;
            EXPECT_LT(stall.CL, 1.3);
            EXPECT_LT(stall.cl_local.maxCoeff(), 1.3 + 1e-3);
            EXPECT_LT(stall.CL, 0.98 * analyze_wing(linear_g, 14.0, 10.0, 1.225, m, m).CL);
        }
    }
}
