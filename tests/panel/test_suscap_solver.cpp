// The panel-method solver: records, set-up, the dense solve and its failures,
// surface velocities and pressures, forces, the run driver and the far wake,
// checked on a sphere and a rectangular wing against classical results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/number_text.h"
#include "panel/suscap_shapes.h"
#include "panel/suscap_solver.h"
#include "panel/suscap_test_bodies.h"
#include "support/log_capture.h"

namespace halvane::suscap {
namespace {

Vec3 row(const Points& p, Index i) { return p.row(i).transpose(); }

// ---------------------------------------------------------------- records

TEST(Freestream, VectorAndText) {
    const Freestream f;
    EXPECT_EXACT(f.vector(), Vec3(1, 0, 0));
    EXPECT_EQ(f.str(), "alpha=0deg, beta=0deg, M=0, U=1");
    Freestream g{2.5, 0.0, 0.00001, 1e7};
    EXPECT_EQ(g.str(), "alpha=2.5deg, beta=0deg, M=1e-05, U=1e+07");
    Freestream up{90.0, 0.0, 0.0, 3.0};
    EXPECT_LT(std::abs(up.vector()[0]), 1e-15 * 3);
    EXPECT_DOUBLE_EQ(up.vector()[2], 3.0);
    Freestream side{37.0, 90.0, 0.0, 2.0};
    EXPECT_TRUE(side.vector().isApprox(Vec3(0, 2, 0), 1e-15));
    EXPECT_NEAR((Freestream{10, 5, 0, 4}.vector().norm()), 4.0, 1e-15);
}

TEST(Result, ReportLines) {
    Result r;
    r.cp = VectorXd::LinSpaced(3, -1.5, 0.75);
    r.CL = 0.5;
    r.CD = -0.25;
    r.bc_residual = 0.000123;
    r.seconds = 3.14159;
    const std::string six = r.report();
    EXPECT_EQ(std::count(six.begin(), six.end(), '\n'), 5);
    EXPECT_EQ(six.substr(0, 40), "  CL =  0.500000   CD = -0.250000   CY =");
    EXPECT_NE(six.find("  CX =  0.000000   CY_b= 0.000000   CZ =  0.000000"), std::string::npos);
    EXPECT_NE(six.find("  Cp: min=-1.5000 max= 0.7500"), std::string::npos);
    EXPECT_NE(six.find("max|V.n|/U = 1.230e-04"), std::string::npos);
    EXPECT_NE(six.find("  wall time = 3.14 s"), std::string::npos);
    r.patch_forces.insert_or_assign("wing", PatchForces{Vec3(0.01, 0, -0.2), Vec3(0.001, 0, 0)});
    r.patch_forces.insert_or_assign("horizontal_tail_part", PatchForces{});
    const std::string eight = r.report(std::vector<std::string>{"x"});
    EXPECT_EQ(eight, r.report());
    EXPECT_NE(eight.find("\n  --- 部位別 ---\n   wing             CX= 0.01000 CZ=-0.20000 Cl= 0.001000"),
              std::string::npos);
    EXPECT_NE(eight.find("   horizontal_tail_part CX="), std::string::npos);
    Result empty;
    EXPECT_THROW(empty.report(), InvalidValue);
}

// ---------------------------------------------------------------- dense solve

TEST(DenseSolve, SolvesOrRefusesSingularSystems) {
    Eigen::MatrixXd A(3, 3);
    A << 4, 1, 0, 1, 3, 1, 0, 1, 2;
    VectorXd x(3);
    x << 1, -2, 0.5;
    Eigen::MatrixXd work = A;
    EXPECT_TRUE(solve_dense(work, A * x).isApprox(x, 1e-14));

    Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(3, 3);
    EXPECT_THROW(solve_dense(zero, x), SingularSystem);
    Eigen::MatrixXd rank2 = A;
    rank2.row(2) = rank2.row(0) + 2 * rank2.row(1);
    EXPECT_THROW(solve_dense(rank2, x), SingularSystem);
    Eigen::MatrixXd nan = A;
    nan(1, 1) = std::nan("");
    EXPECT_THROW(solve_dense(nan, x), SingularSystem);

    // Larger than the blocks of the factorisation, with pivoting needed: the
    // same solution for any thread count, and accurate.
    const Index n = 300;
    Eigen::MatrixXd big = Eigen::MatrixXd::Random(n, n);
    const VectorXd want = VectorXd::LinSpaced(n, -1.0, 2.0);
    const VectorXd b = big * want;
    Eigen::MatrixXd w1 = big, w5 = big;
    const VectorXd x1 = solve_dense(w1, b, 1);
    EXPECT_EXACT(solve_dense(w5, b, 5), x1);
    EXPECT_LT((x1 - want).cwiseAbs().maxCoeff(), 1e-9);
    Eigen::MatrixXd near = big;
    near.col(7) = near.col(3) * 2.0;
    EXPECT_THROW(solve_dense(near, b), SingularSystem);
}

// ---------------------------------------------------------------- set-up

Model sphere_model(int nt) { return Model(testing::sphere(nt, 2 * nt)); }

testing::WingMesh wing_mesh() { return testing::rectangular_wing(6.0, 8, 8); }

Model wing_model(const testing::WingMesh& w) {
    return Model(w.surface, {w.wake}, 6.0, 1.0, 6.0, Vec3(0.25, 0, 0), "wing");
}

TEST(Suscap, SetUpWithoutAndWithTransformation) {
    const auto mesh = wing_mesh();
    Model m = wing_model(mesh);
    m.wakes[0].sign = -VectorXd::Ones(m.wakes[0].n_strips());
    halvane::testing::LogCapture logged;
    Suscap plain(m, Freestream{4.0, 0.0, 0.0, 2.0});
    EXPECT_EQ(logged.take(),
              "[suscap] panels : body " + std::to_string(m.n_panels()) + ",  wake " +
                  std::to_string(m.n_wake_panels()) + ",  beta=1.0000\n");
    EXPECT_EQ(&plain.cmodel(), &m);
    EXPECT_EXACT(plain.beta(), 1.0);
    EXPECT_FALSE(plain.R());
    EXPECT_EXACT(plain.u_comp(), Freestream({4.0, 0.0, 0.0, 2.0}).vector());
    EXPECT_EXACT(m.wakes[0].sign, VectorXd::Ones(m.wakes[0].n_strips()));  // the caller's wake was oriented

    logged.take();
    Suscap pg(m, Freestream{5.0, 0.0, 0.5, 3.0}, "gradient", true);
    EXPECT_NE(logged.take().find(",  beta=0.8660\n"), std::string::npos);
    EXPECT_NE(&pg.cmodel(), &m);
    EXPECT_EXACT(pg.u_comp(), Vec3(3.0, 0.0, 0.0));
    EXPECT_EQ(pg.cmodel().name, "wing_PG");

    try {
        Suscap sonic(m, Freestream{0, 0, 1.0, 1.0});
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "Prandtl-Glauert 変換は M_inf < 1 でのみ有効");
    }
    logged.take();
    Suscap quiet(m, Freestream{}, "Influence", false);
    quiet.assemble_body();
    quiet.run();
    EXPECT_EQ(logged.take(), "");
    EXPECT_FALSE(quiet.Cg() || quiet.Bg());  // only the exact text "influence" selects it
}

TEST(Suscap, InfluenceMethodOwnPanelCorrection) {
    Model m = sphere_model(4);
    Suscap s(m, Freestream{}, "influence", false);
    s.assemble_body();
    ASSERT_TRUE(s.Cg() && s.Bg());
    for (Index h = 0; h < m.n_panels(); ++h) {
        const Vec3 bg((*s.Bg())[0](h, h), (*s.Bg())[1](h, h), (*s.Bg())[2](h, h));
        EXPECT_NEAR(bg.dot(row(m.surface.normal(), h)), -1.0, 1e-12);
    }
    const RowMatrix* before = &*s.C();
    s.assemble_body();
    EXPECT_EQ(&*s.C(), before);
}

// ---------------------------------------------------------------- sphere

// Exact flow about a sphere of radius 1 in a uniform stream U along +x:
// perturbation potential φ = U x/(2 r³), surface Cp = 1 − 9/4 sin²ψ.
struct SphereErrors {
    double phi, cp, residual;
};

SphereErrors sphere_errors(int nt, const std::string& method) {
    Model m = sphere_model(nt);
    Suscap s(m, Freestream{0, 0, 0, 1.0}, method, false);
    const Result r = *s.run();
    SphereErrors e{0, 0, r.bc_residual};
    for (Index i = 0; i < m.n_panels(); ++i) {
        const Vec3 c = row(m.surface.centroid(), i);
        const Vec3 d = c.normalized();
        e.phi = std::max(e.phi, std::abs(r.phi[i] - d[0] / 2.0));
        const double sin2 = 1.0 - d[0] * d[0];
        e.cp = std::max(e.cp, std::abs(r.cp[i] - (1.0 - 2.25 * sin2)));
    }
    return e;
}

TEST(Sphere, PotentialAndPressureConvergeToTheExactFlow) {
    SphereErrors last{1e9, 1e9, 1e9};
    for (int nt : {6, 10, 16}) {
        const SphereErrors e = sphere_errors(nt, "gradient");
        EXPECT_LT(e.phi, 0.75 * last.phi) << nt;
        EXPECT_LT(e.cp, 0.75 * last.cp) << nt;
        last = e;
    }
    EXPECT_LT(last.phi, 0.01);
    EXPECT_LT(last.cp, 0.1);

    // The velocity-influence method converges too (to the same potential).
    const SphereErrors coarse = sphere_errors(6, "influence"), fine = sphere_errors(12, "influence");
    EXPECT_LT(fine.cp, 0.75 * coarse.cp);
    EXPECT_LT(fine.cp, 0.15);
}

// The same small sphere at the origin and metres from it (its panels the
// size of the default glider's wing-tip panels, where its tips are): the same
// errors against the exact flow. Each centroid lies in its own panel's plane
// only to the rounding of its coordinates; while the kernel took that
// rounding for a side, 63 of the 384 panels got the one-sided ±1 on
// themselves, a diagonal of 0 or 2 in I − C, and φ came out 357 radii off.
TEST(Sphere, SmallPanelsFarFromTheOriginSolveAsAtTheOrigin) {
    const double R = 0.02;
    std::vector<std::pair<double, double>> errors;
    for (const Vec3& centre : {Vec3(0, 0, 0), Vec3(0.3, 6.7, 1.0), Vec3(-40.0, 25.0, 3.0)}) {
        SCOPED_TRACE(cformat("centre (%g, %g, %g)", centre[0], centre[1], centre[2]));
        Model m(sphere(R, 24, 16, centre));
        Suscap s(m, Freestream{0, 0, 0, 1.0}, "gradient", false);
        const Result r = *s.run();
        double ephi = 0.0, ecp = 0.0;
        for (Index i = 0; i < m.n_panels(); ++i) {
            const Vec3 d = (row(m.surface.centroid(), i) - centre).normalized();
            ephi = std::max(ephi, std::abs(r.phi[i] - R * d[0] / 2.0));
            ecp = std::max(ecp, std::abs(r.cp[i] - (1.0 - 2.25 * (1.0 - d[0] * d[0]))));
        }
        errors.emplace_back(ephi / R, ecp);
    }
    // At the origin: the discretisation error of 24 × 16 panels.
    EXPECT_LT(errors[0].first, 0.01);
    EXPECT_LT(errors[0].second, 0.05);
    // Elsewhere the same to well within it (the rounding of the coordinates).
    for (size_t k = 1; k < errors.size(); ++k) {
        EXPECT_NEAR(errors[k].first, errors[0].first, 1e-6) << k;
        EXPECT_NEAR(errors[k].second, errors[0].second, 1e-5) << k;
    }
}

// Panels of no area (corners at one point, collapsed onto one edge, or onto
// a diagonal) added to a closed sphere carry no surface: by d'Alembert the
// sphere at incidence still feels no force, and every real panel keeps the
// pressure of the sphere without them. While a collapsed panel stood in its
// neighbours' gradient stencils (its centroid on the chord, inside the body)
// the sphere came out with CD = -0.052 and CL = 0.0058.
TEST(Sphere, PanelsOfNoAreaLeaveTheFlowAsItWas) {
    const PanelSet base = halvane::suscap::sphere(12, 9);
    const std::array<std::array<std::int64_t, 4>, 3> collapsed = {{{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 0, 1}}};
    for (const char* method : {"gradient", "influence"}) {
        Model clean(base);
        Suscap s0(clean, Freestream{5.0, 3.0, 0.0, 1.0}, method, false);
        const Result r0 = *s0.run();
        for (const auto& extra : collapsed) {
            SCOPED_TRACE(std::string(method) + cformat(" extra panel (%d %d %d %d)", int(extra[0]), int(extra[1]),
                                                       int(extra[2]), int(extra[3])));
            Quads q(base.n() + 1, 4);
            q.topRows(base.n()) = base.quads();
            q.row(base.n()) << extra[0], extra[1], extra[2], extra[3];
            Model m(PanelSet(base.nodes(), q));
            Suscap s(m, Freestream{5.0, 3.0, 0.0, 1.0}, method, false);
            const Result r = *s.run();
            ASSERT_TRUE(r.cp.allFinite());
            EXPECT_LT(std::abs(r.CL), 1e-9);
            EXPECT_LT(std::abs(r.CD), 1e-9);
            EXPECT_LT(std::abs(r.CY), 1e-9);
            EXPECT_LT((r.cp.head(base.n()) - r0.cp).cwiseAbs().maxCoeff(), 1e-9);
        }
    }
}

TEST(Sphere, FieldVelocitiesAndSymmetry) {
    Model m = sphere_model(12);
    Suscap s(m, Freestream{0, 0, 0, 2.0}, "gradient", false);
    EXPECT_THROW(s.velocity_at(Points::Zero(1, 3)), Error);  // nothing solved yet
    const Result r = *s.run();
    // Exact: V = U(1 + (1 − 3x²/r²)/(2r³), −3xy/(2r⁵), −3xz/(2r⁵)).
    Points p(4, 3);
    p << 2.0, 0.0, 0.0, 0.0, 2.5, 0.0, 1.2, 1.3, -0.4, -3.0, 0.5, 1.0;
    const Points v = s.velocity_at(p);
    for (Index i = 0; i < p.rows(); ++i) {
        const Vec3 x = row(p, i);
        const double rr = x.norm(), r3 = rr * rr * rr, r5 = r3 * rr * rr;
        const Vec3 exact = 2.0 * Vec3(1 + (1 - 3 * x[0] * x[0] / (rr * rr)) / (2 * r3), -3 * x[0] * x[1] / (2 * r5),
                                      -3 * x[0] * x[2] / (2 * r5));
        EXPECT_LT((row(v, i) - exact).norm(), 0.01 * 2.0) << i;
    }
    // Drag and lift of a closed body in potential flow vanish.
    EXPECT_LT(r.cf.norm(), 0.02);
    EXPECT_NEAR(r.cp.maxCoeff(), 1.0, 0.1);
    EXPECT_EQ(r.patch_forces.size(), 1u);
    EXPECT_EQ(r.patch_forces.begin()->first, "body");
}

// The reported residual: with the gradient method that of the equations the
// potential is solved from (rounding level for the solution, of order one
// for potentials that are not the solution), by LU and by GMRES alike; with
// the influence method the normal component of its surface velocity, which
// the discretisation leaves small but not zero.
TEST(Sphere, ResidualShowsAFailedSolution) {
    Model m = sphere_model(8);
    Suscap s(m, Freestream{0, 0, 0, 1.0}, "gradient", false);
    const Result r = *s.run();
    EXPECT_LT(r.bc_residual, 1e-10);
    const WakeInfluence W = s.assemble_wake(false);
    const auto [phi, un] = s.solve_potential(W);
    EXPECT_NEAR(s.boundary_residual(phi, un, W, nullptr), r.bc_residual, 1e-12);
    EXPECT_NEAR(s.boundary_residual(VectorXd::Zero(phi.size()), un, W, nullptr), 1.0, 1e-12);
    EXPECT_GT(s.boundary_residual(-phi, un, W, nullptr), 1.0);
    VectorXd off = phi;
    off[3] += 0.01;
    EXPECT_GT(s.boundary_residual(off, un, W, nullptr), 1e-3);
    VectorXd broken = phi;
    broken[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(s.boundary_residual(broken, un, W, nullptr)));

    // GMRES stops at its tolerance on the relative 2-norm residual, which
    // bounds the largest row relative to the largest |b| by √N times it.
    SuscapOptions krylov;
    krylov.krylov_min_panels = 1;
    Model mk = sphere_model(8);
    Suscap k(mk, Freestream{0, 0, 0, 1.0}, "gradient", false, krylov);
    const Result rk = *k.run();
    ASSERT_TRUE(rk.linear.iterative && !rk.linear.fell_back);
    EXPECT_LT(rk.bc_residual, std::sqrt(static_cast<double>(mk.n_panels())) * KRYLOV_CONTROL.tolerance);

    Model m2 = sphere_model(8);
    Suscap t(m2, Freestream{0, 0, 0, 1.0}, "influence", false);
    const double influence = t.run()->bc_residual;
    EXPECT_GT(influence, 1e-6);
    EXPECT_LT(influence, 0.15);
}

TEST(Suscap, SingularSystemIsRefused) {
    Model m = sphere_model(4);
    Suscap s(m, Freestream{}, "gradient", false);
    s.assemble_body();
    // A "wake" whose influence cancels the whole system matrix.
    WakeInfluence W;
    W.n_body = m.n_panels();
    for (Index k = 0; k < m.n_panels(); ++k) W.columns.push_back(k);
    W.W = RowMatrix::Identity(m.n_panels(), m.n_panels()) - *s.C();
    EXPECT_THROW(s.solve_potential(W), SingularSystem);
    EXPECT_FALSE(s.phi());
}

TEST(Suscap, FacesOnOneAnotherAreRefusedOnEveryPath) {
    // The two faces of a wing of no thickness, and a sphere with one panel
    // given twice (either way round), have no interior between the faces:
    // SUSCAP solved them all the same (the wing's CL 0.000 against 0.38 at
    // 0.01 % thickness, the sphere's CD -0.023 against 0). Refused, naming
    // the panels, by the LU and on the fly.
    const PanelSet ball = testing::sphere(8, 16);
    auto with_copy = [&](bool reversed) {
        Quads q(ball.n() + 1, 4);
        q.topRows(ball.n()) = ball.quads();
        const auto p = ball.quads().row(20);
        if (reversed) q.row(ball.n()) << p(3), p(2), p(1), p(0);
        else q.row(ball.n()) = p;
        return Model(PanelSet(ball.nodes(), q));
    };
    const std::vector<std::pair<std::string, Model>> cases{
        {"wing of no thickness", rectangular_wing(6.0, 1.0, 0.0, 8, 6)},
        {"panel given twice", with_copy(false)},
        {"panel given twice, reversed", with_copy(true)},
    };
    SuscapOptions fly;
    fly.storage = InfluenceStorage::on_the_fly;
    fly.krylov_min_panels = 1;
    for (const auto& [name, model] : cases) {
        for (const auto& options : {SuscapOptions{}, fly}) {
            SCOPED_TRACE(name + (options.storage == InfluenceStorage::on_the_fly ? ", on the fly" : ", LU"));
            Model m = model;
            Suscap s(m, Freestream{5.0, 0.0, 0.0, 1.0}, "gradient", false, options);
            try {
                s.run();
                ADD_FAILURE() << "no error";
            } catch (const SingularSystem& e) {
                EXPECT_NE(std::string(e.what()).find("重なったパネルがあります (パネル "), std::string::npos) << e.what();
            }
            EXPECT_FALSE(s.result());
        }
    }
    // A wing 0.01 % thick is no such case: its circulation lift is that of
    // the 1 % wing (0.3977 against 0.3965).
    Model thin = rectangular_wing(6.0, 1.0, 1e-4, 8, 6);
    Suscap s(thin, Freestream{5.0, 0.0, 0.0, 1.0}, "gradient", false);
    ASSERT_TRUE(s.run());
    Model thicker = rectangular_wing(6.0, 1.0, 0.01, 8, 6);
    Suscap s1(thicker, Freestream{5.0, 0.0, 0.0, 1.0}, "gradient", false);
    ASSERT_TRUE(s1.run());
    EXPECT_NEAR(s.lift_from_circulation(), s1.lift_from_circulation(), 0.01 * s1.lift_from_circulation());
}

TEST(Suscap, ANonFiniteSolveIsAnErrorAndANonFiniteRelaxationDiverges) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // The direct solve: a stream of no finite speed leaves no finite system.
    Model m = sphere_model(4);
    EXPECT_THROW(Suscap(m, Freestream{0, 0, 0, NaN}, "gradient", false).run(), SingularSystem);

    // The wake relaxation: a relaxation factor that is not a number moves
    // the wake to NaN; the record says so, and the run ends with the last
    // pass that had a finite wake.
    const auto mesh = testing::rectangular_wing(4.0, 5, 4);
    Model w = wing_model(mesh);
    Suscap s(w, Freestream{5.0, 0, 0, 1.0}, "gradient", false);
    const Result r = *s.run(3, NaN, 0.5);
    ASSERT_TRUE(r.wake_convergence);
    EXPECT_EQ(r.wake_convergence->state(), ConvergenceState::diverged);
    EXPECT_FALSE(r.wake_convergence->converged());
    EXPECT_EQ(r.wake_convergence->message().rfind("発散しました", 0), 0u) << r.wake_convergence->message();
    EXPECT_EQ(r.wake_iter, 0);
    EXPECT_TRUE(std::isfinite(r.CL));

    // A relaxation that settles: one residual per pass, converged.
    Model v = wing_model(mesh);
    const Result ok = *Suscap(v, Freestream{5.0, 0, 0, 1.0}, "gradient", false).run(3, 0.45, 0.5);
    ASSERT_TRUE(ok.wake_convergence);
    EXPECT_EQ(ok.wake_convergence->iterations(), 3);
    EXPECT_TRUE(ok.wake_convergence->converged()) << ok.wake_convergence->message();
    // No relaxation, no record.
    Model u = wing_model(mesh);
    EXPECT_FALSE(Suscap(u, Freestream{5.0, 0, 0, 1.0}, "gradient", false).run(0)->wake_convergence);
}

// A wake-relaxation pass reads settled only when each of CL, CY, Cl and Cn
// has stopped moving on a scale of its own. The figures are those of real
// passes: a flat elliptic wing at α 4°, β 5°, whose rolling moment one pass
// took from −0.00156 to −0.00028 on its way to +0.00030 (its CL 0.342) and
// the lift's scale had called settled; the default glider at β 5°, whose Cl
// one pass moved by a ninth; a mirror-symmetric airframe at no sideslip,
// whose lateral coefficients are rounding; the competition glider whose CY
// went from 0.42 to 0.36 while CL moved by 0.1 %.
TEST(Suscap, AWakePassIsSettledOnlyWhenEveryCoefficientStopsMovingOnItsOwnScale) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Pass {
        double CL, CY, Cl, Cn;
    };
    struct Row {
        const char* what;
        Pass before, now;
        bool settled;
    };
    const Row rows[] = {
        {"flat wing in sideslip, its rolling moment moved by 80 % of itself", {0.341800, -4.871e-4, -1.555e-3, 5.085e-5},
         {0.342155, -4.655e-4, -2.821e-4, 1.258e-4}, false},
        {"the same wing nearly settled, every coefficient moving by under 0.5 % of itself",
         {0.342000, -4.600e-4, 2.950e-4, 1.620e-4}, {0.342010, -4.601e-4, 2.951e-4, 1.6205e-4}, true},
        {"default glider at β 5°, Cl moved by a ninth", {0.677578, 2.128e-2, -1.371e-2, 2.642e-3},
         {0.679006, 2.027e-2, -1.223e-2, 2.709e-3}, false},
        {"symmetric airframe at no sideslip, lateral rounding", {0.865361, 1.005e-10, 4.345e-11, 3.350e-11},
         {0.866101, 4.243e-10, 3.860e-11, 1.040e-10}, true},
        {"symmetric airframe, lateral rounding grown to 4e-7 of CL", {1.197345, -1.695e-8, 4.322e-10, -3.722e-9},
         {1.197704, 4.228e-7, -8.190e-9, 9.479e-8}, true},
        {"symmetry broken while CL moved by 0.1 %", {0.80, 0.42, 0.0, 0.0}, {0.8008, 0.36, 0.0, 0.0}, false},
        {"CL moved by 1 %", {0.50, 0.0, 0.0, 0.0}, {0.505, 0.0, 0.0, 0.0}, false},
        {"a yawing moment that is not a number", {0.50, 0.0, 0.0, 0.0}, {0.50, 0.0, 0.0, NaN}, false},
    };
    const auto result = [](const Pass& p) {
        Result r;
        r.CL = p.CL;
        r.CY = p.CY;
        r.cm = Vec3(p.Cl, 0.01, p.Cn);
        return r;
    };
    for (const Row& row : rows) {
        ConvergenceRecord record(SolverControl{1, WAKE_TOLERANCE});
        record.add(relaxation_residual(result(row.now), result(row.before)));
        EXPECT_EQ(record.converged(), row.settled) << row.what << ": residual " << record.last_residual();
    }
}

TEST(Suscap, RefusesAModelTooLargeForTheMemory) {
    Model m = sphere_model(6);
    SuscapOptions small;
    small.memory_limit_bytes = 100'000;
    Suscap s(m, Freestream{}, "gradient", false, small);
    const std::uint64_t n = static_cast<std::uint64_t>(m.n_panels());
    EXPECT_GE(s.required_memory_bytes(), 3 * 8 * n * n);
    try {
        s.run();
        FAIL();
    } catch (const ModelTooLarge& e) {
        EXPECT_NE(std::string(e.what()).find("パネル数 72 "), std::string::npos) << e.what();
    }
    EXPECT_FALSE(s.C());
    SuscapOptions roomy;
    roomy.memory_limit_bytes = 1'000'000'000;
    Suscap ok(m, Freestream{}, "influence", false, roomy);
    EXPECT_GE(ok.required_memory_bytes(), 9 * 8 * n * n);
    EXPECT_NO_THROW(ok.run());
}

TEST(Suscap, SameResultsWhateverTheThreadCount) {
    const auto mesh = testing::rectangular_wing(4.0, 5, 4);
    std::vector<Result> results;
    for (int workers : {1, 3, 8}) {
        Model m = wing_model(mesh);
        SuscapOptions o;
        o.workers = workers;
        Suscap s(m, Freestream{5.0, 2.0, 0.0, 1.0}, "gradient", false, o);
        results.push_back(*s.run(1, 0.5, 0.5));
    }
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_EXACT(results[i].phi, results[0].phi);
        EXPECT_EXACT(results[i].cp, results[0].cp);
        EXPECT_EXACT(results[i].CL, results[0].CL);
        EXPECT_EXACT(results[i].bc_residual, results[0].bc_residual);
    }
}

TEST(Suscap, BitIdenticalSolutionsForOneAndManyThreadsOnALargerBody) {
    // 450 panels: several panels and bands of the blocked factorisation.
    std::vector<Result> results;
    for (int workers : {1, 6}) {
        Model m = sphere_model(15);
        SuscapOptions o;
        o.workers = workers;
        Suscap s(m, Freestream{3.0, 1.0, 0.0, 1.0}, "gradient", false, o);
        results.push_back(*s.run());
    }
    EXPECT_EXACT(results[1].phi, results[0].phi);
    EXPECT_EXACT(results[1].cp, results[0].cp);
    EXPECT_EXACT(results[1].bc_residual, results[0].bc_residual);
}

// ---------------------------------------------------------------- surface steps

TEST(SurfaceSteps, GradientStencilsAndCuts) {
    // A flat 4 × 4 sheet: a linear potential 2ξ + 3η is reproduced exactly.
    const int n = 4;
    Points nodes((n + 1) * (n + 1), 3);
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) nodes.row(i * (n + 1) + j) << j * 0.5, i * 0.7, 0.0;
    }
    Quads q(n * n, 4);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int a = i * (n + 1) + j;
            q.row(i * n + j) << a, a + 1, a + n + 2, a + n + 1;
        }
    }
    Model m(PanelSet(nodes, q));
    m.cut_pairs = {{5, 6}, {6, 5}};
    Suscap s(m, Freestream{}, "gradient", false);
    VectorXd phi(n * n);
    for (Index i = 0; i < n * n; ++i) phi[i] = 2 * m.surface.centroid()(i, 0) + 3 * m.surface.centroid()(i, 1);
    const Points vt = s.surface_gradient(phi);
    for (Index i = 0; i < n * n; ++i) EXPECT_TRUE(row(vt, i).isApprox(Vec3(2, 3, 0), 1e-12)) << i;
    EXPECT_EQ(s.cut_neighbors().at(5), std::set<Index>{6});
    EXPECT_EQ(s.cut_neighbors().at(6), std::set<Index>{5});
    for (std::int64_t j : std::vector<std::int64_t>(s.stencils()[5].data(), s.stencils()[5].data() + s.stencils()[5].size())) {
        EXPECT_NE(j, 6);
    }
    EXPECT_EQ(s.stencils()[0].size(), m.surface.neighbors()[0].size());

    // A panel with fewer than two stencil members keeps only the tangential
    // free stream.
    Points two(6, 3);
    two << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0;
    Quads q2(2, 4);
    q2 << 0, 1, 2, 3, 4, 5, 5, 4;
    Model lone(PanelSet(two, q2));
    Suscap t(lone, Freestream{}, "gradient", false);
    EXPECT_EXACT(t.surface_gradient(VectorXd::Ones(2)), Points::Zero(2, 3));
}

TEST(SurfaceSteps, NoSpuriousGradientAcrossEdgesOrAlongANearlyStraightStencil) {
    // φ = x has the 3-D gradient (1, 0, 0): its surface gradient can be no
    // larger anywhere. A box's panels reach over 90° edges, and the flat end
    // caps of a thin capped cylinder reach side panels ten radii long, whose
    // offsets lie almost along the cap's normal.
    struct Body {
        std::string name;
        PanelSet panels;
    };
    for (const Body& body : {Body{"box", weld(testing::box(3, 1.0, 0.7, 0.5))},
                             Body{"capped cylinder", circular_cylinder(0.05, 2.0, 16, 4, true)}}) {
        Model m(body.panels);
        Suscap s(m, Freestream{}, "gradient", false);
        VectorXd phi(m.n_panels());
        for (Index i = 0; i < m.n_panels(); ++i) phi[i] = m.surface.centroid()(i, 0);
        const Points vt = s.surface_gradient(phi);
        EXPECT_LT(vt.rowwise().norm().maxCoeff(), 1.05) << body.name;
    }

    // Three panels bent along a polygonal arc, the outer two at slightly
    // different angles, with the same potential 1 around 0 in the middle:
    // the two offsets from the middle are 3° short of one line, which fixes
    // the gradient along the arc only. Across it (along x) there is no
    // information, and none may be made up from the potential's curvature.
    Points nodes(8, 3);
    const double a = 20.0 * M_PI / 180.0, b = 23.0 * M_PI / 180.0;
    nodes << 0, -0.5, 0, 1, -0.5, 0, 1, 0.5, 0, 0, 0.5, 0,                                     //
        0, -0.5 - std::cos(a), -std::sin(a), 1, -0.5 - std::cos(a), -std::sin(a),             //
        0, 0.5 + std::cos(b), -std::sin(b), 1, 0.5 + std::cos(b), -std::sin(b);
    Quads q(3, 4);
    q << 0, 1, 2, 3, 4, 5, 1, 0, 3, 2, 7, 6;
    Model arc(PanelSet(nodes, q));
    Suscap t(arc, Freestream{}, "gradient", false);
    ASSERT_EQ(t.stencils()[0].size(), 2);
    VectorXd around(3);
    around << 0, 1, 1;
    const Points g = t.surface_gradient(around);
    EXPECT_LT(std::abs(g(0, 0)), 0.05);
}

TEST(SurfaceSteps, PhysicalVelocityAndPressure) {
    Model m = sphere_model(4);
    Suscap inc(m, Freestream{0, 0, 0, 1.0}, "gradient", false);
    Points V(3, 3);
    V << 0, 0, 0, 1, 0, 0, 0.6, 0.8, 0;
    EXPECT_EXACT(inc.physical_velocity(V), V);
    const VectorXd cp = inc.pressure(V);
    EXPECT_EXACT(cp[0], 1.0);
    EXPECT_EXACT(cp[1], 0.0);
    EXPECT_NEAR(cp[2], 0.0, 1e-15);

    // At M 0.6 (β 0.8) the perturbation of the transformed velocity grows by
    // 1/β² along the stream and 1/β across it, and the panel keeps the part
    // along its surface.
    Suscap m6(m, Freestream{0, 0, 0.6, 1.0}, "gradient", false);
    Points c(1, 3);
    c << 1.1, 0.1, 0.1;
    const Vec3 mapped(1.15625, 0.125, 0.125);
    const Vec3 n = row(m.surface.normal(), 0);
    const Vec3 along = row(m6.physical_velocity(c), 0);
    EXPECT_TRUE(along.isApprox(mapped - mapped.dot(n) * n, 1e-14));
    EXPECT_NEAR(along.dot(n), 0.0, 1e-14);

    Suscap m5(m, Freestream{0, 0, 0.5, 1.0}, "gradient", false);
    Points q(3, 3);
    q << 0, 0, 0, 1, 0, 0, 4.6, 0, 0;
    const VectorXd cpc = m5.pressure(q);
    EXPECT_NEAR(cpc[0], 1.06407, 5e-6);  // isentropic stagnation pressure at M = 0.5
    EXPECT_NEAR(cpc[1], 0.0, 1e-15);
    EXPECT_NEAR(cpc[2], -2.0 / (1.4 * 0.25), 1e-6);  // vacuum floor

    // Limiting case M → 0: the isentropic Cp tends to 1 − q², its series
    // (1 − q²) + M²/4·(1 − q²)² + O(M⁴), down to Mach numbers at which
    // 1 + (γ−1)/2·M²·(1 − q²) rounds to 1.
    Points slow(3, 3);
    slow << 0, 0, 0, 0.5, 0, 0, 1.4, 0.3, 0;
    for (const double mach : {1e-3, 1e-5, 1e-7, 1e-9, 1e-12}) {
        SCOPED_TRACE(mach);
        Suscap low(m, Freestream{0, 0, mach, 1.0}, "gradient", false);
        const VectorXd cpl = low.pressure(slow);
        for (Index i = 0; i < slow.rows(); ++i) {
            const double inc = 1.0 - row(slow, i).squaredNorm();
            EXPECT_NEAR(cpl[i], inc + 0.25 * mach * mach * inc * inc, 1e-13);
        }
    }
}

TEST(Forces, BodyAndWindAxes) {
    Points nodes(4, 3);
    nodes << 0.5, -0.5, 0, 1.5, -0.5, 0, 1.5, 0.5, 0, 0.5, 0.5, 0;
    Quads q(1, 4);
    q << 0, 1, 2, 3;
    Model m(PanelSet(nodes, q));
    Suscap s(m, Freestream{}, "gradient", false);
    const auto [cf, cm] = s.forces(VectorXd::Constant(1, -1.0));
    EXPECT_TRUE(cf.isApprox(Vec3(0, 0, 1)));
    EXPECT_TRUE(cm.isApprox(Vec3(0, -1, 0)));  // suction behind the reference point: nose down
    EXPECT_EXACT(s.forces(VectorXd::Constant(1, -1.0), std::vector<bool>{false}).first, Vec3::Zero());
    EXPECT_EXACT(s.forces(VectorXd::Constant(1, -1.0), std::vector<bool>{true}).first, cf);
    EXPECT_EXACT(s.wind_axes(Vec3(0.1, 0.2, 0.3)), Vec3(0.3, 0.1, 0.2));

    Model closed = sphere_model(6);
    Suscap c(closed, Freestream{10, 0, 0, 1}, "gradient", false);
    EXPECT_LT(c.forces(VectorXd::Constant(closed.n_panels(), 0.7)).first.norm(), 1e-14);
    const Vec3 w = c.wind_axes(Vec3(0, 0, 1));
    EXPECT_NEAR(w[0], std::cos(10 * M_PI / 180), 1e-15);
    EXPECT_NEAR(w[1], std::sin(10 * M_PI / 180), 1e-15);
    EXPECT_EXACT(w[2], 0.0);
    Suscap side(closed, Freestream{0, 90, 0, 1}, "gradient", false);
    const Vec3 sw = side.wind_axes(Vec3(0.1, 0.2, 0.3));
    EXPECT_NEAR(sw[1], 0.2, 1e-15);
    EXPECT_NEAR(sw[2], -0.1, 1e-15);
}

// ---------------------------------------------------------------- far wake

TEST(FarWake, CirculationLiftOfOneStripAndTrefftzDragOfAnEllipticLoad) {
    // One strip of strength 1 between filament ends at (y, z) = (±1, 0):
    // CL = 4/(S U β), its sign following the filament order.
    Lines lines(2, 2);
    lines.set_node(0, 0, Vec3(0, -1, 0));
    lines.set_node(0, 1, Vec3(5, -1, 0));
    lines.set_node(1, 0, Vec3(0, 1, 0));
    lines.set_node(1, 1, Vec3(5, 1, 0));
    IndexArray one(1);
    one << 0;
    const std::vector<VectorXd> g = {VectorXd::Ones(1)};
    EXPECT_NEAR(circulation_lift({Wake(lines, one, one)}, g, 2.0, 3.0, 0.8), 4.0 / (2.0 * 3.0 * 0.8), 1e-15);
    Lines rev(2, 2);
    for (int j = 0; j < 2; ++j) {
        rev.set_node(0, j, lines.node(1, j));
        rev.set_node(1, j, lines.node(0, j));
    }
    EXPECT_NEAR(circulation_lift({Wake(rev, one, one)}, g, 2.0, 3.0, 0.8), -4.0 / (2.0 * 3.0 * 0.8), 1e-15);
    EXPECT_THROW(trefftz_induced_drag({}, {}, 1, 1, 1), InvalidValue);
    EXPECT_EXACT(circulation_lift({}, {}, 1, 1, 1), 0.0);

    // An elliptic load Γ = √(1 − (2y/b)²) on n cosine-spaced strips of a span
    // b = 2 (S = 1, so A = 4): the span efficiency CL²/(πA·CDi) is 1 for the
    // continuous sheet (Munk); the sum approaches it from the strip values.
    // The same trace reversed, and turned upright (a fin's sheet), gives
    // the same drag.
    struct Case {
        int strips;
        double tolerance;
    };
    for (const Case c : {Case{20, 0.012}, Case{40, 0.005}, Case{80, 0.002}}) {
        auto wake = [&](double sign, bool upright) {
            Lines l(c.strips + 1, 2);
            for (int i = 0; i <= c.strips; ++i) {
                const double y = -sign * std::cos(M_PI * i / c.strips);
                const Vec3 p = upright ? Vec3(0, 0, y) : Vec3(0, y, 0);
                l.set_node(i, 0, p);
                l.set_node(i, 1, p + Vec3(10, 0, 0));
            }
            return Wake(l, IndexArray::Zero(c.strips), IndexArray::Zero(c.strips));
        };
        VectorXd gamma(c.strips);
        for (int i = 0; i < c.strips; ++i) {
            const double y = -0.5 * (std::cos(M_PI * i / c.strips) + std::cos(M_PI * (i + 1) / c.strips));
            gamma[i] = std::sqrt(1.0 - y * y);
        }
        const double cl = circulation_lift({wake(1, false)}, {gamma}, 1.0, 1.0, 1.0);
        const double cdi = trefftz_induced_drag({wake(1, false)}, {gamma}, 1.0, 1.0, 1.0);
        EXPECT_NEAR(cl * cl / (M_PI * 4.0 * cdi), 1.0, c.tolerance) << c.strips;
        const VectorXd reversed = gamma.reverse();
        EXPECT_NEAR(trefftz_induced_drag({wake(-1, false)}, {reversed}, 1.0, 1.0, 1.0), cdi, 1e-12 * cdi);
        EXPECT_NEAR(trefftz_induced_drag({wake(1, true)}, {gamma}, 1.0, 1.0, 1.0), cdi, 1e-12 * cdi);
    }
}

// A rectangular wing of aspect ratio 6 with a 12 % symmetric section at 4°.
// Its lift slope must lie between the lifting-surface value of the thin wing
// (Helmbold, 2πA/(2 + √(A² + 4)) = 4.53 per radian) less 5 % for the coarse
// panelling, and the elliptic lifting-line value with the two-dimensional
// thickness gain of potential flow, 2π(1 + 0.77t)·A/(A + 2) = 5.09. Its span
// efficiency must lie between 0.85 and the elliptic optimum 1 (lifting-line
// theory gives about 0.95 for this planform). Circulation and pressure lift
// agree.
TEST(Wing, LiftSlopeSpanEfficiencyAndCirculation) {
    const auto mesh = testing::rectangular_wing(6.0, 16, 16);
    Model m = wing_model(mesh);
    const double alpha = 4.0, A = 6.0;
    Suscap s(m, Freestream{alpha, 0, 0, 1.0}, "gradient", false);
    const Result r = *s.run();
    const double cl_circ = s.lift_from_circulation();
    const double cdi = s.induced_drag_trefftz();
    const double slope = r.CL / (alpha * M_PI / 180.0);
    const double helmbold = 2 * M_PI * A / (2 + std::sqrt(A * A + 4));
    const double upper = 2 * M_PI * (1 + 0.77 * 0.12) * A / (A + 2);
    EXPECT_GT(slope, 0.95 * helmbold);
    EXPECT_LT(slope, upper);
    EXPECT_GT(cl_circ / (alpha * M_PI / 180.0), 0.95 * helmbold);
    EXPECT_NEAR(cl_circ, r.CL, 0.05 * r.CL);

    const double e = cl_circ * cl_circ / (M_PI * A * cdi);
    EXPECT_GT(e, 0.85);
    EXPECT_LT(e, 1.0);
    EXPECT_LT(std::abs(r.cm[0]), 1e-3);  // symmetric wing: no rolling moment
    // The centre of pressure of a symmetric section lies near the quarter
    // chord: the moment about the leading edge is about −CL/4.
    Model at_le(mesh.surface, {}, 6.0, 1.0, 6.0, Vec3::Zero());
    const auto [cf_le, cm_le] = Suscap(at_le, Freestream{alpha, 0, 0, 1.0}, "gradient", false).forces(r.cp);
    const double x_cp = -cm_le[1] / cf_le[2];
    EXPECT_GT(x_cp, 0.2);
    EXPECT_LT(x_cp, 0.3);
    EXPECT_TRUE(std::isfinite(r.bc_residual));
}

TEST(Wing, ThinSectionsKeepTheirPressureLift) {
    // Across a thin leading edge the upper and the lower panel's centres lie
    // straight across from one another: their offset in the panel's plane
    // all but vanishes, and Δφ over it made a gradient of thousands of
    // free-stream speeds (CL 64.7 at 0.1 % thick, 645 at 0.01 %, against a
    // circulation lift of 0.398; 0.434 against 0.400 at 9 % on 20 points).
    // Over the path along the surface the pressure lift is the wake's.
    struct Case {
        double thickness;
        int chord_points;
    };
    for (const Case c : {Case{0.01, 8}, Case{1e-4, 8}, Case{0.09, 20}}) {
        SCOPED_TRACE(cformat("t %g, %d points", c.thickness, c.chord_points));
        Model m = rectangular_wing(6.0, 1.0, c.thickness, c.chord_points, 6);
        Suscap s(m, Freestream{5.0, 0.0, 0.0, 1.0}, "gradient", false);
        const Result r = *s.run();
        const double circulation = s.lift_from_circulation();
        EXPECT_NEAR(r.CL, circulation, 0.03 * circulation);
        EXPECT_GT(r.cp.minCoeff(), -5.0);
    }

    // A section of no thickness at the tip: the upper and the lower panel
    // beside it there meet along the leading edge and along the tip's edge,
    // three nodes in common, and the path between their centres runs over
    // one of those edges, not over the diagonal two of the nodes span (CL
    // 1.61 and Cp −538 on 8 strips, 2.07 and −2862 on 16, against a wake's
    // lift of 0.238 and 0.229, and 0.244 for a tip 1e-5 thick). The pressure
    // lift is the limit of ever thinner tips and close to the wake's.
    for (const int strips : {8, 16}) {
        SCOPED_TRACE(cformat("%d strips", strips));
        auto lift = [strips](double tip_thickness) {
            const std::vector<Section> sections{{Vec3(0, 0, 0), 1.0, 0.09, 0.0},
                                                {Vec3(0, 3, 0), 1.0, tip_thickness, 0.0}};
            const WakeSpec wake{"wing", Vec3::UnitX(), wake_stations(40.0, 12), Vec3::Zero(), std::nullopt};
            Model m = assemble({lifting_surface(sections, 12, strips)}, {wake}, 3.0, 1.0, 3.0);
            Suscap s(m, Freestream{4.0, 0.0, 0.0, 1.0}, "gradient", false);
            const Result r = *s.run();
            return std::array<double, 3>{r.CL, s.lift_from_circulation(), r.cp.minCoeff()};
        };
        const auto [cl, circulation, cp_min] = lift(0.0);
        EXPECT_NEAR(cl, lift(1e-5)[0], 0.01 * cl);
        EXPECT_NEAR(cl, circulation, 0.04 * circulation);
        EXPECT_GT(cp_min, -5.0);
    }
}

TEST(Wing, RunDriverPassesAndRelaxedWake) {
    const auto mesh = testing::rectangular_wing(4.0, 5, 4);
    Model m = wing_model(mesh);
    const Lines straight = m.wakes[0].lines;
    Suscap s(m, Freestream{6.0, 0, 0, 1.0}, "gradient", true);
    halvane::testing::LogCapture logged;
    EXPECT_FALSE(s.run(-1).has_value());
    EXPECT_TRUE(s.C().has_value());
    EXPECT_FALSE(s.result().has_value());
    const Result r = *s.run(2, 1.0, 0.5);
    const std::string log = logged.take();
    EXPECT_NE(log.find("[suscap] iter 0: CL="), std::string::npos);
    EXPECT_NE(log.find("[suscap] iter 2: CL="), std::string::npos);
    EXPECT_EQ(log.find("iter 3"), std::string::npos);
    // The body matrices are assembled once, by the first run.
    EXPECT_EQ(log.find("influence coefficients"), log.rfind("influence coefficients"));
    EXPECT_EQ(r.wake_iter, 2);
    EXPECT_EXACT(s.result()->CL, r.CL);
    // The caller's wake (no transformation) now follows the flow: x and the
    // trailing edge fixed, the far end risen with the stream (6° in body
    // axes) but held below the stream's line by the downwash.
    const Wake& w = m.wakes[0];
    const Index S = w.n_stations();
    EXPECT_EXACT(w.lines(2, 0, 2), straight(2, 0, 2));
    EXPECT_EXACT(w.lines(2, S, 0), straight(2, S, 0));
    const double rise = (w.lines(2, S, 0) - 1.0) * std::tan(6.0 * M_PI / 180.0);
    EXPECT_GT(w.lines(2, S, 2), 0.3 * rise);
    EXPECT_LT(w.lines(2, S, 2), rise);
    EXPECT_GT(s.lift_from_circulation(), 0.0);

    Model bare(mesh.surface);
    Suscap b(bare, Freestream{6.0, 0, 0, 1.0}, "gradient", false);
    EXPECT_EQ(b.run(3)->wake_iter, 0);
    EXPECT_THROW(b.induced_drag_trefftz(), InvalidValue);
    EXPECT_EXACT(b.lift_from_circulation(), 0.0);
}

// A straight wake may run through another part (the main wing's through the
// fin). Inside a closed body there is no flow to follow: there the
// potential's velocity, its x part near zero, gave a slope cut only by the
// limit, and the middle filament inside this box fell at −0.27 (the default
// glider's root filament inside the fin dived into the boom: Cp −2·10⁴ there
// and a side force of 0.5 at no sideslip). Inside it goes with the onset
// flow; outside it still bends to the local flow, below the stream.
TEST(Wing, AFilamentInsideABodyGoesWithTheOnsetFlow) {
    const auto mesh = testing::rectangular_wing(4.0, 5, 4);
    const PanelSet box = testing::box(3, 1.0, 0.6, 0.6);
    const PanelSet placed(box.nodes().rowwise() + Eigen::RowVector3d(3.5, -0.3, -0.3), box.quads());
    Model m(PanelSet::merge({{"wing", &mesh.surface}, {"box", &placed}}), {mesh.wake}, 4.0, 1.0, 4.0);
    Suscap s(m, Freestream{6.0, 0, 0, 1.0}, "gradient", false);
    s.run(1, 1.0, 0.5);
    const Lines& f = m.wakes[0].lines;
    const auto slope = [&f](Index j, int c) { return (f(2, j + 1, c) - f(2, j, c)) / (f(2, j + 1, 0) - f(2, j, 0)); };
    const double onset = std::tan(6.0 * DEG);
    // The middle filament's segment from x 2.9 to 5.2 has its midpoint in the box.
    EXPECT_NEAR(slope(2, 2), onset, 1e-9);
    EXPECT_NEAR(slope(2, 1), 0.0, 1e-9);
    for (const Index j : {1, 3}) {
        EXPECT_GT(slope(j, 2), 0.0) << j;
        EXPECT_LT(slope(j, 2), 0.9 * onset) << j;
    }
}

// A link between two panel centres that passes through a wake sheet turns
// the sheet's jump in potential into a surface speed, so it stays out of the
// stencils; once a relaxation has moved the sheet, that holds for the moved
// sheet. A tall box behind a small wing: its straight wake cuts the box's
// sides between two rows of panel centres, the relaxed one (it rises with
// the flow) higher up. The model's cut pairs are the straight sheet's. The
// stencils used to keep them after the relaxation and to keep the links
// across the moved sheet (the default glider's fin: Cp −308 where the
// relaxed wing sheet crossed it).
TEST(Wing, StencilLinksAreCutWhereTheRelaxedWakeCrosses) {
    const auto mesh = testing::rectangular_wing(4.0, 5, 4);
    const PanelSet box = testing::box(6, 1.0, 0.6, 1.2);
    const PanelSet placed(box.nodes().rowwise() + Eigen::RowVector3d(3.5, -0.3, -0.45), box.quads());
    Model m(PanelSet::merge({{"wing", &mesh.surface}, {"box", &placed}}), {mesh.wake}, 4.0, 1.0, 4.0);
    // Whether the segment from a to b passes through the triangle (u, v, w).
    const auto through = [](const Vec3& a, const Vec3& b, const Vec3& u, const Vec3& v, const Vec3& w) {
        const Vec3 n = (v - u).cross(w - u);
        const double da = (a - u).dot(n), db = (b - u).dot(n);
        if (!(da * db < 0.0)) return false;
        const Vec3 x = a + da / (da - db) * (b - a);
        const double s1 = (v - u).cross(x - u).dot(n), s2 = (w - v).cross(x - v).dot(n),
                     s3 = (u - w).cross(x - w).dot(n);
        return (s1 >= 0.0 && s2 >= 0.0 && s3 >= 0.0) || (s1 <= 0.0 && s2 <= 0.0 && s3 <= 0.0);
    };
    const auto crosses = [&](const std::vector<Wake>& wakes, Index i, Index j) {
        const Vec3 a = row(m.surface.centroid(), i), b = row(m.surface.centroid(), j);
        for (const Wake& w : wakes) {
            const Corners c = w.quads().first;
            for (Index q = 0; q < c.rows(); ++q) {
                std::array<Vec3, 4> k;
                for (int e = 0; e < 4; ++e) k[static_cast<size_t>(e)] = c.block<1, 3>(q, 3 * e).transpose();
                if (through(a, b, k[0], k[1], k[2]) || through(a, b, k[0], k[2], k[3])) return true;
            }
        }
        return false;
    };
    // The box's links (the wing's own are cut at its trailing edge only).
    std::vector<std::pair<Index, Index>> links;
    for (Index i = mesh.surface.n(); i < m.n_panels(); ++i) {
        const IndexArray& nb = m.surface.neighbors()[static_cast<size_t>(i)];
        for (Index k = 0; k < nb.size(); ++k) {
            if (nb[k] != i) links.emplace_back(i, nb[k]);
        }
    }
    const std::vector<Wake> straight = m.wakes;
    for (const auto& [i, j] : links) {
        if (crosses(straight, i, j)) m.cut_pairs.emplace_back(i, j);
    }
    m.wake_cut_pairs = m.cut_pairs;
    ASSERT_FALSE(m.cut_pairs.empty());
    Suscap s(m, Freestream{6.0, 0, 0, 1.0}, "gradient", false);
    s.run(1, 1.0, 0.5);
    long moved_only = 0, straight_only = 0;
    for (const auto& [i, j] : links) {
        const bool now = crosses(m.wakes, i, j), before = crosses(straight, i, j);
        moved_only += now && !before;
        straight_only += before && !now;
        const IndexArray& st = s.stencils()[static_cast<size_t>(i)];
        const bool kept = std::find(st.data(), st.data() + st.size(), j) != st.data() + st.size();
        EXPECT_NE(kept, now) << i << " – " << j << (now ? " crosses the moved sheet" : " crosses none");
    }
    // The sheet moved across the rows of panel centres.
    EXPECT_GT(moved_only, 0);
    EXPECT_GT(straight_only, 0);
}

// A relaxation pass handed from one solver to another: relax_wakes after a
// solve and place_wakes on a new solver of the same model and stream give
// the second pass of run(1) (the aircraft analysis lofts its fin again
// between passes this way): the same stencils, cut against the moved sheet,
// the same loads, and the far wake still the sheet as given. A tall box
// behind a small wing, across whose sides the relaxed sheet rises.
TEST(Wing, ARelaxationPassCarriedToANewSolverIsTheRunsNextPass) {
    const auto mesh = testing::rectangular_wing(4.0, 5, 4);
    const PanelSet box = testing::box(6, 1.0, 0.6, 1.2);
    const PanelSet placed(box.nodes().rowwise() + Eigen::RowVector3d(3.5, -0.3, -0.45), box.quads());
    const auto model = [&] {
        return Model(PanelSet::merge({{"wing", &mesh.surface}, {"box", &placed}}), {mesh.wake}, 4.0, 1.0, 4.0);
    };
    for (const double mach : {0.0, 0.4}) {
        SCOPED_TRACE(::testing::Message() << "M " << mach);
        const Freestream fs{6.0, 0.0, mach, 1.0};
        Model whole = model(), first = model(), second = model();
        Suscap run(whole, fs, "gradient", false);
        const Result two = *run.run(1, 0.45, 0.5);
        Suscap before(first, fs, "gradient", false);
        EXPECT_THROW(before.relax_wakes(0.45, 0.5), InvalidValue);
        before.run(0, 0.45, 0.5);
        ASSERT_TRUE(before.relax_wakes(0.45, 0.5));
        Suscap after(second, fs, "gradient", false);
        after.place_wakes(before.wakes());
        const Result carried = *after.run(0, 0.45, 0.5);
        EXPECT_NEAR(carried.CL, two.CL, 1e-9);
        EXPECT_NEAR(carried.CD, two.CD, 1e-9);
        EXPECT_NEAR(after.induced_drag_trefftz(), run.induced_drag_trefftz(), 1e-9);
        EXPECT_NEAR(after.lift_from_circulation(), run.lift_from_circulation(), 1e-9);
        EXPECT_EQ(after.stencils().size(), run.stencils().size());
        for (size_t i = 0; i < run.stencils().size(); ++i) {
            EXPECT_TRUE(after.stencils()[i].matrix() == run.stencils()[i].matrix()) << "panel " << i;
        }
        std::vector<Wake> shorter = before.wakes();
        shorter[0] = make_straight_wake(Points(Eigen::MatrixXd::Zero(2, 3)), Vec3(1, 0, 0), VectorXd::Ones(1),
                                        IndexArray::Zero(1), IndexArray::Zero(1));
        EXPECT_THROW(after.place_wakes(shorter), InvalidValue);
    }
}

// Compressibility by the Prandtl-Glauert transformation: the lift of a finite
// wing grows as in the classical compressible lifting-surface estimate,
// CLα = 2πA/(2 + √(A²β² + 4)), by 1.10 for A = 6 at M = 0.5; the caller's
// wake is left as it was.
TEST(Wing, PrandtlGlauertLiftGain) {
    const auto mesh = wing_mesh();
    Model m0 = wing_model(mesh), m5 = wing_model(mesh);
    Suscap inc(m0, Freestream{4.0, 0, 0, 1.0}, "gradient", false);
    Suscap com(m5, Freestream{4.0, 0, 0.5, 1.0}, "gradient", false);
    inc.run();
    com.run(1);
    const double A = 6.0, beta = std::sqrt(0.75);
    const double expected = (2 + std::sqrt(A * A + 4)) / (2 + std::sqrt(A * A * beta * beta + 4));
    EXPECT_NEAR(com.lift_from_circulation() / inc.lift_from_circulation(), expected, 0.03);
    EXPECT_EQ(m5.wakes[0].lines, mesh.wake.lines);
    // Field velocities come back in body axes: far upstream the free stream.
    Points far(1, 3);
    far << -200.0, 0.0, 0.0;
    EXPECT_TRUE(com.velocity_at(far).row(0).isApprox(Freestream{4.0, 0, 0.5, 1.0}.vector().transpose(), 1e-3));
}

// Kutta–Joukowski in sideslip: a strip's lift is ρUΓ times its extent
// across the stream, cos β of its span on a straight wing. Without the
// transformation the wakes stay in body axes; their circulation lift must
// still be the limit of the transformed runs as M → 0 (it was 0.29561
// against 0.27778 at 20°, 1/cos β too large), while without sideslip
// nothing changes.
TEST(Wing, CirculationLiftInSideslipIsTheIncompressibleLimit) {
    const auto mesh = wing_mesh();
    for (const double beta : {0.0, 20.0}) {
        Model m0 = wing_model(mesh), m1 = wing_model(mesh);
        Suscap inc(m0, Freestream{4.0, beta, 0.0, 1.0}, "gradient", false);
        Suscap near(m1, Freestream{4.0, beta, 1e-3, 1.0}, "gradient", false);
        const Result r0 = *inc.run(), r1 = *near.run();
        EXPECT_NEAR(r0.CL, r1.CL, 1e-4 * r1.CL) << beta;
        EXPECT_NEAR(inc.lift_from_circulation(), near.lift_from_circulation(), 1e-4 * near.lift_from_circulation())
            << beta;
    }
}

}  // namespace
}  // namespace halvane::suscap
