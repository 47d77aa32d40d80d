// Recovery-function integrals, the table of transcendental-equation results
// and the records of the inverse design.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "airfoil_theory/eppler_inverse.h"

namespace halvane::eppler {
namespace {

// ---------------------------------------------------------------------------
// edraw

struct EdrawCase {
    double DK, DM, FL, AG;
    int MA;
    double WC, WS, WL;
};

// The case by its inputs, so that its test name is the same in every build
// (the default printer shows the struct's bytes, its padding among them).
void PrintTo(const EdrawCase& c, std::ostream* out) {
    *out << "DK " << c.DK << " DM " << c.DM << " FL " << c.FL << " AG " << c.AG << " MA " << c.MA;
}

class EdrawValues : public ::testing::TestWithParam<EdrawCase> {};

TEST_P(EdrawValues, MatchTheWorkedIntegrals) {
    const EdrawCase& c = GetParam();
    const RecoveryIntegrals r = edraw(c.DK, c.DM, c.FL, c.AG, c.MA);
    EXPECT_NEAR(r.WC, c.WC, 5e-6 * std::max(1.0, std::fabs(c.WC)));
    EXPECT_NEAR(r.WS, c.WS, 5e-6 * std::max(1.0, std::fabs(c.WS)));
    EXPECT_NEAR(r.WL, c.WL, 5e-6 * std::max(1.0, std::fabs(c.WL)));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, EdrawValues,
    ::testing::Values(
        // 60-degree region, logarithm branch (BETA = -1/3)
        EdrawCase{0.6, -1.0, 10.0, 6.0, 1, -0.300470, -0.126672, 0.470004},
        // the same region, arctangent branch (BETA = 4/3)
        EdrawCase{-0.6, -1.0, 10.0, 6.0, 1, 0.514053, 0.194570, -0.916291},
        // K of a surface (MA = 0)
        EdrawCase{0.5, 2.0, 5.0, 6.0, 0, 0.0239285, 0.00475293, -0.0705381},
        // empty region: WC = WS = 0; WL still from the factor as given
        EdrawCase{0.6, -1.0, 0.0, 6.0, 1, 0.0, 0.0, 0.47000362924573558},
        EdrawCase{0.5, 2.0, 0.0, 6.0, 0, 0.0, 0.0, 0.0}));

TEST(Edraw, LogarithmTermDependsOnTheFactorOnly) {
    for (double FL : {3.0, 10.0, 17.5}) {
        EXPECT_DOUBLE_EQ(edraw(0.6, -1.0, FL, 6.0, 1).WL, std::log(1.6));
        EXPECT_DOUBLE_EQ(edraw(-0.6, -1.0, FL, 4.0, 1).WL, std::log(0.4));
    }
}

TEST(Edraw, FactorMinusOneTakesTheLogarithmFloor) {
    // 1 + FK = 0: the logarithm gives its floor, and the factor of WS vanishes.
    const RecoveryIntegrals r = edraw(-1.0, 2.0, 10.0, 6.0, 1);
    EXPECT_EXACT(r.WL, 2.0 * 1e30);
    EXPECT_NEAR(r.WS, (std::cos(60.0 * BOGEN) - 1.0) * 2.0, 1e-12);
}

TEST(Edraw, HalfCircleRegion) {
    // A factor given directly cannot describe a region of 180 degrees.
    EXPECT_THROW(edraw(0.6, -1.0, 30.0, 6.0, 1), DivisionByZero);
    // K of a surface is carried on: the sine and log integrals come out non-finite.
    const RecoveryIntegrals r = edraw(0.5, 2.0, 30.0, 6.0, 0);
    EXPECT_FALSE(std::isfinite(r.WS));
    EXPECT_FALSE(std::isfinite(r.WL));
}

// ---------------------------------------------------------------------------
// Table of transcendental-equation results

class Table : public ::testing::Test {
protected:
    State st;
    RealArray ANI = z(28);
    RealArray ALFA = z(29);
    IterationTable t;

    void SetUp() override {
        t.ANI = &ANI;
        t.ALFA = &ALFA;
        t.ABGR = 6.0;
        t.DRAK = {0.0, 0.195, 0.354};
        t.DRAM = {0.0, 2.0, 1.5};
        t.HK = {0.0, 0.976141, 0.805392};
        t.FLA = {0.0, 15.0, 10.0};
        t.FLS = {0.0, 10.0, 8.0};
    }
    const std::vector<std::string>& lines() const { return st.results.lines; }
};

const char* const kHeader = "     NU ALPHA*  OMEGA'  OMEGA       K      MU      K H  LAMBDA LAMBDA*";

TEST_F(Table, NoSegmentsGivesTheHeadingOnly) {
    t.JAB = 0;
    t.MER = 3;
    t.ITMR = 1;
    st.NUPRO = 12;
    print_table(st, t);
    ASSERT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines()[0], "");
    EXPECT_EQ(lines()[1],
              " TRANSCENDENTAL EQUATION RESULTS   AIRFOIL   12   ITERATION 3   MODE 1");
    EXPECT_EQ(lines()[1].size(), 70u);
    EXPECT_EQ(lines()[2], kHeader);
    EXPECT_EQ(lines()[2].size(), 70u);
}

TEST_F(Table, IterationNumberWidensItsField) {
    t.MER = 100;
    print_table(st, t);
    EXPECT_EQ(lines()[1],
              " TRANSCENDENTAL EQUATION RESULTS   AIRFOIL    0   ITERATION100   MODE 0");
}

TEST_F(Table, FirstAndLastRowsCarryTheRecoveryOfEachSurface) {
    t.JAB = 3;
    ANI(1) = 12.0;
    ANI(2) = 12.5;
    ANI(3) = 60.0;
    ALFA(1) = 10.0;
    ALFA(2) = 3.25;
    ALFA(3) = -3.0;
    // K = 0.5, mu = 0.25, lambda = 20 at a grid factor of 1.
    t.ABGR = 1.0;
    t.DRAK[1] = 0.5;
    t.DRAM[1] = 0.25;
    t.FLA[1] = 20.0;
    print_table(st, t);
    ASSERT_EQ(lines().size(), 6u);
    // w = (1 + cos 20)/2; OMEGA = (1 + K (1 - w)/w)^-mu, OMEGA' = mu K / w
    const double w = 0.5 * (1.0 + std::cos(20.0 * M_PI / 180.0));
    EXPECT_NEAR(std::pow(1.0 + 0.5 * (1.0 - w) / w, -0.25), 0.996151, 1e-6);
    EXPECT_EQ(lines()[3], " 12.000  10.00   0.129  0.996   0.500   0.250 0.976141  20.00  10.00");
    EXPECT_EQ(lines()[3].size(), 68u);
    EXPECT_EQ(lines()[4], " 12.500   3.25");
    EXPECT_EQ(lines()[5].substr(0, 14), " 60.000  -3.00");
    EXPECT_EQ(lines()[5].substr(37), "   1.500 0.805392  10.00   8.00");
}

TEST_F(Table, OneOrTwoSegmentsAreAllRecoveryRows) {
    t.JAB = 1;
    ANI(1) = 60.0;
    print_table(st, t);
    ASSERT_EQ(lines().size(), 4u);
    EXPECT_EQ(lines()[3].substr(37), "   2.000 0.976141  15.00  10.00");

    st.results.lines.clear();
    t.JAB = 2;
    ANI(1) = 20.0;
    ANI(2) = 60.0;
    print_table(st, t);
    ASSERT_EQ(lines().size(), 5u);
    EXPECT_EQ(lines()[3].substr(37), "   2.000 0.976141  15.00  10.00");
    EXPECT_EQ(lines()[4].substr(37), "   1.500 0.805392  10.00   8.00");
}

TEST_F(Table, SegmentEndsThatDoNotIncreaseAreFlagged) {
    t.JAB = 5;
    const double nu[] = {0.0, 12.0, 24.0, 24.0, 60.0};
    for (int i = 1; i <= 5; ++i) ANI(i) = nu[i - 1];
    print_table(st, t);
    ASSERT_EQ(lines().size(), 10u);
    EXPECT_EQ(lines()[4], " WARNING, NUE( 1) NOT INCREASING");
    EXPECT_EQ(lines()[5], " 12.000   0.00");
    EXPECT_EQ(lines()[8], " WARNING, NUE( 4) NOT INCREASING");
    EXPECT_EQ(lines()[9].substr(0, 7), " 60.000");
}

TEST_F(Table, EachCallWritesTheWholeTable) {
    t.JAB = 2;
    ANI(1) = 20.0;
    ANI(2) = 60.0;
    print_table(st, t);
    print_table(st, t);
    ASSERT_EQ(lines().size(), 10u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines()[i], lines()[i + 5]);
}

// ---------------------------------------------------------------------------
// Records

TEST(Records, SummaryKeysInOrder) {
    DesignSummary s;
    s.name = "E 999";
    s.nq = 2;
    s.x = Eigen::VectorXd::LinSpaced(2, 1.0, 0.0);
    s.HK = {0.25, 0.5};
    s.iterations.push_back({0, 0.2, 0.1});
    const Json j = s.to_json();
    const std::vector<std::string> keys = {
        "name",   "number", "nq",  "x",      "y",          "vf",    "arg",   "thickness_percent",
        "cm0",    "alpha0_deg", "eta", "K_plus_H", "HK",     "K",     "mu",    "lambda",
        "lambda_star", "phi_s", "nu", "alpha_star", "jst",  "iterations"};
    std::vector<std::string> got;
    for (auto it = j.begin(); it != j.end(); ++it) got.push_back(it.key());
    EXPECT_EQ(got, keys);
    EXPECT_EQ(j["x"], Json::array({1.0, 0.0}));
    EXPECT_EQ(j["HK"], Json::array({0.25, 0.5}));
    EXPECT_TRUE(j["y"].is_array());
    const Json& rec = j["iterations"][0];
    std::vector<std::string> rk;
    for (auto it = rec.begin(); it != rec.end(); ++it) rk.push_back(it.key());
    EXPECT_EQ(rk, (std::vector<std::string>{"iteration", "K_plus_H", "delta"}));
    EXPECT_EQ(rec["iteration"], 0);
    EXPECT_EXACT(rec["delta"], 0.1);
}

TEST(Records, DesignErrorIsARuntimeError) {
    try {
        throw InverseDesignError("x");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "x");
        EXPECT_STREQ(static_cast<const Error&>(e).kind(), "InverseDesignError");
    }
}

}  // namespace
}  // namespace halvane::eppler
