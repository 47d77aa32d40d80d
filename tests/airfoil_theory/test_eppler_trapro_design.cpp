// Whole inverse designs: the designed contour checked against the panel
// method, limiting cases and the summary record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_inverse.h"
#include "airfoil_theory/eppler_panel.h"
#include "common/number_text.h"
#include "airfoil_theory/eppler_inverse_cards.h"

namespace halvane::eppler {
namespace {

using eppler_test::Cards;
using eppler_test::cambered;
using eppler_test::load;
using eppler_test::refined;
using eppler_test::symmetric;

// Velocity of the panel solution of st's contour at `alpha` degrees from its
// zero-lift line, at every contour point.
struct PanelCheck {
    std::vector<double> v;
    double alpha0 = 0.0;
};
PanelCheck panel_speeds(State& st, double alpha) {
    RealArray BETA = z(NMAX);
    RealArray X = st.X, Y = st.Y;
    splitz(st, X, Y, st.NQ, BETA);
    const PanelResult r = panel(st, X, Y, BETA, 1, st.NQ - 1);
    PanelCheck c;
    c.alpha0 = r.alpha0_deg;
    for (int N = 1; N <= st.NQ; ++N) {
        const auto [g1, g2] = vgamma(st, N);
        c.v.push_back(cosg(alpha - r.alpha0_deg) * g1 + sing(alpha - r.alpha0_deg) * g2);
    }
    return c;
}

// The points of segment `seg` (its ends in circle steps from the trailing
// edge) that lie outside both recovery regions and at least `margin` steps
// from the segment ends.
std::vector<int> plain_points(const DesignSummary& s, int seg, double margin) {
    const int nkr = s.nq - 1;
    const double lo = seg == 1 ? 0.0 : s.nu[seg - 2];
    const double hi = s.nu[seg - 1];
    const bool upper = seg <= s.jst;
    const int side = upper ? 0 : 1;
    const double recovery = std::max(s.lambda[side], s.lambda_star[side]);
    std::vector<int> points;
    for (int N = 1; N <= s.nq; ++N) {
        const double k = N - 1;  // circle steps from the trailing edge
        const double from_te = upper ? k : nkr - k;
        if (k < lo + margin || k > hi - margin) continue;
        if (from_te < recovery + 1.0) continue;
        points.push_back(N);
    }
    return points;
}

TEST(InverseDesign, PanelMethodReproducesTheDesignSpeeds) {
    State st;
    load(st, refined(cambered(), 2.0));
    const DesignSummary s = trapro(st);
    ASSERT_EQ(s.nq, 121);
    // The design speed at alpha*_i on segment i: VF times cos(phi/2 - alpha*_i).
    int checked = 0;
    for (int seg = 1; seg <= 5; ++seg) {
        const double alpha = s.alpha_star[seg - 1];
        const PanelCheck pc = panel_speeds(st, alpha);
        const std::vector<int> points = plain_points(s, seg, 2.0);
        if (points.size() < 3) continue;  // the segment lies in a recovery region
        ++checked;
        double vmin = 1e9, vmax = -1e9;
        for (int N : points) {
            const double half = 180.0 * (N - 1) / (s.nq - 1);
            const double vd = s.vf[N - 1] * cosg(half - alpha);
            EXPECT_NEAR(pc.v[N - 1] / vd, 1.0, 0.01) << "segment " << seg << " point " << N;
            vmin = std::min(vmin, std::fabs(pc.v[N - 1]));
            vmax = std::max(vmax, std::fabs(pc.v[N - 1]));
        }
        // ... and along the segment that speed is constant.
        EXPECT_LT(vmax / vmin - 1.0, 0.01) << "segment " << seg;
    }
    EXPECT_EQ(checked, 4);
    // The panel method finds the zero-lift angle of the design.
    const PanelCheck pc = panel_speeds(st, 0.0);
    EXPECT_NEAR(pc.alpha0, s.alpha0_deg, 0.1);
}

TEST(InverseDesign, WorkedDesign) {
    State st;
    load(st, cambered());
    const DesignSummary s = trapro(st);
    // Recovery parameters of mode 2 from mu and the trailing-edge velocity ratio.
    EXPECT_DOUBLE_EQ(s.K[0], 0.195);
    EXPECT_DOUBLE_EQ(s.K[1], 0.354);
    EXPECT_EXACT(s.mu[0], 2.0);
    EXPECT_EXACT(s.lambda[0], 15.0);
    EXPECT_EXACT(s.lambda_star[1], 10.0);
    // The boundary lies between the two design angles that meet there, and
    // ANI(JST) holds it in circle steps.
    EXPECT_GT(s.phi_s, -1.0);
    EXPECT_LT(s.phi_s, 6.0);
    EXPECT_DOUBLE_EQ(s.nu[2], (s.phi_s + 90.0) / 3.0);
    EXPECT_EXACT(st.ANI(3), s.nu[2]);
    EXPECT_NEAR(s.K_plus_H, s.HK[0] + s.HK[1], 1e-15);
    // Unit chord: trailing edge at (1, 0) at both ends, nose at the origin.
    EXPECT_EXACT(s.x[0], 1.0);
    EXPECT_EXACT(s.y[0], 0.0);
    EXPECT_NEAR(s.x[s.nq - 1], 1.0, 1e-6);
    EXPECT_NEAR(s.y[s.nq - 1], 0.0, 1e-6);
    EXPECT_NEAR(s.x.minCoeff(), 0.0, 1e-3);
    EXPECT_GE(s.x.minCoeff(), -1e-9);
    // Upper surface above, lower below the chord.
    EXPECT_GT(s.y.segment(1, 28).minCoeff(), 0.0);
    EXPECT_LT(s.y.segment(33, 27).maxCoeff(), 0.0);
    // Thickness from the contour itself, on the sampled stations.
    double thick = 0.0;
    for (int i = 1; i < s.nq / 2; ++i) {
        const double x = s.x[i];
        for (int j = s.nq / 2; j < s.nq - 1; ++j) {
            if ((s.x[j] - x) * (s.x[j + 1] - x) <= 0.0 && s.x[j + 1] != s.x[j]) {
                const double t = (x - s.x[j]) / (s.x[j + 1] - s.x[j]);
                thick = std::max(thick, s.y[i] - (s.y[j] + t * (s.y[j + 1] - s.y[j])));
            }
        }
    }
    EXPECT_NEAR(s.thickness_percent, 100.0 * thick, 0.3);
    // Flow angle at the closing point: half a turn more than at the trailing edge.
    EXPECT_NEAR(s.arg[s.nq - 1] - s.arg[0], 180.0, 1e-6);
    // Trailing-edge angles from the points 5 and 57.
    EXPECT_DOUBLE_EQ(st.DLT, st.Y(5) / (BOGEN * (1.0 - st.X(5))));
    EXPECT_DOUBLE_EQ(st.DLTU, -st.Y(57) / (BOGEN * (1.0 - st.X(57))));
    // Panel lengths: the circular arc between neighbouring points whose
    // tangent turns by the change of the flow angle.
    for (int k = 1; k < s.nq; ++k) {
        const double chord = std::hypot(st.X(k + 1) - st.X(k), st.Y(k + 1) - st.Y(k));
        const double half_turn = 0.5 * (st.ARG(k + 1) - st.ARG(k)) * M_PI / 180.0;
        const double arc = half_turn == 0.0 ? chord : chord * half_turn / std::sin(half_turn);
        // the nose panel turns by about 60 degrees; its arc estimate is coarser
        const double tol = std::fabs(half_turn) > 0.25 ? 0.025 : 0.01;
        EXPECT_NEAR(st.DS(k) / arc, 1.0, tol) << k;
    }
    // State flags and report.
    EXPECT_EQ(st.ITP, 1);
    EXPECT_EXACT(st.ALN, s.alpha0_deg);
    EXPECT_EXACT(st.DARG, s.alpha0_deg);
    EXPECT_EXACT(st.CM, s.cm0);
    EXPECT_LT(s.cm0, 0.0);
    EXPECT_GT(s.alpha0_deg, 0.0);
    const std::string summary_line = " THICKNESS" + cformat("%6.2f", s.thickness_percent) + "%,  CM0=" +
                                     cformat("%6.4f", s.cm0) + ", ALFA0=" +
                                     cformat("%6.3f", s.alpha0_deg) + " DEG.";
    ASSERT_FALSE(st.results.lines.empty());
    EXPECT_EQ(st.results.lines.front(), "");
    EXPECT_EQ(st.results.lines.back(), summary_line);
}

TEST(InverseDesign, SymmetricCardsGiveASymmetricSection) {
    State st;
    load(st, symmetric());
    const DesignSummary s = trapro(st);
    EXPECT_NEAR(s.phi_s, 0.0, 1e-9);
    EXPECT_NEAR(s.nu[1], 30.0, 1e-9);
    EXPECT_NEAR(s.HK[0], s.HK[1], 1e-9);
    for (int k = 0; k < s.nq; ++k) {
        EXPECT_NEAR(s.x[k], s.x[s.nq - 1 - k], 1e-9);
        EXPECT_NEAR(s.y[k], -s.y[s.nq - 1 - k], 1e-9);
    }
    EXPECT_NEAR(s.alpha0_deg, 0.0, 1e-9);
    EXPECT_NEAR(s.cm0, 0.0, 1e-9);
    EXPECT_NEAR(st.DLT, st.DLTU, 1e-9);
    EXPECT_GT(st.DLT, 0.0);
}

TEST(InverseDesign, ContourConvergesUnderRefinement) {
    // The same cards on 60, 120 and 240 divisions: thickness and zero-lift
    // angle settle as the division is refined, and K+H, which follows from
    // the closure conditions alone, does not depend on it.
    std::vector<double> thickness, alpha0, kh;
    for (double f : {1.0, 2.0, 4.0}) {
        State st;
        load(st, refined(cambered(), f));
        const DesignSummary s = trapro(st);
        thickness.push_back(s.thickness_percent);
        alpha0.push_back(s.alpha0_deg);
        kh.push_back(s.K_plus_H);
    }
    EXPECT_LT(std::fabs(thickness[2] - thickness[1]), 0.7 * std::fabs(thickness[1] - thickness[0]));
    EXPECT_LT(std::fabs(thickness[2] - thickness[1]), 0.02);
    EXPECT_LT(std::fabs(alpha0[2] - alpha0[1]), 0.7 * std::fabs(alpha0[1] - alpha0[0]));
    EXPECT_NEAR(kh[1], kh[0], 1e-6);
    EXPECT_NEAR(kh[2], kh[0], 1e-6);
}

TEST(InverseDesign, KPlusHIterationReachesItsTarget) {
    State st;
    Cards c = cambered();
    c.itmod = 3;
    c.target = 1.9;
    c.tol = -0.002;  // negative: write the reached K+H back into the cards
    load(st, c);
    const DesignSummary s = trapro(st);
    EXPECT_LT(std::fabs(s.K_plus_H - 1.9), 0.002);
    ASSERT_FALSE(s.iterations.empty());
    for (size_t i = 0; i < s.iterations.size(); ++i) EXPECT_EQ(s.iterations[i].iteration, static_cast<int>(i));
    EXPECT_EXACT(s.iterations[0].delta, 0.1);
    // Mode 3 moves the upper angles up and the lower ones down by the same amount.
    const double shift = s.alpha_star[0] - 10.0;
    EXPECT_NE(shift, 0.0);
    EXPECT_NEAR(s.alpha_star[1] - 8.0, shift, 1e-12);
    EXPECT_NEAR(s.alpha_star[3] + 1.0, -shift, 1e-12);
    EXPECT_EXACT(st.ALFR(1), 10.0);
    EXPECT_EXACT(st.PURES(12), s.K_plus_H);
    EXPECT_EXACT(st.PURES(13), 1e-05);
    // Report: one iteration line per secant step, that is per pass after the
    // first; the accepting pass writes none.
    int lines = 0;
    for (const std::string& l : st.results.lines) lines += l.rfind(" ITERATION", 0) == 0;
    EXPECT_EQ(lines, static_cast<int>(s.iterations.size()) - 1);
}

TEST(InverseDesign, SummaryRecordIsStoredAndIndependent) {
    State st;
    load(st, cambered());
    DesignSummary s = trapro(st);
    ASSERT_TRUE(st.results.inverse.has_value());
    EXPECT_EQ(*st.results.inverse, s.to_json());
    EXPECT_EQ(s.x.size(), 61);
    EXPECT_EQ(s.nu.size(), 5);
    EXPECT_EQ(s.alpha_star.size(), 5);
    EXPECT_EQ(s.jst, 3);
    const double x1 = s.x[1];
    st.X(2) = 42.0;
    EXPECT_EXACT(s.x[1], x1);
    EXPECT_EXACT((*st.results.inverse)["x"][1], x1);

    // A second design on the same state starts again from the cards.
    const DesignSummary again = trapro(st);
    EXPECT_EXACT(again.x, s.x);
    EXPECT_EXACT(again.phi_s, s.phi_s);
}

TEST(InverseDesign, RefusedCardsLeaveTheLastSummary) {
    State st;
    load(st, cambered());
    const DesignSummary good = trapro(st);
    const Json stored = *st.results.inverse;

    Cards c = cambered();
    c.nu_alpha[2].second = -2.0;  // boundary angles -2 <= -1: no interval
    load(st, c);
    st.results.lines.clear();
    try {
        trapro(st);
        FAIL();
    } catch (const InverseDesignError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "WRONG TRA1-, TRA2-CARDS SUPPOSED, ALPHA(IL)=-2.00, ALPHA(IL+1)=-1.00, PHISH=0.0000");
    }
    EXPECT_EQ(*st.results.inverse, stored);
    ASSERT_EQ(st.results.lines.size(), 1u);  // the report as far as it went

    // The division count outside the arrays, refused before anything runs.
    c = cambered();
    c.nu_alpha.back().first = 300.0;
    load(st, c);
    EXPECT_THROW(trapro(st), InverseDesignError);
    EXPECT_EQ(*st.results.inverse, stored);
}

TEST(InverseDesign, SegmentEndsBeyondTheArraysAreRefused) {
    // A middle segment end far beyond the division would walk past the
    // 260 points of the per-point arrays.
    State st;
    Cards c = cambered();
    c.nu_alpha[1].first = 400.0;
    load(st, c);
    try {
        trapro(st);
        FAIL();
    } catch (const InverseDesignError&) {
    }
}

}  // namespace
}  // namespace halvane::eppler
