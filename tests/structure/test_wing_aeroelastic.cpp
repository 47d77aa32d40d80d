#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <system_error>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/language.h"
#include "structure/wing_aeroelastic.h"
#include "support/test_support.h"

using namespace halvane::structure;
using Eigen::ArrayXd;

namespace {

ArrayXd arr(std::initializer_list<double> v) { return Eigen::Map<const ArrayXd>(v.begin(), static_cast<Eigen::Index>(v.size())); }

void expect_array(const ArrayXd& a, std::initializer_list<double> b, double tol) {
    ASSERT_EQ(a.size(), static_cast<Eigen::Index>(b.size()));
    Eigen::Index i = 0;
    for (double v : b) {
        EXPECT_NEAR(a[i], v, tol) << "entry " << i;
        ++i;
    }
}

// A straight wing of n stations per half with the given chord law and a
// uniform stiffness.
WingDefinition straight_wing(int n, double semi_span, const std::function<double(double)>& chord, double EI,
                             double GJ, double h_ac = 0.25, double h_spar = 0.25) {
    std::vector<double> y, c, zero(static_cast<size_t>(n), 0.0), ei(static_cast<size_t>(n), EI),
        gj(static_cast<size_t>(n), GJ);
    for (int i = 0; i < n; ++i) {
        y.push_back(semi_span * i / (n - 1));
        c.push_back(chord(y.back() / semi_span));
    }
    return WingDefinition(y, c, zero, zero, ei, gj, h_ac, h_spar);
}

}  // namespace

TEST(WingAeroelasticInputs, ValidationAndPolars) {
    EXPECT_NO_THROW(WingDefinition({0, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {1, 1}));
    const std::vector<std::pair<std::vector<double>, const char*>> bad_y = {
        {{0}, "All half-wing station arrays must have equal length >= 2."},
        {{2e-12, 1}, "y_half must run monotonically from root=0 to tip."},
        {{0, 1, 1}, "y_half must run monotonically from root=0 to tip."},
        {{0, NAN}, "Half-wing station values must be finite numbers."},
    };
    for (const auto& [y, message] : bad_y) {
        const std::vector<double> ones(y.size(), 1.0);
        try {
            WingDefinition(y, ones, ones, ones, ones, ones);
            ADD_FAILURE() << message;
        } catch (const halvane::InvalidValue& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // A pointed tip is a wing; a negative chord is not.
    EXPECT_NO_THROW(WingDefinition({0, 1}, {1, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 1}));
    EXPECT_THROW(WingDefinition({0, 1}, {1, -0.2}, {0, 0}, {0, 0}, {1, 1}, {1, 1}), halvane::InvalidValue);
    EXPECT_THROW(WingDefinition({0, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}), halvane::InvalidValue);
    EXPECT_THROW(WingDefinition({0, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {-1, 1}), halvane::InvalidValue);
    EXPECT_THROW(WingDefinition({0, 1, 2}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0.25, 0.3,
                                std::vector<double>{1, 2, 3}),
                 halvane::InvalidValue);
    const WingDefinition example = example_wing();
    EXPECT_EQ(example.y_half.size(), 21);
    EXPECT_DOUBLE_EQ(example.panel_weight_half.sum(), 160.0);

    const LinearPolar linear;
    const auto c = linear.coefficients(arr({0, 5, 20, -20}), arr({1e5, 1e5, 1e5, 1e5}));
    expect_array(c.cl, {0.21, 0.735, 1.4, -1.4}, 1e-12);
    expect_array(c.cd, {0.010441, 0.01540225, 0.0296, 0.0296}, 1e-12);
    expect_array(linear.lift_slope(arr({0, 20}), arr({1, 1})), {0.105, 0.0}, 1e-12);

    const TabulatedPolar table({0, 10}, {0, 1}, {0.01, 0.02}, {0, 0});
    expect_array(table.coefficients(arr({5, -5, 15}), arr({1, 1, 1})).cl, {0.5, 0, 1}, 1e-12);
    EXPECT_THROW(TabulatedPolar({0, 0}, {0, 1}, {0, 0}, {0, 0}), halvane::InvalidValue);
    EXPECT_THROW(TabulatedPolar({0}, {0}, {0}, {0}), halvane::InvalidValue);
    // A row with no number in any column is refused, not interpolated.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (int column = 0; column < 4; ++column)
        for (const double bad : {nan, inf}) {
            std::array<std::vector<double>, 4> rows = {{{0, 10}, {0, 1}, {0.01, 0.02}, {0, 0}}};
            rows[column][1] = bad;
            try {
                TabulatedPolar(rows[0], rows[1], rows[2], rows[3]);
                ADD_FAILURE() << column;
            } catch (const halvane::InvalidValue& e) {
                EXPECT_STREQ(e.what(), "A tabulated polar must hold finite numbers.") << column;
            }
        }
}

TEST(WingAeroelasticGeometry, MirrorAndDeflectedLine) {
    const WingDefinition w({0, 1}, {1, 1}, {0, 0}, {2, 4}, {1, 1}, {1, 1});
    const auto d = full_station_data(w);
    const auto g = geometry_from_angles(d.y, d.chord, d.setting, d.dih, ArrayXd::Zero(3), ArrayXd::Zero(3));
    expect_array(g.dih_panel, {-3, 3}, 1e-12);
    expect_array(g.y, {-0.9986295, 0, 0.9986295}, 1e-7);
    expect_array(g.z, {0.0523360, 0, 0.0523360}, 1e-7);
    expect_array(g.panel_ds, {1, 1}, 1e-12);
    // Bend raises both halves.
    const auto bent = geometry_from_angles(arr({-1, 0, 1}), arr({1, 1, 1}), ArrayXd::Zero(3), ArrayXd::Zero(3),
                                            arr({1, 0, 1}), ArrayXd::Zero(3));
    expect_array(bent.dih_panel, {-0.5, 0.5}, 1e-12);

    const WingDefinition weights({0, 1, 2, 3}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                 0.25, 0.3, std::vector<double>{3, 2, 1});
    expect_array(full_station_data(weights).weight, {1, 2, 3, 3, 2, 1}, 0);

    const auto e = full_station_data(example_wing());
    const auto ge = geometry_from_angles(e.y, e.chord, e.setting, e.dih, ArrayXd::Zero(41), ArrayXd::Zero(41));
    EXPECT_NEAR(ge.z[0], 0.2616798, 1e-7);
    EXPECT_NEAR(ge.y[40], 4.9931477, 1e-7);
}

TEST(WingAeroelasticKernel, PublishedEntriesSymmetryAndGround) {
    const double far = 1000000.0;
    const auto Q = q_matrix(arr({-0.5, 0.5}), arr({0, 0}), arr({1, 1}), arr({0, 0}), far);
    EXPECT_NEAR(Q(0, 0), 4.0, 1e-6);
    EXPECT_NEAR(Q(0, 1), -1.333333, 1e-6);
    const auto Qg = q_matrix(arr({-0.5, 0.5}), arr({0, 0}), arr({1, 1}), arr({0, 0}), 0.5);
    EXPECT_NEAR(Qg(0, 0), 3.2, 1e-6);
    EXPECT_NEAR(Qg(1, 0), -1.394872, 1e-6);
    const double c10 = std::cos(10 * RAD), s10 = std::sin(10 * RAD);
    const auto Qd = q_matrix(arr({-0.5 * c10, 0.5 * c10}), arr({0.5 * s10, 0.5 * s10}), arr({1, 1}), arr({-10, 10}), far);
    EXPECT_NEAR(Qd(0, 1), -1.342514, 1e-6);
    EXPECT_NEAR(Qd(1, 1), 4.0, 1e-6);
    EXPECT_TRUE(q_matrix(arr({-0.5, 0.5}), arr({0, 0}), arr({1, 1}), arr({0, 0}), 0.0).isZero(1e-9));

    const auto Q4 = q_matrix(arr({-1.5, -0.5, 0.5, 1.5}), arr({0.2, 0.05, 0.05, 0.2}), arr({1.02, 1, 1, 1.02}),
                              arr({-12, -3, 3, 12}), 0.8);
    const double row0[] = {3.681017, -1.375988, -0.223603, -0.059295};
    const double row1[] = {-1.438751, 3.681412, -1.440486, -0.227901};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(Q4(0, j), row0[j], 1e-6);
        EXPECT_NEAR(Q4(1, j), row1[j], 1e-6);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Q4(3 - i, 3 - j), Q4(i, j), 1e-12);
    }
}

TEST(WingAeroelasticBeam, WorkedLoadsAndDeformation) {
    const auto loads = internal_loads(arr({-1, 0, 1}), ArrayXd::Zero(3), arr({-0.5, 0.5}), ArrayXd::Zero(2),
                                       ArrayXd::Zero(2), arr({10, 10}), arr({1, 1}), arr({-2, -2}), arr({1, 1}));
    expect_array(loads.shear, {0, 9, 0}, 1e-12);
    expect_array(loads.M, {0, 4.5, 0}, 1e-12);
    expect_array(loads.torque, {0, -2, 0}, 1e-12);
    const auto def = beam_deformation(arr({-1, 0, 1}), ArrayXd::Zero(3), loads, ArrayXd::Constant(3, 100), ArrayXd::Constant(3, 50));
    // Trapezoidal steps: slope ½·(4.5 + 0)/100 rad, deflection half of it,
    // twist ½·(−2 + 0)/50 rad.
    expect_array(def.w, {0.01125, 0, 0.01125}, 1e-12);
    expect_array(def.bend_deg, {1.289155, 0, 1.289155}, 1e-6);
    expect_array(def.twist_deg, {-1.145916, 0, -1.145916}, 1e-6);

    const auto five = internal_loads(arr({-2, -1, 0, 1, 2}), ArrayXd::Zero(5), arr({-1.5, -0.5, 0.5, 1.5}),
                                      ArrayXd::Zero(4), ArrayXd::Zero(4), arr({8, 12, 12, 8}),
                                      ArrayXd::Constant(4, 0.5), ArrayXd::Constant(4, -1), ArrayXd::Constant(4, 1));
    expect_array(five.shear, {0, 7, 18, 7, 0}, 1e-12);
    expect_array(five.M, {0, 3.5, 16, 3.5, 0}, 1e-12);
    const auto d5 = beam_deformation(arr({-2, -1, 0, 1, 2}), ArrayXd::Zero(5), five, ArrayXd::Constant(5, 100), ArrayXd::Constant(5, 50));
    // Slopes 0.0975 and 0.115 rad, deflections 0.04875 and 0.155 m, twists
    // −0.03 and −0.04 rad.
    expect_array(d5.w, {0.155, 0.04875, 0, 0.04875, 0.155}, 1e-12);
    expect_array(d5.bend_deg, {6.589015, 5.586339, 0, 5.586339, 6.589015}, 1e-6);
    expect_array(d5.twist_deg, {-2.291831, -1.718873, 0, -1.718873, -2.291831}, 1e-6);

    // An inclined panel: vertical and horizontal lever arms. The aft force
    // acts on the straight beam's axis and twists nothing.
    const auto tilted = internal_loads(arr({-1, 0, 1}), arr({0.5, 0, 0.5}), arr({-0.5, 0.5}), arr({0.25, 0.25}),
                                        arr({-30, 30}), arr({10, 10}), arr({2, 2}), arr({0, 0}), arr({0, 0}));
    EXPECT_NEAR(tilted.shear_root_positive, 8.660254, 1e-6);
    EXPECT_NEAR(tilted.M_root_positive, 5.580127, 1e-6);
    EXPECT_NEAR(tilted.torque_root_positive, 0.0, 1e-12);
    EXPECT_NEAR(tilted.torque[1], 0.0, 1e-12);
    // Bent up at the middle station, the outer panel's aft force is above
    // the inner panel's axis and twists the root by T·(Δz·cos Γ − Δy·sin Γ)
    // about it: (1·1 − 0.5·1.5)/√1.25 N·m for T = 1 N at (1.5, 1) with the
    // inner panel along (1, 0.5)/√1.25; nose-up on both halves.
    const auto kinked = internal_loads(arr({-2, -1, 0, 1, 2}), arr({1.5, 0.5, 0, 0.5, 1.5}),
                                        arr({-1.5, -0.5, 0.5, 1.5}), arr({1, 0.25, 0.25, 1}), arr({-45, -26.57, 26.57, 45}),
                                        ArrayXd::Zero(4), arr({1, 0, 0, 1}), ArrayXd::Zero(4), ArrayXd::Zero(4));
    EXPECT_NEAR(kinked.torque_root_positive, 0.25 / std::sqrt(1.25), 1e-12);
    EXPECT_NEAR(kinked.torque[2], 0.25 / std::sqrt(1.25), 1e-12);
    EXPECT_NEAR(kinked.torque[3], 0.0, 1e-12);
    EXPECT_NEAR(tilted.M[1], 5.580127, 1e-6);  // the mirror half alike
}

// Gull and inverted-gull halves, their heights not monotone, against the
// statics of the panel forces: the normal force N·(−sin Γ, cos Γ) (Γ the
// inclination from +y) and the weight at each panel's centre give, about a
// station, the moment Δy·Fz − Δz·Fy (its mirror on the negative half). A
// panel running down pulls outboard, and a panel above a lower station has
// a height arm of the other sign; summed with absolute arms, the gull's
// root moment comes out 2.5 % high.
TEST(WingAeroelasticBeam, NonMonotoneHeightsBendAsTheirForces) {
    for (const ArrayXd& z : {arr({0.2, 0.3, 0, 0.3, 0.2}), arr({0.1, -0.3, 0, -0.3, 0.1}),
                             arr({-0.4, 0.25, 0, 0.1, -0.2})}) {
        const ArrayXd y = arr({-2, -1, 0, 1, 2});
        ArrayXd ycp(4), zcp(4), dih(4);
        for (int p = 0; p < 4; ++p) {
            ycp[p] = 0.5 * (y[p] + y[p + 1]);
            zcp[p] = 0.5 * (z[p] + z[p + 1]);
            dih[p] = std::atan2(z[p + 1] - z[p], y[p + 1] - y[p]) * 180.0 / std::numbers::pi;
        }
        const ArrayXd dN = arr({6, 10, 12, 7}), dW = arr({1, 2, 1.5, 0.5}), zero = ArrayXd::Zero(4);
        const BeamLoads loads = internal_loads(y, z, ycp, zcp, dih, dN, zero, zero, dW);
        const auto statics = [&](int s, int first, int last) {
            double m = 0.0;
            for (int p = first; p < last; ++p) {
                const double g = dih[p] * std::numbers::pi / 180.0;
                const double Fy = -dN[p] * std::sin(g), Fz = dN[p] * std::cos(g) - dW[p];
                m += (ycp[p] - y[s]) * Fz - (zcp[p] - z[s]) * Fy;
            }
            return s < 2 || last <= 2 ? -m : m;
        };
        EXPECT_NEAR(loads.M_root_positive, statics(2, 2, 4), 1e-12) << z.transpose();
        EXPECT_NEAR(loads.M[2], statics(2, 0, 2), 1e-12) << z.transpose();
        EXPECT_NEAR(loads.M[1], statics(1, 0, 1), 1e-12) << z.transpose();
        EXPECT_NEAR(loads.M[3], statics(3, 3, 4), 1e-12) << z.transpose();
    }
}

TEST(WingAeroelasticBeam, CantileverFormulasUnderUniformAndTriangularLoads) {
    // Flat wing, constant EI and GJ. A uniform load q and torque t per metre:
    // tip deflection qL⁴/8EI and twist tL²/2GJ, exact at any station count.
    // A load and torque falling linearly from the root to zero at the tip:
    // qL⁴/30EI and tL²/6GJ, approached at second order.
    const double L = 5.0, EI = 2e5, GJ = 5e4, q = 100.0, t = 10.0;
    std::vector<double> triangular_errors;
    for (int n : {31, 101}) {
        const int nst = 2 * n - 1;
        ArrayXd y(nst);
        for (int j = 0; j < nst; ++j) y[j] = L * (j - (n - 1)) / (n - 1);
        const ArrayXd ycp = 0.5 * (y.head(nst - 1) + y.tail(nst - 1));
        const double ds = L / (n - 1);
        const ArrayXd zero = ArrayXd::Zero(nst - 1);
        const auto tip = [&](const ArrayXd& share) {  // panel load per unit of q or t
            const auto loads =
                internal_loads(y, ArrayXd::Zero(nst), ycp, zero, zero, q * share, zero, t * share, zero);
            const auto d = beam_deformation(y, ArrayXd::Zero(nst), loads, ArrayXd::Constant(nst, EI), ArrayXd::Constant(nst, GJ));
            EXPECT_NEAR(d.w[0], d.w[nst - 1], 1e-15);
            return std::make_pair(d.w[nst - 1], d.twist_deg[0] * RAD);
        };
        const auto [w_uniform, twist_uniform] = tip(ArrayXd::Constant(nst - 1, ds));
        EXPECT_NEAR(w_uniform / (q * std::pow(L, 4) / (8 * EI)), 1.0, 1e-12) << n;
        EXPECT_NEAR(twist_uniform / (t * L * L / (2 * GJ)), 1.0, 1e-12) << n;
        // Panel shares of a load falling linearly to the tip (exact panel
        // integrals, placed at the panel centres).
        const ArrayXd share = ds * (1.0 - ycp.abs() / L);
        const auto [w_triangle, twist_triangle] = tip(share);
        const double w_error = w_triangle / (q * std::pow(L, 4) / (30 * EI)) - 1.0;
        const double twist_error = twist_triangle / (t * L * L / (6 * GJ)) - 1.0;
        EXPECT_LT(std::fabs(w_error), 2e-3) << n;
        EXPECT_LT(std::fabs(twist_error), 2e-3) << n;
        triangular_errors.push_back(std::fabs(w_error));
    }
    // Second order: (100/30)² ≈ 11 times smaller at 101 stations.
    EXPECT_LT(triangular_errors[1], triangular_errors[0] / 8.0);
}

TEST(WingAeroelasticSolve, RigidEllipticWingMatchesLiftingLineTheory) {
    // a = 0.1/deg, elliptic chord, AR about 12.7.
    const double s = 5.0, c0 = 1.0;
    const WingDefinition wing =
        straight_wing(31, s, [&](double eta) { return c0 * std::sqrt(std::max(0.0, 1.0 - eta * eta)); }, 1e12, 1e12);
    LinearPolar polar;
    polar.cl_alpha_per_deg = 0.1;
    polar.alpha_l0_deg = 0.0;
    polar.cl_min = -5;
    polar.cl_max = 5;
    FlightState flight{10.0};
    flight.alpha_deg = 4.0;
    const auto r = solve_wing(wing, flight, polar);
    ASSERT_TRUE(r.converged);
    const double a = 0.1 * DEG;
    const double expected = a * 4.0 * RAD / (1.0 + a / (std::numbers::pi * r.AR));
    EXPECT_NEAR(r.CL, expected, 0.005 * expected);
    const double e = r.CL * r.CL / (std::numbers::pi * r.AR * r.CD_induced);
    EXPECT_NEAR(e, 1.0, 0.015);
    EXPECT_GE(r.iterations, 2);
    // Symmetric flight, symmetric distributions.
    const Eigen::Index n = r.dL.size();
    for (Eigen::Index k = 0; k < n; ++k) EXPECT_NEAR(r.dL[k], r.dL[n - 1 - k], 1e-9 * r.dL.abs().maxCoeff());
    EXPECT_NEAR(r.lift, r.dL.sum(), 1e-8 * r.lift);
}

TEST(WingAeroelasticSolve, FineStationCountsConvergeWithoutSawtooth) {
    // The glider-like flexible wing at 31, 71 and 101 stations per half.
    const auto wing_at = [](int n) {
        std::vector<double> y, c, setting, dih, EI, GJ;
        for (int i = 0; i < n; ++i) {
            const double eta = static_cast<double>(i) / (n - 1);
            y.push_back(6.7 * eta);
            c.push_back(1.35 - 0.8 * eta);
            setting.push_back(-2.5 * eta);
            dih.push_back(4.0);
            EI.push_back(2e6 * std::pow(150000.0 / 2e6, eta));
            GJ.push_back(5e5 * std::pow(50000.0 / 5e5, eta));
        }
        return WingDefinition(y, c, setting, dih, EI, GJ, 0.25, 0.3,
                              std::vector<double>(static_cast<size_t>(n - 1), 19.0 * 9.80665 / (2.0 * (n - 1))));
    };
    LinearPolar polar;
    polar.alpha_l0_deg = -3.0;
    FlightState flight{12.0};
    flight.alpha_deg = 3.0;
    const auto coarse = solve_wing(wing_at(31), flight, polar);
    ASSERT_TRUE(coarse.converged);
    for (int n : {71, 101}) {
        const auto r = solve_wing(wing_at(n), flight, polar);
        EXPECT_TRUE(r.converged) << n;
        EXPECT_NEAR(r.CL, coarse.CL, 0.005 * coarse.CL) << n;
        // No sawtooth: inboard of 80 % of the semi-span the second
        // difference of Γ is small against Γ.
        const ArrayXd& g = r.circulation;
        double worst = 0.0;
        for (Eigen::Index k = 1; k + 1 < g.size(); ++k)
            if (std::fabs(r.y_cp[k]) < 0.8 * 6.7) worst = std::max(worst, std::fabs(g[k + 1] - 2 * g[k] + g[k - 1]));
        EXPECT_LT(worst, 0.01 * g.abs().maxCoeff()) << n;
    }
}

TEST(WingAeroelasticSolve, PlanarWingsOfLowAspectRatioKeepMunksBoundAtEveryStationCount) {
    // Rigid planar wings of aspect ratio 1.5 and 2 at 3°: no planar wing has
    // CDi < CL²/(πA) (Munk), and the induced drag at the default 31 stations
    // per half agrees with the one at 101.
    struct Fixture {
        const char* name;
        double semi_span, root_chord, tip_chord;
    };
    const Fixture fixtures[] = {
        {"rectangle 3 m x 2 m", 1.5, 2.0, 2.0},
        {"3 m tapered 2 m to 1 m", 1.5, 2.0, 1.0},
        {"3 m x 1.5 m", 1.5, 1.5, 1.5},
    };
    LinearPolar polar;
    polar.alpha_l0_deg = -3.0;
    FlightState flight{12.0};
    flight.alpha_deg = 3.0;
    for (const Fixture& f : fixtures) {
        const auto chord = [&](double eta) { return f.root_chord + (f.tip_chord - f.root_chord) * eta; };
        double e_at[2] = {0.0, 0.0};
        int slot = 0;
        for (int n : {31, 101}) {
            const auto r = solve_wing(straight_wing(n, f.semi_span, chord, 1e10, 1e10), flight, polar);
            ASSERT_TRUE(r.converged) << f.name << " " << n;
            const double e = r.CL * r.CL / (std::numbers::pi * r.AR * r.CD_induced);
            EXPECT_LE(e, 1.005) << f.name << " " << n;
            EXPECT_GT(e, 0.95) << f.name << " " << n;
            e_at[slot++] = e;
        }
        EXPECT_NEAR(e_at[0], e_at[1], 0.004) << f.name;
    }
}

TEST(WingAeroelasticSolve, RollLoadBendsTheTipsOppositely) {
    // A flat wing without weight at zero lift, rolling: the loads are
    // antisymmetric, so the tips deflect by equal and opposite amounts.
    const WingDefinition wing = straight_wing(21, 5.0, [](double) { return 0.8; }, 2e5, 1e12);
    LinearPolar polar;
    polar.alpha_l0_deg = 0.0;
    FlightState flight{12.0};
    flight.p_deg_s = 30.0;
    const auto r = solve_wing(wing, flight, polar);
    ASSERT_TRUE(r.converged);
    const Eigen::Index last = r.deflection.size() - 1;
    ASSERT_GT(std::fabs(r.deflection[last]), 1e-4);
    EXPECT_NEAR(r.deflection[0], -r.deflection[last], 0.01 * std::fabs(r.deflection[last]));
}

TEST(WingAeroelasticSolve, StopsAndRefusals) {
    const WingDefinition wing = example_wing();
    FlightState flight{10.0};
    SolveOptions o;
    o.cancel = [] { return true; };
    try {
        solve_wing(wing, flight, LinearPolar{}, o);
        FAIL();
    } catch (const halvane::Cancelled& e) {
        EXPECT_STREQ(e.what(), "空力弾性解析を停止しました");
    }
    o.cancel = nullptr;
    o.max_iterations = 0;
    EXPECT_THROW(solve_wing(wing, flight, LinearPolar{}, o), halvane::InvalidValue);
    o.max_iterations = 3;
    o.tolerance = 0.0;
    const auto r = solve_wing(wing, flight, LinearPolar{}, o);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.iterations, 3);
    // A wing with anhedral whose tips reach the ground plane.
    std::vector<double> y = {0, 1, 2}, one = {1, 1, 1}, down = {-30, -30, -30};
    flight.ground_height = 0.5;
    const std::string grounded = halvane::testing::error_message<halvane::InvalidValue>(
        [&] { (void)solve_wing(WingDefinition(y, one, {0, 0, 0}, down, one, one), flight, LinearPolar{}); });
    // Said in Japanese, with its English form.
    EXPECT_TRUE(halvane::contains_japanese(grounded)) << grounded;
    EXPECT_EQ(halvane::english_form(grounded),
              "The deflected wing reaches the ground. Increase the height above the ground");
}

TEST(WingAeroelasticSolve, DivergenceIsReportedAndBelowItTheDampingDoesNotMatter) {
    // A uniform straight wing rigid in bending, its spar 0.1 c behind the
    // aerodynamic centre, stiff enough in torsion for a strip-theory
    // divergence pressure of 100 Pa.
    const double L = 10.0, chord = 1.0, a = 0.1 * DEG;
    const double GJ = 100.0 * 4.0 * L * L * 0.1 * chord * chord * a / (std::numbers::pi * std::numbers::pi);
    const WingDefinition wing = straight_wing(31, L, [&](double) { return chord; }, 1e12, GJ, 0.25, 0.35);
    LinearPolar polar;
    polar.cl_alpha_per_deg = 0.1;
    polar.alpha_l0_deg = 0.0;
    polar.cm_ac = 0.0;
    const auto run = [&](double q, double damping, double alpha = 1.0) {
        FlightState flight{std::sqrt(2.0 * q / 1.225)};
        flight.alpha_deg = alpha;
        SolveOptions o;
        o.damping = damping;
        o.max_iterations = 3000;
        return solve_wing(wing, flight, polar, o);
    };

    // Below divergence q/λ is the divergence pressure whatever q, and the
    // tip twist's q/θ, extrapolated linearly to zero, reaches zero there.
    const double q1 = 60.0, q2 = 90.0;
    const auto r1 = run(q1, 1.0), r2 = run(q2, 1.0);
    ASSERT_TRUE(r1.converged && r2.converged);
    const double q_divergence = q2 / r2.divergence_ratio;
    EXPECT_NEAR(q1 / r1.divergence_ratio, q_divergence, 1e-3 * q_divergence);
    const double f1 = q1 / r1.twist_deg[60], f2 = q2 / r2.twist_deg[60];
    EXPECT_NEAR(q2 - f2 * (q2 - q1) / (f2 - f1), q_divergence, 0.02 * q_divergence);

    // Below it the answer does not depend on the damping.
    for (double damping : {0.1, 0.5}) {
        const auto r = run(q2, damping);
        EXPECT_TRUE(r.converged) << damping;
        EXPECT_NEAR(r.twist_deg[60], r2.twist_deg[60], 1e-4 * std::fabs(r2.twist_deg[60])) << damping;
        EXPECT_NEAR(r.CL, r2.CL, 1e-5 * r2.CL) << damping;
    }

    // Past it the run says so, whatever the damping, instead of showing the
    // twist the angle and lift limits hold it at.
    for (double damping : {0.1, 1.0}) {
        const auto r = run(1.3 * q_divergence, damping);
        EXPECT_FALSE(r.converged) << damping;
        EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged) << damping;
        EXPECT_NEAR(r.divergence_ratio, 1.3, 0.01) << damping;
        EXPECT_NE(r.convergence.message().find("ねじれ発散: 動圧が発散動圧を超えています (q/q_D ≈ 1.30)"),
                  std::string::npos)
            << r.convergence.message();
    }

    // A balance that only the angle limits hold up: stalled past 20°.
    const auto stalled = run(0.3 * q_divergence, 1.0, 24.0);
    EXPECT_EQ(stalled.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_NE(stalled.convergence.message().find("有効迎角が計算の上下限に達しました"), std::string::npos);
}

TEST(WingAeroelasticSolve, ARelaxationTooLargeForAStableWingIsNamedNotCalledDivergence) {
    // The spar 0.1 c ahead of the aerodynamic centre: the wing never
    // diverges, its nose-down twist only relieves the angle. At 300 Pa the
    // twist map's eigenvalue is about −2.8, so the relaxed iteration settles
    // below a relaxation of about 2/(1 − λ) ≈ 0.5 and swings ever wider
    // above it until the angle limits hold the twist: neither divergence nor
    // stall, and the run must say what to change.
    const double L = 10.0, chord = 1.0, a = 0.1 * DEG;
    const double GJ = 100.0 * 4.0 * L * L * 0.1 * chord * chord * a / (std::numbers::pi * std::numbers::pi);
    const WingDefinition wing = straight_wing(31, L, [&](double) { return chord; }, 1e12, GJ, 0.25, 0.15);
    LinearPolar polar;
    polar.cl_alpha_per_deg = 0.1;
    polar.alpha_l0_deg = 0.0;
    polar.cm_ac = 0.0;
    const auto run = [&](double damping) {
        FlightState flight{std::sqrt(2.0 * 300.0 / 1.225)};
        flight.alpha_deg = 1.0;
        SolveOptions o;
        o.damping = damping;
        o.max_iterations = 400;
        return solve_wing(wing, flight, polar, o);
    };
    const auto settled = run(0.1);
    ASSERT_TRUE(settled.converged) << settled.convergence.message();
    const double tip = settled.twist_deg[60];
    EXPECT_LT(tip, 0.0);
    EXPECT_GT(tip, -1.0);  // a relief never turns the 1° angle over
    const std::string named = "緩和係数が大きすぎて、ねじれの反復が振動しながら広がりました。緩和係数をおよそ次の値に下げてください: ";
    struct Case {
        double damping;
        bool settles;
    };
    for (const Case c : {Case{0.3, true}, Case{0.6, false}, Case{1.0, false}}) {
        const auto r = run(c.damping);
        const std::string message = r.convergence.message();
        if (c.settles) {
            EXPECT_TRUE(r.converged) << c.damping << ": " << message;
            EXPECT_NEAR(r.twist_deg[60], tip, 1e-4) << c.damping;
            continue;
        }
        EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::not_converged) << c.damping << ": " << message;
        EXPECT_EQ(message.find("ねじれ発散"), std::string::npos) << message;
        EXPECT_EQ(message.find("失速"), std::string::npos) << message;
        const std::size_t at = message.find(named);
        ASSERT_NE(at, std::string::npos) << message;
        // The relaxation it names settles the run, at the same twist.
        const std::string tail = message.substr(at + named.size());
        double suggested = 0.0;
        ASSERT_EQ(std::from_chars(tail.data(), tail.data() + tail.size(), suggested).ec, std::errc{}) << tail;
        EXPECT_GT(suggested, 0.0);
        EXPECT_LT(suggested, 0.5);
        const auto cured = run(suggested);
        EXPECT_TRUE(cured.converged) << suggested << ": " << cured.convergence.message();
        EXPECT_NEAR(cured.twist_deg[60], tip, 1e-4) << suggested;
    }
}

TEST(WingAeroelasticSolve, ANaNIsNeverConverged) {
    // A section polar that gives no number: the first pass diverges and the
    // run stops there.
    struct NoNumber final : PolarModel {
        SectionCoefficients coefficients(const ArrayXd& alpha, const ArrayXd&) const override {
            const ArrayXd nan = ArrayXd::Constant(alpha.size(), std::numeric_limits<double>::quiet_NaN());
            return {nan, nan, nan};
        }
    };
    const auto r = solve_wing(example_wing(), FlightState{10.0}, NoNumber{});
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_TRUE(r.convergence.message().starts_with("発散しました (反復 1 回")) << r.convergence.message();
}

TEST(WingAeroelasticSolve, NoCoefficientsIsNoResult) {
    // The structure settles under the weight alone, but at no speed, or on a
    // wing of no area, the coefficients are 0/0: the run has no result.
    const WingDefinition weighted = example_wing();
    const std::vector<double> y{0, 1, 2}, none(3, 0.0), stiff(3, 1e4);
    const WingDefinition no_area(y, none, none, none, stiff, stiff, 0.25, 0.3, std::vector<double>{5, 5});
    const std::pair<const WingDefinition*, double> cases[] = {{&weighted, 0.0}, {&no_area, 10.0}};
    for (const auto& [wing, speed] : cases) {
        FlightState flight{speed};
        flight.alpha_deg = 3.0;
        const WingResult r = solve_wing(*wing, flight, LinearPolar{});
        EXPECT_FALSE(std::isfinite(r.CL));
        EXPECT_FALSE(r.converged) << "speed " << speed;
        EXPECT_NE(r.convergence.message().find("空力係数が数値になりません"), std::string::npos)
            << r.convergence.message();
    }
    // A slow but moving wing keeps its numbers.
    const WingResult slow = solve_wing(weighted, FlightState{0.5}, LinearPolar{});
    EXPECT_TRUE(slow.converged) << slow.convergence.message();
    EXPECT_TRUE(std::isfinite(slow.CL));
}

TEST(WingAeroelasticAdapter, StationsFromTheAirframe) {
    halvane::aircraft::AircraftSpec airframe;
    AeroelasticSettings settings;
    for (const char* key : {"ei_root", "gj_root"}) settings.insert_or_assign(key, 2000000.0);
    settings.insert_or_assign("ei_tip", 150000.0);
    settings.insert_or_assign("gj_tip", 150000.0);
    settings.insert_or_assign("stations_half", 21);
    settings.insert_or_assign("wing_mass", 20.0);
    settings.insert_or_assign("h_ac", 0.25);
    settings.insert_or_assign("h_spar", 0.3);
    const WingDefinition w = build_wing_definition(airframe, settings);
    EXPECT_NEAR(w.EI_half[10], std::sqrt(2000000.0 * 150000.0), 1e-6);
    EXPECT_NEAR(w.panel_weight_half.sum(), 20.0 * 9.80665 / 2.0, 1e-9);
    // Each panel carries the weight of its area: a tapered panel's weight
    // falls outward as its chord (the root panel against the tip's, by the
    // chords at their middles, the chord linear across each).
    const double inner = airframe.chord_at(0.025), outer = airframe.chord_at(0.975);
    EXPECT_NEAR(w.panel_weight_half[0] / w.panel_weight_half[19], inner / outer, 1e-9);
    EXPECT_DOUBLE_EQ(w.y_half[20], 6.7);
    EXPECT_DOUBLE_EQ(w.setting_deg_half[20], airframe.twist_deg);
    EXPECT_EXACT(w.dihedral_deg_half[11], airframe.dihedral_deg);  // fraction 0.55: inboard of the break
    EXPECT_EXACT(w.dihedral_deg_half[12], airframe.dihedral_outer_deg);
    airframe.span_m = 0.0;
    EXPECT_DOUBLE_EQ(build_wing_definition(airframe, settings).y_half[20], 1e-06);
    // A stiffness typed as zero, negative or not a number is refused.
    for (const char* key : {"ei_root", "ei_tip", "gj_root", "gj_tip"})
        for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
            AeroelasticSettings typed = settings;
            typed.insert_or_assign(key, bad);
            try {
                build_wing_definition(airframe, typed);
                ADD_FAILURE() << key << " " << bad;
            } catch (const halvane::InvalidValue& e) {
                EXPECT_STREQ(e.what(), "Bending and torsional stiffness must be positive.") << key << " " << bad;
            }
        }
    settings.erase("h_spar");
    EXPECT_THROW(run_aeroelastic(airframe, settings), halvane::InvalidValue);
}

TEST(WingAeroelasticAdapter, TypedSettingsOutsideWhatARunTakesAreRefusedByName) {
    // The panel's defaults, by its groups.
    AeroelasticSettings defaults;
    const std::pair<const char*, double> values[] = {
        {"speed", 12.0}, {"rho", 1.225}, {"nu", 1.5e-5}, {"alpha", 3.0}, {"beta", 0.0}, {"roll_rate", 0.0},
        {"yaw_rate", 0.0}, {"ground_height", 1e6},
        {"stations_half", 31}, {"ei_root", 2e6}, {"ei_tip", 1.5e5}, {"gj_root", 5e5}, {"gj_tip", 5e4},
        {"wing_mass", 20.0}, {"h_ac", 0.25}, {"h_spar", 0.3},
        {"cl_alpha", 0.105}, {"alpha_l0", -3.0}, {"cd0", 0.01}, {"polar_k", 0.01}, {"cm_ac", -0.05},
        {"cl_min", -1.4}, {"cl_max", 1.4},
        {"damping", 0.1}, {"tolerance", 1e-5}, {"iterations", 500}, {"alpha_min", -10.0}, {"alpha_max", 20.0},
        {"re_min", 1e5}, {"re_max", 1e6}};
    for (const auto& [key, value] : values) defaults.insert_or_assign(key, value);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* key;
        double value;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"speed", 7.6, nullptr},
        {"speed", 0.0, "空力弾性解析の 速度 の値 0.0 は使えません（0.0 より大きくしてください）"},
        {"rho", inf, "空力弾性解析の 空気密度 の値 inf は使えません（有限の数値にしてください）"},
        {"alpha", -95.0, "空力弾性解析の 迎角 の値 -95.0 は使えません（-90.0 以上 90.0 以下にしてください）"},
        {"h_ac", 1.2, "空力弾性解析の 空力中心 の値 1.2 は使えません（0.0 以上 1.0 以下にしてください）"},
        {"damping", 0.0, "空力弾性解析の 緩和係数 の値 0.0 は使えません（0.0 より大きく 1.0 以下にしてください）"},
        {"stations_half", 1.0, "空力弾性解析の 半翼ステーション数 の値 1.0 は使えません（2.0 以上 10000.0 以下にしてください）"},
        {"iterations", 0.0, "空力弾性解析の 最大反復数 の値 0.0 は使えません（1.0 以上 10000000.0 以下にしてください）"},
        {"re_max", 1e5, "Re上限はRe下限より大きくしてください"},
        {"cl_max", -1.4, "Cl最大はCl最小より大きくしてください"},
        {"alpha_max", -10.0, "迎角上限は迎角下限より大きくしてください"},
    };
    for (const Case& c : cases) {
        AeroelasticSettings typed = defaults;
        typed.insert_or_assign(c.key, c.value);
        const std::string got =
            halvane::testing::error_message<halvane::InvalidValue>([&] { check_aeroelastic_settings(typed); });
        EXPECT_EQ(got, c.message ? c.message : "(accepted)") << c.key << " " << c.value;
        EXPECT_FALSE(halvane::contains_japanese(halvane::english_form(got))) << halvane::english_form(got);
    }
    // The run refuses them before it builds the wing.
    AeroelasticSettings typed = defaults;
    typed.insert_or_assign("speed", -1.0);
    EXPECT_THROW(run_aeroelastic(halvane::aircraft::AircraftSpec{}, typed), halvane::InvalidValue);
}
