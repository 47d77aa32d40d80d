// The Sivells-Neely lifting line: the sine-series influence operator against
// its closed forms, the elliptic wing against lifting-line theory, saturating
// sections against an independent nonlinear lifting line, the
// section data and geometry, a V-wing against its strip limit, the shape of
// the result and convergence over every station count the panel offers.
#include <gtest/gtest.h>

#include <Eigen/QR>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

#include "aircraft/aircraft_spec.h"
#include "aircraft/builtin_section.h"
#include "airfoil/airfoil_polar.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "support/test_support.h"
#include "wing/sivells_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::ConvergenceState;
using halvane::testing::elliptic_wing;
using halvane::testing::flat;
using halvane::testing::tapered_wing;
using std::numbers::pi;

namespace {

SivellsSettings linear_2pi(int n, double alpha_deg = 4.0) {
    SivellsSettings s;
    s.alpha_deg = alpha_deg;
    s.station_count = n;
    s.zero_lift_deg = 0.0;
    s.lift_curve_slope = 2.0 * pi;
    return s;
}

// An independent nonlinear lifting line of a flat wing: Glauert's odd sine
// series of the circulation, collocated at T half-wing angles, solved by
// Newton's method with a difference Jacobian, every section on `section`
// (cl of an angle in degrees) at its own effective angle. Returns (CL, CDi).
std::pair<double, double> glauert_nonlinear(const aircraft::AircraftSpec& wing, double alpha_deg,
                                            const std::function<double(double)>& section, int terms = 40) {
    const double b = wing.span_m;
    Eigen::VectorXd theta(terms);
    for (int i = 0; i < terms; ++i) theta[i] = (i + 0.5) * pi / (2.0 * terms);
    auto residual = [&](const Eigen::VectorXd& a) {
        Eigen::VectorXd r(terms);
        for (int i = 0; i < terms; ++i) {
            double load = 0.0, induced = 0.0;
            for (int k = 0; k < terms; ++k) {
                const double s = std::sin((2 * k + 1) * theta[i]);
                load += a[k] * s;
                induced += (2 * k + 1) * a[k] * s;
            }
            const double eta = std::cos(theta[i]);
            const double geometric = alpha_deg + wing.twist_deg * eta;
            r[i] = 4.0 * b * load / wing.chord_at(eta) - section(geometric - degrees(induced / std::sin(theta[i])));
        }
        return r;
    };
    Eigen::VectorXd a = Eigen::VectorXd::Zero(terms);
    for (int step = 0; step < 100; ++step) {
        const Eigen::VectorXd r = residual(a);
        if (r.cwiseAbs().maxCoeff() < 1e-12) break;
        Eigen::MatrixXd jacobian(terms, terms);
        for (int k = 0; k < terms; ++k) {
            Eigen::VectorXd shifted = a;
            shifted[k] += 1e-7;
            jacobian.col(k) = (residual(shifted) - r) / 1e-7;
        }
        const Eigen::VectorXd d = jacobian.colPivHouseholderQr().solve(-r);
        double share = 1.0;
        while (share > 1e-6 && residual(a + share * d).norm() >= r.norm()) share *= 0.5;
        a += share * d;
    }
    double sum = 0.0;
    for (int k = 0; k < terms; ++k) sum += (2 * k + 1) * a[k] * a[k];
    const double ar = b * b / wing.wing_area();
    return {pi * ar * a[0], pi * ar * sum};
}

}  // namespace

TEST(Sivells, InfluenceOperatorMatchesItsClosedForms) {
    // Root entry: n/4 radians.
    EXPECT_NEAR(sivells::induced_angle_matrix(4)(0, 0), 57.2958, 1e-4);
    EXPECT_NEAR(sivells::induced_angle_matrix(10)(0, 0), 143.2394, 1e-4);
    // An elliptic load G0 sin(theta) induces G0/4 radians everywhere.
    for (int n : {4, 10, 40}) {
        Eigen::VectorXd g(n);
        for (int i = 0; i < n; ++i) g[i] = 0.1 * std::sin((n - i) * pi / (2 * n));
        const Eigen::VectorXd a = sivells::induced_angle_matrix(n) * g;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], degrees(0.025), 1e-10) << n << " " << i;
        EXPECT_TRUE(a.isApprox(sivells::induced_angles(g), 1e-12));
    }
}

TEST(Sivells, EllipticWingMeetsLiftingLineTheory) {
    const aircraft::AircraftSpec wing = flat(elliptic_wing(8.0));
    for (const auto& [n, tolerance] : {std::pair{10, 0.005}, std::pair{20, 0.0015}}) {
        const SivellsResult r = analyze_sivells(wing, linear_2pi(n));
        const double ar = r.aspect_ratio;
        const double expected = 2.0 * pi * radians(4.0) / (1.0 + 2.0 / ar);
        EXPECT_TRUE(r.convergence.converged());
        EXPECT_NEAR(r.cl / expected, 1.0, tolerance) << n;
        const double e = r.cl * r.cl / (pi * ar * r.cdi);
        EXPECT_NEAR(e, 1.0, tolerance) << n;
        ASSERT_EQ(r.source_labels.size(), 1u);
        EXPECT_EQ(r.source_labels[0], SIVELLS_LINEAR_LABEL);
    }
}

TEST(Sivells, ConvergesAtEveryStationCountOnTheDefaultGlider) {
    const aircraft::AircraftSpec glider;
    for (int n = 4; n <= 40; ++n) {
        for (bool linear : {false, true}) {
            SivellsSettings s = linear ? linear_2pi(n, 3.0) : SivellsSettings{};
            s.station_count = n;
            const SivellsResult r = analyze_sivells(glider, s);
            EXPECT_TRUE(r.convergence.converged()) << n << " " << linear;
            EXPECT_TRUE(r.local_cl.allFinite()) << n;
            EXPECT_GT(r.cl, 0.1) << n;
            EXPECT_LT(r.cl, 1.5) << n;
        }
    }
    // The nonlinear section of the flight data: cl saturates near cl_max.
    SivellsSettings high;
    high.alpha_deg = 25.0;
    high.station_count = 40;
    const SivellsResult r = analyze_sivells(glider, high);
    EXPECT_TRUE(r.convergence.converged());
    EXPECT_LE(r.local_cl.maxCoeff(), glider.flight_cl_max);
    EXPECT_EQ(r.source_labels, std::vector<std::string>{SIVELLS_APPROXIMATION_LABEL});
}

TEST(Sivells, NonlinearSectionsMeetAnIndependentNonlinearLiftingLine) {
    // The flight-data section saturates (cl_max 1.3, the negative limit
    // 0.845): from the negative limit through the linear range to a wing
    // whose every station is past its cl_max, Sivells' stations sit where a
    // Glauert series solved by Newton puts them, converging under refinement.
    aircraft::AircraftSpec wing = flat(tapered_wing(8.0, 1.2, 0.6));
    wing.twist_deg = -3.0;
    wing.flight_alpha0_deg = -3.0;
    wing.flight_cl_max = 1.3;
    wing.flight_cl_min = 0.15;
    wing.flight_cd0 = 0.01;
    const auto section = [&wing](double alpha) { return sivells::polar_coefficients(0, 1e6, alpha, wing).cl; };
    for (const double alpha : {-8.0, 4.0, 12.0, 25.0}) {
        const auto [cl, cdi] = glauert_nonlinear(wing, alpha, section);
        for (const auto& [n, cl_tolerance, cdi_tolerance] : {std::tuple{10, 0.005, 0.02}, std::tuple{40, 0.001, 0.01}}) {
            SivellsSettings s;
            s.alpha_deg = alpha;
            s.station_count = n;
            const SivellsResult r = analyze_sivells(wing, s);
            ASSERT_TRUE(r.convergence.converged()) << alpha << " " << n << " " << r.convergence.message();
            EXPECT_NEAR(r.cl / cl, 1.0, cl_tolerance) << alpha << " " << n;
            EXPECT_NEAR(r.cdi / cdi, 1.0, cdi_tolerance) << alpha << " " << n;
        }
    }
}

TEST(Sivells, ResultShapeStationsAndClamps) {
    const aircraft::AircraftSpec glider;
    for (const auto& [asked, n] : {std::pair{2, 4}, std::pair{100, 40}, std::pair{10, 10}}) {
        SivellsSettings s;
        s.station_count = asked;
        const SivellsResult r = analyze_sivells(glider, s);
        EXPECT_EQ(r.station_count, n);
        ASSERT_EQ(r.y.size(), 2 * n + 1);
        const double half = 0.5 * glider.span_m;
        EXPECT_DOUBLE_EQ(r.y[0], -half);
        EXPECT_DOUBLE_EQ(r.y[2 * n], half);
        EXPECT_EXACT(r.eta[0], 1.0);
        EXPECT_EXACT(r.eta[2 * n], 1.0);
        for (int i = 0; i < n; ++i) {
            EXPECT_EXACT(r.y[i], -r.y[2 * n - i]);
            EXPECT_EXACT(r.local_cl[i], r.local_cl[2 * n - i]);
            EXPECT_EXACT(r.z[i], r.z[2 * n - i]);
        }
        for (const Eigen::VectorXd* zero_at_tips :
             {&r.circulation, &r.lift_per_length, &r.induced_drag_per_length, &r.profile_drag_per_length, &r.local_cl}) {
            EXPECT_EXACT((*zero_at_tips)[0], 0.0);
            EXPECT_EXACT((*zero_at_tips)[2 * n], 0.0);
        }
        EXPECT_EXACT(r.local_cd[2 * n], r.local_cd[2 * n - 1]);
        EXPECT_EXACT(r.induced_angle_deg[2 * n], r.induced_angle_deg[2 * n - 1]);
        EXPECT_DOUBLE_EQ(r.alpha_geometric_deg[2 * n], 3.0 + glider.twist_deg);
        EXPECT_DOUBLE_EQ(r.area_m2, glider.wing_area());
    }
    // The half-wing fractions of 10 stations, root first.
    const SivellsResult r = analyze_sivells(glider);
    const double expected[] = {0.0, 0.1564, 0.3090, 0.4540, 0.5878, 0.7071, 0.8090, 0.8910, 0.9511, 0.9877, 1.0};
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(r.eta[10 + i], expected[i], 1e-4);
    EXPECT_NEAR(r.eta[10], 6.1e-17, 1e-17);

    // Iteration limit 0 still runs one iteration; no convergence at 1e-10.
    SivellsSettings one;
    one.max_iterations = 0;
    one.tolerance = 0.0;
    one.relaxation = 0.0;
    const SivellsResult short_run = analyze_sivells(glider, one);
    EXPECT_EQ(short_run.convergence.iterations(), 1);
    EXPECT_EQ(short_run.convergence.state(), ConvergenceState::not_converged);
}

TEST(Sivells, LinearSectionOnlyWithBothValues) {
    const aircraft::AircraftSpec glider;
    SivellsSettings only_slope;
    only_slope.lift_curve_slope = 2.0 * pi;
    const SivellsResult a = analyze_sivells(glider, only_slope);
    const SivellsResult b = analyze_sivells(glider);
    EXPECT_EQ(a.source_labels, b.source_labels);
    EXPECT_EXACT(a.cl, b.cl);
}

TEST(Sivells, TotalsFollowTheDistributions) {
    const aircraft::AircraftSpec glider;
    SivellsSettings s;
    s.speed_mps = 20.0;
    const SivellsResult r = analyze_sivells(glider, s);
    const double q = 0.5 * 1.225 * 20.0 * 20.0;
    EXPECT_NEAR(r.lift_n, trapz(r.lift_per_length, r.y), 1e-9 * r.lift_n);
    EXPECT_NEAR(r.cl, r.lift_n / (q * glider.wing_area()), 1e-12);
    EXPECT_NEAR(r.lift_to_drag, r.cl / (r.cdi + r.cd_profile), 1e-9);
    EXPECT_GT(r.cdi, 0.0);
    EXPECT_NEAR(r.circulation[10], 0.5 * 20.0 * r.chord[10] * r.local_cl[10], 1e-12);
}

TEST(Sivells, VWingCarriesTheLoadOfItsLongerPanels) {
    // A V-wing of constant dihedral and projected aspect ratio 2000, where the
    // induced angle is a tenth of a percent: each panel, 1/cos(Gamma) times
    // the projected span, carries the strip normal force q c a alpha cos(Gamma)
    // per metre of panel, whose vertical part gives CL = a alpha cos(Gamma) on
    // the projected area; at zero lift the panels' profile drag is cd0 over
    // their own area, CDp = cd0 / cos(Gamma). The planar wing of the same
    // projection is the reference of the lift.
    const aircraft::AircraftSpec planar = flat(halvane::testing::rectangular_wing(2000.0));
    const SivellsResult flat_lift = analyze_sivells(planar, linear_2pi(40));
    for (const double dihedral : {10.0, 30.0, 50.0}) {
        aircraft::AircraftSpec v = planar;
        v.dihedral_deg = dihedral;
        v.dihedral_outer_deg = dihedral;
        const double cosine = std::cos(radians(dihedral));
        const SivellsResult lift = analyze_sivells(v, linear_2pi(40));
        ASSERT_TRUE(lift.convergence.converged()) << dihedral;
        EXPECT_NEAR(lift.cl / flat_lift.cl, cosine, 0.002 * cosine) << dihedral;
        const SivellsResult idle = analyze_sivells(v, linear_2pi(40, 0.0));
        const double cd0 = std::max(v.flight_cd0, 0.001);
        EXPECT_NEAR(idle.cd_profile, cd0 / cosine, 0.002 * cd0 / cosine) << dihedral;
    }
}

TEST(Sivells, ANonPositiveSpanSpeedDensityOrViscosityIsRefused) {
    // They were raised to floors (1e-6 m/s, 1e-9 kg/m^3): a still or
    // backward flight came out as a converged loading of 1e-12 N.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double span, speed, rho, nu;
        const char* message;
    };
    for (const Case c : {Case{8, 0.0, 1.225, 1.5e-5, SPAN_AREA_SPEED_MESSAGE},
                         Case{8, -12.0, 1.225, 1.5e-5, SPAN_AREA_SPEED_MESSAGE},
                         Case{8, nan, 1.225, 1.5e-5, SPAN_AREA_SPEED_MESSAGE},
                         Case{0, 12.0, 1.225, 1.5e-5, SPAN_AREA_SPEED_MESSAGE},
                         Case{8, 12.0, 0.0, 1.5e-5, DENSITY_VISCOSITY_MESSAGE},
                         Case{8, 12.0, -1.225, 1.5e-5, DENSITY_VISCOSITY_MESSAGE},
                         Case{8, 12.0, 1.225, 0.0, DENSITY_VISCOSITY_MESSAGE}}) {
        SivellsSettings s = linear_2pi(10);
        s.speed_mps = c.speed, s.rho = c.rho, s.kinematic_viscosity = c.nu;
        const aircraft::AircraftSpec wing = tapered_wing(c.span, 1.2, 0.6);
        EXPECT_EQ(halvane::testing::error_message([&] { analyze_sivells(wing, s); }), c.message)
            << c.span << " m, " << c.speed << " m/s, " << c.rho << " kg/m^3, " << c.nu << " m^2/s";
    }
}

TEST(Sivells, ANaNAngleDiverges) {
    // Linear sections and the default approximation alike: the first step is
    // not finite, so the record is diverged and never converged.
    for (bool linear : {true, false}) {
        SivellsSettings s = linear ? linear_2pi(10) : SivellsSettings{};
        s.alpha_deg = std::numeric_limits<double>::quiet_NaN();
        const SivellsResult r = analyze_sivells(aircraft::AircraftSpec{}, s);
        EXPECT_EQ(r.convergence.state(), ConvergenceState::diverged) << linear;
        EXPECT_EQ(r.convergence.iterations(), 1) << linear;
        EXPECT_EQ(r.convergence.message().rfind("発散しました", 0), 0u) << r.convergence.message();
    }
}

TEST(SivellsSections, DihedralAirfoilsAndSectionModels) {
    aircraft::AircraftSpec a;
    a.dihedral_deg = 4.0;
    a.dihedral_outer_deg = 10.0;
    a.dihedral_break = 0.55;
    Eigen::VectorXd eta(3);
    eta << 0.2, 0.55, 0.8;
    const Eigen::VectorXd d = sivells::dihedral_deg(a, eta);
    EXPECT_EXACT(d[0], 4.0);
    EXPECT_EXACT(d[1], 4.0);
    EXPECT_EXACT(d[2], 10.0);
    const Eigen::VectorXd h = sivells::dihedral_height(a, eta);
    const double half = 0.5 * a.span_m;
    EXPECT_NEAR(h[2], 0.55 * half * std::tan(radians(4.0)) + 0.25 * half * std::tan(radians(10.0)), 1e-12);
    a.dihedral_break = -1.0;
    EXPECT_EXACT(sivells::dihedral_deg(a, eta)[0], 10.0);
    a.span_m = 0.0;
    EXPECT_NEAR(sivells::dihedral_height(a, eta)[2], 0.0, 1e-9);

    aircraft::AircraftSpec b = tapered_wing(10.0, 1.0, 0.5);
    b.set_planform_sections({{0.0, 1.0, 7}, {0.4, 0.8, 0}, {1.0, 0.5, 9}});
    b.wing_airfoil_id = 3;
    EXPECT_EQ(sivells::airfoil_id_at(b, 0.0), 7);
    EXPECT_EQ(sivells::airfoil_id_at(b, 0.4), 7);
    EXPECT_EQ(sivells::airfoil_id_at(b, 0.41), 3);
    EXPECT_EQ(sivells::airfoil_id_at(b, 1.0), 3);

    // The approximation of the flight data, about the zero-lift angle of the
    // built-in section (-2f), not the wing's flight_alpha0_deg.
    aircraft::AircraftSpec c;
    c.camber = 0.03;
    c.flight_alpha0_deg = -1.0;
    c.flight_cl_max = 1.45;
    c.flight_cl_min = 0.15;
    c.flight_cd0 = 0.0;
    const double a0 = aircraft::builtin_section_zero_lift_deg(c.camber);
    EXPECT_NEAR(a0, -0.06 * 180.0 / pi, 1e-12);
    const auto zero = sivells::polar_coefficients(0, 1e5, a0, c);
    EXPECT_EXACT(zero.cl, 0.0);
    EXPECT_EXACT(zero.cd, 0.001);
    EXPECT_EQ(zero.label, SIVELLS_APPROXIMATION_LABEL);
    EXPECT_NEAR(sivells::polar_coefficients(0, 1e5, -90.0, c).cl, -0.65 * 1.45, 1e-5);
    EXPECT_NEAR(sivells::polar_coefficients(0, 1e5, 90.0, c).cl, 1.45, 1e-5);
    const double small = sivells::polar_coefficients(0, 1e5, a0 + 0.1, c).cl;
    EXPECT_NEAR(small, 2.0 * pi * radians(0.1), 1e-5);
    // The linear section has no limit and ignores the airfoil.
    const auto lin = sivells::polar_coefficients(5, 1e5, 90.0, c, sivells::LinearSection{0.0, 2.0 * pi});
    EXPECT_NEAR(lin.cl, pi * pi, 1e-12);
    EXPECT_NEAR(lin.cd, 0.001 + 0.01 * lin.cl * lin.cl, 1e-12);
    EXPECT_EQ(lin.label, SIVELLS_LINEAR_LABEL);
}

TEST(SivellsSections, CatalogueCurvesInAngleAndLogReynolds) {
    halvane::testing::ScopedCatalogue catalogue;
    const int64_t a = catalogue.add_airfoil("NACA 2412", halvane::testing::naca4(2, 4, 12));
    const int64_t bare = catalogue.add_airfoil("bare", halvane::testing::naca4(0, 0, 12));
    // cl = 0.1 (alpha + 2) at Re 2e5, 0.12 (alpha + 2) at Re 8e5; angles -4 .. 8.
    catalogue.add_run(a, 2e5, halvane::testing::linear_polar(-4.0, 8.0, 0.1));
    catalogue.add_run(a, 8e5, halvane::testing::linear_polar(-4.0, 8.0, 0.12));
    airfoil_polar::clear_cache();
    const aircraft::AircraftSpec glider;

    const auto low = sivells::polar_coefficients(a, 2e5, 3.0, glider);
    EXPECT_NEAR(low.cl, 0.5, 1e-12);
    EXPECT_NEAR(low.cd, 0.008 + 0.01 * 0.25, 1e-12);
    EXPECT_EQ(low.label, "NACA 2412 / DBポーラ");
    // Half way in ln Re: 4e5.
    EXPECT_NEAR(sivells::polar_coefficients(a, 4e5, 3.0, glider).cl, 0.55, 1e-12);
    // End values held in both directions.
    EXPECT_NEAR(sivells::polar_coefficients(a, 1.0, 3.0, glider).cl, 0.5, 1e-12);
    EXPECT_NEAR(sivells::polar_coefficients(a, 1e7, 20.0, glider).cl, 1.2, 1e-12);
    EXPECT_NEAR(sivells::polar_coefficients(a, -5.0, -10.0, glider).cl, -0.2, 1e-12);
    // No stored curve: the flight-data approximation, lifting from the
    // zero-lift angle of the airfoil's own outline (0° for NACA 0012, where the
    // glider's flight_alpha0_deg is -3° and its built-in section's -2.86°).
    EXPECT_EQ(sivells::polar_coefficients(bare, 2e5, 3.0, glider).label, SIVELLS_APPROXIMATION_LABEL);
    EXPECT_NEAR(sivells::polar_coefficients(bare, 2e5, 0.0, glider).cl, 0.0, 1e-6);

    // The solver on two panels: labels by first appearance from the root.
    aircraft::AircraftSpec wing = flat(tapered_wing(12.0, 1.0, 0.6));
    wing.set_planform_sections({{0.0, 1.0, static_cast<int>(a)}, {0.5, 0.8, static_cast<int>(bare)}, {1.0, 0.6, 0}});
    SivellsSettings s;
    s.station_count = 20;
    const SivellsResult r = analyze_sivells(wing, s);
    EXPECT_TRUE(r.convergence.converged());
    EXPECT_EQ(r.source_labels, (std::vector<std::string>{"NACA 2412 / DBポーラ", SIVELLS_APPROXIMATION_LABEL}));
    // At the root the section sits on its polar at the effective angle.
    const auto root = sivells::polar_coefficients(a, 12.0 * r.chord[20] / 1.5e-05, r.alpha_effective_deg[20], wing);
    EXPECT_NEAR(r.local_cl[20], root.cl, 1e-4);
    // Far beyond the stored angles cl stays at the curves' maximum on the
    // inner panel (the seven stations up to eta 0.5) and converges anyway.
    s.alpha_deg = 25.0;
    const SivellsResult stalled = analyze_sivells(wing, s);
    EXPECT_TRUE(stalled.convergence.converged());
    EXPECT_LE(stalled.local_cl.segment(20, 7).maxCoeff(), 1.2 + 1e-9);
    EXPECT_GT(stalled.local_cl.segment(20, 7).minCoeff(), 1.1);
}
