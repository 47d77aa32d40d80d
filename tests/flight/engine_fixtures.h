// Shared fixtures of the flight-engine tests and benchmarks: synthetic
// section polars, an elliptic wing, the strip sections of an airframe, and the
// one friend through which tests reach the engines' inner operations.
#pragma once

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/engine_inputs.h"
#include "flight/game6dof.h"
#include "flight/nonlinear6dof.h"
#include "flight/zephrim6dof.h"
#include "flight/ziri6dof.h"

namespace halvane::flight {

struct EngineTestAccess {
    static BodyLoads forces(Zephrim6DOFState& s, const StateVector13& state, const Eigen::Vector3d& wind,
                            double thrust, double downwash) {
        return s._forces_and_moments(state, wind, thrust, downwash);
    }
    static StateVector13 state_vector(const Zephrim6DOFState& s) { return s._state_vector(); }
    static std::pair<StateVector13, Diagnostics> derivative(Zephrim6DOFState& s, const StateVector13& state,
                                                            const Eigen::Vector3d& wind, double thrust,
                                                            double downwash) {
        return s._derivative(state, wind, thrust, downwash);
    }
    static BodyLoads loads(const Game6DOFState& s, const Eigen::Vector3d& wind, double thrust) {
        return s._loads(wind, thrust);
    }
    static std::pair<ZiriStateVector, Diagnostics> derivative(const ZIRI6DOFState& s, const ZiriStateVector& x) {
        return s._derivative(x);
    }
    static std::pair<Eigen::VectorXd, Eigen::VectorXd> coefficients(const DovuzeradoduWingModel& m,
                                                                    const Eigen::VectorXd& alpha_deg) {
        return m._coefficients(alpha_deg);
    }
    static const Eigen::VectorXi& case_index(const DovuzeradoduWingModel& m) { return m._case_index; }
    static const Eigen::VectorXi& blend_previous(const DovuzeradoduWingModel& m) { return m._blend_previous; }
    static const Eigen::VectorXd& blend_factor(const DovuzeradoduWingModel& m) { return m._blend_factor; }
    static const Eigen::MatrixXd& sine(const DovuzeradoduWingModel& m) { return m._sine; }
    static const Eigen::MatrixXd& sine_inverse(const DovuzeradoduWingModel& m) { return m._sine_inverse; }
    static const Eigen::VectorXd& previous_effective(const DovuzeradoduWingModel& m) { return m._previous_effective; }
};

namespace testing {

// A linear polar cl = slope * alpha (per radian) with the profile drag
// cd0 + cd2 cl^2, tabulated every degree over +-limit_deg.
inline StripPolar linear_polar(double slope_per_rad, double cd0 = 0.0, double cd2 = 0.0, double limit_deg = 20.0) {
    const int n = static_cast<int>(2 * limit_deg) + 1;
    StripPolar p;
    p.alpha_deg.resize(n);
    p.cl.resize(n);
    p.cd.resize(n);
    for (int i = 0; i < n; ++i) {
        const double a = -limit_deg + i;
        p.alpha_deg[i] = a;
        p.cl[i] = slope_per_rad * a * std::numbers::pi / 180.0;
        p.cd[i] = cd0 + cd2 * p.cl[i] * p.cl[i];
    }
    return p;
}

// A section with a lift slope of 2 pi up to 12 degrees, a stall, and a
// cambered zero-lift angle of -3 degrees: the synthetic XFOIL polar of a
// glider section, tabulated from -12 to 20 degrees as the simulator prepares it.
inline StripPolar glider_polar() {
    StripPolar p;
    const int n = 33;
    p.alpha_deg.resize(n);
    p.cl.resize(n);
    p.cd.resize(n);
    for (int i = 0; i < n; ++i) {
        const double a = -12.0 + i;
        const double linear = 2.0 * std::numbers::pi * (a + 3.0) * std::numbers::pi / 180.0;
        const double cl = a <= 12.0 ? linear : 1.645 - 0.05 * (a - 12.0);
        p.alpha_deg[i] = a;
        p.cl[i] = a >= -10.0 ? cl : -0.8;
        p.cd[i] = 0.009 + 0.006 * cl * cl + (a > 12.0 ? 0.02 * (a - 12.0) : 0.0);
    }
    return p;
}

// The speed at which the weight asks for the lift coefficient cl of the
// record's wing, and the tail angle at which the aircraft flying straight at u
// (zero body angle of attack, the steady downwash at the tail) has no
// pitching acceleration.
inline double trim_speed(const ZephrimParams& p, double cl) {
    return std::sqrt(2.0 * p.mass * p.g / (p.rho * p.warea() * cl));
}
inline double trim_tail_angle(const ZephrimParams& p, double u) {
    const Eigen::Vector3d x(0.0, 0.0, 0.0), v(u, 0.0, 0.0);
    const double downwash = 2.0 * wing_forces(p, u, 0.0, 0.0).lift_coefficient / (std::numbers::pi * p.waspect());
    double lo = -20.0, hi = 20.0;  // a larger tail angle pitches the nose up
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (accelerations(p, x, v, mid, downwash).acceleration[2] > 0.0 ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

// One section per planform panel of the airframe, each with the polar.
inline std::vector<StripSection> sections_of(const aircraft::AircraftSpec& airframe, const StripPolar& polar) {
    const auto stations = airframe.planform_sections();
    std::vector<StripSection> out;
    for (size_t i = 1; i < stations.size(); ++i) out.push_back({stations[i - 1].s, stations[i].s, polar});
    return out;
}

// A wing of elliptic chord c0 sqrt(1 - s^2), no twist and no blending.
inline aircraft::AircraftSpec elliptic_airframe(double span_m, double root_chord_m, int stations = 400) {
    aircraft::AircraftSpec a;
    a.span_m = span_m;
    a.twist_deg = 0.0;
    a.airfoil_blend_m = 0.0;
    std::vector<aircraft::PlanformStation> rows;
    for (int k = 0; k <= stations; ++k) {
        const double s = std::sin(0.5 * std::numbers::pi * k / stations);
        rows.push_back({s, root_chord_m * std::sqrt(std::max(1.0 - s * s, 0.0)), 0});
    }
    a.set_planform_sections(rows);
    return a;
}

}  // namespace testing
}  // namespace halvane::flight
