#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.h"
#include "optimisation/multi_re_polar.h"
#include "wing/nonlinear_lifting_line.h"

using halvane::InvalidValue;
using halvane::optimisation::MultiRePolar;
using halvane::wing::XfoilPolar;
using Eigen::ArrayXd;

namespace {

// A polar whose cl = c0 + c1 * alpha and cd = d0 + d1 * alpha at the angles.
XfoilPolar linear_polar(int64_t id, double re, double a0, double a1, double c0, double c1 = 0.1, double d0 = 0.01,
                        double d1 = 0.0) {
    XfoilPolar p;
    p.airfoil_id = id;
    p.name = "af" + std::to_string(id);
    p.reynolds = re;
    p.alpha_deg = ArrayXd::LinSpaced(static_cast<Eigen::Index>(std::round((a1 - a0) * 2)) + 1, a0, a1);
    p.cl = c0 + c1 * p.alpha_deg;
    p.cd = d0 + d1 * p.alpha_deg;
    return p;
}

ArrayXd values(std::initializer_list<double> v) {
    ArrayXd a(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double x : v) a[i++] = x;
    return a;
}

}  // namespace

TEST(MultiRePolar, RowsSortedByReynoldsOnCommonGrid) {
    const MultiRePolar m = MultiRePolar::from_polars(
        {linear_polar(4, 4e5, -5, 15, 0.4), linear_polar(1, 1e5, -3, 12, 0.1), linear_polar(2, 2e5, -5, 15, 0.2)});
    EXPECT_EXACT(m.reynolds, (Eigen::VectorXd(3) << 1e5, 2e5, 4e5).finished());
    EXPECT_EQ(m.airfoil_id, 1);
    EXPECT_EQ(m.name, "af1");
    ASSERT_EQ(m.alpha_deg.size(), 61);
    EXPECT_DOUBLE_EQ(m.alpha_deg[0], -3.0);
    EXPECT_DOUBLE_EQ(m.alpha_deg[60], 12.0);
    EXPECT_DOUBLE_EQ(m.alpha_deg[1] - m.alpha_deg[0], 0.25);
    // Each row is its own polar resampled (exact for a linear polar).
    EXPECT_NEAR(m.cl(2, 20), 0.4 + 0.1 * m.alpha_deg[20], 1e-14);
    EXPECT_NEAR(m.cl(0, 60), 0.1 + 1.2, 1e-14);
}

TEST(MultiRePolar, BadInputIsInvalidValue) {
    auto message = [](const std::vector<XfoilPolar>& polars) {
        try {
            MultiRePolar::from_polars(polars);
        } catch (const InvalidValue& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message({}), "ポーラが空です");
    EXPECT_EQ(message({linear_polar(1, 1e5, 0, 10, 0), linear_polar(1, 2e5, 9, 20, 0)}),
              "レイノルズ数間で共通の迎角範囲がありません");
    EXPECT_EQ(message({linear_polar(1, 1e5, 0, 10, 0), linear_polar(1, 2e5, 12, 20, 0)}),
              "レイノルズ数間で共通の迎角範囲がありません");
    XfoilPolar empty = linear_polar(1, 1e5, 0, 10, 0);
    empty.alpha_deg.resize(0);
    empty.cl.resize(0);
    empty.cd.resize(0);
    EXPECT_NE(message({empty}), "no error");
    // A Reynolds number that is not finite has no place among the rows.
    for (const double re : {std::nan(""), double{INFINITY}, -double{INFINITY}})
        EXPECT_EQ(message({linear_polar(1, 1e5, 0, 10, 0), linear_polar(1, re, 0, 10, 0), linear_polar(1, 4e5, 0, 10, 0)}),
                  "ポーラのレイノルズ数が有限値ではありません")
            << re;
    // A common width of exactly 2 degrees is enough.
    const MultiRePolar m = MultiRePolar::from_polars({linear_polar(1, 1e5, 0, 10, 0), linear_polar(1, 2e5, 8, 20, 0)});
    EXPECT_NEAR(m.alpha_deg[1] - m.alpha_deg[0], 2.0 / 60.0, 1e-14);
}

// A table linear in ln Re (cl = ln Re / 10 + 0.1 alpha) is reproduced exactly
// between rows; beyond the table the end rows hold, and angles beyond the
// grid take the grid's end values.
TEST(MultiRePolar, LookupLinearInLogReynolds) {
    std::vector<XfoilPolar> polars;
    for (double re : {1e5, 2e5, 4e5}) polars.push_back(linear_polar(1, re, -4, 14, std::log(re) / 10.0, 0.1, 0.01, 0.001));
    const MultiRePolar m = MultiRePolar::from_polars(polars);
    const ArrayXd alpha = values({2.0, 5.25, -1.0, 13.0, 3.0, 3.0, 3.0, 20.0, -10.0});
    const ArrayXd re = values({1.5e5, 3e5, 2e5, 1e5, 5e4, 0.0, 9e5, 2e5, 2e5});
    const auto [cl, cd] = m.coefficients(alpha, re);
    ASSERT_EQ(cl.size(), alpha.size());
    for (int s = 0; s < 4; ++s) EXPECT_NEAR(cl[s], std::log(re[s]) / 10.0 + 0.1 * alpha[s], 1e-13) << s;
    EXPECT_NEAR(cl[4], std::log(1e5) / 10.0 + 0.3, 1e-13);
    EXPECT_NEAR(cl[5], std::log(1e5) / 10.0 + 0.3, 1e-13);
    EXPECT_NEAR(cl[6], std::log(4e5) / 10.0 + 0.3, 1e-13);
    EXPECT_NEAR(cl[7], std::log(2e5) / 10.0 + 1.4, 1e-13);
    EXPECT_NEAR(cl[8], std::log(2e5) / 10.0 - 0.4, 1e-13);
    EXPECT_NEAR(cd[1], 0.01 + 0.001 * 5.25, 1e-15);

    // Rows at 1e5, 2e5, 4e5 with distinct values: Re 3e5 weights the upper
    // row by ln 1.5 / ln 2.
    const MultiRePolar steps = MultiRePolar::from_polars(
        {linear_polar(1, 1e5, -4, 14, 0.0, 0.0), linear_polar(1, 2e5, -4, 14, 1.0, 0.0), linear_polar(1, 4e5, -4, 14, 5.0, 0.0)});
    EXPECT_NEAR(steps.coefficients(values({0.0}), values({3e5})).first[0], 1.0 + 4.0 * std::log(1.5) / std::log(2.0),
                1e-13);
    EXPECT_DOUBLE_EQ(steps.coefficients(values({0.0}), values({2e5})).first[0], 1.0);
    EXPECT_EQ(steps.coefficients(ArrayXd(), ArrayXd()).first.size(), 0);
}

TEST(MultiRePolar, OneRowAndRepeatedReynolds) {
    const MultiRePolar one = MultiRePolar::from_polars({linear_polar(1, 1e5, -4, 14, 0.2)});
    const auto [cl, cd] = one.coefficients(values({3.0, 3.0, 30.0}), values({10.0, 1e7, 1e5}));
    EXPECT_NEAR(cl[0], 0.5, 1e-14);
    EXPECT_NEAR(cl[1], 0.5, 1e-14);
    EXPECT_NEAR(cl[2], 1.6, 1e-14);
    EXPECT_NEAR(cd[2], 0.01, 1e-15);

    // Two rows at 2e5 stay separate: at 2e5 the later row counts, below it the
    // earlier one is approached, above it blends from the later one.
    const MultiRePolar twin = MultiRePolar::from_polars({linear_polar(1, 1e5, -4, 14, 0.0, 0.0),
                                                         linear_polar(2, 2e5, -4, 14, 1.0, 0.0),
                                                         linear_polar(3, 2e5, -4, 14, 2.0, 0.0),
                                                         linear_polar(4, 4e5, -4, 14, 4.0, 0.0)});
    ASSERT_EQ(twin.reynolds.size(), 4);
    const ArrayXd c = twin.coefficients(values({0, 0, 0}), values({2e5, 2e5 / std::sqrt(2.0), 2e5 * std::sqrt(2.0)})).first;
    EXPECT_DOUBLE_EQ(c[0], 2.0);
    EXPECT_NEAR(c[1], 0.5, 1e-13);
    EXPECT_NEAR(c[2], 3.0, 1e-13);
}
