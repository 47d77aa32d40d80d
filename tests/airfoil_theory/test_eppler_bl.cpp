// The boundary-layer method of the Eppler program: closure relations, the
// equations, the panel step (starts, reuse, separation, trips, the Blasius
// flat plate), the viscous corrections and least-squares sums, and the
// driver on a NACA 0012.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "airfoil_theory/eppler_api.h"
#include "airfoil_theory/eppler_bl.h"
#include "airfoil_theory/theodorsen_naca.h"

namespace ep = halvane::eppler;

namespace {

// ---------------------------------------------------------------------------
// Closure relations

TEST(EpplerClosure, ShapeFactorBranches) {
    EXPECT_EXACT(ep::h12b(0.0), std::make_pair(0.0, 0.0));
    // Laminar separation: every H at or below 1.51509 gives H12 = 4.02922
    // and (almost) no wall friction.
    EXPECT_EXACT(ep::h12b(1.5).first, 4.02922);
    EXPECT_EXACT(ep::h12b(1.51509).first, 4.02922);
    EXPECT_NEAR(ep::h12b(1.51509).second, 1.2171610e-09, 1e-15);
    // The two laminar branches meet at the Blasius value.
    EXPECT_NEAR(ep::h12b(1.57258).first, 2.5911000, 1e-6);
    EXPECT_NEAR(ep::h12b(1.57258).second, 0.2205200, 1e-6);
    EXPECT_NEAR(ep::h12b(std::nextafter(1.57258, 0.0)).first, 2.5910892, 1e-6);
    EXPECT_NEAR(ep::h12b(std::nextafter(1.57258, 0.0)).second, 0.2205232, 1e-6);
    // Turbulent: H12 = (11 H32 + 15)/(48 H32 - 59) with H32 = -H.
    for (const double h32 : {1.5, 1.46, 1.8}) {
        const auto [h12, epst] = ep::h12b(-h32);
        EXPECT_NEAR(h12, (11.0 * h32 + 15.0) / (48.0 * h32 - 59.0), 2e-6) << h32;
        EXPECT_EXACT(epst, 0.0);
    }
    EXPECT_NEAR(ep::h12b(-1.5).first, 2.4230763, 1e-7);
    EXPECT_NEAR(ep::h12b(-1.46).first, 2.8032481, 1e-7);
}

TEST(EpplerClosure, DissipationAndFriction) {
    ep::State st;
    const ep::ClosureValues turb = ep::cdcf(st, 1000.0, -1.5);
    EXPECT_NEAR(turb.CD, 0.0029811, 1e-7);
    EXPECT_NEAR(turb.CF, 0.00040048, 1e-8);
    EXPECT_NEAR(turb.H12, 2.4230763, 1e-7);
    // Blasius: tau/(rho U^2) * Re_delta2 = 0.664^2/2 = 0.2205 and the
    // dissipation in balance, CD = H32 * CF.
    const ep::ClosureValues lam = ep::cdcf(st, 1000.0, 1.57258);
    EXPECT_NEAR(lam.CD, 0.00034680, 1e-8);
    EXPECT_NEAR(lam.CF, 0.00022052, 1e-8);
    EXPECT_NEAR(lam.CF * 1000.0, 0.5 * 0.664 * 0.664, 2e-4);
    EXPECT_NEAR(lam.CD / lam.CF, 1.57258, 2e-3);

    const ep::ClosureValues none = ep::cdcf(st, 123.0, 0.0);
    EXPECT_EXACT(none.CD, 0.0);
    EXPECT_EXACT(none.CF, 0.0);
    EXPECT_EXACT(none.H12, 0.0);
    EXPECT_THROW(ep::cdcf(st, 0.0, 1.6), ep::DivisionByZero);
    EXPECT_THROW(ep::cdcf(st, 0.0, -1.6), ep::RangeError);
}

TEST(EpplerClosure, TransitionFunction) {
    ep::State st;
    st.MU = 0;
    EXPECT_EXACT(ep::ump(st, 1.0, 1e-3, 1.6), -18.4);
    st.MU = -2;
    EXPECT_EXACT(ep::ump(st, 1.0, 1e-3, 1.6), -18.4);

    // Eppler's criterion: ln(R_delta2) >= 18.4 H - 21.74 - 0.36 (MU - 3).
    st.MU = 5;
    st.WRE = 1000.0;
    const double rd2 = 1e6 * 2e-4 * 1.2;
    EXPECT_NEAR(ep::ump(st, 1.2, 2e-4, 1.6), std::log(rd2) + 21.74 + 0.72 - 18.4 * 1.6, 1e-12);

    // Fixed positions: the x reached on the panel against XTRI.
    st.X(4) = 0.2;
    st.X(5) = 0.4;
    st.XTRI(1) = 0.1;
    st.XTRI(2) = 0.2;
    st.XTRI(3) = 0.31;
    st.XTRI(4) = 0.35;
    st.DLV = 0.2;
    st.SUMP = 0.1;
    st.MU = 2;
    st.NU = 5;
    st.ND = 1;  // lower surface: entry 4
    EXPECT_NEAR(ep::ump(st, 1.0, 1.0, 1.0), 0.3 - 0.35, 1e-15);
    st.NU = 4;
    st.ND = -1;  // upper surface, panel from point 5 to 4: entry 3
    EXPECT_NEAR(ep::ump(st, 1.0, 1.0, 1.0), 0.3 - 0.31, 1e-15);
    st.MU = 1;
    EXPECT_NEAR(ep::ump(st, 1.0, 1.0, 1.0), 0.3 - 0.1, 1e-15);
}

// ---------------------------------------------------------------------------
// Equations

TEST(EpplerEquations, IncrementsFollowTheClosures) {
    ep::State st;
    st.WRE = 1000.0;
    st.DL = 0.01;
    st.USTR = 0.0;
    const double d2 = 3e-4;
    const double ret = 1e6 * 1.1 * d2;
    // Constant speed: the increments are CF*DL and CD*DL.
    const ep::EquationIncrements lam = ep::grup(st, 1.6, d2, 1.1, 0.5);
    const ep::ClosureValues cl = ep::cdcf(st, ret, 1.6);
    EXPECT_DOUBLE_EQ(lam.DD2, cl.CF * 0.01);
    EXPECT_DOUBLE_EQ(lam.DZ, cl.CD * 0.01);
    EXPECT_EXACT(lam.V, 0.0);  // no suction, whatever is passed
    EXPECT_DOUBLE_EQ(lam.Z, 1.6 * d2);
    // The same state marked turbulent: same Z, other closures.
    const ep::EquationIncrements turb = ep::grup(st, -1.6, d2, 1.1, 0.0);
    EXPECT_DOUBLE_EQ(turb.Z, lam.Z);
    EXPECT_NE(turb.DD2, lam.DD2);
    // A falling speed thickens the layer by (2 + H12) delta2 |U'|/U.
    st.USTR = -0.5;
    const ep::EquationIncrements dec = ep::grup(st, 1.6, d2, 1.1, 0.0);
    EXPECT_NEAR(dec.DD2, (cl.CF + (2.0 + cl.H12) * d2 * 0.5 / 1.1) * 0.01, 1e-15);
    st.DL = 0.0;
    const ep::EquationIncrements zero = ep::grup(st, 1.6, d2, 1.1, 0.0);
    EXPECT_EXACT(zero.DD2, 0.0);
    EXPECT_EXACT(zero.DZ, 0.0);
}

// ---------------------------------------------------------------------------
// Panel step

struct StepInput {
    double H, D2, UK, UK1, DL, WRE;
};

bool step(ep::State& st, const StepInput& in) {
    st.HVGL = in.H;
    st.D2 = in.D2;
    st.UK = in.UK;
    st.UK1 = in.UK1;
    st.DL = in.DL;
    st.WRE = in.WRE;
    return ep::grs(st);
}

TEST(EpplerPanelStep, StartsOfTheLayer) {
    ep::State st;
    // Empty panel: the input state passes through.
    step(st, {1.6, 2e-4, 1.0, 1.1, 0.0, 1000.0});
    EXPECT_EXACT(st.HR, 1.6);
    EXPECT_EXACT(st.D2R, 2e-4);
    EXPECT_EXACT(st.XA, 0.0);
    EXPECT_EXACT(st.XU, 0.0);

    // Stagnation point (Hiemenz flow): delta2 = 0.290 / sqrt(Re dU/ds).
    step(st, {-1.7, 5e-3, 0.0, 0.6, 0.02, 1000.0});
    EXPECT_DOUBLE_EQ(st.D2R, 0.290043 / (1000.0 * std::sqrt(0.6 / 0.02)));
    EXPECT_EXACT(st.HR, 1.619977);
    // A speed that more than doubles restarts the layer the same way.
    step(st, {1.6, 5e-3, 0.2, 0.5, 0.02, 1000.0});
    EXPECT_DOUBLE_EQ(st.D2R, 0.290043 / (1000.0 * std::sqrt(0.3 / 0.02)));

    // No layer yet: Blasius flat-plate start over the panel.
    step(st, {1.0, 0.0, 1.0, 1.5, 0.02, 1000.0});
    EXPECT_DOUBLE_EQ(st.D2R, 0.664108 / 1000.0 * std::sqrt(2.0 * 0.02 / 2.5));
    EXPECT_EXACT(st.HR, 1.572584);

    // No speed at either end: no layer, no failure.
    EXPECT_FALSE(step(st, {1.0, 0.0, 0.0, 0.0, 0.02, 1000.0}));
    EXPECT_EXACT(st.D2R, 0.0);
}

TEST(EpplerPanelStep, FlatPlateFollowsBlasius) {
    // A flat plate at Re 1e6 in 100 panels: delta2 = 0.664 sqrt(x/Re).
    ep::State st;
    st.MU = 0;  // no transition
    const double re = 1e6, dl = 0.01;
    double h = 1.0, d2 = 0.0;
    for (int k = 1; k <= 100; ++k) {
        EXPECT_FALSE(step(st, {h, d2, 1.0, 1.0, dl, std::sqrt(re)}));
        h = st.HR;
        d2 = st.D2R;
        const double x = k * dl;
        EXPECT_NEAR(d2, 0.664 * std::sqrt(x / re), 0.01 * 0.664 * std::sqrt(x / re)) << x;
        EXPECT_NEAR(h, 1.5726, 2e-3);
    }
}

TEST(EpplerPanelStep, LaminarResultIsReusedAcrossReynoldsNumbers) {
    ep::State st;
    st.MU = 0;
    const StepInput first{1.6, 2e-4, 1.0, 0.97, 0.02, 1000.0};
    step(st, first);
    const double hr = st.HR, d2r = st.D2R;
    ASSERT_GT(hr, 0.0);
    // Same panel, Re four times larger with the Re-scaled delta2: taken from
    // the remembered result.
    step(st, {1.6, 1e-4, 1.0, 0.97, 0.02, 2000.0});
    EXPECT_DOUBLE_EQ(st.D2R, d2r * 0.5);
    EXPECT_EXACT(st.HR, hr);

    // After a turbulent result nothing is reused: the panel is marched.
    ep::State t;
    step(t, {-1.6, 2e-4, 1.0, 0.97, 0.02, 1000.0});
    const double d2_turb = t.D2R;
    step(t, {-1.6, 1e-4, 1.0, 0.97, 0.02, 2000.0});
    EXPECT_NE(t.D2R, d2_turb * 0.5);
    EXPECT_EXACT(t.XU, 0.0);  // turbulent at the panel start
}

TEST(EpplerPanelStep, TransitionAndSeparation) {
    // A laminar layer in a steep pressure rise reaches laminar separation on
    // the panel and turns turbulent there.
    ep::State st;
    st.MU = 0;
    step(st, {1.58, 3e-4, 1.0, 0.8, 0.05, 1000.0});
    EXPECT_LT(st.HR, 0.0);
    EXPECT_GT(st.XU, 0.0);
    EXPECT_LT(st.XU, 0.05);
    EXPECT_GE(st.HTR, 1.515095 - 5e-06);
    EXPECT_LE(st.HTR, 1.515095 + 5e-06);

    // A turbulent layer near separation in a falling speed separates: H
    // stays at the separation value and delta2 grows as (U/U1)^((5+H12)/2).
    ep::State s;
    step(s, {-1.48, 1e-3, 1.0, 0.7, 0.05, 1000.0});
    EXPECT_LT(s.XA, 0.05);
    EXPECT_NEAR(s.HR, -1.46, 1e-4);
    const double u_sep = 1.0 + s.XA * (0.7 - 1.0) / 0.05;
    EXPECT_GT(s.D2R, 1e-3);
    EXPECT_LT(u_sep, 1.0);
    // Speed not falling: marched on instead.
    ep::State r;
    step(r, {-1.46, 1e-3, 1.0, 1.2, 0.05, 1000.0});
    EXPECT_EXACT(r.XA, 0.05);
}

TEST(EpplerPanelStep, StepTripOnTheLowerSurface) {
    // A laminar layer on the lower-surface panel from x = 0.29 to 0.31, with
    // a trip of height 0.00005 at x = 0.30 (entry 3); entry 4 switches the
    // trip mode on or off.
    auto tripped = [](double entry4) {
        auto st = std::make_unique<ep::State>();
        st->MU = 0;
        st->X(10) = 0.29;
        st->X(11) = 0.31;
        st->NU = 11;
        st->ND = 1;
        st->XTRI(3) = -0.30005;
        st->XTRI(4) = entry4;
        step(*st, {1.6, 2e-4, 1.0, 1.0, 0.02, 1000.0});
        return st;
    };
    const auto st = tripped(-0.9);
    EXPECT_LT(st->HR, 0.0);  // forced transition
    EXPECT_GT(st->HTR, 0.0);
    EXPECT_EXACT(st->XSTPI(3), 0.31);
    EXPECT_NEAR(st->STHI(3), 5e-05, 1e-9);
    ASSERT_EQ(st->results.lines.size(), 1u);
    EXPECT_EQ(st->results.lines[0].rfind(" H32=", 0), 0u);
    // Trip mode off: nothing happens.
    const auto off = tripped(0.0);
    EXPECT_GT(off->HR, 0.0);
    EXPECT_TRUE(off->results.lines.empty());
}

TEST(EpplerPanelStep, GivesUpAndSaysSo) {
    // A laminar layer that starts just below the H = 2 bound in a rising
    // speed: every sub-step is rejected until the halving limit.
    ep::State st;
    st.MU = 0;
    EXPECT_TRUE(step(st, {1.961323443622808, 0.0024279719963289956, 0.72654702617749312,
                          0.7622178156339362, 0.0021397285499277132, 118.56132675748626}));
    // A turbulent layer that is given up stays turbulent.
    ep::State t;
    EXPECT_TRUE(step(t, {-1.5332747291479183, 1.9654260004649878e-06, 1.0384770497902733,
                         0.19974536794470665, 0.051299190754529489, 62.910941480634698}));
    EXPECT_LT(t.HR, 0.0);
    // An ordinary panel does not give up.
    ep::State ok;
    ok.MU = 0;
    EXPECT_FALSE(step(ok, {1.6, 2e-4, 1.0, 0.97, 0.02, 1000.0}));
}

// ---------------------------------------------------------------------------
// Least squares and viscous corrections

TEST(EpplerLeastSquares, LineThroughTheSums) {
    ep::RealArray2 a = ep::z2(5, 5);
    EXPECT_EXACT(ep::lsqa(a, 2, 1.0, 7.0), -9.0);
    ep::lsqp(a, 2, 0.0, 1.0);
    EXPECT_EXACT(ep::lsqa(a, 2, 5.0, 7.0), 1.0);  // one pair: its value
    ep::lsqp(a, 2, 1.0, 3.0);
    EXPECT_DOUBLE_EQ(ep::lsqa(a, 2, 2.0, 7.0), 5.0);
    ep::lsqp(a, 2, 2.0, 5.0);
    ep::lsqp(a, 2, 3.0, 7.0);
    EXPECT_EXACT(a(2, 1), 4.0);
    EXPECT_DOUBLE_EQ(ep::lsqa(a, 2, -1.0, 0.0), -1.0);
    // Pairs at one U: their mean.
    ep::lsqp(a, 3, 2.0, 1.0);
    ep::lsqp(a, 3, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(ep::lsqa(a, 3, 9.0, 0.0), 2.0);
}

TEST(EpplerViscous, SeparationTakesAngleAway) {
    ep::State st;
    st.X(1) = 1.0;
    st.ALV(1) = 6.0;
    st.CML(1) = -0.05;
    st.CW(1, 1, 1) = 0.004;
    st.CW(1, 2, 1) = -0.003;
    ep::ViscousCoefficients v = ep::visc(st, 1, 1);
    EXPECT_DOUBLE_EQ(v.CL, 0.66);
    EXPECT_DOUBLE_EQ(v.CD, 0.007);
    EXPECT_DOUBLE_EQ(v.CM, -0.05);
    EXPECT_EXACT(v.ACH, 6.0);
    // Upper-surface separation over 0.2 lowers the lift: DA = 0.5*6*0.2.
    st.SA(1, 1, 1) = 0.2;
    v = ep::visc(st, 1, 1);
    EXPECT_DOUBLE_EQ(v.CL, 0.11 * (6.0 - 0.6));
    EXPECT_NEAR(v.CM, -0.05 + 0.0275 * 0.6 * std::pow(0.8, 1.5), 1e-15);
    // Lower-surface separation at a positive angle counts nothing.
    st.SA(1, 1, 1) = 0.0;
    st.SA(1, 2, 1) = 0.3;
    EXPECT_DOUBLE_EQ(ep::visc(st, 1, 1).CL, 0.66);
}

// ---------------------------------------------------------------------------
// Driver

ep::Eppler naca0012(int n = 121) {
    ep::Eppler e({.name = "NACA0012", .verbose_panel = 0});
    const auto c = halvane::theodorsen::naca4("0012", n, true);
    e.load_coordinates(Eigen::VectorXd(c.x.matrix()), Eigen::VectorXd(c.y.matrix()));
    return e;
}

TEST(EpplerDriver, Naca0012IsSymmetricInAlpha) {
    ep::Eppler e = naca0012(161);
    e.analyze({-6.0, -3.0, 3.0, 6.0}, false, true);
    const auto recs = e.boundary_layer({1e6});
    ASSERT_EQ(recs.size(), 4u);
    for (int k = 0; k < 2; ++k) {
        const ep::ReynoldsResult& neg = recs[static_cast<size_t>(k)].re.at(1e6);
        const ep::ReynoldsResult& pos = recs[static_cast<size_t>(3 - k)].re.at(1e6);
        EXPECT_NEAR(pos.cl, -neg.cl, 0.01 * pos.cl) << k;
        EXPECT_NEAR(pos.cd, neg.cd, 0.02 * pos.cd) << k;
        // The surfaces trade places.
        EXPECT_NEAR(pos.x_trans_upper, neg.x_trans_lower, 0.02);
        EXPECT_NEAR(pos.cd_upper, neg.cd_lower, 0.03 * pos.cd_upper);
        EXPECT_TRUE(pos.converged);
        // Plausible magnitudes at Re 1e6.
        EXPECT_GT(pos.cd, 0.004);
        EXPECT_LT(pos.cd, 0.02);
    }
    // Lift grows with the angle, the drag too; transition moves forward on
    // the suction side.
    EXPECT_GT(recs[3].re.at(1e6).cl, recs[2].re.at(1e6).cl);
    EXPECT_GT(recs[3].re.at(1e6).cd, recs[2].re.at(1e6).cd);
    EXPECT_LT(recs[3].re.at(1e6).x_trans_upper, recs[2].re.at(1e6).x_trans_upper);
    EXPECT_EQ(e.results().boundary_layer.size(), 4u);
}

TEST(EpplerDriver, SummaryLinesAndHRCurve) {
    ep::Eppler e({.name = "NACA0012", .verbose_panel = 0, .hr_plot_re_index = 2});
    const auto c = halvane::theodorsen::naca4("0012", 81, true);
    e.load_coordinates(Eigen::VectorXd(c.x.matrix()), Eigen::VectorXd(c.y.matrix()));
    e.analyze({2.0}, false, true);
    const size_t before = e.results().lines.size();
    const auto recs = e.boundary_layer({500000.0, 2e6});
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].re.size(), 2u);
    // Print level 0: the summary only, 1 + 1 + 3*JR lines.
    const auto& lines = e.results().lines;
    ASSERT_EQ(lines.size() - before, 8u);
    EXPECT_EQ(lines[before], "");
    EXPECT_EQ(lines[before + 1].rfind(" SUMMARY AIRFOIL NACA0012     ALPHA0=", 0), 0u);
    EXPECT_EQ(lines[before + 2].rfind("   R =   500000  CL =", 0), 0u);
    EXPECT_EQ(lines[before + 3].rfind("   UPPER S=", 0), 0u);
    EXPECT_EQ(lines[before + 4].rfind("   LOWER S=", 0), 0u);
    EXPECT_EQ(lines[before + 5].rfind("   R =  2000000  CL =", 0), 0u);
    EXPECT_EQ(lines[before + 3].size(), lines[before + 4].size());
    // The H-R curve of the second Reynolds number: both surfaces, lower ones
    // raised by 0.25.
    ASSERT_EQ(e.results().hr_curves.size(), 1u);
    const ep::HRCurve& hr = e.results().hr_curves[0];
    EXPECT_EXACT(hr.re, 2e6);
    ASSERT_EQ(hr.log_re_d2.size(), hr.h32.size());
    EXPECT_GT(hr.h32.size(), 60u);
    double hmax = 0.0;
    for (const double h : hr.h32) hmax = std::max(hmax, h);
    EXPECT_GT(hmax, 1.8);
}

TEST(EpplerDriver, MarchTablesAtPrintLevelThree) {
    ep::Eppler e({.name = "N", .verbose_panel = 0, .verbose_bl = 3});
    const auto c = halvane::theodorsen::naca4("0012", 61, true);
    e.load_coordinates(Eigen::VectorXd(c.x.matrix()), Eigen::VectorXd(c.y.matrix()));
    e.analyze({1.0}, false, true);
    e.boundary_layer({1e6});
    const std::string report = e.report();
    EXPECT_NE(report.find(" BOUNDARY LAYER   AIRFOIL N              ALPHA =  1.00   DEG."),
              std::string::npos);
    EXPECT_NE(report.find(" UPPER SURFACE   R =  1000000 MU = 4"), std::string::npos);
    EXPECT_NE(report.find(" LOWER SURFACE   R =  1000000 MU = 4"), std::string::npos);
    EXPECT_NE(report.find("                  CP(TRANS) ="), std::string::npos);
}

TEST(EpplerDriver, DisplacementIterationRepanelsTheAngle) {
    ep::Eppler e = naca0012(81);
    e.analyze({2.0, 4.0}, false, true);
    e.displacement_iteration(2, 2);
    const size_t panels = e.results().panel.size();
    const auto recs = e.boundary_layer({1e6});
    ASSERT_EQ(recs.size(), 2u);
    // Two re-panellings of angle 2 with one Reynolds number.
    EXPECT_EQ(e.results().panel.size(), panels + 2);
    EXPECT_NE(e.report().find(" DISPLACEMENT ITERATION WITH ALPHA="), std::string::npos);
    EXPECT_EQ(e.st.NAI, 2);
    EXPECT_EQ(e.st.IVI, 0);
    // The displaced contour carries less lift than the bare one.
    EXPECT_LT(e.st.CRL(2), e.results().velocity.back().cl[1]);
    EXPECT_TRUE(std::isfinite(recs[1].re.at(1e6).cd));
}

TEST(EpplerDriver, RefusesAStagnationPointAtTheTrailingEdge) {
    ep::Eppler e = naca0012(61);
    e.analyze({2.0}, false, true);
    // An angle list whose stagnation point sits on the upper trailing edge.
    e.st.ALV(1) = 175.0;
    EXPECT_THROW(e.boundary_layer({1e6}), halvane::InvalidValue);
}

}  // namespace
