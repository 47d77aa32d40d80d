// The lattice services: the spanwise panel edges from planform breaks, the
// Biot–Savart velocity of straight vortex segments and the Trefftz-plane
// drag of a wake trace; the lattices that share them on a wing scaled down.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "wing/ginbon_vlm.h"
#include "wing/katz_vlm.h"
#include "wing/lattice_services.h"
#include "wing/span_loading_fixtures.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

using namespace halvane::wing::lattice;
using Eigen::Vector3d;
using Eigen::VectorXd;
using std::numbers::pi;
using Points = Eigen::Matrix<double, Eigen::Dynamic, 3>;

namespace {

VectorXd vec(std::initializer_list<double> v) {
    return Eigen::Map<const VectorXd>(v.begin(), static_cast<Eigen::Index>(v.size()));
}

// Panels per segment between the breaks.
std::vector<int> counts_of(const VectorXd& edges, const VectorXd& breaks) {
    std::vector<int> counts(static_cast<size_t>(breaks.size() - 1), 0);
    for (Eigen::Index k = 0; k + 1 < edges.size(); ++k) {
        const double middle = 0.5 * (edges[k] + edges[k + 1]);
        for (Eigen::Index s = 0; s + 1 < breaks.size(); ++s) {
            if (middle > breaks[s] && middle < breaks[s + 1]) ++counts[static_cast<size_t>(s)];
        }
    }
    return counts;
}

Points one_point(double x, double y, double z) {
    Points p(1, 3);
    p << x, y, z;
    return p;
}

}  // namespace

TEST(SpanEdges, SharesFollowWidthsWithTiesToTheFirst) {
    struct Case {
        VectorXd breaks;
        int n;
        std::vector<int> counts;
    };
    const std::vector<Case> cases{
        {vec({-5, -2, 2, 5}), 12, {4, 5, 3}},
        {vec({-5, -2, 2, 5}), 11, {3, 5, 3}},
        {vec({-5, 0, 5}), 5, {3, 2}},
        {vec({-5, -4.9, 0, 4.9, 5}), 5, {1, 1, 2, 1}},
        {vec({-5, -4, 0, 4, 5}), 3, {1, 1, 1, 1}},
        // Mirrored breaks and an even total: each half takes half, even on ties.
        {vec({-8, -4, 0, 4, 8}), 62, {15, 16, 16, 15}},
        {vec({-8, -4, 0, 4, 8}), 10, {2, 3, 3, 2}},
    };
    for (const Case& c : cases) {
        const VectorXd edges = span_edges_from_breaks(c.breaks, c.n);
        EXPECT_EQ(counts_of(edges, c.breaks), c.counts) << c.n;
        for (double b : c.breaks) EXPECT_NEAR((edges.array() - b).abs().minCoeff(), 0.0, 1e-12);
        for (Eigen::Index k = 0; k + 1 < edges.size(); ++k) EXPECT_LT(edges[k], edges[k + 1]);
    }
    EXPECT_TRUE(span_edges_from_breaks(vec({-5, -4, 0, 4, 5}), 3).isApprox(vec({-5, -4, 0, 4, 5})));
    const VectorXd mirrored = span_edges_from_breaks(vec({-8, -4, 0, 4, 8}), 62);
    EXPECT_EXACT(VectorXd(mirrored.head(31)), VectorXd(-mirrored.tail(31).reverse()));
    EXPECT_TRUE(span_edges_from_breaks(vec({-5, 0, 5}), 4, "Uniform").isApprox(vec({-5, -2.5, 0, 2.5, 5})));
}

TEST(SpanEdges, OnlyTheTipSegmentsArePackedTowardsTheTips) {
    const VectorXd edges = span_edges_from_breaks(vec({-5, -2, 2, 5}), 12);
    // Left tip segment: 4 panels, half a quarter cosine and half even.
    const double s = 0.25;
    EXPECT_NEAR(edges[1], -5 + 3 * (0.5 * (1 - std::cos(pi * s / 2)) + 0.5 * s), 1e-14);
    EXPECT_LT(edges[1] - edges[0], edges[4] - edges[3]);
    // The middle segment is even; the right tip segment packs towards +5.
    EXPECT_NEAR(edges[6] - edges[5], 0.8, 1e-12);
    EXPECT_LT(edges[12] - edges[11], edges[10] - edges[9]);
    // A single segment packs towards both ends with a half cosine.
    const VectorXd one = span_edges_from_breaks(vec({0, 1}), 2);
    EXPECT_TRUE(one.isApprox(vec({0, 0.5, 1})));
}

TEST(SegmentVelocities, BiotSavartOfAStraightSegmentWithItsCore) {
    const double core = 1e-6;  // m
    const std::vector<VortexElement> edge{{{Vector3d(0, -1, 0), Vector3d(0, 1, 0)}}};
    const std::vector<VortexElement> reversed{{{Vector3d(0, 1, 0), Vector3d(0, -1, 0)}}};
    InducedVelocities v = segment_velocities(one_point(1, 0, 0), edge, core);
    EXPECT_NEAR(v.z(0, 0), -std::sqrt(2.0) / (4 * pi), 1e-15);
    EXPECT_EXACT(v.x(0, 0), 0.0);
    EXPECT_EXACT(v.y(0, 0), 0.0);
    EXPECT_NEAR(segment_velocities(one_point(1, 0, 0), reversed, core).z(0, 0), std::sqrt(2.0) / (4 * pi), 1e-15);
    EXPECT_EXACT(segment_velocities(one_point(0, 3, 0), edge, core).z(0, 0), 0.0);     // on its line
    EXPECT_EXACT(segment_velocities(one_point(5e-7, 0, 0), edge, core).z(0, 0), 0.0);  // inside the core
    EXPECT_LT(segment_velocities(one_point(2e-6, 0, 0), edge, core).z(0, 0), -1e4);
    EXPECT_EXACT(segment_velocities(one_point(0, 1, 0), edge, core).z(0, 0), 0.0);  // at an end

    // A zero-length segment adds nothing to a horseshoe.
    const Vector3d a(0, -1, 0), b(0, 1, 0), far(100, 0, 0);
    const std::vector<VortexElement> three{{{a + far, a}, {a, b}, {b, b + far}}};
    const std::vector<VortexElement> four{{{a + far, a}, {a, b}, {b, b}, {b, b + far}}};
    Points points(2, 3);
    points << 0.5, 0.2, 0.0, 2.0, -3.0, 0.4;
    const InducedVelocities v3 = segment_velocities(points, three, core);
    const InducedVelocities v4 = segment_velocities(points, four, core);
    EXPECT_EXACT(v3.z, v4.z);
    EXPECT_EXACT(v3.x, v4.x);

    const InducedVelocities none = segment_velocities(Points(0, 3), three, core);
    EXPECT_EQ(none.z.rows(), 0);
    EXPECT_EQ(none.z.cols(), 1);
    EXPECT_EQ(segment_velocities(points, {}, core).z.cols(), 0);
}

TEST(Trefftz, EllipticLoadingGivesTheClosedFormDragAndDownwash) {
    const double rho = 1.225, speed = 10.0;
    // The drag of a unit elliptic loading does not depend on the span: a core
    // fixed in metres dropped the nearest shed vortices of a 1 mm trace.
    for (const double b : {10.0, 1e-3, 1e-4})
    for (auto [strips, tolerance] : {std::pair{24, 0.002}, {12, 0.01}}) {
        SCOPED_TRACE(b);
        const VectorXd y = VectorXd::LinSpaced(strips + 1, -0.5 * b, 0.5 * b);
        VectorXd gamma(strips);
        for (int k = 0; k < strips; ++k) {
            const double ym = 0.5 * (y[k] + y[k + 1]);
            gamma[k] = std::sqrt(1.0 - std::pow(2.0 * ym / b, 2));
        }
        const TrefftzDrag t = trefftz_from_wake(y, VectorXd::Zero(strips + 1), gamma, rho, speed);
        const double exact = pi * rho / 8.0;
        EXPECT_NEAR(t.drag / exact, 1.0, tolerance) << strips;
        if (strips == 24) {
            EXPECT_NEAR(t.alpha[strips / 2] / (-1.0 / (2.0 * b * speed)), 1.0, 0.03);
            // Reversed trace with the opposite circulation: same drag, angles mirrored and negated.
            const TrefftzDrag r = trefftz_from_wake(y.reverse(), VectorXd::Zero(strips + 1), -gamma.reverse(), rho, speed);
            EXPECT_NEAR(r.drag, t.drag, 1e-12 * t.drag);
            EXPECT_TRUE(r.alpha.isApprox(-t.alpha.reverse(), 1e-10));
            // The ground lowers the drag; a wake on the ground has none.
            const TrefftzDrag low = trefftz_from_wake(y, VectorXd::Constant(strips + 1, b / 10), gamma, rho, speed, 8, true);
            EXPECT_NEAR(low.drag / t.drag, 0.52, 0.02);
            const TrefftzDrag high = trefftz_from_wake(y, VectorXd::Constant(strips + 1, b / 2), gamma, rho, speed, 8, true);
            EXPECT_NEAR(high.drag / t.drag, 0.91, 0.02);
            EXPECT_NEAR(trefftz_from_wake(y, VectorXd::Zero(strips + 1), gamma, rho, speed, 8, true).drag, 0.0, 1e-12);
        }
    }
}

TEST(Trefftz, EllipticLoadingGivesTheSameInducedAngleOnEveryStripOfUnevenLattices) {
    // The downwash of an elliptic loading is the same across the span. Each
    // strip's angle was the wash at its own middle, which on strips that are
    // not even falls anywhere between the fine shed vortices: the nearest
    // one swamped it (outboard strips of the lattices' own layout gave -0.8
    // to 10 times the closed form, a whole cosine -15 to 36 times).
    // Only the outermost strips, where the loading runs linearly to zero at
    // the tip, are left out.
    const double b = 6.0, speed = 10.0;
    VectorXd breaks(5), cosine(25);
    breaks << -3.0, -1.65, 0.0, 1.65, 3.0;
    for (int i = 0; i <= 24; ++i) cosine[i] = -0.5 * b * std::cos(pi * i / 24);
    const std::vector<std::pair<const char*, VectorXd>> layouts{
        {"blended cosine over breaks", span_edges_from_breaks(breaks, 40)},
        {"even over breaks", span_edges_from_breaks(breaks, 40, "uniform")},
        {"whole cosine", cosine}};
    for (const auto& [name, edges] : layouts) {
        const Eigen::Index n = edges.size() - 1;
        VectorXd gamma(n);
        for (Eigen::Index k = 0; k < n; ++k) gamma[k] = std::sqrt(1.0 - std::pow((edges[k] + edges[k + 1]) / b, 2));
        const TrefftzDrag t = trefftz_from_wake(edges, VectorXd::Zero(n + 1), gamma, 1.225, speed);
        EXPECT_NEAR(t.drag / (pi * 1.225 / 8.0), 1.0, 0.01) << name;
        for (Eigen::Index k = 3; k < n - 3; ++k)
            EXPECT_NEAR(t.alpha[k] / (-1.0 / (2.0 * b * speed)), 1.0, 0.04) << name << " strip " << k;
    }
}

// The lattices on one wing drawn at 10 m, 1 mm and 0.1 mm, chords with the
// span: the coefficients depend on the shape alone. Cores fixed in metres
// gave e 1.035 to 1.054 at 1 mm (Munk: e <= 1 on a planar wing), and at
// 0.1 mm C_L 2.4 (Katz) or a refused run (Weissinger).
TEST(Lattices, AWingScaledDownKeepsItsCoefficients) {
    namespace wing = halvane::wing;
    using halvane::aircraft::AircraftSpec;
    struct Coefficients {
        double cl, cdi, e;
    };
    struct Method {
        const char* name;
        std::function<Coefficients(const AircraftSpec&)> run;
    };
    auto ginbon = [](const char* method) {
        return [method](const AircraftSpec& a) {
            wing::ginbon::GinbonOptions o;
            o.alpha_deg = 4.0;
            o.camber = false;
            o.method = method;
            o.n_span = 40;
            const auto r = wing::ginbon::analyze(a, o);
            return Coefficients{r.cl, r.cdi_trefftz, r.span_efficiency};
        };
    };
    auto weissinger_l = [](const char* mode) {
        return [mode](const AircraftSpec& a) {
            wing::weissinger_l_method::WeissingerLSettings o;
            o.alpha_deg = 4.0;
            o.mode = mode;
            const auto r = wing::weissinger_l_method::analyze(a, o);
            return Coefficients{r->cl, r->cdi_trefftz, r->span_efficiency};
        };
    };
    const std::vector<Method> methods{
        {"Katz-Plotkin",
         [](const AircraftSpec& a) {
             wing::katz::KatzOptions o;
             o.alpha_deg = 4.0;
             o.camber = false;
             o.tails = false;
             o.n_span = 12;
             const auto r = wing::katz::analyze(a, o);
             return Coefficients{r.cl, r.cdi_trefftz, r.span_efficiency};
         }},
        {"horseshoe", ginbon("horseshoe")},
        {"vortex ring", ginbon("ring")},
        {"linear Weissinger",
         [](const AircraftSpec& a) {
             wing::weissinger_lifting_line::WeissingerSettings o;
             o.alpha_deg = 4.0;
             const auto r = wing::weissinger_lifting_line::analyze(a, o);
             return Coefficients{r->cl, r->cdi, r->span_efficiency};
         }},
        {"Weissinger-L horseshoes", weissinger_l("biot")},
    };
    // A rectangle of aspect ratio 6, and a swept, washed-out taper.
    auto rectangle = [](double span) {
        return halvane::testing::flat(halvane::testing::tapered_wing(span, span / 6.0, span / 6.0));
    };
    auto swept = [](double span) {
        AircraftSpec a = halvane::testing::flat(halvane::testing::tapered_wing(span, 0.1 * span, 0.05 * span, 10.0));
        a.twist_deg = -2.0;
        return a;
    };
    const std::pair<const char*, std::function<AircraftSpec(double)>> wings[] = {{"rectangle", rectangle},
                                                                                  {"swept taper", swept}};
    for (const Method& m : methods) {
        for (const auto& [wing_name, drawn] : wings) {
            SCOPED_TRACE(std::string(m.name) + ", " + wing_name);
            const Coefficients full = m.run(drawn(10.0));
            ASSERT_GT(full.cl, 0.1);
            for (const double span : {1e-3, 1e-4}) {
                const Coefficients small = m.run(drawn(span));
                EXPECT_NEAR(small.cl, full.cl, 1e-6 * full.cl) << span << " m";
                EXPECT_NEAR(small.cdi, full.cdi, 1e-6 * full.cdi) << span << " m";
                EXPECT_NEAR(small.e, full.e, 1e-6 * full.e) << span << " m";
                EXPECT_LE(small.e, 1.0) << span << " m";
            }
        }
    }
}
