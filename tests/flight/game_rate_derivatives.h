// The element engine's rate derivatives at its trim state and the strip-theory
// forms for the same planform and the same section slopes, shared by the
// engine's tests and its validation rows.
//
// Body axes x forward, y right, z down; rates made non-dimensional as
// p b/2V, q c/2V, r b/2V; roll and yaw moments on q S b, pitch on q S c.
// Strip theory, each strip in the local flow V + ω × r of its station:
//   Clp = -2 a I2 / (S b²)                      (the descending wing lifts more)
//   Clr = 4 cl I2 / (S b²) + 2 af Sf lf hf / (S b²)  (the advancing wing lifts more)
//   Cnp = -2 (cl - dcd/dα) I2 / (S b²) + 2 af Sf lf hf / (S b²)  (adverse yaw)
//         - 2 a xw I1 / (S b²)      (the leaning lift of the wing ahead of the
//                                    centre of gravity, a side force at xw)
//   Cnr = -4 cd I2 / (S b²) - 2 af Sf lf² / (S b²)
//   Cmq = -2 at St lt² / (S c²) - 2 a xw² / c²
// with I2 = ∫ c y² dy and I1 = ∫ c |y| sin Γ dy (Γ the dihedral at the
// station) over the whole span, xw the wing's aerodynamic centre ahead of the
// centre of gravity, a, cl, cd the wing section's slope
// and coefficients at the trim angle (cd the engine's wing profile drag with
// the induced drag k cl²), af and at the fin's and the elevators' section
// slopes (the elevators' at their angle in the wing's downwash), Sf, St their
// areas, lf, lt their arms behind the centre of gravity
// and hf the fin's centroid height.
#pragma once

#include <Eigen/Core>
#include <cmath>
#include <numbers>
#include <string_view>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "flight/flight_model.h"
#include "flight/game6dof.h"

namespace halvane::flight::testing {

struct RateDerivatives {
    double clp = 0.0, cnp = 0.0, clr = 0.0, cnr = 0.0, cmq = 0.0;
};

// The engine trimmed at the flight data's trim speed: level, zero body angle
// (where the wing carries the weight), elevators neutral, no rates.
struct GameTrim {
    Game6DOFState state;
    double speed;
};

inline GameTrim game_at_trim(const aircraft::AircraftSpec& frame, std::string_view kind) {
    const GliderSpec spec = airframe_flight_spec(frame, kind);
    const double speed = spec.trim_speed();
    Game6DOFState s(params_from_airframe_game6dof(frame, engine_flight_spec(spec), kind), frame, 0.0, speed);
    s.velocity_body = Eigen::Vector3d(speed, 0.0, 0.0);
    s.rates.setZero();
    s.tail_angle_deg = 0.0;
    return {s, speed};
}

// Central differences of the engine's moments about the centre of gravity in
// a rate of ±rate rad/s about each axis.
inline RateDerivatives measured_rate_derivatives(GameTrim trim, const aircraft::AircraftSpec& frame, double rate) {
    Game6DOFState& s = trim.state;
    auto moment_slope = [&](int axis) {
        Eigen::Vector3d w = Eigen::Vector3d::Zero();
        w[axis] = rate;
        s.rates = w;
        const Eigen::Vector3d plus = EngineTestAccess::loads(s, Eigen::Vector3d::Zero(), 0.0).moment;
        s.rates = -w;
        const Eigen::Vector3d minus = EngineTestAccess::loads(s, Eigen::Vector3d::Zero(), 0.0).moment;
        s.rates.setZero();
        return Eigen::Vector3d((plus - minus) / (2.0 * rate));
    };
    const double v = trim.speed, b = frame.span_m, c = s.params.longitudinal.wchord;
    const double qs = 0.5 * s.params.longitudinal.rho * v * v * frame.wing_area();
    const double lateral = 2.0 * v / (qs * b * b), longitudinal = 2.0 * v / (qs * c * c);
    const Eigen::Vector3d dp = moment_slope(0), dq = moment_slope(1), dr = moment_slope(2);
    return {dp[0] * lateral, dp[2] * lateral, dr[0] * lateral, dr[2] * lateral, dq[1] * longitudinal};
}

inline RateDerivatives strip_rate_derivatives(const GameTrim& trim, const aircraft::AircraftSpec& frame) {
    constexpr double DEG = std::numbers::pi / 180.0;
    constexpr double STEP_DEG = 0.25;
    const ZephrimParams& lon = trim.state.params.longitudinal;
    const double s = frame.wing_area(), b = frame.span_m, c = lon.wchord, sb2 = s * b * b;
    // The second moment of the planform's chord over the span (midpoint rule).
    constexpr int N = 400;
    double i2 = 0.0, i1 = 0.0;
    for (int k = 0; k < N; ++k) {
        const double f = (k + 0.5) / N, y = 0.5 * b * f;
        i2 += 2.0 * frame.chord_at(f) * y * y * 0.5 * b / N;
        i1 += 2.0 * frame.chord_at(f) * y * std::sin(aircraft::dihedral_at(frame, f) * DEG) * 0.5 * b / N;
    }
    const double xw = lon.lhg - lon.lhnw();
    auto slope = [&](auto coefficient, double alpha_deg) {
        return (coefficient(alpha_deg + STEP_DEG) - coefficient(alpha_deg - STEP_DEG)) / (2.0 * STEP_DEG * DEG);
    };
    const double k = 1.0 / (std::numbers::pi * b * b / s * lon.oswald);
    auto wing_cl = [](double a) { return surface_coefficients(a, 0.0).first; };
    auto wing_cd = [&](double a) {
        const auto [cl, cd] = surface_coefficients(a, 0.0);
        return trim.state.wing_profile_drag(cd) + k * cl * cl;
    };
    const double alpha = trim.state.wing_incidence_deg;
    const double a = slope(wing_cl, alpha), cl = wing_cl(alpha), cd = wing_cd(alpha), cd_alpha = slope(wing_cd, alpha);

    const aircraft::TailPlanform fin = aircraft::fin_planform(frame), tail = aircraft::h_tail_planform(frame);
    const double arm = -lon.lt(), fin_height = fin.span_m * fin.area_centroid_fraction();
    const double fin_slope = slope([](double x) { return rudder_coefficients(x).first; }, 0.0);
    // The elevators meet the flow turned down by the wing's downwash 2 cl / (pi A).
    const double downwash_deg = 2.0 * cl / (std::numbers::pi * b * b / s) / DEG;
    const double tail_slope = slope(wing_cl, trim.state.elevator_incidence_deg - downwash_deg);
    const double fin_roll = 2.0 * fin_slope * fin.area_m2() * arm * fin_height / sb2;
    return {-2.0 * a * i2 / sb2,
            -2.0 * (cl - cd_alpha) * i2 / sb2 + fin_roll - 2.0 * a * xw * i1 / sb2,
            4.0 * cl * i2 / sb2 + fin_roll,
            -4.0 * cd * i2 / sb2 - 2.0 * fin_slope * fin.area_m2() * arm * arm / sb2,
            -2.0 * tail_slope * tail.area_m2() * arm * arm / (s * c * c) - 2.0 * a * xw * xw / (c * c)};
}

}  // namespace halvane::flight::testing
