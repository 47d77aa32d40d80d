// Wake influence, strip strengths, induced velocity, straight wakes and the
// relaxation of wake filaments.
#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.h"
#include "panel/suscap_wake.h"

namespace halvane::suscap {
namespace {

// L filaments at y = 0, 1, … along +x with the given stations.
Wake straight(int L, const std::vector<double>& x, IndexArray upper, IndexArray lower) {
    Points start(L, 3);
    for (int i = 0; i < L; ++i) start.row(i) << 0.0, i, 0.0;
    return make_straight_wake(start, Vec3(1, 0, 0), Eigen::Map<const VectorXd>(x.data(), static_cast<Index>(x.size())),
                              upper, lower);
}

IndexArray ints(std::initializer_list<std::int64_t> v) {
    IndexArray a(static_cast<Index>(v.size()));
    Index i = 0;
    for (auto x : v) a[i++] = x;
    return a;
}

QuadRel rel_to(const Corners& q, Index p, const Vec3& P) {
    QuadRel r;
    for (int k = 0; k < 4; ++k) r[static_cast<size_t>(k)] = corner_of(q, p, k) - P;
    return r;
}

TEST(WakeInfluence, FoldsStripsIntoTrailingEdgeColumns) {
    Points pts(3, 3);
    pts << 0.3, 0.4, 0.5, 2.0, -1.0, -0.3, 0.7, 1.5, 0.05;
    // Strip 0 from panels 2 (upper) and 0 (lower), strip 1 from panels 2 and 1.
    Wake w = straight(3, {1.0, 2.5}, ints({2, 2}), ints({0, 1}));
    w.sign << 1.0, -1.0;
    const WakeInfluence W = wake_influence(pts, {w}, 4, true, 2);
    const RowMatrix Wd = W.dense();
    const Grad3 Wg = *W.dense_grad();
    const auto [q, sid] = w.quads();
    for (Index m = 0; m < 3; ++m) {
        const Vec3 P = pts.row(m).transpose();
        double s0 = 0, s1 = 0;
        Vec3 g0 = Vec3::Zero(), g1 = Vec3::Zero();
        for (Index p = 0; p < q.rows(); ++p) {
            const double c = solid_angle_quad(rel_to(q, p, P)) / TWO_PI;
            const Vec3 g = vortex_ring_kernel(rel_to(q, p, P)) / TWO_PI;
            (sid[p] == 0 ? s0 : s1) += c;
            (sid[p] == 0 ? g0 : g1) += g;
        }
        EXPECT_NEAR(Wd(m, 2), s0 - s1, 1e-15);  // shared upper panel: both strips, signs +1 and −1
        EXPECT_NEAR(Wd(m, 0), -s0, 1e-15);
        EXPECT_NEAR(Wd(m, 1), s1, 1e-15);
        EXPECT_EXACT(Wd(m, 3), 0.0);
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(Wg[d](m, 2), g0[d] - g1[d], 1e-14);
    }
    EXPECT_EQ(W.columns.size(), 3u);  // panel 3 receives nothing and has no column

    // No wakes, a wake without panels, extra strip numbers and no points.
    EXPECT_EXACT(wake_influence(pts, {}, 4).dense(), RowMatrix::Zero(3, 4));
    const Wake bare = straight(1, {1.0}, ints({0}), ints({1}));
    EXPECT_EXACT(wake_influence(pts, {bare}, 4, true).dense(), RowMatrix::Zero(3, 4));
    const Wake extra = straight(2, {1.0}, ints({0, 3}), ints({1, 3}));
    EXPECT_EXACT(wake_influence(pts, {extra}, 4).dense().col(3), VectorXd::Zero(3));
    const WakeInfluence none = wake_influence(Points(0, 3), {w}, 4);
    EXPECT_EQ(none.dense().rows(), 0);
    EXPECT_EQ(none.dense().cols(), 4);
    EXPECT_THROW(wake_influence(pts, {w}, 2), InvalidValue);
}

TEST(WakeStrengths, SignedPotentialJumps) {
    Wake a = straight(3, {1.0}, ints({0, 2}), ints({1, 3}));
    a.sign << 1.0, -1.0;
    const Wake b = straight(2, {1.0}, ints({3}), ints({0}));
    VectorXd phi(4);
    phi << 1.0, 0.25, -2.0, 3.0;
    const auto s = wake_strengths({a, b}, phi);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_DOUBLE_EQ(s[0][0], 0.75);
    EXPECT_DOUBLE_EQ(s[0][1], 5.0);
    EXPECT_DOUBLE_EQ(s[1][0], 2.0);
    EXPECT_TRUE(wake_strengths({}, phi).empty());
}

// A doublet sheet of strength μ has the potential μ·C_int/(4π); the velocity
// the wake induces must be its gradient, taken here by central differences of
// the solid angle.
TEST(WakeInducedVelocity, IsTheGradientOfTheDoubletPotential) {
    Wake w = straight(3, {0.8, 2.0, 4.0}, ints({0, 1}), ints({2, 2}));
    VectorXd phi(3);
    phi << 0.7, -0.4, 0.1;
    const auto mu = wake_strengths({w}, phi)[0];
    const auto [q, sid] = w.quads();
    auto potential = [&](const Vec3& P) {
        double f = 0;
        for (Index p = 0; p < q.rows(); ++p) f += mu[sid[p]] * solid_angle_quad(rel_to(q, p, P)) / (4 * M_PI);
        return f;
    };
    Points pts(3, 3);
    pts << 0.5, 0.5, 0.3, 3.0, 1.7, -0.6, -1.0, 0.2, 0.1;
    const Points V = wake_induced_velocity(pts, {w}, phi);
    const double h = 1e-6;
    for (Index m = 0; m < 3; ++m) {
        const Vec3 P = pts.row(m).transpose();
        for (int d = 0; d < 3; ++d) {
            Vec3 e = Vec3::Zero();
            e[d] = h;
            EXPECT_NEAR(V(m, d), (potential(P + e) - potential(P - e)) / (2 * h), 1e-7) << m << " " << d;
        }
    }
    EXPECT_EXACT(wake_induced_velocity(pts, {}, phi), Points::Zero(3, 3));
    EXPECT_EQ(wake_induced_velocity(Points(0, 3), {w}, phi).rows(), 0);
    // Same numbers in any number of blocks and threads.
    EXPECT_EXACT(wake_induced_velocity(pts, {w}, phi, 1e-6, 1, 3), V);
}

TEST(StraightWake, StationsAlongTheDirection) {
    Points start(2, 3);
    start << 1, 0, 0, 1, 2, 0.5;
    VectorXd x(2);
    x << 1, 3;
    const Wake w = make_straight_wake(start, Vec3(2, 0, 1), x, ints({0}), ints({1}));
    EXPECT_TRUE(w.lines.node(1, 1).isApprox(Vec3(2, 2, 1.0)));
    EXPECT_TRUE(w.lines.node(1, 2).isApprox(Vec3(4, 2, 2.0)));
    EXPECT_EXACT(w.sign, VectorXd::Ones(1));
    const Wake back = make_straight_wake(start, Vec3(-1, 0, 0), x, ints({0}), ints({1}));
    EXPECT_EXACT(back.lines.node(0, 2), Vec3(4, 0, 0));
    const Wake up = make_straight_wake(start, Vec3(0, 0, 2), x, ints({0}), ints({1}));
    EXPECT_EXACT(up.lines.node(0, 2), Vec3(1, 0, 3));
}

// A velocity function that returns one fixed perturbation and counts calls.
struct Fixed {
    Vec3 v;
    int* calls;
    Points operator()(const Points& p) const {
        ++*calls;
        Points out(p.rows(), 3);
        for (Index i = 0; i < p.rows(); ++i) out.row(i) = v.transpose();
        return out;
    }
};

TEST(RelaxWake, StepMethod) {
    const std::vector<double> x = {1.0, 2.0, 4.0};
    int calls = 0;
    // No flow across: straight filaments along x stay; rising ones flatten.
    std::vector<Wake> wakes = {straight(2, x, ints({0}), ints({1}))};
    const Lines before = wakes[0].lines;
    relax_wake(wakes, Fixed{Vec3::Zero(), &calls}, Vec3(1, 0, 0));
    EXPECT_EQ(wakes[0].lines, before);
    EXPECT_EQ(calls, 6);  // S calls per pass, two passes
    wakes[0].lines(1, 3, 2) = 0.8;
    wakes[0].lines(1, 2, 1) = 1.5;
    std::vector<Wake>& same = relax_wake(wakes, Fixed{Vec3::Zero(), &calls}, Vec3(1, 0, 0));
    EXPECT_EQ(&same, &wakes);
    EXPECT_EQ(wakes[0].lines, before);

    // Slopes clipped to ±max_slope; x never moves.
    wakes = {straight(2, x, ints({0}), ints({1}))};
    relax_wake(wakes, Fixed{Vec3::Zero(), &calls}, Vec3(1, 2, 0), 1.0, true, 0.6);
    for (int j = 0; j <= 3; ++j) {
        const double xj = j == 0 ? 0.0 : x[static_cast<size_t>(j - 1)];
        EXPECT_NEAR(wakes[0].lines(0, j, 1), 0.6 * xj, 1e-15);
        EXPECT_EXACT(wakes[0].lines(0, j, 2), 0.0);
        EXPECT_EXACT(wakes[0].lines(0, j, 0), xj);
    }
    // A vanishing x velocity counts as +1e-8 (slope cut to +max_slope); a
    // reversed stream keeps its slope.
    wakes = {straight(2, x, ints({0}), ints({1}))};
    relax_wake(wakes, Fixed{Vec3::Zero(), &calls}, Vec3(0, 1, 0), 1.0, false, 0.5);
    EXPECT_NEAR(wakes[0].lines(0, 3, 1), 0.5 * 4.0, 1e-15);
    wakes = {straight(2, x, ints({0}), ints({1}))};
    relax_wake(wakes, Fixed{Vec3::Zero(), &calls}, Vec3(-1, 0.1, 0), 1.0, false);
    EXPECT_NEAR(wakes[0].lines(0, 3, 1), -0.1 * 4.0, 1e-15);

    // relax = 0 moves nothing but still asks for the velocities; a wake
    // without segments asks nothing.
    calls = 0;
    wakes = {straight(2, x, ints({0}), ints({1}))};
    relax_wake(wakes, Fixed{Vec3(0, 0.3, 0.2), &calls}, Vec3(1, 0, 0), 0.0, false);
    EXPECT_EQ(wakes[0].lines, straight(2, x, ints({0}), ints({1})).lines);
    EXPECT_EQ(calls, 3);
    calls = 0;
    std::vector<Wake> stub = {straight(2, {}, ints({0}), ints({1}))};
    relax_wake(stub, Fixed{Vec3(0, 1, 0), &calls}, Vec3(1, 0, 0));
    EXPECT_EQ(calls, 0);

    // Half relaxation: the first node ends halfway to its target.
    wakes = {straight(2, x, ints({0}), ints({1}))};
    relax_wake(wakes, Fixed{Vec3::Zero(), &calls}, Vec3(1, 0.2, 0), 0.5, false);
    EXPECT_NEAR(wakes[0].lines(0, 1, 1), 0.5 * 0.2 * 1.0, 1e-15);
}

}  // namespace
}  // namespace halvane::suscap
