#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "flight/engine_fixtures.h"
#include "flight/ziri6dof.h"
#include "support/ulp_distance.h"

namespace halvane::flight {
namespace {

constexpr double PI = std::numbers::pi;
using Eigen::Vector3d;

std::pair<ZiriStateVector, Diagnostics> derivative(const ZIRI6DOFState& s, const ZiriStateVector& x) {
    return EngineTestAccess::derivative(s, x);
}

TEST(ZIRI6DOFParams, DefaultsDerivedValuesAndProfile) {
    const ZIRI6DOFParams p = ziri_default_params();
    EXPECT_EXACT(p.cg_offset, 0.333 - 0.25);
    EXPECT_NEAR(p.aspect_ratio(), 625.0 / 18.0, 1e-12);
    EXPECT_NEAR(p.tail_volume(), 1.5 * 3.2 / (18.0 * 0.75), 1e-12);
    const ProfileMap map = p.profile_dict();
    ASSERT_EQ(map.size(), 44u);
    EXPECT_EQ(map.keys().front(), "mass");
    EXPECT_EXACT(map.at("mass").number(), 100.0);
    EXPECT_EQ(map.keys().back(), "stall_angle_deg");
    EXPECT_EXACT(map.at("stall_angle_deg").number(), 30.0);
    EXPECT_EQ(map.keys()[12], "downwash");
    EXPECT_TRUE(map.at("downwash").is_bool());
    EXPECT_FALSE(map.at("downwash").flag());
    EXPECT_FALSE(map.contains("aspect_ratio"));
    EXPECT_FALSE(map.contains("tail_volume"));
}

// The built record starts trimmed: at airspeed0 the weight asks exactly the
// flight spec's trim lift coefficient, which lies below the wing's maximum.
TEST(ZIRI6DOFParams, BuilderTrimsAtTheTrimLiftCoefficient) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const EngineFlightSpec spec;
    const ZIRI6DOFParams p = params_from_airframe_ziri(airframe, spec);
    EXPECT_EXACT(p.mass, 95.0);
    EXPECT_EXACT(p.cdp0, 0.022);
    EXPECT_EXACT(p.efficiency, 0.9);
    EXPECT_EXACT(p.clmax, 1.45);
    EXPECT_NEAR(p.wing_area, airframe.wing_area(), 1e-12);
    EXPECT_NEAR(p.mac, p.wing_area / 13.4, 1e-12);
    // The built tail: 3.4 m of span tapering from 0.62 m to 0.72 of it.
    EXPECT_NEAR(p.tail_area, 0.5 * (0.62 + 0.72 * 0.62) * 3.4, 1e-12);
    EXPECT_NEAR(p.tail_arm, airframe.tail_z() + 0.3, 1e-12);
    EXPECT_NEAR(p.ixx, 95.0 * (0.35 * 13.4 * 13.4 / 12.0), 1e-9);
    EXPECT_NEAR(p.iyy, 95.0 * 1.56 * 1.56, 1e-9);
    EXPECT_NEAR(p.izz, p.ixx + p.iyy, 1e-9);
    EXPECT_EXACT(p.ixz, 8.0);
    EXPECT_EXACT(p.alpha0, 1.45);
    const double cl_trim = p.mass * p.gravity / (0.5 * p.rho * p.airspeed0 * p.airspeed0 * p.wing_area);
    EXPECT_NEAR(cl_trim, spec.cl_trim, 1e-12);
    EXPECT_GT(p.airspeed0, spec.launch_speed);

    // Without a trim lift coefficient the launch speed stands in.
    EngineFlightSpec no_trim;
    no_trim.cl_trim = 0.0;
    EXPECT_EXACT(params_from_airframe_ziri(airframe, no_trim).airspeed0, 7.6);
    no_trim.launch_speed = 0.0;
    EXPECT_EXACT(params_from_airframe_ziri(airframe, no_trim).airspeed0, 1.0);
}

TEST(ZIRI6DOFParams, BuilderLowerBounds) {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.span_m = -1.0;
    a.root_chord_m = a.tip_chord_m = 0.0;
    a.fuselage_len_m = 2.0;
    a.nose_ratio = 1.0;
    a.wing_z_m = 0.2;  // tail end ahead of the wing, 0.2 m
    a.tail_span_m = 0.1;
    a.tail_chord_m = 0.1;
    EngineFlightSpec spec;
    spec.oswald = 0.3;
    spec.cl_max = 0.2;
    spec.cd0 = 0.0;
    const ZIRI6DOFParams p = params_from_airframe_ziri(a, spec);
    EXPECT_EXACT(p.wing_span, 0.2);
    EXPECT_EXACT(p.wing_area, 0.1);
    EXPECT_NEAR(p.mac, 0.5, 1e-12);
    EXPECT_EXACT(p.tail_area, 0.05);
    EXPECT_EXACT(p.tail_arm, 0.5);
    EXPECT_EXACT(p.iyy, 0.25 * 95.0);
    EXPECT_EXACT(p.efficiency, 0.4);
    EXPECT_EXACT(p.clmax, 0.5);
    EXPECT_EXACT(p.cdp0, 0.005);
}

TEST(ZIRI6DOFDynamics, TrimPointAtReset) {
    const ZIRI6DOFState s(ziri_default_params());
    const auto [d, diag] = derivative(s, s.state);
    EXPECT_NEAR(diag.number("alpha_deg"), 1.45, 1e-12);
    EXPECT_EXACT(diag.number("beta_deg"), 0.0);
    EXPECT_NEAR(diag.number("airspeed"), 10.0, 1e-12);
    // The trimmed tail leaves no pitching moment.
    EXPECT_NEAR(d[10], 0.0, 1e-10);
    const double cl_trim = 100 * 9.81 / (0.5 * 1.225 * 100.0 * 18.0);
    EXPECT_NEAR(cl_trim, 0.8898, 1e-4);
    EXPECT_NEAR(diag.number("cl"), cl_trim, 1e-12);
    EXPECT_FALSE(diag.flag_or("stalled", true));
    // Reset diagnostics are the trim values without coefficients.
    EXPECT_EXACT(s.last.number("cl"), 0.0);
    EXPECT_EXACT(s.last.number("airspeed"), 10.0);
    EXPECT_EXACT(s.last.number("alpha_deg"), 1.45);
}

TEST(ZIRI6DOFDynamics, WindGradientAndAirData) {
    ZIRI6DOFState s(ziri_default_params());
    s.wind_earth = Vector3d(3.0, 0.0, 0.0);  // a 3 m/s wind from the north at 10 m
    ZiriStateVector x = s.state;
    const Vector3d body(x[3], x[4], x[5]);
    const Eigen::Matrix3d r = body_to_earth(x[6], x[7], x[8]);
    EXPECT_NEAR(derivative(s, x).second.number("airspeed"), (body + r.transpose() * s.wind_earth).norm(), 1e-12);
    x[2] = 10.0;  // on the water: 1 mm height
    const double fw = std::pow(1e-4, 1.0 / 7.0);
    EXPECT_NEAR(fw, 0.268, 1e-3);
    EXPECT_NEAR(derivative(s, x).second.number("airspeed"), (body + r.transpose() * s.wind_earth * fw).norm(),
                1e-12);
    // The position rates are those of the ground velocity.
    EXPECT_TRUE(derivative(s, x).first.head<3>().isApprox(r * body, 1e-14));

    s.wind_earth.setZero();
    x.segment<3>(3) = Vector3d(0.0, 0.0, 2.0);
    EXPECT_NEAR(derivative(s, x).second.number("alpha_deg"), 90.0, 1e-4);
    x.segment<3>(3) = Vector3d(0.0, 0.0, -2.0);
    EXPECT_NEAR(derivative(s, x).second.number("alpha_deg"), -90.0, 1e-4);
    x.segment<3>(3).setZero();
    EXPECT_EXACT(derivative(s, x).second.number("airspeed"), 0.2);
    EXPECT_EXACT(derivative(s, x).second.number("alpha_deg"), 0.0);
}

TEST(ZIRI6DOFDynamics, StallTailSwitchAndOutsideMoment) {
    ZIRI6DOFState s(ziri_default_params());
    const ZIRI6DOFParams& p = s.params;
    ZiriStateVector x = s.state;
    const double a = 31.0 * D2R;
    x.segment<3>(3) = Vector3d(10.0 * std::cos(a), 0.0, 10.0 * std::sin(a));
    auto diag = derivative(s, x).second;
    EXPECT_TRUE(diag.flag_or("stalled", false));
    EXPECT_EXACT(diag.number("cl"), 0.0);
    const double ar = (diag.number("alpha_deg") - p.alpha0) * D2R;
    const double flat_plate = std::cos(ar) * std::cos(ar) + 132.62911924324612 * std::sin(ar) * std::sin(ar);
    EXPECT_NEAR(diag.number("cd"), p.cdp0 * flat_plate, 1e-12);

    // Without the tail the pitching moment is the wing's about the centre of gravity.
    s.horizontal_tail_enabled = false;
    const auto [d, dd] = derivative(s, s.state);
    const double clw = p.mass * p.gravity / (0.5 * p.rho * 100.0 * p.wing_area);
    const double cm = p.cmw0 + clw * p.cg_offset;
    EXPECT_NEAR(d[10], 0.5 * p.rho * 100.0 * p.wing_area * p.mac * cm * R2D / p.iyy, 1e-9);
    EXPECT_NEAR(dd.number("cl"), clw, 1e-12);

    // A nose-up outside moment of 1 N m adds 1 / iyy rad/s^2.
    s.horizontal_tail_enabled = true;
    const double q0 = derivative(s, s.state).first[10];
    s.external_moment_body = Vector3d(0.0, 1.0, 0.0);
    EXPECT_NEAR(derivative(s, s.state).first[10] - q0, R2D / p.iyy, 1e-9);
}

TEST(ZIRI6DOFDynamics, ActuatorsSingularAttitudeAndInertia) {
    ZIRI6DOFState s(ziri_default_params());
    s.elevator_command = 1.0;
    ZiriStateVector x = s.state;
    EXPECT_NEAR(derivative(s, x).first[12], -10.0, 1e-12);
    x[12] = 10.0;
    EXPECT_NEAR(derivative(s, x).first[12], -15.0, 1e-12);
    x[12] = -9.5;
    EXPECT_NEAR(derivative(s, x).first[12], -0.5, 1e-12);

    x = s.state;
    x[7] = 90.0;
    x[9] = 5.0;
    x[11] = 3.0;
    EXPECT_TRUE(derivative(s, x).first.allFinite());
    x[7] = -90.0;
    EXPECT_TRUE(derivative(s, x).first.allFinite());

    s.params.ixz = std::sqrt(s.params.ixx * s.params.izz) * 1.01;
    EXPECT_TRUE(derivative(s, s.state).first.allFinite());
}

// Sideslip from the right rolls left, a roll rate is damped, and there is no
// side force without sideslip.
TEST(ZIRI6DOFDynamics, LateralSigns) {
    ZIRI6DOFParams p = ziri_default_params();
    p.ixz = 0.0;
    ZIRI6DOFState s(p);
    ZiriStateVector x = s.state;
    x[7] = 0.0;  // wings level, nose on the horizon: gravity has no side component
    EXPECT_NEAR(derivative(s, x).first[4], 0.0, 1e-12);
    EXPECT_NEAR(derivative(s, x).first[9], 0.0, 1e-12);
    ZiriStateVector slip = x;
    slip[4] = 1.0;
    EXPECT_LT(derivative(s, slip).first[9], 0.0);
    ZiriStateVector rolling = x;
    rolling[9] = 20.0;
    EXPECT_LT(derivative(s, rolling).first[9], 0.0);
}

// The body-axis rate derivatives are the record's stability-axis ones turned
// through the angle of attack: a rotation about the stability x axis (body
// rates p = w cos a, r = w sin a) gives exactly cy_p, cl_p and cn_p times the
// non-dimensional rate at any angle of attack, one about the stability z
// axis (p = -w sin a, r = w cos a) exactly cy_r, cl_r and cn_r.
TEST(ZIRI6DOFDynamics, RateDerivativesTurnWithTheAngleOfAttack) {
    ZIRI6DOFParams p = ziri_default_params();
    p.ixz = 0.0;
    const ZIRI6DOFState s(p);
    const double v = 12.0, omega_deg = 10.0;
    const double rate_hat = omega_deg * D2R * p.wing_span / (2.0 * v);
    const double qs = 0.5 * p.rho * v * v * p.wing_area;
    struct Case {
        double p_share, r_share;  // body rates per unit stability rate, times (cos a, sin a)
        double cy, cl, cn;        // expected stability-axis coefficients per unit rate
    };
    for (double alpha_deg : {4.0, 12.0, 20.0}) {
        const double ca = std::cos(alpha_deg * D2R), sa = std::sin(alpha_deg * D2R);
        const Case cases[] = {
            {ca, sa, p.cy_p, p.cl_p, p.cn_p},   // about the stability x axis
            {-sa, ca, p.cy_r, p.cl_r, p.cn_r},  // about the stability z axis
        };
        for (const Case& c : cases) {
            ZiriStateVector x = ZiriStateVector::Zero();
            x[3] = v * ca;
            x[5] = v * sa;
            x[9] = omega_deg * c.p_share;
            x[11] = omega_deg * c.r_share;
            const ZiriStateVector d = derivative(s, x).first;
            // The side force without the kinematic terms; the moments from the
            // angular accelerations (no pitch rate, no product of inertia).
            const double side = p.mass * (d[4] + x[11] * D2R * x[3] - x[9] * D2R * x[5]);
            const double roll = d[9] * p.ixx * D2R, yaw = d[11] * p.izz * D2R;
            const double roll_s = roll * ca + yaw * sa, yaw_s = -roll * sa + yaw * ca;
            const double scale = qs * rate_hat;
            EXPECT_NEAR(side / scale, c.cy, 1e-9) << alpha_deg;
            EXPECT_NEAR(roll_s / (scale * p.wing_span), c.cl, 1e-9) << alpha_deg;
            EXPECT_NEAR(yaw_s / (scale * p.wing_span), c.cn, 1e-9) << alpha_deg;
        }
    }
}

TEST(ZIRI6DOFState, StepsInputsAndAccessors) {
    ZIRI6DOFState s(ziri_default_params(), 90.0);
    const auto axes = s.body_axes_earth();
    const double c = std::cos(-3.5 * D2R), sn = std::sin(-3.5 * D2R);
    EXPECT_TRUE(axes[0].isApprox(Vector3d(0.0, c, -sn), 1e-12));
    EXPECT_LT((axes[1] - Vector3d(-1.0, 0.0, 0.0)).norm(), 1e-12);
    EXPECT_TRUE(axes[2].isApprox(Vector3d(0.0, -sn, -c), 1e-12));

    const ZiriStateVector before = s.state;
    EXPECT_EXACT(s.step(0.0, Vector3d(1.0, 0.0, 0.0), 5.0, 3.0, -2.0), Vector3d::Zero());
    EXPECT_EXACT(s.state, before);
    EXPECT_EXACT(s.time_s, 0.0);
    EXPECT_EXACT(s.elevator_command, 1.0);
    EXPECT_EXACT(s.rudder_command, -1.0);
    EXPECT_NE(s.last.number("cl"), 0.0);

    double time = 0.0;
    for (double dt : {0.016, 0.1, 0.07}) {
        s.step(dt, Vector3d(1.0, 0.0, 0.0), 0.0, 1.0);
        time += dt;
        EXPECT_NEAR(s.time_s, time, 1e-12);
        EXPECT_GE(s.elevator_deg(), -10.0);
    }
    EXPECT_EXACT(s.wind_earth, Vector3d(1.0, 0.0, 0.0));
    s.step(0.016);  // omitted inputs return to their defaults
    EXPECT_EXACT(s.wind_earth, Vector3d::Zero());
    EXPECT_EXACT(s.elevator_command, 0.0);

    // Deflections beyond the limits are brought back after a sub-step.
    s.state[12] = -12.0;
    s.state[13] = 16.0;
    s.step(0.01, std::nullopt, 0.0, 1.0, 1.0);
    EXPECT_EXACT(s.elevator_deg(), -10.0);
    EXPECT_EXACT(s.rudder_deg(), 15.0);

    s.horizontal_tail_enabled = false;
    s.external_moment_body = Vector3d(1.0, 2.0, 3.0);
    s.reset(45.0);
    EXPECT_TRUE(s.horizontal_tail_enabled);
    EXPECT_EXACT(s.external_moment_body, Vector3d::Zero());
    EXPECT_EXACT(s.euler_deg(), Vector3d(0.0, -3.5, 45.0));
    EXPECT_EXACT(s.time_s, 0.0);
}

TEST(ZIRI6DOFState, RecordsThatCannotFlyAreRefused) {
    ZIRI6DOFParams p = ziri_default_params();
    p.mass = 0.0;
    EXPECT_THROW(ZIRI6DOFState{p}, InvalidValue);
    ZIRI6DOFState s(ziri_default_params());
    s.params.iyy = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(s.step(0.016), InvalidValue);
    EXPECT_EXACT(s.time_s, 0.0);
}

// Without air and gravity the body keeps its angular momentum and energy,
// with a product of inertia.
TEST(ZIRI6DOFState, TorqueFreeBodyConservesAngularMomentumAndEnergy) {
    ZIRI6DOFParams p = ziri_default_params();
    p.rho = 0.0;
    p.gravity = 0.0;
    p.ixz = 150.0;
    ZIRI6DOFState s(p);
    s.state.segment<3>(9) = Vector3d(20.0, 5.0, 10.0);
    Eigen::Matrix3d inertia;
    inertia << p.ixx, 0, -p.ixz, 0, p.iyy, 0, -p.ixz, 0, p.izz;
    auto momentum = [&] {
        const Vector3d w = s.rates_deg_s() * D2R;
        return Vector3d(body_to_earth(s.state[6], s.state[7], s.state[8]) * inertia * w);
    };
    auto energy = [&] {
        const Vector3d w = s.rates_deg_s() * D2R;
        return 0.5 * w.dot(inertia * w);
    };
    const Vector3d h0 = momentum();
    const double e0 = energy();
    for (int i = 0; i < 300; ++i) s.step(0.016);
    EXPECT_LT((momentum() - h0).norm(), 1e-7 * h0.norm());
    EXPECT_NEAR(energy(), e0, 1e-8 * e0);
    EXPECT_GT((s.rates_deg_s() - Vector3d(20.0, 5.0, 10.0)).norm(), 1.0);
}

TEST(ZIRI6DOFState, BallisticFlightWithoutAirMatchesTheClosedForm) {
    ZIRI6DOFParams p = ziri_default_params();
    p.rho = 0.0;
    ZIRI6DOFState s(p, 30.0);
    const Vector3d v0 = body_to_earth(0.0, -3.5, 30.0) * s.velocity_body();
    Vector3d sum = Vector3d::Zero();
    for (int i = 0; i < 100; ++i) sum += s.step(0.1);
    const double t = s.time_s;
    const Vector3d expected = v0 * t + Vector3d(0.0, 0.0, 0.5 * 9.81 * t * t);
    EXPECT_LT((s.position_earth() - expected).norm(), 1e-9);
    EXPECT_LT((sum - expected).norm(), 1e-9);
}

// The default glider, started trimmed high above the water (its pitch near
// the glide's), settles into a steady glide with the lift-to-drag ratio of its
// polar cd0 + CL^2 / (pi AR e).
TEST(ZIRI6DOFState, DefaultGliderSettlesIntoASteadyGlide) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const EngineFlightSpec spec;
    ZIRI6DOFParams p = params_from_airframe_ziri(airframe, spec);
    p.launch_height_m = 2000.0;
    p.initial_pitch_deg = p.alpha0 - 3.0;
    ZIRI6DOFState s(p, 20.0);
    for (int i = 0; i < 6250; ++i) s.step(0.016);
    const Vector3d v0 = s.velocity_body();
    Vector3d d = Vector3d::Zero();
    for (int i = 0; i < 625; ++i) d += s.step(0.016);
    EXPECT_LT((s.velocity_body() - v0).norm(), 1e-3);
    EXPECT_LT(s.rates_deg_s().norm(), 1e-3);
    EXPECT_NEAR(s.euler_deg()[0], 0.0, 1e-9);
    EXPECT_NEAR(s.euler_deg()[2], 20.0, 1e-9);
    const double cl = s.last.number("cl");
    EXPECT_NEAR(cl, spec.cl_trim, 0.05);
    const double polar_ratio = cl / (spec.cd0 + cl * cl / (PI * airframe.aspect_ratio() * spec.oswald));
    EXPECT_NEAR(d.head<2>().norm() / d[2], polar_ratio, 0.03 * polar_ratio);
    EXPECT_NEAR(s.last.number("airspeed"), p.airspeed0, 0.05 * p.airspeed0);
}

// Started at a given speed over ground (the take-off run's), at the trim angle of attack.
TEST(ZIRI6DOFState, StartsAtTheGivenSpeed) {
    const ZIRI6DOFState s(ziri_default_params(), 0.0, 7.6);
    EXPECT_NEAR(s.velocity_body().norm(), 7.6, 1e-12);
    EXPECT_NEAR(std::atan2(s.velocity_body()[2], s.velocity_body()[0]) * R2D, 1.45, 1e-12);
    EXPECT_NEAR(s.last.number("airspeed"), 7.6, 1e-12);
    EXPECT_NEAR(ZIRI6DOFState(ziri_default_params()).velocity_body().norm(), 10.0, 1e-12);
}

}  // namespace
}  // namespace halvane::flight

namespace halvane::flight {
namespace {

// A flight with every input moving (gusting wind, thrust, elevator, rudder,
// outside moment; frames of one to five sub-steps): the state after 600
// frames, then the distance over ground of a hands-off glide down to 8 m
// below the launch point.
std::vector<double> reference_flight() {
    ZIRI6DOFState s(ziri_default_params(), 30.0);
    for (int i = 0; i < 600; ++i) {
        const double dt = i % 9 == 0 ? 0.05 : 1.0 / 60.0;
        const double phase = 0.02 * i;
        s.external_moment_body = Vector3d(0.4 * std::sin(phase), 0.1, 0.0);
        s.step(dt, Vector3d(-1.2 * std::cos(phase), 0.6, 0.1), i < 100 ? 20.0 : 0.0, 0.3 * std::sin(phase),
               -0.4 * std::cos(0.7 * phase));
    }
    std::vector<double> out(s.state.data(), s.state.data() + s.state.size());
    out.push_back(s.last.number("cl"));
    ZIRI6DOFState glide(ziri_default_params());
    while (glide.position_earth()[2] < 8.0 && glide.time_s < 300.0) glide.step(1.0 / 60.0);
    out.push_back(glide.position_earth().head<2>().norm());
    out.push_back(glide.time_s);
    return out;
}

// Captured from the scheme before it was shared (every value printed with
// %.17g), and again when the side force of the yaw rate was turned through
// the angle of attack with the right sign (the first fourteen values moved;
// the hands-off glide did not); the stepping must give the same flight
// within 4 ULPs.
TEST(ZIRI6DOFState, FlightMatchesTheCapturedScheme) {
    static constexpr double captured[] = {
        101.51477828071022, 58.190062959848284, -1.8886673583670195, 3.925015710649491, 0.076316928602595729,
        3.7261138113625205, 5.6907272599270318, 8.7047395950263411, 39.131538550304555, -3.1546675428836504,
        -42.580451746289199, 3.3988221956420541, 2.0921913605175719, -0.32546722469684841, 0.0, 339.01533420947385,
        33.766666666665394};
    const std::vector<double> flown = reference_flight();
    EXPECT_LE(halvane::testing::max_ulp_distance(flown, captured), 4u);
}

}  // namespace
}  // namespace halvane::flight
