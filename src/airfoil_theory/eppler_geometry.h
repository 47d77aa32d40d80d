// Contour geometry of the Eppler airfoil program: tangent angles of the
// contour spline, point insertion and deletion, the smoothed polyline for
// drawing, the plain flap, trailing-edge angles, thickness scaling and the
// symmetric section, periodic integration, maximum thickness and the monotone
// table lookup.
//
// Contours are one-based arrays in the program's order: points 1..NQ from the
// trailing edge over the upper surface to the leading edge and back over the
// lower surface to the trailing edge. A direction has the angle theta whose
// unit vector is (sin theta, -cos theta); the angle of a step (dx, dy) is
// atan2(dx, -dy). On the panel from point n to n+1 the contour is the cubic
//   eta(xi) = xi (1 - xi) (TG (1 - xi) + TGS xi),
// TG = tan(BETA(n) - delta), TGS = tan(delta - BETA(n+1)), delta the chord angle.
//
// The program's variable names are explained at the top of eppler_state.h.
#pragma once

#include <Eigen/Core>
#include <utility>

#include "airfoil_theory/eppler_state.h"

namespace halvane::eppler {

// Tangent angles BETA(1..NQ) (radians) of the spline through X, Y(1..NQ) with
// free ends at both trailing-edge points. Sets st.MSPLI = 1.
void splitz(State& st, const RealArray& X, const RealArray& Y, int NQ, RealArray& BETA);

// Inserts points on the contour spline and returns the new count NQ + K.
// MEI >= 1: KEI points between MEI and MEI+1 (even or cosine spacing, XST the
// threshold). MEI = 0: one point where x = XST, on the lower surface for
// KEI > 0, the upper one otherwise. Calls splitz first when st.MSPLI is 0.
// A contour that would outgrow its arrays raises IndexOutOfRange before any
// point moves.
int padd(State& st, RealArray& X, RealArray& Y, RealArray& BETA, int NQ, int MEI, int KEI,
         double XST);

// The point-editing card. NUPU 1: copies XF, YF(1..NQF) into X, Y and deletes
// the points PUFF names; 2 / 3: new end points on the upper / lower surface;
// 4: intermediate points on the spline. Returns the new point count.
int vgeo(State& st, const RealArray& XF, const RealArray& YF, int NQF, const RealArray& PUFF,
         int NUPU, RealArray& X, RealArray& Y, RealArray& BETA, int NQ);

// Dense polyline through the contour on the panel cubics, for drawing.
// Recomputes BT by splitz when st.MSPLI is 0. Zero-based result, element 0 is
// contour point 1.
std::pair<Eigen::VectorXd, Eigen::VectorXd> smooth_polyline(State& st, const RealArray& X,
                                                            const RealArray& Y, RealArray& BT,
                                                            int NQ, double density = 200.0);

// Most points one interval of smooth_polyline yields.
inline constexpr int SMOOTH_MAX_POINTS_PER_INTERVAL = 1000;

// Plain flap: turns the contour aft of the hinge (XDA, YDA) by DEFL radians
// (positive: trailing edge down) and rounds both junctions over ARCL (upper;
// both when ARCLU <= 1e-05) and ARCLU (lower). Reads X, Y, BETA(1..NQ), writes
// the deflected contour into XF, YF, BETAF and returns its count. st.MSPLI
// must be 1. The outputs are written only when the whole deflection succeeds.
int flap(State& st, const RealArray& X, const RealArray& Y, const RealArray& BETA, int NQ,
         double XDA, double YDA, double ARCL, double ARCLU, double DEFL, RealArray& XF,
         RealArray& YF, RealArray& BETAF);

// Trailing-edge angles DLT (upper) and DLTU (lower), slopes divided by BOGEN;
// sets st.MSPLI = 0.
void trailing_edge_slopes(State& st);

// Scales every ordinate so the maximum thickness (dia) becomes
// thickness_percent per cent of the unit length: by one factor, applied again
// while the thickness of a cambered section still misses the request.
void scale_thickness(State& st, double thickness_percent);

// Replaces the contour by the symmetric section with half the thickness of
// the contour at the stations ahead of its leading edge.
void symmetrize(State& st);

// Running periodic sum of P(1..NQ) into Z(1..NQ) (twice the trapezoidal
// integral over unit steps), with the fourth-order correction when IZZ != 0.
void cint(const RealArray& P, RealArray& Z, int NQ, int IZZ);

// Coefficients A(1..3) of y = A1 + A2 x + A3 x^2 through three points.
void qip(const RealArray& X, const RealArray& Y, RealArray& A);

// Maximum thickness of the contour X, Y(1..NP) in the unit of the coordinates.
double dia(const RealArray& X, const RealArray& Y, int NP);

// Value at x of the table VARD over the ascending VARI(1..N), by the monotone
// quadratic rule. Tables of two entries are interpolated linearly and a table
// of one entry is constant.
double ftlup(double x, const RealArray& VARI, const RealArray& VARD, int N);

// Slopes of the table at X(ISTART) and X(ISTART + 1), each from a parabola
// through three neighbouring entries (the helper of ftlup).
std::pair<double, double> table_derivatives(const RealArray& X, const RealArray& Y, int NP, int ISTART);

}  // namespace halvane::eppler
