#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <Eigen/LU>

#include "optimisation/vizizi_collocation.h"

using namespace halvane::vizizi;

namespace {

Array one(double v) { return Array::Constant(1, 1, v); }
Column width(double dt) { return Column::Constant(1, dt); }

// A polynomial in t with its derivative.
struct Poly {
    std::vector<double> c;
    double operator()(double t) const {
        double v = 0;
        for (size_t k = c.size(); k-- > 0;) v = v * t + c[k];
        return v;
    }
    double d(double t) const {
        double v = 0;
        for (size_t k = c.size(); k-- > 1;) v = v * t + k * c[k];
        return v;
    }
};

// One step of x' = λx with a rule, its defects solved exactly (they are
// linear in the unknowns for a linear equation).
enum class Rule { Dcnlp, DcnlpPrinted, Simpson, Gl4, Gl5 };

double step(Rule rule, double x0, double dt, double lambda) {
    const Column w = width(dt);
    const auto f = [&](const Array& x) -> Array { return lambda * x; };
    // Residuals for the unknowns (x_c, x1); for the Hermite rules x_c is
    // interpolated and only x1 is unknown.
    const auto residual = [&](double xc, double x1) -> Eigen::Vector2d {
        const Array xi = one(x0), xn = one(x1), fi = f(xi), fn = f(xn);
        switch (rule) {
            case Rule::Dcnlp:
            case Rule::DcnlpPrinted: {
                const Array c = dcnlp_center_state(xi, xn, fi, fn, w, rule == Rule::DcnlpPrinted);
                return {dcnlp_defect(xi, xn, fi, fn, f(c), w)(0, 0), 0.0};
            }
            case Rule::Simpson: {
                const Array c = dcnlp_center_state(xi, xn, fi, fn, w, false);
                return {simpson_defect(xi, xn, fi, f(c), fn, w)(0, 0), 0.0};
            }
            case Rule::Gl4: {
                const auto [s1, s2] = gl4_interior_states(xi, one(xc), xn, fi, fn, w);
                const auto [c1, c2] = gl4_defects(xi, one(xc), xn, fi, f(s1), f(s2), fn, w);
                return {c1(0, 0), c2(0, 0)};
            }
            case Rule::Gl5: {
                const Array fc = f(one(xc));
                const auto [s1, s3] = gl5_interior_states(xi, one(xc), xn, fi, fc, fn, w);
                const auto [c1, c3] = gl5_defects(xi, one(xc), xn, fi, f(s1), fc, f(s3), fn, w);
                return {c1(0, 0), c3(0, 0)};
            }
        }
        return {};
    };
    if (rule == Rule::Gl4 || rule == Rule::Gl5) {
        const Eigen::Vector2d r0 = residual(0, 0);
        Eigen::Matrix2d J;
        J.col(0) = residual(1, 0) - r0;
        J.col(1) = residual(0, 1) - r0;
        // Cramer's rule for the second unknown.
        return (J(0, 0) * -r0[1] - J(1, 0) * -r0[0]) / J.determinant();
    }
    const double r0 = residual(0, 0)[0], r1 = residual(0, 1)[0];
    return -r0 / (r1 - r0);
}

double observed_order(Rule rule) {
    const auto error = [&](int n) {
        double x = 1.0;
        for (int i = 0; i < n; ++i) x = step(rule, x, 1.0 / n, -1.0);
        return std::fabs(x - std::exp(-1.0));
    };
    const int n = rule == Rule::Gl5 ? 2 : 4;
    return std::log2(error(n) / error(2 * n));
}

}  // namespace

TEST(Collocation, FormulasAreExactOnTheirPolynomials) {
    const double t0 = 0.3, dt = 0.45;
    const Column w = width(dt);
    const Poly cubic{{0.4, -1.2, 0.7, 2.1}};
    const auto at = [&](const Poly& p, double tau) { return one(p(t0 + tau * dt)); };
    const auto slope = [&](const Poly& p, double tau) { return one(p.d(t0 + tau * dt)); };
    EXPECT_NEAR(dcnlp_center_state(at(cubic, 0), at(cubic, 1), slope(cubic, 0), slope(cubic, 1), w)(0, 0),
                cubic(t0 + dt / 2), 1e-12);
    EXPECT_NEAR(dcnlp_defect(at(cubic, 0), at(cubic, 1), slope(cubic, 0), slope(cubic, 1), slope(cubic, 0.5), w)(0, 0),
                0.0, 1e-12);
    EXPECT_NEAR(simpson_defect(at(cubic, 0), at(cubic, 1), slope(cubic, 0), slope(cubic, 0.5), slope(cubic, 1), w)(0, 0),
                0.0, 1e-12);

    const Poly quartic{{0.4, -1.2, 0.7, 2.1, -1.3}};
    const double g1 = 0.5 - SQRT5 / 10, g2 = 0.5 + SQRT5 / 10;
    const auto [q1, q2] = gl4_interior_states(at(quartic, 0), at(quartic, 0.5), at(quartic, 1), slope(quartic, 0),
                                              slope(quartic, 1), w);
    EXPECT_NEAR(q1(0, 0), quartic(t0 + g1 * dt), 1e-12);
    EXPECT_NEAR(q2(0, 0), quartic(t0 + g2 * dt), 1e-12);
    const auto [qd1, qd2] = gl4_interior_derivs(at(quartic, 0), at(quartic, 0.5), at(quartic, 1), slope(quartic, 0),
                                                slope(quartic, 1), w);
    EXPECT_NEAR(qd1(0, 0), quartic.d(t0 + g1 * dt), 1e-11);
    EXPECT_NEAR(qd2(0, 0), quartic.d(t0 + g2 * dt), 1e-11);
    const auto [c1, c2] = gl4_defects(at(quartic, 0), at(quartic, 0.5), at(quartic, 1), slope(quartic, 0),
                                      slope(quartic, g1), slope(quartic, g2), slope(quartic, 1), w);
    EXPECT_NEAR(c1(0, 0), 0.0, 1e-12);
    EXPECT_NEAR(c2(0, 0), 0.0, 1e-12);

    const Poly quintic{{0.4, -1.2, 0.7, 2.1, -1.3, 0.9}};
    const double h1 = 0.5 - SQRT21 / 14, h3 = 0.5 + SQRT21 / 14;
    const auto [p1, p3] = gl5_interior_states(at(quintic, 0), at(quintic, 0.5), at(quintic, 1), slope(quintic, 0),
                                              slope(quintic, 0.5), slope(quintic, 1), w);
    EXPECT_NEAR(p1(0, 0), quintic(t0 + h1 * dt), 1e-12);
    EXPECT_NEAR(p3(0, 0), quintic(t0 + h3 * dt), 1e-12);
    const auto [pd1, pd3] = gl5_interior_derivs(at(quintic, 0), at(quintic, 0.5), at(quintic, 1), slope(quintic, 0),
                                                slope(quintic, 0.5), slope(quintic, 1), w);
    EXPECT_NEAR(pd1(0, 0), quintic.d(t0 + h1 * dt), 1e-11);
    EXPECT_NEAR(pd3(0, 0), quintic.d(t0 + h3 * dt), 1e-11);
    const auto [d1, d3] = gl5_defects(at(quintic, 0), at(quintic, 0.5), at(quintic, 1), slope(quintic, 0),
                                      slope(quintic, h1), slope(quintic, 0.5), slope(quintic, h3), slope(quintic, 1), w);
    EXPECT_NEAR(d1(0, 0), 0.0, 1e-12);
    EXPECT_NEAR(d3(0, 0), 0.0, 1e-12);

    // Whole arrays: widths per segment broadcast along the rows.
    const Array x = Array::Random(3, 2), y = Array::Random(3, 2), fx = Array::Random(3, 2), fy = Array::Random(3, 2);
    const Column ws = (Column(3) << 0.1, 0.2, 0.3).finished();
    const Array c = dcnlp_center_state(x, y, fx, fy, ws);
    EXPECT_NEAR(c(2, 1), 0.5 * (x(2, 1) + y(2, 1)) + 0.125 * 0.3 * (fx(2, 1) - fy(2, 1)), 1e-15);
}

TEST(Collocation, SelfCheckAndControls) {
    for (unsigned long long seed : {0ull, 7ull}) {
        const auto check = hermite_center_sign_check(seed);
        const double exact = check[0].second;
        EXPECT_NEAR(check[1].second, exact, 1e-12);
        EXPECT_NEAR(check[2].second, exact, 1e-12);
        EXPECT_NEAR(check[3].second, exact, 1e-12);
        EXPECT_GT(std::fabs(check[4].second - exact), 1e-6);
        EXPECT_NEAR(check[6].second, check[5].second, 1e-12);
    }
    const Array a = one(1.0), b = one(3.0);
    EXPECT_DOUBLE_EQ(control_simpson(a, b)(0, 0), 2.0);
    EXPECT_NEAR(std::get<1>(control_gl5(a, b))(0, 0), 2.0, 1e-15);
    EXPECT_NEAR(control_gl4(a, b).first(0, 0), 1.0 + 2.0 * (0.5 - 0.5 / SQRT5), 1e-15);
    EXPECT_EQ(CONTROL_INTERPOLATORS().count("dcnlp"), 0u);
    EXPECT_EQ(CONTROL_INTERPOLATORS().at("gl5")(a, b).size(), 3u);
    USE_PRINTED_C22 = true;
    const double printed = dcnlp_center_state(a, b, one(1), one(0), width(1.0))(0, 0);
    USE_PRINTED_C22 = false;
    EXPECT_DOUBLE_EQ(printed, 2.0 - 0.125);
}

TEST(Collocation, OrdersAsImplicitIntegrators) {
    // The Hermite–Simpson and Simpson rules are of order 4, the fourth- and
    // fifth-degree Gauss–Lobatto rules of order 6 and 8; the printed (C.22)
    // loses that order.
    const std::vector<std::pair<Rule, double>> cases = {
        {Rule::Dcnlp, 4}, {Rule::Simpson, 4}, {Rule::Gl4, 6}, {Rule::Gl5, 8}};
    for (const auto& [rule, order] : cases) EXPECT_NEAR(observed_order(rule), order, 0.35) << int(rule);
    EXPECT_LT(observed_order(Rule::DcnlpPrinted), 3.0);
}
