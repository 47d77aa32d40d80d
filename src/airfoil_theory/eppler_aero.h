// Lift and moment of the Eppler airfoil program by pressure integration, and
// the velocity distributions of the ALFA card.
//
// The program's variable names are explained at the top of eppler_state.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "airfoil_theory/eppler_state.h"

namespace halvane::eppler {

// An entry of an angle list: an angle in degrees, or nothing for the design
// angle of that segment of the last inverse design.
using AngleList = std::vector<std::optional<double>>;

// Lift CRL(M), moment CML(M) about the remembered reference point and CM of
// the angles NALA..NALE by trapezoidal integration of the squared speeds over
// the closed contour X, Y(1..NQ). With IVI != 0 the pairs feed row IVI of
// AVI and BVI instead of CML. Writes the moment table when MOMAG = 1. NQ = 0
// only remembers the hinge (set_hinge(st, NALA)).
void moment(State& st, const RealArray& X, const RealArray& Y, int NQ, int NALA, int NALE);

// Takes the flap hinge (XDA, YDA) as the reference point of later moments;
// nala selects the pass that integrates the whole contour.
void set_hinge(State& st, int nala);
// Takes (x, y) of the contour's frame as the reference point of later
// moments, the whole contour integrated in the first pass; the flap hinge
// (XDA, YDA) stays as it is.
void set_moment_reference(State& st, double x, double y);

// The ALFA card: speeds (or Cp) at every contour point for up to 14 angles,
// with lift, moment and thickness; optionally the table in the report. The
// record is appended to st.results.velocity and a copy returned. More than 14
// angles raise InvalidValue "迎角は最大 14 個です".
VelocityDistribution velocity_distribution(State& st, const AngleList& alphas, bool as_cp = false,
                                           bool relative_to_chord = false, bool print_table = true);

}  // namespace halvane::eppler
