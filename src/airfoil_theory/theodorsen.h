// The potential theory of arbitrary wing sections after Theodorsen and Garrick
// (NACA Report No. 452, 1933), namespace halvane::theodorsen:
//   theodorsen_spectral.h   conjugate functions and spectral tools
//   theodorsen_geometry.h   report frame, Joukowski map, periodic spline
//   theodorsen_section.h    the mapped wing section and its aerodynamics
//   theodorsen_solver.h     the direct process (contour -> circle)
//   theodorsen_synthesis.h  the inverse process and exact reference sections
//   theodorsen_naca.h       NACA four-digit contours and shape measures
//   theodorsen_demo.h       the report's example data and the demonstration
#pragma once

#include "airfoil_theory/theodorsen_demo.h"
#include "airfoil_theory/theodorsen_geometry.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_section.h"
#include "airfoil_theory/theodorsen_solver.h"
#include "airfoil_theory/theodorsen_spectral.h"
#include "airfoil_theory/theodorsen_synthesis.h"
