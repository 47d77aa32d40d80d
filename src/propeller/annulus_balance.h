// One blade element balanced against the momentum of its annulus, with
// Prandtl's tip factor and, on a hub, his hub factor: the blade-element
// momentum step that the present-blade analysis and the designs' hub-loss
// figures share.
#pragma once

#include <optional>

#include "propeller/section_model.h"

namespace halvane::propeller {

struct AnnulusElement {
    double phi = 0.0;    // inflow angle from the plane of rotation, rad
    double lift = 0.0;   // section lift coefficient
    double drag = 0.0;   // section drag coefficient
    double speed = 0.0;  // relative speed at the blade, m/s
};

// The element of chord `chord` and blade angle `beta` [rad] at radius `r` of
// a `blades`-bladed rotor of tip radius `radius` turning at `omega` [rad/s]
// in an axial stream `speed`: its inflow angle is the root of sin(phi) (1 -
// k) - (V / (Omega r)) cos(phi) (1 + k'), k = sigma cn / (4 F sin^2 phi),
// k' = sigma ct / (4 F sin phi cos phi), which is negative next to phi = 0
// for a thrusting element and positive at pi/2. F is Prandtl's tip factor,
// times his hub factor when `hub` [m] is above 0. The relative speed comes
// from the tangential component, Omega r / (1 + k'), and the inflow angle
// (the axial one, V / (1 - k), is 0 / 0 for a static rotor, whose k is 1).
// Nothing when the balance has no root between 0 and pi/2.
std::optional<AnnulusElement> balance_annulus(const section_model::SectionPolar& section, double beta, double chord,
                                              double r, int blades, double radius, double hub, double speed,
                                              double omega);

}  // namespace halvane::propeller
