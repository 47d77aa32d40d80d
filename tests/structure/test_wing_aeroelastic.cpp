#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "structure/wing_aeroelastic.h"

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
}

TEST(WingAeroelasticGeometry, MirrorAndDeflectedLine) {
    const WingDefinition w({0, 1}, {1, 1}, {0, 0}, {2, 4}, {1, 1}, {1, 1});
    const auto d = _full_station_data(w);
    const auto g = _geometry_from_angles(d.y, d.chord, d.setting, d.dih, ArrayXd::Zero(3), ArrayXd::Zero(3));
    expect_array(g.dih_panel, {-3, 3}, 1e-12);
    expect_array(g.y, {-0.9986295, 0, 0.9986295}, 1e-7);
    expect_array(g.z, {0.0523360, 0, 0.0523360}, 1e-7);
    expect_array(g.panel_ds, {1, 1}, 1e-12);
    // Bend raises both halves.
    const auto bent = _geometry_from_angles(arr({-1, 0, 1}), arr({1, 1, 1}), ArrayXd::Zero(3), ArrayXd::Zero(3),
                                            arr({1, 0, 1}), ArrayXd::Zero(3));
    expect_array(bent.dih_panel, {-0.5, 0.5}, 1e-12);

    const WingDefinition weights({0, 1, 2, 3}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                 0.25, 0.3, std::vector<double>{3, 2, 1});
    expect_array(_full_station_data(weights).weight, {1, 2, 3, 3, 2, 1}, 0);

    const auto e = _full_station_data(example_wing());
    const auto ge = _geometry_from_angles(e.y, e.chord, e.setting, e.dih, ArrayXd::Zero(41), ArrayXd::Zero(41));
    EXPECT_NEAR(ge.z[0], 0.2616798, 1e-7);
    EXPECT_NEAR(ge.y[40], 4.9931477, 1e-7);
}

TEST(WingAeroelasticKernel, PublishedEntriesSymmetryAndGround) {
    const double far = 1000000.0;
    const auto Q = _q_matrix(arr({-0.5, 0.5}), arr({0, 0}), arr({1, 1}), arr({0, 0}), far);
    EXPECT_NEAR(Q(0, 0), 4.0, 1e-6);
    EXPECT_NEAR(Q(0, 1), -1.333333, 1e-6);
    const auto Qg = _q_matrix(arr({-0.5, 0.5}), arr({0, 0}), arr({1, 1}), arr({0, 0}), 0.5);
    EXPECT_NEAR(Qg(0, 0), 3.2, 1e-6);
    EXPECT_NEAR(Qg(1, 0), -1.394872, 1e-6);
    const double c10 = std::cos(10 * RAD), s10 = std::sin(10 * RAD);
    const auto Qd = _q_matrix(arr({-0.5 * c10, 0.5 * c10}), arr({0.5 * s10, 0.5 * s10}), arr({1, 1}), arr({-10, 10}), far);
    EXPECT_NEAR(Qd(0, 1), -1.342514, 1e-6);
    EXPECT_NEAR(Qd(1, 1), 4.0, 1e-6);
    EXPECT_TRUE(_q_matrix(arr({-0.5, 0.5}), arr({0, 0}), arr({1, 1}), arr({0, 0}), 0.0).isZero(1e-9));

    const auto Q4 = _q_matrix(arr({-1.5, -0.5, 0.5, 1.5}), arr({0.2, 0.05, 0.05, 0.2}), arr({1.02, 1, 1, 1.02}),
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
    const auto loads = _internal_loads(arr({-1, 0, 1}), ArrayXd::Zero(3), arr({-0.5, 0.5}), ArrayXd::Zero(2),
                                       ArrayXd::Zero(2), arr({10, 10}), arr({1, 1}), arr({-2, -2}), arr({1, 1}));
    expect_array(loads.shear, {0, 9, 0}, 1e-12);
    expect_array(loads.M, {0, 4.5, 0}, 1e-12);
    expect_array(loads.torque, {0, -2, 0}, 1e-12);
    const auto def = _deformation(arr({-1, 0, 1}), loads, ArrayXd::Constant(3, 100), ArrayXd::Constant(3, 50));
    expect_array(def.w, {0, 0, 0}, 1e-12);
    expect_array(def.bend_deg, {2.578310, 0, 2.578310}, 1e-6);
    expect_array(def.twist_deg, {-2.291831, 0, -2.291831}, 1e-6);

    const auto five = _internal_loads(arr({-2, -1, 0, 1, 2}), ArrayXd::Zero(5), arr({-1.5, -0.5, 0.5, 1.5}),
                                      ArrayXd::Zero(4), ArrayXd::Zero(4), arr({8, 12, 12, 8}),
                                      ArrayXd::Constant(4, 0.5), ArrayXd::Constant(4, -1), ArrayXd::Constant(4, 1));
    expect_array(five.shear, {0, 7, 18, 7, 0}, 1e-12);
    expect_array(five.M, {0, 3.5, 16, 3.5, 0}, 1e-12);
    const auto d5 = _deformation(arr({-2, -1, 0, 1, 2}), five, ArrayXd::Constant(5, 100), ArrayXd::Constant(5, 50));
    expect_array(d5.w, {0.16, 0, 0, 0, 0.16}, 1e-12);
    expect_array(d5.bend_deg, {11.172677, 9.167325, 0, 9.167325, 11.172677}, 1e-6);
    expect_array(d5.twist_deg, {-3.437747, -2.291831, 0, -2.291831, -3.437747}, 1e-6);

    // An inclined panel: vertical and horizontal lever arms; aft force above.
    const auto tilted = _internal_loads(arr({-1, 0, 1}), arr({0.5, 0, 0.5}), arr({-0.5, 0.5}), arr({0.25, 0.25}),
                                        arr({-30, 30}), arr({10, 10}), arr({2, 2}), arr({0, 0}), arr({0, 0}));
    EXPECT_NEAR(tilted.shear_root_positive, 8.660254, 1e-6);
    EXPECT_NEAR(tilted.M_root_positive, 5.580127, 1e-6);
    EXPECT_NEAR(tilted.torque_root_positive, 0.5, 1e-12);
    EXPECT_NEAR(tilted.M[1], 5.580127, 1e-6);  // the mirror half alike
}

TEST(WingAeroelasticBeam, UniformLoadConvergesToCantileverFormulas) {
    // Flat wing, uniform load q per metre and torque t per metre, constant EI
    // and GJ: tip deflection qL⁴/8EI and twist tL²/2GJ, first order in the
    // station spacing.
    const double L = 5.0, EI = 2e5, GJ = 5e4, q = 100.0, t = 10.0;
    double previous_error = INFINITY;
    for (int n : {31, 101}) {
        const int nst = 2 * n - 1;
        ArrayXd y(nst);
        for (int j = 0; j < nst; ++j) y[j] = L * (j - (n - 1)) / (n - 1);
        const ArrayXd ycp = 0.5 * (y.head(nst - 1) + y.tail(nst - 1));
        const double ds = L / (n - 1);
        const auto loads = _internal_loads(y, ArrayXd::Zero(nst), ycp, ArrayXd::Zero(nst - 1), ArrayXd::Zero(nst - 1),
                                           ArrayXd::Constant(nst - 1, q * ds), ArrayXd::Zero(nst - 1),
                                           ArrayXd::Constant(nst - 1, t * ds), ArrayXd::Zero(nst - 1));
        const auto d = _deformation(y, loads, ArrayXd::Constant(nst, EI), ArrayXd::Constant(nst, GJ));
        const double w_ref = q * std::pow(L, 4) / (8 * EI), twist_ref = t * L * L / (2 * GJ) * DEG;
        const double error = d.w[nst - 1] / w_ref - 1.0;
        EXPECT_GT(error, 0.0);
        EXPECT_LT(error, n == 31 ? 0.03 : 0.01) << n;
        EXPECT_LT(error, previous_error);
        previous_error = error;
        EXPECT_NEAR(d.twist_deg[0], twist_ref, 0.04 * twist_ref);
        EXPECT_DOUBLE_EQ(d.w[0], d.w[nst - 1]);
    }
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
    EXPECT_THROW(solve_wing(WingDefinition(y, one, {0, 0, 0}, down, one, one), flight, LinearPolar{}),
                 halvane::InvalidValue);
}

TEST(WingAeroelasticSolve, TorsionalDivergenceSpeedMatchesStripTheory) {
    // A uniform straight wing rigid in bending, its spar 0.1 c behind the
    // aerodynamic centre. Strip theory: q_D = π²·GJ / (4·L²·e·c·a) with the
    // offset e = 0.1 c. The
    // divergence pressure is found where q/θ_tip, extrapolated linearly from
    // two pressures below it, reaches zero.
    struct Case {
        double chord, GJ, low, high;  // ratio band of the found q_D to strip theory
    };
    const double L = 10.0, a = 0.1 * DEG, q_strip_target = 100.0;
    for (const Case& c : {Case{0.25, 0.0, 0.98, 1.05}, Case{1.0, 0.0, 1.10, 1.25}}) {
        const double ec = 0.1 * c.chord * c.chord;
        const double GJ = q_strip_target * 4.0 * L * L * ec * a / (std::numbers::pi * std::numbers::pi);
        const WingDefinition wing = straight_wing(31, L, [&](double) { return c.chord; }, 1e12, GJ, 0.25, 0.35);
        LinearPolar polar;
        polar.cl_alpha_per_deg = 0.1;
        polar.alpha_l0_deg = 0.0;
        polar.cm_ac = 0.0;
        polar.cl_min = -10;
        polar.cl_max = 10;
        SolveOptions o;
        o.damping = 1.0;
        o.max_iterations = 3000;
        o.alpha_limits = {-60.0, 60.0};
        const auto q_over_twist = [&](double q) {
            FlightState flight{std::sqrt(2.0 * q / 1.225)};
            flight.alpha_deg = 1.0;
            const auto r = solve_wing(wing, flight, polar, o);
            EXPECT_TRUE(r.converged) << q;
            return q / r.twist_deg[r.twist_deg.size() - 1];
        };
        const double mid = 0.5 * (c.low + c.high) * q_strip_target;
        const double q1 = 0.75 * mid, q2 = 0.9 * mid;
        const double f1 = q_over_twist(q1), f2 = q_over_twist(q2);
        const double q_divergence = q2 - f2 * (q2 - q1) / (f2 - f1);
        EXPECT_GT(q_divergence / q_strip_target, c.low) << c.chord;
        EXPECT_LT(q_divergence / q_strip_target, c.high) << c.chord;
    }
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
    EXPECT_DOUBLE_EQ(w.y_half[20], 6.7);
    EXPECT_DOUBLE_EQ(w.setting_deg_half[20], airframe.twist_deg);
    EXPECT_EXACT(w.dihedral_deg_half[11], airframe.dihedral_deg);  // fraction 0.55: inboard of the break
    EXPECT_EXACT(w.dihedral_deg_half[12], airframe.dihedral_outer_deg);
    airframe.span_m = 0.0;
    EXPECT_DOUBLE_EQ(build_wing_definition(airframe, settings).y_half[20], 1e-06);
    settings.erase("h_spar");
    EXPECT_THROW(run_aeroelastic(airframe, settings), halvane::InvalidValue);
}
