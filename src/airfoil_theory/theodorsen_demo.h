// The report's twenty-point N.A.C.A.-M6 example data and a plain-text
// demonstration that runs the theory on the report's worked examples and
// exact cases and prints each result beside the value it should reach.
#pragma once

#include <array>
#include <iosfwd>

namespace halvane::theodorsen {

// psi and dpsi/dtheta of the N.A.C.A.-M6 section at j*pi/10, j = 0..19.
extern const std::array<double, 20> NACA_M6_PSI;
extern const std::array<double, 20> NACA_M6_DPSI_DTHETA;

// Writes the demonstration report, line by line; the text is the same on
// every run.
void demo(std::ostream& out);

}  // namespace halvane::theodorsen
