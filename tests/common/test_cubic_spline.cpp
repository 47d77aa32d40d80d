// The natural cubic spline: a hand-solved case, straight lines, convergence
// of values and derivatives under refinement on uneven knots, knots 1e-12
// apart, parabolic ends, and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "common/cubic_spline.h"
#include "common/errors.h"

using namespace halvane;

namespace {

Eigen::VectorXd vec(std::initializer_list<double> v) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double x : v) out[i++] = x;
    return out;
}

// Largest error of the spline of sin over [0, 3] through n uneven knots
// (t_i = 3 (i/(n-1))^1.3), in derivative `d`, over the middle third.
double sine_error(int n, int d) {
    Eigen::VectorXd t(n);
    for (int i = 0; i < n; ++i) t[i] = 3.0 * std::pow(static_cast<double>(i) / (n - 1), 1.3);
    const NaturalCubicSpline s(t, t.array().sin().matrix());
    double worst = 0.0;
    for (int k = 0; k <= 200; ++k) {
        const double x = 1.0 + k / 200.0;
        const double exact = d == 0 ? std::sin(x) : d == 1 ? std::cos(x) : -std::sin(x);
        worst = std::max(worst, std::fabs(s(x, d)[0] - exact));
    }
    return worst;
}

}  // namespace

TEST(NaturalCubicSpline, HandSolvedCaseAndStraightLines) {
    // Through (0, 0), (1, 1), (2, 0): M1 = -3, so on [0, 1] S = 1.5 t - 0.5 t^3.
    const NaturalCubicSpline s(vec({0, 1, 2}), vec({0, 1, 0}));
    EXPECT_DOUBLE_EQ(s(0.5)[0], 0.6875);
    EXPECT_DOUBLE_EQ(s(0.0, 1)[0], 1.5);
    EXPECT_DOUBLE_EQ(s(1.0, 2)[0], -3.0);
    EXPECT_DOUBLE_EQ(s(0.0, 2)[0], 0.0);  // natural ends
    EXPECT_DOUBLE_EQ(s(2.0, 2)[0], 0.0);
    EXPECT_DOUBLE_EQ(s(1.5)[0], 0.6875);  // mirror image
    EXPECT_DOUBLE_EQ(s(0.5, 3)[0], -3.0);

    // A straight line is reproduced exactly on uneven knots, several columns
    // at once, also beyond the ends; two knots give the line as well.
    const Eigen::VectorXd t = vec({-1.0, 0.1, 0.25, 2.0, 7.5});
    Eigen::MatrixXd y(5, 2);
    y.col(0) = 2.0 * t.array() + 1.0;
    y.col(1) = -0.5 * t.array();
    for (const NaturalCubicSpline& line : {NaturalCubicSpline(t, y), NaturalCubicSpline(t.head(2), y.topRows(2))}) {
        const Eigen::MatrixXd at = line(vec({-2.0, 0.3, 5.0, 9.0}));
        for (Eigen::Index i = 0; i < 4; ++i) {
            const double x = vec({-2.0, 0.3, 5.0, 9.0})[i];
            EXPECT_NEAR(at(i, 0), 2.0 * x + 1.0, 1e-12);
            EXPECT_NEAR(at(i, 1), -0.5 * x, 1e-12);
        }
        EXPECT_NEAR(line(0.7, 1)[0], 2.0, 1e-12);
        EXPECT_NEAR(line(0.7, 2)[1], 0.0, 1e-12);
    }
}

TEST(NaturalCubicSpline, ConvergesAtFourthThirdAndSecondOrder) {
    // Away from the natural ends the error falls with h^4, h^3 and h^2 for
    // the value and the first and second derivative.
    for (int d = 0; d <= 2; ++d) {
        const double coarse = sine_error(41, d), fine = sine_error(81, d);
        const double order = std::log2(coarse / fine);
        EXPECT_GT(order, 4.0 - d - 0.3) << "derivative " << d;
    }
    EXPECT_LT(sine_error(81, 0), 1e-7);
    // Every knot is interpolated.
    Eigen::VectorXd t(9);
    for (int i = 0; i < 9; ++i) t[i] = i * i * 0.1;
    const Eigen::VectorXd y = t.array().cos();
    const NaturalCubicSpline s(t, y);
    EXPECT_EXACT(s(t).col(0), y);  // exactly, the last knot too
}

TEST(NaturalCubicSpline, KnotsOneEMinusTwelveApart) {
    // A point given twice, its twin's knot 1e-12 further on: the curve stays
    // finite and continuous and passes through every point; the slope over
    // the tiny interval is the chord's, zero.
    const Eigen::VectorXd t = vec({0.0, 0.4, 1.0, 1.0 + 1e-12, 1.7, 2.5, 3.0});
    const Eigen::VectorXd y = vec({0.0, 0.3, 0.9, 0.9, 0.2, -0.4, 0.1});
    const NaturalCubicSpline twin(t, y);
    for (double x = 0.0; x <= 3.0; x += 0.01) {
        for (int d = 0; d <= 2; ++d) ASSERT_TRUE(std::isfinite(twin(x, d)[0])) << x << " " << d;
    }
    EXPECT_LT((twin(t).col(0) - y).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_NEAR(twin(1.0 - 1e-9)[0], 0.9, 1e-8);
    EXPECT_NEAR(twin(1.0 + 0.5e-12, 1)[0], 0.0, 1e-9);
}

// Parabolic ends (zero third derivative) reproduce a parabola on uneven
// knots, ends and beyond included, down to three knots; natural ones bend
// its end intervals straight. Away from the ends both converge to the
// same curve.
TEST(NaturalCubicSpline, ParabolicEndsReproduceAParabola) {
    const auto parabola = [](double x) { return 0.5 - 0.8 * x + 1.5 * x * x; };
    const Eigen::VectorXd t = vec({-1.0, -0.7, 0.1, 0.25, 1.3, 2.0});
    const Eigen::VectorXd y = t.unaryExpr(parabola);
    for (const Eigen::Index n : {3, 4, 6}) {
        const NaturalCubicSpline s(t.head(n), y.head(n), SplineEnds::parabolic);
        for (const double x : {-1.2, -1.0, -0.85, 0.0, 0.2, 1.0, 1.8, 2.0, 2.3}) {
            if (x > t[n - 1] + 0.5) continue;
            EXPECT_NEAR(s(x)[0], parabola(x), 1e-12) << n << " " << x;
            EXPECT_NEAR(s(x, 2)[0], 3.0, 1e-10) << n << " " << x;
        }
    }
    const NaturalCubicSpline natural(t, y);
    EXPECT_GT(std::fabs(natural(-0.85)[0] - parabola(-0.85)), 1e-3);
    for (int d = 0; d <= 2; ++d) {
        Eigen::VectorXd k(81);
        for (int i = 0; i < 81; ++i) k[i] = 3.0 * std::pow(i / 80.0, 1.3);
        const NaturalCubicSpline a(k, k.array().sin().matrix()), b(k, k.array().sin().matrix(), SplineEnds::parabolic);
        EXPECT_LT(std::fabs(a(1.5, d)[0] - b(1.5, d)[0]), std::pow(0.05, 4 - d)) << d;
    }
}

TEST(NaturalCubicSpline, RefusesBadKnotsAndValues) {
    const auto refused = [](Eigen::VectorXd t, Eigen::MatrixXd y) {
        try {
            NaturalCubicSpline(std::move(t), std::move(y));
        } catch (const InvalidValue&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused(vec({0.0}), vec({1.0})));
    EXPECT_TRUE(refused(vec({0, 1, 2}), vec({1.0, 2.0})));
    EXPECT_TRUE(refused(vec({0, 1, 1}), vec({0, 1, 2})));
    EXPECT_TRUE(refused(vec({0, 2, 1}), vec({0, 1, 2})));
    EXPECT_TRUE(refused(vec({0, 1, 2}), vec({0, NAN, 2})));
    EXPECT_TRUE(refused(vec({0, INFINITY, 2}), vec({0, 1, 2})));
}
