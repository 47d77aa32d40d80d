// Closed-form panel influence coefficients against adaptive quadrature, the
// closed-body identity, the vortex kernels and the self-check.
#include <gtest/gtest.h>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include "common/errors.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_test_bodies.h"
#include "support/log_capture.h"

namespace halvane::suscap {
namespace {

using boost::math::quadrature::gauss_kronrod;

// Independent reference: nested adaptive Gauss-Kronrod over the bilinear map
// of the unit square onto the panel's flat corners. Returns I, C and their
// gradients with respect to P (∇(1/R) = −R/r³; ∇(n·R/r³) = n/r³ − 3(n·R)R/r⁵).
struct Reference {
    double I, C;
    Vec3 gI, gC;
};

Reference integrate(const Vec3& P, const std::array<Vec3, 4>& q, const Vec3& n) {
    auto surface = [&](double u, double v, int what) {
        const Vec3 Q = (1 - u) * (1 - v) * q[0] + u * (1 - v) * q[1] + u * v * q[2] + (1 - u) * v * q[3];
        const Vec3 Qu = (1 - v) * (q[1] - q[0]) + v * (q[2] - q[3]);
        const Vec3 Qv = (1 - u) * (q[3] - q[0]) + u * (q[2] - q[1]);
        const double J = Qu.cross(Qv).norm();
        const Vec3 R = P - Q;
        const double r = R.norm(), r3 = r * r * r, r5 = r3 * r * r;
        switch (what) {
            case 0: return J / r;
            case 1: return J * n.dot(R) / r3;
            case 2: case 3: case 4: return -J * R[what - 2] / r3;
            default: return J * (n[what - 5] / r3 - 3.0 * n.dot(R) * R[what - 5] / r5);
        }
    };
    auto integral = [&](int what) {
        auto outer = [&](double u) {
            auto inner = [&](double v) { return surface(u, v, what); };
            return gauss_kronrod<double, 31>::integrate(inner, 0.0, 1.0, 15, 1e-11);
        };
        return gauss_kronrod<double, 31>::integrate(outer, 0.0, 1.0, 15, 1e-10);
    };
    Reference r;
    r.I = integral(0);
    r.C = integral(1);
    for (int d = 0; d < 3; ++d) {
        r.gI[d] = integral(2 + d);
        r.gC[d] = integral(5 + d);
    }
    return r;
}

Points one(const Vec3& p) {
    Points m(1, 3);
    m.row(0) = p.transpose();
    return m;
}

Vec3 grad_at(const Grad3& g, Index h, Index k) { return Vec3(g[0](h, k), g[1](h, k), g[2](h, k)); }

PanelSet single(std::initializer_list<std::array<double, 3>> corners, std::array<std::int64_t, 4> order = {0, 1, 2, 3}) {
    Points nodes(static_cast<Index>(corners.size()), 3);
    Index i = 0;
    for (const auto& c : corners) nodes.row(i++) << c[0], c[1], c[2];
    Quads q(1, 4);
    q.row(0) << order[0], order[1], order[2], order[3];
    return PanelSet(nodes, q);
}

TEST(ArcTangent, MatchesTheLibraryToAFewUlp) {
    std::vector<double> xs = {0.0, -0.0, 0.66, -0.66, 2.414213562373095, 1e-300, -1e300,
                              std::numeric_limits<double>::infinity()};
    for (double e = -300; e <= 300; e += 0.37) {
        xs.push_back(std::pow(10.0, e));
        xs.push_back(-std::pow(10.0, e) * 1.7);
    }
    for (double x : xs) {
        const double ref = std::atan(x);
        EXPECT_LE(std::abs(detail::atan_fast(x) - ref), 4 * std::numeric_limits<double>::epsilon() * std::abs(ref))
            << x;
    }
    std::mt19937 gen(7);
    std::normal_distribution<double> nd(0.0, 3.0);
    for (int i = 0; i < 2000; ++i) {
        const double y = nd(gen), x = nd(gen);
        EXPECT_NEAR(detail::atan2_fast(y, x), std::atan2(y, x), 2e-15) << y << " " << x;
    }
    EXPECT_NEAR(detail::atan2_fast(1.0, 0.0), M_PI / 2, 1e-16);
    EXPECT_NEAR(detail::atan2_fast(-1.0, 0.0), -M_PI / 2, 1e-16);
}

TEST(Logarithm, MatchesTheLibraryToAFewUlp) {
    std::vector<double> xs = {1.0, 0.7071067811865476, 0.7071067811865475, 1.4142135623730951, 2.0, 0.5,
                              1e-300, 1e300, std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min()};
    for (double e = -300; e <= 300; e += 0.37) xs.push_back(std::pow(10.0, e));
    for (double x = 0.5; x < 2.0; x += 0.001) xs.push_back(x);
    for (double x : xs) {
        const double ref = std::log(x);
        EXPECT_LE(std::abs(detail::log_fast(x) - ref), 2 * std::numeric_limits<double>::epsilon() * std::abs(ref))
            << x;
    }
    EXPECT_EXACT(detail::log_fast(1.0), 0.0);
    EXPECT_EXACT(detail::log_fast(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EXACT(detail::log_fast(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(detail::log_fast(-1.0)));
    EXPECT_TRUE(std::isnan(detail::log_fast(std::nan(""))));
}

// The closed forms against quadrature, to 1e-5 relative to the size of each
// quantity, for a skewed flat quadrilateral and a triangle, above, below,
// near and beside them.
TEST(PanelInfluence, MatchesQuadrature) {
    const std::vector<PanelSet> panels = {
        single({{-1.0, -0.7, 0.0}, {1.2, -0.9, 0.0}, {0.9, 1.1, 0.0}, {-1.1, 0.8, 0.0}}),
        single({{0.2, 0.1, 0.3}, {1.4, 0.3, 0.1}, {0.5, 1.2, 0.6}}, {0, 1, 2, 2}),
    };
    const std::vector<Vec3> points = {Vec3(0.3, -0.2, 1.7), Vec3(2.5, 1.0, 0.4), Vec3(0.0, 0.0, 0.05),
                                      Vec3(-3.0, 2.0, -1.0), Vec3(1.05, 0.1, 0.02), Vec3(0.1, 0.3, -0.2)};
    for (const PanelSet& s : panels) {
        const std::array<Vec3, 4> q = {corner_of(s.flat_corners(), 0, 0), corner_of(s.flat_corners(), 0, 1),
                                       corner_of(s.flat_corners(), 0, 2), corner_of(s.flat_corners(), 0, 3)};
        const Vec3 n = s.normal().row(0).transpose();
        for (const Vec3& P : points) {
            const InfluenceMatrices res = panel_influence(one(P), s);
            const Reference ref = integrate(P, q, n);
            const double tp = 2.0 * M_PI;
            const double scale = std::max(std::abs(ref.I), ref.gI.norm());
            EXPECT_NEAR(tp * (*res.b)(0, 0), ref.I, 1e-5 * std::abs(ref.I)) << P.transpose();
            EXPECT_NEAR(tp * res.c(0, 0), ref.C, 1e-5 * std::max(std::abs(ref.C), 1e-3)) << P.transpose();
            EXPECT_LT((tp * grad_at(*res.bg, 0, 0) - ref.gI).norm(), 1e-5 * scale) << P.transpose();
            EXPECT_LT((tp * grad_at(*res.cg, 0, 0) - ref.gC).norm(), 1e-5 * std::max(ref.gC.norm(), 1e-3))
                << P.transpose();
        }
    }
}

TEST(PanelInfluence, OwnPanelAndLimits) {
    const PanelSet sq = single({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const InfluenceMatrices own = panel_influence(sq.centroid(), sq);
    EXPECT_EXACT(own.c(0, 0), 0.0);
    // ∬ 1/r over a unit square seen from its centre is 4 ln(1 + √2).
    EXPECT_NEAR((*own.b)(0, 0), 4.0 * std::log(1.0 + std::sqrt(2.0)) / (2.0 * M_PI), 1e-14);
    EXPECT_NEAR((*own.bg)[2](0, 0), 0.0, 1e-15);
    EXPECT_NEAR((*own.bg)[0](0, 0), 0.0, 1e-14);  // symmetric square
    EXPECT_NEAR((*own.cg)[0](0, 0), 0.0, 1e-12);
    // The solid angle of a square of side 1 seen from height z above its
    // centre is 2π − 4 atan(4z·sqrt(z² + 1/2)): its slope at the panel is −16/√2.
    EXPECT_NEAR((*own.cg)[2](0, 0), -16.0 / std::sqrt(2.0) / (2.0 * M_PI), 1e-12);

    Points p(5, 3);
    p << 0.5, 0.5, 1e-7, 0.5, 0.5, -1e-7, 3.0, 0.5, 0.0, 0.3, 0.6, 0.4, 0.3, 0.6, -0.4;
    const InfluenceMatrices r = panel_influence(p, sq);
    EXPECT_NEAR(r.c(0, 0), 1.0, 1e-6);
    EXPECT_NEAR(r.c(1, 0), -1.0, 1e-6);
    EXPECT_EXACT(r.c(2, 0), 0.0);
    EXPECT_GT((*r.b)(2, 0), 0.0);
    EXPECT_NEAR((*r.b)(3, 0), (*r.b)(4, 0), 1e-15);
    EXPECT_NEAR((*r.bg)[2](3, 0), -(*r.bg)[2](4, 0), 1e-15);
    EXPECT_NEAR((*r.bg)[2](0, 0) - (*r.bg)[2](1, 0), -2.0, 1e-5);  // the jump across the sheet

    const InfluenceMatrices c_only = panel_influence(p, sq, false, 256, true);
    EXPECT_FALSE(c_only.b || c_only.cg || c_only.bg);
    EXPECT_EXACT(c_only.c, r.c);
    const InfluenceMatrices no_grad = panel_influence(p, sq, false);
    EXPECT_TRUE(no_grad.b && !no_grad.cg && !no_grad.bg);
    EXPECT_EQ(panel_influence(Points(0, 3), sq).c.rows(), 0);
    EXPECT_THROW(as_points({1.0, 2.0}), InvalidValue);
    EXPECT_EQ(as_points({0.5, 0.5, 0.2}).rows(), 1);
}

// At the centroid of any panel of a closed surface the other panels fill the
// half of the directions that look into the body; each is seen from below
// (against its outward normal), where C_int is negative. Their solid angles
// therefore add up to −2π, the own panel adds its principal value 0, and the
// row of c = C_int/(2π) sums to −1. Inside the body the full −4π gives −2,
// outside the contributions cancel to 0. With flat panels the polyhedron is
// closed exactly, so the identity holds to rounding.
TEST(PanelInfluence, ClosedBodyIdentity) {
    for (const PanelSet& s : {testing::sphere(8, 16), testing::box(3, 2.0, 1.0, 0.5)}) {
        const InfluenceMatrices r = panel_influence(s.centroid(), s, false);
        for (Index h = 0; h < s.n(); ++h) EXPECT_NEAR(r.c.row(h).sum(), -1.0, 1e-11) << h;
        Points p(2, 3);
        const Vec3 mid = s.nodes().colwise().mean().transpose();
        p.row(0) = (mid + Vec3(0.01, 0.02, 0.03)).transpose();
        p.row(1) << 5.0, -3.0, 2.0;
        const InfluenceMatrices q = panel_influence(p, s, false);
        EXPECT_NEAR(q.c.row(0).sum(), -2.0, 1e-11);
        EXPECT_NEAR(q.c.row(1).sum(), 0.0, 1e-11);
    }
}

TEST(PanelInfluence, SameNumbersWhateverTheThreadCount) {
    const PanelSet s = testing::sphere(6, 12);
    const InfluenceMatrices one_thread = panel_influence(s.centroid(), s, true, 256, false, 1);
    for (auto [chunk, workers] : {std::pair<Index, int>{7, 4}, {1, 3}, {256, 8}}) {
        const InfluenceMatrices many = panel_influence(s.centroid(), s, true, chunk, false, workers);
        EXPECT_EXACT(many.c, one_thread.c);
        EXPECT_EXACT(*many.b, *one_thread.b);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EXACT((*many.cg)[d], (*one_thread.cg)[d]);
            EXPECT_EXACT((*many.bg)[d], (*one_thread.bg)[d]);
        }
    }
}

// The doublet and source coefficients of flat quadrilaterals from the
// textbook closed forms with the library's atan2 and log, one pair at a
// time: the solid angle as two Van Oosterom-Strackee triangles (0 in the
// panel's plane), and ∬ 1/R dS = Σ d_j ln((r_j + r_j+1 + l_j)/(r_j + r_j+1 − l_j))
// − |z|·|Ω| over the edges (d_j the in-plane distance to edge j, positive
// inside).
std::pair<double, double> textbook_pair(const PanelSet& s, Index k, const Vec3& P) {
    std::array<Vec3, 4> a;
    for (int j = 0; j < 4; ++j) a[static_cast<size_t>(j)] = corner_of(s.flat_corners(), k, j) - P;
    auto triangle = [](const Vec3& x, const Vec3& y, const Vec3& z) {
        const double rx = x.norm(), ry = y.norm(), rz = z.norm();
        const double num = x.dot(y.cross(z));
        if (std::abs(num) <= 1e-13 * rx * ry * rz) return 0.0;
        return 2.0 * std::atan2(num, rx * ry * rz + x.dot(y) * rz + x.dot(z) * ry + y.dot(z) * rx);
    };
    const double omega = -(triangle(a[0], a[1], a[2]) + triangle(a[0], a[2], a[3]));
    const Vec3 c = row3(s.centroid(), k), l = row3(s.lvec(), k), m = row3(s.mvec(), k), n = row3(s.normal(), k);
    const double px = (P - c).dot(l), py = (P - c).dot(m), pz = (P - c).dot(n);
    double sum = 0.0;
    for (int j = 0; j < 4; ++j) {
        const int j1 = (j + 1) % 4;
        const Eigen::Vector2d c1(s.xl()(k, j) - px, s.yl()(k, j) - py), c2(s.xl()(k, j1) - px, s.yl()(k, j1) - py);
        const Eigen::Vector2d e = c2 - c1;
        const double len = e.norm();
        if (len <= 1e-10) continue;
        const double d = (c1[0] * e[1] - c1[1] * e[0]) / len;
        const double r1 = std::sqrt(c1.squaredNorm() + pz * pz), r2 = std::sqrt(c2.squaredNorm() + pz * pz);
        if (r1 + r2 - len > 1e-14) sum += d * std::log((r1 + r2 + len) / (r1 + r2 - len));
    }
    return {omega / TWO_PI, (sum - std::abs(pz) * std::abs(omega)) / TWO_PI};
}

// The assembled rows against the textbook forms, on a sphere, a box and a
// thin wing (own panels, neighbours across sharp edges, far panels, points
// off the body): c to 1e-12 of each row's largest coefficient; b to 1e-9,
// since the kernel holds the in-plane distance of a point on an edge's line
// at 1e-10 (its arctangent terms divide by it), which moves b by up to 1e-10
// of the row's scale where a centroid lies on another panel's edge line.
TEST(PanelInfluence, RowsMatchTheTextbookForms) {
    const PanelSet wing = testing::rectangular_wing(4.0, 10, 6).surface;
    for (const PanelSet& s : {testing::sphere(6, 12), testing::box(2, 2.0, 1.0, 0.5), wing}) {
        Points p(s.n() + 2, 3);
        p.topRows(s.n()) = s.centroid();
        p.row(s.n()) << 0.3, 0.05, 0.2;
        p.row(s.n() + 1) << 7.0, -4.0, 3.0;
        const InfluenceMatrices r = panel_influence(p, s, true, 256, false, 1);
        for (Index h = 0; h < p.rows(); ++h) {
            VectorXd c(s.n()), b(s.n());
            for (Index k = 0; k < s.n(); ++k) std::tie(c[k], b[k]) = textbook_pair(s, k, row3(p, h));
            EXPECT_LE((r.c.row(h).transpose() - c).cwiseAbs().maxCoeff(), 1e-12 * c.cwiseAbs().maxCoeff()) << h;
            EXPECT_LE((r.b->row(h).transpose() - b).cwiseAbs().maxCoeff(), 1e-9 * b.cwiseAbs().maxCoeff()) << h;
        }
    }
}

TEST(VortexKernels, RingIsFourSegmentsAndCutOffs) {
    const std::array<Vec3, 4> q = {Vec3(0, 0, 0), Vec3(1, 0, 0.2), Vec3(1.2, 1, 0), Vec3(0, 0.9, 0.1)};
    for (const Vec3& P : {Vec3(0.4, 0.3, 0.5), Vec3(-1, 2, -0.3), Vec3(0.5, 0.5, 0.0)}) {
        QuadRel rel;
        for (int k = 0; k < 4; ++k) rel[static_cast<size_t>(k)] = q[static_cast<size_t>(k)] - P;
        Vec3 sum = Vec3::Zero();
        for (int k = 0; k < 4; ++k) sum += biot_savart_segment(P, q[static_cast<size_t>(k)], q[static_cast<size_t>((k + 1) % 4)], 1.0, 1e-9);
        EXPECT_LT((vortex_ring_kernel(rel) + 4.0 * M_PI * sum).norm(), 1e-12 * sum.norm() * 4 * M_PI);
    }
    // A straight filament against the classical formula Γ/(4πh)(cos θ1 − cos θ2).
    const Vec3 a(0, 0, 0), b(2, 0, 0), p(0.5, 0.0, 0.7);
    const double h = 0.7, c1 = 0.5 / std::hypot(0.5, 0.7), c2 = -1.5 / std::hypot(1.5, 0.7);
    const Vec3 v = biot_savart_segment(p, a, b, 3.0);
    EXPECT_NEAR(v.norm(), 3.0 / (4 * M_PI * h) * (c1 - c2), 1e-14);
    EXPECT_NEAR(v[1], -v.norm(), 1e-14);  // right-handed about +x: −y above the filament
    EXPECT_EXACT(biot_savart_segment(Vec3(1, 1e-9, 0), a, b), Vec3::Zero());
    EXPECT_EXACT(biot_savart_segment(Vec3(-1e-9, 0, 1e-9), a, b, 1.0, 1e-8), Vec3::Zero());
    // A point on the line through an edge gets nothing from that edge.
    const std::array<Vec3, 4> sq = {Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(2, 1, 0), Vec3(1, 1, 0)};
    const QuadRel on_line = {sq[0], sq[1], sq[2], sq[3]};  // seen from the origin
    EXPECT_EXACT(biot_savart_segment(Vec3::Zero(), sq[0], sq[1], 1.0, 1e-9), Vec3::Zero());
    Vec3 rest = Vec3::Zero();
    for (int k = 1; k < 4; ++k) rest += biot_savart_segment(Vec3::Zero(), sq[static_cast<size_t>(k)], sq[static_cast<size_t>((k + 1) % 4)], 1.0, 1e-9);
    EXPECT_LT((vortex_ring_kernel(on_line) + 4.0 * M_PI * rest).norm(), 1e-14);
    // A triangle's zero-length edge adds nothing.
    const PanelSet tri = single({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 2});
    const InfluenceMatrices t = panel_influence(one(Vec3(0.2, 0.2, 0.3)), tri);
    EXPECT_TRUE(t.c.allFinite() && t.b->allFinite() && (*t.cg)[0].allFinite() && (*t.bg)[2].allFinite());
}

TEST(SelfCheck, PassesAndReports) {
    halvane::testing::LogCapture logged;
    EXPECT_TRUE(self_test(true));
    const std::string out = logged.take();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
    EXPECT_EQ(out.find("NG"), std::string::npos);
    EXPECT_NE(out.find("P=[0.3 -0.2 1.7]  err(b)="), std::string::npos);
    EXPECT_TRUE(self_test(false));
    EXPECT_EQ(logged.take(), "");

    // One quadrature point: the panel's area at the corners' mean.
    const std::array<Vec3, 4> q = {Vec3(-1, -0.7, 0), Vec3(1.2, -0.9, 0), Vec3(0.9, 1.1, 0), Vec3(-1.1, 0.8, 0)};
    const Vec3 P(0.3, 0.4, 1.5), Qm = (q[0] + q[1] + q[2] + q[3]) / 4;
    const double A = 0.5 * (q[2] - q[0]).cross(q[3] - q[1]).norm();
    const auto [I, C] = detail::brute_quadrature(P, q, 1);
    EXPECT_NEAR(I, A / (P - Qm).norm(), 1e-14);
    EXPECT_NEAR(C, A * (P - Qm)[2] / std::pow((P - Qm).norm(), 3), 1e-14);
}

}  // namespace
}  // namespace halvane::suscap
