// The stages of the inverse design routine trapro and the work record they
// share. trapro() (eppler_inverse.h) runs them in this order:
//   check_cards, entry, divide_circle, recovery_parameters,
//   design_loop { segment_angles, solve_closure, closure_integrals, kh_iteration },
//   velocity_on_circle, conjugate_function, integrate_contour,
//   scale_and_coefficients, normalise, finish, make_summary.
// Callers outside the routine use trapro(); the stages are declared here so
// that each can be exercised on its own.
//
// Names of the work record not explained beside it (the state's own names are
// listed in eppler_state.h); slot 1 of a two-slot array is the upper surface:
//   WCI, WSI, WLI       recovery integrals WC, WS (each surface) and WL (both)
//                       of edraw
//   A(1..4), A1..A4     closure equation A1 + A2 ln|sin(phi - ALIS)|
//                       + A3 ln|sin(phi - ALISP)| + A4 phi, from D and AC
//   ALIS, ALISP         alpha* of the segments on either side of the surface
//                       boundary; PHISH, the boundary angle phi_s, lies
//                       between them; CSLI, CSLIP the two logarithms at PHISH
//   FINT(1..3)          closure integrals, giving HK and HKS = K+H
//   ITMOD, ITMR         K+H iteration mode and the mode as given: the step
//                       DAL changes, for the upper, lower or both surfaces,
//                       alpha* of their segments (1, 2, 3), K (4, 5, 6) or
//                       alpha* of the segment at the boundary (7, 8, 9); 0 no
//                       iteration
//   SHKS, HKST          target K+H and its tolerance; HKSV, DALV the previous
//                       pass's K+H and step; MER the pass; RUF the rounding
//   AKP                 factor of the logarithmic term of the contour angle
//   B2                  sine sum of P that gives CM
//   SXI, SX, SY         sums of the slopes XP, YP (the closure defect); XPK,
//                       YPK their share taken off each slope
//   L                   contour point farthest from point 1 (the nose)
//   AT, B, STREF        turn and scale to unit chord; DARG zero-lift angle,
//                       THKP thickness per cent
#pragma once

#include <optional>
#include <vector>

#include "airfoil_theory/eppler_inverse.h"

namespace halvane::eppler::trapro_stages {

// Caps of the iterations. Each ends the design with InverseDesignError when
// reached; converging cards need a small fraction of them.
inline constexpr int kMaxClosurePasses = 200;  // Newton passes of the closure equation
inline constexpr int kMaxDesignPasses = 100;   // passes of the K+H design loop
inline constexpr int kMaxRecoverySteps = 200;  // Newton steps for K and mu from omega', omega

// Division counts whose contour fits into the per-point arrays: a quarter
// count IB of 1..64 (NKR = 4..256, NQ = NKR + 1 <= NMAX).
inline constexpr int kMinQuarter = 1;
inline constexpr int kMaxQuarter = (NMAX - 1) / 4;

// The division count NKR of the circle that the last segment end ABZT asks
// for (four times the quarter count IB = int(ABZT / 4 + 0.1)); nothing for an
// end outside what the arrays hold.
std::optional<int> circle_divisions(double last_end);

// The values one call shares between its stages. Arrays are one-based; a
// two-slot array holds the upper surface in slot 1 and the lower in slot 2.
// The state's own arrays (ANI, ALFR, ALFA_STAR, PURES, X, Y, XP, YP, P, P1,
// VF, ARG, DS) are worked on in place through st.
struct Work {
    State& st;
    explicit Work(State& s) : st(s) {}

    // work arrays
    RealArray FLS = z(2);   // lambda* of each surface
    RealArray FLA = z(2);   // lambda of each surface
    RealArray DRAK = z(2);  // K of each surface
    RealArray DRAM = z(2);  // mu of each surface
    RealArray2 AC = z2(4, 3);  // closure coefficients, rows 1..4, columns 1..3
    RealArray D = z(3);     // weights of the three closure conditions
    RealArray WSI = z(2);
    RealArray WCI = z(2);
    RealArray FINT = z(3);
    RealArray A = z(4);
    RealArray HK = z(2);    // each surface's term of K+H
    RealArray R = z(3);     // distances of three contour points from point 1

    // division of the circle
    double ABZT = 0.0;  // requested division count, ANI(JAB)
    int IB = 0, MQ = 0, NKR = 0, NQ = 0;
    double ABSZ = 0.0, ABGR = 0.0, HABGR = 0.0;
    long long MAGAM = 0;  // design report level

    // recovery parameters and iteration settings
    double WLI = 0.0;
    long long ITMOD = 0, ITMR = 0;
    double RUF = 100.0, SHKS = 0.0, HKST = 0.0;
    int JAB = 0, JST = 0;
    int MER = 0;
    double HKS = 0.0, HKSV = 0.0, DAL = 0.0, DALV = 0.0;
    std::vector<IterationRecord> iter_log;

    // closure equation
    double A1 = 0.0, A2 = 0.0, A3 = 0.0, A4 = 0.0, ALIS = 0.0, ALISP = 0.0;
    double PHISH = 0.0, CSLI = 0.0, CSLIP = 0.0;

    // velocity, contour and coefficients
    double AKP = 0.0, B2 = 0.0, SXI = 0.0, SY = 0.0;
    double SX = 0.0, XPK = 0.0, YPK = 0.0;
    int L = 2;
    double AT = 0.0, B = 0.0, STREF = 0.0, DARG = 0.0, THKP = 0.0;
};

// Refuses cards beyond the arrays: JAB outside 1..28, a division count
// ANI(JAB) that gives no division (below 3.6) or more than NMAX points
// (259.6 and more).
void check_cards(const State& st);
// Clears ALFR(JAB + 1) and takes the requested division count.
void entry(Work& w);
// The division of the circle, kept in the state between designs; MAGAM, NQ.
void divide_circle(Work& w);
// U of U (e^(1/U) - 1) - 1 = RS by Newton's method, at most max_steps steps.
double recovery_exponent(double RS, int max_steps = kMaxRecoverySteps);
// ALFA_STAR from ALFR; lambda*, lambda, K, mu of both surfaces; the closure
// weights D; the iteration settings and the starting values of the loop.
void recovery_parameters(Work& w);
// Row 1 of AC from the ordinary segment ends and the recovery integrals,
// rows 2..4 at the surface boundary, and the closure equation A1..A4.
void segment_angles(Work& w);
// PHISH from the closure equation, strictly between ALISP and ALIS.
void solve_closure(Work& w, int max_passes = kMaxClosurePasses);
// ANI(JST), the closure integrals, HK and HKS.
void closure_integrals(Work& w);
// The table of transcendental-equation results for the current pass.
void table(Work& w);
// Accepts the pass or applies the next K+H step; true when the loop ends.
bool kh_iteration(Work& w);
// Passes of segment_angles .. kh_iteration until the K+H iteration ends.
void design_loop(Work& w, int max_passes = kMaxDesignPasses);
// Velocity exponent P and its smooth part P1 on the circle points.
void velocity_on_circle(Work& w);
// VF, ARG and the contour slopes XP, YP on the circle points.
void conjugate_function(Work& w);
// Closed slopes, the raw contour X, Y and its point L farthest from point 1.
void integrate_contour(Work& w);
// Nose, chord factors, ETA, CM, DARG and the closure warning.
void scale_and_coefficients(Work& w);
// The contour at unit chord, ARG referred to the chord and the panel lengths.
void normalise(Work& w);
// Trailing-edge angles, X(1), ARG(1), thickness, summary line, ITP, ALN and
// the write-back of K+H.
void finish(Work& w);
DesignSummary make_summary(const Work& w);

}  // namespace halvane::eppler::trapro_stages
