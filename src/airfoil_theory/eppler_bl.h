// The integral boundary-layer method of the Eppler airfoil program.
//
// Two quantities are carried along each surface: the momentum thickness D2
// and the energy shape factor H = H32 = delta3/delta2 with a sign: H > 0
// laminar, H < 0 turbulent, H = 0 no layer. Transition is the change of sign.
// Lengths are in contour units (chord 1 for a normalised airfoil), speeds are
// ratios v/V, WRE is the square root of the chord Reynolds number.
//
//   h12b, cdcf, ump   closure relations and the transition function
//   grup              right-hand sides of the momentum and energy equations
//   grs               the layer across one panel (adaptive mid-point rule)
//   grp               driver of the RE card: both surfaces, every angle and
//                     Reynolds number, with the displacement iteration of the
//                     DPIT card and the report lines
//   visc              viscous lift, drag and moment of one angle
//   lsqp, lsqa        least-squares sums of a straight-line fit
//
// Names of the layer step (State fields):
//   D2, H12, RET      momentum thickness delta2, shape factor delta1/delta2,
//                     momentum-thickness Reynolds number U*delta2*Re
//   CD, CF, EPST      dissipation and friction coefficients; the laminar
//                     friction parameter (CF = EPST/RET)
//   HVGL, HR, D2R     H at the panel's start, H and D2 at its end
//   UK, UK1, USTR     speed at the panel's start and end, their slope dU/ds
//   DL, DLV           length of the step; of the panel as first given
//   SUMP, XA, XU      distance along the panel already marched; where the
//                     layer separated; where it turned turbulent
//   UTR, HTR, D2TR    U, H and D2 at transition
//   NU, ND            contour point at the panel's end; marching direction
//                     (-1 on the upper surface, +1 on the lower)
//   MU                transition criterion: 1, 2 forced at the XTRI stations
//                     of that set, 3 and more the criterion of ump shifted by
//                     TFAC per step, 0 none
//   MA, V, V1         suction switch and suction speeds (no suction: 0)
//   ALOS              surface of the H-R diagram curve: 0 upper, 1 lower
//   DCQ, VSTR         kept from the program's declarations, unused
#pragma once

#include <utility>
#include <vector>

#include "airfoil_theory/eppler_state.h"
#include "common/errors.h"

namespace halvane::eppler {

// Margin on the separation shape factors, and on the transition function.
inline constexpr double EAP = 5e-06;
inline constexpr double EUM = 0.0001;
// Turbulent H at which the bubble velocity is taken, and the limit of the
// velocity ratio of the bubble test.
inline constexpr double HBBL = -1.6;
inline constexpr double BBLI = 0.958;

// A surface counts as separated at transition when its turbulent layer ran
// attached for less than SEP_RUN of the surface arc and more than SEP_PART of
// the arc is separated.
inline constexpr double SEP_RUN = 0.05;
inline constexpr double SEP_PART = 0.25;

// Sub-step attempts of one panel step before it gives the panel up (a
// safety net: the halving limit ends ordinary panels far earlier).
inline constexpr int GRS_MAX_ATTEMPTS = 20000;

// An exponential beyond the range of a double.
class RangeError : public Error {
public:
    RangeError();
    const char* kind() const noexcept override { return "OverflowError"; }
};

// Shape factor H12 and the laminar wall-friction parameter EPST of H.
std::pair<double, double> h12b(double H);

struct ClosureValues {
    double CD = 0.0;   // dissipation coefficient
    double CF = 0.0;   // wall shear stress over rho U^2
    double H12 = 0.0;  // displacement over momentum thickness
};
// Dissipation and friction for the momentum-thickness Reynolds number RET.
// Laminar with RET = 0 raises DivisionByZero; turbulent with
// (H12 - 1)*RET <= 0 raises RangeError.
ClosureValues cdcf(const State& st, double RET, double H);

// Transition function: 0 or more means transition (st.MU selects the
// criterion, see the names above).
double ump(const State& st, double U, double D2, double H);

struct EquationIncrements {
    double Z = 0.0;    // energy thickness D2*|H|
    double DZ = 0.0;   // increment of delta3 over st.DL
    double DD2 = 0.0;  // increment of delta2 over st.DL
    double V = 0.0;    // suction velocity used (always 0)
};
EquationIncrements grup(const State& st, double H, double D2, double U, double V);

// The layer across one panel: inputs HVGL, D2, UK, UK1, DL, WRE (and X, NU,
// ND, XTRI for the step trips); results HR, D2R, D2, XA, XU, HTR, UTR, D2TR,
// USTR, SUMP, DL, DLV. Returns true when the step gave the panel up (the
// halving limit, or GRS_MAX_ATTEMPTS sub-step attempts) with HR and D2R as
// they stood; the panel end was then not reached.
bool grs(State& st);

// Driver of the RE card for the angles 1..NAX (NAX > 0) or -NAX alone
// (NAX < 0), the Reynolds numbers RE(1..JR) with the criteria MU(1..JR).
// Returns one record per angle and appends them to st.results.boundary_layer.
// Raises InvalidValue for JR outside 1..5, angle indices outside 1..14, or a
// flow reversed at the upper trailing-edge point (no upper surface to march).
std::vector<BoundaryLayerRecord> grp(State& st, int NAX, const RealArray& RE, const IntArray& MU,
                                     int JR, int ISTIFT);

struct ViscousCoefficients {
    double CL = 0.0, CD = 0.0, CM = 0.0;
    double ACH = 0.0;  // effective angle, degrees
};
// Viscous coefficients of angle I at Reynolds-number index J.
ViscousCoefficients visc(const State& st, int I, int J);

// Adds the pair (U, V) to row K of the sums (count, U, U*U, V, U*V).
void lsqp(RealArray2& AVI, int K, double U, double V);
// Value at VL of the least-squares line through row K: -9.0 for an empty
// row, the mean V when the pairs do not determine a line.
double lsqa(const RealArray2& AVI, int K, double VL, double RES);

}  // namespace halvane::eppler
