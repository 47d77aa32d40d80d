// The higher-order panel method of the Eppler airfoil program and the
// surface velocity composed from its two basic solutions.
//
// panel() solves for the surface vorticity (equal to the surface velocity) at
// every contour point for 0 and 90 degrees angle of attack, with linear
// vorticity and a quadratic correction on curved panels that follow the
// contour spline; the Kutta condition closes the system at a closed trailing
// edge. The NK + 1 equations for NK unknowns are solved in the least-squares
// sense; a singular system (a degenerate contour) fails with SingularSystem. vpr() composes the velocity at any angle of attack from that basis,
// with the compressibility correction when st.FMACH is set.
//
// The program's variable names are explained at the top of eppler_state.h.
#pragma once

#include <Eigen/Core>
#include <utility>

#include "airfoil_theory/eppler_state.h"

namespace halvane::eppler {

// Tolerance of the panel subdivision.
inline constexpr double FED = 1e-05;

// The least-squares solution of an overdetermined system (one column of x
// per column of rhs) through the dense solver service. SingularSystem when a
// coefficient is not finite or the equations do not determine every unknown.
Eigen::MatrixXd solve_overdetermined(const Eigen::MatrixXd& equations, const Eigen::MatrixXd& rhs);

// Basic solutions of the contour X, Y, BETA(1..st.NQ) (NK = NQ - 1). Stores
// GAMMA, CAE, ETA and, with ITIC = 0, DS, ALN, ITP = 2, VF and ARG; with
// st.FMACH set it solves again on the contour stretched by BEMACH and keeps
// the incompressible solution in VIK1, VIK2, ALN1. Y and BETA are changed
// during a compressible run and restored at its end. The result is appended
// to st.results.panel and a copy returned.
PanelResult panel(State& st, const RealArray& X, RealArray& Y, RealArray& BETA, int ITIC, int NK);

// The basic-solution pair at point N (point NQ carries minus point 1).
std::pair<double, double> vgamma(const State& st, int N);

// Surface velocity ratio at point N for the angle ALV(I) (measured from the
// zero-lift line ALN). With st.FMACH set the basis is that of the stretched
// contour, which is composed for the free stream turned with the stretch.
double vpr(State& st, int N, int I);

// VA, the incompressible surface velocity at point N for ALV(I), corrected for
// st.FMACH.
double macor(State& st, double VA, int N, int I);

// 1 - Cp of the squared velocity ratio VQ at st.FMACH (not zero).
double cpcor(const State& st, double VQ);

}  // namespace halvane::eppler
