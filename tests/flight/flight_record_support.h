// Flights for the flight-record tests and benchmarks.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "flight/simulation_db.h"

namespace halvane::testing {

// A track of n samples whose values differ from sample to sample.
inline std::vector<simulation_db::FlightSample> flight_track(int n) {
    std::vector<simulation_db::FlightSample> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& s = samples[static_cast<size_t>(i)];
        const double t = i / 30.0;
        s.time_s = t;
        s.state = i == 0 ? "takeoff" : (i + 1 == n ? "splash" : "flying");
        s.pos_x = 0.01 * i;
        s.pos_y = 11.15 - 0.004 * i;
        s.pos_z = -1.0 - 0.25 * i;
        s.vel_x = std::sin(t);
        s.vel_y = -0.1 * t;
        s.vel_z = -7.5 + 1e-3 * i;
        s.roll_deg = 2.0 * std::sin(0.3 * t);
        s.pitch_deg = -1.0 / 3.0 + 1e-4 * i;
        s.yaw_deg = 0.5;
        s.elevator_cmd = 0.1 * std::cos(t);
        s.aileron_cmd = -0.05;
        s.rudder_cmd = 1e-7 * i;
        s.tail_angle_deg = -2.0;
        s.weight_shift_longitudinal_deg = 0.25;
        s.weight_shift_lateral_deg = -0.125;
        s.power_cmd = 0.6;
        s.cl = 0.85 + 1e-5 * i;
        s.alpha_deg = 4.0 - 0.001 * i;
        s.airspeed_mps = 7.6 + 0.002 * i;
        s.propeller_angle_deg = 7.0 * i;
    }
    return samples;
}

// A finished flight of the given distance.
inline simulation_db::FlightOutcome flight_outcome(double distance_m, bool crashed = false) {
    simulation_db::FlightOutcome model;
    model.distance_m = distance_m;
    model.time_s = distance_m / 7.0;
    model.crashed = crashed;
    if (crashed) model.crash_reason = "桟橋に接触";
    model.mass_kg = 95.0;
    model.pilot_power_w = 0.0;
    model.flight_spec = Json::object();
    model.flight_spec["mass_kg"] = 95.0;
    model.flight_spec["label"] = "グライダー";
    return model;
}

}  // namespace halvane::testing
