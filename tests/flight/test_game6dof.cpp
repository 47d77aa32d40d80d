#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "flight/game6dof.h"
#include "flight/game_rate_derivatives.h"

namespace halvane::flight {
namespace {

constexpr double PI = std::numbers::pi;
using Eigen::Vector3d;

TEST(GameTables, LookUpsAndEnds) {
    EXPECT_EXACT(table_value(-8.0, TABLE_CL_NEUTRAL, 0.0), -0.54);
    EXPECT_EXACT(table_value(24.0, TABLE_CL_NEUTRAL, 0.0), 1.0);
    EXPECT_EXACT(table_value(-8.01, TABLE_CL_NEUTRAL, 0.0), 0.0);
    EXPECT_EXACT(table_value(24.01, TABLE_CD_NEUTRAL, 0.75), 0.75);
    EXPECT_NEAR(table_value(2.0, TABLE_CL_NEUTRAL, 0.0), 0.385, 1e-15);

    for (double a : {-6.0, 0.0, 10.0, 23.0}) {
        EXPECT_EXACT(surface_coefficients(a, 0.0),
                  std::pair(table_value(a, TABLE_CL_NEUTRAL, 0.0), table_value(a, TABLE_CD_NEUTRAL, 0.75)));
        EXPECT_EXACT(surface_coefficients(a, 1.0),
                  std::pair(table_value(a, TABLE_CL_UP, 0.0), table_value(a, TABLE_CD_UP, 0.75)));
        EXPECT_EXACT(surface_coefficients(a, 3.0), surface_coefficients(a, 1.0));
        const auto [cl_down, cd_down] = surface_coefficients(a, -1.0);
        EXPECT_NEAR(cl_down, table_value(a, TABLE_CL_DOWN, 0.0), 1e-15);
        EXPECT_NEAR(cd_down, table_value(a, TABLE_CD_DOWN, 0.75), 1e-15);
    }
    const auto [cl, cd] = surface_coefficients(4.0, 0.5);
    EXPECT_NEAR(cl, 0.42, 1e-15);
    EXPECT_NEAR(cd, 0.017505, 1e-15);
    EXPECT_EXACT(surface_coefficients(30.0, 0.5), std::pair(0.0, 0.75));
}

// The fin is a symmetric section: no lift at zero angle, odd in the angle.
TEST(GameTables, FinIsSymmetric) {
    EXPECT_EXACT(rudder_coefficients(0.0).first, 0.0);
    EXPECT_NEAR(rudder_coefficients(1e-9).first, 0.0, 1e-9);
    EXPECT_NEAR(rudder_coefficients(-1e-9).first, 0.0, 1e-9);
    const auto [cl, cd] = rudder_coefficients(-10.0);
    EXPECT_NEAR(cl, -(0.852 - 0.16), 1e-15);
    EXPECT_NEAR(cd, 0.0144, 1e-15);
    EXPECT_EXACT(rudder_coefficients(10.0).first, -cl);
    EXPECT_EXACT(rudder_coefficients(30.0), std::pair(0.0, 0.75));
    EXPECT_EXACT(rudder_coefficients(-30.0), std::pair(0.0, 0.75));
}

class GameEngine : public ::testing::Test {
protected:
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    Zephrim6DOFParams params = params_from_airframe_game6dof(airframe, EngineFlightSpec{});

    // A launch speed at which the neutral table needs the lift coefficient cl.
    double speed_for(double cl) const {
        const ZephrimParams& lon = params.longitudinal;
        return std::sqrt(lon.mass * lon.g / (0.5 * lon.rho * airframe.wing_area() * cl));
    }
    BodyLoads loads(const Game6DOFState& s, const Vector3d& wind = Vector3d::Zero(), double thrust = 0.0) {
        return EngineTestAccess::loads(s, wind, thrust);
    }
};

TEST_F(GameEngine, TrimIncidenceAndElementLayout) {
    EXPECT_EQ(params, params_from_airframe_6dof(airframe, EngineFlightSpec{}));
    for (auto [cl, incidence] : {std::pair{0.57, 4.0}, std::pair{1.6, 16.0}, std::pair{-0.6, -8.0}}) {
        params.longitudinal.vel0 = cl > 0 ? speed_for(cl) : 1.0;
        if (cl < 0) params.longitudinal.mass = -0.6 * 0.5 * 1.2 * airframe.wing_area() / params.longitudinal.g;
        EXPECT_NEAR(Game6DOFState(params, airframe).wing_incidence_deg, incidence, 1e-9) << cl;
    }
    const Game6DOFState s(params_from_airframe_game6dof(airframe, EngineFlightSpec{}), airframe);
    ASSERT_EQ(s.elements.size(), 8u);
    double wing_area = 0.0;
    for (const auto& e : s.elements) {
        if (e.kind == "wing") wing_area += e.area;
    }
    EXPECT_NEAR(wing_area, airframe.wing_area(), 1e-12);
    EXPECT_EQ(s.elements[0].name, "左外翼");
    EXPECT_EQ(s.elements[7].kind, "fuselage");
    // Dihedral tilts the upper normal of a panel toward the fuselage.
    const double i = s.wing_incidence_deg * D2R, outer = airframe.dihedral_outer_deg * D2R;
    EXPECT_TRUE(s.elements[3].normal.isApprox(
        Vector3d(-std::sin(i), -std::sin(outer) * std::cos(i), -std::cos(outer) * std::cos(i)), 1e-15));
    EXPECT_NEAR(s.elements[0].normal[1], -s.elements[3].normal[1], 1e-15);
    EXPECT_GT(s.elements[0].normal[1], 0.0);
    // The fin acts at its area centroid: its tip chord 0.55 of the root's
    // puts it (1 + 2 · 0.55) / (3 (1 + 0.55)) of the height up.
    EXPECT_NEAR(s.elements[6].position[2], -1.3 * 2.1 / 4.65, 1e-12);
}

// Each wing panel leans by the dihedral the wing has at the panel's station:
// the slope of the loft's rise there. An outer angle that no part of the wing
// carries (the break at the tip) leans nothing, and a break inboard of the
// inner panels gives them the outer angle.
TEST_F(GameEngine, WingPanelsLeanByTheDihedralAtTheirStation) {
    for (const double brk : {0.55, 1.0, 0.2, 0.8}) {
        aircraft::AircraftSpec a = airframe;
        a.dihedral_deg = 3.0;
        a.dihedral_outer_deg = 10.0;
        a.dihedral_break = brk;
        const Game6DOFState s(params_from_airframe_game6dof(a, EngineFlightSpec{}), a);
        const double half = 0.5 * a.span_m, i = s.wing_incidence_deg * D2R, step = 1e-4;
        for (const size_t k : {0u, 1u, 2u, 3u}) {
            const GameAeroElement& e = s.elements[k];
            const double y = std::abs(e.position[1]);
            const double slope = (aircraft::dihedral_rise(y + step, half, 3.0, 10.0, brk) -
                                  aircraft::dihedral_rise(y - step, half, 3.0, 10.0, brk)) /
                                 (2.0 * step);
            const double side = e.position[1] > 0.0 ? 1.0 : -1.0;
            EXPECT_NEAR(e.normal[1], -side * std::sin(std::atan(slope)) * std::cos(i), 1e-9) << brk << " " << e.name;
        }
    }
}

// The surfaces' forces belong to the airframe, not to the centre of
// gravity: with the centre of gravity moved aft by d, every surface's force
// acts d further ahead of it, so the pitching moment's slope in the angle of
// attack rises by d times the slope of the surfaces' upward force, and a
// centre of gravity at the neutral point leaves no pitch stiffness. With the
// wing panels held at the centre of gravity, only the tail's share (an eighth
// of it on the glider) followed the move, and the neutral point did not move
// with the wing.
TEST_F(GameEngine, PitchStiffnessFollowsTheCentreOfGravity) {
    const double speed = speed_for(0.85);
    params.longitudinal.vel0 = speed;
    // Moment about y and upward force at the body angle alpha (rad), no
    // rates, neutral elevators.
    const auto moment_and_lift = [&](Game6DOFState& s, double alpha) {
        s.velocity_body = Vector3d(speed * std::cos(alpha), 0.0, speed * std::sin(alpha));
        s.rates.setZero();
        s.tail_angle_deg = 0.0;
        const BodyLoads l = loads(s);
        return std::pair{l.moment[1], -l.force[2]};
    };
    const auto slopes = [&](Game6DOFState& s) {
        const double h = 0.2 * D2R;
        const auto [m1, z1] = moment_and_lift(s, h);
        const auto [m0, z0] = moment_and_lift(s, -h);
        return std::pair{(m1 - m0) / (2.0 * h), (z1 - z0) / (2.0 * h)};
    };
    Game6DOFState forward(params, airframe);
    const auto [stiffness, lift_slope] = slopes(forward);
    ASSERT_LT(stiffness, 0.0);
    for (double d : {0.05, 0.15}) {
        Zephrim6DOFParams moved = params;
        moved.longitudinal.lhg += d;
        Game6DOFState aft(moved, airframe);
        // The same elevator setting, so that only the centre of gravity differs.
        for (std::size_t k = 0; k < aft.elements.size(); ++k) aft.elements[k].normal = forward.elements[k].normal;
        EXPECT_NEAR(slopes(aft).first, stiffness + d * lift_slope, 0.01 * d * lift_slope) << d;
    }
    // The neutral point: the centre of gravity moved aft by -stiffness / lift slope.
    Zephrim6DOFParams neutral = params;
    neutral.longitudinal.lhg += -stiffness / lift_slope;
    Game6DOFState at_neutral(neutral, airframe);
    for (std::size_t k = 0; k < at_neutral.elements.size(); ++k) at_neutral.elements[k].normal = forward.elements[k].normal;
    EXPECT_NEAR(slopes(at_neutral).first, 0.0, 0.01 * std::abs(stiffness));
}

// Level at the trim speed, zero body angle: the elevators meet the flow
// turned down by the wing's downwash 2 C_L / (pi A), so their lift is the
// table's at their setting less that angle; and without the tail the wing
// pitches the aircraft by its lift on the arm xw and its section's moment
// C_mac q S c (a nose-down moment the lift and drag tables do not hold).
TEST_F(GameEngine, TailInTheDownwashAndTheWingsOwnMoment) {
    const double speed = speed_for(0.85);
    params.longitudinal.vel0 = speed;
    Game6DOFState s(params, airframe);
    s.velocity_body = Vector3d(speed, 0.0, 0.0);
    s.rates.setZero();
    s.tail_angle_deg = 0.0;
    const BodyLoads with_tail = loads(s);
    s.horizontal_tail_enabled = false;
    const BodyLoads without_tail = loads(s);
    const ZephrimParams& lon = params.longitudinal;
    const double q = 0.5 * lon.rho * speed * speed, area = airframe.wing_area(), b = airframe.span_m;
    const double wing_cl = without_tail.telemetry.number("wing_cl");
    const double tail_area = s.elements[4].area + s.elements[5].area;
    const double tail_cl = -(with_tail.force[2] - without_tail.force[2]) / (q * tail_area);
    const double downwash_deg = 2.0 * wing_cl / (PI * b * b / area) * 180.0 / PI;
    EXPECT_NEAR(tail_cl, table_value(s.elevator_incidence_deg - downwash_deg, TABLE_CL_NEUTRAL, 0.0), 0.01);
    const double xw = lon.lhg - lon.lhnw();
    const double wing_lift = -without_tail.force[2];
    // The drag's moment on the panels' and the fin's height above the centre
    // of gravity (some 3 N m) lies within a tenth of the section's moment.
    EXPECT_NEAR(without_tail.moment[1], xw * wing_lift + lon.wcmac * q * area * lon.wchord,
                0.1 * std::abs(lon.wcmac * q * area * lon.wchord));
}

TEST_F(GameEngine, LoadsAtRestThrustAndTail) {
    params.longitudinal.vel0 = 0.0;
    Game6DOFState rest(params, airframe);
    rest.external_moment_body = Vector3d(1.0, 2.0, 3.0);
    const BodyLoads still = loads(rest, Vector3d::Zero(), 25.0);
    EXPECT_EXACT(still.force, Vector3d(25.0, 0.0, 0.0));
    EXPECT_EXACT(still.moment, Vector3d(1.0, 2.0, 3.0));
    EXPECT_EXACT(still.telemetry.number("wing_cl"), 0.0);
    EXPECT_EXACT(still.telemetry.number("wing_alpha_deg"), 0.0);
    EXPECT_EXACT(still.telemetry.number("airspeed"), 0.5);
    EXPECT_EXACT(still.telemetry.number("element_count"), 8.0);
    EXPECT_EXACT(loads(rest, Vector3d::Zero(), -10.0).force, Vector3d::Zero());

    Game6DOFState s(params_from_airframe_game6dof(airframe, EngineFlightSpec{}), airframe);
    const BodyLoads with_tail = loads(s);
    s.horizontal_tail_enabled = false;
    const BodyLoads without = loads(s);
    s.tail_angle_deg = -4.0;
    EXPECT_EXACT(loads(s).force, without.force);
    EXPECT_NE(with_tail.moment[1], without.moment[1]);
    EXPECT_FALSE(with_tail.telemetry.flag_or("stalled", true));
}

// The fin is an element with its own drag; the fuselage carries the rest of
// the airframe's drag without it, so that fin and fuselage together drag as
// the record's parasite drag on the wing area in straight flight.
TEST_F(GameEngine, FinAndFuselageDragAsTheRecordsParasiteDrag) {
    for (const auto& [frame, kind] : {std::pair{aircraft::glider_airframe(), "glider"},
                                      std::pair{aircraft::human_powered_airframe(), "prop"}}) {
        EngineFlightSpec spec;
        spec.cd0 = 0.016;
        Game6DOFState s(params_from_airframe_game6dof(frame, spec, kind), frame);
        std::erase_if(s.elements, [](const GameAeroElement& e) { return e.kind != "rudder" && e.kind != "fuselage"; });
        ASSERT_EQ(s.elements.size(), 2u);
        const double speed = 9.0;
        s.velocity_body = Vector3d(speed, 0.0, 0.0);
        const BodyLoads l = loads(s);
        const ZephrimParams& lon = s.params.longitudinal;
        EXPECT_NEAR(-l.force[0] / (0.5 * lon.rho * speed * speed * frame.wing_area()), lon.cdpara, 1e-12) << kind;
    }
}

// The wing panels' profile drag is the record's wcd0 at the trim incidence,
// whatever the table gives there; it keeps the table's rise above that angle
// and stays positive below it.
TEST_F(GameEngine, WingProfileDragIsTheRecordsAtTheTrimIncidence) {
    for (const auto& [frame, kind] : {std::pair{aircraft::glider_airframe(), "glider"},
                                      std::pair{aircraft::human_powered_airframe(), "prop"}}) {
        SCOPED_TRACE(kind);
        Game6DOFState s(params_from_airframe_game6dof(frame, EngineFlightSpec{}, kind), frame);
        const double wcd0 = s.params.longitudinal.wcd0;
        const double trim = s.wing_incidence_deg;
        const auto table = [](double a) { return table_value(a, TABLE_CD_NEUTRAL, 0.75); };
        EXPECT_NEAR(s.wing_profile_drag(table(trim)), wcd0, 1e-15);
        EXPECT_NEAR(s.wing_profile_drag(table(trim + 6.0)) - wcd0, table(trim + 6.0) - table(trim), 1e-15);
        for (const double a : TABLE_ALPHA) EXPECT_GT(s.wing_profile_drag(table(a)), 0.0) << a;
    }
}

// Below the stall (wing incidence 4 degrees): sideslip from the right rolls
// left (dihedral), a roll rate is damped, a positive aileron rolls right, and
// there is no side force without sideslip.
TEST_F(GameEngine, LateralSigns) {
    params.longitudinal.vel0 = speed_for(0.57);
    Game6DOFState s(params, airframe);
    s.velocity_body = Vector3d(12.0, 0.0, 0.8);
    const BodyLoads level = loads(s);
    EXPECT_NEAR(level.force[1], 0.0, 1e-12);
    EXPECT_NEAR(level.moment[0], 0.0, 1e-12);
    s.velocity_body[1] = 1.0;
    EXPECT_LT(loads(s).moment[0], 0.0);
    EXPECT_LT(loads(s).force[1], 0.0);
    s.velocity_body[1] = 0.0;
    s.rates = Vector3d(0.4, 0.0, 0.0);
    EXPECT_LT(loads(s).moment[0], 0.0);
    s.rates.setZero();
    s.aileron = 1.0;
    EXPECT_GT(loads(s).moment[0], 0.0);
    // A right rudder pushes the fin behind the centre of gravity to the left
    // and yaws the nose right.
    s.aileron = 0.0;
    s.rudder = 1.0;
    EXPECT_LT(loads(s).force[1], 0.0);
    EXPECT_GT(loads(s).moment[2], 0.0);
}

TEST_F(GameEngine, SubStepsRatesAndDisplacement) {
    Game6DOFState s(params, airframe);
    const Game6DOFState fresh = s;
    EXPECT_EXACT(s.step(0.0), Vector3d::Zero());
    EXPECT_EXACT(s.velocity_body, fresh.velocity_body);
    EXPECT_EXACT(s.last.number("element_count"), 8.0);
    EXPECT_EQ(s.last.size(), 10u);

    // Four sub-steps of 4 ms: the same as four calls of 4 ms.
    Game6DOFState a = fresh, b = fresh;
    a.step(0.016);
    for (int i = 0; i < 4; ++i) b.step(0.004);
    EXPECT_TRUE(a.position_ned.isApprox(b.position_ned, 1e-14));
    EXPECT_NEAR(a.time_s, 0.016, 1e-15);

    s.rates = Vector3d(9.0, -7.0, 5.0);
    Vector3d sum = Vector3d::Zero();
    for (int i = 0; i < 10; ++i) {
        sum += s.step(0.1, Vector3d(1.0, -2.0, 0.0), 20.0, 0.3, -0.2);
        EXPECT_LE(s.rates.cwiseAbs().maxCoeff(), 4.0);
    }
    EXPECT_TRUE(sum.isApprox(s.position_ned, 1e-12));
    EXPECT_NEAR(s.time_s, 1.0, 1e-12);
}

// Without air the semi-implicit scheme falls on the parabola shifted by half
// a sub-step: x = v0 t + g t (t + h) / 2.
TEST_F(GameEngine, BallisticFlightWithoutAir) {
    params.longitudinal.rho = 0.0;
    Game6DOFState s(params, airframe, 0.5);
    const Vector3d v0 = quat_matrix(s.quaternion) * s.velocity_body;
    for (int i = 0; i < 100; ++i) s.step(0.1);
    const double t = s.time_s, h = 0.005, g = params.longitudinal.g;
    EXPECT_LT((s.position_ned - (v0 * t + Vector3d(0.0, 0.0, 0.5 * g * t * (t + h)))).norm(), 1e-9);
}

TEST_F(GameEngine, FlightStaysFiniteAndReportsStall) {
    Game6DOFState s(params, airframe);
    s.velocity_body = Vector3d(3.0, 0.0, 6.0);
    s.step(0.016);
    EXPECT_TRUE(s.last.flag_or("stalled", false));
    Game6DOFState glide(params, airframe);
    for (int i = 0; i < 600; ++i) glide.step(0.016, std::nullopt, 0.0, 0.1, 0.0);
    EXPECT_TRUE(glide.position_ned.allFinite());
    EXPECT_GT(glide.position_ned[2], 0.0);
}

// Trimmed at the trim speed, the wing carries the weight at zero body angle
// and the elevators balance it in their neutral setting: the hands-off trim
// needs almost none of the manual tail's travel, and a glide from there keeps
// its trim lift coefficient: the wing, ahead of the centre of gravity by xw
// with its section's moment C_mac, carries (C_L |lt| - C_mac c) / (|lt| + xw)
// of it, the tail the rest.
TEST_F(GameEngine, HandsOffTrimLeavesTheElevatorNeutral) {
    const double cl = EngineFlightSpec{}.cl_trim, speed = speed_for(cl);
    Game6DOFState s(params, airframe, 0.0, speed);
    const std::optional<double> tail = s.trim_tail_angle(cl);
    ASSERT_TRUE(tail.has_value());
    EXPECT_LT(std::abs(*tail), 0.1 * params.longitudinal.tang_limit);
    s.tail_angle_deg = *tail;
    s.velocity_body = Vector3d(speed, 0.0, 0.0);
    s.quaternion = quat_from_euler(0.0, -3.0 * D2R, 0.0);
    for (int i = 0; i < 1800; ++i) s.step(1.0 / 60.0);
    const ZephrimParams& lon = params.longitudinal;
    const double xw = lon.lhg - lon.lhnw(), lt = std::abs(lon.lt());
    EXPECT_NEAR(s.last.number("wing_cl"), (cl * lt - lon.wcmac * lon.wchord) / (lt + xw), 0.05 * cl);
    EXPECT_LT(s.rates.norm(), 0.01);
}


// What a call leaves in `last` and lift_n describes the state it ends in,
// the one the flight's sample shows with its position and attitude: the loads
// at that state with the call's wind, thrust and commands, for one sub-step
// and for several, from a pitching, side-slipping start.
TEST_F(GameEngine, RecordsTheLoadsOfTheStateItEndsIn) {
    params.longitudinal.vel0 = speed_for(0.57);
    const Vector3d wind(1.0, -2.0, 0.5);
    for (const double dt : {0.004, 0.016, 0.1}) {
        Game6DOFState s(params, airframe);
        s.velocity_body = Vector3d(11.0, 1.5, 2.5);
        s.rates = Vector3d(0.3, -1.2, 0.4);
        s.step(dt, wind, 15.0, 0.4, -0.3);
        const BodyLoads now = loads(s, wind, 15.0);
        for (const char* key : {"alpha_deg", "beta_deg", "wing_alpha_deg", "wing_cl", "airspeed",
                                "roll_rate_deg_s", "pitch_rate_deg_s", "yaw_rate_deg_s"})
            EXPECT_NEAR(s.last.number(key), now.telemetry.number(key), 1e-9) << key << " after " << dt << " s";
        EXPECT_NEAR(s.lift_n, now.lift, 1e-9 * std::abs(now.lift)) << dt;
    }
}

// At the trim state of both default aircraft, in rates small enough to keep
// every element on one segment of its table: the rate derivatives have the
// signs of damping (roll, yaw, pitch), of the advancing wing's lift (Clr) and
// of adverse yaw (Cnp), and the size of the strip forms. The engine lumps each
// half wing into two panels, whose second moment of area is 7 % (glider) and
// 4 % (human-powered) above the planform's; 10 % leaves room for that and for
// the dihedral, and still tells a sign slip or a factor of two.
TEST(GameRateDerivatives, SignsAndSizesOfTheStripForms) {
    using testing::RateDerivatives;
    struct Derivative {
        const char* name;
        double RateDerivatives::*member;
        double sign;
    };
    const Derivative derivatives[] = {{"Clp", &RateDerivatives::clp, -1.0}, {"Cnp", &RateDerivatives::cnp, -1.0},
                                      {"Clr", &RateDerivatives::clr, 1.0},  {"Cnr", &RateDerivatives::cnr, -1.0},
                                      {"Cmq", &RateDerivatives::cmq, -1.0}};
    for (const auto& [frame, kind] : {std::pair{aircraft::glider_airframe(), "glider"},
                                      std::pair{aircraft::human_powered_airframe(), "prop"}}) {
        const testing::GameTrim trim = testing::game_at_trim(frame, kind);
        const RateDerivatives engine = testing::measured_rate_derivatives(trim, frame, 0.01);
        const RateDerivatives strip = testing::strip_rate_derivatives(trim, frame);
        for (const Derivative& d : derivatives) {
            EXPECT_GT(d.sign * engine.*d.member, 0.0) << kind << " " << d.name;
            EXPECT_NEAR(engine.*d.member / (strip.*d.member), 1.0, 0.10) << kind << " " << d.name;
        }
    }
}

}  // namespace
}  // namespace halvane::flight

