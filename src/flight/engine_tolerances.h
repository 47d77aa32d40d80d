// The floors that every flight engine applies before it divides, each with
// what it guards. They are part of the engines' results: a change of one
// moves every flight that reaches it.
#pragma once

namespace halvane::flight {

// A chord, span, area, mass, inertia coupling, lift coefficient or angle span
// of a record (each in its own unit) is taken at least this large where it
// divides, so that a degenerate record gives large finite values, never an
// infinity or a NaN.
inline constexpr double SMALLEST_DIVISOR = 1e-6;

// The forward air speed (m/s) at least this large in the angle of attack
// atan2(w, u): at a standstill or flying backwards the angle stays within
// +-90 degrees instead of turning over.
inline constexpr double SMALLEST_FORWARD_SPEED = 1e-6;

}  // namespace halvane::flight
