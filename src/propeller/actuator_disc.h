// The actuator disc's bound on a propeller's power, which the lifting-line
// and Larrabee designs and analyses hold their results against.
#pragma once

#include <cmath>

namespace halvane::propeller {

// The least power [W] that gives the thrust T [N] at the speed V [m/s] in air
// of density rho through a disc of area A [m²]: T (V + v), with the induced
// speed v = -V/2 + sqrt(V²/4 + T/(2 rho A)). In coefficients (C_T on
// ρn²D⁴, the power coefficient 2πC_Q on ρn³D⁵, J = V/(nD)) the same with
// rho 1 and A π/4.
inline double actuator_disc_power(double thrust, double speed, double rho, double disc_area) {
    const double induced = -0.5 * speed + std::sqrt(0.25 * speed * speed + thrust / (2.0 * rho * disc_area));
    return thrust * (speed + induced);
}

// Whether blade loads fall below that bound. The bound holds for the flow the
// lift alone makes (the section drag only adds power and takes thrust), so it
// is taken on the lift's own shares: lift_thrust the sum of the elements'
// lift along the axis, lift_power the power of their lift in the plane of
// rotation. Held against the whole thrust and power it would let the
// profile drag's power make up for an induced power that no flow can have.
inline bool below_actuator_disc(double lift_thrust, double lift_power, double speed, double rho, double disc_area) {
    return lift_thrust > 0.0 && lift_power < actuator_disc_power(lift_thrust, speed, rho, disc_area);
}

// Why a result that takes less power than that is refused.
inline constexpr const char* BELOW_ACTUATOR_DISC =
    "揚力線理論の範囲を超えています(軸動力が運動量理論の最小の動力に届きません。翼の失速など)";

}  // namespace halvane::propeller
