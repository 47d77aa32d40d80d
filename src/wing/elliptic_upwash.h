// Where a control point sits in the interval between the ends of elliptically
// loaded basis wings, for the nested wings of the local momentum theory and
// the eccentric ones of the local circulation method.
//
// An elliptic loading sheds trailing vorticity that grows as the inverse
// square root of the distance from its end, so just outside the end it
// induces an upwash of that order. A control point sums those upwashes of
// the basis wings whose ends lie beyond it, one interval apart. Standing the
// fraction UPWASH_BALANCE of the interval's width from the nearest such end,
// the sum equals the integral over the ends to leading order: the fraction
// is the zero of the Hurwitz zeta function zeta(1/2, theta). In the middle of
// the interval the sum is off by a term of the order of the square root of
// the spacing, which decays only slowly as the basis count grows.
#pragma once

namespace halvane::wing {

inline constexpr double UPWASH_BALANCE = 0.302721828598366;

}  // namespace halvane::wing
