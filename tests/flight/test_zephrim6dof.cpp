#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "flight/engine_fixtures.h"
#include "flight/zephrim6dof.h"
#include "support/ulp_distance.h"

namespace halvane::flight {
namespace {

constexpr double PI = std::numbers::pi;
using Eigen::Quaterniond;
using Eigen::Vector3d;

void expect_quat(const Quaterniond& q, double w, double x, double y, double z, double tol = 1e-15) {
    EXPECT_NEAR(q.w(), w, tol);
    EXPECT_NEAR(q.x(), x, tol);
    EXPECT_NEAR(q.y(), y, tol);
    EXPECT_NEAR(q.z(), z, tol);
}

Eigen::Matrix3d rx(double a) { return Eigen::AngleAxisd(a, Vector3d::UnitX()).toRotationMatrix(); }
Eigen::Matrix3d ry(double a) { return Eigen::AngleAxisd(a, Vector3d::UnitY()).toRotationMatrix(); }
Eigen::Matrix3d rz(double a) { return Eigen::AngleAxisd(a, Vector3d::UnitZ()).toRotationMatrix(); }

TEST(Quaternion, NormalizeMultiplyAndMatrixEdgeCases) {
    expect_quat(quat_normalize({0, 0, 0, 0}), 1, 0, 0, 0);
    expect_quat(quat_normalize({0, 0, 0, 1e-13}), 1, 0, 0, 0);
    expect_quat(quat_normalize({2, 0, 0, 0}), 1, 0, 0, 0);
    expect_quat(quat_normalize({0, 3, 0, 4}), 0, 0.6, 0, 0.8);
    EXPECT_TRUE(quat_matrix({0, 0, 0, 0}).isIdentity(0.0));
    EXPECT_TRUE(quat_matrix({2, 0, 0, 0}).isIdentity(0.0));
    expect_quat(quat_multiply({0, 1, 0, 0}, {0, 0, 1, 0}), 0, 0, 0, 1);
    expect_quat(quat_multiply({0, 0, 1, 0}, {0, 1, 0, 0}), 0, 0, 0, -1);
    expect_quat(quat_multiply({2, 0, 0, 0}, {2, 0, 0, 0}), 4, 0, 0, 0);
    const Quaterniond q(0.3, -0.2, 0.5, 0.1);
    expect_quat(quat_multiply(Quaterniond::Identity(), q), 0.3, -0.2, 0.5, 0.1);
    expect_quat(quat_multiply(q, Quaterniond::Identity()), 0.3, -0.2, 0.5, 0.1);
    EXPECT_EXACT(euler_from_quat({0, 0, 0, 0}), Vector3d::Zero());
}

TEST(Quaternion, AttitudeConventions) {
    expect_quat(quat_from_euler(0, 0, 0), 1, 0, 0, 0);
    const Quaterniond east = quat_from_euler(0, 0, PI / 2);
    expect_quat(east, std::sqrt(0.5), 0, 0, std::sqrt(0.5), 1e-15);
    EXPECT_TRUE((quat_matrix(east) * Vector3d::UnitX()).isApprox(Vector3d::UnitY(), 1e-15));
    const double th = 0.3;
    EXPECT_TRUE((quat_matrix(quat_from_euler(0, th, 0)) * Vector3d::UnitX())
                    .isApprox(Vector3d(std::cos(th), 0, -std::sin(th)), 1e-15));
    EXPECT_TRUE((quat_matrix(quat_from_euler(th, 0, 0)) * Vector3d::UnitY())
                    .isApprox(Vector3d(0, std::cos(th), std::sin(th)), 1e-15));
}

// Euler angles -> quaternion -> matrix equals Rz Ry Rx, and back to the same angles.
TEST(Quaternion, RoundTrips) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(-PI + 1e-3, PI - 1e-3), pitch(-PI / 2 + 1e-3, PI / 2 - 1e-3);
    for (int i = 0; i < 200; ++i) {
        const double r = angle(rng), p = pitch(rng), y = angle(rng);
        const Quaterniond q = quat_from_euler(r, p, y);
        EXPECT_NEAR(q.norm(), 1.0, 1e-15);
        EXPECT_TRUE(quat_matrix(q).isApprox(rz(y) * ry(p) * rx(r), 1e-14));
        const Vector3d e = euler_from_quat(q);
        EXPECT_NEAR(e[0], r, 1e-9);
        EXPECT_NEAR(e[1], p, 1e-9);
        EXPECT_NEAR(e[2], y, 1e-9);
        // A scaled quaternion describes the same attitude.
        EXPECT_TRUE(euler_from_quat(Quaterniond(3.0 * q.coeffs())).isApprox(e, 1e-12));
    }
    const Vector3d straight_up = euler_from_quat(quat_from_euler(0.2, PI / 2, 0.1));
    EXPECT_NEAR(straight_up[1], PI / 2, 1e-7);
    EXPECT_TRUE(straight_up.allFinite());
}

TEST(Zephrim6DOFParams, ReferenceRecordInertiasAndProfile) {
    const Zephrim6DOFParams p = vr36_6dof_params();
    EXPECT_DOUBLE_EQ(p.ixx, 95.0 * (0.35 * 23.83 * 23.83 / 12.0 + 0.07962499999999999));
    EXPECT_DOUBLE_EQ(p.izz, p.ixx + 95.0 * 0.55 * 5.005 * 5.005 / 12.0);
    EXPECT_EXACT(p.mass(), 95.0);
    EXPECT_EXACT(p.iyy(), 213.75);
    EXPECT_EXACT(p.cl_p, -0.45);
    EXPECT_EXACT(p.stall_zero_deg, 23.0);

    Zephrim6DOFParams a, b;
    EXPECT_EXACT(a.ixx, 1570.0);
    EXPECT_EXACT(a.izz, 1785.0);
    a.longitudinal.vel0 = 9.0;
    EXPECT_EXACT(b.longitudinal.vel0, 6.0);

    const ProfileMap map = p.profile_dict();
    EXPECT_EQ(map.size(), 21u);
    EXPECT_EQ(map.keys().front(), "longitudinal");
    EXPECT_EQ(map.at("longitudinal").map().size(), 30u);
    EXPECT_FALSE(map.contains("mass"));
    EXPECT_FALSE(map.contains("iyy"));
    EXPECT_EXACT(map.at("ixx").number(), p.ixx);

    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const Zephrim6DOFParams built = params_from_airframe_6dof(airframe, EngineFlightSpec{}, "prop");
    EXPECT_EQ(built.longitudinal, params_from_airframe(airframe, EngineFlightSpec{}, "prop"));
    EXPECT_EQ(built, params_from_airframe_6dof(airframe, EngineFlightSpec{}, "prop"));
}

TEST(Zephrim6DOFParams, InertiaEstimateFloors) {
    struct Case {
        double mass, span, lnwt, ryy, ixx, izz;
    };
    // ryy chosen so that iyy = mass ryy^2 is 50, 1, 0 and 0.1.
    const Case cases[] = {
        {10.0, 2.0, 1.0, std::sqrt(5.0), 1.9629166666666664, 51.0},
        {10.0, 2.0, -3.0, std::sqrt(0.1), 1.9629166666666664, 6.087916666666667},
        {0.0, 2.0, 1.0, 0.0, 1.0, 1.0},
        {1.0, 1.0, 1.0, std::sqrt(0.1), 1.0, 1.1},
    };
    for (const auto& c : cases) {
        ZephrimParams lon;
        lon.mass = c.mass;
        lon.wspan = c.span;
        lon.lnwt = c.lnwt;
        lon.ryy = c.ryy;
        const auto [ixx, izz] = inertia_estimates(lon);
        EXPECT_DOUBLE_EQ(ixx, c.ixx);
        EXPECT_NEAR(izz, c.izz, 1e-12);
    }
}

TEST(Zephrim6DOFState, InitialStateAndAttitude) {
    Zephrim6DOFParams p = vr36_6dof_params();
    p.longitudinal.theta_deg0 = 0.0;
    Zephrim6DOFState s(p);
    EXPECT_EXACT(s.position_ned, Vector3d::Zero());
    EXPECT_EXACT(s.velocity_body, Vector3d(6.0, 0.0, 0.0));
    expect_quat(s.quaternion, 1, 0, 0, 0);
    const auto axes = s.body_axes_ned();
    EXPECT_EXACT(axes[0], Vector3d(1, 0, 0));
    EXPECT_EXACT(axes[1], Vector3d(0, 1, 0));
    EXPECT_EXACT(axes[2], Vector3d(0, 0, -1));
    EXPECT_EXACT(s.euler(), Vector3d::Zero());
    EXPECT_EQ(s.last.size(), 9u);
    EXPECT_FALSE(s.last.contains("airspeed"));
    EXPECT_EXACT(s.airspeed(), 6.0);

    p.longitudinal.theta_deg0 = 5.0;
    s.reset(p, PI / 2);
    const auto turned = s.body_axes_ned();
    EXPECT_TRUE(turned[0].isApprox(Vector3d(0, 0.9962, -0.0872), 1e-4));
    EXPECT_TRUE((turned[1] - Vector3d(-1, 0, 0)).norm() < 1e-12);
    EXPECT_TRUE(turned[2].isApprox(Vector3d(0, -0.0872, -0.9962), 1e-4));
}

TEST(Zephrim6DOFState, SubStepsCommandsAndDisplacement) {
    Zephrim6DOFState s(vr36_6dof_params());
    size_t entries = 0;
    double time = 0.0;
    Vector3d sum = Vector3d::Zero();
    for (auto [dt, n] : {std::pair{0.01, 1}, std::pair{0.016, 2}, std::pair{0.0101, 2}, std::pair{0.07, 8},
                         std::pair{0.1, 10}, std::pair{0.004, 1}}) {
        sum += s.step(dt, std::nullopt, 0.0, 2.5, -3.0);
        entries += static_cast<size_t>(n);
        time += dt;
        EXPECT_EQ(s.downwash_history.size(), entries) << dt;
    }
    EXPECT_NEAR(s.time_s, time, 1e-12);
    EXPECT_EXACT(s.aileron, 1.0);
    EXPECT_EXACT(s.rudder, -1.0);
    EXPECT_TRUE(sum.isApprox(s.position_ned, 1e-12));
    EXPECT_EQ(s.last.size(), 10u);
    EXPECT_EXACT(s.airspeed(), s.last.number("airspeed"));

    // An absent wind is calm air.
    Zephrim6DOFState a(vr36_6dof_params()), b(vr36_6dof_params());
    a.step(0.05);
    b.step(0.05, Vector3d::Zero());
    EXPECT_EXACT(a.position_ned, b.position_ned);
    EXPECT_EXACT(a.velocity_body, b.velocity_body);
}

TEST(Zephrim6DOFState, StallFadeOfTheWingLift) {
    Zephrim6DOFParams p = vr36_6dof_params();
    p.longitudinal.horizontal_tail_enabled = false;
    Zephrim6DOFState s(p);
    // Body angle of attack alpha gives the wing angle alpha + 12 degrees.
    auto wing_at = [&](double wing_deg) {
        StateVector13 x = EngineTestAccess::state_vector(s);
        const double a = (wing_deg - 12.0) * D2R;
        x.segment<3>(3) = Vector3d(8.0 * std::cos(a), 0.0, 8.0 * std::sin(a));
        return EngineTestAccess::forces(s, x, Vector3d::Zero(), 0.0, 0.0).telemetry;
    };
    s.params.longitudinal.clmax = 10.0;  // no stall jump of the linear wing
    const double slope = finite_wing_slope(p.longitudinal.waspect());
    EXPECT_NEAR(wing_at(17.0).number("wing_cl"), 17.0 * D2R * slope, 1e-12);
    EXPECT_NEAR(wing_at(20.0).number("wing_cl"), 0.5 * 20.0 * D2R * slope, 1e-12);
    EXPECT_NEAR(wing_at(23.0).number("wing_cl"), 0.0, 1e-12);
    EXPECT_NEAR(wing_at(30.0).number("wing_cl"), 0.0, 1e-12);
    s.params.stall_zero_deg = s.params.stall_start_deg;
    EXPECT_EXACT(wing_at(17.5).number("wing_cl"), 0.0);
}

// The wing's normal force L cos a + D sin a acts at its aerodynamic centre:
// negative lift ahead of the centre of gravity pitches the nose down.
TEST(Zephrim6DOFState, NegativeWingLiftPitchesNoseDown) {
    Zephrim6DOFParams p = vr36_6dof_params();
    p.longitudinal.horizontal_tail_enabled = false;
    p.longitudinal.wcmac = 0.0;
    p.longitudinal.lhg = p.longitudinal.lhnw() + 0.5;
    Zephrim6DOFState s(p);
    StateVector13 x = EngineTestAccess::state_vector(s);
    x.segment<3>(3) = Vector3d(8.0, 0.0, -3.0);
    const BodyLoads loads = EngineTestAccess::forces(s, x, Vector3d::Zero(), 0.0, 0.0);
    ASSERT_LT(loads.telemetry.number("wing_cl"), 0.0);
    EXPECT_LT(loads.moment[1], 0.0);
    const double alpha = std::atan2(-3.0, 8.0);
    const WingForces w = wing_forces(p.longitudinal, 8.0, -3.0, alpha);
    EXPECT_NEAR(loads.moment[1], (w.lift * std::cos(alpha) + w.drag * std::sin(alpha)) * 0.5, 1e-9);
}

// Sideslip from the right rolls left, a roll rate is damped, no side force
// without sideslip, and the outside moment is added unchanged.
TEST(Zephrim6DOFState, LateralSigns) {
    Zephrim6DOFState s(vr36_6dof_params());
    s.external_moment_body = Vector3d(0.0, 0.0, 0.0);
    StateVector13 x = EngineTestAccess::state_vector(s);
    const BodyLoads level = EngineTestAccess::forces(s, x, Vector3d::Zero(), 0.0, 0.0);
    EXPECT_EXACT(level.force[1], 0.0);
    EXPECT_EXACT(level.moment[0], 0.0);
    StateVector13 slip = x;
    slip[4] = 1.0;
    EXPECT_LT(EngineTestAccess::forces(s, slip, Vector3d::Zero(), 0.0, 0.0).moment[0], 0.0);
    EXPECT_LT(EngineTestAccess::forces(s, slip, Vector3d::Zero(), 0.0, 0.0).force[1], 0.0);
    StateVector13 rolling = x;
    rolling[10] = 0.5;
    EXPECT_LT(EngineTestAccess::forces(s, rolling, Vector3d::Zero(), 0.0, 0.0).moment[0], 0.0);
    // A right rudder yaws the nose right by pushing the fin, behind and above
    // the centre of gravity, to the left: side force left, roll to the left.
    Zephrim6DOFState ruddered(vr36_6dof_params());
    ruddered.rudder = 1.0;
    const BodyLoads right_rudder = EngineTestAccess::forces(ruddered, x, Vector3d::Zero(), 0.0, 0.0);
    EXPECT_GT(right_rudder.moment[2] - level.moment[2], 0.0);
    EXPECT_LT(right_rudder.force[1] - level.force[1], 0.0);
    EXPECT_LT(right_rudder.moment[0] - level.moment[0], 0.0);
    // As the fin takes a sideslip from the right: pushed left, nose yawed right.
    const BodyLoads slipping = EngineTestAccess::forces(s, slip, Vector3d::Zero(), 0.0, 0.0);
    EXPECT_GT(slipping.moment[2], 0.0);
    s.external_moment_body = Vector3d(3.0, -2.0, 1.0);
    const BodyLoads pushed = EngineTestAccess::forces(s, x, Vector3d::Zero(), 0.0, 0.0);
    EXPECT_TRUE((pushed.moment - level.moment).isApprox(Vector3d(3.0, -2.0, 1.0), 1e-12));
}

// Without air and gravity the body keeps its angular momentum (in NED) and
// its rotational energy, with a product of inertia.
TEST(Zephrim6DOFState, TorqueFreeBodyConservesAngularMomentumAndEnergy) {
    Zephrim6DOFParams p = vr36_6dof_params();
    p.longitudinal.rho = 0.0;
    p.longitudinal.g = 0.0;
    p.ixz = 180.0;
    Zephrim6DOFState s(p, 0.4);
    s.rates = Vector3d(0.6, -0.3, 0.8);
    Eigen::Matrix3d inertia;
    inertia << p.ixx, 0, -p.ixz, 0, p.iyy(), 0, -p.ixz, 0, p.izz;
    const Vector3d h0 = quat_matrix(s.quaternion) * inertia * s.rates;
    const double e0 = 0.5 * s.rates.dot(inertia * s.rates);
    for (int i = 0; i < 625; ++i) s.step(0.016);
    const Vector3d h1 = quat_matrix(s.quaternion) * inertia * s.rates;
    EXPECT_LT((h1 - h0).norm(), 1e-7 * h0.norm());
    EXPECT_NEAR(0.5 * s.rates.dot(inertia * s.rates), e0, 1e-8 * e0);
    EXPECT_GT((s.rates - Vector3d(0.6, -0.3, 0.8)).norm(), 0.1);  // the rates did change
    // The body velocity turns with the body but keeps its length.
    EXPECT_NEAR(s.velocity_body.norm(), 6.0, 1e-9);
}

// Without air the aircraft falls on the parabola of its launch velocity.
TEST(Zephrim6DOFState, BallisticFlightWithoutAirMatchesTheClosedForm) {
    Zephrim6DOFParams p = vr36_6dof_params();
    p.longitudinal.rho = 0.0;
    Zephrim6DOFState s(p, 0.7);
    const Vector3d v0 = quat_matrix(s.quaternion) * s.velocity_body;
    for (int i = 0; i < 100; ++i) s.step(0.1);
    const double t = s.time_s;
    const Vector3d expected = v0 * t + Vector3d(0.0, 0.0, 0.5 * p.longitudinal.g * t * t);
    EXPECT_LT((s.position_ned - expected).norm(), 1e-9);
}

TEST(Zephrim6DOFState, SingularInertiaFailsAndKeepsTheMotion) {
    Zephrim6DOFParams p = vr36_6dof_params();
    p.ixz = std::sqrt(p.ixx * p.izz);
    p.izz = p.ixz * p.ixz / p.ixx;
    Zephrim6DOFState s(p);
    const Vector3d v = s.velocity_body;
    EXPECT_THROW(s.step(0.016), InvalidValue);
    EXPECT_EXACT(s.velocity_body, v);
    EXPECT_EXACT(s.position_ned, Vector3d::Zero());
    EXPECT_EXACT(s.time_s, 0.0);
}

TEST(Zephrim6DOFState, TailSwitchAndManualTail) {
    Zephrim6DOFParams p = vr36_6dof_params();
    Zephrim6DOFState s(p);
    s.horizontal_tail_enabled = false;  // the state's own flag alone changes nothing here
    s.step(0.016);
    EXPECT_NE(s.last.number("tail_cl"), 0.0);
    s.params.longitudinal.horizontal_tail_enabled = false;
    s.step(0.016);
    EXPECT_EXACT(s.last.number("tail_cl"), 0.0);
    EXPECT_EXACT(s.last.number("tail_alpha_deg"), 0.0);
    EXPECT_EXACT(s.adjust_tail_manual(7.5), 5.0);
    EXPECT_EXACT(s.adjust_tail_manual(-12.0), -5.0);
}

// The default glider, trimmed as in the longitudinal engine, glides straight
// and steadily, wings level, with the longitudinal engine's speed.
TEST(Zephrim6DOFState, DefaultGliderSettlesIntoASteadyGlide) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    Zephrim6DOFParams p = params_from_airframe_6dof(airframe, EngineFlightSpec{});
    ZephrimParams& lon = p.longitudinal;
    lon.vel0 = testing::trim_speed(lon, 0.85);
    lon.theta_deg0 = -3.0;
    Zephrim6DOFState s(p, 1.0);
    s.tail_angle_deg = testing::trim_tail_angle(lon, lon.vel0);
    for (int i = 0; i < 6250; ++i) s.step(0.016);
    const Vector3d v0 = s.velocity_body;
    Vector3d d = Vector3d::Zero();
    for (int i = 0; i < 625; ++i) d += s.step(0.016);
    EXPECT_LT((s.velocity_body - v0).norm(), 1e-3);
    EXPECT_LT(s.rates.norm(), 1e-4);
    EXPECT_NEAR(s.euler()[0], 0.0, 1e-9);
    EXPECT_NEAR(s.euler()[2], 1.0, 1e-9);
    const double cl = s.last.number("wing_cl");
    const double polar_ratio = cl / (0.022 + cl * cl / (PI * airframe.aspect_ratio() * 0.9));
    EXPECT_NEAR(d.head<2>().norm() / d[2], polar_ratio, 0.05 * polar_ratio);
}

// The trim of the default glider's tail, held against the longitudinal
// engine's own equations: at the angle of attack where wing and tail carry
// the lift coefficient 0.85 with that tail (the downwash steady), the pitching
// acceleration vanishes. The state's motion and tail come back unchanged.
TEST(Zephrim6DOFState, TrimTailAngleBalancesThePitch) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const Zephrim6DOFParams p = params_from_airframe_6dof(airframe, EngineFlightSpec{});
    const ZephrimParams& lon = p.longitudinal;
    Zephrim6DOFState s(p);
    s.tail_angle_deg = 2.0;
    s.rates = Vector3d(0.1, 0.2, 0.3);
    const std::optional<double> tail = s.trim_tail_angle(0.85);
    ASSERT_TRUE(tail.has_value());
    // Copied back unchanged: exact.
    EXPECT_EXACT(s.tail_angle_deg, 2.0);
    EXPECT_EXACT(s.rates, Vector3d(0.1, 0.2, 0.3));
    const double speed = 12.0;
    auto rates_at = [&](double alpha) {
        const double u = speed * std::cos(alpha), w = speed * std::sin(alpha);
        const double downwash = 2.0 * wing_forces(lon, u, w, alpha).lift_coefficient / (PI * lon.waspect());
        return accelerations(lon, Vector3d(0.0, 0.0, alpha), Vector3d(u, w, 0.0), *tail, downwash);
    };
    auto lift = [&](double alpha) {
        const Diagnostics d = rates_at(alpha).diagnostics;
        return d.number("wing_cl") + d.number("tail_cl") * lon.tarea() / lon.warea();
    };
    double lo = -0.2, hi = 0.2;
    for (int i = 0; i < 60; ++i) (lift(0.5 * (lo + hi)) < 0.85 ? lo : hi) = 0.5 * (lo + hi);
    const double q = 0.5 * lon.rho * speed * speed * lon.warea() * lon.wchord;
    EXPECT_NEAR(rates_at(0.5 * (lo + hi)).acceleration[2] * lon.iyy() / q, 0.0, 1e-6);
    EXPECT_FALSE(s.trim_tail_angle(0.0).has_value());
}

}  // namespace
}  // namespace halvane::flight

namespace halvane::flight {
namespace {

// A flight with every input moving (gusting wind, thrust, aileron, rudder,
// tail, outside moment; frames of one to five sub-steps): the state after 600
// frames, then the distance over ground of a hands-off glide down to 8 m
// below the launch point.
std::vector<double> reference_flight() {
    // The rudder derivatives the flight was captured with: the scheme is
    // what this holds, whatever the record's defaults.
    Zephrim6DOFParams captured_record = vr36_6dof_params();
    captured_record.cy_rudder = 0.18;
    captured_record.cl_rudder = 0.025;
    Zephrim6DOFState s(captured_record, 0.4);
    for (int i = 0; i < 600; ++i) {
        const double dt = i % 9 == 0 ? 0.05 : 1.0 / 60.0;
        const double phase = 0.02 * i;
        if (i % 60 == 30) s.adjust_tail_manual(i % 120 == 30 ? 0.6 : -0.8);
        s.external_moment_body = Vector3d(0.5 * std::sin(phase), 0.0, -0.3);
        s.step(dt, Vector3d(1.5 * std::cos(phase), 0.8, 0.2 * std::sin(3.0 * phase)), i < 100 ? 30.0 : 0.0,
               0.4 * std::sin(phase), -0.3 * std::cos(0.5 * phase));
    }
    std::vector<double> out(s.position_ned.data(), s.position_ned.data() + 3);
    out.insert(out.end(), s.velocity_body.data(), s.velocity_body.data() + 3);
    out.insert(out.end(), s.quaternion.coeffs().data(), s.quaternion.coeffs().data() + 4);
    out.insert(out.end(), s.rates.data(), s.rates.data() + 3);
    out.push_back(s.last.number("airspeed"));
    Zephrim6DOFState glide(vr36_6dof_params());
    while (glide.position_ned[2] < 8.0 && glide.time_s < 300.0) glide.step(1.0 / 60.0);
    out.push_back(glide.position_ned.head<2>().norm());
    out.push_back(glide.time_s);
    return out;
}

// Captured from the scheme before it was shared (every value printed with
// %.17g); the stepping must give the same flight within 4 ULPs.
TEST(Zephrim6DOFState, FlightMatchesTheCapturedScheme) {
    static constexpr double captured[] = {
        61.046107715548025, 79.930166437509257, 67.325721109016627, 20.365042045314173, 0.35942478230987729,
        -2.6992137948437898, -0.093286795280502238, 0.0069117192423161361, 0.51419823005153809, 0.85255497311039974,
        -0.17596737884461661, 0.57024760581060885, -0.17611451121224131, 19.252038646932672, 8.7861111405960788,
        1.5666666666666635};
    const std::vector<double> flown = reference_flight();
    EXPECT_LE(halvane::testing::max_ulp_distance(flown, captured), 4u);
}

}  // namespace
}  // namespace halvane::flight
