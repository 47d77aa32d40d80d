#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.h"
#include "structure/tube_spar.h"

using namespace halvane::structure;
using Eigen::Vector3d;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The carbon box of the reference case under its 6 m lattice.
struct Fixture {
    VortexRingWingboxExample ex = vortex_ring_wingbox_example();
    VLMGeometry g{6.0, 1.2, 0.7, 5.0, 0.0, 0.0, -1.0, 4, 6};
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

double right_half_lift(const VortexRingResult& r) {
    double z = 0.0;
    for (const AeroPanel& p : as_aero_panels(r))
        if (p.center().y() >= 0.0) z += p.force.z();
    return z;
}

double reaction_z(const ShellMesh& mesh, const Eigen::VectorXd& R) {
    double z = 0.0;
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n) z += translation(R, n).z();
    return z;
}

}  // namespace

TEST(VortexRingCoupling, ReferenceCaseIsSymmetricAndTwistsNoseUp) {
    const auto& f = fixture();
    const VortexRingCoupling& c = f.ex.coupled;
    EXPECT_TRUE(c.converged);
    EXPECT_EQ(c.iterations, static_cast<int>(c.history.size()));
    ASSERT_EQ(c.records.rows(), c.iterations);
    EXPECT_EXACT(c.records(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(c.records(0, 1), f.ex.rigid.CL);
    // The final lattice mirrors about y = 0.
    const int cols = f.g.nx + 1, rows = 2 * f.g.ny_half + 1;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const Eigen::RowVector3d a = c.aero_vertices.row(j * cols + i);
            const Eigen::RowVector3d b = c.aero_vertices.row((rows - 1 - j) * cols + i);
            EXPECT_NEAR(a.x(), b.x(), 1e-12);
            EXPECT_NEAR(a.y(), -b.y(), 1e-12);
            EXPECT_NEAR(a.z(), b.z(), 1e-12);
        }
    // Air loads act ahead of the box's shear centre: the tip turns nose up
    // (trailing edge down) and the flexible wing lifts more.
    ASSERT_FALSE(c.twist.empty());
    EXPECT_LT(c.twist.back(), 0.0);
    EXPECT_GT(c.aero.CL, f.ex.rigid.CL);
    // The last structural solution carries exactly the right half's lift.
    EXPECT_NEAR(-reaction_z(f.ex.mesh, c.reactions), right_half_lift(c.aero),
                2e-2 * right_half_lift(c.aero));
}

TEST(VortexRingCoupling, FirstPassLoadsScaleAndStateIsIndependentOfRelaxation) {
    const auto& f = fixture();
    double first_move[2];
    for (int k = 0; k < 2; ++k) {
        SteadyVortexRingVLM vlm(f.g, 1.225, k == 0 ? 25.0 : 25.0 * std::sqrt(2.0), 4.0);
        const VortexRingResult rigid = vlm.solve();
        const auto one = couple_vortex_ring_vlm_to_wingbox(f.ex.mesh, f.ex.fixed_nodes, vlm, 1.0, 2e-5, 1);
        EXPECT_NEAR(-reaction_z(f.ex.mesh, one.reactions), right_half_lift(rigid), 1e-9 * right_half_lift(rigid));
        first_move[k] = one.records(0, 4);
    }
    EXPECT_NEAR(first_move[1] / first_move[0], 2.0, 1e-9);

    double cl[2];
    const double relax[] = {0.3, 0.8};
    for (int k = 0; k < 2; ++k) {
        SteadyVortexRingVLM vlm(f.g, 1.225, 25.0, 4.0);
        const auto r = couple_vortex_ring_vlm_to_wingbox(f.ex.mesh, f.ex.fixed_nodes, vlm, relax[k], 1e-10, 300);
        EXPECT_TRUE(r.converged);
        cl[k] = r.aero.CL;
        EXPECT_EXACT(vlm.flat_vertices(), r.aero_vertices);
    }
    EXPECT_NEAR(cl[0], cl[1], 1e-8);
}

TEST(VortexRingCoupling, RefusesBadControls) {
    const auto& f = fixture();
    SteadyVortexRingVLM vlm(f.g);
    for (double relax : {0.0, -0.1, 1.5})
        EXPECT_THROW(couple_vortex_ring_vlm_to_wingbox(f.ex.mesh, f.ex.fixed_nodes, vlm, relax), halvane::InvalidValue);
    EXPECT_THROW(couple_vortex_ring_vlm_to_wingbox(f.ex.mesh, f.ex.fixed_nodes, vlm, 0.2, 1e-5, 0),
                 halvane::InvalidValue);
    EXPECT_EXACT(vlm.flat_vertices(), vlm.reference_vertices());
}

TEST(VortexRingCoupling, ANaNIsNeverConverged) {
    // A lattice whose speed is not a number: no pass converges on its loads.
    const auto& f = fixture();
    SteadyVortexRingVLM vlm(f.g, 1.225, NAN, 4.0);
    const VortexRingCoupling r = couple_vortex_ring_vlm_to_wingbox(f.ex.mesh, f.ex.fixed_nodes, vlm);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_EQ(r.iterations, 1);
}

TEST(SpanwiseAero, StripSumsReturnTheCoefficients) {
    const auto& f = fixture();
    SteadyVortexRingVLM vlm(f.g, 1.225, 25.0, 4.0);
    const double q = 0.5 * 1.225 * 25.0 * 25.0, S = 6.0 * (1.2 + 0.7) / 2;
    for (const VortexRingResult* r : {&f.ex.rigid, &f.ex.coupled.aero}) {
        const SpanwiseAero s = trefftz_induced_drag(vlm, *r);
        double L = 0, D = 0;
        for (std::size_t j = 0; j < s.y.size(); ++j) {
            L += s.Lprime[j] * s.dy[j];
            D += s.Dprime_nearfield[j] * s.dy[j];
        }
        EXPECT_NEAR(L, r->CL * q * S, 1e-12 * L);
        EXPECT_NEAR(D, r->CDi * q * S, 1e-12 * std::abs(D) + 1e-12);
        EXPECT_GT(s.CDi_trefftz, 0.0);
    }
    PanelCorners c;
    c << 0, 0, 0, 0, 1, 0, 1, 1.2, 0, 1, 0.2, 0;
    EXPECT_DOUBLE_EQ(panel_span_width(c), 1.0);
}

TEST(SpanwiseAero, RigidWingDragNeverBeatsTheEllipse) {
    const VLMGeometry g{12.0, 1.2, 0.6, 0.0, 0.0, 0.0, 0.0, 4, 48};
    SteadyVortexRingVLM vlm(g, 1.225, 20.0, 5.0);
    const auto r = vlm.solve();
    const SpanwiseAero s = trefftz_induced_drag(vlm, r);
    const double AR = g.span * g.span / (g.span * (g.chord_root + g.chord_tip) / 2);
    const double e = r.CL * r.CL / (kPi * AR * s.CDi_trefftz);
    EXPECT_LE(e, 1.0 / 0.98);
    EXPECT_GT(e, 0.9);
    // Strips mirror at zero sideslip.
    for (std::size_t j = 0; j < s.y.size(); ++j)
        EXPECT_NEAR(s.Lprime[j], s.Lprime[s.y.size() - 1 - j], 1e-9 * s.Lprime[j]);
}

// Span efficiency CL²/(πA·CDi) of the flat untwisted wing at the panel's
// smallest and default spanwise counts: never above the ellipse's (Munk),
// and within a few per cent of the same lattice refined, extrapolated to
// zero strip width from 16 and 32 panels per half.
TEST(SpanwiseAero, CoarseLatticeDragAgreesWithTheRefinedOne) {
    struct Planform {
        double span, root, tip;
    };
    for (const Planform p : {Planform{6.0, 1.2, 0.7}, Planform{10.0, 1.0 / 0.7, 0.4 / 0.7}, Planform{5.0, 1.0, 1.0}}) {
        const auto efficiency = [&](int ny_half) {
            const VLMGeometry g{p.span, p.root, p.tip, 0.0, 0.0, 0.0, 0.0, 4, ny_half};
            SteadyVortexRingVLM vlm(g, 1.225, 20.0, 5.0);
            const auto r = vlm.solve();
            const double AR = 2 * p.span / (p.root + p.tip);
            const SpanwiseAero s = trefftz_induced_drag(vlm, r);
            // The downwash written out carries the same drag.
            double di = 0.0;
            for (std::size_t j = 0; j < s.y.size(); ++j) di += 1.225 * s.Gamma[j] * -s.downwash_trefftz[j] * s.dy[j];
            EXPECT_NEAR(di, s.Di_trefftz, 0.03 * s.Di_trefftz) << ny_half;
            return r.CL * r.CL / (kPi * AR * s.CDi_trefftz);
        };
        const double e16 = efficiency(16), e32 = efficiency(32), converged = 2 * e32 - e16;
        for (int ny_half : {3, 6}) {
            const double e = efficiency(ny_half);
            SCOPED_TRACE("span " + std::to_string(p.span) + ", tip/root " + std::to_string(p.tip / p.root) +
                         ", panels per half " + std::to_string(ny_half));
            EXPECT_LE(e, 1.0);
            EXPECT_NEAR(e, converged, 0.06 * converged);
        }
        EXPECT_LE(e32, 1.0);
    }
}
