// The wooden box spar's flanges as the tests see them: two rectangles B×hu
// and B×hl at the top and the bottom of a depth H (the room the box webs
// leave), written from the parallel-axis theorem, the centroid measured down
// from the top face.
#pragma once

#include <cmath>

namespace halvane::testing {

struct TwoRectangles {
    double inertia;             // about the centroid, mm⁴
    double top, bottom;         // from the neutral axis to the top and bottom faces, mm
    double lower_first_moment;  // Q of the lower flange about the neutral axis, mm³
};

inline TwoRectangles two_rectangles(double B, double H, double hu, double hl) {
    const double au = B * hu, al = B * hl;
    const double from_top = (au * hu / 2.0 + al * (H - hl / 2.0)) / (au + al);
    const double I = B * std::pow(hu, 3) / 12.0 + au * std::pow(from_top - hu / 2.0, 2) + B * std::pow(hl, 3) / 12.0 +
                     al * std::pow(H - hl / 2.0 - from_top, 2);
    return {I, from_top, H - from_top, al * (H - hl / 2.0 - from_top)};
}

}  // namespace halvane::testing
