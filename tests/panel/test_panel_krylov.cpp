// The iterative solve of the panel systems: GMRES on its own against exact
// solutions and its honest failures, the spanwise strips of the
// preconditioner, and whole panel solves by GMRES against the dense LU of the
// same system on a closed body, a lifting wing with its wake and a small
// glider; the same solves with the products evaluated on the fly from the
// kernels against the stored matrix's, and a sphere so solved against the
// exact flow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "aircraft/aircraft_geometry.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "panel/katz_panel.h"
#include "panel/panel_krylov.h"
#include "panel/panel_method.h"
#include "panel/suscap_solver.h"
#include "panel/suscap_test_bodies.h"

namespace halvane::panel_krylov {
namespace {

using suscap::Model;
using suscap::Result;
using suscap::Suscap;
using suscap::SuscapOptions;

Product dense(const Eigen::MatrixXd& A) {
    return [&A](const VectorXd& x, VectorXd& y) { dense_product(A, x, y, 3); };
}

// ---------------------------------------------------------------- GMRES alone

TEST(Gmres, SolvesANonSymmetricSystemToItsTolerance) {
    // A second-kind matrix like the panel systems' (identity plus a smaller,
    // non-symmetric part), with a known solution.
    const Index n = 300;
    Eigen::MatrixXd A = Eigen::MatrixXd::Identity(n, n);
    for (Index i = 0; i < n; ++i) {
        for (Index j = 0; j < n; ++j) A(i, j) += 0.4 * std::sin(0.37 * i + 1.3 * j) / std::sqrt(double(n));
    }
    const VectorXd want = VectorXd::LinSpaced(n, -1.0, 2.0);
    const VectorXd b = A * want;
    for (int restart : {100, 5}) {
        const Solution s = gmres(dense(A), nullptr, b, SolverControl{400, 1e-10}, restart);
        EXPECT_TRUE(s.record.converged()) << s.record.message();
        EXPECT_LE(s.residual, 1e-10);
        EXPECT_LT((s.x - want).cwiseAbs().maxCoeff(), 1e-8);
    }
    // A zero right-hand side has the zero solution at once.
    const Solution zero = gmres(dense(A), nullptr, VectorXd::Zero(n), SolverControl{});
    EXPECT_TRUE(zero.record.converged());
    EXPECT_EXACT(zero.x.cwiseAbs().maxCoeff(), 0.0);
}

TEST(Gmres, StallsAndNonFiniteValuesAreReported) {
    // The cyclic shift: with a restart shorter than the cycle GMRES makes no
    // progress at all from e₁.
    const Index n = 12;
    Eigen::MatrixXd P = Eigen::MatrixXd::Zero(n, n);
    for (Index i = 0; i < n; ++i) P((i + 1) % n, i) = 1.0;
    const VectorXd e1 = VectorXd::Unit(n, 0);
    const Solution stalled = gmres(dense(P), nullptr, e1, SolverControl{100, 1e-8}, 4);
    EXPECT_EQ(stalled.record.state(), ConvergenceState::not_converged);
    EXPECT_LT(stalled.record.iterations(), 100);
    EXPECT_EQ(stalled.record.message().rfind("収束しませんでした", 0), 0u) << stalled.record.message();
    // The iteration limit: not converged either.
    const Solution short_run = gmres(dense(P), nullptr, e1, SolverControl{3, 1e-8}, 100);
    EXPECT_FALSE(short_run.record.converged());
    EXPECT_EQ(short_run.record.iterations(), 3);

    Eigen::MatrixXd nan = Eigen::MatrixXd::Identity(n, n);
    nan(3, 5) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(gmres(dense(nan), nullptr, e1, SolverControl{}).record.state(), ConvergenceState::diverged);
    VectorXd bad = e1;
    bad[2] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(gmres(dense(P), nullptr, bad, SolverControl{}).record.state(), ConvergenceState::diverged);
    // A zero matrix: the breakdown leaves no finite answer.
    const Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(n, n);
    EXPECT_FALSE(gmres(dense(zero), nullptr, e1, SolverControl{}).record.converged());

    // A singular system whose right-hand side leaves its range: GMRES's own
    // estimate falls while x keeps the residual of the row that nothing
    // reaches; the record ends on the true residual, not below it.
    const Index m = 50;
    Eigen::MatrixXd singular(m, m);
    VectorXd b(m);
    for (Index i = 0; i < m; ++i) {
        b[i] = std::cos(static_cast<double>(i));
        for (Index j = 0; j < m; ++j) singular(i, j) = (i == j ? 2.0 : 0.0) + 0.05 * std::sin(7.0 * i + 3.0 * j);
    }
    singular.row(5).setZero();
    singular.col(5).setZero();
    const Solution left = gmres(dense(singular), nullptr, b, SolverControl{400, 1e-8});
    EXPECT_FALSE(left.record.converged());
    EXPECT_GE(left.residual, std::fabs(b[5]) / b.norm() * (1.0 - 1e-9));
    EXPECT_GE(left.record.last_residual(), left.residual * (1.0 - 1e-12)) << left.record.message();
}

// A cycle that ends on its aim or on a breakdown has not stalled, however
// many of its columns it used: only a cycle that used them all and left the
// residual above half its start has.
TEST(Gmres, CyclesEndingOnTheirAimOrOnABreakdownAreNoStall) {
    // B = A·M⁻¹ = [[1, 0.8], [0, 2]] with M = diag(0.01, 1), b = e₂, restart
    // 1, from an x0 whose residual r0 = q·(−0.8, 1) is 1.4 times the
    // tolerance. B·r0 = (0, 2q), so the one column of the first cycle leaves
    // r1 = (−0.8q, 0): 0.875 of the tolerance, the aim reached on the cycle's
    // last column, yet only 0.625 of its start. ‖M⁻¹r1‖/‖M⁻¹b‖ is 100 times
    // that, so a second cycle follows; r1 lies along e₁, B's eigenvector, and
    // that cycle solves the system to rounding.
    const double tol = 1e-6, q = 1.4 * tol / std::hypot(0.8, 1.0);
    Eigen::MatrixXd A(2, 2);
    A << 0.01, 0.8, 0.0, 2.0;
    const BlockJacobi M({{0}, {1}}, [](const std::vector<Index>& rows, Eigen::MatrixXd& out) {
        out(0, 0) = rows[0] == 0 ? 0.01 : 1.0;
    }, 2, 1);
    const VectorXd b = VectorXd::Unit(2, 1);
    const VectorXd want = A.partialPivLu().solve(b);
    const VectorXd x0 = A.partialPivLu().solve(b - q * Eigen::Vector2d(-0.8, 1.0));
    const Solution s = gmres(dense(A), &M, b, SolverControl{50, tol}, 1, &x0);
    EXPECT_TRUE(s.record.converged()) << s.record.message();
    EXPECT_EQ(s.record.iterations(), 2);
    EXPECT_LT((s.x - want).cwiseAbs().maxCoeff(), 1e-12);

    // The same start with a limit of one iteration: the true residual passes
    // but the preconditioned one is still 100 times over, and no iteration is
    // left to settle it. Not converged, with the reason, rather than the
    // first cycle's x passed off as a solution.
    const Solution cut = gmres(dense(A), &M, b, SolverControl{1, tol}, 1, &x0);
    EXPECT_LE(cut.residual, tol);
    EXPECT_EQ(cut.record.iterations(), 1);
    EXPECT_EQ(cut.record.state(), ConvergenceState::not_converged);
    EXPECT_EQ(cut.record.reason(), "反復の残差は許容値に達しましたが、解の残差が許容値を超えています");

    // Lucky breakdowns: the space ends on the answer, mid-cycle (restart 5)
    // or on a cycle's last column (restart 2 for two eigenvalues, 1 for the
    // identity).
    const Eigen::MatrixXd D = Eigen::Vector2d(1.0, 2.0).asDiagonal();
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(2, 2);
    const Eigen::Vector2d ones(1.0, 1.0);
    for (const auto& [matrix, restart] : {std::pair{&D, 5}, std::pair{&D, 2}, std::pair{&I, 1}}) {
        SCOPED_TRACE(restart);
        const Solution lucky = gmres(dense(*matrix), nullptr, ones, SolverControl{50, 1e-12}, restart);
        EXPECT_TRUE(lucky.record.converged()) << lucky.record.message();
        EXPECT_LT((*matrix * lucky.x - ones).norm(), 1e-14);
    }

    // A breakdown on a singular system ends short with no progress: a stall
    // at once, with a finite answer rather than a division by zero.
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(2, 2);
    N(0, 1) = 1.0;
    const Solution singular = gmres(dense(N), nullptr, VectorXd::Unit(2, 0), SolverControl{50, 1e-8}, 3);
    EXPECT_EQ(singular.record.state(), ConvergenceState::not_converged) << singular.record.message();
    EXPECT_EQ(singular.record.iterations(), 1);
    EXPECT_TRUE(singular.x.allFinite());
}

// ---------------------------------------------------------------- strips

TEST(StripBlocks, RingsOfTheWingAndAPreconditionerThatPaysOff) {
    const auto mesh = suscap::testing::rectangular_wing(6.0, 8, 10);
    const auto blocks = strip_blocks(mesh.surface, {mesh.wake});
    // Every panel in exactly one group.
    std::set<Index> seen;
    for (const auto& b : blocks) {
        for (Index p : b) EXPECT_TRUE(seen.insert(p).second) << p;
    }
    EXPECT_EQ(static_cast<Index>(seen.size()), mesh.surface.n());
    // Each strip's group is its ring of 2·nc panels, from its lower to its
    // upper trailing-edge panel.
    ASSERT_GE(blocks.size(), static_cast<size_t>(mesh.wake.n_strips()));
    for (Index s = 0; s < mesh.wake.n_strips(); ++s) {
        const auto& ring = blocks[static_cast<size_t>(s)];
        EXPECT_EQ(ring.size(), static_cast<size_t>(2 * mesh.nc));
        EXPECT_EQ(ring.front(), mesh.wake.lower[s]);
        EXPECT_EQ(ring.back(), mesh.wake.upper[s]);
    }

    // The wing's own system: with the strips' LU GMRES needs no more
    // iterations than without (the gain grows with the panel count; on a
    // model this small it is a step or two), to the same answer.
    Model m(mesh.surface, {mesh.wake}, 6.0, 1.0, 6.0);
    Suscap s(m, suscap::Freestream{5.0, 0, 0, 1.0}, "gradient", false);
    s.assemble_body();
    const suscap::WakeInfluence W = s.assemble_wake(false);
    Eigen::MatrixXd A = -(*s.C()) - W.dense();
    A.diagonal().array() += 1.0;
    const VectorXd b = (*s.B()) * VectorXd::Ones(A.rows());
    const BlockJacobi M(
        blocks,
        [&](const std::vector<Index>& rows, Eigen::MatrixXd& out) {
            for (size_t j = 0; j < rows.size(); ++j) {
                for (size_t i = 0; i < rows.size(); ++i) out(Index(i), Index(j)) = A(rows[i], rows[j]);
            }
        },
        A.rows(), 2);
    EXPECT_TRUE(M.regular());
    const Solution plain = gmres(dense(A), nullptr, b, SolverControl{400, 1e-8});
    const Solution pre = gmres(dense(A), &M, b, SolverControl{400, 1e-8});
    ASSERT_TRUE(pre.record.converged()) << pre.record.message();
    EXPECT_LE(pre.record.iterations(), plain.record.iterations());
    const VectorXd exact = A.partialPivLu().solve(b);
    EXPECT_LT((pre.x - exact).cwiseAbs().maxCoeff(), 1e-6 * exact.cwiseAbs().maxCoeff());
}

// ---------------------------------------------------------------- whole solves

SuscapOptions lu_only() {
    SuscapOptions o;
    o.krylov_min_panels = std::numeric_limits<Index>::max();
    return o;
}

SuscapOptions krylov_always(int workers = 0) {
    SuscapOptions o;
    o.krylov_min_panels = 1;
    o.workers = workers;
    return o;
}

Model glider_model() {
    namespace pm = panel_method;
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    return pm::build_model(pm::panel_loft(parts, spec, pm::PanelLoft{10, 6}), spec,
                           pm::PartSwitches{true, true, false, false}, 6)
        .model;
}

// A closed sphere of `bands` latitude bands, a rectangular wing with its wake
// (`chord` × `span` panels a side) and a small glider, each made afresh, with
// its onset flow.
struct ModelCase {
    std::string name;
    std::function<Model()> model;
    suscap::Freestream fs;
};

std::vector<ModelCase> body_wing_glider(int bands, int chord, int span) {
    const auto mesh = suscap::testing::rectangular_wing(6.0, chord, span);
    return {
        {"sphere", [bands] { return Model(suscap::testing::sphere(bands, 2 * bands)); }, {3.0, 1.0, 0.0, 1.0}},
        {"wing", [mesh] { return Model(mesh.surface, {mesh.wake}, 6.0, 1.0, 6.0); }, {5.0, 0.0, 0.0, 1.0}},
        {"glider", glider_model, {4.0, 0.0, 0.035, 12.0}},
    };
}

TEST(KrylovSolve, SameAnswerAsTheLuOnABodyAWingAndAGlider) {
    for (const ModelCase& c : body_wing_glider(12, 10, 10)) {
        SCOPED_TRACE(c.name);
        Model a = c.model(), b = c.model();
        const Result lu = *Suscap(a, c.fs, "gradient", false, lu_only()).run();
        const Result it = *Suscap(b, c.fs, "gradient", false, krylov_always()).run();
        EXPECT_FALSE(lu.linear.iterative);
        ASSERT_TRUE(it.linear.iterative);
        ASSERT_TRUE(it.linear.record);
        EXPECT_TRUE(it.linear.record->converged()) << it.linear.record->message();
        EXPECT_FALSE(it.linear.fell_back);
        EXPECT_LE(*it.linear.residual, 1e-8);
        EXPECT_NEAR(it.CL, lu.CL, 1e-6);
        EXPECT_LT((it.cp - lu.cp).cwiseAbs().maxCoeff(), 1e-4);
    }
}

TEST(KrylovSolve, SameBitsWhateverTheThreadCount) {
    const auto mesh = suscap::testing::rectangular_wing(4.0, 6, 6);
    std::vector<Result> results;
    for (int workers : {1, 5}) {
        Model m(mesh.surface, {mesh.wake}, 4.0, 1.0, 4.0);
        results.push_back(*Suscap(m, suscap::Freestream{4.0, 1.0, 0.0, 1.0}, "gradient", false,
                                  krylov_always(workers))
                               .run());
    }
    EXPECT_EXACT(results[1].phi, results[0].phi);
    EXPECT_EXACT(results[1].CL, results[0].CL);
}

TEST(KrylovSolve, AStalledSolveFallsBackToTheLuAndASingularOneIsRefused) {
    const auto mesh = suscap::testing::rectangular_wing(6.0, 8, 8);
    Model a(mesh.surface, {mesh.wake}, 6.0, 1.0, 6.0), b = a;
    const suscap::Freestream fs{5.0, 0.0, 0.0, 1.0};
    SuscapOptions starved = krylov_always();
    starved.krylov = SolverControl{2, 1e-8};
    const Result lu = *Suscap(a, fs, "gradient", false, lu_only()).run();
    const Result back = *Suscap(b, fs, "gradient", false, starved).run();
    ASSERT_TRUE(back.linear.record);
    EXPECT_FALSE(back.linear.record->converged());
    EXPECT_FALSE(back.linear.record->message().empty());
    EXPECT_TRUE(back.linear.fell_back);
    EXPECT_NEAR(back.CL, lu.CL, 1e-12);

    // A system that is singular: GMRES cannot solve it, and the LU behind it
    // refuses it by its condition estimate.
    Model s(suscap::testing::sphere(4, 8));
    Suscap solver(s, suscap::Freestream{}, "gradient", false, krylov_always());
    solver.assemble_body();
    suscap::WakeInfluence W;
    W.n_body = s.n_panels();
    for (Index k = 0; k < s.n_panels(); ++k) W.columns.push_back(k);
    W.W = suscap::RowMatrix::Identity(s.n_panels(), s.n_panels()) - *solver.C();
    EXPECT_THROW(solver.solve_potential(W), SingularSystem);
    ASSERT_TRUE(solver.linear_solve().record);
    EXPECT_FALSE(solver.linear_solve().record->converged());
    EXPECT_TRUE(solver.linear_solve().fell_back);
}

// ---------------------------------------------------------------- products on the fly

SuscapOptions stored_krylov() {
    SuscapOptions o = krylov_always();
    o.storage = suscap::InfluenceStorage::stored;
    return o;
}

SuscapOptions on_the_fly() {
    SuscapOptions o = krylov_always();
    o.storage = suscap::InfluenceStorage::on_the_fly;
    return o;
}

// The products evaluated from the kernels row by row reproduce the stored
// matrix's GMRES solve to rounding: both iterate on the same numbers.
TEST(OnTheFly, SameSolveAsTheStoredMatrixOnABodyAWingAndAGlider) {
    for (const ModelCase& c : body_wing_glider(18, 14, 16)) {
        SCOPED_TRACE(c.name);
        Model a = c.model(), b = c.model();
        Suscap stored(a, c.fs, "gradient", false, stored_krylov());
        Suscap fly(b, c.fs, "gradient", false, on_the_fly());
        EXPECT_FALSE(stored.on_the_fly());
        ASSERT_TRUE(fly.on_the_fly());
        const Result ref = *stored.run();
        const Result it = *fly.run();
        EXPECT_FALSE(fly.C());
        EXPECT_FALSE(ref.linear.on_the_fly);
        ASSERT_TRUE(it.linear.on_the_fly);
        ASSERT_TRUE(it.linear.record);
        EXPECT_TRUE(it.linear.record->converged()) << it.linear.record->message();
        EXPECT_LE(*it.linear.residual, 1e-8);
        EXPECT_NE(it.linear.summary().find("その場で計算"), std::string::npos);
        RecordProperty(c.name + "_panels", std::to_string(a.n_panels()));
        RecordProperty(c.name + "_dphi_relative",
                       cformat("%.2e", (it.phi - ref.phi).cwiseAbs().maxCoeff() / ref.phi.cwiseAbs().maxCoeff()));
        RecordProperty(c.name + "_dCL", cformat("%.2e", std::fabs(it.CL - ref.CL)));
        EXPECT_LE((it.phi - ref.phi).cwiseAbs().maxCoeff(), 1e-8 * ref.phi.cwiseAbs().maxCoeff());
        EXPECT_LE((it.cp - ref.cp).cwiseAbs().maxCoeff(), 1e-8 * ref.cp.cwiseAbs().maxCoeff());
        EXPECT_NEAR(it.CL, ref.CL, 1e-9);
        // The boundary residual from the solve's own b − A·φ is the one a
        // fresh product gives.
        EXPECT_NEAR(it.bc_residual, ref.bc_residual, 1e-9);
    }
}

// A sphere solved on the fly against the exact flow, Cp = 1 − 9/4 sin²ψ (ψ
// from the stream direction +x), at 800 and 3,200 panels: the mean error is
// of second order in the panel size (0.012 → 0.0030), the largest, at the
// polar triangles, of first order (0.070 → 0.038).
TEST(OnTheFly, RefinedSphereMatchesThePotentialFlow) {
    struct Errors {
        double worst = 0.0, mean = 0.0;
    };
    auto errors = [](int nt) {
        Model m(suscap::testing::sphere(nt, 2 * nt));
        Suscap s(m, suscap::Freestream{0.0, 0.0, 0.0, 1.0}, "gradient", false, on_the_fly());
        const Result r = *s.run();
        EXPECT_TRUE(r.linear.on_the_fly);
        EXPECT_TRUE(r.linear.record && r.linear.record->converged());
        Errors e;
        for (Index i = 0; i < m.n_panels(); ++i) {
            const suscap::Vec3 d = suscap::row3(m.surface.centroid(), i).normalized();
            const double error = std::fabs(r.cp[i] - (1.0 - 2.25 * (1.0 - d[0] * d[0])));
            e.worst = std::max(e.worst, error);
            e.mean += error / static_cast<double>(m.n_panels());
        }
        return e;
    };
    const Errors coarse = errors(20), fine = errors(40);
    RecordProperty("cp_error_max", cformat("%.4f → %.4f", coarse.worst, fine.worst));
    RecordProperty("cp_error_mean", cformat("%.5f → %.5f", coarse.mean, fine.mean));
    EXPECT_LT(fine.mean, coarse.mean / 3.0);
    EXPECT_LT(fine.worst, coarse.worst / 1.6);
    EXPECT_LT(fine.mean, 0.004);
    EXPECT_LT(fine.worst, 0.045);
}

// Without a stored matrix there is no LU to fall back on: a solve that does
// not converge is refused with its reason, a cancel is heard between
// products, and the velocity-influence method is not offered on the fly.
TEST(OnTheFly, NoConvergenceCancelAndTheInfluenceMethodAreRefused) {
    const auto mesh = suscap::testing::rectangular_wing(6.0, 8, 8);
    const suscap::Freestream fs{5.0, 0.0, 0.0, 1.0};
    Model a(mesh.surface, {mesh.wake}, 6.0, 1.0, 6.0), b = a, c = a;
    SuscapOptions starved = on_the_fly();
    starved.krylov = SolverControl{2, 1e-8};
    try {
        Suscap(a, fs, "gradient", false, starved).run();
        FAIL() << "no error";
    } catch (const suscap::SolveNotConverged& e) {
        EXPECT_NE(std::string(e.what()).find("LU 分解に切り替えられません"), std::string::npos) << e.what();
    }

    SuscapOptions cancelled = on_the_fly();
    int products = 0;
    // The assembly asks once per block of rows and once before the solve;
    // the products ask from then on.
    cancelled.cancel = [&] { return ++products > 6; };
    EXPECT_THROW(Suscap(b, fs, "gradient", false, cancelled).run(), Cancelled);

    EXPECT_THROW(Suscap(c, fs, "influence", false, on_the_fly()), InvalidValue);
}

TEST(KrylovSolve, KatzSameAnswerAsTheLuOnAWingAndAGlider) {
    namespace pm = panel_method;
    const auto mesh = suscap::testing::rectangular_wing(6.0, 10, 10);
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = pm::panel_loft(aircraft::build_aircraft(spec), spec, pm::PanelLoft{10, 6});
    const std::vector<std::pair<std::string, katz::KatzModel>> cases{
        {"wing", katz::model_from_suscap(Model(mesh.surface, {mesh.wake}, 6.0, 1.0, 6.0))},
        {"glider", katz::build_model(parts, spec, true, true, false, false, 4)},
    };
    katz::KatzSolveOptions lu_only, gmres_from_one;
    lu_only.krylov_min_panels = std::numeric_limits<Index>::max();
    gmres_from_one.krylov_min_panels = 1;
    for (const auto& [name, model] : cases) {
        SCOPED_TRACE(name);
        const katz::KatzPanelResult lu = katz::solve(model, 12.0, 4.0, 0.0, 1.225, {}, {}, lu_only);
        const katz::KatzPanelResult it = katz::solve(model, 12.0, 4.0, 0.0, 1.225, {}, {}, gmres_from_one);
        EXPECT_FALSE(lu.linear.iterative);
        ASSERT_TRUE(it.linear.iterative);
        ASSERT_TRUE(it.linear.record);
        EXPECT_TRUE(it.linear.record->converged()) << it.linear.record->message();
        EXPECT_FALSE(it.linear.fell_back);
        EXPECT_NEAR(it.CL, lu.CL, 1e-6);
        EXPECT_NEAR(it.CL_circulation, lu.CL_circulation, 1e-6);
        EXPECT_LT((it.cp - lu.cp).cwiseAbs().maxCoeff(), 1e-4);
    }
}

}  // namespace
}  // namespace halvane::panel_krylov
