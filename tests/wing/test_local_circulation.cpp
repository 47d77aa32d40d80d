// The local circulation method: the geometry's refusals, the kernel's closed
// values and mirror rule, the basis frames, denominators and default
// control points, the influence matrix of the worked case and its
// convergence in the quadrature order, the prescribed-downwash round trip,
// and the section condition (speed independence, the elliptic wing against
// Helmbold's formula).
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <vector>

#include "common/errors.h"
#include "common/numeric.h"
#include "wing/local_circulation.h"

using namespace halvane;
using namespace halvane::wing::lcm;
using Eigen::ArrayXd;
using Eigen::MatrixXd;
using Eigen::VectorXd;
using std::numbers::pi;

namespace {

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const InvalidValue& e) {
        return e.what();
    }
    return "(no error)";
}

ArrayXd one(double s) { return ArrayXd::Constant(1, s); }

// Lift coefficient as the analysis windows form it: lift per span at 401
// stations, trapezoidal lift over q S.
double lift_coefficient(LocalCirculationModel& model, const LCMResult& r, double rho, double v, double area) {
    const double b = model.geometry().span();
    const VectorXd y = linspace(-b / 2, b / 2, 401);
    return trapz(model.lift_distribution(y, r.gamma, rho, v), y) / (0.5 * rho * v * v * area);
}

// Downwash of an unswept elliptic loading sqrt(1 - y^2) over -1 <= y <= 1
// at (x0, y0) by the Biot-Savart law: bound vortex plus trailing sheet, in
// the angle y = -cos(theta), the trailing integral's principal value taken
// by subtracting its pole (whose own principal value is zero).
double elliptic_downwash(double x0, double y0) {
    const int n = 20000;
    const double h = pi / n;
    auto r_at = [&](double th) { return std::hypot(x0, y0 + std::cos(th)); };
    auto f = [&](double th) { return std::cos(th) * (1.0 + x0 / r_at(th)); };
    const double f_pole = std::abs(y0) < 1.0 ? f(std::acos(-y0)) : 0.0;
    double bound = 0.0, trailing = 0.0;
    for (int k = 0; k < n; ++k) {
        const double th = (k + 0.5) * h;
        const double r = r_at(th);
        bound += std::sin(th) * std::sin(th) * x0 / (r * r * r) * h;
        trailing += (f(th) - f_pole) / (y0 + std::cos(th)) * h;
    }
    return (bound + trailing) / (4.0 * pi);
}

}  // namespace

TEST(LocalCirculationGeometry, DefaultsAndRefusals) {
    const WingGeometry g(10.0, 0.2617993877991494);
    EXPECT_EXACT(g.sideslip(), 0.0);
    EXPECT_EQ(g.m(), 6);
    EXPECT_EQ(g.size(), 13);
    EXPECT_EQ(WingGeometry(1.0, 0.0, 0.0, 1).size(), 3);
    struct Case {
        double span, sweep, sideslip;
        int m;
        const char* message;
    };
    for (const Case& c : {Case{0.0, 0.0, 0.0, 0, "span must be positive"},
                          Case{-1.0, 0.0, 0.0, 6, "span must be positive"},
                          Case{1.0, 0.0, 0.0, 0, "m must be at least 1"},
                          Case{1.0, pi / 2, 0.0, 6, "sweep + sideslip is too close to 90 degrees"},
                          Case{1.0, 0.3, 0.3 - pi / 2, 6, "sweep - sideslip is too close to 90 degrees"}})
        EXPECT_EQ(message_of([&] { WingGeometry(c.span, c.sweep, c.sideslip, c.m); }), c.message);
}

TEST(LocalCirculationKernel, ClosedValuesSingularitiesAndMirrorRule) {
    EXPECT_NEAR(kernel_terms(1, 0, one(0.5), 0, 0, 1)[0], -(2 + std::sqrt(5.0)), 1e-14);
    EXPECT_NEAR(kernel_terms(1, 1, one(0.5), 0, 0, 1)[0], 3.5289611963132423, 1e-14);
    const double l = pi / 6;
    const double k1 = kernel_terms(1, 0.2, one(0.5), l, 0, 1)[0];
    const double k2 = kernel_terms(1, -0.2, one(-0.5), 0, l, 2)[0];
    EXPECT_NEAR(k1, -8.963841402133824, 1e-12);
    EXPECT_NEAR(k2, 8.963841402133824, 1e-12);
    // The mirror rule over a spread of points and positions.
    const ArrayXd s = ArrayXd::LinSpaced(7, 0.05, 0.95);
    for (double eta : {-0.7, 0.1, 1.3})
        EXPECT_TRUE(kernel_terms(0.4, eta, s, 0.4, 0, 1).isApprox(-kernel_terms(0.4, -eta, -s, 0, 0.4, 2), 1e-13));

    const char* origin = "a control point coincides with a basis-wing origin";
    const char* singular = "control point lies on a kernel singularity";
    EXPECT_EQ(message_of([&] { kernel_terms(0, 0, one(0.5), 0, 0, 1); }), origin);
    EXPECT_EQ(message_of([&] { kernel_terms(0, 0, one(0.5), 0, 0, 3); }), origin);
    EXPECT_EQ(message_of([&] { kernel_terms(1e-14, 0, one(0.5), 0, 0, 1); }), origin);
    EXPECT_NO_THROW(kernel_terms(2e-14, 0, one(0.5), 0.3, 0, 1));
    EXPECT_EQ(message_of([&] { kernel_terms(1, 0, one(0.5), 0, 0, 3); }), "branch must be 1 or 2");
    EXPECT_EQ(message_of([&] { kernel_terms(0, 0.5, one(0.2), 0, 0, 1); }), singular);
    ArrayXd with_half(3);
    with_half << 0.1, 0.5, 0.9;
    EXPECT_EQ(message_of([&] { kernel_terms(1, 0.5, with_half, 0, 0, 1); }), singular);
}

TEST(LocalCirculationBasis, FramesDenominatorsAndDefaultPoints) {
    const double l = 0.4;
    const WingGeometry g1(3.0, l, 0.0, 1);
    const auto [xi1, eta1] = default_collocation(g1);
    // A basis wing's frame puts its centre at the origin and its ends at
    // s = -1 and +1 of its two branches: the left wing of m = 1 reaches
    // from the left tip to the middle of the left half (q = 0.5).
    const auto [x0, y0, a0, b0] = basis_coordinates(0.75 * std::sin(l), -0.75 * std::cos(l), 0, g1);
    EXPECT_NEAR(x0, 0.0, 1e-12);
    EXPECT_NEAR(y0, 0.0, 1e-12);
    EXPECT_EXACT(a0, -l);
    EXPECT_EXACT(b0, l);
    const auto [xt, yt, at, bt] = basis_coordinates(std::sin(l), -std::cos(l), 0, g1);  // left tip: s = -1 of branch 2
    EXPECT_NEAR(xt, std::sin(l), 1e-12);
    EXPECT_NEAR(yt, -std::cos(l), 1e-12);
    const auto [x1, y1, a1, b1] = basis_coordinates(0.5 * std::sin(l), 0.5 * std::cos(l), 1, g1);  // inner end
    EXPECT_NEAR(x1, -std::sin(l), 1e-12);
    EXPECT_NEAR(y1, -std::cos(l), 1e-12);
    EXPECT_EXACT(a1, l);
    EXPECT_EXACT(b1, -l);
    const auto [xw, yw, aw, bw] = basis_coordinates(0.3, -0.2, 2, WingGeometry(3.0, l, 0.1, 1));
    EXPECT_EXACT(xw, 0.3);
    EXPECT_EXACT(yw, -0.2);
    EXPECT_EXACT(aw, l - 0.1);
    EXPECT_EXACT(bw, l + 0.1);
    // Without sideslip a left wing seen from a point and its right twin seen
    // from the mirror point agree in x' and oppose in y'.
    const WingGeometry g3(5.0, 0.3, 0.0, 3);
    for (int j = 0; j < 3; ++j) {
        const auto [xl, yl, l1, l2] = basis_coordinates(0.7, 0.35, j, g3);
        const auto [xr, yr, r1, r2] = basis_coordinates(0.7, -0.35, j + 3, g3);
        EXPECT_NEAR(xl, xr, 1e-14);
        EXPECT_NEAR(yl, -yr, 1e-14);
    }

    // The inner ends by the cosine rule: m = 2 begins its side wings at a
    // quarter and three quarters of each half.
    EXPECT_NEAR(basis_inner_end(1, 2), 0.25, 1e-15);
    EXPECT_NEAR(basis_inner_end(2, 2), 0.75, 1e-15);
    EXPECT_NEAR(basis_inner_end(3, 2), 1.0, 1e-15);
    EXPECT_NEAR(basis_inner_end(0, 2), 0.0, 1e-15);
    const VectorXd d0 = basis_denominators(WingGeometry(10, 0, 0, 2));
    EXPECT_TRUE(d0.isApprox((VectorXd(5) << 3.75, 1.25, 3.75, 1.25, 10).finished(), 1e-14));
    // Every denominator is the length of its basis wing along the swept
    // quarter-chord line, the whole-span wing's too.
    const VectorXd d60 = basis_denominators(WingGeometry(10, pi / 3, 0.2, 2));
    EXPECT_TRUE(d60.isApprox((VectorXd(5) << 7.5, 2.5, 7.5, 2.5, 20).finished(), 1e-13));

    // Each side point lies 0.302722 of its interval's width inboard of the
    // interval's outer end: at 0.75 - 0.151361 and 1 - 0.0756805 of the
    // half, on the quarter-chord line moved 0.08 downstream.
    const auto [xi, eta] = default_collocation(WingGeometry(1, pi / 6, 0, 2));
    const double t1 = 0.598639, t2 = 0.924320, s30 = 0.5, c30 = std::sqrt(3.0) / 2;
    const double xa = t1 * s30 + 0.08, xb = t2 * s30 + 0.08;
    const VectorXd xe = (VectorXd(5) << xa, xb, xa, xb, 0.08).finished();
    const VectorXd ee = (VectorXd(5) << -t1 * c30, -t2 * c30, t1 * c30, t2 * c30, 0.0).finished();
    EXPECT_LT((xi - xe).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_LT((eta - ee).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_TRUE(eta1.isApprox((VectorXd(3) << -0.848639 * std::cos(l), 0.848639 * std::cos(l), 0).finished(), 1e-6));
}

namespace {

// The worked case's control points: the middle of each outer interval of
// m = 1, 0.08 behind the unswept quarter-chord line.
const VectorXd WORKED_XI = (VectorXd(3) << 0.08, 0.08, 0.08).finished();
const VectorXd WORKED_ETA = (VectorXd(3) << -0.75, 0.75, 0.0).finished();

}  // namespace

TEST(LocalCirculationModel, WorkedInfluenceMatrixAndItsCache) {
    LocalCirculationModel model(WingGeometry(2.0, 0.0, 0.0, 1), WORKED_XI, WORKED_ETA);
    EXPECT_EQ(model.quadrature_order(), 96);
    EXPECT_TRUE(model.physical_y().isApprox((VectorXd(3) << -0.75, 0.75, 0).finished()));
    MatrixXd a = model.influence_matrix();
    const MatrixXd expected = (MatrixXd(3, 3) << 1.647696, -0.007478, 3.263767,  //
                               -0.007478, 1.647696, 3.263767,                     //
                               -0.033840, -0.033840, 4.535017)
                                  .finished();
    EXPECT_LT((a - expected).cwiseAbs().maxCoeff(), 1e-6);
    a.setZero();
    EXPECT_LT((model.influence_matrix() - expected).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_LT((model.influence_matrix(true) - expected).cwiseAbs().maxCoeff(), 1e-6);

    LocalCirculationModel neglect(WingGeometry(2.0, 0.0, 0.0, 1), WORKED_XI, WORKED_ETA,
                                  {.neglect_external_upwash = true});
    const MatrixXd an = neglect.influence_matrix();
    for (auto [i, j] : {std::pair{0, 1}, {1, 0}, {2, 0}, {2, 1}}) EXPECT_EXACT(an(i, j), 0.0);
    EXPECT_NEAR(an(0, 2), 3.263767, 1e-6);
    EXPECT_NEAR(an(2, 2), 4.535017, 1e-6);

    // The m = 2 pattern of cleared elements; the diagonal and the
    // whole-span column stay.
    auto swept = LocalCirculationModel::from_default_collocation(WingGeometry(8.0, 0.3, 0.05, 2), 0.08,
                                                                 {.neglect_external_upwash = true});
    const MatrixXd as = swept.influence_matrix();
    const std::set<std::pair<int, int>> zero{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {2, 0},
                                             {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(as(i, j) == 0.0, zero.count({i, j}) == 1) << i << "," << j;
}

TEST(LocalCirculationModel, WholeSpanColumnAgreesWithBiotSavart) {
    // Span 2, no sweep: frame and physical lengths coincide, and the
    // whole-span column per unit peak circulation is A / d = A / 2.
    const VectorXd xi = (VectorXd(5) << 0.5, 0.5, 0.3, 1.2, 0.08).finished();
    const VectorXd eta = (VectorXd(5) << -0.7, 0.3, 0.0, 0.9, 1.4).finished();
    LocalCirculationModel model(WingGeometry(2.0, 0.0, 0.0, 2), xi, eta);
    const MatrixXd a = model.influence_matrix();
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(a(i, 4) / 2.0, elliptic_downwash(xi[i], eta[i]), 1e-6) << i;
}

namespace {

// The downwash at p of a bound vortex along the polyline a → knee → b whose
// circulation is √(1 − u²) over its length parameter u ∈ [−1, 1], with its
// trailing vortices straight downstream, by the Biot–Savart law of many
// small horseshoes; the nodes are placed so that p's spanwise position lies
// midway between two of them.
double polyline_downwash(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& knee,
                         const Eigen::Vector3d& b) {
    using V = Eigen::Vector3d;
    const double la = (knee - a).norm(), lb = (b - knee).norm(), length = la + lb;
    auto at = [&](double u) -> V {
        const double t = 0.5 * (u + 1.0) * length;
        return t <= la ? V(a + (knee - a) * (la > 0 ? t / la : 0.0)) : V(knee + (b - knee) * ((t - la) / lb));
    };
    double lo = -1.0, hi = 1.0;
    for (int k = 0; k < 200; ++k) (at(0.5 * (lo + hi)).y() < p.y() ? lo : hi) = 0.5 * (lo + hi);
    const double centre = 0.5 * (lo + hi), h = 1e-4;
    std::vector<double> nodes;
    for (double u = centre - h / 2; u > -1.0; u -= h) nodes.insert(nodes.begin(), u);
    nodes.insert(nodes.begin(), -1.0);
    for (double u = centre + h / 2; u < 1.0; u += h) nodes.push_back(u);
    nodes.push_back(1.0);
    auto segment = [&](const V& s0, const V& s1) {
        const V r1 = p - s0, r2 = p - s1, r0 = s1 - s0, c = r1.cross(r2);
        const double c2 = c.squaredNorm();
        if (c2 < 1e-30 || r0.norm() < 1e-15) return 0.0;
        return (c * (r0.dot(r1.normalized() - r2.normalized())) / (4.0 * pi * c2)).z();
    };
    const V down(1e5, 0.0, 0.0);
    const double kink = -1.0 + 2.0 * la / length;
    double w = 0.0;
    for (size_t k = 0; k + 1 < nodes.size(); ++k) {
        const double u0 = nodes[k], u1 = nodes[k + 1], um = 0.5 * (u0 + u1);
        const V s0 = at(u0), s1 = at(u1);
        double v = u0 < kink && u1 > kink ? segment(s0, knee) + segment(knee, s1) : segment(s0, s1);
        v += segment(s1, s1 + down) + segment(s0 + down, s0);
        w += std::sqrt(std::max(0.0, 1.0 - um * um)) * v;
    }
    return -w;
}

}  // namespace

TEST(LocalCirculationModel, EveryColumnAgreesWithBiotSavartOnSweptWings) {
    // Span 2 cos(sweep): the frame's unit is the half quarter-chord line, and
    // each column per unit peak circulation is A / d with d the basis wing's
    // length in the frame, 1 − q for the side wings and 2 for the whole span
    // (its physical length b / cos(sweep), as basis_denominators has it).
    const int m = 2;
    VectorXd xi(5), eta(5);
    eta << -0.6, 0.3, 0.01, 0.5, 0.2;
    for (double sweep : {pi / 6, pi / 4}) {
        SCOPED_TRACE(sweep);
        for (int i = 0; i < 5; ++i) xi[i] = (VectorXd(5) << 0.9, 0.5, 0.33, 1.2, 0.08).finished()[i] + std::abs(eta[i]) * std::tan(sweep);
        LocalCirculationModel model(WingGeometry(2.0 * std::cos(sweep), sweep, 0.0, m), xi, eta);
        const MatrixXd a = model.influence_matrix();
        const Eigen::Vector3d root(0, 0, 0), right(std::sin(sweep), std::cos(sweep), 0), left(std::sin(sweep), -std::cos(sweep), 0);
        for (int i = 0; i < 5; ++i) {
            const Eigen::Vector3d p(xi[i], eta[i], 0.0);
            EXPECT_NEAR(a(i, 2 * m) / 2.0, polyline_downwash(p, left, root, right), 1e-4) << i;
            for (int j = 1; j <= m; ++j) {
                const double q = basis_inner_end(j, m);
                EXPECT_NEAR(a(i, j - 1) / (1.0 - q), polyline_downwash(p, left, left * q, left * q), 1e-4) << i << " L" << j;
                EXPECT_NEAR(a(i, m + j - 1) / (1.0 - q), polyline_downwash(p, right * q, right * q, right), 1e-4)
                    << i << " R" << j;
            }
        }
    }
}

TEST(LocalCirculationModel, QuadratureConverges) {
    const WingGeometry g(9.0, 0.35, 0.08, 4);
    auto coarse = LocalCirculationModel::from_default_collocation(g, 0.08, {.quadrature_order = 96});
    auto fine = LocalCirculationModel::from_default_collocation(g, 0.08, {.quadrature_order = 400});
    const MatrixXd a = coarse.influence_matrix(), b = fine.influence_matrix();
    EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-6 * b.cwiseAbs().maxCoeff());
}

TEST(LocalCirculationModel, BasisValuesAndPrescribedDownwashRoundTrip) {
    auto model = LocalCirculationModel::from_default_collocation(WingGeometry(2.0, 0.0, 0.0, 1));
    const MatrixXd e = model.basis_values(WORKED_ETA);
    const MatrixXd ee = (MatrixXd(3, 3) << 1, 0, 0.661438, 0, 1, 0.661438, 0, 0, 1).finished();
    EXPECT_LT((e - ee).cwiseAbs().maxCoeff(), 1e-6);
    const MatrixXd edges = model.basis_values((VectorXd(3) << -1.0, 1.0, 1.7).finished());
    EXPECT_EXACT(edges.cwiseAbs().maxCoeff(), 0.0);

    auto swept = LocalCirculationModel::from_default_collocation(WingGeometry(12.0, 0.4, 0.1, 5));
    VectorXd gamma = VectorXd::LinSpaced(11, 0.3, 2.1);
    const VectorXd w = swept.influence_matrix() * gamma.cwiseQuotient(basis_denominators(swept.geometry()));
    LCMResult r = swept.solve_downwash(w);
    EXPECT_TRUE(r.gamma.isApprox(gamma, 1e-10));
    EXPECT_LT(r.residual_norm, 1e-12);
    r.influence_matrix.setZero();  // a copy; the model's cache is untouched
    EXPECT_GT(swept.influence_matrix().cwiseAbs().maxCoeff(), 0.0);

    EXPECT_EQ(message_of([&] { swept.solve_downwash(VectorXd::Ones(3)); }), "downwash must have shape (11,)");
    EXPECT_EQ(message_of([&] { swept.circulation_distribution(VectorXd::Zero(2), VectorXd::Ones(4)); }),
              "gamma must have shape (11,)");
    EXPECT_EQ(message_of([&] { swept.lift_distribution(VectorXd::Zero(2), VectorXd::Ones(4), 0.0, 1.0); }),
              "density and speed must be positive");
    EXPECT_EQ(message_of([&] { LocalCirculationModel(WingGeometry(1, 0, 0, 1), VectorXd::Zero(2), VectorXd::Zero(3)); }),
              "xi and eta must each have shape (3,)");
    EXPECT_EQ(message_of([&] {
                  LocalCirculationModel::from_default_collocation(WingGeometry(1, 0), 0.08, {.quadrature_order = 7});
              }),
              "quadrature_order must be at least 8");
    EXPECT_NO_THROW(LocalCirculationModel::from_default_collocation(WingGeometry(1, 0), 0.08, {.quadrature_order = 8}));
}

TEST(LocalCirculationModel, SectionConditionIsFlowTangencyIndependentOfSpeed) {
    // Rectangular, swept wing: the lift coefficient is the same at 5 and
    // 40 m/s, the downwash at the tangency points is V alpha.
    const WingGeometry g(10.0, 0.25, 0.0, 6);
    double cl5 = 0.0;
    for (double v : {5.0, 40.0}) {
        auto model = LocalCirculationModel::from_default_collocation(g);
        const LCMResult r = model.solve_section_boundary(v, 1.0, 0.08);
        EXPECT_LT(r.residual_norm, 1e-10 * v);
        EXPECT_NEAR(r.downwash.minCoeff(), v * 0.08, 1e-10 * v);
        const double cl = lift_coefficient(model, r, 1.225, v, 10.0);
        if (v == 5.0) cl5 = cl;
        else EXPECT_NEAR(cl, cl5, 1e-12);
    }
    EXPECT_GT(cl5, 0.2);

    auto model = LocalCirculationModel::from_default_collocation(g);
    int called = 0;
    const ScalarFunction counting([&](const VectorXd& y) {
        ++called;
        return VectorXd::Ones(y.size()).eval();
    });
    EXPECT_EQ(message_of([&] { model.solve_section_boundary(0.0, counting, counting, counting); }),
              "speed must be positive");
    EXPECT_EQ(called, 0);
    const ScalarFunction zero_at_root([](const VectorXd& y) { return (y.array() == 0.0).select(0.0, VectorXd::Ones(y.size())).eval(); });
    EXPECT_EQ(message_of([&] { model.solve_section_boundary(10.0, zero_at_root, 0.1); }),
              "chord and lift_curve_slope must be positive");
    EXPECT_EQ(message_of([&] { model.solve_section_boundary(10.0, 1.0, 0.1, 0.0); }),
              "chord and lift_curve_slope must be positive");
}

TEST(LocalCirculationModel, EllipticWingAgreesWithHelmbold) {
    // Aspect ratio 6 at 0.1 rad: Helmbold's a AR / (2 + sqrt(AR^2 + 4)) alpha.
    const double ar = 6.0, b = 6.0, alpha = 0.1;
    const double c0 = 4.0 * b / (pi * ar), area = b * b / ar;
    const double helmbold = 2 * pi * ar / (2 + std::sqrt(ar * ar + 4)) * alpha;
    EXPECT_NEAR(helmbold, 0.453, 5e-4);
    auto model = LocalCirculationModel::from_default_collocation(WingGeometry(b, 0.0));
    const ScalarFunction chord([&](const VectorXd& y) {
        return (c0 * (1.0 - (2.0 * y.array() / b).square()).max(0.0).sqrt()).matrix().eval();
    });
    const LCMResult r = model.solve_section_boundary(20.0, chord, alpha);
    EXPECT_NEAR(lift_coefficient(model, r, 1.225, 20.0, area) / helmbold, 1.0, 0.04);
    const Json d = r.as_dict();
    std::vector<std::string> keys;
    for (const auto& [k, v] : d.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"gamma", "downwash", "condition_number", "residual_norm"}));
}

namespace {

// The lift slope (per rad) of a flat planar wing by the three-quarter-chord
// lifting line the method discretises, written independently: n horseshoe
// vortices on the swept quarter-chord line between cosine-spaced stations
// (the root one of them), trailing legs straight downstream, flow tangency at
// the middle station of each, half a chord behind the line.
double horseshoe_lift_slope(double span, double sweep, const std::function<double(double)>& chord, double area,
                            int n) {
    using V = Eigen::Vector3d;
    auto segment = [](const V& p, const V& a, const V& b) -> V {
        const V r1 = p - a, r2 = p - b, c = r1.cross(r2);
        return c / (4.0 * pi * c.squaredNorm()) * (b - a).dot(r1.normalized() - r2.normalized());
    };
    auto on_line = [&](double y) { return V(std::abs(y) * std::tan(sweep), y, 0.0); };
    const double far = 1e7;
    VectorXd edge(n + 1);
    for (int k = 0; k <= n; ++k) edge[k] = -0.5 * span * std::cos(pi * k / n);
    MatrixXd a(n, n);
    for (int i = 0; i < n; ++i) {
        const double y = -0.5 * span * std::cos(pi * (i + 0.5) / n);
        const V p = on_line(y) + V(0.5 * chord(y), 0.0, 0.0);
        for (int j = 0; j < n; ++j) {
            const V e0 = on_line(edge[j]), e1 = on_line(edge[j + 1]);
            const V v = segment(p, e0 + V(far, 0, 0), e0) + segment(p, e0, e1) + segment(p, e1, e1 + V(far, 0, 0));
            a(i, j) = -v.z();
        }
    }
    const VectorXd gamma = a.partialPivLu().solve(VectorXd::Ones(n));  // V alpha = 1
    double lift = 0.0;
    for (int j = 0; j < n; ++j) lift += gamma[j] * (edge[j + 1] - edge[j]);
    return 2.0 * lift / area;
}

}  // namespace

TEST(LocalCirculationModel, ConvergesToTheThreeQuarterChordLiftingLine) {
    // Flat wings at 0.1 rad: the rectangle of aspect ratio 6, unswept and
    // (aspect ratio 5) swept 45 degrees, and the elliptic wing of aspect
    // ratio 6, at 6, 20 and 40 basis wings per side. Evenly stepped basis
    // wings with control points in the middle of their intervals were 1.9,
    // 1.2 and 0.8 % low on the rectangle and 9.5, 3.8 and 2.3 % on the
    // swept wing.
    struct Case {
        const char* name;
        double span, sweep;
        std::function<double(double)> chord;
        double area;
        double tolerance[3];
    };
    const double c0 = 4.0 * 12.0 / (pi * 6.0);
    const auto ellipse = [c0](double y) { return c0 * std::sqrt(std::max(0.0, 1.0 - y * y / 36.0)); };
    const Case cases[] = {
        {"rectangle", 12.0, 0.0, [](double) { return 2.0; }, 24.0, {0.004, 0.001, 0.0005}},
        {"swept rectangle", 10.0, pi / 4, [](double) { return 2.0; }, 20.0, {0.015, 0.003, 0.0015}},
        {"ellipse", 12.0, 0.0, ellipse, pi * 12.0 * c0 / 4.0, {0.001, 0.001, 0.001}},
    };
    const int counts[] = {6, 20, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double reference = horseshoe_lift_slope(c.span, c.sweep, c.chord, c.area, 200);
        const ScalarFunction chord([&c](const VectorXd& y) { return y.unaryExpr(c.chord).eval(); });
        for (int k = 0; k < 3; ++k) {
            auto model = LocalCirculationModel::from_default_collocation(WingGeometry(c.span, c.sweep, 0.0, counts[k]));
            const LCMResult r = model.solve_section_boundary(10.0, chord, 0.1);
            const double cl = lift_coefficient(model, r, 1.225, 10.0, c.area);
            EXPECT_NEAR(cl / 0.1 / reference, 1.0, c.tolerance[k]) << counts[k];
        }
    }
}
