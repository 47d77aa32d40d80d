#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/errors.h"
#include "structure/vortex_ring_lattice.h"

using namespace halvane::structure;
using Eigen::Vector3d;

namespace {

constexpr double kPi = 3.14159265358979323846;

double lift_slope(const VLMGeometry& g) {
    const double a = 1.0;
    return SteadyVortexRingVLM(g, 1.225, 30.0, a).solve().CL / (a * kPi / 180.0);
}

}  // namespace

TEST(VortexRingKernels, ClosedFormsAndCutOff) {
    const Vector3d A(0, 0, 0), B(0, 1, 0);
    const Vector3d v = finite_vortex_velocity({0.5, 0.5, 0}, A, B);
    EXPECT_NEAR(v.z(), -std::sqrt(2.0) / (2 * kPi), 1e-14);
    EXPECT_NEAR(v.x(), 0.0, 1e-15);
    // On the line's extension, at an end point, degenerate segment: nothing.
    EXPECT_EXACT(finite_vortex_velocity({0, 2, 0}, A, B), Vector3d::Zero());
    EXPECT_EXACT(finite_vortex_velocity(B, A, B), Vector3d::Zero());
    EXPECT_EXACT(finite_vortex_velocity({1, 1, 1}, A, A), Vector3d::Zero());

    RingCorners sq{Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 1, 0), Vector3d(1, 0, 0)};
    EXPECT_NEAR(ring_velocity({0.5, 0.5, 0}, sq).z(), -2 * std::sqrt(2.0) / kPi, 1e-13);
    RingCorners rev{sq[3], sq[2], sq[1], sq[0]};
    EXPECT_NEAR(ring_velocity({0.5, 0.5, 0}, rev).z(), 2 * std::sqrt(2.0) / kPi, 1e-13);

    // The wake ring is the closed ring with its far corners moved downstream.
    const Vector3d d = Vector3d(1, 0.2, 0.1).normalized();
    const Vector3d P(0.3, 0.4, 0.7);
    EXPECT_TRUE(horseshoe_wake_velocity(P, A, B, d, 5.0)
                    .isApprox(ring_velocity(P, {A, B, B + 5.0 * d, A + 5.0 * d}), 1e-14));
}

TEST(VortexRingKernels, PlanformStations) {
    VLMGeometry g{10.0, 1.2, 0.6, 5.0, 0.0, 0.0, -3.0};
    EXPECT_DOUBLE_EQ(g.chord(0.0), 1.2);
    EXPECT_DOUBLE_EQ(g.chord(5.0), 0.6);
    EXPECT_DOUBLE_EQ(g.chord(-2.0), g.chord(2.0));
    EXPECT_DOUBLE_EQ(g.xle(-3.0), std::tan(5.0 * kPi / 180) * 3.0);
    EXPECT_NEAR(g.twist(-5.0), -0.05235987756, 1e-11);
    g.sweep_deg = 0.0;
    EXPECT_EXACT(g.xle(4.0), 0.0);
}

TEST(VortexRingLattice, GridLayoutAndShapeErrors) {
    const VLMGeometry g{10.0, 1.0, 0.5};
    SteadyVortexRingVLM vlm(g);
    EXPECT_EQ(vlm.reference_vertices().rows(), 126);
    const auto panels = vlm.panels();
    ASSERT_EQ(panels.size(), 100u);
    EXPECT_EQ(panels[7].j, 1);
    EXPECT_EQ(panels[7].i, 2);
    const double xc[] = {0, 0.0954915, 0.3454915, 0.6545085, 0.9045085, 1};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(vlm.xc()[i], xc[i], 1e-7);
    EXPECT_NEAR(vlm.ys()[1], -4.938442, 1e-6);
    EXPECT_NEAR(vlm.ys()[19], 4.938442, 1e-6);
    EXPECT_NEAR(vlm.ys()[10], 0.0, 1e-15);

    const auto before = vlm.solve();
    Rows3 bad(125, 3);
    bad.setZero();
    try {
        vlm.set_vertices_from_flat_points(bad);
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "Expected VLM vertices shape (126, 3), got (125, 3)");
    }
    Rows3 nan = vlm.reference_vertices();
    nan(3, 1) = std::nan("");
    EXPECT_THROW(vlm.set_vertices_from_flat_points(nan), halvane::InvalidValue);
    EXPECT_EXACT(vlm.solve().gamma, before.gamma);

    // A rigid shift moves nothing but the points; handing the reference back
    // restores the result exactly.
    Rows3 moved = vlm.reference_vertices();
    moved.rowwise() += Eigen::RowVector3d(0.3, -0.2, 0.1);
    vlm.set_vertices_from_flat_points(moved);
    const auto shifted = vlm.solve();
    EXPECT_TRUE(shifted.gamma.isApprox(before.gamma, 1e-10));
    EXPECT_NEAR(shifted.CL, before.CL, 1e-12);
    EXPECT_FALSE(shifted.control_points.isApprox(before.control_points));
    vlm.set_vertices_from_flat_points(vlm.reference_vertices());
    EXPECT_EXACT(vlm.solve().gamma, before.gamma);
}

TEST(VortexRingLattice, FlatWingForcesAndSymmetry) {
    VLMGeometry g{10.0, 1.0, 0.5, 3.0};
    const double alpha = 5.0;
    const auto r = SteadyVortexRingVLM(g, 1.225, 20.0, alpha).solve();
    const int N = static_cast<int>(r.panel_data.size());
    for (int k = 0; k < N; ++k) {
        EXPECT_GT(r.gamma(k), 0.0);
        EXPECT_NEAR(r.forces(k, 0), 0.0, 1e-9 * r.forces.norm());
        EXPECT_NEAR(r.forces(k, 1), 0.0, 1e-9 * r.forces.norm());
        EXPECT_GT(r.forces(k, 2), 0.0);
    }
    EXPECT_GT(r.CL, 0.0);
    // The panel loads stand normal to the flat wing; the near-field drag,
    // with its leading-edge suction, is far below their CL·tan α.
    EXPECT_LT(r.CDi, 0.25 * r.CL * std::tan(alpha * kPi / 180));
    // Munk's bound, less this coarse lattice's few per cent.
    EXPECT_GT(r.CDi, 0.95 * r.CL * r.CL / (kPi * 2 * g.span / (g.chord_root + g.chord_tip)));
    // Strip j mirrors strip 2·ny_half − 1 − j.
    const int nx = g.nx, ns = 2 * g.ny_half;
    for (int j = 0; j < ns; ++j)
        for (int i = 0; i < nx; ++i)
            EXPECT_NEAR(r.gamma(j * nx + i), r.gamma((ns - 1 - j) * nx + i), 1e-10 * r.gamma.maxCoeff());

    const auto zero = SteadyVortexRingVLM(g, 1.225, 20.0, 0.0).solve();
    EXPECT_EXACT(zero.gamma.cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EXACT(zero.CL, 0.0);

    g.nx = 1;
    const auto one = SteadyVortexRingVLM(g, 1.225, 20.0, alpha).solve();
    EXPECT_NEAR(one.forces.col(2).sum(), one.force_total.z(), 1e-9);
    EXPECT_GT(one.CL, 0.0);
}

// A twisted wing's panels are warped: their normals must be the same for a
// panel and its mirror image, or the two halves carry different lifts (the
// structure models one half). Washout, wash-in and dihedral, on the coarsest
// grid offered and a finer one: strip j mirrors strip 2·ny_half − 1 − j.
TEST(VortexRingLattice, TwistedWingsLoadBothHalvesAlike) {
    struct Case {
        double twist_tip, dihedral;
        int nx, ny_half;
    };
    for (const Case& c : {Case{-3.0, 0.0, 2, 3}, Case{3.0, 0.0, 2, 3}, Case{-2.5, 4.0, 4, 6}, Case{3.0, 6.0, 6, 10}}) {
        SCOPED_TRACE(::testing::Message() << c.twist_tip << "° twist, " << c.dihedral << "° dihedral, " << c.nx << "×"
                                          << c.ny_half);
        VLMGeometry g{13.4, 1.35, 0.55, 0.0, c.dihedral, 0.0, c.twist_tip, c.nx, c.ny_half};
        const auto r = SteadyVortexRingVLM(g, 1.225, 12.0, 4.0).solve();
        const int ns = 2 * g.ny_half;
        double left = 0.0, right = 0.0;
        for (int j = 0; j < ns; ++j)
            for (int i = 0; i < g.nx; ++i) {
                EXPECT_NEAR(r.gamma(j * g.nx + i), r.gamma((ns - 1 - j) * g.nx + i), 1e-10 * r.gamma.cwiseAbs().maxCoeff());
                (j < g.ny_half ? left : right) += r.forces(j * g.nx + i, 2);
            }
        EXPECT_NEAR(left, right, 1e-9 * std::fabs(left + right));
    }
}

// Lift slopes against lifting-surface references: rectangles of aspect ratio
// 6 and 10 and the Warren-12 planform (2.743 /rad).
TEST(VortexRingLattice, LiftSlopeMatchesLiftingSurfaceReferences) {
    struct Case {
        VLMGeometry g;
        double reference, tol;
    };
    const double s = 2.0 * std::sqrt(2.0);
    const Case cases[] = {
        {{6.0, 1.0, 1.0, 0, 0, 0, 0, 8, 24}, 4.25, 0.02},
        {{10.0, 1.0, 1.0, 0, 0, 0, 0, 8, 30}, 4.87, 0.02},
        {{s, 1.5, 0.5, 53.54, 0, 0, 0, 10, 20}, 2.743, 0.02},
    };
    for (const Case& c : cases) {
        const double a = lift_slope(c.g);
        EXPECT_NEAR(a, c.reference, c.tol * c.reference) << c.g.span;
    }
}

namespace {

// Flat untwisted wing at 5°; elliptic chord c_root·√(1 − η²) when asked.
VortexRingResult flat_wing(double span, double root, double tip, bool elliptic, int nx, int ny_half) {
    const VLMGeometry g{span, root, tip, 0.0, 0.0, 0.0, 0.0, nx, ny_half};
    SteadyVortexRingVLM vlm(g, 1.225, 20.0, 5.0);
    if (elliptic) {
        Rows3 pts = vlm.flat_vertices();
        for (int j = 0; j < vlm.span_points(); ++j) {
            const double eta = 2 * vlm.ys()[j] / span;
            const double c = root * std::sqrt(std::max(0.0, 1 - eta * eta));
            for (int i = 0; i < vlm.chord_points(); ++i)
                pts.row(j * vlm.chord_points() + i) = Vector3d(-0.25 * c + vlm.xc()[i] * c, vlm.ys()[j], 0).transpose();
        }
        vlm.set_vertices_from_flat_points(pts);
    }
    return vlm.solve();
}

}  // namespace

// Near-field induced drag as span efficiency e = CL²/(πA·CDi): near
// Glauert's figure for rectangles (about 0.97 at A = 4, 0.95 at A = 8; the
// lattice converges on them from above as the strips narrow) and 1 for the
// elliptic wing, within a per cent of Munk's bound (area πbc/4 there, the reference area the straight
// planform's (b·c_root) so A = b/c_root·4/π and CL scaled alike).
TEST(VortexRingLattice, NearFieldDragIsTheInducedDrag) {
    struct Case {
        double span, root;
        bool elliptic;
        double e_low, e_high;  // Glauert (rectangles), 1 (ellipse)
    };
    for (const Case c : {Case{4.0, 1.0, false, 0.96, 1.0}, Case{8.0, 1.0, false, 0.93, 0.98},
                         Case{8.0, 1.0, true, 0.98, 1.01}}) {
        const auto r = flat_wing(c.span, c.root, c.root, c.elliptic, 6, 48);
        const double S_ref = c.span * c.root;
        const double S = c.elliptic ? kPi * c.span * c.root / 4 : S_ref;
        const double CL = r.CL * S_ref / S, CDi = r.CDi * S_ref / S, AR = c.span * c.span / S;
        const double e = CL * CL / (kPi * AR * CDi);
        SCOPED_TRACE("span " + std::to_string(c.span) + (c.elliptic ? " ellipse" : " rectangle"));
        EXPECT_GT(e, c.e_low);
        EXPECT_LE(e, c.e_high);
    }
}
