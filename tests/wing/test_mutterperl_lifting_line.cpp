// Mutterperl's swept-wing span loading: the principal-value integrals, the
// numerical solution of equation (15) against the published Table I, the
// reference mode and the spanwise loads.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <Eigen/LU>

#include "common/errors.h"
#include "common/numeric.h"
#include "support/test_support.h"
#include "wing/mutterperl_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::rectangular_wing;
using std::numbers::pi;

TEST(Mutterperl, PrincipalValueIntegralsAndSimpson) {
    const Eigen::VectorXd J = mutterperl_j(radians(60.0), 3);
    ASSERT_EQ(J.size(), 4);
    EXPECT_NEAR(J[0], 1.520692, 1e-6);
    EXPECT_NEAR(J[1], 2.331142, 1e-6);
    EXPECT_NEAR(J[2], 2.165571, 1e-6);
    EXPECT_NEAR(J[3], 1.868184, 1e-6);
    EXPECT_NEAR(mutterperl_k(1, radians(60.0)), 2.331142, 1e-6);
    EXPECT_NEAR(mutterperl_k(3, radians(40.0)), 4.587068, 1e-6);

    // K_n against a direct principal-value quadrature: the singularity
    // subtracted by its own closed form J_0.
    for (int n : {1, 3, 5, 7}) {
        const double psi = radians(35.0);
        const double c = std::cos(psi);
        const int panels = 200000;
        double sum = 0.0;
        const double h = (pi / 2.0) / panels;
        for (int k = 0; k <= panels; ++k) {
            const double phi = k * h;
            const double f = std::abs(std::cos(phi) - c) < 1e-12 ? -n * std::sin(n * psi) / std::sin(psi)
                                                                   : (std::cos(n * phi) - std::cos(n * psi)) /
                                                                         (std::cos(phi) - c);
            sum += (k == 0 || k == panels ? 0.5 : 1.0) * f * h;
        }
        EXPECT_NEAR(mutterperl_k(n, psi), sum + std::cos(n * psi) * mutterperl_j(psi, 0)[0], 1e-6) << n;
    }

    Eigen::VectorXd x(3), f(3);
    x << 0.0, 0.5, 1.0;
    f = x.cwiseAbs2();
    EXPECT_DOUBLE_EQ(simpson(f, x), 1.0 / 3.0);
    Eigen::VectorXd x4 = linspace(0.0, 1.0, 4);
    EXPECT_DOUBLE_EQ(simpson(x4.cwiseAbs2(), x4), trapezoid(x4.cwiseAbs2(), x4));
}

TEST(Mutterperl, EquationFifteenReproducesTableOne) {
    for (const MutterperlCase& c : REFERENCE_TABLE) {
        if (c.taper_root_tip != 1.0) continue;
        const Eigen::Vector4d a = solve_constant_chord(c.aspect_ratio, c.sweep_deg);
        SCOPED_TRACE(::testing::Message() << "AR " << c.aspect_ratio << " sweep " << c.sweep_deg << " a " << a.transpose());
        const double tolerance = c.aspect_ratio == 6.0 ? 0.005 : 0.04;
        EXPECT_NEAR(a[0], c.coefficients[0], tolerance * c.coefficients[0]);
    }
}

TEST(Mutterperl, ReferenceModeUsesThePublishedValues) {
    const aircraft::AircraftSpec wing = rectangular_wing(6.0);
    MutterperlSettings s;
    s.use_reference = true;
    const MutterperlResult r = analyze_mutterperl(wing, s);
    EXPECT_EXACT(r.coefficients, Eigen::Vector4d(0.1966, 0.0256, -0.0002, 0.0001));
    EXPECT_NEAR(r.lift_curve_slope, 3.880728, 1e-6);
    EXPECT_EXACT(r.cdi_over_cl2, 0.0558);
    EXPECT_EXACT(r.center_of_pressure_semispan, 0.4578);
    EXPECT_NEAR(r.cl, 0.2031945, 1e-7);
    EXPECT_NEAR(r.cdi, 0.0023039, 1e-7);
    EXPECT_NEAR(r.lift_to_induced_drag, 88.197, 1e-3);
    EXPECT_EQ(r.source, MUTTERPERL_SOURCE_TABLE);
    EXPECT_EXACT(r.taper_root_tip, 1.0);
    EXPECT_EXACT(r.published_cp, 0.4578);
    // The load: zero at the tips, 4/pi (a1 - a3 + a5 - a7)/a1 at the root,
    // and its integral is the lift.
    ASSERT_EQ(r.y.size(), 241);
    EXPECT_NEAR(r.normalized_load[0], 0.0, 1e-12);
    EXPECT_NEAR(r.normalized_load[120], 1.105504, 1e-6);
    EXPECT_NEAR(trapezoid(r.lift_per_length, r.y), r.lift_n, 1e-9 * r.lift_n);

    s.reference_taper_root_tip = 5.0;
    EXPECT_NEAR(analyze_mutterperl(wing, s).lift_curve_slope, 4.546598, 1e-6);
    for (auto [ar, sweep, taper] : {std::tuple{6.0, 45.0, 5.0}, {7.0, 30.0, 1.0}, {6.01, 30.0, 1.0}}) {
        s.reference_aspect_ratio = ar;
        s.reference_sweep_deg = sweep;
        s.reference_taper_root_tip = taper;
        EXPECT_EQ(halvane::testing::error_message([&] { analyze_mutterperl(wing, s); }), MUTTERPERL_UNKNOWN_CASE);
    }
}

TEST(Mutterperl, AirframeModeCountsAndRefinement) {
    aircraft::AircraftSpec wing = rectangular_wing(6.0, 30.0);
    MutterperlSettings s;
    for (auto [asked, used] : {std::pair{241, 241}, {240, 241}, {0, 81}, {82, 83}}) {
        s.samples = asked;
        EXPECT_EQ(analyze_mutterperl(wing, s).y.size(), used) << asked;
    }
    s = MutterperlSettings{};
    const MutterperlResult coarse = analyze_mutterperl(wing, s);
    EXPECT_EQ(coarse.source, MUTTERPERL_SOURCE_SOLVED);
    EXPECT_FALSE(coarse.taper_root_tip.has_value());
    EXPECT_FALSE(coarse.published_cp.has_value());
    s.integration_panels = 8000;
    EXPECT_NEAR(analyze_mutterperl(wing, s).cl, coarse.cl, 1e-4);

    // The loads carry the airframe's own chord.
    aircraft::AircraftSpec tapered = halvane::testing::tapered_wing(6.0, 1.4, 0.6, 30.0);
    EXPECT_DOUBLE_EQ(analyze_mutterperl(tapered).chord[120], 1.4);

    MutterperlSettings flat;
    flat.alpha_deg = 0.0;
    const MutterperlResult zero = analyze_mutterperl(wing, flat);
    EXPECT_EXACT(zero.cl, 0.0);
    EXPECT_TRUE(zero.lift_per_length.isZero(0.0));
    EXPECT_TRUE(std::isinf(zero.lift_to_induced_drag));

    wing.sweep_deg = 88.0;
    EXPECT_EQ(halvane::testing::error_message([&] { analyze_mutterperl(wing); }), MUTTERPERL_SWEEP_MESSAGE);
}

namespace {

// The downwash (positive down, without the 1/4 pi) at (x, y) of a unit
// vortex from a to b in the plane of the wing.
double segment(double x, double y, double ax, double ay, double bx, double by) {
    const double r1x = x - ax, r1y = y - ay, r2x = x - bx, r2y = y - by;
    const double cross = r1x * r2y - r1y * r2x;
    const double r1 = std::hypot(r1x, r1y), r2 = std::hypot(r2x, r2y);
    return -((bx - ax) * (r1x / r1 - r2x / r2) + (by - ay) * (r1y / r1 - r2y / r2)) / cross;
}

// The same of a vortex from a straight downstream to infinity.
double trailing(double x, double y, double ax, double ay) {
    const double dx = x - ax, dy = y - ay;
    return -(1.0 + dx / std::hypot(dx, dy)) / dy;
}

// a1 .. a7 from a sum of small horseshoes of piecewise-constant strength
// along both halves' swept quarter-chord lines (lengths in mean chords, the
// control point half the local chord behind the line), the station always
// in the middle of a horseshoe; `m` horseshoes between root and station.
Eigen::Vector4d horseshoe_solution(double aspect_ratio, double sweep_deg, const std::array<double, 4>& chord, int m) {
    const double sweep = radians(sweep_deg), sin_l = std::sin(sweep), cos_l = std::cos(sweep);
    const double L = aspect_ratio / (2.0 * cos_l);
    Eigen::Matrix4d M = Eigen::Matrix4d::Zero();
    for (int k = 0; k < 4; ++k) {
        const double s = L * std::cos(radians(COLLOCATION_DEG[static_cast<size_t>(k)]));
        const double x = s * sin_l + 0.5 * chord[static_cast<size_t>(k)], y = s * cos_l;
        std::vector<double> edge;
        const double h = s / (m + 0.5);
        for (int i = 0; i * h < L - 1e-12; ++i) edge.push_back(i * h);
        edge.push_back(L);
        for (size_t i = 0; i + 1 < edge.size(); ++i) {
            const double s0 = edge[i], s1 = edge[i + 1];
            double w = 0.0;
            for (double side : {1.0, -1.0}) {
                const double ax = s0 * sin_l, ay = side * s0 * cos_l, bx = s1 * sin_l, by = side * s1 * cos_l;
                w += side * (segment(x, y, ax, ay, bx, by) + trailing(x, y, bx, by) - trailing(x, y, ax, ay));
            }
            const double theta = std::acos(std::min(0.5 * (s0 + s1) / L, 1.0));
            for (int j = 0; j < 4; ++j) M(k, j) += w * std::sin(ODD_MODES[static_cast<size_t>(j)] * theta);
        }
    }
    return M.partialPivLu().solve(Eigen::Vector4d::Ones());
}

}  // namespace

TEST(Mutterperl, PlanformSolution) {
    // A constant-chord wing, plain or given as a table of equal chords, is
    // its own mean chord at every station and lands on the constant-chord
    // coefficients (to rounding in chord / mean chord).
    const Eigen::Vector4d constant = solve_constant_chord(6.0, 30.0);
    aircraft::AircraftSpec stations = rectangular_wing(6.0, 30.0);
    stations.set_planform_sections({{0.0, 1.0, 0}, {0.4, 1.0, 0}, {1.0, 1.0, 0}});
    ASSERT_TRUE(stations.is_multi_panel());
    for (const aircraft::AircraftSpec& wing : {rectangular_wing(6.0, 30.0), stations}) {
        for (double chord : collocation_chords(wing)) EXPECT_NEAR(chord, 1.0, 1e-12);
        EXPECT_ALL_NEAR(analyze_mutterperl(wing).coefficients, constant, 1e-12 * constant[0]);
    }

    // Tapered wings (0.5 unswept; 5:1 swept 30°, the wing of Table I): the
    // coefficients against an independent horseshoe sum extrapolated in its
    // spacing (the lift slope meets a lattice in the validation cases). The
    // two agree to about 3e-6 of a1 (the horseshoes' extrapolation and the
    // method's 1200-panel quadrature); taper moves a3 by 0.005 and more.
    for (auto [tip, sweep] : {std::pair{0.5, 0.0}, {0.2, 30.0}}) {
        const double root = 2.0 / (1.0 + tip);
        const aircraft::AircraftSpec wing = halvane::testing::tapered_wing(6.0, root, tip * root, sweep);
        const std::array<double, 4> chord = collocation_chords(wing);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(chord[k], root * (1.0 - (1.0 - tip) * std::cos(radians(COLLOCATION_DEG[k]))), 1e-12);
        }
        const Eigen::Vector4d coarse = horseshoe_solution(6.0, sweep, chord, 400);
        const Eigen::Vector4d fine = horseshoe_solution(6.0, sweep, chord, 800);
        const Eigen::Vector4d reference = 2.0 * fine - coarse;
        MutterperlSettings s;
        s.alpha_deg = 4.0;
        const MutterperlResult r = analyze_mutterperl(wing, s);
        SCOPED_TRACE(::testing::Message() << "taper " << tip << " a " << r.coefficients.transpose() << " reference "
                                          << reference.transpose());
        EXPECT_ALL_NEAR(r.coefficients, reference, 2e-5 * reference[0]);
        // The taper moves the loading off the constant-chord one.
        EXPECT_GT(std::abs(r.coefficients[1] - solve_constant_chord(6.0, sweep)[1]), 0.005);
    }

    for (double bad : {0.0, -0.2, std::nan("")}) {
        EXPECT_EQ(halvane::testing::error_message([&] { solve_planform(6.0, 0.0, {1.0, 1.0, 1.0, bad}); }),
                  MUTTERPERL_CHORD_MESSAGE);
    }
}

TEST(Mutterperl, ForwardSweepInsideAndBeyondTheClosedForms) {
    // Forward sweep moves the control points towards the other half's
    // quarter-chord line extended; they cross it at tan(sweep) =
    // -c / (2 AR cos 20°), 5.07° forward at AR 6 and constant chord. Just
    // inside, the closed forms still meet the horseshoe sum.
    for (auto [sweep, chord] : {std::pair{-4.5, 1.0}, {-2.5, 0.6}}) {
        const std::array<double, 4> local{chord, chord, chord, chord};
        const Eigen::Vector4d reference =
            2.0 * horseshoe_solution(6.0, sweep, local, 800) - horseshoe_solution(6.0, sweep, local, 400);
        EXPECT_ALL_NEAR(solve_planform(6.0, sweep, local), reference, 2e-5 * reference[0]) << sweep;
    }
    // Beyond, they are refused: at the crossing itself (the terms divide by
    // zero) and past it, where they gave a1 off by a factor of 15 and more.
    const double crossing = std::atan(-0.5 / (6.0 * std::cos(radians(20.0)))) * 180.0 / pi;
    for (auto [sweep, chord] : {std::pair{crossing, 1.0}, {-10.0, 1.0}, {-30.0, 1.2}, {-5.0, 0.6}}) {
        EXPECT_EQ(halvane::testing::error_message([&] { solve_planform(6.0, sweep, {chord, chord, chord, chord}); }),
                  MUTTERPERL_FORWARD_SWEEP_MESSAGE)
            << sweep;
    }
    EXPECT_EQ(halvane::testing::error_message([] { analyze_mutterperl(rectangular_wing(6.0, -10.0)); }),
              MUTTERPERL_FORWARD_SWEEP_MESSAGE);
}
