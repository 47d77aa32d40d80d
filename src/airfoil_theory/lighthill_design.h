// The design adapter between the inverse-design page and Lighthill's engine:
// log q0 from the user's Fourier terms, the design, lift at a representative
// angle and over a table of angles, the zero-lift moment, diagnostic notes,
// and the contour on its chord line with the zero-lift angle.
//
// Settings (JSON object): "harmonics" (list of [n, a_n, b_n], at least one;
// |n| < n_grid/2), "n_grid" (720, at least 16), "enforce_closure" (false),
// "alpha_deg" (5), "alpha_start" (-4), "alpha_end" (12), "alpha_step" (1,
// positive).
//
// A design whose contour runs clockwise or crosses itself (a map that is not
// univalent: no aerofoil) is refused.
#pragma once

#include <Eigen/Core>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/theory_result.h"
#include "common/json_text.h"
#include "common/ordered_map.h"

namespace halvane::lighthill_design {

inline constexpr const char* SOLVER_NAME = "Lighthill-1945";
inline constexpr const char* SOLVER_VERSION = "A.R.C. R&M No.2112";
inline constexpr const char* LABEL = "Lighthillコード";
// closure 7, reconstruct 8, cl 9, conjugate 10, cm0 48.
const OrderedMap<std::string, std::string>& EQUATIONS();

// "<program folder>/lighthill_inverse": the engine is part of the program.
std::string engine_file();
bool available();

// Σ a_n cos nθ + b_n sin nθ over [n, a_n, b_n] entries.
Eigen::ArrayXd build_log_q0(const Eigen::ArrayXd& theta, const Json& harmonics);

struct PolarEntry {
    double alpha;  // degrees
    double CL;
};

struct DesignResult {
    std::string label;
    Eigen::ArrayXd x, y;  // unit chord, zero-lift frame
    double chord = 0.0;   // raw chord of the theory plane
    Eigen::ArrayXd theta, q0, log_q0;
    // The angles of CL and of the polar are measured from the chord line of
    // x_chord, y_chord (the contour the page keeps), not from zero lift.
    double design_alpha_deg = 0.0;
    double CL = 0.0;
    double Cm0 = 0.0;
    double closure_mean = 0.0, closure_cos1 = 0.0, closure_sin1 = 0.0, closure_max_abs = 0.0;
    double closure_geo_error = 0.0;
    std::vector<PolarEntry> polar;
    OrderedMap<std::string, std::string> equations;
    std::vector<std::string> notes;
    // The contour on its chord line (leading edge (0, 0), trailing edge
    // (1, 0)) and the zero-lift angle against that chord, degrees.
    Eigen::ArrayXd x_chord, y_chord;
    double alpha0_deg = 0.0;

    // The keys of the design result map, in order.
    Json to_json() const;
};

// progress(step, 3, message) at steps 0..3 when given.
DesignResult run_design(const Json& settings, const ProgressFn& progress = {});

}  // namespace halvane::lighthill_design
