// The section data the propeller analyses share: a straight lift line
// between two lift limits and a parabolic drag polar, and where a blade's
// own section comes from (its catalogue airfoils at each station's Reynolds
// number, or the built-in cambered section).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace halvane::geometry {
struct PropellerSpec;
}

namespace halvane::section_model {

// cl = lift_slope (alpha - zero_lift) held within [cl_min, cl_max];
// cd = cd_min + dcd_dcl2 (cl - cl_at_cd_min)^2.
struct SectionPolar {
    double lift_slope = 2.0 * std::numbers::pi;  // per radian
    double zero_lift = 0.0;                      // rad
    double cl_max = std::numeric_limits<double>::infinity();
    double cl_min = -std::numeric_limits<double>::infinity();
    double cd_min = 0.02;
    double cl_at_cd_min = 0.0;
    double dcd_dcl2 = 0.0;

    double cl(double alpha) const;
    // Whether alpha lies on the straight part of the lift line.
    bool linear(double alpha) const;
    double cd(double cl) const;
};

// The section at a radius ratio r/R and a chord Reynolds number.
using SectionAt = std::function<SectionPolar(double rr, double reynolds)>;

// One section everywhere.
SectionAt uniform(const SectionPolar& polar);

// The built-in section of camber ratio f (the parabolic camber line 4 f x
// (1 - x) of geometry::airfoil_section): thin-airfoil lift slope 2 pi,
// zero-lift angle -2 f, lift limits 1.25 and -0.6, drag 0.012 + 0.02 (cl -
// 4 pi f)^2 about the ideal lift coefficient 4 pi f.
SectionPolar builtin_section(double camber);

// (r/R, airfoil id) of every station-table row whose airfoil (its own, or
// the nearest assigned one towards the root, or the propeller's) has stored
// polars; the propeller's airfoil at r/R 1 alone when the blade has no table
// and its airfoil has polars.
std::vector<std::pair<double, int64_t>> foil_stations(const geometry::PropellerSpec& spec);

// The blade's own section: the catalogue polars of the airfoil that the
// station table (or the propeller) assigns at each r/R, fitted at the
// station's Reynolds number between the stored polars and interpolated
// linearly in r/R between the stations that have polars (a fit's least drag
// and drag rise below zero held at zero); the built-in
// section of the blade's camber where no airfoil with polars is assigned.
// Captures the spec as it is now.
SectionAt blade_section(const geometry::PropellerSpec& spec);

}  // namespace halvane::section_model
