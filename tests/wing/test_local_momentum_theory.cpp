// Local momentum theory of a symmetric fixed wing: the elliptic wing against
// lifting-line theory's closed forms, the rectangular wing against the
// sine-series benchmark (and the benchmark against its published values),
// the worked two-division case, the induction function and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "common/errors.h"
#include "wing/local_momentum_theory.h"

using namespace halvane;
using namespace halvane::wing;
using Eigen::VectorXd;
using std::numbers::pi;

namespace {

SymmetricFixedWingLMT::Settings worked(bool upwash = false) {
    SymmetricFixedWingLMT::Settings s;
    s.span = 2.0;
    s.chord = 1.0;
    s.incidence = 0.1;
    s.speed = 10.0;
    s.divisions = 2;
    s.include_upwash = upwash;
    return s;
}

}  // namespace

TEST(LocalMomentumTheory, EllipticWingMatchesLiftingLineClosedForms) {
    // Root chord c0 of an elliptic planform of aspect ratio AR: AR = 4 b / (pi c0).
    const double b = 12.0, ar = 8.0, a = 5.7, alpha = 0.07;
    const double c0 = 4.0 * b / (pi * ar);
    for (bool upwash : {false, true}) {
        SymmetricFixedWingLMT::Settings s;
        s.span = b;
        s.chord = SpanFunction([c0](const VectorXd& eta) {
            return (c0 * (1.0 - eta.array().square()).max(0.0).sqrt()).matrix().eval();
        });
        s.incidence = alpha;
        s.speed = 23.0;
        s.lift_curve_slope = a;
        s.divisions = 30;
        s.include_upwash = upwash;
        const FixedWingLMTResult r = SymmetricFixedWingLMT(s).solve(301);
        const double cl = a * alpha / (1.0 + a / (pi * ar));
        EXPECT_NEAR(r.lift_coefficient, cl, 1e-9) << upwash;
        EXPECT_NEAR(r.induced_drag_coefficient, cl * cl / (pi * ar), 1e-9) << upwash;
        // The uniform downwash of an elliptic loading, w/V = CL/(pi AR).
        EXPECT_NEAR(r.downwash.maxCoeff() / 23.0, cl / (pi * ar), 1e-9);
        EXPECT_NEAR(r.downwash.minCoeff() / 23.0, cl / (pi * ar), 1e-9);
    }
}

TEST(LocalMomentumTheory, RectangularWingApproachesTheBenchmark) {
    const RectangularLiftingLine bench = rectangular_lifting_line(6.0, 0.1);
    SymmetricFixedWingLMT::Settings s;
    s.span = 6.0;
    s.chord = 1.0;
    s.incidence = 0.1;
    s.speed = 15.0;
    s.divisions = 80;
    s.include_upwash = true;
    const FixedWingLMTResult full = SymmetricFixedWingLMT(s).solve(2001);
    EXPECT_NEAR(full.lift_coefficient / bench.lift_coefficient, 1.0, 0.015);
    EXPECT_NEAR(full.lift_coefficient, 0.4530, 0.015 * 0.4530);
    // Induced drag of a rectangular wing exceeds the elliptic minimum.
    EXPECT_GT(full.induced_drag_coefficient, full.lift_coefficient * full.lift_coefficient / (pi * 6.0));
    EXPECT_LT(full.residual_norm, 1e-9);
    EXPECT_TRUE(std::isfinite(full.condition_number));
}

TEST(LocalMomentumTheory, RectangularWingWithUpwashConvergesToTheBenchmark) {
    // Aspect ratio 6 against the 200-term sine series: the error falls
    // with the divisions (at stations in the middle of the strips it was
    // 1.3, 0.9 and 0.6 % in CL at 25, 50 and 100), and the coefficients
    // hardly depend on the number of distribution stations.
    const RectangularLiftingLine bench = rectangular_lifting_line(6.0, 0.1, 2.0 * pi, 200);
    const double bench_cl = bench.lift_coefficient;
    const double bench_e = bench_cl * bench_cl / (pi * 6.0 * bench.induced_drag_coefficient);
    SymmetricFixedWingLMT::Settings s;
    s.span = 6.0;
    s.chord = 1.0;
    s.incidence = 0.1;
    s.speed = 15.0;
    s.include_upwash = true;
    struct Level {
        int divisions;
        double cl_tolerance, e_tolerance;
    };
    for (const Level& l : {Level{25, 0.0008, 0.0012}, Level{50, 0.0003, 0.0004}, Level{100, 0.0001, 0.0001}}) {
        SCOPED_TRACE(l.divisions);
        s.divisions = l.divisions;
        const SymmetricFixedWingLMT lmt(s);
        const FixedWingLMTResult r = lmt.solve(2001);
        const double e = r.lift_coefficient * r.lift_coefficient / (pi * 6.0 * r.induced_drag_coefficient);
        EXPECT_NEAR(r.lift_coefficient / bench_cl, 1.0, l.cl_tolerance);
        EXPECT_NEAR(e, bench_e, l.e_tolerance);
        // The tips' half cells belong to the area (without them CL was 0.5 %
        // high at 201 stations and 0.05 % at 2001).
        EXPECT_NEAR(lmt.solve(201).lift_coefficient / r.lift_coefficient, 1.0, 0.0005);
    }
}

TEST(LocalMomentumTheory, WorkedTwoDivisionCase) {
    const SymmetricFixedWingLMT lmt(worked());
    EXPECT_EXACT(lmt.eta_tip(), (VectorXd(2) << 1.0, 0.5).finished());
    EXPECT_EXACT(lmt.basis_span(), (VectorXd(2) << 2.0, 1.0).finished());
    EXPECT_EXACT(lmt.eta_control(), (VectorXd(2) << -0.75, -0.25).finished());
    const auto [m, r] = lmt.system();
    EXPECT_NEAR(m(0, 0), 5.787344, 1e-6);
    EXPECT_EXACT(m(0, 1), 0.0);
    EXPECT_NEAR(m(1, 0), 7.014576, 1e-6);
    EXPECT_NEAR(m(1, 1), 4.873643, 1e-6);
    EXPECT_NEAR(r[0], pi, 1e-12);
    EXPECT_NEAR(r[1], pi, 1e-12);

    const FixedWingLMTResult res = lmt.solve(4);
    EXPECT_NEAR(res.delta_v[0], 0.542838, 1e-6);
    EXPECT_NEAR(res.delta_v[1], -0.136692, 1e-6);
    EXPECT_EXACT(res.eta, (VectorXd(4) << -0.75, -0.25, 0.25, 0.75).finished());
    // Trapezoidal integrals over the four stations and both tips; the
    // reference area is the whole wing's, 2 m^2.
    EXPECT_NEAR(res.total_lift, 36.049399, 1e-5);
    EXPECT_NEAR(res.lift_coefficient, res.total_lift / (0.5 * 1.225 * 100.0 * 2.0), 1e-12);
    EXPECT_NEAR(res.induced_drag, 1.644501, 1e-6);
    EXPECT_NEAR(res.induced_drag_coefficient, 0.0134245, 1e-7);
    EXPECT_NEAR(res.circulation[1] * 1.225 * 10.0, res.lift_per_span[1], 1e-12);

    // With the upwash each station stands 0.302722 of its strip's width
    // outboard of the strip's inner tip.
    const SymmetricFixedWingLMT up(worked(true));
    EXPECT_NEAR(up.eta_control()[0], -0.651361, 1e-6);
    EXPECT_NEAR(up.eta_control()[1], -0.151361, 1e-6);
    EXPECT_NEAR(up.system().first(0, 1), -1.760245, 1e-6);
    const FixedWingLMTResult ru = up.solve(4);
    EXPECT_NEAR(ru.delta_v[0], 0.489784, 1e-6);
    EXPECT_NEAR(ru.delta_v[1], -0.066104, 1e-6);

    const Json d = res.as_dict();
    const std::vector<std::string> keys{"eta_control", "delta_v", "eta", "downwash", "lift_per_span", "circulation",
                                        "total_lift", "lift_coefficient", "induced_drag", "induced_drag_coefficient",
                                        "condition_number", "residual_norm"};
    std::vector<std::string> got;
    for (const auto& [k, v] : d.items()) got.push_back(k);
    EXPECT_EQ(got, keys);
    EXPECT_EQ(d["eta"].size(), 4u);
}

TEST(LocalMomentumTheory, WithoutUpwashTheMatrixIsLowerTriangular) {
    auto s = worked();
    s.divisions = 7;
    s.chord = SpanFunction([](const VectorXd& eta) { return (1.0 - 0.5 * eta.array().abs()).matrix().eval(); });
    const Eigen::MatrixXd m = SymmetricFixedWingLMT(s).system().first;
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j) EXPECT_EXACT(m(i, j), 0.0);
}

TEST(LocalMomentumTheory, EllipticalInduction) {
    EXPECT_EXACT(elliptical_induction(0.0), 1.0);
    EXPECT_EXACT(elliptical_induction(1.0), 1.0);
    EXPECT_EXACT(elliptical_induction(-1.0), 1.0);
    EXPECT_NEAR(elliptical_induction(2.0), 1.0 - 2.0 / std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(elliptical_induction(2.0), -0.1547005, 1e-7);
    EXPECT_NEAR(elliptical_induction(-3.0), -0.0606602, 1e-7);
    EXPECT_EXACT(elliptical_induction(2.0, false), 0.0);
    EXPECT_EXACT(elliptical_induction(-3.0, false), 0.0);
    const Eigen::MatrixXd grid = (Eigen::MatrixXd(2, 3) << 0, 2, -3, 1, 0.5, 10).finished();
    const Eigen::MatrixXd f = elliptical_induction(grid);
    ASSERT_EQ(f.rows(), 2);
    ASSERT_EQ(f.cols(), 3);
    EXPECT_NEAR(f(0, 2), -0.0606602, 1e-7);
}

TEST(LocalMomentumTheory, BenchmarkPublishedValuesAndSymmetry) {
    const RectangularLiftingLine two = rectangular_lifting_line(6.0, 0.1, 2.0 * pi, 2);
    EXPECT_NEAR(two.coefficients[0], 0.0232128, 1e-7);
    EXPECT_NEAR(two.coefficients[1], 0.0, 1e-15);
    EXPECT_NEAR(two.lift_coefficient, 0.437550, 1e-6);
    EXPECT_NEAR(two.induced_drag_coefficient, 0.0101568, 1e-7);

    const RectangularLiftingLine forty = rectangular_lifting_line(6.0, 0.1);
    EXPECT_NEAR(forty.lift_coefficient, 0.453042, 1e-6);
    EXPECT_NEAR(forty.induced_drag_coefficient, 0.0114145, 1e-7);
    for (int k = 1; k < 40; k += 2) EXPECT_NEAR(forty.coefficients[k], 0.0, 1e-14) << k;
    EXPECT_EQ(forty.eta.size(), 501);
    EXPECT_NEAR(forty.eta[0], -1.0, 1e-15);
    EXPECT_NEAR(forty.eta[500], 1.0, 1e-15);
    EXPECT_NEAR(forty.gamma_over_bv[0], 0.0, 1e-15);
    EXPECT_NEAR(forty.gamma_over_bv[500], 0.0, 1e-14);
}

TEST(LocalMomentumTheory, RefusesBadInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string ctor = "span, speed, density must be positive; divisions >= 2";
    struct Case {
        double span, speed, density;
        int divisions;
    };
    for (const Case& c : {Case{0, 10, 1.2, 4}, Case{2, 0, 1.2, 4}, Case{2, 10, 0, 4}, Case{2, 10, 1.2, 1},
                          Case{nan, 10, 1.2, 4}, Case{2, INFINITY, 1.2, 4}, Case{2, 10, -1, 4}}) {
        auto s = worked();
        s.span = c.span;
        s.speed = c.speed;
        s.density = c.density;
        s.divisions = c.divisions;
        try {
            SymmetricFixedWingLMT lmt(s);
            ADD_FAILURE() << c.span << " " << c.speed << " " << c.density << " " << c.divisions;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(e.what(), ctor);
        }
    }
    auto two = worked();
    EXPECT_NO_THROW(SymmetricFixedWingLMT{two});

    // Chord and slope at the control stations: zero, negative, NaN.
    for (SpanFunction chord : {SpanFunction([](const VectorXd& eta) {
                                   return (eta.array() < -0.5).select(VectorXd::Zero(eta.size()), 1.0).eval();
                               }),
                               SpanFunction(nan)}) {
        auto s = worked();
        s.chord = chord;
        try {
            SymmetricFixedWingLMT(s).solve();
            ADD_FAILURE();
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "chord and lift-curve slope must be positive");
        }
    }
    auto slope = worked();
    slope.lift_curve_slope = 0.0;
    EXPECT_THROW(SymmetricFixedWingLMT(slope).system(), InvalidValue);

    const SymmetricFixedWingLMT ok(worked());
    EXPECT_THROW(ok.solve(1), InvalidValue);
    EXPECT_THROW(ok.solve(0), InvalidValue);
    EXPECT_NO_THROW(ok.solve(2));
    // A span value of the wrong length.
    auto wrong = worked();
    wrong.chord = VectorXd(VectorXd::Ones(3));
    EXPECT_THROW(SymmetricFixedWingLMT(wrong).system(), InvalidValue);

    EXPECT_THROW(rectangular_lifting_line(6.0, 0.1, 2 * pi, 1), InvalidValue);
    EXPECT_THROW(rectangular_lifting_line(0.0, 0.1), InvalidValue);
    EXPECT_THROW(rectangular_lifting_line(6.0, 0.1, 0.0), InvalidValue);
}
