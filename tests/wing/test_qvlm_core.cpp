// Lan's quasi-vortex-lattice method: the two-dimensional solvers against the
// thin-airfoil closed forms (flat plate, w = x − ½, the flapped plate), the
// strip geometry and horseshoe kernel, the far-field drag against the
// elliptic loading, and the wing solution against Lan's published Warren-12
// values, a refined Katz–Plotkin lattice, the Göthert rule, and the
// near-field/far-field drag balance of a cambered, twisted wing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/errors.h"
#include "wing/katz_lattice.h"
#include "wing/katz_solver.h"
#include "wing/qvlm_core.h"

using namespace halvane;
using namespace halvane::wing::qvlm;
using Eigen::VectorXd;
using std::numbers::pi;

namespace {

ChordFunction constant(double value) {
    return [value](const VectorXd&) { return VectorXd::Constant(1, value); };
}

template <class F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const InvalidValue& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// --------------------------------------------------------------- 2-D airfoil

TEST(QvlmStations, CosineStationsInterleave) {
    const Stations c = control_stations(4);
    ASSERT_EQ(c.xi.size(), 5);
    EXPECT_EXACT(c.xi[0], 0.0);
    EXPECT_EXACT(c.xi[4], 1.0);
    EXPECT_NEAR(c.theta[1], pi / 4, 1e-15);
    const Stations c1 = control_stations(4, 1);
    ASSERT_EQ(c1.xi.size(), 4);
    EXPECT_EXACT(c1.xi[3], 1.0);
    EXPECT_NEAR(c1.theta[0], pi / 4, 1e-15);
    const Stations v = vortex_stations(4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(v.theta[k], (2 * k + 1) * pi / 8, 1e-15);
}

TEST(QvlmAirfoil, ClosedFormsForEveryN) {
    for (int N : {1, 2, 3, 8, 17}) {
        SCOPED_TRACE(N);
        // w = 1: γ = 2√((1 − x)/x), C = 2, cl = 2π.
        const Airfoil2DResult one = solve_airfoil(N, 0.7, constant(-5.0), constant(1.0));
        EXPECT_NEAR(one.C, 2.0, 1e-12);
        EXPECT_NEAR(one.cl, 2 * pi, 1e-12);
        for (int k = 0; k < N; ++k) EXPECT_NEAR(one.gamma[k], 2 * std::sqrt((1 - one.x[k]) / one.x[k]), 1e-10);
        EXPECT_NEAR(one.cm_le, N == 1 ? -pi : -pi / 2, 1e-12);
        EXPECT_NEAR(one.Cs(), 1.0, 1e-12);
        EXPECT_NEAR(one.ct(), 2 * pi, 1e-11);
        EXPECT_TRUE((one.w_control.array() == 1.0).all());  // alpha and dzdx ignored
        // Flat plate at α.
        const double a = 0.05;
        const Airfoil2DResult plate = solve_airfoil(N, a);
        EXPECT_NEAR(plate.C, 2 * a, 1e-13);
        EXPECT_NEAR(plate.cl, 2 * pi * a, 1e-13);
        EXPECT_NEAR(plate.x_cp(), N == 1 ? 0.5 : 0.25, 1e-12);
        // The conventional lattice carries the same plate exactly.
        const VlmAirfoil vlm = vlm_airfoil(N, a);
        EXPECT_NEAR(vlm.cl, 2 * pi * a, 1e-12);
        EXPECT_NEAR(vlm.cm_le, -pi * a / 2, 1e-12);
        if (N < 2) continue;
        // w = x − ½ (a parabolic mean line): C = 0, cl = π/2, cm = −π/4.
        const Airfoil2DResult para =
            solve_airfoil(N, 0.0, {}, [](const VectorXd& x) { return VectorXd((x.array() - 0.5).matrix()); });
        EXPECT_NEAR(para.C, 0.0, 1e-12);
        EXPECT_NEAR(para.cl, pi / 2, 1e-12);
        EXPECT_NEAR(para.cm_le, -pi / 4, 1e-12);
    }
    const Airfoil2DResult zero = solve_airfoil(4, 0.0);
    EXPECT_EXACT(zero.cl, 0.0);
    EXPECT_TRUE(std::isnan(zero.x_cp()));
    EXPECT_EXACT(zero.cm_c4(), 0.0);
    EXPECT_EQ(message_of([] { solve_airfoil(0); }), "N must be >= 1");
    EXPECT_EQ(message_of([] { solve_airfoil(-3); }), "N must be >= 1");
}

TEST(QvlmAirfoil, FlapMatchesTheExactPlate) {
    const double xf = 0.7;
    const ExactFlapped exact = exact_flapped(VectorXd::LinSpaced(3, 0.0, 1.0), xf, 1.0);
    const double tau = std::acos(2 * xf - 1);
    EXPECT_NEAR(exact.cl, 2 * (tau + std::sin(tau)), 1e-14);
    EXPECT_EXACT(exact.gamma[2], 0.0);
    const ExactFlapped half = exact_flapped(VectorXd::Zero(1), 0.5, 1.0);
    EXPECT_NEAR(half.cl, pi + 2, 1e-14);
    EXPECT_NEAR(half.cm_le, -(pi / 4 + 1), 1e-14);

    const Airfoil2DResult r = solve_flapped_airfoil(16, 8, xf, 0.0, 1.0);
    EXPECT_NEAR(r.cl, exact.cl, 1e-3 * exact.cl);
    EXPECT_NEAR(r.cm_le, exact.cm_le, 1e-3 * std::abs(exact.cm_le));
    EXPECT_LT(*r.ch, 0.0);
    ASSERT_EQ(*r.split, 16);
    EXPECT_EXACT(r.x_control[16], xf);
    EXPECT_EXACT(r.w_control[16], 0.5);
    EXPECT_EXACT(r.x_control[0], 0.0);
    EXPECT_EXACT(r.x_control[24], 1.0);
    const VlmFlapped vlm = vlm_flapped_airfoil(8, 4, xf, 0.0, 1.0);
    EXPECT_NEAR(vlm.cl, 4.033, 2e-3);
    EXPECT_LT(vlm.ch, 0.0);

    // No deflection: the plain plate.
    const Airfoil2DResult plate = solve_flapped_airfoil(4, 4, xf, 1.0, 0.0);
    EXPECT_NEAR(plate.cl, 2 * pi, 1e-12);
    EXPECT_NEAR(plate.cm_le, -pi / 2, 1e-12);
    EXPECT_NEAR(plate.C, 2.0, 1e-7);

    for (double bad : {0.0, 1.0, -0.2, std::nan("")})
        EXPECT_EQ(message_of([&] { solve_flapped_airfoil(4, 4, bad); }), "xf must satisfy 0 < xf < 1");
    EXPECT_EQ(message_of([] { solve_flapped_airfoil(0, 4, 0.5); }), "N1 and N2 must be >= 1");
    EXPECT_EQ(message_of([] { solve_flapped_airfoil(0, 4, 1.5); }), "xf must satisfy 0 < xf < 1");
}

// ------------------------------------------------------------------ geometry

TEST(QvlmGeometry, HorseshoeKernelAndStrips) {
    EXPECT_NEAR(horseshoe(1, 0, 0, -0.5, 0, 0.5, 1), -0.674191, 1e-6);
    EXPECT_NEAR(horseshoe(1, 0, 0, -0.5, 0, 0.5, 0.6), -0.650635, 1e-6);
    EXPECT_NEAR(horseshoe(-1, 0, 0, -0.5, 0, 0.5, 1), 0.037571, 1e-6);

    // Three strips laid by one cosine law over both sections: the middle one
    // straddles the break and takes the planform's edges at its ends.
    const Planform two{{Section{0, 1, 0, 1, 0, 1, 2}, Section{1, 3, 0, 1, 0.5, 0.5, 3}}};
    const auto strips = build_strips(two, 5);
    ASSERT_EQ(strips.size(), 3u);
    const double edges[] = {0.0, 1.5 * (1 - std::cos(3 * pi / 8)), 1.5 * (1 - std::cos(5 * pi / 8)), 3.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(strips[i].ya, edges[i], 1e-12);
        EXPECT_NEAR(strips[i].yb, edges[i + 1], 1e-12);
        EXPECT_NEAR(strips[i].yc, 1.5 * (1 - std::cos((i + 1) * pi / 4)), 1e-12);
        EXPECT_NEAR(strips[i].phi, (i + 1) * pi / 4, 1e-15);
    }
    EXPECT_EQ(strips[0].section_index, 0);
    EXPECT_EQ(strips[1].section_index, 1);
    const double t = (edges[2] - 1.0) / 2.0;
    EXPECT_NEAR(strips[1].sec.chord(edges[1]), 1.0, 1e-12);
    EXPECT_NEAR(strips[1].sec.chord(edges[2]), 1.0 - 0.5 * t, 1e-12);
    EXPECT_NEAR(strips[1].sec.xle(edges[2]), 0.5 * t, 1e-12);
    ASSERT_EQ(strips[2].xc.size(), 6);
    EXPECT_NEAR(strips[2].xc[0], strips[2].xl, 1e-15);
    EXPECT_NEAR(strips[2].xc[5], strips[2].xl + strips[2].chord, 1e-15);
    Planform many = two;
    many.strips = 7;
    EXPECT_EQ(build_strips(many, 5).size(), 7u);

    Planform bad = two;
    bad.sections[1].M = 1;
    EXPECT_EQ(message_of([&] { build_strips(bad, 4); }), "each section needs M >= 2 (M-1 strips)");
    bad = two;
    bad.sections[1].y1 = 1.0;
    EXPECT_EQ(message_of([&] { build_strips(bad, 4); }), "section width must not be zero");
    // A section laid inwards once gave a lift slope of -2.5 and a negative
    // induced drag; a gap, an overlap or a negative chord is no wing either.
    const std::string order = "sections must run outwards from the root without gaps";
    EXPECT_EQ(message_of([] { solve_wing(Planform{{Section{0, -1, 0, 1, 0, 1, 8}}}, 4, 0.1); }), order);
    bad = two;
    bad.sections[1].y0 += 0.1;
    EXPECT_EQ(message_of([&] { build_strips(bad, 4); }), order);
    bad = two;
    bad.sections[1].y0 -= 0.1;
    EXPECT_EQ(message_of([&] { build_strips(bad, 4); }), order);
    bad = two;
    bad.sections[0].c1 = bad.sections[1].c0 = -0.5;
    EXPECT_EQ(message_of([&] { build_strips(bad, 4); }), "section chords must not be negative");
    EXPECT_EQ(message_of([] { Planform{}.b(); }), "planform has no sections");
    EXPECT_EQ(message_of([] { delta_wing(0.0); }), "AR must not be zero");
}

TEST(QvlmGeometry, ReferencePlanforms) {
    const Planform rect = rectangular_wing();
    EXPECT_EQ(rect.name, "rectangular AR=2");
    EXPECT_EQ(rect.sections[0], (Section{0, 1, 0, 1, 0, 1, 16}));
    EXPECT_EXACT(rect.AR(), 2.0);
    EXPECT_NEAR(rect.mac().first, 1.0, 1e-12);
    EXPECT_EXACT(rect.mac().second, 0.0);
    EXPECT_EQ(rectangular_wing(2.5).name, "rectangular AR=2.5");
    const Planform delta = delta_wing();
    EXPECT_EQ(delta.sections[0], (Section{0, 1, 0, 2, 2, 0, 36}));
    EXPECT_NEAR(delta.mac().first, 1.33335, 1e-9);
    EXPECT_NEAR(delta.mac().second, 0.66665, 1e-9);
    const Planform w12 = warren12();
    EXPECT_NEAR(w12.AR(), 2 * std::sqrt(2.0), 1e-8);
    EXPECT_NEAR(w12.mac().first, 1.0833375, 1e-6);
    EXPECT_NEAR(w12.mac().second, 0.797581, 1e-6);
    const Planform tapered = tapered_wing(6, 0.5, 30);
    EXPECT_EQ(tapered.name, "tapered AR=6 lam=0.5 L=30deg");
    EXPECT_NEAR(tapered.AR(), 6.0, 1e-12);
    EXPECT_NEAR(tapered.mac().first, 0.345680, 1e-6);
    EXPECT_NEAR(tapered.mac().second, 0.256599, 1e-6);
}

// ------------------------------------------------------------ far-field drag

TEST(QvlmFarField, LagrangeWindowsAndEllipticLoading) {
    const VectorXd xk = (VectorXd(5) << 0, 1, 2, 3, 4).finished();
    const VectorXd fk = xk.array().cube();
    EXPECT_EXACT(lagrange_interp(xk, fk, VectorXd::Constant(1, 2.0))[0], 8.0);
    EXPECT_NEAR(lagrange_interp(xk, fk, VectorXd::Constant(1, -1.0))[0], -1.0, 1e-12);  // a cubic is exact
    EXPECT_NEAR(lagrange_interp(xk, fk, VectorXd::Constant(1, 5.0))[0], 125.0, 1e-12);
    EXPECT_EXACT(lagrange_interp(VectorXd::Constant(1, 1.0), VectorXd::Constant(1, 7.0), xk)[3], 7.0);
    EXPECT_EXACT(lagrange_interp(VectorXd(0), VectorXd(0), xk)[2], 0.0);

    // Elliptic c·cl: CDi = CL²/(πAR).
    const double b = 10.0, Sw = 8.0, G0 = 1.3;
    const int n = 40;
    VectorXd y(n), g(n);
    for (int i = 0; i < n; ++i) {
        const double phi = (i + 0.5) * pi / (2 * n);
        y[i] = b / 2 * std::sin(phi);
        g[i] = G0 * std::cos(phi);
    }
    const double CL = G0 * pi * b / (4 * Sw);
    const double exact = CL * CL / (pi * b * b / Sw);
    EXPECT_NEAR(far_field_drag(y, g, b, Sw), exact, 5e-3 * exact);
    EXPECT_NEAR(far_field_drag(y.reverse(), g.reverse(), b, Sw), far_field_drag(y, g, b, Sw), 1e-15);
    EXPECT_EXACT(far_field_drag(y, VectorXd::Zero(n), b, Sw), 0.0);
    EXPECT_GT(far_field_drag(y, g, b, Sw, 4), 0.0);
    EXPECT_EQ(message_of([&] { far_field_drag(y, g, b, Sw, 3); }), "M must be >= 4");
}

// -------------------------------------------------------------- wing solution

TEST(QvlmWing, WarrenTwelveMatchesLan) {
    const Wing3DResult r = solve_wing(warren12(), 10, 1.0);
    EXPECT_NEAR(r.CL_alpha, 2.743, 5e-3 * 2.743);
    EXPECT_NEAR(r.Cm_alpha, -3.10, 5e-3 * 3.10);
    EXPECT_NEAR(r.CL, r.CL_alpha, 1e-12);
}

// A Katz–Plotkin ring lattice, refined: dCL/dα per radian.
double refined_lattice_slope(const std::vector<halvane::wing::katz::WingSection>& sections) {
    using namespace halvane::wing::katz;
    const SurfaceMesh mesh = build_surface(sections, 10, 36, {}, "wing", "horizontal", Eigen::Vector3d::Zero(), true);
    const auto cases = solve_steady({mesh}, {freestream(10.0, 0.0), freestream(10.0, 1.0)});
    const auto a = coefficients(cases[0].force, cases[0].moment, cases[0].vinf, 1.225, mesh.area, mesh.span, mesh.mac);
    const auto b = coefficients(cases[1].force, cases[1].moment, cases[1].vinf, 1.225, mesh.area, mesh.span, mesh.mac);
    return (b.CL - a.CL) / (pi / 180.0);
}

TEST(QvlmWing, RectangleAndDeltaAgreeWithARefinedLattice) {
    const double rect = solve_wing(rectangular_wing(), 8, 0.1).CL_alpha;
    const double delta = solve_wing(delta_wing(), 8, 0.1).CL_alpha;
    const double rect_ref = refined_lattice_slope({{0.0, 1.0}, {1.0, 1.0}});
    const double delta_ref = refined_lattice_slope({{0.0, 2.0, 0.0}, {1.0, 0.0, 2.0}});
    EXPECT_NEAR(rect, rect_ref, 0.01 * rect_ref);
    EXPECT_NEAR(delta, delta_ref, 0.01 * delta_ref);
    EXPECT_NEAR(rect, 2.49, 0.03);
    EXPECT_NEAR(delta, 2.21, 0.03);
}

TEST(QvlmWing, GoethertRule) {
    const double mach = 0.6, beta = std::sqrt(1 - mach * mach);
    const Planform pf = tapered_wing(6, 0.5, 30, 12);
    Planform stretched = pf;
    for (auto& s : stretched.sections) {
        s.xle0 /= beta;
        s.xle1 /= beta;
        s.c0 /= beta;
        s.c1 /= beta;
    }
    const double compressible = solve_wing(pf, 6, 0.05, mach).CL_alpha;
    const double stretched_slope = solve_wing(stretched, 6, 0.05, 0.0).CL_alpha / beta;
    EXPECT_NEAR(compressible, stretched_slope, 1e-5);
    EXPECT_GT(compressible, solve_wing(pf, 6, 0.05, 0.0).CL_alpha);
}

TEST(QvlmWing, LinearInAlphaWithoutCamber) {
    const Planform pf = tapered_wing(8, 0.4, 10, 10);
    const Wing3DResult a = solve_wing(pf, 6, 0.02), b = solve_wing(pf, 6, 0.06);
    EXPECT_NEAR(b.CL, 3 * a.CL, 1e-12);
    EXPECT_NEAR(b.CDi, 9 * a.CDi, 1e-12);
    EXPECT_NEAR(b.ac, a.ac, 1e-12);
    EXPECT_NEAR(a.x_cp, a.ac, 1e-9);
    EXPECT_NEAR(a.CDii, a.CL * 0.02 - a.CT, 1e-15);
    const Wing3DResult zero = solve_wing(pf, 6, 0.0);
    EXPECT_EXACT(zero.CL, 0.0);
    EXPECT_TRUE(std::isnan(zero.x_cp));
    EXPECT_NEAR(zero.CL_alpha, a.CL_alpha, 1e-12);

    // The fill is threaded; its result does not depend on the thread count.
    const Wing3DResult one = solve_wing(pf, 6, 0.05, 0.2, 31, {}, 1);
    const Wing3DResult four = solve_wing(pf, 6, 0.05, 0.2, 31, {}, 4);
    EXPECT_EXACT(one.gamma, four.gamma);
    EXPECT_EXACT(one.CDi, four.CDi);
}

TEST(QvlmWing, CamberedTwistedWingBalancesNearAndFarField) {
    // NACA-like parabolic camber of 3 % and 4° of linear washout.
    const Planform pf{{Section{0.0, 3.0, 0.0, 1.2, 0.25, 0.6, 16}, Section{3.0, 6.0, 0.25, 0.6, 0.5, 0.4, 10}}};
    const double half = 6.0;
    auto slope = [&](const VectorXd& x, double y) {
        const Section& s = y <= 3.0 ? pf.sections[0] : pf.sections[1];
        const VectorXd xi = ((x.array() - s.xle(y)) / s.chord(y)).matrix();
        const double twist = -4.0 * pi / 180.0 * y / half;
        return VectorXd((4 * 0.03 * (1.0 - 2.0 * xi.array()) - twist).matrix());
    };
    for (double alpha_deg : {0.0, 3.0, 6.0}) {
        SCOPED_TRACE(alpha_deg);
        const Wing3DResult r = solve_wing(pf, 8, alpha_deg * pi / 180, 0.0, 61, slope);
        EXPECT_GT(r.CL, 0.0);
        EXPECT_GT(r.CDi, 0.0);
        EXPECT_NEAR(r.CDii, r.CDi, 0.03 * r.CDi);
        EXPECT_GT(r.cdi.minCoeff(), -0.2 * r.cdi.maxCoeff());
    }
    // The aerodynamic centre does not move with α; the centre of pressure does.
    const Wing3DResult a = solve_wing(pf, 8, 0.0, 0.0, 31, slope), b = solve_wing(pf, 8, 0.1, 0.0, 31, slope);
    EXPECT_NEAR(a.ac, b.ac, 1e-12);
    EXPECT_GT(std::abs(a.x_cp - b.x_cp), 1e-3);
    EXPECT_NEAR(b.CL - a.CL, 0.1 * a.CL_alpha, 1e-9);
}

TEST(QvlmWing, BadInputGivesClearMessages) {
    const Planform pf = rectangular_wing();
    EXPECT_NO_THROW(solve_wing(pf, 2, 0.1, 0.99));
    for (double mach : {1.0, 1.5, -0.1, std::nan("")})
        EXPECT_EQ(message_of([&] { solve_wing(pf, 4, 0.1, mach); }), "0 <= mach < 1 required");
    EXPECT_EQ(message_of([&] { solve_wing(pf, 0, 0.1); }), "N must be >= 1");
    EXPECT_EQ(message_of([&] { solve_wing(pf, 4, 0.1, 0.0, 3); }), "M must be >= 4");
    // Values that are not finite never come back as a result.
    EXPECT_EQ(message_of([&] { solve_wing(pf, 4, std::nan("")); }), "alpha must be finite");
    Planform bad = pf;
    bad.sections[0].c1 = std::nan("");
    EXPECT_EQ(message_of([&] { solve_wing(bad, 4, 0.1); }), "section values must be finite");
    const CamberSlope broken = [](const Eigen::VectorXd& x, double) {
        return Eigen::VectorXd::Constant(x.size(), std::nan(""));
    };
    EXPECT_EQ(message_of([&] { solve_wing(pf, 4, 0.1, 0.0, 31, broken); }), "QVLM solution is not finite");
    const Wing3DResult single = solve_wing(Planform{{Section{0, 1, 0, 1, 0, 1, 2}}}, 3, 0.1);
    EXPECT_EQ(single.strips.size(), 1u);
    EXPECT_EQ(single.gamma.size(), 3);
}
