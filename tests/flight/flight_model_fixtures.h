// Section cases as the polar preparation gives them, without XFOIL: one
// panel over the whole half span with a thin-airfoil polar.
#pragma once

#include <memory>

#include "flight/flight_model.h"

namespace halvane::flight::testing {

inline SectionCaseList synthetic_cases() {
    auto polar = std::make_shared<wing::XfoilPolar>();
    polar->alpha_deg = Eigen::ArrayXd::LinSpaced(33, -12.0, 20.0);
    polar->cl = (0.11 * (polar->alpha_deg + 2.0)).min(1.4);
    polar->cd = 0.01 + 0.0002 * polar->alpha_deg.square();
    wing::SectionCase c;
    c.polar = polar;
    return {c};
}

}  // namespace halvane::flight::testing
