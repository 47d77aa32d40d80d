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

// Why a result that takes less power than that is refused.
inline constexpr const char* BELOW_ACTUATOR_DISC =
    "揚力線理論の範囲を超えています(軸動力が運動量理論の最小の動力に届きません。翼の失速など)";

}  // namespace halvane::propeller
