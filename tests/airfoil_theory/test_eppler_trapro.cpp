// The stages of the inverse design routine, each on its own.
#include "airfoil_theory/eppler_trapro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "airfoil_theory/eppler_inverse_cards.h"
#include "airfoil_theory/eppler_test_contours.h"
#include "common/number_text.h"
#include "support/eppler_state_access.h"

using EpplerAccess = halvane::eppler::EpplerStateAccess;

namespace halvane::eppler {
namespace {

using namespace trapro_stages;

// A state whose last segment end asks for `count` divisions.
void request_division(State& st, double count) {
    st.JAB = 1;
    st.ANI(1) = count;
}

// Entry and division of the circle.
void divide(Work& w) {
    entry(w);
    divide_circle(w);
}

// ---------------------------------------------------------------------------
// Division of the circle

TEST(CircleDivision, SixtyAndTheSmallestDivision) {
    struct Case {
        double count;
        int IB, NKR;
        double ABGR, HABGR, fkern1;
    };
    // FKERN(M) = (ABGR/pi) cot((MQ + 1 - 2M) HABGR): cot 87 degrees, cot 45 degrees
    for (const Case& c : {Case{60.0, 15, 60, 6.0, 3.0, 0.1000915}, Case{3.6, 1, 4, 90.0, 45.0, 28.64789}}) {
        State st;
        request_division(st, c.count);
        Work w(st);
        divide(w);
        EXPECT_EQ(w.IB, c.IB);
        EXPECT_EQ(w.MQ, 2 * c.IB);
        EXPECT_EQ(w.NKR, c.NKR);
        EXPECT_EXACT(w.ABSZ, c.NKR);
        EXPECT_EXACT(w.ABGR, c.ABGR);
        EXPECT_EXACT(w.HABGR, c.HABGR);
        EXPECT_EQ(st.NQ, c.NKR + 1);
        EXPECT_EQ(w.NQ, c.NKR + 1);
        ASSERT_EQ(st.FKERN.last(), c.IB);
        EXPECT_NEAR(st.FKERN(1), c.fkern1, 5e-7 * c.fkern1);
        EXPECT_EXACT(EpplerAccess::trapro_ABSZ(st), c.NKR);
        if (c.IB == 15) {
            EXPECT_NEAR(st.FKERN(8), 1.909859, 1e-6);  // 45 degrees
            EXPECT_NEAR(st.FKERN(15), 36.44229, 1e-5);  // 3 degrees
        }
    }
}

TEST(CircleDivision, CountsNearAMultipleOfFour) {
    for (auto [count, quarter] : std::vector<std::pair<double, int>>{{59.6, 15}, {59.5, 14}, {62.0, 15}}) {
        State st;
        request_division(st, count);
        Work w(st);
        divide(w);
        EXPECT_EQ(w.IB, quarter) << count;
    }
}

TEST(CircleDivision, StoredDivisionIsReusedWithinATenth) {
    State st;
    request_division(st, 62.0);
    {
        Work w(st);
        divide(w);
    }
    // Mark the stored weights: a new division replaces them, a reused one keeps them.
    st.FKERN(1) = 999.0;
    {
        Work w(st);
        divide(w);  // 62 is not within 0.1 of the stored 60: computed again
    }
    EXPECT_NEAR(st.FKERN(1), 0.1000915, 1e-7);
    st.FKERN(1) = 999.0;
    st.ANI(1) = 60.05;
    Work w(st);
    divide(w);
    EXPECT_EXACT(st.FKERN(1), 999.0);
    EXPECT_EQ(w.NKR, 60);
}

TEST(CircleDivision, ReportLevelOpensTheReport) {
    for (auto [level, lines] : std::vector<std::pair<double, size_t>>{{0.0, 0}, {0.9, 0}, {1.0, 1}, {-1.0, 1}}) {
        State st;
        request_division(st, 60.0);
        st.AGAM(2) = level;
        Work w(st);
        divide(w);
        ASSERT_EQ(st.results.lines.size(), lines) << level;
        if (lines) {
            EXPECT_EQ(st.results.lines[0], "");
        }
    }
}

TEST(CircleDivision, CountsBeyondTheArraysAreRefused) {
    for (double count : {3.5, 0.0, -60.0, 259.6, 1000.0, std::nan("")}) {
        State st;
        request_division(st, count);
        EXPECT_THROW(check_cards(st), InverseDesignError) << count;
    }
    State st;
    request_division(st, 259.5);
    check_cards(st);
    Work w(st);
    divide(w);
    EXPECT_EQ(st.NQ, 257);
}

TEST(CircleDivision, SegmentCountIsChecked) {
    State st;
    st.JAB = 0;
    EXPECT_THROW(check_cards(st), InverseDesignError);
    st.JAB = 29;
    EXPECT_THROW(check_cards(st), InverseDesignError);
    st.JAB = 28;
    st.ANI(28) = 60.0;
    st.ALFR(29) = 5.0;
    check_cards(st);
    Work w(st);
    entry(w);
    EXPECT_EXACT(st.ALFR(29), 0.0);
    EXPECT_EXACT(w.ABZT, 60.0);
}

// ---------------------------------------------------------------------------
// Recovery parameters: 60 divisions (6 degrees), lambda = 8 steps.

class Recovery : public ::testing::Test {
protected:
    State st;
    void SetUp() override {
        st.FCT1 = 1.0;
        request_division(st, 60.0);
    }
    // Runs the stage with the upper surface (lambda* 10, lambda, ifr, p3, p4).
    Work run(double ifr, double p3, double p4, double lambda = 8.0) {
        Work w(st);
        divide(w);
        const double pures[13] = {10.0, lambda, ifr, p3, p4, 10.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        for (int i = 1; i <= 13; ++i) st.PURES(i) = pures[i - 1];
        recovery_parameters(w);
        return w;
    }
};

struct RecoveryCase {
    double ifr, p3, p4;
    double K, mu;
};

// The case by its inputs, for a readable test name.
void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << "ifr " << c.ifr << " p3 " << c.p3 << " p4 " << c.p4; }

class RecoveryModes : public Recovery, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryModes, KAndMu) {
    const RecoveryCase& c = GetParam();
    Work w = run(c.ifr, c.p3, c.p4);
    EXPECT_NEAR(w.DRAK(1), c.K, 1e-12);
    EXPECT_NEAR(w.DRAM(1), c.mu, 1e-12);
    // The lower surface has lambda = 0: no recovery.
    EXPECT_EXACT(w.DRAK(2), 0.0);
    EXPECT_EXACT(w.DRAM(2), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RecoveryModes,
    ::testing::Values(RecoveryCase{0.0, 0.123456, 2.5, 0.123, 2.5},   // K, mu given
                      RecoveryCase{2.0, 2.0, 0.7, 0.985, 2.0},        // mu and a velocity ratio
                      RecoveryCase{3.0, 2.0, 1.5, 0.626, 2.0},
                      RecoveryCase{1.0, 4.0, 0.8, 28.215, 0.118},     // omega', omega by Newton
                      RecoveryCase{1.0, 2.0, 0.7183, 0.051, 33.087},  // omega', omega near the switch
                      RecoveryCase{0.7, 0.123456, 2.5, 0.123, 2.5},   // ifr + 0.25 truncated
                      RecoveryCase{-0.9, 0.123456, 2.5, 0.123, 2.5},
                      RecoveryCase{0.75, 4.0, 0.8, 28.215, 0.118},
                      RecoveryCase{2.75, 2.0, 1.5, 0.626, 2.0},
                      RecoveryCase{4.0, 2.0, 0.7, 0.985, 2.0}));

TEST_F(Recovery, VelocityRatioModeReachesItsRatio) {
    // Mode 2 chooses K so that the recovery factor at the trailing edge,
    // (1 + K (1 - cos phi_lambda)/(1 + cos phi_lambda))^-mu, is the given ratio.
    Work w = run(2.0, 2.0, 0.7);
    const double c = std::cos(48.0 * M_PI / 180.0);
    const double K = (std::pow(0.7, -0.5) - 1.0) * (1.0 + c) / (1.0 - c);
    EXPECT_NEAR(std::pow(1.0 + K * (1.0 - c) / (1.0 + c), -2.0), 0.7, 1e-12);
    EXPECT_NEAR(w.DRAK(1), K, 5e-4);
}

TEST_F(Recovery, NoRecoveryRegion) {
    Work w = run(2.0, 2.0, 0.7, 0.0);
    EXPECT_EXACT(w.DRAK(1), 0.0);
    EXPECT_EXACT(w.DRAM(1), 1.0);
}

TEST_F(Recovery, LogarithmCoefficientIsFixed) {
    Work w = run(0.0, 0.5, 1.0);
    EXPECT_NEAR(w.WLI, std::log(0.4) + std::log(1.6), 1e-15);
    EXPECT_NEAR(w.WLI, -0.446287, 1e-6);
    // lambda* = 0 on one surface: its integrals vanish, the weights are formed
    // with the negated lower sine integral.
    st.PURES(1) = 0.0;
    Work v(st);
    divide(v);
    recovery_parameters(v);
    EXPECT_EXACT(v.WCI(1), 0.0);
    EXPECT_EXACT(v.WSI(1), 0.0);
    EXPECT_DOUBLE_EQ(v.D(1), v.WLI * v.WSI(2));
    EXPECT_DOUBLE_EQ(v.D(2), -v.WLI * v.WCI(2));
}

TEST_F(Recovery, IterationSettings) {
    struct Case {
        double mode;
        long long ITMOD;
        double RUF;
    };
    for (const Case& c : {Case{4.0, 4, 1000.0}, Case{5.0, 5, 1000.0}, Case{6.0, 6, 1000.0},
                          Case{3.0, 3, 100.0}, Case{7.0, 7, 100.0}, Case{2.9, 2, 100.0},
                          Case{-1.0, -1, 100.0}}) {
        st.PURES(11) = c.mode;
        st.PURES(12) = -0.4;
        st.PURES(13) = -0.02;
        Work w(st);
        divide(w);
        recovery_parameters(w);
        EXPECT_EQ(w.ITMOD, c.ITMOD);
        EXPECT_EQ(w.ITMR, c.ITMOD);
        EXPECT_EXACT(w.RUF, c.RUF);
        EXPECT_DOUBLE_EQ(w.SHKS, -0.4);
        EXPECT_DOUBLE_EQ(w.HKST, 0.02);
    }
}

TEST_F(Recovery, DesignAnglesStartFromTheCards) {
    st.ALFR(1) = 4.0;
    st.ALFA_STAR(1) = 7.0;
    st.ALFA_STAR(29) = 1.0;
    run(0.0, 0.5, 1.0);
    EXPECT_EXACT(st.ALFA_STAR(1), 4.0);
    EXPECT_EXACT(st.ALFA_STAR(29), 0.0);
}

TEST_F(Recovery, OmegaWithoutSolutionIsRefused) {
    // omega >= 1 leaves the equation for K and mu without a root.
    EXPECT_THROW(run(1.0, 4.0, 1.2), InverseDesignError);
    EXPECT_THROW(run(1.0, -4.0, 0.8), InverseDesignError);
}

TEST(RecoveryExponent, SolvesItsEquationWithinItsCap) {
    const double RS = 1.9655271;
    const double U = recovery_exponent(RS);
    EXPECT_NEAR(U, 0.530219, 1e-5);
    // Residual of U (e^(1/U) - 1) - 1 = RS, as stopped at |residual| <= 0.01
    EXPECT_LT(std::fabs(U * (std::exp(1.0 / U) - 1.0) - 1.0 - RS), 0.01);
    // The first step always compares with 0.5, so one step never suffices.
    EXPECT_THROW(recovery_exponent(RS, 1), InverseDesignError);
}

// ---------------------------------------------------------------------------
// Closure equation

class Closure : public ::testing::Test {
protected:
    State st;
    Work w{st};
    // The message of the design error the solution ends with, or "".
    std::string refusal() {
        try {
            solve_closure(w);
        } catch (const InverseDesignError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Closure, AnglesWithoutAnIntervalAreRefused) {
    w.ALIS = 2.5;
    w.ALISP = 4.0;
    EXPECT_EQ(refusal(), "WRONG TRA1-, TRA2-CARDS SUPPOSED, ALPHA(IL)=2.50, ALPHA(IL+1)=4.00, PHISH=0.0000");
    w.ALIS = w.ALISP = 3.0;
    w.PHISH = 1.23456;
    EXPECT_EQ(refusal(), "WRONG TRA1-, TRA2-CARDS SUPPOSED, ALPHA(IL)=3.00, ALPHA(IL+1)=3.00, PHISH=1.2346");
}

TEST_F(Closure, NewtonFindsTheRootInsideTheInterval) {
    // A1 + A2 ln|sin(phi - 10)| + A3 ln|sin(phi + 4)| + A4 BOGEN phi
    w.ALIS = 10.0;
    w.ALISP = -4.0;
    w.A1 = 0.3;
    w.A2 = 0.5;
    w.A3 = -0.8;
    w.A4 = 0.2;
    solve_closure(w);
    EXPECT_GT(w.PHISH, w.ALISP);
    EXPECT_LT(w.PHISH, w.ALIS);
    const double f = w.A1 + w.A2 * std::log(std::fabs(std::sin((w.PHISH - 10.0) * BOGEN))) +
                     w.A3 * std::log(std::fabs(std::sin((w.PHISH + 4.0) * BOGEN))) +
                     w.A4 * BOGEN * w.PHISH;
    EXPECT_LT(std::fabs(f), 1e-6);
    EXPECT_EXACT(w.CSLI, cslg(w.PHISH, 10.0));
    EXPECT_EXACT(w.CSLIP, cslg(w.PHISH, -4.0));
    EXPECT_TRUE(st.results.lines.empty());
    // The same root needs more than one pass.
    EXPECT_THROW(solve_closure(w, 1), InverseDesignError);
}

TEST_F(Closure, StepsOutsideTheIntervalAreHalved) {
    // Linear residual PHISH - 14 in the interval (0, 10): the first Newton
    // step from 5 lands on 14, its half on 9.5; from there 14, 11.75,
    // 10.625 and 10.0625 all lie outside.
    w.ALIS = 10.0;
    w.ALISP = 0.0;
    w.A1 = -14.0;
    w.A4 = 1.0 / BOGEN;
    EXPECT_EQ(refusal(), "STEP REDUCTION IN LOTRA failed (TRA1/TRA2 の指定が不適切)");
    const std::vector<std::string> expected = {
        " STEP REDUCTION IN LOTRA, PDIF= -4.50000", " STEP REDUCTION IN LOTRA, PDIF= -2.25000",
        " STEP REDUCTION IN LOTRA, PDIF=  1.12500", " STEP REDUCTION IN LOTRA, PDIF=  0.56250",
        " STEP REDUCTION IN LOTRA, PDIF=  0.28125"};
    EXPECT_EQ(st.results.lines, expected);
}

// ---------------------------------------------------------------------------
// Closure integrals

TEST(ClosureIntegrals, BoundaryInDivisionSteps) {
    State st;
    Work w(st);
    w.JST = 2;
    w.HABGR = 1.5;
    w.D(2) = 1.0;
    w.PHISH = -90.0;
    closure_integrals(w);
    EXPECT_EXACT(st.ANI(2), 0.0);
    w.PHISH = 0.0;
    closure_integrals(w);
    EXPECT_EXACT(st.ANI(2), 60.0);
}

// ---------------------------------------------------------------------------
// K+H iteration

class KHIteration : public ::testing::Test {
protected:
    State st;
    Work w{st};
    void SetUp() override {
        w.JAB = 5;
        w.JST = 3;
        for (int j = 1; j <= 5; ++j) {
            st.ANI(j) = 12.0 * j;
            st.ALFA_STAR(j) = 10.0 - 2.0 * j;
        }
        w.ITMOD = w.ITMR = 1;
        w.SHKS = 0.30;
        w.HKST = 0.001;
    }
    bool pass(double HKS) {
        w.HKS = HKS;
        return kh_iteration(w);
    }
    int tables() const {
        int n = 0;
        for (const std::string& l : st.results.lines) n += l.rfind(" TRANSCENDENTAL", 0) == 0;
        return n;
    }
};

TEST_F(KHIteration, SecantStepAndItsReportLine) {
    w.MAGAM = 1;
    EXPECT_FALSE(pass(0.20));
    ASSERT_EQ(w.iter_log.size(), 1u);
    EXPECT_EQ(w.iter_log[0].iteration, 0);
    EXPECT_EXACT(w.iter_log[0].K_plus_H, 0.20);
    EXPECT_EXACT(w.iter_log[0].delta, 0.1);
    EXPECT_EQ(tables(), 1);  // level 1 shows the table on the first pass
    EXPECT_DOUBLE_EQ(st.ALFA_STAR(1), 8.1);
    EXPECT_DOUBLE_EQ(st.ALFA_STAR(4), 2.0);  // mode 1: upper surface only

    st.results.lines.clear();
    EXPECT_FALSE(pass(0.24));
    ASSERT_EQ(st.results.lines.size(), 1u);
    const std::string& line = st.results.lines[0];
    EXPECT_EQ(line, " ITERATION 1   HK S = 0.240000   DELTA =  0.15000000   ROUNDED =  0.150");
    EXPECT_EQ(line.size(), 71u);
    ASSERT_EQ(w.iter_log.size(), 2u);
    EXPECT_EQ(w.iter_log[1].iteration, 1);
    EXPECT_EXACT(w.iter_log[1].delta, 0.15);
    EXPECT_EQ(w.MER, 2);

    // Within the band: accepted, the table once more.
    st.results.lines.clear();
    EXPECT_TRUE(pass(0.3005));
    EXPECT_EQ(tables(), 1);
    EXPECT_EQ(w.ITMOD, 0);
    EXPECT_EQ(w.iter_log.size(), 2u);
}

TEST_F(KHIteration, NoIterationAcceptsTheFirstPass) {
    w.ITMOD = 0;
    w.MAGAM = 0;
    EXPECT_TRUE(pass(0.1));
    EXPECT_TRUE(st.results.lines.empty());
    EXPECT_TRUE(w.iter_log.empty());
    w.MAGAM = 1;
    EXPECT_TRUE(pass(0.1));
    EXPECT_EQ(tables(), 1);
}

TEST_F(KHIteration, BandEdgeIsNotAccepted) {
    w.SHKS = 0.25;
    w.HKST = 0.25;
    EXPECT_FALSE(pass(0.5));
    EXPECT_EQ(w.iter_log.size(), 1u);
}

struct ModeCase {
    long long mode;
    std::vector<double> alfa_change;  // slots 1..6
    double drak1, drak2;
};

// The case by its mode, so that its test name is the same in every build (the
// default printer shows the bytes of the vector's heap pointer).
void PrintTo(const ModeCase& c, std::ostream* out) { *out << "mode " << c.mode; }

class KHModes : public KHIteration, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(KHModes, FirstStepChangesTheChosenGroup) {
    const ModeCase& c = GetParam();
    w.ITMOD = c.mode;
    st.ALFA_STAR(6) = 0.0;
    std::vector<double> before;
    for (int j = 1; j <= 6; ++j) before.push_back(st.ALFA_STAR(j));
    EXPECT_FALSE(pass(0.2));
    for (int j = 1; j <= 6; ++j) {
        EXPECT_NEAR(st.ALFA_STAR(j) - before[j - 1], c.alfa_change[j - 1], 1e-12) << "slot " << j;
    }
    EXPECT_DOUBLE_EQ(w.DRAK(1), c.drak1);
    EXPECT_DOUBLE_EQ(w.DRAK(2), c.drak2);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KHModes,
    ::testing::Values(ModeCase{1, {0.1, 0.1, 0.1, 0, 0, 0}, 0, 0},
                      ModeCase{2, {0, 0, 0, -0.1, -0.1, 0}, 0, 0},
                      ModeCase{3, {0.1, 0.1, 0.1, -0.1, -0.1, 0}, 0, 0},
                      ModeCase{-1, {0.1, 0.1, 0.1, -0.1, -0.1, 0}, 0, 0},
                      ModeCase{4, {0, 0, 0, 0, 0, 0}, 0.1, 0},
                      ModeCase{5, {0, 0, 0, 0, 0, 0}, 0, 0.1},
                      ModeCase{6, {0, 0, 0, 0, 0, 0}, 0.1, 0.1},
                      ModeCase{7, {0, 0, 0.1, 0, 0, 0}, 0, 0},
                      ModeCase{8, {0, 0, 0, -0.1, 0, 0}, 0, 0},
                      ModeCase{12, {0, 0, 0.1, -0.1, 0, 0}, 0, 0}));

TEST_F(KHIteration, StepRoundedToZeroEndsTheLoop) {
    // Secant step 0.5 * 0.005 = 0.0025: 0.00 at two decimals, 0.003 at three.
    for (double RUF : {100.0, 1000.0}) {
        st.results.lines.clear();
        w.iter_log.clear();
        w.MAGAM = 2;
        w.RUF = RUF;
        w.MER = 1;
        w.DAL = w.DALV = 0.005;
        w.HKSV = 0.0;
        w.SHKS = 1.5;
        const bool ended = pass(1.0);
        if (RUF == 100.0) {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(w.iter_log.empty());
            EXPECT_EQ(tables(), 2);  // at label 76 and again on leaving
            int zero_lines = 0;
            for (const std::string& l : st.results.lines) zero_lines += l.find("ROUNDED =  0.000") != std::string::npos;
            EXPECT_EQ(zero_lines, 1);
        } else {
            EXPECT_FALSE(ended);
            ASSERT_EQ(w.iter_log.size(), 1u);
            EXPECT_DOUBLE_EQ(w.iter_log[0].delta, 0.003);
        }
    }
}

TEST_F(KHIteration, StepThatStopsShrinkingEndsTheLoop) {
    // Steps 0.1, 0.05, 0.03 applied; the fourth pass computes 0.03 again.
    w.SHKS = 1.0;
    EXPECT_FALSE(pass(0.0));
    EXPECT_FALSE(pass(0.6667));
    EXPECT_FALSE(pass(0.875));
    EXPECT_TRUE(pass(0.9375));
    ASSERT_EQ(w.iter_log.size(), 3u);
    EXPECT_DOUBLE_EQ(w.iter_log[1].delta, 0.05);
    EXPECT_DOUBLE_EQ(w.iter_log[2].delta, 0.03);
    EXPECT_EQ(w.MER, 3);
}

TEST_F(KHIteration, UnchangedKPlusHEndsTheLoop) {
    EXPECT_FALSE(pass(0.2));
    EXPECT_TRUE(pass(0.2));
    EXPECT_EQ(w.iter_log.size(), 1u);
}

TEST_F(KHIteration, UnroundedStepsWhenTheStateHoldsAVelocitySolution) {
    st.ITP = 1;
    w.MAGAM = -1;
    EXPECT_FALSE(pass(0.20));
    EXPECT_FALSE(pass(0.23));
    // (0.07 * 0.1)/0.03, with no rounding
    EXPECT_DOUBLE_EQ(w.iter_log[1].delta, (0.30 - 0.23) * 0.1 / (0.23 - 0.20));
    ASSERT_EQ(st.results.lines.size(), 1u);  // level -1: report lines, no table
    EXPECT_NE(st.results.lines[0].find("DELTA =  0.23333333   ROUNDED =  0.233"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Design loop and the stages after it, on the cards of a whole design

// Runs the stages of a design that come before the design loop.
void prepare(Work& w) {
    check_cards(w.st);
    divide(w);
    recovery_parameters(w);
}

// ... and the design loop.
void run_to_loop(Work& w) {
    prepare(w);
    design_loop(w);
}

TEST(DesignLoop, CapEndsTheIterationWithTheDesignError) {
    State st;
    eppler_test::Cards c = eppler_test::cambered();
    c.itmod = 3;
    c.target = 1.9;
    c.tol = 0.002;
    eppler_test::load(st, c);
    Work w(st);
    prepare(w);
    try {
        design_loop(w, 2);
        FAIL();
    } catch (const InverseDesignError& e) {
        EXPECT_NE(std::string(e.what()).find("K+H の反復が 2 回で"), std::string::npos);
    }
    EXPECT_EQ(w.iter_log.size(), 2u);
}

TEST(DesignLoop, NoRecoveryRegionOnEitherSurfaceIsRefused) {
    State st;
    eppler_test::Cards c = eppler_test::cambered();
    c.upper[0] = 0.0;
    c.lower[0] = 0.0;
    eppler_test::load(st, c);
    Work w(st);
    EXPECT_THROW(run_to_loop(w), InverseDesignError);
}

TEST(DesignLoop, TermsOfKPlusH) {
    State st;
    eppler_test::load(st, eppler_test::cambered());
    Work w(st);
    run_to_loop(w);
    // With D(2) = -WLI (WCI(1) + WCI(2)) the two terms differ by FINT(3)/WLI.
    EXPECT_NEAR(w.HK(1) - w.HK(2), w.FINT(3) / w.WLI, 1e-12);
    EXPECT_EXACT(w.HKS, w.HK(1) + w.HK(2));
    EXPECT_EXACT(st.ANI(3), (w.PHISH + 90.0) / w.HABGR);
}

TEST(VelocityOnCircle, TrailingEdgePointCarriesTheRecoveryTerms) {
    State st;
    eppler_test::load(st, eppler_test::cambered());
    Work w(st);
    run_to_loop(w);
    velocity_on_circle(w);
    // mu ln(1 + K (1 - cos phi_l)/(1 + cos phi_l)) - H ln 0.64 with the upper
    // surface's parameters (phi_l = 15 steps of 6 degrees).
    const double c = std::cos(90.0 * M_PI / 180.0);
    const double expected = w.DRAM(1) * std::log(1.0 + w.DRAK(1) * (1.0 - c) / (1.0 + c)) -
                            w.HK(1) * std::log(0.64);
    EXPECT_NEAR(st.P(1), expected, 1e-9);
    // The smooth part differs by the kinked term AK |cos(phi/2 - PHISH)|.
    const double AK = w.AKP * 9.8696044 / 180.0;
    for (int N = 1; N <= w.NQ; ++N) {
        const double t = ((N - 1) * w.HABGR - 90.0) - w.PHISH;
        EXPECT_NEAR(st.P(N) - st.P1(N), AK * std::fabs(std::sin(t * M_PI / 180.0)), 1e-9);
    }
}

TEST(ConjugateFunction, KernelSumGivesTheConjugateOfAHarmonic) {
    // P1 = e cos(k phi) with no kinked term: the flow angle less the half
    // circle angle is the conjugate sum, -(180/pi) e sin(k phi) in degrees.
    for (int k : {1, 2, 5}) {
        State st;
        request_division(st, 60.0);
        Work w(st);
        divide(w);
        const double e = 0.01;
        for (int N = 1; N <= w.NQ; ++N) {
            st.P(N) = st.P1(N) = e * std::cos(k * (N - 1) * 6.0 * M_PI / 180.0);
        }
        w.AKP = 0.0;
        conjugate_function(w);
        for (int N = 1; N <= w.NQ; ++N) {
            const double ZP = (N - 1) * 3.0 - 90.0;
            const double phi = (N - 1) * 6.0 * M_PI / 180.0;
            EXPECT_NEAR(st.ARG(N) - ZP, -180.0 / M_PI * e * std::sin(k * phi), 2e-3 * k) << k << " " << N;
        }
        // The closing point repeats point 1 half a turn further on.
        EXPECT_NEAR(st.ARG(w.NQ) - st.ARG(1), 180.0, 1e-9);
        // The velocity level makes the mean of ln VF that of a circle: ln 2.
        double mean = 0.0;
        for (int N = 1; N <= w.NKR; ++N) mean += std::log(st.VF(N));
        EXPECT_NEAR(mean / w.NKR, std::log(2.0), 1e-12);
    }
}

TEST(ContourIntegration, ClosesWithinTheEndSlopes) {
    for (int izz : {0, 1}) {
        State st;
        eppler_test::load(st, eppler_test::cambered());
        st.IZZ = izz;
        Work w(st);
        run_to_loop(w);
        velocity_on_circle(w);
        conjugate_function(w);
        integrate_contour(w);
        EXPECT_EXACT(st.X(1), 0.0);
        EXPECT_NEAR(st.X(w.NQ), -(st.XP(1) + st.XP(w.NQ)), 1e-12);
        EXPECT_NEAR(st.Y(w.NQ), -(st.YP(1) + st.YP(w.NQ)), 1e-12);
        // L is the point farthest from the trailing edge.
        int far = 2;
        for (int N = 2; N <= w.NKR; ++N) {
            if (std::hypot(st.X(N), st.Y(N)) > std::hypot(st.X(far), st.Y(far))) far = N;
        }
        EXPECT_EQ(w.L, far);
        EXPECT_EXACT(w.R(2), std::hypot(st.X(far), st.Y(far)));
    }
}

TEST(ScaleAndCoefficients, NoseChordAndZeroLiftSeries) {
    State st;
    Work w(st);
    w.ABSZ = 60.0;
    w.L = 3;
    st.X(2) = 1.0;
    st.Y(2) = 1.5;
    st.X(3) = 2.0;
    st.Y(3) = 2.0;
    st.X(4) = 1.5;
    st.Y(4) = 1.0;
    // Equal outer distances: the nose is point L itself.
    w.R(1) = w.R(3) = std::hypot(1.0, 1.5);
    w.R(2) = std::hypot(2.0, 2.0);
    w.B2 = 0.4;
    scale_and_coefficients(w);
    EXPECT_DOUBLE_EQ(w.AT, 0.25);
    EXPECT_DOUBLE_EQ(w.B, 0.25);
    EXPECT_DOUBLE_EQ(w.STREF, 1.0 / std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(st.ETA, 60.0 / std::sqrt(8.0) / st.PI);
    EXPECT_DOUBLE_EQ(st.CM, 0.5 * st.ETA / std::sqrt(8.0) * 0.4);
    // Two terms of the arctangent series, not atan(1) = 45 degrees.
    EXPECT_NEAR(st.DARG, 38.19718, 1e-9);
    EXPECT_EXACT(w.DARG, st.DARG);
    EXPECT_TRUE(st.results.lines.empty());
}

TEST(ScaleAndCoefficients, ClosureWarning) {
    State st;
    Work w(st);
    w.ABSZ = 60.0;
    w.L = 3;
    st.X(3) = 2.0;  // chord 2: STREF = 0.5
    w.R(1) = w.R(3) = 1.0;
    w.R(2) = 2.0;
    // |SX| + |SY| exactly at the threshold 0.0001 ABSZ is reported.
    w.SX = -0.0025;
    w.SY = 0.0035;
    scale_and_coefficients(w);
    ASSERT_EQ(st.results.lines.size(), 1u);
    EXPECT_EQ(st.results.lines[0], " WARNING - SX =-0.250   SY = 0.350");
    st.results.lines.clear();
    w.SY = 0.0034;
    scale_and_coefficients(w);
    EXPECT_TRUE(st.results.lines.empty());
}

TEST(Normalise, NoseOnTheAxisNeedsNoTurn) {
    State st;
    Work w(st);
    w.NQ = 3;
    st.X(2) = 2.0;
    st.Y(2) = 0.5;
    st.X(3) = 4.0;
    st.Y(3) = 0.0;
    st.ARG(2) = 10.0;
    // Nose at (4, 0): B = 0, AT = 1/4.
    w.AT = 0.25;
    w.B = 0.0;
    w.STREF = 0.25;
    // Parallel end slopes on the first panel: the plain chord.
    st.XP(1) = st.XP(2) = 1.0;
    st.YP(1) = st.YP(2) = 0.0;
    st.XP(3) = 0.0;
    st.YP(3) = 1.0;
    normalise(w);
    EXPECT_DOUBLE_EQ(st.X(2), 0.5);
    EXPECT_DOUBLE_EQ(st.Y(2), -0.125);
    EXPECT_DOUBLE_EQ(st.X(3), 0.0);
    EXPECT_EXACT(st.ARG(2), 10.0);
    EXPECT_DOUBLE_EQ(st.DS(1), 0.25 * 2.0);
    // A quarter turn over the second panel: 1 + (2/3) (1/2)^2 times the chord.
    EXPECT_NEAR(st.DS(2), 0.25 * std::sqrt(2.0) * (1.0 + 0.6666667 * 0.25), 1e-12);
}

TEST(Finish, TrailingEdgeThicknessAndReport) {
    State st;
    eppler_test::ellipse(st, 61, 0.125);
    st.X(1) = 0.0;  // point 1 still raw, as normalisation leaves it
    Work w(st);
    w.NKR = 60;
    w.MAGAM = 1;
    st.CM = -0.0625;
    w.DARG = -3.25;
    st.ARG(1) = 10.0;
    st.PURES(12) = 3.0;
    st.PURES(13) = 0.5;
    finish(w);
    EXPECT_EXACT(st.X(1), 1.0);
    EXPECT_EXACT(st.Y(1), 0.0);
    EXPECT_EXACT(st.ARG(1), 13.25);
    EXPECT_NEAR(w.THKP, 12.5, 1e-6);
    ASSERT_EQ(st.results.lines.size(), 1u);
    EXPECT_EQ(st.results.lines[0], " THICKNESS 12.50%,  CM0=-0.0625, ALFA0=-3.250 DEG.");
    // Symmetric section: equal angles from the points 5 and 57.
    EXPECT_DOUBLE_EQ(st.DLT, st.Y(5) / (BOGEN * (1.0 - st.X(5))));
    EXPECT_NEAR(st.DLT, st.DLTU, 1e-12);
    EXPECT_EQ(st.ITP, 1);
    EXPECT_EXACT(st.ALN, -3.25);
    EXPECT_EXACT(st.PURES(12), 3.0);
    EXPECT_EXACT(st.PURES(13), 0.5);
}

TEST(Finish, WritesTheReachedKPlusHBackOnRequest) {
    State st;
    eppler_test::ellipse(st, 61, 0.1);
    Work w(st);
    w.NKR = 60;
    w.MAGAM = 0;
    w.HKS = 0.25;
    st.FCT1 = 0.5;
    st.PURES(13) = -0.5;
    finish(w);
    EXPECT_EXACT(st.PURES(12), 0.5);
    EXPECT_EXACT(st.PURES(13), 1e-05);
    EXPECT_TRUE(st.results.lines.empty());
    EXPECT_NEAR(w.THKP, 10.0, 1e-6);
}

TEST(Finish, CoarseDivisionSamplesTheSecondPoint) {
    State st;
    eppler_test::ellipse(st, 9, 0.1);
    Work w(st);
    w.NKR = 8;
    finish(w);
    EXPECT_DOUBLE_EQ(st.DLT, st.Y(2) / (BOGEN * (1.0 - st.X(2))));
    EXPECT_DOUBLE_EQ(st.DLTU, -st.Y(8) / (BOGEN * (1.0 - st.X(8))));
    EXPECT_TRUE(std::isfinite(st.DLT));
}

}  // namespace
}  // namespace halvane::eppler
