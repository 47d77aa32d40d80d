#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "flight/zephrim3dof.h"
#include "support/ulp_distance.h"

namespace halvane::flight {
namespace {

constexpr double PI = std::numbers::pi;

// The airframe of the worked example: 12 m^2 on a 15 m span, tail end at 4.524 m.
aircraft::AircraftSpec example_airframe() {
    aircraft::AircraftSpec a;
    a.span_m = 15.0;
    a.root_chord_m = 1.0;
    a.tip_chord_m = 0.6;
    a.wing_z_m = -0.3;
    a.fuselage_len_m = 7.8;
    a.nose_ratio = 0.42;
    a.tail_span_m = 3.4;
    a.tail_chord_m = 0.62;
    a.camber = 0.025;
    a.sweep_deg = 2.0;
    return a;
}

TEST(ZephrimParams, ReferenceRecordAndDerivedValues) {
    const ZephrimParams p = vr36_params();
    EXPECT_NEAR(p.warea(), 23.3534, 1e-12);
    EXPECT_NEAR(p.tarea(), 2.4166, 1e-12);
    EXPECT_DOUBLE_EQ(p.waspect(), 24.316326530612244);
    EXPECT_DOUBLE_EQ(p.taspect(), 3.2674418604651163);
    EXPECT_NEAR(p.lt(), -4.76, 1e-12);
    EXPECT_NEAR(p.ltdash(), -4.76, 1e-12);
    EXPECT_NEAR(p.lhnw(), 0.245, 1e-12);
    EXPECT_DOUBLE_EQ(p.iyy(), 213.75);

    const ProfileMap map = profile_dict();
    ASSERT_EQ(map.size(), 30u);
    EXPECT_EQ(map.keys().front(), "rho");
    EXPECT_EQ(map.keys().back(), "theta_deg0");
    EXPECT_FALSE(map.contains("warea"));
    EXPECT_FALSE(map.contains("horizontal_tail_enabled"));
    EXPECT_EXACT(map.at("lnwt").number(), 5.005);
    EXPECT_EXACT(map.at("g").number(), 9.807);
}

TEST(ZephrimParams, BuilderWorkedExample) {
    const aircraft::AircraftSpec airframe = example_airframe();
    ASSERT_NEAR(airframe.wing_area(), 12.0, 1e-12);
    const EngineFlightSpec spec;
    const ZephrimParams p = params_from_airframe(airframe, spec);
    EXPECT_NEAR(p.wchord, 0.8, 1e-12);
    EXPECT_NEAR(p.lhg, 0.5, 1e-12);
    EXPECT_NEAR(p.lnwt, 5.024, 1e-12);
    EXPECT_NEAR(p.ryy, 1.56, 1e-12);
    EXPECT_EXACT(p.tspan, 3.4);
    // The built tail tapers from 0.62 m at the root to 0.72 of it at the
    // tips: a mean chord of 0.5332 m, 1.81288 m² over the 3.4 m span.
    EXPECT_NEAR(p.tchord, 0.5332, 1e-12);
    EXPECT_NEAR(p.tarea(), 1.81288, 1e-12);
    EXPECT_EXACT(p.vel0, 7.6);
    EXPECT_EXACT(p.wzerolift, -3.0);
    EXPECT_DOUBLE_EQ(p.wsetang, 5.784546621790685);
    EXPECT_NEAR(p.wcd0, 0.0099, 1e-15);
    // The whole aircraft's 0.022 less the wing's 0.0099 and the tail's
    // 0.007 on 1.81288 m² of the 12 m² wing.
    EXPECT_NEAR(p.cdpara, 0.022 - 0.0099 - 0.007 * 1.81288 / 12.0, 1e-15);
    // The built-in section (camber 0.025, mean line 4·f·x(1 − x)): the
    // thin-airfoil moment about the quarter chord, −π·f.
    EXPECT_NEAR(p.wcmac, -std::numbers::pi * 0.025, 1e-12);
    EXPECT_EXACT(p.wsweep_deg, 2.0);
    EXPECT_EXACT(p.oswald, 0.9);
    EXPECT_EXACT(p.clmax, 1.45);
    EXPECT_EXACT(p.tcd0, 0.007);
    EXPECT_EXACT(p.mass, 95.0);
    // Left at the reference values.
    EXPECT_EXACT(p.tsetang, 3.9);
    EXPECT_EXACT(p.theta_deg0, -5.0);
    EXPECT_EXACT(params_from_airframe(airframe, spec, "prop").tcd0, 0.012);
    EXPECT_EXACT(params_from_airframe(airframe, spec, "hpa").tcd0, 0.007);
}

TEST(ZephrimParams, BuilderClamps) {
    aircraft::AircraftSpec a = example_airframe();
    EngineFlightSpec spec;
    a.span_m = 0.0;
    a.root_chord_m = a.tip_chord_m = 0.0;
    ZephrimParams p = params_from_airframe(a, spec);
    EXPECT_EXACT(p.wspan, 0.2);
    EXPECT_NEAR(p.wchord, 0.5, 1e-12);

    a = example_airframe();
    a.fuselage_len_m = 2.0;
    a.nose_ratio = 1.0;  // tail end at the origin, behind the wing by 0.3 m only
    a.camber = -0.01;
    spec.cd0 = 0.002;
    spec.oswald = 1.2;
    spec.launch_speed = 0.0;
    p = params_from_airframe(a, spec);
    EXPECT_EXACT(p.lnwt, 0.8);
    EXPECT_EXACT(p.ryy, 0.8);
    EXPECT_EXACT(p.wcd0, 0.001);
    // The tail's own zero-lift drag (0.0012 on the wing area) exceeds the
    // 0.001 the wing leaves of the whole aircraft's.
    EXPECT_EXACT(p.cdpara, 0.0);
    EXPECT_EXACT(p.wcmac, 0.0);
    EXPECT_TRUE(std::signbit(p.wcmac));
    EXPECT_EXACT(p.oswald, 1.0);
    EXPECT_EXACT(p.vel0, 1.0);

    a.fuselage_len_m = 25.0;
    a.camber = 0.04;
    spec.cd0 = 0.0;
    spec.oswald = 0.1;
    p = params_from_airframe(a, spec);
    EXPECT_EXACT(p.ryy, 4.0);
    EXPECT_EXACT(p.cdpara, 0.0);
    EXPECT_NEAR(p.wcmac, -std::numbers::pi * 0.04, 1e-12);
    EXPECT_EXACT(p.oswald, 0.3);
}

// The flight data's zero-lift drag is the whole aircraft's: at zero lift on
// wing and tail the built record's wing and tail drag, on the wing area, sum
// to it, whatever the tail's share.
TEST(ZephrimParams, BuiltZeroLiftDragIsTheFlightDatas) {
    struct Case {
        aircraft::AircraftSpec airframe;
        const char* kind;
        double cd0;
    };
    for (const Case& c : {Case{example_airframe(), "glider", 0.022}, Case{example_airframe(), "prop", 0.009},
                          Case{aircraft::glider_airframe(), "glider", 0.016},
                          Case{aircraft::human_powered_airframe(), "prop", 0.016}}) {
        EngineFlightSpec spec;
        spec.cd0 = c.cd0;
        const ZephrimParams p = params_from_airframe(c.airframe, spec, c.kind);
        const double u = 9.0;
        const double alpha = (p.wzerolift - p.wsetang) * D2R;
        const WingForces wing = wing_forces(p, u * std::cos(alpha), u * std::sin(alpha), alpha);
        const TailForces tail = tail_forces(p, u * std::cos(alpha), u * std::sin(alpha), 0.0, alpha,
                                            alpha * R2D - p.tzerolift, 0.0);
        ASSERT_NEAR(wing.lift_coefficient, 0.0, 1e-12) << c.kind;
        ASSERT_NEAR(tail.lift_coefficient, 0.0, 1e-12) << c.kind;
        const double dynamic_on_wing = 0.5 * p.rho * u * u * c.airframe.wing_area();
        EXPECT_NEAR((wing.drag + tail.drag) / dynamic_on_wing, c.cd0, 1e-12) << c.kind << " " << c.cd0;
    }
}

// The negative stall of the built record is not the flight spec's minimum
// operating lift coefficient: a lightly loaded wing keeps its linear lift.
TEST(ZephrimParams, BuilderKeepsTheNegativeStallApartFromTheMinimumLift) {
    const ZephrimParams p = params_from_airframe(example_airframe(), EngineFlightSpec{});
    EXPECT_EXACT(p.clmin, -1.0);
    // A wing angle of 1 degree from the zero-lift line.
    const double alpha = (1.0 + p.wzerolift - p.wsetang) * D2R;
    const WingForces w = wing_forces(p, 6.0, 0.0, alpha);
    EXPECT_NEAR(w.alpha_deg, 1.0, 1e-12);
    EXPECT_NEAR(w.lift_coefficient, D2R * finite_wing_slope(p.waspect(), p.wsweep_deg), 1e-12);
    EXPECT_GT(w.lift, 0.0);
}

TEST(LongitudinalForces, FiniteWingSlope) {
    EXPECT_DOUBLE_EQ(finite_wing_slope(0.0), 0.29718414660037756);
    EXPECT_DOUBLE_EQ(finite_wing_slope(24.0, 80.0), 1.3503739010917557);
    EXPECT_DOUBLE_EQ(finite_wing_slope(24.316326530612244, 30.0), 4.4835825406602705);
    EXPECT_DOUBLE_EQ(finite_wing_slope(24.316326530612244), 5.130611016180137);
}

TEST(LongitudinalForces, WingOfTheReferenceAircraft) {
    const ZephrimParams p = vr36_params();
    WingForces w = wing_forces(p, 6.0, 0.0, 0.0);
    EXPECT_NEAR(w.alpha_deg, 12.0, 1e-12);
    EXPECT_NEAR(w.lift_coefficient, 1.07455265846, 1e-10);
    EXPECT_NEAR(w.lift, 542.040293967, 1e-8);
    EXPECT_NEAR(w.drag, 27.1357052534, 1e-9);
    EXPECT_NEAR(w.moment, -49.43447712, 1e-9);

    // Beyond clmax the coefficient jumps to 0.5; the induced drag keeps the linear one.
    w = wing_forces(p, 6.0, 0.0, 0.10471975511965978);
    EXPECT_EXACT(w.lift_coefficient, 0.5);
    EXPECT_NEAR(w.lift, 252.21672, 1e-9);
    EXPECT_NEAR(w.drag, 37.7252902201, 1e-9);
    EXPECT_NEAR(w.alpha_deg, 18.0, 1e-12);

    w = wing_forces(p, 6.0, 0.0, -40.0 * D2R);
    EXPECT_NEAR(w.alpha_deg, -28.0, 1e-12);
    EXPECT_EXACT(w.lift_coefficient, -0.3);
    EXPECT_NEAR(w.lift, -151.330032, 1e-9);
    EXPECT_NEAR(w.drag, 64.7875629127, 1e-9);

    w = wing_forces(p, 6.0, 0.0, -12.0 * D2R);
    EXPECT_NEAR(w.lift, 0.0, 1e-12);
    EXPECT_NEAR(w.drag, 18.66403728, 1e-9);

    // A coefficient equal to the limit stays.
    ZephrimParams at_limit = p;
    at_limit.clmax = w.lift_coefficient;
    EXPECT_EXACT(wing_forces(at_limit, 6.0, 0.0, -12.0 * D2R).lift_coefficient, at_limit.clmax);
}

TEST(LongitudinalForces, TailOfTheReferenceAircraft) {
    ZephrimParams p = vr36_params();
    TailForces t = tail_forces(p, 6.0, 0.0, 0.0, 0.0, 3.9, 0.0);
    EXPECT_NEAR(t.alpha_deg, -3.9, 1e-12);
    EXPECT_NEAR(t.lift_coefficient, -0.243763804688, 1e-11);
    EXPECT_NEAR(t.lift, -12.7241195848, 1e-9);
    EXPECT_NEAR(t.drag, 0.667551484519, 1e-11);

    t = tail_forces(p, 6.0, 0.5, 0.2, 0.08314123188844123, 3.9, 0.05);
    EXPECT_NEAR(t.alpha_deg, 7.01462668778, 1e-10);
    EXPECT_NEAR(t.lift_coefficient, 0.438438997405, 1e-11);
    EXPECT_NEAR(t.lift, 23.0448140645, 1e-9);
    EXPECT_NEAR(t.drag, 1.35222090859, 1e-10);

    // No forward speed: no pitch-rate angle; the limit substitutes 0.4.
    t = tail_forces(p, 0.0, 5.0, 0.3, PI / 2, 3.9, 0.0);
    EXPECT_NEAR(t.alpha_deg, 86.1, 1e-10);
    EXPECT_EXACT(t.lift_coefficient, 0.4);
    EXPECT_NEAR(t.lift, 14.4996, 1e-9);
    EXPECT_NEAR(t.drag, 102.525052615, 1e-8);

    p.horizontal_tail_enabled = false;
    t = tail_forces(p, 6.0, 0.5, 0.2, 0.08, 3.9, 0.05);
    EXPECT_EXACT(t.lift, 0.0);
    EXPECT_EXACT(t.drag, 0.0);
    EXPECT_EXACT(t.alpha_deg, 0.0);
    EXPECT_EXACT(t.lift_coefficient, 0.0);
}

TEST(ZephrimState, InitialStateAndSubSteps) {
    ZephrimState s(vr36_params());
    EXPECT_EXACT(s.airspeed(), 6.0);
    EXPECT_NEAR(s.pitch_deg(), -5.0, 1e-12);
    EXPECT_EXACT(s.pitch_rate(), 0.0);
    EXPECT_EXACT(s.time_s, 0.0);
    EXPECT_EQ(s.downwash_history.size(), 0u);
    EXPECT_EQ(s.last.size(), 5u);
    for (const auto& e : s.last) EXPECT_EXACT(std::get<double>(e.value), 0.0);

    size_t entries = 0;
    double time = 0.0;
    for (auto [dt, n] : {std::pair{0.016, 1}, std::pair{0.021, 2}, std::pair{0.05, 3}, std::pair{0.1, 5}}) {
        s.step(dt);
        entries += static_cast<size_t>(n);
        time += dt;
        EXPECT_EQ(s.downwash_history.size(), entries) << dt;
        EXPECT_NEAR(s.time_s, time, 1e-12) << dt;
    }
    EXPECT_EQ(s.last.keys(),
              (std::vector<std::string_view>{"alpha_deg", "wing_alpha_deg", "wing_cl", "tail_alpha_deg", "tail_cl"}));
}

// At 6 m/s and 16 ms the wing's downwash reaches the tail 49 sub-steps later
// (4.76 / 6 / 0.016 = 49.6); until then the tail sees the first value since
// the reset.
TEST(ZephrimState, DownwashReachesTheTailAfterTheTransportDelay) {
    ZephrimParams p = vr36_params();
    p.g = 0.0;
    p.rho = 1e-12;  // the motion stays at 6 m/s while the wing keeps its lift coefficient
    ZephrimState s(p);
    // The downwash the wing sheds in sub-step k, with the setting angle of that sub-step.
    auto downwash = [&](int k) {
        ZephrimParams q = p;
        q.wsetang = 8.0 + 0.01 * k;
        return 2.0 * wing_forces(q, 6.0, 0.0, 0.0).lift_coefficient / (PI * q.waspect());
    };
    auto tail_alpha_with = [&](double delayed) {
        const double alpha = std::atan2(s.velocity[1], s.velocity[0]);
        return tail_forces(s.params, s.velocity[0], s.velocity[1], s.velocity[2], alpha, s.tail_angle_deg, delayed)
            .alpha_deg;
    };
    for (int k = 0; k < 61; ++k) {
        s.params.wsetang = 8.0 + 0.01 * k;
        s.step(0.016);
        if (k == 49) {
            EXPECT_NEAR(s.last.number("tail_alpha_deg"), tail_alpha_with(downwash(0)), 1e-9);
        }
    }
    EXPECT_NEAR(s.last.number("tail_alpha_deg"), tail_alpha_with(downwash(60 - 49)), 1e-9);
    EXPECT_GT(std::abs(downwash(60 - 49) - downwash(0)), 1e-5);
}

TEST(ZephrimState, DegenerateSpeedsAndIntervalsStayFinite) {
    ZephrimParams p = vr36_params();
    p.vel0 = 0.0;
    ZephrimState s(p);
    s.step(0.016);
    EXPECT_TRUE(s.position.allFinite());
    EXPECT_TRUE(s.velocity.allFinite());

    ZephrimState t(vr36_params());
    for (double dt : {0.0, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        const auto [dx, dz] = t.step(dt, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EXACT(dx, 0.0);
        EXPECT_EXACT(dz, 0.0);
        EXPECT_EXACT(t.params.thrust, 0.0);
    }
    EXPECT_EXACT(t.time_s, 0.0);
    EXPECT_EXACT(t.airspeed(), 6.0);
}

TEST(ZephrimState, ThrustTailSwitchManualTailAndReset) {
    ZephrimState s(vr36_params());
    s.step(0.016, 40.0);
    EXPECT_EXACT(s.params.thrust, 40.0);
    s.step(0.016);
    EXPECT_EXACT(s.params.thrust, 0.0);

    s.params.horizontal_tail_enabled = false;
    const size_t before = s.downwash_history.size();
    s.step(0.016);
    EXPECT_EXACT(s.last.number("tail_alpha_deg"), 0.0);
    EXPECT_EXACT(s.last.number("tail_cl"), 0.0);
    EXPECT_EQ(s.downwash_history.size(), before + 1);

    s.tail_angle_deg = 4.9;
    EXPECT_EXACT(s.adjust_tail_manual(0.2), 5.0);
    s.tail_angle_deg = -5.0;
    EXPECT_EXACT(s.adjust_tail_manual(-0.2), -5.0);
    s.tail_angle_deg = 0.0;
    EXPECT_EXACT(s.adjust_tail_manual(7.5), 5.0);

    s.params.external_pitch_moment_nm = 12.0;
    s.reset();
    EXPECT_EXACT(s.params.external_pitch_moment_nm, 12.0);
    EXPECT_FALSE(s.params.horizontal_tail_enabled);
    EXPECT_EXACT(s.tail_angle_deg, 3.9);
    EXPECT_EXACT(s.time_s, 0.0);
    EXPECT_EQ(s.downwash_history.size(), 0u);
    EXPECT_EXACT(s.velocity, Eigen::Vector3d(6.0, 0.0, 0.0));
}

TEST(ZephrimState, OutsidePitchingMomentDrivesThePitchRate) {
    ZephrimParams p = vr36_params();
    p.rho = 0.0;
    p.external_pitch_moment_nm = 213.75;  // 1 rad/s^2 on the pitch inertia
    const auto r = accelerations(p, Eigen::Vector3d(0.0, 0.0, 0.0), Eigen::Vector3d(6.0, 0.0, 0.0), 3.9, 0.0);
    EXPECT_DOUBLE_EQ(r.acceleration[2], 1.0);
}

// A negative wing lift pitches the nose down about a centre of gravity behind
// the wing's aerodynamic centre.
TEST(ZephrimState, NegativeWingLiftPitchesNoseDown) {
    ZephrimParams p = vr36_params();
    p.horizontal_tail_enabled = false;
    p.wcmac = 0.0;
    p.lhg = p.lhnw() + 0.5;
    const auto r = accelerations(p, Eigen::Vector3d(0.0, 0.0, 0.0), Eigen::Vector3d(8.0, -3.0, 0.0), 0.0, 0.0);
    EXPECT_LT(r.diagnostics.number("wing_cl"), 0.0);
    EXPECT_LT(r.acceleration[2], 0.0);
}

TEST(ZephrimState, RungeKuttaStepOfZeroLengthChangesNothing) {
    const ZephrimParams p = vr36_params();
    const Eigen::Vector3d x(1.0, 2.0, 0.1), v(6.0, 0.4, 0.05);
    const auto [x1, v1] = rk4_step(p, x, v, 0.0, 3.9, 0.02);
    EXPECT_EXACT(x1, x);
    EXPECT_EXACT(v1, v);
}

// Without air the aircraft falls on a parabola; the Runge-Kutta scheme is
// exact on it (the body velocities are linear in time).
TEST(ZephrimState, BallisticFlightWithoutAirMatchesTheClosedForm) {
    ZephrimParams p = vr36_params();
    p.rho = 0.0;
    ZephrimState s(p);
    s.velocity[1] = 0.7;
    const double theta = s.position[2];
    const double vx = 6.0 * std::cos(theta) + 0.7 * std::sin(theta);
    const double vz = -6.0 * std::sin(theta) + 0.7 * std::cos(theta);
    double dx = 0.0, dz = 0.0;
    for (int i = 0; i < 100; ++i) {
        const auto [sx, sz] = s.step(0.1);
        dx += sx;
        dz += sz;
    }
    const double t = s.time_s;
    EXPECT_NEAR(t, 10.0, 1e-12);
    EXPECT_NEAR(s.position[0], vx * t, 1e-9);
    EXPECT_NEAR(s.position[1], vz * t + 0.5 * p.g * t * t, 1e-9);
    EXPECT_NEAR(dx, s.position[0], 1e-9);
    EXPECT_NEAR(dz, s.position[1], 1e-9);
    EXPECT_EXACT(s.position[2], theta);
}

// The default glider, launched at the speed of its trim lift coefficient with
// the tail that trims it there, settles into a steady glide whose
// lift-to-drag ratio is that of its drag polar cd0 + CL^2 / (pi AR e).
TEST(ZephrimState, DefaultGliderSettlesIntoASteadyGlide) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const EngineFlightSpec spec;
    ZephrimParams p = params_from_airframe(airframe, spec);
    p.vel0 = testing::trim_speed(p, spec.cl_trim);
    p.theta_deg0 = -3.0;
    ZephrimState s(p);
    s.tail_angle_deg = testing::trim_tail_angle(p, p.vel0);
    for (int i = 0; i < 6250; ++i) s.step(0.016);
    const Eigen::Vector3d v0 = s.velocity;
    double dx = 0.0, dz = 0.0;
    for (int i = 0; i < 625; ++i) {
        const auto [sx, sz] = s.step(0.016);
        dx += sx;
        dz += sz;
    }
    EXPECT_NEAR(s.velocity[0], v0[0], 1e-3);
    EXPECT_NEAR(s.velocity[1], v0[1], 1e-3);
    EXPECT_NEAR(s.velocity[2], 0.0, 1e-4);
    const double glide_ratio = dx / dz;
    const double cl = s.last.number("wing_cl");
    const double polar_ratio = cl / (spec.cd0 + cl * cl / (PI * airframe.aspect_ratio() * spec.oswald));
    EXPECT_GT(cl, 0.3);
    EXPECT_LT(cl, spec.cl_max);
    EXPECT_NEAR(glide_ratio, polar_ratio, 0.05 * polar_ratio);
}

}  // namespace
}  // namespace halvane::flight

namespace halvane::flight {
namespace {

// A flight with every input moving (thrust, tail, frames of one to three
// sub-steps): the state after 600 frames, then the distance of a hands-off
// glide of the reference aircraft down to 8 m below its launch point.
std::vector<double> reference_flight() {
    ZephrimState s(vr36_params());
    for (int i = 0; i < 600; ++i) {
        const double dt = i % 7 == 0 ? 0.05 : 1.0 / 60.0;
        if (i % 50 == 25) s.adjust_tail_manual(i % 100 == 25 ? 0.7 : -0.9);
        s.step(dt, i < 120 ? 40.0 : 0.0);
    }
    std::vector<double> out(s.position.data(), s.position.data() + 3);
    out.insert(out.end(), s.velocity.data(), s.velocity.data() + 3);
    out.push_back(s.tail_angle_deg);
    out.push_back(s.last.number("tail_cl"));
    ZephrimState glide(vr36_params());
    while (glide.position[1] < 8.0 && glide.time_s < 300.0) glide.step(1.0 / 60.0);
    out.push_back(glide.position[0]);
    out.push_back(glide.time_s);
    return out;
}

// Captured from the scheme before it was shared (every value printed with
// %.17g); the stepping must give the same flight within 4 ULPs.
TEST(ZephrimState, FlightMatchesTheCapturedScheme) {
    static constexpr double captured[] = {
        93.796973785972838, 4.6766353295651522, -0.0054036318029343638, 7.2166595468596473, 0.2822733371461334,
        -0.018665501395951637, 2.6999999999999988, -0.19214697000994052, 146.13298964599488, 20.283333333333463};
    const std::vector<double> flown = reference_flight();
    EXPECT_LE(halvane::testing::max_ulp_distance(flown, captured), 4u);
}

}  // namespace
}  // namespace halvane::flight
